/*
 * Implements four pixel tools: paint_stroke, liquify, warp_layer and distort_layer, registered in
 * that order by Register. Painting reads strokes in document pixels and maps them into the layer's
 * pixel grid, with each coordinate held within ±1e9. It builds brush settings scaled to that grid
 * and weighs the whole request before any dab. Strokes are then laid one after another, each
 * starting from the previous result. A hard selection restricts the dabs, while a feathered one is
 * applied afterwards by mixing old and new pixels. Liquify counts its dabs in a dry run over the
 * same sequence, then lays them. Warp and distort build a grid or four corners and resample once.
 * Each tool records its change as one history step, through session.Edit. The new buffers stay
 * owned by a PixelBufferSet until the step is recorded, so a refusal or failure on the way
 * releases them.
 */
#include "core/automation/PixelTools.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/automation/SelectionTools.h"
#include "core/automation/TextTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Guid.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/base/PixelSource.h"
#include "core/edit/BrushStroke.h"
#include "core/edit/MaskEditing.h"
#include "core/edit/QuadWarp.h"
#include "core/edit/WarpMesh.h"
#include "core/kernels/PixelKernels.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

namespace {

// The largest brush size and blur radius, in document pixels, before scaling to the layer.
constexpr double kMaxSize = 5000;
// What a pixel of the area a stroke touched weighs in dab pixels (a hard dab pixel takes about 2 ns of one
// processor): a blur stroke's softened copy of it, and a heal's rebuilding of it (about 0.9 us, on one
// thread, measured on a 4000 x 4000 layer).
constexpr int64_t kSoftenWorkPerPixel = 32;
// A heal over a touched area of 100 × 100 adds 10000 × 400 = 4,000,000 dab pixels to the weight.
constexpr int64_t kHealWorkPerPixel = 400;
// Image pixels beyond which no point of a stroke can matter: far past the largest image, well inside the
// range where sums and differences stay exact enough and every integer conversion is in range.
constexpr double kFar = 1e9;
// The refusal shared by paint_stroke and liquify when no stroke is given.
constexpr const char* kNoStrokes = "Give 'points' ([[x, y], \u2026]) or 'strokes'.";
// paint_stroke's tools, each with the brush mode it strokes with and the history step it is named by.
constexpr std::string_view kBrushTools[] = {"brush", "eraser", "clone", "heal", "blur"};
constexpr BrushMode kBrushModes[] = {BrushMode::Paint, BrushMode::Erase, BrushMode::Clone, BrushMode::Heal, BrushMode::Blur};
constexpr const char* kBrushSteps[] = {"Brush", "Eraser", "Clone Stamp", "Spot Healing", "Blur"};
// The three tables are indexed by the position BrushTool.Find returns, so a new tool must be added
// to all three in the same place.
static_assert(std::size(kBrushTools) == std::size(kBrushModes) && std::size(kBrushTools) == std::size(kBrushSteps));
// Without .Lenient, an unknown word is refused where the tool is looked up (BrushFor).
constexpr ChoiceArgument BrushTool{.Name = "tool", .Sentence = "The tool.", .Words = kBrushTools};
// Sizes are in document pixels, scaled to the layer's own after they are held.
constexpr NumberArgument BrushSize{
    .Name = "size", .Sentence = "Tip diameter in pixels. Default 20.", .Min = 0.5, .Max = kMaxSize, .Default = 20};
constexpr NumberArgument Hardness{
    .Name = "hardness", .Sentence = "0 (soft edge)\u20131 (hard). Default 1.", .Min = 0, .Max = 1, .Default = 1};
constexpr ColourArgument BrushColour{
    .Name = "color", .Sentence = "brush: the colour; on a mask, its lightness (black hides, white shows). Default black."};
constexpr UnitArgument StrokeOpacity{.Name = "opacity", .Sentence = "0\u20131: how strong the stroke is. Default 1."};
constexpr FlagArgument SampleAllLayers{.Name = "sample_all_layers",
                                       .Sentence = "clone: copy from the whole picture rather than this layer."};
// Read only by the heal mode, though every brush carries the value.
constexpr WordArgument<SpotHealingMode> HealMode{.Name = "heal_mode", .Sentence = "heal: default content_aware."};
// The blurred copy's radius is held below the largest size only; its floor applies in the layer's pixels.
constexpr NumberArgument BlurRadius{
    .Name = "blur_radius", .Sentence = "blur: how far it softens, in pixels. Default 4.", .Max = kMaxSize, .Default = 4};
// The layer, group or adjustment is painted through its mask's coverage, in greys (MaskPainted).
constexpr FlagArgument OnMask{.Name = "mask",
                              .Sentence = "Paint the layer's (or group's or adjustment's) mask rather than its pixels."};

// liquify's settings, each taken from a stroke first and the top level second. The brushes are listed in
// the order the tool has always named them, not in value order.
constexpr LiquifyTool kLiquifyOrder[] = {LiquifyTool::Forward, LiquifyTool::PushLeft,    LiquifyTool::Twirl,
                                         LiquifyTool::Pucker,  LiquifyTool::Bloat,       LiquifyTool::Reconstruct,
                                         LiquifyTool::Freeze,  LiquifyTool::Thaw};
// The placeholder in the refusal's lead takes the word given.
constexpr WordArgument<LiquifyTool> LiquifyBrush{.Name = "tool",
                                                 .Sentence = "The brush. Default forward.",
                                                 .Order = kLiquifyOrder,
                                                 .Refusal = {.Lead = "'{}' is not a liquify tool: "}};
constexpr NumberArgument LiquifySize{
    .Name = "size", .Sentence = "Brush diameter in pixels. Default 100.", .Min = 1, .Max = 2000, .Default = 100};
constexpr NumberArgument Pressure{
    .Name = "pressure", .Sentence = "0.01\u20131. Default 0.5.", .Min = 0.01, .Max = 1, .Default = 0.5};
// Used by twirl, pucker, bloat, reconstruct, freeze and thaw; forward and push_left ignore it.
constexpr IntegerArgument Repeat{.Name = "repeat",
                                 .Sentence = "Dabs at each point for the brushes that act in place. Default 10.",
                                 .Min = 1,
                                 .Max = 200,
                                 .Default = 10};
constexpr FlagArgument Reverse{.Name = "reverse", .Sentence = "twirl: turn anticlockwise."};

// distort_layer's corners, in the order of 'corners' and of the members of 'moves'.
constexpr const char* kCornerNames[] = {"top_left", "top_right", "bottom_right", "bottom_left"};
// The schema's words; the style itself is read as leniently as a text warp's (TextTools::WarpStyle).
constexpr WordArgument<TextWarpStyle> WarpPreset{.Name = "style", .Sentence = "A preset shape.", .First = 1};

// Points are clamped per coordinate: (3e12, -5) becomes (1e9, -5). This keeps the brush and
// liquify arithmetic far from overflow whatever the client sends.
Point Held(const Point& p) { return {std::clamp(p.X, -kFar, kFar), std::clamp(p.Y, -kFar, kFar)}; }

// Each stroke keeps its own list, in order, so the stroke boundaries survive the mapping into the
// layer's pixels.
std::vector<std::vector<Point>> ToPixels(const std::vector<std::vector<Point>>& strokes, const LayerTransform& placement,
                                         int32_t width, int32_t height) {
    std::vector<std::vector<Point>> mapped;
    mapped.reserve(strokes.size());
    for (const std::vector<Point>& stroke : strokes) {
        std::vector<Point>& points = mapped.emplace_back();
        points.reserve(stroke.size());
        for (const Point& p : stroke) points.push_back(Held(LayerGeometry::ToPixels(placement, p, width, height)));
    }
    return mapped;
}

// A non-negative 31-bit seed from the process's shared, locked generator.
uint32_t FreshSeed() { return static_cast<uint32_t>(Guid::NewGuid().Hash()) & 0x7FFFFFFFu; }

// The buffers of `after` that `before` does not hold (a new image, a new mask coverage), owned until the
// document that takes the layer is recorded.
PixelBufferSet NewBuffers(const ImageLayer& before, const ImageLayer& after) {
    // Buffers are compared by pointer. A warp that makes a new image but keeps the mask yields
    // only the image; a layer that changed nothing yields an empty set.
    PixelBufferSet made;
    if (after.Image && after.Image != before.Image) made.Add(PixelBufferRef::Adopt(after.Image));
    const PixelBufferPtr old = before.Mask ? before.Mask->Coverage : nullptr;
    if (after.Mask && after.Mask->Coverage && after.Mask->Coverage != old)
        made.Add(PixelBufferRef::Adopt(after.Mask->Coverage));
    return made;
}

// Puts the changed layer in place as one history step named `step`; the step takes over its new buffers.
void Replace(EditorSession& session, EditorSession::Open& open, const std::string& step, const ImageLayer& before,
             const ImageLayer& after) {
    // The set is filled before Edit, so the new buffers are released if Edit throws. Once the step
    // is recorded, Detach leaves them with the history.
    PixelBufferSet made = NewBuffers(before, after);
    session.Edit(open, step, [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->Replacing(after));
    });
    made.Detach();
}

