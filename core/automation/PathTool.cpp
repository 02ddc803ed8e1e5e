/*
 * Implements add_path. AddPath gathers the figures of 'd' or 'points' into loops, and 'as' sends
 * them to one of three ends. Layer sizes a box around the points plus the outline's margin, fills
 * it through Coverage and strokes the outline with the pixel brush. Mask rasterises the loops in
 * the layer's own pixel grid and may combine them with the mask already there. The selection end
 * combines the loops with the current selection. A new pixel buffer is held by a PixelBufferRef
 * until the history step is recorded, then detached, so a refusal on the way releases it.
 */
#include "core/automation/PathTool.h"

#include <algorithm>
#include <cmath>

#include "core/automation/PlacementArguments.h"
#include "core/workspace/LayerMasks.h"
#include "core/automation/McpTools.h"
#include "core/automation/PixelTools.h"
#include "core/automation/SelectionTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MagicWand.h"
#include "core/edit/MaskEditing.h"
#include "core/edit/Painting.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

namespace {

// How far from the canvas a layer's box may begin (LayerTransform::IsValid).
constexpr double kMaxOrigin = Limits::MaxCoordinate;

// An absent outline width is 2 when an outline colour shows, else 0. The feather is held only where it
// becomes a selection's: a mask's is softened by whatever is given above 0.
constexpr NumberArgument StrokeWidth{.Name = "stroke_width", .Sentence = "as=layer: the outline's width.", .Min = 0};
// An absent fill paints black (the value_or in Layer), and a fill with alpha 0 turns filling off.
constexpr ColourArgument Fill{.Name = "fill", .Sentence = "as=layer: the inside. Default black; \"none\" for an outline only."};
// The outline shows only when this colour is given with alpha above 0.
constexpr ColourArgument Outline{.Name = "stroke", .Sentence = "as=layer: the outline's colour."};
constexpr FlagArgument Invert{.Name = "invert", .Sentence = "as=mask: hide inside the shape instead."};
// No bounds here: the selection end clamps it to 0–1000, and the mask end uses it only when it is
// above 0.
constexpr NumberArgument Feather{.Name = "feather", .Sentence = "mask or selection: soften the edge by this many pixels."};

constexpr std::string_view kBecomes[] = {"layer", "mask", "selection"};
constexpr ChoiceArgument As{.Name = "as", .Sentence = "What the path becomes. Default layer.", .Words = kBecomes};
// Any word but evenodd is the nonzero rule.
constexpr std::string_view kFillRules[] = {"nonzero", "evenodd"};
// Only the exact word "evenodd" selects the even-odd rule in AddPath; the lenient reading lets any
// other word through as nonzero.
constexpr ChoiceArgument FillRule{.Name = "fill_rule", .Sentence = "Default nonzero.", .Words = kFillRules, .Lenient = true};
// Read as given: each use checks it where the combination is made (a layer takes none).
constexpr ChoiceArgument Mode =
    SelectionTools::Mode.Described("mask or selection: how it combines with what is there. Default replace.");

// All loops go into one Add shape, so the rasteriser decides overlaps with its non-zero rule. Two
// nested loops drawn in the same direction both fill, and a loop drawn in the opposite direction
// cuts a hole.
DocumentSelection OneShape(std::vector<SelectionLoop> loops) {
    return DocumentSelection{}.WithShapes(std::make_shared<const std::vector<SelectionShape>>(std::vector<SelectionShape>{
        {SelectionOperation::Add, std::make_shared<const std::vector<SelectionLoop>>(std::move(loops))}}));
}

// The pixels whose level is at least 128, traced into a pixel-exact outline; the empty selection when
// there are none.
DocumentSelection Traced(std::vector<uint8_t> levels, int32_t width, int32_t height) {
    // Coverage is made binary first so the wand traces a hard edge: a level of 127 becomes 0 and
    // 128 becomes 255.
    for (uint8_t& level : levels) level = level >= 128 ? 255 : 0;
    // The outline is empty (nullopt) when no pixel reached 128, and the empty selection stands in
    // for it.
    std::optional<DocumentSelection> outline = MagicWand::Outline(levels, width, height).first;
    return outline ? *outline : DocumentSelection::Empty();
}

// Every refusal that needs only the arguments comes before any branch touches the document or the
// session.
ToolResult AddPath(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    std::vector<SelectionLoop> loops;
    for (const PathData::Figure& figure : PathTool::Figures(arguments))
        if (figure.Points->size() >= 2) loops.push_back({figure.Points});
    if (loops.empty()) throw ToolException("The path draws nothing: give 'd' or 'points' with at least two points.");
    const bool evenOdd = FillRule.Read(arguments, "nonzero") == "evenodd";
    // Mode is kept as the raw word: the mask and selection ends check it and also put it in their
    // reply. The layer end ignores it.
    const std::string mode = arguments.String(Mode.Name).value_or("replace");
    const std::string_view as = As.Read(arguments, "layer");

    if (as == "layer") {
        ImageLayer layer = PathTool::Layer(*open.Document, loops, evenOdd, arguments);
        // The layer's image carries one reference, which this Ref takes over. If AddLayer throws,
        // the Ref's destructor releases the buffer; once the step is recorded, Detach leaves the
        // reference with the history.
        PixelBufferRef image = PixelBufferRef::Adopt(layer.Image);
        ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Path", std::move(layer), "path");
        (void)image.Detach();  // the history holds it now
        return result;
    }
    if (as == "mask") {
        const std::optional<std::string> name = arguments.String("layer");
        // A mask needs a target, refused before anything is made.
        if (!name) throw ToolException("as=mask needs 'layer': whose mask it is.");
        const ImageLayerPtr target = EditorSession::Layer(*open.Document, name);
        const bool invert = Invert.Read(arguments);
        // Only a feather above 0 softens the mask, so absent, 0 and negative values all keep the
        // sharp edge.
        const std::optional<double> feather = Feather.Given(arguments);
        ImageLayer masked = PathTool::Mask(*open.Document, *target, loops, evenOdd, mode, invert);
        // Mask leaves the new coverage holding one reference; this Ref owns it until the edit is
        // recorded.
        PixelBufferRef coverage = PixelBufferRef::Adopt(masked.Mask->Coverage);
        if (feather && *feather > 0) {
            ImageLayer softened = LayerMasks::SoftenedMask(masked, *feather);
            // SoftenedMask can return the same coverage buffer. Only a different buffer replaces
            // the owning Ref, which releases the sharp one; otherwise the one buffer keeps its
            // single owner.
            if (softened.Mask->Coverage != masked.Mask->Coverage) {
                coverage = PixelBufferRef::Adopt(softened.Mask->Coverage);  // and the sharp one goes
                masked = std::move(softened);
            }
        }
        // Masking is recorded as one history step, after every refusal above.
        session.Edit(open, "Path Mask", [&](const CanvasDocumentPtr& document) {
            return std::make_shared<const CanvasDocument>(document->Replacing(masked));
        });
        (void)coverage.Detach();
        return ToolResult::Text("'" + target->Name + "' is masked by the path (" + mode + ").");
    }
    // as selection
    const CanvasDocument& document = *open.Document;
    // A selection holds loops under the non-zero rule only. Even-odd is therefore rasterised over
    // the canvas rectangle and traced back into a pixel-exact outline, which loses the soft edge
    // and anything beyond the canvas. Non-zero keeps the loops as vectors.
    DocumentSelection path =
        evenOdd ? Traced(PathTool::Coverage(loops, true, {0, 0, document.Width, document.Height}), document.Width,
                         document.Height)
                : OneShape(loops);
    // The mode word is checked inside Combined, so an unknown word is refused there, before the
    // selection is replaced.
    DocumentSelection combined = SelectionTools::Combined(open, path, mode);
    const std::optional<double> feather = Feather.Given(arguments);
    open.Selection = std::make_shared<const DocumentSelection>(std::move(combined));
    // A given feather is clamped (2500 becomes 1000, -3 becomes 0). Without one, replace resets
    // the feather to 0, while add, subtract or intersect keep the feather already set.
    if (feather) open.Feather = std::clamp(*feather, 0.0, 1000.0);
    else if (mode == "replace") open.Feather = 0;
    return ToolResult::Text(SelectionTools::Summary(open));
}

}  // namespace

