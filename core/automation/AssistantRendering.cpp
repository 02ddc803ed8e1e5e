/*
 * Turns tool arguments into a picture of an open document. Prepare resolves which layers show, the
 * canvas region, the scale and a label into a Plan. Summary describes that Plan in words,
 * including how image pixels map back to canvas pixels. Picture renders the Plan on the software
 * backend and encodes it as PNG, band by band when it shrinks a document that renders by parts,
 * and Backdrop lays the chosen background under the rendered pixels.
 */
#include "core/automation/AssistantRendering.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/automation/ToolDefinition.h"
#include "core/automation/ToolVocabulary.h"
#include "core/edit/LayerCommands.h"
#include "core/base/Numeric.h"
#include "core/base/Utf16.h"
#include "core/project/Png.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/PreviewPictures.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {

namespace {

// The names of "layer" (first) and "layers"; blank entries name nothing.
std::vector<std::string> ChosenNames(const ToolArguments& arguments) {
    // "layer" comes before the "layers" entries, and that order is the order of names in Prepare's
    // label.
    std::vector<std::string> names;
    if (std::optional<std::string> one = arguments.String("layer"); one && !IsBlank(*one)) names.push_back(*one);
    if (std::optional<std::vector<std::string>> many = arguments.Strings("layers"))
        for (std::string& name : *many)
            if (!IsBlank(name)) names.push_back(std::move(name));
    return names;
}

std::vector<std::string> HiddenNames(const ToolArguments& arguments) {
    std::vector<std::string> names;
    if (std::optional<std::vector<std::string>> many = arguments.Strings("hide"))
        for (std::string& name : *many)
            if (!IsBlank(name)) names.push_back(std::move(name));
    return names;
}

// Only the chosen layers and everything inside chosen folders. A chosen layer shows even when it or its
// folder is hidden, and loses a folder or clipping base that is not shown with it.
CanvasDocumentPtr Chosen(const CanvasDocumentPtr& document, const std::vector<std::string>& names) {
    std::unordered_set<Guid> chosen, kept;
    for (const std::string& name : names) {
        // Names are looked up in the full document; the sets make a repeated name harmless.
        ImageLayerPtr layer = EditorSession::Layer(*document, name);
        chosen.insert(layer->Id);
        kept.insert(layer->Id);
        for (const Guid& id : LayerCommands::Descendants(*document, layer->Id)) kept.insert(id);
    }
    std::vector<ImageLayerPtr> layers;
    for (const ImageLayerPtr& layer : document->Layers) {
        if (!kept.contains(layer->Id)) continue;
        // Descendants of a chosen folder are kept unchanged, so a hidden child of a chosen folder
        // stays hidden.
        if (!chosen.contains(layer->Id)) {
            layers.push_back(layer);
            continue;
        }
        ImageLayer shown = *layer;
        shown.IsVisible = true;
        // Cutting links to layers outside the kept set keeps the filtered document from referring
        // to layers it no longer holds.
        if (shown.ParentId && !kept.contains(*shown.ParentId)) shown.ParentId.reset();
        if (shown.MaskSourceId && !kept.contains(*shown.MaskSourceId)) shown.MaskSourceId.reset();
        layers.push_back(std::make_shared<const ImageLayer>(std::move(shown)));
    }
    return std::make_shared<const CanvasDocument>(document->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

CanvasDocumentPtr Hiding(const CanvasDocumentPtr& document, const std::unordered_set<Guid>& hidden) {
    // Only layers that are both named and visible are copied; every other layer is reused as it
    // is.
    std::vector<ImageLayerPtr> layers;
    for (const ImageLayerPtr& layer : document->Layers)
        layers.push_back(hidden.contains(layer->Id) && layer->IsVisible
                             ? std::make_shared<const ImageLayer>(layer->WithIsVisible(false))
                             : layer);
    return std::make_shared<const CanvasDocument>(document->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

// The region argument made whole pixels and cut to the canvas. The edges stay doubles until they are
// inside the canvas, so any finite numbers are safe.
PixelRect RegionOf(const ToolArguments& region, int32_t width, int32_t height) {
    const BoxArgument& box = ToolVocabulary::PlainBox;
    const double x = box.X.Required(region);
    const double y = box.Y.Required(region);
    const double w = box.Width.Required(region);
    const double h = box.Height.Required(region);
    // The right edge is taken from the floored left edge: x 10.5 with width 20 gives 10..30. A
    // region at x -5 with width 20 on a 100-wide canvas becomes 0..15 after the cut.
    const double left = std::floor(x), top = std::floor(y);
    const double right = std::ceil(left + w), bottom = std::ceil(top + h);
    const double l = std::max(left, 0.0), t = std::max(top, 0.0);
    const double r = std::min(right, static_cast<double>(width)), b = std::min(bottom, static_cast<double>(height));
    // An empty region, or one wholly outside the canvas (for example width 0, or x past the right
    // edge), is refused.
    if (!(r > l && b > t)) throw ToolException("'region' is outside the canvas.");
    return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l), static_cast<int32_t>(b - t)};
}

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

}  // namespace

AssistantRendering::Plan AssistantRendering::Prepare(const EditorSession::Open& open, const ToolArguments& arguments) {
    Plan plan;
    const CanvasDocumentPtr& document = open.Document;
    plan.Document = document;

    std::vector<std::string> names = ChosenNames(arguments);
    if (!names.empty()) plan.Document = Chosen(document, names);
    std::vector<std::string> hide = HiddenNames(arguments);
    if (!hide.empty()) {
        std::unordered_set<Guid> hidden;
        // Hidden names are looked up in the full document, so hiding a layer outside the chosen
        // set changes nothing.
        for (const std::string& name : hide) hidden.insert(EditorSession::Layer(*document, name)->Id);
        plan.Document = Hiding(plan.Document, hidden);
    }

    plan.Region = {0, 0, document->Width, document->Height};
    if (std::optional<ToolArguments> region = arguments.Object("region"))
        plan.Region = RegionOf(*region, document->Width, document->Height);
    const double longest = std::max(plan.Region.Width, plan.Region.Height);

    if (std::optional<double> zoom = arguments.Number("zoom")) {
        if (!(*zoom > 0)) throw ToolException("'zoom' must be above 0.");
        // An explicit zoom may enlarge up to 16 times but is capped so the longer side stays
        // within LargestSide; a NaN zoom also fails the check above.
        plan.Scale = std::min(std::clamp(*zoom, 0.05, 16.0), LargestSide / longest);
    } else {
        const int32_t limit = std::clamp(arguments.Int("max_size").value_or(DefaultMaxSize), 16, LargestSide);
        // Without zoom the picture only shrinks: a 4000 × 2000 region with max_size 1000 gets
        // scale 0.25 and a 1000 × 500 image, while a region smaller than the limit stays at scale
        // 1.
        plan.Scale = std::min(1.0, limit / longest);
    }
    // Rounding can reach 0 for a thin region at a small scale, hence the floor of 1 pixel.
    plan.ImageWidth = std::max(1, ToInt32(RoundHalfEven(plan.Region.Width * plan.Scale)));
    plan.ImageHeight = std::max(1, ToInt32(RoundHalfEven(plan.Region.Height * plan.Scale)));

    if (names.empty()) {
        plan.Label = open.Id;
    } else if (names.size() == 1) {
        plan.Label = "Layer '" + names[0] + "'";
    } else {
        plan.Label = "Layers ";
        for (size_t i = 0; i < names.size(); ++i) plan.Label.append(i > 0 ? ", '" : "'").append(names[i]).append("'");
    }
    // Any background word is stored as given; Backdrop treats unknown words as the checker.
    plan.Background = arguments.String("background").value_or("checker");
    return plan;
}

std::string AssistantRendering::Summary(const Plan& plan) {
    const std::string left = std::to_string(plan.Region.X), top = std::to_string(plan.Region.Y);
    std::string text = plan.Label + ", canvas region " + left + "," + top + " " +
                       SizeText(plan.Region.Width, plan.Region.Height);
    // At scale 1 image pixels are canvas pixels, so no mapping is stated.
    if (plan.Scale == 1) return text + ".";
    const std::string scale = FormatFixed(plan.Scale, 0, 3);
    return text + ", shown at " + FormatFixed(plan.Scale * 100.0, 0, 0) + "% as " +
           SizeText(plan.ImageWidth, plan.ImageHeight) + "; image pixel (px, py) is canvas (" + left + " + px/" +
           scale + ", " + top + " + py/" + scale + ").";
}

std::vector<uint8_t> AssistantRendering::Picture(const Plan& plan) {
    const CanvasDocument& document = *plan.Document;
    const PixelRect& r = plan.Region;
    SoftwareRenderBackend backend;
    // Band rendering is used only when shrinking, and only when LayerOrmolite::RendersByParts
    // accepts the document.
    if (plan.Scale < 1 && LayerOrmolite::RendersByParts(document)) {
        // Rendered, reduced, laid on the backdrop and encoded band by band: neither the region at full
        // size nor the picture is ever held whole.
        PreviewPictures::Reduction reduction(r.Width, r.Height, plan.ImageWidth, plan.ImageHeight, BandBytes,
                                             [&](int32_t top, int32_t count) {
                                                 // Band rows are counted from the region's top, so
                                                 // the region's Y is added to reach canvas rows.
                                                 return LayerOrmolite::RenderPart(document, backend,
                                                                                  {r.X, r.Y + top, r.Width, count});
                                             });
        return Png::Encode(plan.ImageWidth, plan.ImageHeight, BandBytes, [&](int32_t top, int32_t count) {
            PixelBufferRef rows = reduction.Rows(top, count);
            // Passing the band's first row keeps the checker pattern continuous across band
            // boundaries.
            Backdrop(*rows, plan.Background, top);
            return rows;
        });
    }
    PixelBufferRef scaled = LayerOrmolite::RenderPart(document, backend, r);
    // Chooses enlargement, reduction or neither. Below scale 1 the rounded size can still equal
    // the region's, and then nothing is resampled.
    if (plan.Scale > 1)
        scaled = PreviewPictures::Enlarged(*scaled, plan.ImageWidth, plan.ImageHeight);
    else if (plan.ImageWidth != r.Width || plan.ImageHeight != r.Height)
        scaled = PreviewPictures::Downscaled(*scaled, plan.ImageWidth, plan.ImageHeight);
    // (Otherwise the region is already the picture, and this call's own buffer.)
    Backdrop(*scaled, plan.Background);
    return Png::Encode(*scaled);
}

void AssistantRendering::Backdrop(PixelBuffer& image, std::string_view background, int32_t firstRow) {
    // "transparent" leaves the rendered alpha as it is; "white" and "black" pass grey levels 255
    // and 0; any other word gives the checker.
    if (background == "transparent") return;
    PreviewPictures::LayOnBackdrop(image,
                                   background == "white"   ? 255
                                   : background == "black" ? 0
                                                           : PreviewPictures::Checker,
                                   firstRow);
}

}  // namespace ormolite