// For example, Plural(1, "stroke") gives "1 stroke", while 0 and 3 give "0 strokes" and "3
// strokes".
std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// ---- paint_stroke

// An unknown tool is refused once the stroke is made; until then it names the step as the brush does.
const char* StepOf(const std::string& tool) { return kBrushSteps[BrushTool.Find(tool).value_or(0)]; }

// Painting runs inside Edit's callback, on the document Edit hands over. When the painted layer
// equals the original, the callback returns null instead of a new document.
ToolResult PaintStroke(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    const std::string tool = arguments.Required(BrushTool.Name);
    const std::vector<std::vector<Point>> strokes = PixelTools::Strokes(arguments);
    const bool mask = OnMask.Read(arguments);
    std::optional<ImageLayer> painted;
    // Declared outside the callback so the buffers the callback makes are still owned after Edit
    // returns. If the callback or Edit throws, the set's destructor releases them.
    PixelBufferSet made;
    session.Edit(open, StepOf(tool), [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        painted = mask ? PixelTools::MaskPainted(open, *layer, tool, strokes, arguments)
                       : PixelTools::Painted(document, open, *layer, tool, strokes, arguments);
        // The buffers are collected before the equality test. On an unchanged layer the set stays
        // empty, since no buffer differs from the layer's own.
        made = NewBuffers(*layer, *painted);
        if (*painted == *layer) return nullptr;
        return std::make_shared<const CanvasDocument>(document->Replacing(*painted));
    });
    made.Detach();
    size_t points = 0;
    for (const std::vector<Point>& stroke : strokes) points += stroke.size();
    // The layer is looked up again by id in the document now held, so the reply names it as it now
    // stands. The earlier name is used when the id is not found.
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    return ToolResult::Text("Painted " + Plural(strokes.size(), "stroke") + " (" + std::to_string(points) +
                            " points) with " + tool + " on '" + (now ? now->Name : layer->Name) + "'" +
                            (mask ? "'s mask" : "") + ".");
}

