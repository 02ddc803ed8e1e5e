#include "core/automation/LayerTools.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/base/Base64.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/LayerChangeTools.h"
#include "core/automation/PlacementArguments.h"
#include "core/workspace/LayerPlacement.h"
#include "core/workspace/SessionFiles.h"
#include "core/automation/McpTools.h"
#include "core/automation/TextTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/edit/GradientTool.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/ShapeTool.h"
#include "core/project/DocumentFiles.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace {

constexpr WordArgument<ShapeKind>::Alias ShapeKindAliases[] = {{"rect", ShapeKind::Rectangle},
                                                                {"circle", ShapeKind::Ellipse}};
constexpr WordArgument<ShapeKind> ShapeKindArgument{
    .Name = "kind", .Sentence = "What to draw.", .Aliases = ShapeKindAliases, .IgnoringCase = true};
constexpr WordArgument<GradientKind> GradientKindArgument{
    .Name = "kind", .Sentence = "Default linear.", .IgnoringCase = true};
// A fully transparent end fades the start colour out.
constexpr ColourArgument GradientFrom{.Name = "from", .Sentence = "Start colour. Default black."};
constexpr ColourArgument GradientTo{.Name = "to", .Sentence = "End colour; \"transparent\" fades out. Default white."};

// A placed picture's box; an absent edge centres it, and one absent side keeps its aspect.
constexpr NumberArgument PictureLeft{.Name = "x", .Sentence = "Left edge."};
constexpr NumberArgument PictureTop{.Name = "y", .Sentence = "Top edge."};
constexpr NumberArgument PictureWidth{.Name = "width", .Sentence = "Width on the canvas."};
constexpr NumberArgument PictureHeight{.Name = "height", .Sentence = "Height on the canvas."};
constexpr NumberArgument Rotation{.Name = "rotation", .Sentence = "Degrees clockwise."};

// A shape's box, or a line's two ends. A box's size is refused at 0 or below rather than held, as a
// shape of no size is a mistake in the request.
constexpr BoxArgument ShapeBox{.X = {.Name = "x", .Sentence = "Box left."},
                               .Y = {.Name = "y", .Sentence = "Box top."},
                               .Width = {.Name = "width", .Sentence = "Box width."},
                               .Height = {.Name = "height", .Sentence = "Box height."}};
constexpr NumberArgument LineStartX{.Name = "x1", .Sentence = "Line start x."};
constexpr NumberArgument LineStartY{.Name = "y1", .Sentence = "Line start y."};
constexpr NumberArgument LineEndX{.Name = "x2", .Sentence = "Line end x."};
constexpr NumberArgument LineEndY{.Name = "y2", .Sentence = "Line end y."};
// An absent outline width is 2 when an outline colour shows, else 0.
constexpr NumberArgument StrokeWidth{.Name = "stroke_width", .Sentence = "Outline width. Default 0.", .Min = 0};
// A line takes "color", or the outline's colour, or the fill's; a "none" fill draws the outline only.
constexpr ColourArgument Fill{.Name = "fill", .Sentence = "Inside colour, or \"none\" for an outline only. Default black."};
constexpr ColourArgument Outline{.Name = "stroke", .Sentence = "Outline colour. Default none."};
constexpr ColourArgument LineColour{.Name = "color", .Sentence = "A line's colour. Default black."};
constexpr NumberArgument LineWidth{
    .Name = "line_width", .Sentence = "A line's thickness. Default 4.", .Min = 0.5, .Default = 4};
constexpr NumberArgument CornerRadius{.Name = "corner_radius", .Sentence = "Rounded rectangle corners.", .Min = 0};
constexpr IntegerArgument Sides{
    .Name = "sides", .Sentence = "Polygon sides or star points, 3\u201364. Default 5.", .Min = 3, .Max = 64, .Default = 5};
constexpr NumberArgument Inset{.Name = "inset",
                               .Sentence = "Star inner radius as a fraction of the outer, 0.05\u20130.95. Default 0.5.",
                               .Min = 0.05,
                               .Max = 0.95,
                               .Default = 0.5};
constexpr FlagArgument Curved{.Name = "curved", .Sentence = "Star sides curve inwards (a sparkle)."};

// How far from the canvas a layer's box may begin (LayerTransform::IsValid).
constexpr double kMaxOrigin = Limits::MaxCoordinate;

constexpr const char* kOutOfRange = "That placement is out of range.";

// The detail a project error carries in its last brackets ("... damaged (not a PNG). The current ..."
// gives "not a PNG"); the whole message when there is none.
std::string DetailOf(const std::string& message) {
    const size_t close = message.rfind(')');
    const size_t open = close == std::string::npos ? close : message.rfind('(', close);
    if (open == std::string::npos) return message;
    return message.substr(open + 1, close - open - 1);
}

