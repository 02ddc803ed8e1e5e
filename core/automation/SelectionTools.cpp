/*
 * Implements the select, modify_selection, fill_selection and copy_to_layer tools and registers
 * them with McpTools. Module-level argument descriptors supply both the parsing and the schema
 * properties, so one descriptor serves a handler and its Register entry. select and
 * modify_selection only build DocumentSelection values and store them, with a feather, in
 * open.Selection and open.Feather. fill_selection and copy_to_layer read that state as per-pixel
 * coverage and change layers through session.Edit. Each handler reads and checks everything it
 * needs before it writes to the session, so a refused call leaves the selection as it was.
 */
#include "core/automation/SelectionTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "core/automation/ToolArgument.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MagicWand.h"
#include "core/edit/Painting.h"
#include "core/edit/SelectionCommands.h"
#include "core/edit/SpotHeal.h"
#include "core/render/PixelFilters.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {

namespace {

// Segment count handed to DocumentSelection::Ellipse for every ellipse selection.
constexpr int32_t kEllipseSegments = 96;
// Upper bound shared by both feather descriptors, so select and modify_selection accept the same
// range.
constexpr double kMaxFeather = 1000;
// Refusal for modify_selection when open.Selection is null.
constexpr const char* kNothingSelected = "Nothing is selected. Call select first.";

// Thrown when the value is not an array, when an array item has fewer than two entries, or when an
// item is neither an object, an array nor a number.
[[noreturn]] void NotAPointList(std::string_view name) {
    throw ToolException("'" + std::string(name) + "' should be a list of points, [[x, y], \u2026].");
}

// A coordinate inside an [x, y] array: a JSON number, or a string holding one. Numbers past a double's
// range read as infinities and are refused with the list's own message afterwards.
double Coordinate(const JsonValue& value) {
    std::optional<double> number;
    if (value.IsNumber()) number = ToolArguments::ParseNumber(value.GetNumberText());
    else if (value.IsString()) number = ToolArguments::ParseNumber(value.GetString());
    // A value of another JSON type, or a string ParseNumber rejects, gets this message rather than
    // the list's.
    if (!number) throw ToolException("A point's coordinates should be numbers.");
    return *number;
}

// True when every point of every loop is finite; shapes, loops or point lists that are null count
// as finite. ModifySelection uses this to catch a scale or move that overflowed.
bool AllFinite(const DocumentSelection& selection) {
    if (!selection.Shapes) return true;
    for (const SelectionShape& shape : *selection.Shapes) {
        if (!shape.Loops) continue;
        for (const SelectionLoop& loop : *shape.Loops) {
            if (!loop.Points) continue;
            for (const Point& p : *loop.Points)
                if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
        }
    }
    return true;
}

// The cosine and sine of an angle in degrees; exact at quarter turns, where the radian form would leave
// a residue of 1e-16 that shifts a turned box's edge across a pixel boundary.
std::pair<double, double> Turn(double degrees) {
    // Exact multiples of 90 take the table; for example -90 gives -1 % 4 = -1, then (-1 + 4) % 4 =
    // 3, so {0, -1}. The int32 cast fits because the only caller first reduces the angle below 360
    // in size.
    if (std::fmod(degrees, 90.0) == 0) {
        switch (((static_cast<int32_t>(degrees / 90) % 4) + 4) % 4) {
            case 0: return {1, 0};
            case 1: return {0, 1};
            case 2: return {-1, 0};
            default: return {0, -1};
        }
    }
    // Any other angle goes through radians and the library cosine and sine.
    const double radians = degrees * std::numbers::pi / 180;
    return {std::cos(radians), std::sin(radians)};
}

// Wraps a selection in the shared const pointer form that open.Selection holds.
DocumentSelectionPtr Shared(DocumentSelection selection) {
    return std::make_shared<const DocumentSelection>(std::move(selection));
}

// Read only when given: an absent feather keeps the selection's own (or clears it, for a new selection).
constexpr NumberArgument SelectFeather{.Name = "feather",
                                       .Sentence = "Soften the edge over this many pixels each side of the outline.",
                                       .Min = 0,
                                       .Max = kMaxFeather};
// Same name and range as SelectFeather; only the sentence in modify_selection's schema differs.
constexpr NumberArgument ModifiedFeather{
    .Name = "feather", .Sentence = "Soften the edge over this many pixels (0 for hard).", .Min = 0, .Max = kMaxFeather};

// Copied into WandSettings.Tolerance; applies only to magic_wand.
constexpr IntegerArgument Tolerance{.Name = "tolerance",
                                    .Sentence = "magic_wand: 0\u2013255 difference allowed per channel. Default 32.",
                                    .Min = 0,
                                    .Max = 255,
                                    .Default = 32};
constexpr FlagArgument Contiguous{
    .Name = "contiguous", .Sentence = "magic_wand: only pixels connected to the point. Default true.", .Default = true};
constexpr FlagArgument SampleAllLayers{.Name = "sample_all_layers",
                                       .Sentence = "magic_wand: match the whole picture rather than one layer."};

// Growing and shrinking act only above 0; a scale at or below 0 is refused rather than held.
constexpr FlagArgument Invert{.Name = "invert", .Sentence = "Select everything that was not selected."};
constexpr IntegerArgument Expand{.Name = "expand", .Sentence = "Grow by this many pixels."};
constexpr IntegerArgument Contract{.Name = "contract", .Sentence = "Shrink by this many pixels."};
// Default 1 means no scaling; ModifySelection refuses 0, negatives and NaN.
constexpr NumberArgument Scale{.Name = "scale", .Sentence = "Multiply its size about its centre.", .Default = 1};
constexpr NumberArgument Rotation{.Name = "rotation", .Sentence = "Degrees clockwise about its centre."};
constexpr NumberArgument MoveX{.Name = "dx", .Sentence = "Move right by this much."};
constexpr NumberArgument MoveY{.Name = "dy", .Sentence = "Move down by this much."};

// The box of rectangle and ellipse; the magic wand's point is its x and y.
constexpr BoxArgument SelectBox{.X = {.Name = "x", .Sentence = "Box left, or the magic wand's point."},
                                .Y = {.Name = "y", .Sentence = "Box top, or the magic wand's point."},
                                .Width = {.Name = "width", .Sentence = "Box width."},
                                .Height = {.Name = "height", .Sentence = "Box height."}};
// Selected handles every word here except none, which Select handles first; magic_wand is the one
// left over and falls through to Wand.
constexpr std::string_view kShapes[] = {"rectangle", "ellipse", "lasso", "layer", "magic_wand", "all", "none"};
constexpr ChoiceArgument Shape{.Name = "shape", .Sentence = "What to select.", .Words = kShapes};
// Absent, the shape keeps its own edges.
constexpr FlagArgument Antialias{.Name = "antialias",
                                 .Sentence = "Smooth edges. Default true (the magic wand's are pixel-exact)."};

// Read with Given, so absence is distinguishable; an alpha of 0 chooses the clearing path in
// Filled.
constexpr ColourArgument FillColour{.Name = "color", .Sentence = "The fill; \"transparent\" clears."};
// FillSelection reads this with a default of 1.
constexpr UnitArgument FillOpacity{.Name = "opacity", .Sentence = "0\u20131. Default 1."};
constexpr FlagArgument ContentAware{.Name = "content_aware",
                                    .Sentence = "Rebuild the selected pixels from their surroundings instead of filling."};
// Copy by default; with cut, CopyToLayer also replaces the source with the uncovered remainder.
constexpr FlagArgument Cut{.Name = "cut", .Sentence = "Take the pixels out of the source (Layer via Cut)."};

// ---- select

DocumentSelection Wand(const EditorSession::Open& open, const ToolArguments& arguments) {
    const CanvasDocument& document = *open.Document;
    // x and y are both required here even though width and height are not read.
    const Point point{SelectBox.X.Required(arguments), SelectBox.Y.Required(arguments)};
    WandSettings settings;
    settings.Tolerance = Tolerance.Read(arguments);
    settings.Contiguous = Contiguous.Read(arguments);
    settings.SampleAllLayers = SampleAllLayers.Read(arguments);
    settings.SampleRadius = 0;

    MagicWand::Result result;
    if (settings.SampleAllLayers) {
        const EffectRendering::Frame frame(open.EffectViewer, open.Document);  // the effects stay for the next render
        // The flattened picture is already in document coordinates, so the point goes in unchanged
        // and the outline needs no mapping back.
        const PixelBufferRef picture = SessionFiles::Flatten(document);
        result = MagicWand::Select(picture.Get(), point, settings);
    } else {
        ImageLayerPtr layer;
        // An explicit 'layer' wins over the active layer; with neither, layer stays null and the
        // next line refuses.
        if (std::optional<std::string> name = arguments.String("layer")) layer = EditorSession::Layer(document, *name);
        else if (open.ActiveLayer) layer = document.Layer(*open.ActiveLayer);
        if (!layer) throw ToolException("Say which layer to sample with 'layer', or use sample_all_layers.");
        if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels to sample.");
        const int32_t w = layer->Image->Width(), h = layer->Image->Height();
        const LayerTransform transform = layer->Transform;
        // The document point is converted into the layer's own pixel grid through its transform
        // and image size. Any outline found is mapped back, so the result is in document
        // coordinates like every other shape.
        result = MagicWand::Select(layer->Image, LayerGeometry::ToPixels(transform, point, w, h), settings);
        if (result.first)
            result.first = result.first->Transformed(
                [&](const Point& p) { return LayerGeometry::ToDocument(transform, p, w, h); });
    }
    // Without an outline, the outcome chooses the message; every outcome other than the two named
    // ones is reported as no match.
    if (result.first) return *result.first;
    switch (result.second) {
        case WandOutcome::TooDetailed:
            throw ToolException("The matching pixels make a shape too detailed to outline; lower the tolerance.");
        case WandOutcome::OutOfMemory: throw ToolException("Not enough memory to outline the matching pixels.");
        default: throw ToolException("Nothing there matched: the point is outside the layer or on a transparent pixel.");
    }
}

// The selection a shape word other than none describes.
DocumentSelection Selected(const EditorSession::Open& open, std::string_view shape, const ToolArguments& arguments) {
    const CanvasDocument& document = *open.Document;
    if (shape == "rectangle" || shape == "ellipse") {
        const Rect box = SelectBox.Read(arguments);
        // The negated test also refuses NaN, and a width or height of 0 fails here as well.
        if (!(box.Width > 0 && box.Height > 0)) throw ToolException("'width' and 'height' must be above 0.");
        return shape == "rectangle" ? DocumentSelection::Rectangle(box) : DocumentSelection::Ellipse(box, kEllipseSegments);
    }
    if (shape == "lasso") {
        std::vector<Point> points = SelectionTools::Points(arguments, "points");
        // Fewer than three points cannot enclose an area.
        if (points.size() < 3) throw ToolException("A lasso needs at least three points.");
        return DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(points)));
    }
    // The whole canvas as a rectangle from the origin.
    if (shape == "all")
        return DocumentSelection::Rectangle({0, 0, static_cast<double>(document.Width), static_cast<double>(document.Height)});
    if (shape == "layer") {
        const ImageLayerPtr layer = EditorSession::Layer(document, arguments.String("layer"));
        // FromLayer yields null when the layer covers no pixels, which becomes the refusal below.
        const DocumentSelectionPtr selection = SelectionCommands::FromLayer(document, *layer);
        if (!selection) throw ToolException("'" + layer->Name + "' covers no pixels.");
        return *selection;
    }
    return Wand(open, arguments);
}