// ---- liquify

// The parameter interval [t0, t1] of from + t (to - from), t in [0, 1], that lies inside the box; none
// when the segment misses it.
std::optional<std::pair<double, double>> Inside(const Point& from, const Point& to, const Rect& box) {
    // Every box edge gives a condition p·t ≤ q on the segment's parameter t. A negative p raises
    // t0, a positive p lowers t1, and p = 0 means the segment runs parallel to that edge: it is
    // inside only when q ≥ 0. For box (0, 0, 10, 10) from (-10, 5) to (10, 5), the left edge gives
    // t0 = 0.5 and the right edge t1 = 1, so [0.5, 1].
    double t0 = 0, t1 = 1;
    const auto clip = [&](double p, double q) {
        // p t <= q
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    if (!clip(-dx, from.X - box.X) || !clip(dx, box.X + box.Width - from.X) || !clip(-dy, from.Y - box.Y) ||
        !clip(dy, box.Y + box.Height - from.Y))
        return std::nullopt;
    return std::pair{t0, t1};
}

// The items of 'strokes' come first, then the top-level 'points' as one more stroke. A 'strokes'
// that is not an array is ignored, and a non-object item is refused.
std::vector<ToolArguments> LiquifyStrokes(const ToolArguments& arguments) {
    std::vector<ToolArguments> strokes;
    if (const std::optional<JsonValue> list = arguments.Get("strokes"); list && list->IsArray()) {
        for (const JsonValue& item : list->Items()) {
            if (!item.IsObject()) throw ToolException("Each of 'strokes' is an object with 'points'.");
            strokes.emplace_back(&item);
        }
    }
    if (arguments.Has("points")) strokes.push_back(arguments);
    if (strokes.empty()) throw ToolException(kNoStrokes);
    return strokes;
}

// The field is sized from the image. All strokes are counted in the dry run before any dab, so an
// over-large request is refused before the field changes.
ToolResult LiquifyLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels to liquify.");
    const std::vector<ToolArguments> strokes = LiquifyStrokes(arguments);
    LiquifyField field(layer->Image->Width(), layer->Image->Height());
    // Each dab costs the nodes it covers, and points, repeats and size multiply: the whole request is counted
    // and refused before any dab is laid when it is past what one call may do.
    int64_t work = 0;
    for (const ToolArguments& stroke : strokes) work += PixelTools::LiquifyWork(field, *layer, stroke, arguments);
    if (work > Limits::MaxLiquifyNodes)
        throw ToolException("That liquify is too much work for one call: give fewer points, a smaller size or fewer "
                            "repeats, or split it over several calls.");
    for (const ToolArguments& stroke : strokes) PixelTools::Liquify(field, *layer, stroke, arguments);
    // A field left as the identity records no history step.
    if (field.IsIdentity()) return ToolResult::Text("Nothing moved: the strokes were outside the layer or too short to push.");
    // Apply produces the resampled layer, and Replace records it as one "Liquify" step.
    Replace(session, open, "Liquify", *layer, field.Apply(*layer));
    return ToolResult::Text("Liquified '" + layer->Name + "' with " + Plural(strokes.size(), "stroke") + ".");
}

// ---- warp_layer and distort_layer