// The decoder's answer for the bytes. Its refusals are the assistant's to read, as a tool's refusal (not
// a failure of the server); the project codec speaks of projects, and a picture handed to a tool is not
// one, so its refusals are put in the picture's words.
PixelBufferRef Decode(const EditorSession& session, std::span<const uint8_t> bytes) {
    try {
        return session.Services().DecodeImage(bytes);
    } catch (const ProjectException& error) {
        if (error.Kind() == ProjectErrorKind::TooLarge)
            throw ToolException(
                "The picture is larger than a canvas may be (up to " + std::to_string(Limits::MaxSide) +
                " pixels a side and " + FormatGrouped(Limits::MaxPixels) + " pixels; " +
                DetailOf(error.Message()) + ").");
        throw ToolException("The picture could not be read (" + DetailOf(error.Message()) + ").");
    } catch (const FormatError& error) {
        throw ToolException(error.Message());
    }
}

ImageLayer NewLayer(std::string name) {
    ImageLayer layer;
    layer.Name = std::move(name);
    return layer;
}

ToolResult AddEmptyLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    ImageLayer layer = NewLayer(LayerCommands::NextName(*open.Document, TextKey::LayerNameNumbered));
    layer.Transform = LayerPlacement::Canvas(*open.Document);
    return PlacementArguments::AddLayer(session, open, arguments, "New Layer", std::move(layer), "empty layer");
}

ToolResult AddImage(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    LayerTools::Picture picture = LayerTools::ReadPicture(session, arguments);
    ImageLayer layer = LayerTools::Placed(*open.Document, picture.Image.Get(), picture.Name, arguments, true);
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Place Image", std::move(layer), "image");
    (void)picture.Image.Detach();  // the history holds it now
    return result;
}

ToolResult AddShape(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    LayerTools::Drawn shape = LayerTools::Shape(*open.Document, arguments);
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Shape", shape.Layer, "shape");
    (void)shape.Image.Detach();
    return result;
}

ToolResult AddGradient(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const Rgba from = GradientFrom.Read(arguments, Rgba::Black());
    const Rgba to = GradientTo.Read(arguments, Rgba::White());
    GradientSettings settings;
    settings.Kind = GradientKindArgument.Read(arguments, GradientKind::Linear);
    settings.From = from;
    if (to.A == 0) {
        // Fading out keeps the start colour rather than darkening towards transparent black.
        settings.To = Rgba{from.R, from.G, from.B, 0};
        settings.Style = GradientStyle::ForegroundToTransparent;
    } else {
        settings.To = to;
        settings.Style = GradientStyle::ForegroundToBackground;
    }
    settings.Reversed = false;
    settings.Opacity = 1;
    const std::optional<Point> start = arguments.Position("start");
    if (!start) throw ToolException("'start' is required.");
    const std::optional<Point> end = arguments.Position("end");
    if (!end) throw ToolException("'end' is required.");

    const CanvasDocument& document = *open.Document;
    ImageLayer layer = NewLayer("Gradient");
    PixelBufferRef image = GradientTool::Draw(nullptr, document.Width, document.Height, *start, *end, settings);
    layer.Image = image.Get();
    layer.Transform = LayerPlacement::Canvas(document);
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Gradient", std::move(layer), "gradient");
    (void)image.Detach();
    return result;
}

}  // namespace

