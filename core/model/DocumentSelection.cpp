/*
 * Builds, combines and rasterises selections held as ordered lists of Add and Subtract shapes. The
 * factories wrap one loop in a single Add shape. Adding, Subtracting and Transformed build new
 * shape lists from existing ones. Every query walks the lists through ShapesOf and LoopsOf, so a
 * null list reads as empty. Contains sums Winding over each shape's loops. Levels hands each
 * shape's loops to the scanline Rasterise and merges the per-shape coverage in shape order, and
 * Clip picks the area for Levels from Bounds.
 */
#include "core/model/DocumentSelection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ormolite {

// ---- SelectionLoop, SelectionShape -------------------------------------------------------------------

Rect SelectionLoop::Bounds() const {
    // A loop without a point list bounds an empty point set, exactly as an empty list would.
    if (!Points) return Rect::Around({});
    return Rect::Around(*Points);
}

std::string SelectionLoop::ToString() const {
    return PrintMembers(*this)
        .Field("IsDegenerate", IsDegenerate())
        .Field("Bounds", Bounds())
        .Finish();
}

// ---- factories and combination ------------------------------------------------------------------------

namespace {

// Each factory goes through here: one Add shape holding one loop, with both lists freshly
// allocated.
SelectionShapeList OneAddShape(SelectionLoop loop) {
    auto loops = std::make_shared<const std::vector<SelectionLoop>>(std::vector<SelectionLoop>{std::move(loop)});
    return std::make_shared<const std::vector<SelectionShape>>(
        std::vector<SelectionShape>{SelectionShape{SelectionOperation::Add, std::move(loops)}});
}

// The function-local empty vectors outlive every caller, so a null list can be iterated through
// the returned reference without a separate check.
const std::vector<SelectionShape>& ShapesOf(const SelectionShapeList& list) {
    static const std::vector<SelectionShape> none;
    return list ? *list : none;
}

const std::vector<SelectionLoop>& LoopsOf(const SelectionShape& shape) {
    static const std::vector<SelectionLoop> none;
    return shape.Loops ? *shape.Loops : none;
}

}  // namespace

DocumentSelection DocumentSelection::Empty() {
    // The shape list is non-null but empty, and each call allocates its own, so two results of
    // Empty do not compare equal.
    return {std::make_shared<const std::vector<SelectionShape>>(), true};
}

DocumentSelection DocumentSelection::Rectangle(const Rect& r) { return {OneAddShape(RectangleLoop(r)), true}; }

DocumentSelection DocumentSelection::Ellipse(const Rect& r, int32_t segments) {
    return {OneAddShape(EllipseLoop(r, segments)), true};
}

DocumentSelection DocumentSelection::Lasso(PointList points) {
    return {OneAddShape(SelectionLoop{std::move(points)}), true};
}

SelectionLoop DocumentSelection::RectangleLoop(const Rect& r) {
    return {std::make_shared<const std::vector<Point>>(std::vector<Point>{
        {r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}})};
}

SelectionLoop DocumentSelection::EllipseLoop(const Rect& r, int32_t segments) {
    // Zero, negative and small segment counts are raised to 8, so an ellipse loop is never
    // degenerate.
    const int32_t n = std::max(segments, 8);
    const double rx = r.Width * 0.5, ry = r.Height * 0.5;
    const double cx = r.X + rx, cy = r.Y + ry;
    std::vector<Point> points;
    points.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        // The angle is 2πi/n, and the int64 widening keeps 2 * i from overflowing. With y
        // downwards, a rising angle runs clockwise on screen. For example, n = 8 places points
        // every 45 degrees, the first at (cx + rx, cy).
        const double a = static_cast<double>(2 * int64_t(i)) * std::numbers::pi / n;
        points.push_back({cx + std::cos(a) * rx, cy + std::sin(a) * ry});
    }
    return {std::make_shared<const std::vector<Point>>(std::move(points))};
}

DocumentSelection DocumentSelection::Adding(const DocumentSelection& other) const {
    // The shapes are copied into a new outer list, but each copied shape still shares its loop
    // list with the source selection.
    std::vector<SelectionShape> shapes = ShapesOf(Shapes);
    const auto& more = ShapesOf(other.Shapes);
    shapes.insert(shapes.end(), more.begin(), more.end());
    // The other selection's IsAntialiased is ignored.
    return {std::make_shared<const std::vector<SelectionShape>>(std::move(shapes)), IsAntialiased};
}