WarpMesh Mesh(const ImageLayer& layer, const ToolArguments& arguments) {
    // The first of 'style', 'points' and 'moves' that is present decides the mesh; the others are
    // ignored. The style is read leniently, and only a word that maps to no style is refused.
    if (const std::optional<std::string> style = arguments.String("style")) {
        const TextWarpStyle warp = TextTools::WarpStyle(*style);
        if (warp == TextWarpStyle::None) throw ToolException("'" + *style + "' is not a warp style.");
        return WarpMesh::Preset(layer.Transform, ToolVocabulary::Warp(warp, arguments));
    }
    if (arguments.Has("points")) {
        const std::vector<Point> points = SelectionTools::Points(arguments, "points");
        // A 4 × 4 grid has sixteen points, given row by row.
        if (points.size() != 16) throw ToolException("'points' needs all sixteen grid points, row by row.");
        return WarpMesh(points);
    }
    if (const std::optional<JsonValue> moves = arguments.Get("moves")) {
        if (!moves->IsArray()) throw ToolException("Give 'style', 'points' or 'moves'.");
        // Moves start from the flat grid over the layer's box. The point at row 2, column 1 is
        // index 2 × 4 + 1 = 9.
        std::vector<Point> points = WarpMesh::Flat(layer.Transform).Points();
        for (const JsonValue& item : moves->Items()) {
            if (!item.IsObject()) throw ToolException("Each move is {\"row\", \"column\", \"dx\", \"dy\"}.");
            const ToolArguments move(&item);
            const std::optional<int32_t> row = move.Int("row");
            if (!row) throw ToolException("A move needs 'row'.");
            const std::optional<int32_t> column = move.Int("column");
            if (!column) throw ToolException("A move needs 'column'.");
            // The row and column are checked before indexing, so the index stays within the
            // sixteen points.
            if (*row < 0 || *row > 3 || *column < 0 || *column > 3) throw ToolException("'row' and 'column' are 0\u20133.");
            Point& p = points[size_t(*row * 4 + *column)];
            // A missing dx or dy moves by 0. Two moves of the same point add up.
            p = {p.X + move.Number("dx").value_or(0), p.Y + move.Number("dy").value_or(0)};
        }
        return WarpMesh(points);
    }
    throw ToolException("Give 'style', 'points' or 'moves'.");
}

ToolResult WarpLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels to warp.");
    // Warp gives nothing when the grid leaves no pixels of the layer, and that case is refused.
    const std::optional<ImageLayer> warped = WarpMesh::Warp(*layer, Mesh(*layer, arguments));
    if (!warped) throw ToolException("That grid leaves nothing of the layer.");
    Replace(session, open, "Warp", *layer, *warped);
    return ToolResult::Text("Warped '" + warped->Name + "' " + warped->Id.ToString() + "; it now spans " +
                            LayerPlacement::Bounds(*warped) + ".");
}

// The corners start where the layer's box is now. 'corners' replaces all four, then 'moves' shift
// the result, so a move applies on top of the given corners.
ToolResult DistortLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    if (!layer->Image) throw ToolException("'" + layer->Name + "' has no pixels to distort.");
    QuadWarp::Corners corners = QuadWarp::CornersOf(layer->Transform);
    if (arguments.Has("corners")) {
        const std::vector<Point> given = SelectionTools::Points(arguments, "corners");
        if (given.size() != 4)
            throw ToolException("'corners' needs four points: top-left, top-right, bottom-right, bottom-left.");
        // The four given points fill top-left, top-right, bottom-right and bottom-left, in the
        // order of kCornerNames.
        std::copy(given.begin(), given.end(), corners.begin());
    }
    if (const std::optional<ToolArguments> moves = arguments.Object("moves")) {
        for (size_t i = 0; i < 4; ++i) {
            if (const std::optional<ToolArguments> move = moves->Object(kCornerNames[i]))
                corners[i] = {corners[i].X + move->Number("dx").value_or(0), corners[i].Y + move->Number("dy").value_or(0)};
        }
    }
    // The shape is checked before resampling, so a folded or collapsed quad never reaches Distort.
    if (!QuadWarp::IsUsable(corners))
        throw ToolException("Those corners fold over or collapse; they must make a convex shape.");
    const std::optional<ImageLayer> distorted = QuadWarp::Distort(*layer, corners);
    if (!distorted) throw ToolException("Those corners leave nothing of the layer.");
    Replace(session, open, "Distort", *layer, *distorted);
    return ToolResult::Text("Distorted '" + distorted->Name + "' " + distorted->Id.ToString() + "; it now spans " +
                            LayerPlacement::Bounds(*distorted) + ".");
}

}  // namespace

// The items of 'strokes' come first, then the top-level 'points' as a last stroke. A 'strokes'
// that is not an array is ignored. Empty strokes are dropped, so every stroke returned has at
// least one point, which Painted's clone offset depends on.
std::vector<std::vector<Point>> PixelTools::Strokes(const ToolArguments& arguments) {
    std::vector<std::vector<Point>> strokes;
    if (const std::optional<JsonValue> list = arguments.Get("strokes"); list && list->IsArray())
        for (const JsonValue& item : list->Items()) strokes.push_back(SelectionTools::Points(item, "strokes"));
    if (arguments.Has("points")) strokes.push_back(SelectionTools::Points(arguments, "points"));
    std::erase_if(strokes, [](const std::vector<Point>& stroke) { return stroke.empty(); });
    if (strokes.empty()) throw ToolException(kNoStrokes);
    return strokes;
}

