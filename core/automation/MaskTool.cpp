#include "core/automation/MaskTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/automation/LayerTools.h"
#include "core/automation/McpTools.h"
#include "core/automation/SelectionCoverage.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MaskEditing.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

namespace {

constexpr int32_t kEllipseSegments = 96;
// The most a mask is softened, in document pixels (as much as a selection's feather).
constexpr double kMaxFeather = 1000;
// How far from the canvas a gradient may start or end.
constexpr double kFar = 1e9;

uint8_t Byte(double value) { return ClampToByte(ToInt32(RoundHalfEven(value))); }

uint8_t Lightness(const uint8_t* p) { return Byte(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]); }

// The document point that mask pixel `index` of a width x height grid stands for.
Point DocumentPoint(const ImageLayer& layer, int64_t index, int32_t width, int32_t height) {
    const Point centre{double(index % width) + 0.5, double(index / width) + 0.5};
    return LayerGeometry::ToDocument(layer.Transform, centre, width, height);
}

std::vector<uint8_t> Gradient(const ImageLayer& layer, int32_t width, int32_t height, bool radial, bool invert,
                              const ToolArguments& arguments) {
    const std::optional<Point> start = arguments.Position("start");
    if (!start) throw ToolException("'start' is required.");
    const std::optional<Point> end = arguments.Position("end");
    if (!end) throw ToolException("'end' is required.");
    for (const Point& p : {*start, *end})
        if (!(std::fabs(p.X) <= kFar && std::fabs(p.Y) <= kFar))
            throw ToolException("'start' and 'end' must lie within 1,000,000,000 pixels of the canvas.");
    const Point d{end->X - start->X, end->Y - start->Y};
    const double lengthSquared = std::max(1e-6, d.X * d.X + d.Y * d.Y);
    const double length = std::sqrt(lengthSquared);
    std::vector<uint8_t> values(size_t(width) * size_t(height));
    ParallelFor(0, height, [&](int64_t j) {
        for (int64_t i = j * width; i < (j + 1) * width; ++i) {
            const Point p = DocumentPoint(layer, i, width, height);
            const double t = std::clamp(radial ? std::hypot(p.X - start->X, p.Y - start->Y) / length
                                               : ((p.X - start->X) * d.X + (p.Y - start->Y) * d.Y) / lengthSquared,
                                        0.0, 1.0);
            values[size_t(i)] = Byte(invert ? 255 * t : 255 * (1 - t));
        }
    });
    return values;
}

// The picture's lightness (or alpha) over the mask grid: placed in the document at x/y/width/height, or
// stretched over the layer.
std::vector<uint8_t> ImageMask(const EditorSession& session, const ImageLayer& layer, int32_t width, int32_t height,
                               const ToolArguments& arguments, bool invert) {
    const LayerTools::Picture picture = LayerTools::ReadPicture(session, arguments);
    PixelBuffer& image = *picture.Image;
    image.EnsureMaterialized();
    const double pw = image.Width(), ph = image.Height();
    const bool alpha = arguments.String("channel") == "alpha";
    const bool placed = arguments.Has("x") || arguments.Has("width");
    const double x = arguments.Number("x").value_or(0), y = arguments.Number("y").value_or(0);
    const double w = arguments.Number("width").value_or(pw), h = arguments.Number("height").value_or(ph);
    if (placed && !(w > 0 && h > 0)) throw ToolException("'width' and 'height' must be above 0.");
    std::vector<uint8_t> values(size_t(width) * size_t(height));
    ParallelFor(0, height, [&](int64_t j) {
        for (int64_t i = j * width; i < (j + 1) * width; ++i) {
            double u, v;
            if (placed) {
                const Point p = DocumentPoint(layer, i, width, height);
                u = (p.X - x) / w * pw;
                v = (p.Y - y) / h * ph;
            } else {
                u = (double(i % width) + 0.5) / width * pw;
                v = (double(j) + 0.5) / height * ph;
            }
            uint8_t sample[4];
            PixelSampling::Bilinear(image.Data(), int32_t(image.Stride()), image.Width(), image.Height(), u, v, sample);
            const uint8_t value = alpha ? sample[3] : Lightness(sample);
            values[size_t(i)] = invert ? uint8_t(255 - value) : value;
        }
    });
    return values;
}

// A new mask (enabled, linked, on the layer's grid) of these values.
ImageLayer WithNewMask(const ImageLayer& layer, int32_t width, int32_t height, const std::vector<uint8_t>& values) {
    PixelBufferRef coverage = MaskTool::Coverage(width, height, [&](int64_t i) { return values[size_t(i)]; });
    ImageLayer result = layer.WithMask(LayerMask{coverage.Get(), true, std::nullopt, true});
    (void)coverage.Detach();
    return result;
}