DocumentSelection DocumentSelection::Subtracting(const DocumentSelection& other) const {
    std::vector<SelectionShape> shapes = ShapesOf(Shapes);
    for (const SelectionShape& shape : ShapesOf(other.Shapes))
        shapes.push_back(shape.WithOperation(SelectionOperation::Subtract));
    return {std::make_shared<const std::vector<SelectionShape>>(std::move(shapes)), IsAntialiased};
}

// New point, loop and shape lists are built at every level, so nothing is shared with the source.
// Shape and loop counts are kept, and a loop with a null list comes out with an empty list.
DocumentSelection DocumentSelection::Transformed(const std::function<Point(const Point&)>& map) const {
    std::vector<SelectionShape> shapes;
    for (const SelectionShape& shape : ShapesOf(Shapes)) {
        std::vector<SelectionLoop> loops;
        for (const SelectionLoop& loop : LoopsOf(shape)) {
            std::vector<Point> points;
            if (loop.Points) {
                points.reserve(loop.Points->size());
                for (const Point& p : *loop.Points) points.push_back(map(p));
            }
            loops.push_back({std::make_shared<const std::vector<Point>>(std::move(points))});
        }
        shapes.push_back({shape.Operation, std::make_shared<const std::vector<SelectionLoop>>(std::move(loops))});
    }
    return {std::make_shared<const std::vector<SelectionShape>>(std::move(shapes)), IsAntialiased};
}

// ---- queries --------------------------------------------------------------------------------------------

bool DocumentSelection::IsEmpty() const {
    for (const SelectionShape& shape : ShapesOf(Shapes)) {
        if (shape.Operation != SelectionOperation::Add) continue;
        for (const SelectionLoop& loop : LoopsOf(shape))
            if (!loop.IsDegenerate()) return false;
    }
    return true;
}

Rect DocumentSelection::Bounds() const {
    // Degenerate loops add their points here, unlike in IsEmpty, so a two-point Add loop widens
    // Bounds while IsEmpty still reports true.
    std::vector<Point> all;
    for (const SelectionShape& shape : ShapesOf(Shapes)) {
        if (shape.Operation != SelectionOperation::Add) continue;
        for (const SelectionLoop& loop : LoopsOf(shape))
            if (loop.Points) all.insert(all.end(), loop.Points->begin(), loop.Points->end());
    }
    return Rect::Around(all);
}

int32_t DocumentSelection::Winding(const SelectionLoop& loop, const Point& p) {
    if (loop.IsDegenerate()) return 0;
    const std::vector<Point>& pts = *loop.Points;
    const size_t n = pts.size();
    int32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        // A horizontal edge never crosses the horizontal line through p, and it would also divide
        // by zero below.
        if (a.Y == b.Y) continue;
        // This is a half-open test in y: an edge includes its lower y end and excludes its upper
        // one, so a vertex shared by two edges is counted once. It is the same test Rasterise uses
        // for its active edges.
        if (std::min(a.Y, b.Y) <= p.Y && p.Y < std::max(a.Y, b.Y)) {
            // This is the edge's x at height p.Y. For example, the edge (0,0)->(10,10) at p.Y = 4
            // gives x = 4, and for p.X = 2 it counts +1 because b.Y > a.Y.
            const double x = a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
            // The strict > puts a point on a left edge inside and a point on a right edge outside.
            // In the square 0..10, p.X = 0 counts only the right edge (winding 1), while p.X = 10
            // counts neither edge (winding 0).
            if (x > p.X) sum += b.Y > a.Y ? 1 : -1;
        }
    }
    return sum;
}

bool DocumentSelection::Contains(const Point& p) const {
    // The winding of the shape's loops together, as the fill counts it: an oppositely wound inner loop
    // cancels the outer one, so a point in such a hole is outside, as its pixels are.
    bool result = false;
    for (const SelectionShape& shape : ShapesOf(Shapes)) {
        int32_t winding = 0;
        for (const SelectionLoop& loop : LoopsOf(shape)) winding += Winding(loop, p);
        // A shape whose winding at p is zero leaves result unchanged, so only shapes that cover p
        // can set it.
        if (winding != 0) result = shape.Operation == SelectionOperation::Add;
    }
    return result;
}