ToolResult Select(EditorSession&, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::string_view shape = Shape.Required(arguments);
    // none clears both the selection and the feather and ignores every other argument, mode
    // included.
    if (shape == "none") {
        open.Selection = nullptr;
        open.Feather = 0;
        return ToolResult::Text("Nothing is selected; tools act on whole layers again.");
    }
    DocumentSelection selection = Selected(open, shape, arguments);
    // Antialiasing is overridden only when given; otherwise the shape keeps what its constructor
    // set.
    if (std::optional<bool> antialias = Antialias.Given(arguments)) selection = selection.WithIsAntialiased(*antialias);
    const std::string_view mode = SelectionTools::Mode.Read(arguments, "replace");
    // A refusal here, such as subtract with nothing selected, leaves open untouched, because the
    // writes come only after this point.
    DocumentSelection combined = SelectionTools::Combined(open, selection, mode);
    double feather = open.Feather;
    // A given feather wins, and replace without one resets it to 0. add, subtract and intersect
    // keep the current feather; for example, feather 4 followed by select add with no feather
    // stays 4.
    if (arguments.Has("feather")) feather = SelectFeather.Read(arguments);
    else if (mode == "replace") feather = 0;
    // The selection and feather are stored together, after every argument has been read and
    // checked.
    open.Selection = Shared(std::move(combined));
    open.Feather = feather;
    return ToolResult::Text(SelectionTools::Summary(open));
}