ToolResult SetMask(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    PixelBufferSet made;
    session.Edit(open, "Layer Mask", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        const ImageLayer masked = MaskTool::Masked(session, open, *document, *layer, arguments);
        if (masked.Mask && masked.Mask->Coverage && (!layer->Mask || masked.Mask->Coverage != layer->Mask->Coverage))
            made.Add(PixelBufferRef::Adopt(masked.Mask->Coverage));
        if (masked == *layer) return nullptr;
        return std::make_shared<const CanvasDocument>(document->Replacing(masked));
    });
    made.Detach();
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    if (!now->Mask) return ToolResult::Text("'" + now->Name + "' has no mask.");
    return ToolResult::Text("'" + now->Name + "' mask set" + (now->Mask->IsEnabled ? "" : " (off)") + ".");
}

}  // namespace

std::pair<int32_t, int32_t> MaskTool::Grid(const CanvasDocument& document, const ImageLayer& layer) {
    if (layer.Image) return {layer.Image->Width(), layer.Image->Height()};
    return {document.Width, document.Height};
}

PixelBufferRef MaskTool::Coverage(int32_t width, int32_t height, const std::function<uint8_t(int64_t)>& value) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = buffer->Row(y).data();
        for (int64_t i = int64_t(y) * width; i < int64_t(y + 1) * width; ++i, p += 4) {
            p[0] = p[1] = p[2] = value(i);
            p[3] = 255;
        }
    }
    return buffer;
}

ImageLayer MaskTool::SoftenedMask(const ImageLayer& layer, double feather) {
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
    if (!canvas) return layer;
    PixelBuffer& coverage = *canvas->Pixels;
    const int32_t w = coverage.Width(), h = coverage.Height();
    const double radius =
        std::max(0.3, SelectionCoverage::LayerScale(canvas->Placement, w, h) * std::min(feather, kMaxFeather) * 0.5);
    // The edges are carried outwards as far as the blur reaches, within what a buffer may hold.
    const int32_t pad = std::min<int32_t>(static_cast<int32_t>(std::ceil(3 * std::min(radius, 1e4))) + 1,
                                          LayerFilters::MarginFor(w, h, 1 << 20));
    const int32_t gw = w + 2 * pad, gh = h + 2 * pad;
    std::vector<uint8_t> grid(size_t(gw) * size_t(gh));
    for (int32_t y = 0; y < gh; ++y) {
        const uint8_t* row = coverage.Row(std::clamp(y - pad, 0, h - 1)).data();
        uint8_t* to = grid.data() + size_t(y) * size_t(gw);
        for (int32_t x = 0; x < gw; ++x) to[x] = row[size_t(std::clamp(x - pad, 0, w - 1)) * 4];
    }
    canvas->Pixels.Reset();
    const std::vector<uint8_t> blurred = SelectionCoverage::Blurred(grid, gw, gh, radius);
    grid = {};
    return MaskEditing::WithMask(layer, Coverage(w, h, [&](int64_t i) {
        return blurred[size_t(i / w + pad) * size_t(gw) + size_t(i % w + pad)];
    }));
}