namespace {

struct Edge {
    double X0, Y0, X1, Y1;
    double YMin, YMax;
    int32_t Direction;  // +1 when the edge runs downwards
};

struct Crossing {
    double X;
    int32_t Direction;
};

// Adds one span [a, b) of one sub-row to the row's coverage.
void AddSpan(std::vector<double>& coverage, const PixelRect& area, double a, double b, bool antialiased, int samples) {
    // This rejects empty and reversed spans, and also spans with a NaN end, because every
    // comparison with NaN is false.
    if (!(a < b)) return;
    // Column arithmetic in doubles first: crossings may lie far outside the int32 range.
    const double firstD = std::max(0.0, std::floor(a) - area.X);
    // Columns are relative to area.X and clipped to 0..Width-1. When b is a whole number, ceil(b)
    // names a column the span does not reach, and the overlap test below gives that column
    // nothing.
    const double lastD = std::min(std::ceil(b) - area.X, static_cast<double>(area.Width) - 1);
    if (lastD < firstD) return;
    const int32_t first = static_cast<int32_t>(firstD), last = static_cast<int32_t>(lastD);
    if (antialiased) {
        for (int32_t i = first; i <= last; ++i) {
            const double px = static_cast<double>(area.X + i);
            // This is the span's overlap with pixel [px, px+1), divided by samples so four fully
            // covered sub-rows sum to 1. For example, with area.X = 0 the span 2.25..3.5 adds
            // 0.75/4 to column 2 and 0.5/4 to column 3.
            const double overlap = std::min(px + 1, b) - std::max(px, a);
            if (overlap > 0) coverage[i] += overlap / samples;
        }
    } else {
        for (int32_t i = first; i <= last; ++i) {
            const double px = static_cast<double>(area.X + i);
            // In aliased mode a pixel is fully on when its centre lies in [a, b), the same
            // half-open rule Winding applies.
            if (a <= px + 0.5 && b > px + 0.5) coverage[i] = 1;
        }
    }
}

// Coverage of the union of the loops under the non-zero rule into `output` (area.Width x area.Height,
// already cleared). A scanline fill over an edge table sorted by top: each sub-row sees exactly the
// edges with min(y0, y1) <= y < max(y0, y1), so the crossings are the same as a pass over every edge.
void Rasterise(const std::vector<SelectionLoop>& loops, const PixelRect& area, bool antialiased, uint8_t* output) {
    // Anti-aliased rows sample sub-rows at 1/8, 3/8, 5/8 and 7/8 of the pixel; otherwise one
    // sample is taken at the row centre.
    const int samples = antialiased ? 4 : 1;
    std::vector<Edge> edges;
    for (const SelectionLoop& loop : loops) {
        if (loop.IsDegenerate()) continue;
        const std::vector<Point>& pts = *loop.Points;
        const size_t n = pts.size();
        for (size_t i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % n];
            // Horizontal edges never cross a sub-row; edges with a NaN end never satisfy the range test.
            if (a.Y == b.Y || std::isnan(a.Y) || std::isnan(b.Y)) continue;
            // Direction uses Winding's sign convention, so summing directions left of a span gives
            // the same count Contains would.
            edges.push_back({a.X, a.Y, b.X, b.Y, std::min(a.Y, b.Y), std::max(a.Y, b.Y), a.Y < b.Y ? 1 : -1});
        }
    }
    // With no edges, output stays as the caller cleared it.
    if (edges.empty()) return;
    // Sorting by top lets the sweep admit each edge exactly once, through the single cursor next,
    // when y first reaches it.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.YMin < r.YMin; });