// A non-empty 'd' wins even when 'points' is also given. An empty 'd' falls through to 'points'.
std::vector<PathData::Figure> PathTool::Figures(const ToolArguments& arguments) {
    if (std::optional<std::string> d = arguments.String("d"); d && !d->empty()) {
        try {
            return PathData::Parse(*d);
        } catch (const FormatError& error) {
            // The parser's sentence becomes the tool's refusal, so the client sees where the path
            // data went wrong.
            throw ToolException(error.Message());
        }
    }
    std::vector<Point> points = SelectionTools::Points(arguments, "points");
    if (points.empty()) return {};
    // The second member marks the figure as closed, so a points list always forms a closed
    // outline.
    return {{std::make_shared<const std::vector<Point>>(std::move(points)), true}};
}

std::vector<uint8_t> PathTool::Coverage(const std::vector<SelectionLoop>& loops, bool evenOdd, const PixelRect& area,
                                        const Place& place) {
    // With no Place the loops are used in the coordinates they were given.
    const auto placed = [&](DocumentSelection s) { return place ? place(s) : s; };
    // Non-zero takes one rasterisation over the whole area, whatever the number of loops.
    if (!evenOdd) return placed(OneShape(loops)).Levels(area);
    // An empty result here is not a zero-filled area: Layer checks the size before filling, and
    // Mask resizes to the grid.
    if (loops.empty() || area.Width <= 0 || area.Height <= 0) return {};
    std::vector<uint8_t> combined(size_t(area.Width) * size_t(area.Height), 0);
    for (const SelectionLoop& loop : loops) {
        const DocumentSelection shape = placed(OneShape({loop}));
        // A loop covers nothing outside its own box, and there the exclusive-or leaves the rest as it is.
        // A box that is not finite (a point at infinity or NaN) bounds nothing: such a loop takes the whole area.
        const Rect b = shape.Bounds();
        const bool finite = std::isfinite(b.X) && std::isfinite(b.Y) && std::isfinite(b.X + b.Width) &&
                            std::isfinite(b.Y + b.Height);
        // The box grows one pixel on every side so anti-aliased edge pixels are not cut off, then
        // is clipped to the area. For example, bounds (10.5, 10.5, 4, 4) become (9.5, 9.5, 6, 6),
        // which encloses pixels 9 to 15 in each direction.
        const PixelRect part = finite ? Rect{b.X - 1, b.Y - 1, b.Width + 2, b.Height + 2}.EnclosingWithin(area) : area;
        // A loop lying wholly outside the area changes nothing and is skipped.
        if (part.Width <= 0 || part.Height <= 0) continue;
        const std::vector<uint8_t> one = shape.Levels(part);
        // The soft exclusive-or: a + b - 2ab / 255, so where two loops overlap fully nothing is left.
        for (int32_t y = 0; y < part.Height; ++y) {
            // The part lies inside the area, so both offsets are non-negative. The arithmetic is
            // done in 64 bits so a tall area cannot overflow the index.
            uint8_t* row = combined.data() + (int64_t(part.Y - area.Y) + y) * area.Width + (part.X - area.X);
            const uint8_t* from = one.data() + int64_t(y) * part.Width;
            for (int32_t x = 0; x < part.Width; ++x) {
                const int32_t a = row[x], c = from[x];
                // Two full levels give 255 + 255 - 510 = 0, a hole. A level of 128 over 0 stays
                // 128, and 128 over 128 gives 256 - 32768/255 = 256 - 128 = 128. Integer division
                // truncates, and the clamp keeps the byte range.
                row[x] = static_cast<uint8_t>(std::clamp(a + c - (2 * a * c) / 255, 0, 255));
            }
        }
    }
    return combined;
}