// ---- modify_selection

ToolResult ModifySelection(EditorSession&, EditorSession::Open& open, const ToolArguments& arguments) {
    // There must be a selection to change; an empty but present one is accepted.
    if (!open.Selection) throw ToolException(kNothingSelected);
    const CanvasDocument& document = *open.Document;
    DocumentSelectionPtr selection = open.Selection;
    // The SelectionCommands operations can return null; swapping in the empty selection lets later
    // steps dereference without checks.
    const auto orEmpty = [](DocumentSelectionPtr s) { return s ? s : Shared(DocumentSelection::Empty()); };
    if (Invert.Read(arguments)) {
        // Inverted over the canvas size, so the result is bounded by the canvas.
        selection = orEmpty(SelectionCommands::Inverse(selection, document.Width, document.Height));
        // The inverse of everything keeps the canvas as a shape that its subtraction cancels: say it is
        // empty, as it selects nothing.
        const std::vector<uint8_t> levels = selection->Clip(document.Width, document.Height).Levels;
        // The levels clipped to the canvas decide emptiness: all zero means nothing is selected.
        if (std::all_of(levels.begin(), levels.end(), [](uint8_t l) { return l == 0; }))
            selection = Shared(DocumentSelection::Empty());
    }
    // Steps run in a fixed order: invert, expand, contract, scale and rotate, then move, matching
    // the tool's description.
    if (const int32_t expand = Expand.Read(arguments); expand > 0)
        selection = orEmpty(SelectionCommands::Grow(selection, document.Width, document.Height, expand));
    if (const int32_t contract = Contract.Read(arguments); contract > 0)
        selection = orEmpty(SelectionCommands::Grow(selection, document.Width, document.Height, -contract));

    const double scale = Scale.Read(arguments);
    if (!(scale > 0)) throw ToolException("'scale' must be above 0.");
    // Whole turns change nothing; taking them off first keeps the sine and cosine of large angles exact.
    const double rotation = std::fmod(Rotation.Read(arguments), 360.0);
    // An empty selection is left as it is, since it has no bounds to turn about.
    if ((scale != 1 || rotation != 0) && !selection->IsEmpty()) {
        const Rect bounds = selection->Bounds();
        // Centre of the bounding box; bounds at x 10 with width 20 give cx = 20.
        const double cx = bounds.X + bounds.Width / 2, cy = bounds.Y + bounds.Height / 2;
        const auto [cosine, sine] = Turn(rotation);
        // Rotation and scale are folded into one matrix. With scale 2 and rotation 90, c = 0 and s
        // = 2, so the point (cx+1, cy) maps to (cx, cy+2): clockwise on a y-down canvas, and twice
        // as far out.
        const double c = cosine * scale, s = sine * scale;
        selection = Shared(selection->Transformed([&](const Point& p) {
            return Point{cx + (p.X - cx) * c - (p.Y - cy) * s, cy + (p.X - cx) * s + (p.Y - cy) * c};
        }));
    }
    const double dx = MoveX.Read(arguments), dy = MoveY.Read(arguments);
    // The move is applied after scaling and rotation, so the centre used above is the unmoved one.
    if (dx != 0 || dy != 0)
        selection = Shared(selection->Transformed([&](const Point& p) { return Point{p.X + dx, p.Y + dy}; }));
    // A single check after every step catches infinities from a huge scale or move; the refusal
    // leaves open unchanged.
    if (!AllFinite(*selection))
        throw ToolException("That would take the selection past any number of pixels; use a smaller scale or move.");

    // The feather is kept unless given; a given 0 makes the edge hard.
    double feather = open.Feather;
    if (arguments.Has("feather")) feather = ModifiedFeather.Read(arguments);
    open.Selection = std::move(selection);
    open.Feather = feather;
    return ToolResult::Text(SelectionTools::Summary(open));
}

