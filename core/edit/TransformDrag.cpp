/*
 * Turns the pointer's displacement since the press into a new placement or a new set of four
 * corners. Updated picks Moved, Resized or Rotated by Mode.Kind, and Corners picks a plain move, a
 * distort or Slid. Each path reads Original, Start and Mode and builds a fresh value, so one
 * TransformDrag made at the press answers every later pointer position. Move and corner drags
 * share Delta for the Shift axis lock. TransformGroup boxes several placements using the corners
 * from CornersOf and carries each member through a change of that box.
 */
#include "core/edit/TransformDrag.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/QuadWarp.h"

namespace ormolite {

std::string TransformDragMode::ToString() const {
    return PrintMembers(*this)
        .Field("MovesCorners", MovesCorners())
        .Finish();
}

const std::array<Point, 8>& TransformDrag::HandlePositions() {
    static const std::array<Point, 8> positions = {
        Point{0, 0}, Point{0.5, 0}, Point{1, 0}, Point{1, 0.5}, Point{1, 1}, Point{0.5, 1}, Point{0, 1}, Point{0, 0.5}};
    return positions;
}

TransformCorners TransformDrag::CornersOf(const LayerTransform& transform) { return QuadWarp::CornersOf(transform); }

// The delta is always measured from Start, not from the previous pointer position, so repeated
// calls never accumulate. With Shift, a delta of (5, -8) becomes (0, -8).
Point TransformDrag::Delta(const Point& point, bool shift) const {
    double dx = point.X - Start.X, dy = point.Y - Start.Y;
    if (shift) {
        if (std::fabs(dx) >= std::fabs(dy)) {
            dy = 0;
        } else {
            dx = 0;
        }
    }
    return {dx, dy};
}

LayerTransform TransformDrag::Updated(const Point& point, bool proportional, bool shift, bool alt) const {
    // A pointer that is not a number would vanish inside the resize's max(1, ...) and leave a 1 x 1 box.
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return Original;
    LayerTransform result = Original;
    switch (Mode.Kind) {
        case TransformDragKind::Move: result = Moved(point, shift); break;
        case TransformDragKind::Resize: result = Resized(point, proportional, shift, alt); break;
        case TransformDragKind::Rotate: result = Rotated(point, shift); break;
        // Distort, Skew and Perspective drags have no placement result here; their shape comes
        // from Corners.
        default: return Original;
    }
    return result.IsValid() ? result : Original;
}

LayerTransform TransformDrag::Moved(const Point& point, bool shift) const {
    const Point d = Delta(point, shift);
    return Original.WithOrigin({Original.Origin.X + d.X, Original.Origin.Y + d.Y});
}

LayerTransform TransformDrag::Rotated(const Point& point, bool shift) const {
    const Point c = Original.Center();
    // This is the change in the pointer's bearing around the box centre since the press, converted
    // to degrees and added to the starting rotation. With centre (0, 0), press (10, 0) and pointer
    // (0, 10), the bearings differ by pi/2, so 90 is added. The sum is not wrapped into one turn.
    double angle = (std::atan2(point.Y - c.Y, point.X - c.X) - std::atan2(Start.Y - c.Y, Start.X - c.X)) * 180 /
                       std::numbers::pi +
                   Original.Rotation;
    // RoundHalfAway is applied to the whole angle: 37 gives 30, and 22.5 gives 30 because 1.5
    // rounds to 2.
    if (shift) angle = RoundHalfAway(angle / 15) * 15;
    return Original.WithRotation(angle);
}

LayerTransform TransformDrag::Resized(const Point& point, bool proportional, bool shift, bool alt) const {
    const double w0 = Original.Size.Width, h0 = Original.Size.Height;
    const double theta = Original.Radians();
    const double c = std::cos(theta), s = std::sin(theta);
    // The clamp keeps an out-of-range handle from reading past the eight positions.
    const Point handle = HandlePositions()[std::clamp(Mode.Handle, 0, 7)];
    // The anchor is the handle's opposite point in unit coordinates: handle 0 at (0, 0) pulls
    // against (1, 1), and handle 3 at (1, 0.5) pulls against (0, 0.5).
    const Point anchorUnit = alt ? Point{0.5, 0.5} : Point{1 - handle.X, 1 - handle.Y};
    const Point a = Original.PointAt(anchorUnit);
    const Point h = Original.PointAt(handle);
    // (dx, dy) runs from the anchor to where the dragged handle now is, which is its document
    // position at the press plus the pointer's movement.
    const double dx = h.X + (point.X - Start.X) - a.X, dy = h.Y + (point.Y - Start.Y) - a.Y;
    const double f = alt ? 2 : 1;
    // Rotating by -theta expresses that vector along the box's own axes. With Alt it is doubled,
    // because the centre anchor sits only half a side from the handle.
    const double lx = (dx * c + dy * s) * f, ly = (-dx * s + dy * c) * f;
    // ex and ey are -1, 0 or +1, giving which way the handle faces along each axis; 0 marks a side
    // middle whose other axis keeps its size. Take handle 4 with the handle 100 right of its
    // anchor on an unrotated box, dragged 20 right: lx = 120, ex = 1, so w = 120. Dragging past
    // the anchor makes the product negative and hits the floor of 1, never a flipped box.
    const double ex = 2 * handle.X - 1, ey = 2 * handle.Y - 1;
    double w = ex == 0 ? w0 : std::max(1.0, lx * ex);
    double hh = ey == 0 ? h0 : std::max(1.0, ly * ey);
    if (proportional != shift) {
        double k;
        if (ex == 0) {
            k = hh / h0;
        } else if (ey == 0) {
            k = w / w0;
        } else {
            // For a corner, k projects the dragged diagonal (ex lx, ey ly) onto (w0, h0); this
            // gives the uniform scale whose corner lies nearest the pointer. For example, w0 =
            // 100, h0 = 50, lx = 200, ly = 50 give (20000 + 2500) / 12500 = 1.8, so the box
            // becomes 180 x 90. The floor 1 / min(w0, h0) keeps the shorter side at 1 or more.
            k = std::max(1 / std::min(w0, h0), (ex * lx * w0 + ey * ly * h0) / (w0 * w0 + h0 * h0));
        }
        w = w0 * k;
        hh = h0 * k;
    }
    // The anchor stays where it was.
    const double ox = (0.5 - anchorUnit.X) * w, oy = (0.5 - anchorUnit.Y) * hh;
    // (ox, oy) is the offset from the anchor to the new centre along the box's axes. Rotating it
    // by theta and adding it to the anchor's document point gives the centre, and the origin is
    // then placed half the new size before that centre.
    const Point centre{a.X + (ox * c - oy * s), a.Y + (ox * s + oy * c)};
    return Original.WithSize({w, hh}).WithOrigin({centre.X - w / 2, centre.Y - hh / 2});
}

std::optional<TransformCorners> TransformDrag::Corners(const Point& point, bool shift) const {
    // A missing list, or one without exactly four points, gives no corners rather than a guess.
    if (!OriginalCorners || OriginalCorners->size() != 4) return std::nullopt;
    // The corners are copied into an array, so the shared original list is never changed.
    TransformCorners c = {(*OriginalCorners)[0], (*OriginalCorners)[1], (*OriginalCorners)[2], (*OriginalCorners)[3]};
    const Point d = Delta(point, shift);
    const auto move = [&d](Point& p, double sign) { p = {p.X + sign * d.X, p.Y + sign * d.Y}; };
    switch (Mode.Kind) {
        case TransformDragKind::Move:
            for (Point& p : c) move(p, 1);
            return c;
        case TransformDragKind::Distort: {
            if (Mode.Handle < 0 || Mode.Handle > 7) return std::nullopt;
            // An even handle 2k moves corner k. An odd handle 2k + 1 moves both ends of side k, so
            // handle 5 moves corners 2 and 3 by the same delta.
            const int32_t k = Mode.Handle / 2;
            move(c[k], 1);
            if (Mode.Handle % 2 == 1) move(c[(k + 1) % 4], 1);
            return c;
        }
        case TransformDragKind::Skew:
        case TransformDragKind::Perspective: return Slid(c, d);
        default: return std::nullopt;
    }
}

TransformCorners TransformDrag::Slid(TransformCorners c, const Point& d) const {
    const int32_t h = std::clamp(Mode.Handle, 0, 7);
    // n is the next corner clockwise and p the previous one.
    const int32_t k = h / 2, n = (k + 1) % 4, p = (k + 3) % 4;
    const auto unit = [](const Point& a, const Point& b) {
        const double x = b.X - a.X, y = b.Y - a.Y;
        const double length = std::sqrt(x * x + y * y);
        // A side shorter than 1e-9 is given the x axis as its direction, which avoids dividing by
        // zero.
        return length < 1e-9 ? Point{1, 0} : Point{x / length, y / length};
    };
    const auto slide = [](Point& q, const Point& direction, double amount) {
        q = {q.X + amount * direction.X, q.Y + amount * direction.Y};
    };
    // A side handle slides both ends of its side along that side by the delta's projection onto
    // it, so the side stays on its line. For side (0, 0) to (100, 0) with delta (10, 30), both
    // ends move 10 to the right. Skew and Perspective treat side handles alike.
    if (h % 2 == 1) {
        const Point u = unit(c[k], c[n]);
        const double m = d.X * u.X + d.Y * u.Y;
        slide(c[k], u, m);
        slide(c[n], u, m);
        return c;
    }
    const Point u = unit(c[k], c[n]), v = unit(c[k], c[p]);
    const double t = d.X * u.X + d.Y * u.Y, w = d.X * v.X + d.Y * v.Y;
    // A corner moves along whichever of its two sides the delta follows more, taking the next side
    // on a tie. For Perspective, that side's other end moves by the opposite amount, so both ends
    // approach or leave each other equally about the side's middle.
    const bool alongNext = std::fabs(t) >= std::fabs(w);
    const double amount = alongNext ? t : w;
    const Point direction = alongNext ? u : v;
    const int32_t partner = alongNext ? n : p;
    slide(c[k], direction, amount);
    if (Mode.Kind == TransformDragKind::Perspective) slide(c[partner], direction, -amount);
    return c;
}

namespace TransformGroup {

LayerTransform BoxAround(std::span<const LayerTransform> placements) {
    std::vector<Point> corners;
    corners.reserve(placements.size() * 4);
    for (const LayerTransform& t : placements) {
        const TransformCorners c = TransformDrag::CornersOf(t);
        corners.insert(corners.end(), c.begin(), c.end());
    }
    const Rect r = Rect::Around(corners);
    LayerTransform box;
    box.Origin = {r.X, r.Y};
    // Each side is floored at 1, so a box around corners that all lie on one line still has area.
    box.Size = {std::max(1.0, r.Width), std::max(1.0, r.Height)};
    return box;
}

std::map<Guid, LayerTransform> Follow(const std::map<Guid, LayerTransform>& members, const LayerTransform& from,
                                      const LayerTransform& to) {
    std::map<Guid, LayerTransform> result;
    for (const auto& [id, placement] : members) {
        const LayerTransform candidate = placement.Following(from, to);
        // The result holds one entry per member, keyed as in the input.
        result.emplace(id, candidate.IsValid() ? candidate : placement);
    }
    return result;
}

}  // namespace TransformGroup

}  // namespace ormolite
