/*
 * Builds an OverlayList by adding primitives in the order a painter draws them, so later items
 * cover earlier ones. Each function that pushes a clip also pops it. OverlayList's adders fill
 * only the OverlayPrimitive fields their kind uses and leave the rest at their defaults, so tests
 * can compare lists exactly. The CanvasOverlays functions take document, layer or device values
 * and map them to device pixels through CanvasProjection, adding LayerTransform or LayerGeometry
 * where layer pixels are involved. They then go through the adders, mostly the shadow-and-white
 * Outline pair. No function keeps state between calls; each only appends to the list it is given.
 */
#include "shell/canvas/CanvasOverlays.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/Numeric.h"
#include "core/edit/TransformDrag.h"
#include "core/model/DocumentSelection.h"

namespace ormolite::shell {

namespace {

// Indexed by the integer value of OverlayKind, so the seven names must stay in the enum's order,
// and a kind added to the enum needs its name here too.
constexpr const char* KindNames[] = {"Fill", "Checker", "Polyline", "Square", "Ellipse", "PushClip", "PopClip"};

Point Add(const Point& a, const Point& b) { return {a.X + b.X, a.Y + b.Y}; }

}  // namespace

std::string OverlayPrimitive::ToString() const {
    // The enum value picks the name, e.g. OverlayKind::Polyline (value 2) gives "Polyline"; only
    // polylines append their point count, as in "Polyline 33 points".
    std::string text = KindNames[static_cast<int>(Kind)];
    if (Kind == OverlayKind::Polyline) {
        text.append(" ").append(std::to_string(Points.size())).append(" points");
    }
    return text;
}

// ---- The list ----

void OverlayList::Fill(const Rect& area, OverlayColour colour) {
    OverlayPrimitive p;
    p.Kind = OverlayKind::Fill;
    p.Area = area;
    p.Colour = colour;
    Items.push_back(std::move(p));
}

void OverlayList::Checker(const Rect& area, const Point& anchor) {
    OverlayPrimitive p;
    p.Kind = OverlayKind::Checker;
    p.Area = area;
    p.Anchor = anchor;
    Items.push_back(std::move(p));
}

void OverlayList::Polyline(std::vector<Point> points, bool closed, OverlayColour colour, double width) {
    // A polyline needs at least one segment, so zero or one point is dropped here; this is what
    // makes every outline helper add nothing for such input.
    if (points.size() < 2) return;
    OverlayPrimitive p;
    p.Kind = OverlayKind::Polyline;
    p.Points = std::move(points);
    p.Closed = closed;
    p.Colour = colour;
    p.Width = width;
    Items.push_back(std::move(p));
}

void OverlayList::Line(const Point& a, const Point& b, OverlayColour colour, double width) {
    // Always two points, so a line is never dropped, even when a and b coincide.
    Polyline({a, b}, false, colour, width);
}

void OverlayList::Square(const Point& centre, double half, OverlayColour fill, OverlayColour outline, double width) {
    OverlayPrimitive p;
    p.Kind = OverlayKind::Square;
    p.Centre = centre;
    p.Half = half;
    // The fill goes into Colour and the border into Outline, as the Square kind reads them.
    p.Colour = fill;
    p.Outline = outline;
    p.Width = width;
    Items.push_back(std::move(p));
}

void OverlayList::Ellipse(const Point& centre, double rx, double ry, OverlayColour colour, double width, bool filled) {
    OverlayPrimitive p;
    p.Kind = OverlayKind::Ellipse;
    p.Centre = centre;
    p.RadiusX = rx;
    p.RadiusY = ry;
    p.Colour = colour;
    p.Width = width;
    p.Filled = filled;
    Items.push_back(std::move(p));
}

void OverlayList::PushClip(const Rect& area) {
    OverlayPrimitive p;
    p.Kind = OverlayKind::PushClip;
    p.Area = area;
    Items.push_back(std::move(p));
}

void OverlayList::PopClip() {
    OverlayPrimitive p;
    p.Kind = OverlayKind::PopClip;
    Items.push_back(std::move(p));
}

void OverlayList::Outlines(const std::vector<std::vector<Point>>& polylines, bool closed, double w) {
    // All shadows go in before any white stroke, so where polylines cross (the crosshair's arms,
    // the mesh curves) no shadow covers a white line; e.g. w = 2 gives 6-pixel shadows under
    // 2-pixel white lines.
    for (const auto& points : polylines) Polyline(points, closed, OverlayColours::Shadow, 3 * w);
    for (const auto& points : polylines) Polyline(points, closed, OverlayColours::White, w);
}

void OverlayList::Outline(std::vector<Point> points, bool closed, double w) {
    // Returning early keeps the pair together: a single point adds neither stroke. The first call
    // gets a copy of the points and only the second takes them by move.
    if (points.size() < 2) return;
    Polyline(points, closed, OverlayColours::Shadow, 3 * w);
    Polyline(std::move(points), closed, OverlayColours::White, w);
}

size_t OverlayList::Count(OverlayKind kind) const {
    // Linear scan over every item in the list.
    return static_cast<size_t>(
        std::count_if(Items.begin(), Items.end(), [kind](const OverlayPrimitive& p) { return p.Kind == kind; }));
}

// ---- The overlays ----

namespace CanvasOverlays {

// Same order and count as the input; reserving once avoids regrowth for long loops.
std::vector<Point> Project(const CanvasProjection& projection, std::span<const Point> points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back(projection.Apply(p));
    return out;
}

void Background(OverlayList& list, const Rect& canvasArea, const std::optional<Rect>& documentDevice) {
    // The clip bounds both the fill and the checkerboard, so a document rectangle larger than the
    // canvas area paints only inside it.
    list.PushClip(canvasArea);
    list.Fill(canvasArea, OverlayColours::Background);
    if (documentDevice)
        list.Checker(*documentDevice, {RoundHalfEven(documentDevice->X), RoundHalfEven(documentDevice->Y)});
    list.PopClip();
}

void PixelGrid(OverlayList& list, const CanvasProjection& projection, const ormolite::Size& document,
               const Rect& canvasArea, double zoom, bool shown) {
    // Written as !(zoom >= 8) so a NaN zoom also draws no grid; a zoom of 7.9 adds nothing.
    if (!shown || !(zoom >= 8)) return;
    const Rect r = projection.Apply(Rect{0, 0, document.Width, document.Height});
    // The grid is limited to where the document's device rectangle and the canvas area overlap,
    // and every line spans exactly this overlap.
    const double left = std::max(r.MinX(), canvasArea.MinX()), right = std::min(r.MaxX(), canvasArea.MaxX());
    const double top = std::max(r.MinY(), canvasArea.MinY()), bottom = std::min(r.MaxY(), canvasArea.MaxY());
    // No overlap, as when the document is scrolled fully out of view, means no lines.
    if (!(right > left) || !(bottom > top)) return;
    // Mapping the overlap's corners back gives the document columns and rows that can show, e.g.
    // from.X = 2.3 and to.X = 5.0 visit columns 3, 4 and 5.
    const Point from = projection.Invert(Point{left, top}), to = projection.Invert(Point{right, bottom});
    // Integer bounds of what can be visible; a huge document at a huge zoom still draws only the
    // boundaries inside the canvas area.
    for (double c = std::ceil(from.X); c <= std::floor(to.X); ++c) {
        // Rounding to a whole device pixel and then adding 0.5 puts the centre of the 1-pixel line
        // on a pixel centre.
        const double x = RoundHalfEven(projection.Apply(Point{c, 0}).X) + 0.5;
        list.Line({x, top}, {x, bottom}, OverlayColours::PixelGrid, 1);
    }
    for (double row = std::ceil(from.Y); row <= std::floor(to.Y); ++row) {
        const double y = RoundHalfEven(projection.Apply(Point{0, row}).Y) + 0.5;
        list.Line({left, y}, {right, y}, OverlayColours::PixelGrid, 1);
    }
}

void Loops(OverlayList& list, const CanvasProjection& projection, std::span<const std::vector<Point>> loops,
           const Point& shift, double w) {
    // The shift is added in document points before projecting, so the loop moves by the same
    // document distance at any zoom.
    for (const auto& loop : loops) {
        std::vector<Point> points;
        points.reserve(loop.size());
        for (const Point& p : loop) points.push_back(projection.Apply(Add(p, shift)));
        list.Outline(std::move(points), true, w);
    }
}

void PolygonCorners(OverlayList& list, const CanvasProjection& projection, std::span<const Point> corners, double w) {
    // Two corners still give a closed outline, which runs along one segment and back.
    if (corners.size() < 2) return;
    list.Outline(Project(projection, corners), true, w);
}

void BrushFootprint(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform,
                    const ormolite::Size& pixels, const Point& pointer, double diameter, double w) {
    // Half the diameter, floored at 0.5 layer pixels, e.g. diameter 10 gives radius 5 and diameter
    // 0.4 or 0 gives 0.5.
    const double radius = std::max(0.5, 0.5 * diameter);
    const auto width = static_cast<int32_t>(pixels.Width), height = static_cast<int32_t>(pixels.Height);
    std::vector<Point> points;
    points.reserve(24);
    // 24 samples 15 degrees apart, placed in layer pixels before any mapping; each then goes layer
    // to document through the transform and then to device.
    for (int k = 0; k < 24; ++k) {
        const double a = 2 * std::numbers::pi * k / 24;
        const Point p{pointer.X + radius * std::cos(a), pointer.Y + radius * std::sin(a)};
        points.push_back(projection.Apply(LayerGeometry::ToDocument(transform, p, width, height)));
    }
    list.Outline(std::move(points), true, w);
}

std::vector<Point> InProgress(const Point& start, const Point& current, bool ellipse) {
    // The rectangle is normalised whatever the drag direction, e.g. start (10, 20) and current (4,
    // 30) give X 4, Y 20, width 6, height 10.
    const Rect r{std::min(start.X, current.X), std::min(start.Y, current.Y), std::abs(current.X - start.X),
                 std::abs(current.Y - start.Y)};
    const SelectionLoop loop = ellipse ? DocumentSelection::EllipseLoop(r, 96) : DocumentSelection::RectangleLoop(r);
    // A loop without points yields an empty vector, which the outline helpers draw as nothing.
    return loop.Points ? *loop.Points : std::vector<Point>{};
}

void GradientLine(OverlayList& list, const CanvasProjection& projection, const Point& start, const Point& end,
                  double w, double h) {
    const Point a = projection.Apply(start), b = projection.Apply(end);
    list.Outline({a, b}, true, w);
    // Handles here are white squares bordered in shadow, unlike the accent-bordered handles of the
    // crop and transform frames.
    list.Square(a, h, OverlayColours::White, OverlayColours::Shadow, w);
    list.Square(b, h, OverlayColours::White, OverlayColours::Shadow, w);
}

void Box(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform, double w) {
    std::vector<Point> points;
    // The unit corners are taken in order around the square, so the closed outline traces the
    // box's edges rather than its diagonals.
    for (const Point unit : {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}})
        points.push_back(projection.Apply(transform.PointAt(unit)));
    list.Outline(std::move(points), true, w);
}

void CloneCrosshair(OverlayList& list, const Point& c, double scale, double w) {
    // Arms scale with the view, e.g. scale 2 gives 14 device pixels each side; the centre is
    // already a device point, so nothing is projected.
    const double arm = 7 * scale;
    list.Outlines({{{c.X - arm, c.Y}, {c.X + arm, c.Y}}, {{c.X, c.Y - arm}, {c.X, c.Y + arm}}}, false, w);
}

void Mesh(OverlayList& list, const CanvasProjection& projection, const WarpMesh& mesh, double w, double h) {
    std::vector<std::vector<Point>> lines;
    // Each t gives two curves, one with the first mesh coordinate held at t and one with the
    // second, each sampled at 33 points.
    for (const double t : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) {
        std::vector<Point> down, across;
        for (int k = 0; k <= 32; ++k) {
            down.push_back(projection.Apply(mesh.At(t, k / 32.0)));
            across.push_back(projection.Apply(mesh.At(k / 32.0, t)));
        }
        lines.push_back(std::move(down));
        lines.push_back(std::move(across));
    }
    const std::vector<Point>& points = mesh.Points();
    static constexpr int Pairs[8][2] = {{0, 1}, {0, 4}, {3, 2}, {3, 7}, {12, 13}, {12, 8}, {15, 14}, {15, 11}};
    // With fewer than 16 control points the function ends here and adds nothing, the curves built
    // above included.
    if (points.size() < 16) return;
    for (const auto& pair : Pairs)
        lines.push_back({projection.Apply(points[size_t(pair[0])]), projection.Apply(points[size_t(pair[1])])});
    // Curves and handle lines share one outline pass, so all their shadows lie under all their
    // white strokes.
    list.Outlines(lines, false, w);
    for (int32_t i = 0; i < 16; ++i) {
        const Point p = projection.Apply(points[size_t(i)]);
        // Points for which IsCorner holds get squares of half-size h; the rest get filled white
        // dots of radius 0.8h.
        if (WarpMesh::IsCorner(i))
            list.Square(p, h, OverlayColours::White, OverlayColours::Shadow, w);
        else
            list.Ellipse(p, 0.8 * h, 0.8 * h, OverlayColours::White, 0, true);
    }
}

void LiquifyCircle(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform,
                   const ormolite::Size& pixels, const Point& pointer, double radius, double w) {
    const auto width = static_cast<int32_t>(pixels.Width), height = static_cast<int32_t>(pixels.Height);
    std::vector<Point> points;
    points.reserve(33);
    // k runs to 32 inclusive, so the last sample repeats the first and the open 33-point polyline
    // closes the circle by itself.
    for (int k = 0; k <= 32; ++k) {
        const double a = 2 * std::numbers::pi * k / 32;
        const Point p{pointer.X + radius * std::cos(a), pointer.Y + radius * std::sin(a)};
        points.push_back(projection.Apply(LayerGeometry::ToDocument(transform, p, width, height)));
    }
    list.Outline(std::move(points), false, w);
}

void Crop(OverlayList& list, const CanvasProjection& projection, const Rect& frame, const Rect& a, double w, double h) {
    // The frame is in document pixels and is projected here, while the canvas area `a` is already
    // in device pixels.
    const Rect f = projection.Apply(frame);
    auto band = [&](double x, double y, double width, double height) {
        // Negative sizes clamp to zero, so a frame reaching past the canvas area gives an empty
        // band, which is still added.
        list.Fill(Rect{x, y, std::max(0.0, width), std::max(0.0, height)}, OverlayColours::CropShade);
    };
    // Top and bottom bands span the full width and the side bands only the frame's height, so
    // nothing is shaded twice: a = {0, 0, 800, 600} and f = {100, 50, 400, 300} give 800x50,
    // 800x250, 100x300 and 300x300.
    band(a.X, a.Y, a.Width, f.Y - a.Y);
    band(a.X, f.Y + f.Height, a.Width, a.Y + a.Height - (f.Y + f.Height));
    band(a.X, f.Y, f.X - a.X, f.Height);
    band(f.X + f.Width, f.Y, a.X + a.Width - (f.X + f.Width), f.Height);
    // A single white stroke at 1.5w, without the shadow pair.
    list.Polyline({{f.X, f.Y}, {f.MaxX(), f.Y}, {f.MaxX(), f.MaxY()}, {f.X, f.MaxY()}}, true, OverlayColours::White,
                  1.5 * w);
    // A placement with the frame's origin and size lets the handles' unit positions land on the
    // crop frame.
    const LayerTransform placement{frame.Origin(), frame.Size()};
    for (const Point& unit : TransformDrag::HandlePositions())
        list.Square(projection.Apply(placement.PointAt(unit)), h, OverlayColours::White, OverlayColours::Accent, w);
}

void SampleRing(OverlayList& list, const Point& c, double s, const Rgba& newColour, const Rgba& oldColour) {
    // The grey base is 24s wide under 16s coloured strokes, so with s = 1 a 4-pixel grey rim shows
    // on each side.
    list.Ellipse(c, 43 * s, 43 * s, OverlayColours::RingGrey, 24 * s, false);
    // The upper clip reaches 58s from the centre, past the ring's outer edge at 43s + 8s = 51s,
    // and ends at the centre line.
    list.PushClip(Rect{c.X - 58 * s, c.Y - 58 * s, 116 * s, 58 * s});
    list.Ellipse(c, 43 * s, 43 * s, OverlayColour::Opaque(newColour), 16 * s, false);
    list.PopClip();
    // The lower clip starts at the centre line, so the two colours meet there without overlap.
    list.PushClip(Rect{c.X - 58 * s, c.Y, 116 * s, 58 * s});
    list.Ellipse(c, 43 * s, 43 * s, OverlayColour::Opaque(oldColour), 16 * s, false);
    list.PopClip();
}

void Guides(OverlayList& list, const CanvasProjection& projection, const ormolite::Size& document,
            std::optional<double> vertical, std::optional<double> horizontal, double w) {
    // Guide lines span the document's device rectangle, not the whole canvas area.
    const Rect r = projection.Apply(Rect{0, 0, document.Width, document.Height});
    if (vertical) {
        const double x = projection.Apply(Point{*vertical, 0}).X;
        list.Line({x, r.Y}, {x, r.MaxY()}, OverlayColours::Guide, w);
    }
    if (horizontal) {
        const double y = projection.Apply(Point{0, *horizontal}).Y;
        list.Line({r.X, y}, {r.MaxX(), y}, OverlayColours::Guide, w);
    }
}

Point RotationHandle(const CanvasProjection& projection, const LayerTransform& box, double scale) {
    const Point c = projection.Apply(box.PointAt(Point{0.5, 0}));
    const double r = box.Radians();
    // At r = 0 the offset points straight up (negative y), e.g. scale 2 puts the handle 56 device
    // pixels above the top edge's middle.
    return {c.X + 28 * scale * std::sin(r), c.Y + 28 * scale * -std::cos(r)};
}

void TransformFrame(OverlayList& list, const CanvasProjection& projection, const LayerTransform& box,
                    const std::optional<std::array<Point, 4>>& dragCorners, double scale) {
    // Both sizes come from the one backing scale, e.g. scale 2 gives w 2 and h 8.
    const double w = scale, h = 4 * scale;
    // During a drag, the corners the caller passes in replace the box's own corners.
    const std::array<Point, 4> corners = dragCorners ? *dragCorners : TransformDrag::CornersOf(box);
    const std::vector<Point> projected = Project(projection, corners);
    // One accent stroke, without the shadow pair.
    list.Polyline(projected, true, OverlayColours::Accent, w);
    if (dragCorners) {
        // Eight squares: one at each corner and one at the midpoint of the edge to the next
        // corner; no rotation handle is added.
        for (size_t i = 0; i < 4; ++i) {
            const Point& a = projected[i];
            const Point& b = projected[(i + 1) % 4];
            list.Square(a, h, OverlayColours::White, OverlayColours::Accent, w);
            list.Square({(a.X + b.X) * 0.5, (a.Y + b.Y) * 0.5}, h, OverlayColours::White, OverlayColours::Accent, w);
        }
        return;
    }
    // The stem is added before the rotation square, so the square covers its end.
    const Point top = projection.Apply(box.PointAt(Point{0.5, 0}));
    const Point rotation = RotationHandle(projection, box, scale);
    list.Line(top, rotation, OverlayColours::Accent, w);
    list.Square(rotation, h, OverlayColours::White, OverlayColours::Accent, w);
    // The handle squares come last, so they lie over the edges and the stem.
    for (const Point& unit : TransformDrag::HandlePositions())
        list.Square(projection.Apply(box.PointAt(unit)), h, OverlayColours::White, OverlayColours::Accent, w);
}

}  // namespace CanvasOverlays

}  // namespace ormolite::shell