// ---- fill_selection and copy_to_layer

ImageLayer Filled(const CanvasDocument& document, const EditorSession::Open& open, const ImageLayer& layer,
                  const std::optional<Rgba>& colour, double opacity, bool contentAware, PixelBufferRef& image) {
    // Refuses groups and adjustments; yields the layer in editable form together with its pixels.
    EditableLayer editable = SelectionTools::Editable(document, layer);
    const PixelBufferPtr& pixels = editable.Pixels;
    const int32_t w = pixels->Width(), h = pixels->Height();
    // Coverage is per pixel of the layer's own image, mapped through its transform. With no
    // selection, the tool description says the whole layer is filled.
    const std::vector<uint8_t> coverage = SelectionCoverage::CoverageOver(open, editable.Layer.Transform, w, h);
    if (contentAware) {
        // Each rebuilt pixel costs a few dozen patch comparisons and fills one after another where the area
        // is narrow: the area is weighed before the fill starts.
        const int64_t area = std::count_if(coverage.begin(), coverage.end(), [](uint8_t l) { return l >= 128; });
        // The count of at least half-covered pixels is checked against the limit before any
        // rebuilding starts.
        if (area > Limits::MaxContentAwarePixels)
            throw ToolException("That content-aware fill is too much work for one call: select a smaller area (at "
                                "most " + FormatGrouped(Limits::MaxContentAwarePixels) +
                                " pixels), or fill it in parts.");
        // The flag tells the rebuild whether the selection is feathered.
        std::optional<PixelBufferRef> rebuilt = PixelCommands::RebuiltWhereHalfCovered(pixels, coverage, open.Feather > 0);
        if (!rebuilt) throw ToolException("There is nothing around the selection to rebuild it from.");
        image = std::move(*rebuilt);
    } else if (colour->A != 0) {
        // The window's Fill, at the tool's opacity and over its (possibly feathered) coverage.
        ImageLayer filled = PixelCommands::Filled(std::move(editable), *colour, opacity, coverage);
        // image receives the new buffer so FillSelection can detach it once the edit holds it.
        // This branch returns the filled layer as PixelCommands built it.
        image = PixelBufferRef::Adopt(filled.Image);
        return filled;
    } else {
        // Clearing scales each coverage level by the opacity with half-even rounding: level 255 at
        // opacity 0.5 gives 127.5, which rounds to 128. Scaled with keep false then removes that
        // much of each pixel.
        std::vector<uint8_t> levels(coverage.size());
        std::transform(coverage.begin(), coverage.end(), levels.begin(),
                       [opacity](uint8_t l) { return static_cast<uint8_t>(RoundHalfEven(l * opacity)); });
        // The original pixels stay untouched; the edited copy becomes the layer's image.
        image = SelectionTools::Scaled(pixels, levels, false);
    }
    // The rebuilt and cleared paths return the layer with the new image and its shape cleared.
    return editable.Layer.WithImage(image.Get()).WithShape(std::nullopt);
}