// Sizes are multiplied by the scale from document to layer pixels: size 20 at scale 0.5 gives a
// 10-pixel tip. The blur radius is floored at 0.5 after scaling, so 0.2 or a negative radius
// becomes 0.5. The tool is looked up before its mode is taken from the table.
BrushSettings PixelTools::BrushFor(const std::string& tool, const ToolArguments& arguments, double scale, Rgba colour) {
    BrushSettings brush;
    brush.Diameter = BrushSize.Read(arguments) * scale;
    brush.Hardness = Hardness.Read(arguments);
    brush.Color = colour;
    brush.Opacity = StrokeOpacity.Read(arguments, 1);
    const std::optional<size_t> at = BrushTool.Find(tool);
    if (!at) BrushTool.Refuse(tool);
    brush.Mode = kBrushModes[*at];
    brush.HealingMode = HealMode.Read(arguments, SpotHealingMode::ContentAware);
    brush.BlurRadius = std::max(0.5, BlurRadius.Read(arguments) * scale);
    return brush;
}

// Each stroke starts from the previous stroke's result, or from the target for the first. The
// clone source is made again from that start, so a later stroke copies what earlier strokes
// painted. A stroke whose points touch no tile is skipped. Nothing is returned when no stroke
// touched anything.
std::optional<PixelBufferRef> PixelTools::Stroked(const PixelBufferPtr& target, const BrushSettings& brush,
                                                  const std::vector<std::vector<Point>>& strokes,
                                                  const std::optional<DocumentSelection>& selection,
                                                  const CloneFactory& clone) {
    // Every dab costs the pixels it covers, and size and path length multiply; a blur stroke softens the
    // area it touches once, and a heal then rebuilds it on one thread. The whole request is weighed in
    // dab pixels before the first dab is laid.
    const BrushStroke::Weight weight =
        BrushStroke::Weigh(brush, target->Width(), target->Height(), strokes, Limits::MaxStrokeWork);
    // For a blur with 2,000,000 dab pixels over a touched area of 500 × 400, the work is 2,000,000
    // + 200,000 × 32 = 8,400,000.
    const int64_t touched = int64_t(weight.Touched.Width) * weight.Touched.Height;
    int64_t work = weight.DabPixels;
    if (brush.Mode == BrushMode::Blur) work += touched * kSoftenWorkPerPixel;
    if (brush.Mode == BrushMode::Heal) work += touched * kHealWorkPerPixel;
    if (work > Limits::MaxStrokeWork)
        throw ToolException("That stroke is too much work for one call: give fewer points, a smaller size or a "
                            "shorter path, or split it over several calls.");
    std::optional<PixelBufferRef> current;
    for (const std::vector<Point>& points : strokes) {
        const PixelBufferPtr start = current ? current->Get() : target;
        const BrushSettings settings = clone ? brush.WithCloneFrom(clone(start)) : brush;
        BrushStroke stroke(start, start->Width(), start->Height(), settings, selection);
        for (const Point& p : points) stroke.Append(p);
        if (stroke.TileCount() == 0) continue;
        // Each heal gets a fresh seed, so two calls over the same spot need not produce the same
        // pixels.
        if (settings.Mode == BrushMode::Heal) stroke.Heal(FreshSeed());
        current = stroke.Commit();  // the earlier result, held by the new one's tiles or not, is released
    }
    return current;
}

// Only a hard selection limits the dabs themselves. A feathered selection returns nothing here and
// is applied afterwards by Feathered, so the two never act together.
std::optional<DocumentSelection> PixelTools::Restriction(const EditorSession::Open& open, const LayerTransform& placement,
                                                         int32_t width, int32_t height) {
    if (!open.Selection || open.Feather > 0) return std::nullopt;
    return open.Selection->Transformed(
        [&](const Point& p) { return LayerGeometry::ToPixels(placement, p, width, height); });
}

PixelBufferRef PixelTools::Feathered(const EditorSession::Open& open, const LayerTransform& placement,
                                     const PixelBufferPtr& before, PixelBufferRef after) {
    // A feather that is not above 0, NaN included, leaves the stroked pixels as they are.
    if (!open.Selection || !(open.Feather > 0)) return after;
    const std::optional<std::vector<uint8_t>> levels =
        SelectionCoverage::Over(open, placement, after->Width(), after->Height());
    PixelBufferRef mixed = PixelFilters::Copy(after.Get());
    // The result is mixed back towards the old pixels by the selection's soft levels, so the
    // stroke fades out across the feathered edge.
    PixelFilters::Confine(*before, *mixed, *levels);
    return mixed;
}