LayerTools::Picture LayerTools::ReadPicture(const EditorSession& session, const ToolArguments& arguments) {
    if (std::optional<std::string> path = arguments.Path("path")) {
        const std::filesystem::path file = SessionFiles::ExistingFile(*path);
        const std::vector<uint8_t> bytes = DocumentFiles::ReadImage(file);
        return {Decode(session, bytes), DocumentFiles::Stem(*path)};
    }
    // The text is read where the request holds it: a picture's base64 runs to megabytes. Anything but a
    // string reads as the string reader reads it (a number as its text; an object or a list as absent).
    const std::optional<JsonValue> data = arguments.Get("data");
    const std::optional<std::string> copied = data && !data->IsString() ? arguments.String("data") : std::nullopt;
    if (!data || (!data->IsString() && !copied)) throw ToolException("Give 'path' or 'data'.");
    std::string_view text = copied ? std::string_view(*copied) : data->GetString();
    if (text.starts_with("data:")) {
        if (const size_t comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    const std::optional<std::vector<uint8_t>> bytes = Base64Decode(text);
    if (!bytes) throw ToolException("'data' is not base64.");
    return {Decode(session, *bytes), "Image"};
}

ImageLayer LayerTools::Placed(const CanvasDocument& document, const PixelBufferPtr& picture, const std::string& name,
                              const ToolArguments& arguments, bool sizingAllowed) {
    const double w = picture->Width(), h = picture->Height();
    const double canvasWidth = document.Width, canvasHeight = document.Height;
    double d = w, e = h;
    const std::string_view fit = Fit.Read(arguments, "none");
    if (fit == "contain" || fit == "cover") {
        const double s = fit == "contain" ? std::min(canvasWidth / w, canvasHeight / h)
                                          : std::max(canvasWidth / w, canvasHeight / h);
        d = s * w;
        e = s * h;
    } else if (fit == "fill") {
        d = canvasWidth;
        e = canvasHeight;
    }
    if (sizingAllowed) {
        const std::optional<double> width = PictureWidth.Given(arguments);
        const std::optional<double> height = PictureHeight.Given(arguments);
        if (width && height) {
            d = *width;
            e = *height;
        } else if (width) {
            e = e * *width / d;
            d = *width;
        } else if (height) {
            d = d * *height / e;
            e = *height;
        }
    }
    // Written so that a size that is not a number (a product that overflowed) fails here as well.
    if (!(d >= 1 && e >= 1)) throw ToolException("The picture would be smaller than a pixel.");
    const double x = PictureLeft.Read(arguments, (canvasWidth - d) / 2);
    const double y = PictureTop.Read(arguments, (canvasHeight - e) / 2);

    ImageLayer layer = NewLayer(name);
    layer.Image = picture;
    layer.Transform.Origin = {x, y};
    layer.Transform.Size = {d, e};
    layer.Transform.Rotation = Rotation.Read(arguments);
    layer.Transform.Sampling = LayerSampling::High;
    if (!layer.Transform.IsValid()) throw ToolException(kOutOfRange);
    return layer;
}

LayerTools::Drawn LayerTools::Shape(const CanvasDocument& document, const ToolArguments& arguments) {
    const std::string word = AsciiLowered(arguments.Required("kind"));  // the layer is named after it
    const ShapeKind kind = *ShapeKindArgument.Parse(word);
    const bool line = kind == ShapeKind::Line;
    Point first, second;
    if (line) {
        first = {LineStartX.Required(arguments), LineStartY.Required(arguments)};
        second = {LineEndX.Required(arguments), LineEndY.Required(arguments)};
    } else {
        // Read one by one rather than as a Rect: numbers whose sum is not finite are refused as a shape
        // too large, with the other sizes past the limits.
        const double x = ShapeBox.X.Required(arguments), y = ShapeBox.Y.Required(arguments);
        const double width = ShapeBox.Width.Required(arguments), height = ShapeBox.Height.Required(arguments);
        if (width <= 0 || height <= 0) throw ToolException("'width' and 'height' must be above 0.");
        first = {x, y};
        second = {x + width, y + height};
    }

    const std::optional<Rgba> fill = Fill.Given(arguments);
    const std::optional<Rgba> stroke = Outline.Given(arguments);
    const bool strokeShows = stroke && stroke->A > 0;
    const double strokeWidth = StrokeWidth.Read(arguments, strokeShows ? 2.0 : 0.0);
    const double lineWidth = LineWidth.Read(arguments);
    const std::optional<Rgba> colourGiven = line ? LineColour.Given(arguments) : std::nullopt;
    Rgba colour =
        line ? colourGiven.value_or(stroke.value_or(fill.value_or(Rgba::Black()))) : fill.value_or(Rgba::Black());
    if (colour.A == 0 && !line) colour = Rgba::Black();

    ShapeSettings settings;
    settings.Kind = kind;
    settings.Color = colour;
    settings.Filled = line || !(fill && fill->A == 0);
    settings.StrokeWidth = !line && strokeShows ? strokeWidth : 0.0;
    settings.StrokeColor = stroke.value_or(Rgba::Black());
    settings.CornerRadius = CornerRadius.Read(arguments);
    settings.Sides = Sides.Read(arguments);
    settings.Inset = Inset.Read(arguments);
    settings.Curved = Curved.Read(arguments);
    settings.LineWidth = lineWidth;
    if (!settings.Filled && !(settings.StrokeWidth > 0))
        throw ToolException("With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn.");

    // The pixel box, worked out in doubles and checked before anything becomes an integer: numbers far
    // from the canvas lose their fractions (x + width may equal x), so both the size and the place are
    // checked.
    const double margin = std::max(settings.StrokeWidth, line ? lineWidth : 0.0) * 0.5 + 2;
    const double left = std::floor(std::min(first.X, second.X) - margin);
    const double top = std::floor(std::min(first.Y, second.Y) - margin);
    const double boxWidth = std::ceil(std::max(first.X, second.X) + margin) - left;
    const double boxHeight = std::ceil(std::max(first.Y, second.Y) + margin) - top;
    LayerTransform box;
    box.Origin = {left, top};
    box.Size = {boxWidth, boxHeight};
    box.Rotation = Rotation.Read(arguments);
    box.Sampling = LayerSampling::High;
    // A box wider or taller than any image is refused. One within that but over the pixel limit (a shape
    // covering a large canvas with its margin) is cut to the part over the canvas, which is all that can
    // show, and a 2-pixel margin where that still fits.
    double drawLeft = left, drawTop = top;
    if (!(boxWidth <= Limits::MaxSide && boxHeight <= Limits::MaxSide)) throw ToolException("That shape is too large.");
    if (!PlacementArguments::FitsOneImage(boxWidth, boxHeight)) {
        std::optional<PixelRect> part = PlacementArguments::CanvasPart(box, document, 2);
        if (part && !PlacementArguments::FitsOneImage(part->Width, part->Height)) part = PlacementArguments::CanvasPart(box, document, 0);
        if (!part || !PlacementArguments::FitsOneImage(part->Width, part->Height)) throw ToolException("That shape is too large.");
        box = PlacementArguments::PartOf(box, *part);
        drawLeft = left + part->X;
        drawTop = top + part->Y;
    } else if (!(std::abs(left) <= kMaxOrigin && std::abs(top) <= kMaxOrigin && boxWidth >= 1 && boxHeight >= 1)) {
        throw ToolException(kOutOfRange);
    }
    const auto W = static_cast<int32_t>(box.Size.Width), H = static_cast<int32_t>(box.Size.Height);

    std::string name = word;
    name[0] = static_cast<char>(name[0] - 32);
    ImageLayer layer = NewLayer(std::move(name));
    layer.Transform = box;
    if (!layer.Transform.IsValid()) throw ToolException(kOutOfRange);
    PixelBufferRef image = ShapeTool::Draw(nullptr, W, H, {first.X - drawLeft, first.Y - drawTop},
                                           {second.X - drawLeft, second.Y - drawTop}, settings);
    layer.Image = image.Get();
    return {std::move(layer), std::move(image)};
}

void LayerTools::Register(McpTools& tools) {
    tools.Add(ToolDefinition::Make("add_layer", "Add an empty layer.", ToolSchema::Build(PlacementArguments::With({})),
                                   tools.OnDocument(AddEmptyLayer)));

    tools.Add(ToolDefinition::Make(
        "add_image",
        "Place a picture (PNG, JPEG\u2026, from a file or base64) as a new layer. By default it keeps its own size, "
        "centred; 'fit' sizes it to the canvas, or give x/y/width/height (one of width/height keeps the aspect). To "
        "carry part of a reference exactly onto an element's own layer, use put_pixels.",
        ToolSchema::Build(PlacementArguments::With({
            ToolSchema::Of("path", "string", "Image file to place."),
            ToolSchema::Of("data", "string", "The image as base64, instead of 'path'."),
            Fit.Property(),
            PictureLeft.Property(),
            PictureTop.Property(),
            PictureWidth.Property(),
            PictureHeight.Property(),
            Rotation.Property(),
        })),
        tools.OnDocument(AddImage)));

    TextTools::Register(tools);

    tools.Add(ToolDefinition::Make(
        "add_shape",
        "Draw a shape on a new layer: rectangle (optionally rounded), ellipse, polygon, star (points, inset, curved "
        "for "
        "a four-point sparkle) or line. Give x/y/width/height for the box \u2014 for a line, x1/y1/x2/y2.",
        ToolSchema::Build(PlacementArguments::With({
            ShapeKindArgument.Property(true),
            ShapeBox.X.Property(),
            ShapeBox.Y.Property(),
            ShapeBox.Width.Property(),
            ShapeBox.Height.Property(),
            LineStartX.Property(),
            LineStartY.Property(),
            LineEndX.Property(),
            LineEndY.Property(),
            Fill.Property(),
            Outline.Property(),
            StrokeWidth.Property(),
            LineColour.Property(),
            LineWidth.Property(),
            CornerRadius.Property(),
            Sides.Property(),
            Inset.Property(),
            Curved.Property(),
            Rotation.Property(),
        })),
        tools.OnDocument(AddShape)));

    tools.Add(ToolDefinition::Make(
        "add_gradient",
        "Fill a new canvas-sized layer with a gradient from 'start' to 'end'. Clip it to a shape or text with "
        "set_clipping to colour that shape.",
        ToolSchema::Build(PlacementArguments::With({
            GradientKindArgument.Property(),
            ToolSchema::PointOf("start", "Where 'from' is fully applied (a radial gradient's centre).", true),
            ToolSchema::PointOf("end", "Where 'to' is reached.", true),
            GradientFrom.Property(),
            GradientTo.Property(),
        })),
        tools.OnDocument(AddGradient)));

    LayerChangeTools::Register(tools);
}

}  // namespace ormolite