ToolResult FillSelection(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    const bool contentAware = ContentAware.Read(arguments);
    const std::optional<Rgba> colour = FillColour.Given(arguments);
    // content_aware needs a selection; a colour fill without one applies to the whole layer.
    if (contentAware && !open.Selection)
        throw ToolException("content_aware needs a selection: select what to remove first.");
    // When both are given, content_aware wins, because Filled tests it before the colour.
    if (!contentAware && !colour) throw ToolException("Give 'color' (\"transparent\" to clear) or content_aware true.");
    const double opacity = FillOpacity.Read(arguments, 1);
    PixelBufferRef image;
    // The history label follows the mode, and the edit replaces the one layer in the current
    // document.
    session.Edit(open, contentAware ? "Content-Aware Fill" : "Fill", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(
            document->Replacing(Filled(*document, open, *layer, colour, opacity, contentAware, image)));
    });
    (void)image.Detach();  // the history holds it now
    // The reply says whether the fill was limited to a selection, according to whether
    // open.Selection is set.
    return ToolResult::Text("Filled '" + layer->Name + "' " + layer->Id.ToString() +
                            (open.Selection ? " inside the selection" : " (whole layer)") + ".");
}

ToolResult CopyToLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const CanvasDocumentPtr document = open.Document;
    const ImageLayerPtr source = EditorSession::Layer(*document, arguments.String("layer"));
    // A layer without an image has nothing to copy.
    if (!source->Image) throw ToolException("'" + source->Name + "' has no pixels to copy.");
    const bool cut = Cut.Read(arguments);
    const PixelBufferPtr& pixels = source->Image;
    const int32_t w = pixels->Width(), h = pixels->Height();
    // Coverage over the source's own pixel grid, the same as in fill_selection.
    const std::vector<uint8_t> coverage = SelectionCoverage::CoverageOver(open, source->Transform, w, h);
    // keep true leaves each pixel in proportion to its coverage; Trim then finds the box of what
    // remains.
    PixelBufferRef kept = SelectionTools::Scaled(pixels, coverage, true);
    const PixelRect bounds = LayerFilters::Trim(kept.Get());
    // An empty box means the selection reaches none of this layer's visible pixels.
    if (bounds.IsEmpty()) throw ToolException("The selection covers none of '" + source->Name + "''s pixels.");

    ImageLayer layer;
    const std::string name = arguments.String("name").value_or("");
    // An empty or missing name falls back to the source's name followed by " cut" or " copy".
    layer.Name = name.empty() ? source->Name + (cut ? " cut" : " copy") : name;
    layer.IsVisible = true;
    layer.Opacity = 1;
    // Only the trimmed region is copied, and kept is released so the full-size copy does not
    // outlive it.
    PixelBufferRef image = kept->CopyRegion(bounds);
    kept.Reset();
    layer.Image = image.Get();
    // The placement is derived from the source transform and the trimmed box, so the copied pixels
    // keep their place in the document.
    layer.Transform = LayerGeometry::Place(source->Transform, bounds, w, h);
    PixelBufferRef hole;
    session.Edit(open, cut ? "Layer via Cut" : "Layer via Copy", [&](const CanvasDocumentPtr& current) {
        CanvasDocumentPtr base = current;
        if (cut) {
            // With cut, the source gets the complement (keep false), so the covered pixels leave
            // the source as they enter the new layer.
            hole = SelectionTools::Scaled(pixels, coverage, false);
            base = std::make_shared<const CanvasDocument>(
                current->Replacing(source->WithImage(hole.Get()).WithShape(std::nullopt)));
        }
        // The new layer is inserted next to the source, found by its id, in the cut-adjusted
        // document.
        return LayerPlacement::InsertAt(*base, layer, std::nullopt, source->Id.ToString());
    });
    (void)image.Detach();
    (void)hole.Detach();
    // The new layer becomes active, so later tools default to it.
    open.ActiveLayer = layer.Id;
    return ToolResult::Text(std::string(cut ? "Cut" : "Copied") + " to '" + layer.Name + "' " + layer.Id.ToString() +
                            " at " + LayerPlacement::Bounds(layer) + ".");
}

}  // namespace