// Editable gives the pixels the stroke works on, and marks through Made when it had to create
// them. The layer returned carries the new image; the unchanged layer comes back when no dab
// touched it.
ImageLayer PixelTools::Painted(const CanvasDocumentPtr& document, const EditorSession::Open& open,
                               const ImageLayer& layer, const std::string& tool,
                               const std::vector<std::vector<Point>>& strokes, const ToolArguments& arguments) {
    const EditableLayer editable = SelectionTools::Editable(*document, layer);
    const PixelBufferPtr& pixels = editable.Pixels;
    const LayerTransform& placement = editable.Layer.Transform;
    const int32_t w = pixels->Width(), h = pixels->Height();
    const double scale = SelectionCoverage::LayerScale(placement, w, h);
    const BrushSettings brush = BrushFor(tool, arguments, scale, BrushColour.Read(arguments, Rgba::Black()));
    const bool made = static_cast<bool>(editable.Made);
    // A layer whose pixels were only just made has nothing to erase, heal or blur, so these modes
    // are refused there.
    if (made && (brush.Mode == BrushMode::Erase || brush.Mode == BrushMode::Heal || brush.Mode == BrushMode::Blur))
        throw ToolException("'" + layer.Name + "' has no pixels yet for " + tool + " to work on.");
    const std::vector<std::vector<Point>> mapped = ToPixels(strokes, placement, w, h);

    CloneFactory clone;
    if (brush.Mode == BrushMode::Clone) {
        const std::optional<Point> source = arguments.Position("source");
        if (!source) throw ToolException("clone needs 'source': where to copy from.");
        const Point from = Held(LayerGeometry::ToPixels(placement, *source, w, h));
        // The source stands for the first point of the first stroke. The same offset then applies
        // to every dab, as a clone stamp keeps its distance.
        const Point offset{from.X - mapped[0][0].X, from.Y - mapped[0][0].Y};
        if (SampleAllLayers.Read(arguments)) {
            // The whole picture is sampled through the document captured at this point, mapped
            // into this layer's pixel grid.
            clone = [=](const PixelBufferPtr&) {
                return std::make_shared<CloneSource>(
                    std::make_shared<CloneSampling::DocumentSource>(document, placement, w, h), offset);
            };
        } else {
            if (made) throw ToolException("'" + layer.Name + "' has no pixels to copy from; use sample_all_layers.");
            // Copies from the stroke's own starting pixels, so a later stroke can copy what an
            // earlier one painted.
            clone = [=](const PixelBufferPtr& start) {
                return std::make_shared<CloneSource>(std::make_shared<BufferSource>(start, true), offset);
            };
        }
    }

    std::optional<PixelBufferRef> result = Stroked(pixels, brush, mapped, Restriction(open, placement, w, h), clone);
    if (!result) return layer;
    PixelBufferRef image = Feathered(open, placement, pixels, std::move(*result));
    // The new image is handed to the layer, and the layer's shape is cleared.
    return editable.Layer.WithImage(image.Detach()).WithShape(std::nullopt);
}

// Painting a mask turns the chosen colour into a grey, paints the coverage with the pixel brush in
// the mask's own grid, and keeps to the selection as Painted does.
ImageLayer PixelTools::MaskPainted(const EditorSession::Open& open, const ImageLayer& layer, const std::string& tool,
                                   const std::vector<std::vector<Point>>& strokes, const ToolArguments& arguments) {
    if (tool == "clone" || tool == "heal") throw ToolException("A mask takes brush, eraser or blur.");
    ImageLayer masked = layer;
    PixelBufferRef solid;
    // A layer without a mask gets one that shows everything. Its buffer is owned by `solid` and
    // released at return, whether or not the strokes change anything.
    if (!layer.Mask) {
        masked = layer.WithMask(LayerMask::Solid(true));
        solid = PixelBufferRef::Adopt(masked.Mask->Coverage);
    }
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(masked);
    if (!canvas) throw ToolException("'" + layer.Name + "''s mask is too large to paint.");
    const PixelBufferPtr coverage = canvas->Pixels.Get();
    const int32_t w = coverage->Width(), h = coverage->Height();
    // The colour's lightness is the grey painted: black hides and white shows.
    const uint8_t grey = [&] {
        const Rgba c = BrushColour.Read(arguments, Rgba::Black());
        return PixelKernels::Lightness709Byte(c.R, c.G, c.B);
    }();
    const bool eraser = tool == "eraser";
    const Rgba paint = eraser ? Rgba::White() : Rgba{grey, grey, grey, 255};
    const double scale = SelectionCoverage::LayerScale(canvas->Placement, w, h);
    // The eraser on a mask paints white with the brush mode, so it shows again rather than
    // clearing coverage. Blur keeps its own mode.
    const BrushSettings brush = BrushFor(eraser ? "brush" : tool, arguments, scale, paint);
    std::optional<PixelBufferRef> result = Stroked(coverage, brush, ToPixels(strokes, canvas->Placement, w, h),
                                                   Restriction(open, canvas->Placement, w, h), {});
    if (!result) return layer;
    // WithMask puts the painted coverage, feathered when the selection is soft, into the layer's
    // mask.
    return MaskEditing::WithMask(masked, Feathered(open, canvas->Placement, coverage, std::move(*result)));
}