// Layer settles what is drawn, then the box, then rasterises the fill and strokes the outline into
// one new buffer.
ImageLayer PathTool::Layer(const CanvasDocument& document, const std::vector<SelectionLoop>& loops, bool evenOdd,
                           const ToolArguments& arguments) {
    const std::optional<Rgba> fill = Fill.Given(arguments);
    const std::optional<Rgba> stroke = Outline.Given(arguments);
    // Without 'stroke' nothing outlines. A stroke at alpha 0 with stroke_width 5 still does not
    // outline, and fill "none" with no visible stroke is refused below.
    const bool strokeShows = stroke && stroke->A > 0;
    const double width = StrokeWidth.Read(arguments, strokeShows ? 2.0 : 0.0);
    const bool filling = !(fill && fill->A == 0);
    const bool outlining = strokeShows && width > 0;
    if (!filling && !outlining)
        throw ToolException("With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn.");

    // The box, in doubles until it is known to fit: a point far away or a huge outline width must fail
    // here rather than become a buffer size.
    std::vector<Point> all;
    for (const SelectionLoop& loop : loops) all.insert(all.end(), loop.Points->begin(), loop.Points->end());
    // The box covers every point of every loop, including the two-point lines that only the
    // outline draws.
    const Rect around = Rect::Around(all);
    // The stroke brush reaches half its width past each point, plus 2 pixels for its edge. A width
    // of 6 gives a margin of 5; a fill alone needs 1 pixel for its anti-aliasing.
    const double margin = outlining ? width / 2 + 2 : 1;
    const double left = std::floor(around.X - margin), top = std::floor(around.Y - margin);
    // Points spanning x from 10.2 to 50.7 with margin 1 give left = floor(9.2) = 9 and right =
    // ceil(51.7) = 52, a width of 43. A single point still gives at least 1 pixel.
    const double boxWidth = std::max(1.0, std::ceil(around.X + around.Width + margin) - left);
    const double boxHeight = std::max(1.0, std::ceil(around.Y + around.Height + margin) - top);
    PixelRect bounds;
    // The test is written as a negation so a NaN size, whose comparisons are false, is refused
    // too.
    if (!(boxWidth <= Limits::MaxSide && boxHeight <= Limits::MaxSide)) throw ToolException("That path is too large.");
    if (PlacementArguments::FitsOneImage(boxWidth, boxHeight)) {
        // The origin is checked before the casts to int32 so a far-off point cannot overflow them.
        if (!(std::fabs(left) <= kMaxOrigin && std::fabs(top) <= kMaxOrigin))
            throw ToolException("That placement is out of range.");
        bounds = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(boxWidth),
                  static_cast<int32_t>(boxHeight)};
    } else {
        // Over the pixel limit though within the side limit (a path over a large canvas with its margin): the
        // layer holds the part over the canvas, which is all that can show, and a 2-pixel margin where that
        // still fits.
        LayerTransform box;
        box.Origin = {left, top};
        box.Size = {boxWidth, boxHeight};
        // CanvasPart gives the part of the box over the canvas, with a 2-pixel margin when
        // possible, in coordinates relative to the box. If that still exceeds one image, the part
        // is taken again without the margin; if it still does not fit, or there is no part, the
        // path is refused.
        std::optional<PixelRect> part = PlacementArguments::CanvasPart(box, document, 2);
        if (part && !PlacementArguments::FitsOneImage(part->Width, part->Height))
            part = PlacementArguments::CanvasPart(box, document, 0);
        if (!part || !PlacementArguments::FitsOneImage(part->Width, part->Height))
            throw ToolException("That path is too large.");
        // The part's offset is relative to the box, so it is added to the box's document-pixel
        // corner.
        bounds = {static_cast<int32_t>(left + part->X), static_cast<int32_t>(top + part->Y), part->Width, part->Height};
    }

    PixelBufferRef image = PixelBuffer::Allocate(bounds.Width, bounds.Height);
    if (filling) {
        std::vector<SelectionLoop> areas;
        for (const SelectionLoop& loop : loops)
            if (loop.Count() >= 3) areas.push_back(loop);
        // Coverage is taken over the bounds in document pixels, so byte (0, 0) lines up with the
        // buffer's first pixel.
        const std::vector<uint8_t> coverage = Coverage(areas, evenOdd, bounds);
        // Under even-odd with no area loops the coverage comes back empty, and the size check
        // skips filling.
        if (coverage.size() == size_t(bounds.Width) * size_t(bounds.Height))
            Painting::Fill(*image.Get(), {0, 0, bounds.Width, bounds.Height}, coverage, fill.value_or(Rgba::Black()), 1);
    }
    if (outlining) {
        // A hard brush at full opacity gives an even line of the outline's width. The stroke goes
        // through PixelTools::Stroked, which refuses a stroke that is too much work.
        BrushSettings brush;
        brush.Diameter = width;
        brush.Hardness = 1;
        brush.Color = *stroke;
        brush.Opacity = 1;
        brush.Mode = BrushMode::Paint;
        brush.BlurRadius = 4;
        std::vector<std::vector<Point>> lines;
        for (const SelectionLoop& loop : loops) {
            std::vector<Point>& line = lines.emplace_back();
            // Brush points are in buffer pixels, so each point is shifted by the box's corner.
            for (const Point& p : *loop.Points) line.push_back({p.X - bounds.X, p.Y - bounds.Y});
            // A loop of three or more points is closed by repeating its first point. A two-point
            // line stays open, since its size is not above 2.
            if (line.size() > 2) line.push_back(line.front());
        }
        // Stroked returns nothing when no dab touched the buffer, and the fill stays as it is.
        // Otherwise the stroked buffer takes the Ref's place, and the unstroked buffer's reference
        // is given up.
        if (std::optional<PixelBufferRef> drawn = PixelTools::Stroked(image.Get(), brush, lines, std::nullopt, nullptr))
            image = std::move(*drawn);
    }

    ImageLayer layer;
    layer.Name = "Path";
    layer.Transform.Origin = {double(bounds.X), double(bounds.Y)};
    layer.Transform.Size = {double(bounds.Width), double(bounds.Height)};
    layer.Transform.Sampling = LayerSampling::High;
    // The layer takes the Ref's one reference, which passes to the caller with the returned layer.
    layer.Image = image.Detach();
    return layer;
}