std::vector<Point> SelectionTools::Points(const ToolArguments& arguments, std::string_view name) {
    const std::optional<JsonValue> value = arguments.Get(name);
    // An absent argument gives an empty list; callers such as the lasso check the count
    // themselves.
    if (!value) return {};
    return Points(*value, name);
}

std::vector<Point> SelectionTools::Points(const JsonValue& list, std::string_view name) {
    if (!list.IsArray()) NotAPointList(name);
    std::vector<Point> points;
    std::vector<double> numbers;
    for (const JsonValue& item : list.Items()) {
        if (item.IsObject()) {
            // An object is read through ToolArguments, so a missing or non-numeric x or y is
            // refused with that class's message; x is read first.
            const ToolArguments point(&item);
            const double x = point.RequiredNumber("x");
            points.push_back({x, point.RequiredNumber("y")});
        } else if (item.IsArray()) {
            const auto coordinates = item.Items();
            // Entries past the second are ignored.
            if (coordinates.size() < 2) NotAPointList(name);
            points.push_back({Coordinate(coordinates[0]), Coordinate(coordinates[1])});
        } else if (item.IsNumber()) {
            // Plain numbers are kept apart and paired after the loop; text ParseNumber rejects
            // becomes 0.
            numbers.push_back(ToolArguments::ParseNumber(item.GetNumberText()).value_or(0.0));
        } else {
            NotAPointList(name);
        }
    }
    // [1, [5, 6], 2, 3, 4] gives (5, 6), then (1, 2) and (3, 4); with numbers 1, 2, 3 the unpaired
    // 3 is dropped.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
    // Infinities from oversized numbers in any form are refused here.
    for (const Point& p : points)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            throw ToolException("'" + std::string(name) + "' has a point that is not a number.");
    return points;
}