namespace {

// Every dab of one liquify stroke, in order, handed to `lay` (tool, centre, radius, pressure, direction,
// reverse); the settings are read and checked first.
template <typename Lay>
void LiquifyDabs(const LiquifyField& field, const ImageLayer& layer, const ToolArguments& stroke,
                 const ToolArguments& top, const Lay& lay) {
    // A setting given in the stroke object overrides the top level's; one missing from both takes
    // the argument's default.
    const auto setting = [&](std::string_view name) { return stroke.Has(name) ? stroke : top; };
    const LiquifyTool tool = LiquifyBrush.Read(setting(LiquifyBrush.Name), LiquifyTool::Forward);
    const double scale = SelectionCoverage::LayerScale(layer.Transform, field.Width(), field.Height());
    // The radius is half the scaled size and at least 1: size 100 at scale 0.5 gives 25.
    const double radius = std::max(1.0, LiquifySize.Read(setting(LiquifySize.Name)) * scale * 0.5);
    const double pressure = Pressure.Read(setting(Pressure.Name));
    const int32_t repeat = Repeat.Read(setting(Repeat.Name));
    const bool reverse = Reverse.Read(setting(Reverse.Name));
    std::vector<Point> points = SelectionTools::Points(stroke, "points");
    if (points.empty()) throw ToolException("A liquify stroke needs 'points'.");
    for (Point& p : points) p = Held(LayerGeometry::ToPixels(layer.Transform, p, field.Width(), field.Height()));

    // Every brush but forward and push_left acts where it stands and needs no direction.
    const bool inPlace = tool != LiquifyTool::Forward && tool != LiquifyTool::PushLeft;
    // A dab whose centre lies farther than this outside the image moves no node of the field.
    const double reach = radius + 2.0 * field.CellSize() + 1;
    const Rect box{-reach, -reach, field.Width() + 2 * reach, field.Height() + 2 * reach};
    // The first point gets all of its repeats before the path moves on.
    if (inPlace)
        for (int32_t k = 0; k < repeat; ++k) lay(tool, points[0], radius, pressure, Point{0, 0}, reverse);
    // Dabs are laid a quarter of the radius apart, and at least one pixel apart: radius 25 gives
    // 6.25.
    const double spacing = std::max(1.0, radius / 4);
    for (size_t i = 1; i < points.size(); ++i) {
        const Point from = points[i - 1], to = points[i];
        // A segment of length 50 at spacing 6.25 takes 8 steps, and a zero-length segment takes 1.
        const double steps = std::max(1.0, std::ceil(std::hypot(to.X - from.X, to.Y - from.Y) / spacing));
        const auto at = [&](double j) {
            return Point{from.X + j / steps * (to.X - from.X), from.Y + j / steps * (to.Y - from.Y)};
        };
        // Only the steps whose dab can reach the field are laid; the others would change nothing, and a
        // segment between far points would take billions of them.
        if (const auto inside = Inside(from, to, box)) {
            // Only the step indices inside the clipped interval are laid. Interval [0.5, 1] with 8
            // steps gives steps 4 to 8. Step 0 is never laid, since the previous segment or the
            // in-place repeats already covered that point.
            const double first = std::max(1.0, std::ceil(inside->first * steps));
            const double last = std::min(steps, std::floor(inside->second * steps));
            for (double j = first; j <= last; ++j) {
                // The direction is the move since the previous step, so forward and push_left push
                // by the spacing along the stroke.
                const Point here = at(j), previous = j == 1 ? from : at(j - 1);
                lay(tool, here, radius, pressure, Point{here.X - previous.X, here.Y - previous.Y}, reverse);
            }
        }
        // Later points get repeat - 1 extra dabs, since the last step of the segment already lands
        // on `to`.
        if (inPlace)
            for (int32_t k = 1; k < repeat; ++k) lay(tool, to, radius, pressure, Point{0, 0}, reverse);
    }
}

}  // namespace

// Each stroke is bracketed by BeginStroke and EndStroke. A refusal while reading the stroke's
// settings still ends the stroke before passing on.
void PixelTools::Liquify(LiquifyField& field, const ImageLayer& layer, const ToolArguments& stroke,
                         const ToolArguments& top) {
    field.BeginStroke();
    try {
        LiquifyDabs(field, layer, stroke, top,
                    [&](LiquifyTool tool, Point centre, double radius, double pressure, Point direction, bool reverse) {
                        field.Dab(tool, centre, radius, pressure, direction, reverse);
                    });
    } catch (...) {
        field.EndStroke();
        throw;
    }
    field.EndStroke();
}

// Counts the same dabs Liquify would lay, with the same settings and checks, so a bad setting is
// refused in this pass before the field changes.
int64_t PixelTools::LiquifyWork(const LiquifyField& field, const ImageLayer& layer, const ToolArguments& stroke,
                                const ToolArguments& top) {
    int64_t nodes = 0;
    LiquifyDabs(field, layer, stroke, top, [&](LiquifyTool, Point centre, double radius, double, Point, bool) {
        nodes += field.DabNodes(centre, radius);
    });
    return nodes;
}