// Mask works in the layer mask's pixel grid (LayerMasks::Grid), mapping each loop from document
// pixels into it. It then inverts, optionally combines with the existing mask, and returns the
// layer with a new mask.
ImageLayer PathTool::Mask(const CanvasDocument& document, const ImageLayer& layer, const std::vector<SelectionLoop>& loops,
                          bool evenOdd, const std::string& mode, bool invert) {
    const std::pair<int32_t, int32_t> grid = LayerMasks::Grid(document, layer);
    const int32_t width = grid.first, height = grid.second;
    // The mapping LayerFilters::SelectionLevels makes at scale 1.
    std::vector<uint8_t> coverage = Coverage(loops, evenOdd, {0, 0, width, height}, [&](const DocumentSelection& s) {
        return s.Transformed([&](const Point& p) { return LayerGeometry::ToPixels(layer.Transform, p, width, height); });
    });
    // The empty even-odd result becomes an all-hidden grid here, and all-shown when inverted.
    coverage.resize(size_t(width) * size_t(height));
    if (invert)
        for (uint8_t& c : coverage) c = static_cast<uint8_t>(255 - c);
    // Any word other than replace needs an existing mask on exactly the same grid and without a
    // placement of its own. Both refusals come before any buffer is kept.
    if (mode != "replace") {
        const std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
        if (!canvas) throw ToolException("'" + layer.Name + "' has no mask to " + mode + " with; use mode replace.");
        PixelBuffer& mask = *canvas->Pixels.Get();
        if (layer.Mask->Placement || mask.Width() != width || mask.Height() != height)
            throw ToolException("'" + layer.Name + "''s mask is placed apart from it; use mode replace.");
        using Combination = LayerMasks::Combination;
        const std::string_view word = Mode.Parse(mode);
        // Words other than add and subtract that Parse lets through combine as an intersection.
        const Combination kind = word == "add"        ? Combination::Add
                                 : word == "subtract" ? Combination::Subtract
                                                      : Combination::Intersect;
        LayerMasks::Combine(coverage, mask, kind);
    }
    // The new mask carries over only the enabled and linked flags of the old one. A layer that had
    // no mask gets the LayerMask defaults for them.
    LayerMask mask;
    if (layer.Mask) {
        mask.IsEnabled = layer.Mask->IsEnabled;
        mask.IsLinked = layer.Mask->IsLinked;
    }
    // The coverage buffer is built from the combined bytes. Detach hands its one reference to the
    // mask, where the caller adopts it.
    mask.Coverage = LayerMasks::Coverage(width, height, [&](int64_t i) { return coverage[size_t(i)]; }).Detach();
    return layer.WithMask(mask);
}