DocumentSelection SelectionTools::Intersection(const CanvasDocument& document, const DocumentSelection& a,
                                               const DocumentSelection& b) {
    const PixelRect canvas{0, 0, document.Width, document.Height};
    const std::vector<uint8_t> first = a.Levels(canvas);
    std::vector<uint8_t> both = b.Levels(canvas);
    // Both maps cover the same canvas rectangle, so indexes line up. Each entry becomes 1 where
    // both levels reach 128 and 0 elsewhere; levels 200 and 100 give 0.
    for (size_t i = 0; i < both.size(); ++i) both[i] = uint8_t(first[i] >= 128 && both[i] >= 128);
    MagicWand::Result traced = MagicWand::Outline(both, document.Width, document.Height);
    // A failed trace of any kind yields the empty selection rather than a refusal.
    return traced.first ? *traced.first : DocumentSelection::Empty();
}

DocumentSelection SelectionTools::Combined(const EditorSession::Open& open, const DocumentSelection& selection,
                                           std::string_view mode) {
    // The mode word is normalised through the shared descriptor before the comparisons below.
    mode = Mode.Parse(mode);
    if (mode == "replace") return selection;
    // With nothing selected, add and intersect both return the new selection alone.
    if (mode == "add") return open.Selection ? open.Selection->Adding(selection) : selection;
    if (mode == "subtract") {
        if (!open.Selection) throw ToolException("Nothing is selected to subtract from.");
        return open.Selection->Subtracting(selection);
    }
    // Intersect is the only mode left, and its result is pixel-exact even when both inputs are
    // smooth.
    return open.Selection ? SelectionTools::Intersection(*open.Document, *open.Selection, selection) : selection;
}

std::string SelectionTools::Summary(const EditorSession::Open& open) {
    if (!open.Selection) return "Nothing is selected.";
    const CanvasDocument& document = *open.Document;
    // Bounds are clipped to the canvas, so a selection lying wholly off it reports as empty.
    const PixelRect bounds = open.Selection->IsEmpty()
                                 ? PixelRect{}
                                 : open.Selection->Bounds().EnclosingWithin({0, 0, document.Width, document.Height});
    if (bounds.IsEmpty())
        return "The selection is empty: pixel tools will change nothing until it is changed or cleared (select shape "
               "none).";
    // For bounds 10, 5, 20, 30 this reads "Selected within x 10, y 5, 20×30".
    std::string text = "Selected within x " + std::to_string(bounds.X) + ", y " + std::to_string(bounds.Y) + ", " +
                       std::to_string(bounds.Width) + "\u00D7" + std::to_string(bounds.Height);
    if (open.Feather > 0) text += ", feathered " + FormatFixed(open.Feather, 0, 1) + " px";
    return text + ".";
}