// Registers paint_stroke, liquify, warp_layer and distort_layer, sharing one layer and one
// document property.
void PixelTools::Register(McpTools& tools) {
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();
    const ToolSchema::Property& layer = ToolVocabulary::LayerProperty();

    tools.Add(ToolDefinition::Make(
        "paint_stroke",
        "Drag a tool through points on a layer, as a person would: brush (paints 'color'), eraser, clone (copies "
        "from 'source', which matches the first point), heal (spot healing \u2014 blemishes, wires, small objects "
        "vanish into what is around them) or blur (softens). size is the tip's diameter, hardness 0 (soft) to 1 "
        "(hard). With mask true it paints the layer's mask instead: brush with black hides, white shows, eraser shows "
        "again (a mask is added if there is none). Keeps to the selection. One call is one undo step; a text layer "
        "becomes pixels. It is for touching up, masks and small areas: to carry a reference's pixels exactly use "
        "put_pixels, and make shapes and effects with add_path, masks, liquify and warp rather than tracing them.",
        ToolSchema::Build({
            layer,
            BrushTool.Property(true),
            ToolVocabulary::PointsProperty(),
            ToolVocabulary::StrokesProperty(),
            BrushSize.Property(),
            Hardness.Property(),
            BrushColour.Property(),
            StrokeOpacity.Property(),
            ToolSchema::PointOf("source", "clone: where to copy from, standing for the first point of the first stroke.",
                                false),
            SampleAllLayers.Property(),
            HealMode.Property(),
            BlurRadius.Property(),
            OnMask.Property(),
            document,
        }),
        tools.OnDocument(PaintStroke)));

    // Here each stroke is an object with its own settings, unlike paint_stroke, whose strokes are
    // plain point lists.
    ToolSchema::Property strokes = ToolSchema::Of(
        "strokes", "array",
        "Several strokes: [{\"tool\": \u2026, \"points\": [[x, y], \u2026], \"size\": \u2026}, \u2026]; anything left "
        "out comes from the top level.");
    strokes.Items = "object";
    tools.Add(ToolDefinition::Make(
        "liquify",
        "Reshape a layer's pixels with Liquify brushes dragged through points: forward pushes them along the stroke; "
        "push_left moves them to the stroke's left; twirl turns them (reverse for anticlockwise); pucker pulls in "
        "towards the brush; bloat swells out; reconstruct paints back towards how the layer began; freeze protects "
        "what it covers from the other strokes of this call, thaw takes that off. twirl, pucker, bloat and "
        "reconstruct act where they stand, 'repeat' dabs at each given point (as holding the mouse still). 'strokes' "
        "runs several in one step, each an object with its own tool, points, size, pressure, repeat, reverse. A text "
        "layer becomes pixels.",
        ToolSchema::Build({
            layer,
            LiquifyBrush.Property(),
            ToolVocabulary::PointsProperty(),
            strokes,
            LiquifySize.Property(),
            Pressure.Property(),
            Repeat.Property(),
            Reverse.Property(),
            document,
        }),
        tools.OnDocument(LiquifyLayer)));

    // Each grid point is itself an [x, y] array, so the items are arrays.
    ToolSchema::Property gridPoints =
        ToolSchema::Of("points", "array", "All sixteen grid points in document pixels, row by row: [[x, y], \u2026].");
    gridPoints.Items = "array";
    ToolSchema::Property gridMoves =
        ToolSchema::Of("moves", "array", "[{\"row\": 0\u20133, \"column\": 0\u20133, \"dx\": \u2026, \"dy\": \u2026}, \u2026].");
    gridMoves.Items = "object";
    tools.Add(ToolDefinition::Make(
        "warp_layer",
        "Bend a layer over a 4\u00D74 warp grid, as Edit \u203A Transform \u203A Warp: a preset 'style' (the text warp "
        "shapes, with bend/horizontal/vertical), all sixteen grid 'points' row by row from the top-left, or 'moves' "
        "of some points from where they sit on the layer's box (row and column 0\u20133; corners are 0,0 0,3 3,0 "
        "3,3). Pixels are resampled once; a text layer becomes pixels (to bend live text, use edit_text warp).",
        ToolSchema::Build({
            layer,
            WarpPreset.Property(),
            ToolVocabulary::WarpBend.Property(),
            ToolVocabulary::WarpHorizontal.Property(),
            ToolVocabulary::WarpVertical.Property(),
            gridPoints,
            gridMoves,
            document,
        }),
        tools.OnDocument(WarpLayer)));

    // The corners are [x, y] arrays; the per-corner moves are objects of dx and dy under the names
    // in kCornerNames.
    ToolSchema::Property corners =
        ToolSchema::Of("corners", "array", "Four points: top-left, top-right, bottom-right, bottom-left.");
    corners.Items = "array";
    std::vector<ToolSchema::Property> cornerMoves;
    for (const char* name : kCornerNames) {
        ToolSchema::Property corner = ToolSchema::Of(name, "object", "");
        corner.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(std::vector<ToolSchema::Property>{
            ToolSchema::Of("dx", "number", "Right."), ToolSchema::Of("dy", "number", "Down.")});
        cornerMoves.push_back(std::move(corner));
    }
    ToolSchema::Property moves = ToolSchema::Of("moves", "object", "Corners to move by dx/dy.");
    moves.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(std::move(cornerMoves));
    tools.Add(ToolDefinition::Make(
        "distort_layer",
        "Move a layer's four corners, as Edit \u203A Transform \u203A Distort or Perspective: 'corners' as four [x, y] "
        "\u2014 top-left, top-right, bottom-right, bottom-left \u2014 or 'moves' of some corners from where they are "
        "now. For perspective, move the two corners of one side towards or away from each other. The corners must "
        "make a convex shape. Pixels are resampled once; a text layer becomes pixels.",
        ToolSchema::Build({layer, corners, moves, document}), tools.OnDocument(DistortLayer)));
}

}  // namespace ormolite