// The placement arguments are added to the schema alongside the path's own, and the handler
// resolves the call's document before running AddPath.
ToolDefinition PathTool::Definition(McpTools& tools) {
    return ToolDefinition::Make(
        "add_path",
        "Draw a free shape, as the pen tool does, from SVG path data ('d': M L H V C S Q T A Z, absolute or "
        "relative, in document pixels) or from 'points' for straight sides. 'as' says what it becomes: layer "
        "\u2014 a new layer filled with 'fill' and outlined with 'stroke'; mask \u2014 the shape as the mask of "
        "'layer', shown inside it (mode add, subtract or intersect combines it with the mask the layer has; "
        "subtract cuts gaps); selection \u2014 combined with the current selection by 'mode'. Silhouettes and "
        "cut-outs are masks drawn this way, not painted. Holes: draw them in the opposite direction, or use "
        "fill_rule evenodd.",
        ToolSchema::Build(PlacementArguments::With({
            ToolSchema::Of("d", "string",
                           "SVG path data, e.g. \"M 100 100 C 150 40 250 40 300 100 L 200 300 Z\"."),
            ToolVocabulary::PointsProperty(),
            As.Property(),
            ToolSchema::Of("layer", "string", "as=mask: the layer (or group) whose mask it is."),
            Fill.Property(),
            Outline.Property(),
            StrokeWidth.Property(),
            FillRule.Property(),
            Mode.Property(),
            Invert.Property(),
            Feather.Property(),
        })),
        tools.OnDocument(AddPath));
}

}  // namespace ormolite