    // coverage holds one row at a time and is cleared only for rows that some sub-row actually
    // fills.
    std::vector<double> coverage(area.Width);
    std::vector<Crossing> crossings;
    std::vector<const Edge*> active;
    size_t next = 0;
    for (int32_t r = 0; r < area.Height; ++r) {
        bool touched = false;
        for (int k = 0; k < samples; ++k) {
            // The int64 sum keeps area.Y + r from overflowing before the conversion to double.
            const double y = static_cast<double>(int64_t(area.Y) + r) + (k + 0.5) / samples;
            while (next < edges.size() && edges[next].YMin <= y) active.push_back(&edges[next++]);
            // An edge drops out once y reaches its bottom. Because y only increases, a dropped
            // edge never comes back.
            std::erase_if(active, [y](const Edge* e) { return !(y < e->YMax); });
            if (active.size() < 2) continue;
            crossings.clear();
            for (const Edge* e : active) {
                const double x = (y - e->Y0) * (e->X1 - e->X0) / (e->Y1 - e->Y0) + e->X0;
                // A crossing whose x is NaN, for example from a NaN X coordinate, is left out.
                if (!std::isnan(x)) crossings.push_back({x, e->Direction});
            }
            if (crossings.size() < 2) continue;
            // Crossings at equal x may come in any order: the spans between them have no length.
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& c) { return l.X < c.X; });
            if (!touched) {
                std::fill(coverage.begin(), coverage.end(), 0.0);
                touched = true;
            }
            // w is the running winding from the left, and a span between neighbouring crossings is
            // filled when w is non-zero. For example, an outer loop crossing +1 at 0 and -1 at 10,
            // with an opposite hole crossing -1 at 3 and +1 at 7, gives w = 1, 0, 1 over 0..3,
            // 3..7 and 7..10.
            int32_t w = 0;
            for (size_t j = 0; j + 1 < crossings.size(); ++j) {
                w += crossings[j].Direction;
                if (w != 0) AddSpan(coverage, area, crossings[j].X, crossings[j + 1].X, antialiased, samples);
            }
        }
        if (!touched) continue;
        uint8_t* row = output + int64_t(r) * area.Width;
        for (int32_t i = 0; i < area.Width; ++i) {
            const double v = std::clamp(coverage[i], 0.0, 1.0);
            // The clamped coverage is scaled to 0..255 and rounded to a whole level before the
            // cast.
            row[i] = static_cast<uint8_t>(std::trunc(v * 255 + 0.49999999999999994));
        }
        // Once every edge has been admitted and none is still active, no later row can receive
        // coverage, so those rows stay cleared and the sweep stops.
        if (next == edges.size() && active.empty()) break;
    }
}

}  // namespace

std::vector<uint8_t> DocumentSelection::Levels(const PixelRect& area) const {
    // The count is computed in 64 bits because Width * Height can exceed the int32 range.
    const int64_t count = int64_t(area.Width) * area.Height;
    if (area.Width <= 0 || area.Height <= 0) return {};
    std::vector<uint8_t> result(static_cast<size_t>(count), 0);
    std::vector<uint8_t> scratch;
    for (const SelectionShape& shape : ShapesOf(Shapes)) {
        // scratch must be cleared for each shape because Rasterise writes only the rows it
        // touches.
        scratch.assign(static_cast<size_t>(count), 0);
        Rasterise(LoopsOf(shape), area, IsAntialiased, scratch.data());
        // Add keeps the larger level, and Subtract caps the result at the complement of the
        // shape's level. For example, 200 followed by a Subtract shape at 128 gives min(200, 127)
        // = 127.
        if (shape.Operation == SelectionOperation::Add) {
            for (int64_t i = 0; i < count; ++i) result[i] = std::max(result[i], scratch[i]);
        } else {
            for (int64_t i = 0; i < count; ++i) result[i] = std::min<uint8_t>(result[i], uint8_t(255 - scratch[i]));
        }
    }
    return result;
}

SelectionClip DocumentSelection::Clip(int32_t width, int32_t height) const {
    const Rect b = Bounds();
    const Rect grown{b.X - 1, b.Y - 1, b.Width + 2, b.Height + 2};
    // Cut to the canvas in doubles: a selection reaching past the 32-bit range would saturate when made
    // whole first and miss the canvas.
    const PixelRect r = grown.EnclosingWithin({0, 0, width, height});
    // An area wholly off the canvas yields no levels and a zero rectangle without calling Levels.
    if (r.Width <= 0 || r.Height <= 0) return {{}, PixelRect{}};
    return {Levels(r), r};
}

std::string DocumentSelection::ToString() const {
    return PrintMembers(*this)
        .Field("IsEmpty", IsEmpty())
        .Field("Bounds", Bounds())
        .Finish();
}

}  // namespace ormolite