EditableLayer SelectionTools::Editable(const CanvasDocument& document, const ImageLayer& layer) {
    // Only pixel layers are editable; the message names the layer's kind.
    if (!layer.IsPixelLayer())
        throw ToolException("'" + layer.Name + "' is a " + (layer.IsGroup ? "group" : "adjustment") +
                            " and has no pixels; paint on a layer, or on its mask with mask true.");
    return PixelCommands::Editable(document, layer);
}

PixelBufferRef SelectionTools::Scaled(const PixelBufferPtr& image, std::span<const uint8_t> coverage, bool keep) {
    // The source buffer is left unchanged; keep true keeps covered pixels, and false keeps the
    // uncovered ones.
    PixelBufferRef copy = PixelFilters::Copy(image);
    PixelCommands::ScaleByLevels(*copy, coverage, keep);
    return copy;
}

void SelectionTools::Register(McpTools& tools) {
    // The shared document and layer properties come from ToolVocabulary so every tool names them
    // the same way.
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();
    const ToolSchema::Property& layer = ToolVocabulary::LayerProperty();

    tools.Add(ToolDefinition::Make(
        "select",
        "Select part of the canvas (the marching ants). paint_stroke, fill_selection, copy_to_layer, apply_filter and "
        "set_mask shape=selection then keep to it. shape: rectangle or ellipse (x, y, width, height); lasso (points, "
        "joined into a closed outline); layer (wherever a layer has pixels); magic_wand (pixels like the one at x, y "
        "on 'layer', or on the whole picture with sample_all_layers \u2014 a rough region, never for separating an "
        "element or a cut-out, whose boundary is judged pixel by pixel instead); all; none. 'mode' adds to, subtracts "
        "from or intersects with the current selection. 'feather' softens its edge.",
        ToolSchema::Build({
            Shape.Property(true),
            SelectBox.X.Property(),
            SelectBox.Y.Property(),
            SelectBox.Width.Property(),
            SelectBox.Height.Property(),
            ToolVocabulary::PointsProperty(),
            ToolSchema::Of("layer", "string",
                           "shape layer: whose pixels. magic_wand: the layer to sample (default the active one)."),
            Tolerance.Property(),
            Contiguous.Property(),
            SampleAllLayers.Property(),
            SelectionTools::Mode.Property(),
            SelectFeather.Property(),
            Antialias.Property(),
            document,
        }),
        tools.OnDocument(Select)));

    // Several changes may come in one call; ModifySelection applies them in the order the
    // description gives.
    tools.Add(ToolDefinition::Make(
        "modify_selection",
        "Change the current selection: invert it, grow (expand) or shrink (contract) it by pixels, scale or rotate it "
        "about its centre, move it by dx/dy, or set its feather. Several can be given; they apply in that order.",
        ToolSchema::Build({
            Invert.Property(),
            Expand.Property(),
            Contract.Property(),
            Scale.Property(),
            Rotation.Property(),
            MoveX.Property(),
            MoveY.Property(),
            ModifiedFeather.Property(),
            document,
        }),
        tools.OnDocument(ModifySelection)));

    // The handler refuses a call that has neither a colour nor content_aware.
    tools.Add(ToolDefinition::Make(
        "fill_selection",
        "Fill the selection \u2014 or the whole layer, with nothing selected \u2014 on a pixel layer: with a colour, "
        "with \"transparent\" to clear it, or with content_aware to rebuild it from what is around it (removing an "
        "object). A text layer becomes pixels.",
        ToolSchema::Build({
            layer,
            FillColour.Property(),
            FillOpacity.Property(),
            ContentAware.Property(),
            document,
        }),
        tools.OnDocument(FillSelection)));

    // The new layer becomes the active one after the call.
    tools.Add(ToolDefinition::Make(
        "copy_to_layer",
        "Copy the selected pixels of a layer onto a new layer directly above it (Photoshop's Layer via Copy), or move "
        "them there with cut. With nothing selected the whole layer is copied.",
        ToolSchema::Build({
            layer,
            Cut.Property(),
            ToolSchema::Of("name", "string", "The new layer's name."),
            document,
        }),
        tools.OnDocument(CopyToLayer)));
}

}  // namespace ormolite