ImageLayer MaskTool::Masked(const EditorSession& session, const EditorSession::Open& open, const CanvasDocument& document,
                            const ImageLayer& layer, const ToolArguments& arguments) {
    const std::optional<std::string> shape = arguments.String("shape");
    const bool invert = arguments.Bool("invert").value_or(false);
    const std::optional<double> feather = arguments.Number("feather");
    const std::optional<bool> enabled = arguments.Bool("enabled");
    if (!shape && !feather && !enabled && !invert)
        throw ToolException("Give 'shape', 'invert', 'feather' or 'enabled'.");

    // Buffers made on the way; the one the result ends up holding is handed to it at the end.
    std::vector<PixelBufferRef> made;
    const auto keep = [&made](ImageLayer result) {
        if (result.Mask && result.Mask->Coverage) made.push_back(PixelBufferRef::Adopt(result.Mask->Coverage));
        return result;
    };
    const auto [w, h] = Grid(document, layer);
    ImageLayer result = layer;
    if (!shape) {
        if (invert && layer.Mask) {
            std::optional<ImageLayer> inverted = MaskEditing::Invert(layer, std::nullopt);
            if (!inverted) throw ToolException("'" + layer.Name + "''s mask is too large to invert.");
            result = keep(std::move(*inverted));
        }
    } else if (*shape == "none") {
        result = layer.WithMask(std::nullopt);
    } else if (*shape == "reveal_all" || *shape == "hide_all") {
        result = keep(layer.WithMask(LayerMask::Solid((*shape == "reveal_all") != invert)));
    } else if (*shape == "rectangle" || *shape == "ellipse" || *shape == "selection") {
        std::vector<uint8_t> levels;
        if (*shape == "selection") {
            if (!open.Selection) throw ToolException("Nothing is selected. Call select first.");
            levels = SelectionCoverage::CoverageOver(open, layer.Transform, w, h);
        } else {
            const Rect box{arguments.RequiredNumber("x"), arguments.RequiredNumber("y"), arguments.RequiredNumber("width"),
                           arguments.RequiredNumber("height")};
            const DocumentSelection selection = *shape == "rectangle" ? DocumentSelection::Rectangle(box)
                                                                      : DocumentSelection::Ellipse(box, kEllipseSegments);
            levels = LayerFilters::SelectionLevels(selection, layer.Transform, w, h, 1, {0, 0, w, h});
        }
        if (invert)
            for (uint8_t& l : levels) l = uint8_t(255 - l);
        result = keep(WithNewMask(layer, w, h, levels));
    } else if (*shape == "image") {
        result = keep(WithNewMask(layer, w, h, ImageMask(session, layer, w, h, arguments, invert)));
    } else if (*shape == "linear_gradient" || *shape == "radial_gradient") {
        result = keep(WithNewMask(layer, w, h, Gradient(layer, w, h, *shape == "radial_gradient", invert, arguments)));
    } else {
        throw ToolException(
            "'shape' is reveal_all, hide_all, rectangle, ellipse, linear_gradient, radial_gradient or none.");
    }

    if (feather && *feather > 0) {
        if (!result.Mask) throw ToolException("'" + layer.Name + "' has no mask to feather.");
        result = keep(SoftenedMask(result, *feather));
    }
    if (enabled) {
        if (!result.Mask) throw ToolException("'" + layer.Name + "' has no mask to switch.");
        result = result.WithMask(result.Mask->WithIsEnabled(*enabled));
    }
    // Everything made on the way is released but the coverage the result holds, which becomes its own.
    for (PixelBufferRef& buffer : made)
        if (result.Mask && buffer.Get() == result.Mask->Coverage) (void)buffer.Detach();
    return result;
}

void MaskTool::Register(McpTools& tools) {
    tools.Add(ToolDefinition::Make(
        "set_mask",
        "Give a layer (or group or adjustment) a mask: reveal_all, hide_all, a rectangle or ellipse that shows (invert "
        "to hide it), a linear/radial gradient fading from shown at 'start' to hidden at 'end', the current selection "
        "(feathered as it is), or an image \u2014 its lightness, or its alpha with channel alpha \u2014 stretched over "
        "the layer or placed at x/y/width/height. shape none removes the mask; 'enabled' switches it off and on; "
        "'feather' softens the mask's edges; invert alone flips the mask the layer has. To paint a mask by hand, use "
        "paint_stroke with mask true.",
        ToolSchema::Build({
            ToolVocabulary::LayerProperty(),
            ToolSchema::Of("shape", "string", "The mask.")
                .WithValues({"reveal_all", "hide_all", "rectangle", "ellipse", "linear_gradient", "radial_gradient",
                             "selection", "image", "none"}),
            ToolSchema::Of("x", "number", "Rectangle/ellipse/image left."),
            ToolSchema::Of("y", "number", "Top."),
            ToolSchema::Of("width", "number", "Width."),
            ToolSchema::Of("height", "number", "Height."),
            ToolSchema::PointOf("start", "Gradient: where the layer is fully shown (a radial gradient's centre).", false),
            ToolSchema::PointOf("end", "Gradient: where it is fully hidden.", false),
            ToolSchema::Of("invert", "boolean", "Swap shown and hidden."),
            ToolSchema::Of("path", "string", "image: the picture file."),
            ToolSchema::Of("data", "string", "image: the picture as base64, instead of 'path'."),
            ToolSchema::Of("channel", "string", "image: what of the picture becomes the mask. Default luminance.")
                .WithValues({"luminance", "alpha"}),
            ToolSchema::Of("feather", "number", "Blur the mask's edges by this many pixels."),
            ToolSchema::Of("enabled", "boolean", "Switch the mask on or off."),
            ToolVocabulary::DocumentProperty(),
        }),
        tools.OnDocument(SetMask)));
}

}  // namespace ormolite
