/*
 * Computes the crop frame. Create and Dragged turn a pointer drag into a frame, Targets collects
 * guide positions from the canvas and visible layers, and Snap pulls the frame's edges onto those
 * guides. Valid and Proportion check frames and supply ratios. Every frame-making path ends in
 * Snapped, which turns inverted rectangles round and rounds edges half to even; Snap works on such
 * a frame and does not round again. Resizing reuses TransformDrag by treating the frame as an
 * unrotated transform.
 */
#include "core/edit/CropGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/base/Limits.h"
#include "core/edit/TransformDrag.h"

namespace ormolite {

namespace CropGeometry {

namespace {

// Zero counts as positive, so fitting a drag with dy = 0 to a ratio grows the frame downward.
double Sign(double v) { return v < 0 ? -1 : 1; }

// The first position nearest to x within the tolerance; ties keep the earlier one.
std::optional<double> Nearest(double x, const std::vector<double>& positions, double tolerance) {
    std::optional<double> best;
    for (double g : positions) {
        const double e = std::fabs(g - x);
        // The strict < keeps the earlier of two equally near positions.
        if (e <= tolerance && (!best || e < std::fabs(*best - x))) best = g;
    }
    return best;
}

// How far to shift so that one of the two edges lies on a guide; the first edge wins ties.
double EdgeShift(double a, double b, const std::vector<double>& positions, double tolerance) {
    const auto na = Nearest(a, positions, tolerance), nb = Nearest(b, positions, tolerance);
    if (na && (!nb || std::fabs(*nb - b) >= std::fabs(*na - a))) return *na - a;
    if (nb) return *nb - b;
    return 0;
}

// Moves only the edge nearer the pointer onto its nearest guide, never past the other edge.
void SnapNearerEdge(double& low, double& high, double pointer, const std::vector<double>& positions, double tolerance) {
    // When the pointer is equally far from both edges, the low edge is the one snapped. The guards
    // keep the snapped edge strictly on its own side of the other edge.
    if (std::fabs(pointer - high) >= std::fabs(pointer - low)) {
        const auto g = Nearest(low, positions, tolerance);
        if (g && *g < high) low = *g;
    } else {
        const auto g = Nearest(high, positions, tolerance);
        if (g && *g > low) high = *g;
    }
}

}  // namespace

bool Valid(const Rect& r) {
    if (!std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.Width) || !std::isfinite(r.Height)) return false;
    if (r.Width < 1 || r.Width > Limits::MaxSide || r.Height < 1 || r.Height > Limits::MaxSide) return false;
    // Only whole parts are multiplied, so a 1.5 x 2.9 frame counts as 1 * 2 = 2 pixels.
    if (std::trunc(r.Width) * std::trunc(r.Height) > Limits::MaxPixels) return false;
    return std::fabs(r.X) <= Limits::MaxCoordinate && std::fabs(r.Y) <= Limits::MaxCoordinate;
}

std::optional<double> Proportion(CropRatio ratio, int32_t width, int32_t height) {
    switch (ratio) {
        // max(1, height) keeps a zero height from dividing by zero.
        case CropRatio::Original: return double(width) / std::max(1.0, double(height));
        case CropRatio::Square: return 1.0;
        case CropRatio::FourByThree: return 4.0 / 3.0;
        case CropRatio::SixteenByNine: return 16.0 / 9.0;
        case CropRatio::Free: break;
    }
    return std::nullopt;
}

Rect Snapped(const Rect& r) {
    // Taking min and max first turns negative sizes round: X = 10 with Width = -4 gives left 6 and
    // right 10. A half such as 2.5 rounds to 2.
    const double left = RoundHalfEven(std::min(r.X, r.X + r.Width)), right = RoundHalfEven(std::max(r.X, r.X + r.Width));
    const double top = RoundHalfEven(std::min(r.Y, r.Y + r.Height)), bottom = RoundHalfEven(std::max(r.Y, r.Y + r.Height));
    return {left, top, std::max(1.0, right - left), std::max(1.0, bottom - top)};
}

Rect WithProportion(const Rect& r, double k) {
    // For {0, 0, 160, 100} and k = 1, the new height is 160 and Y becomes 50 - 80 = -30, which
    // keeps the middle at 50.
    return Snapped({r.X, r.Y + r.Height * 0.5 - 0.5 * (r.Width / k), r.Width, r.Width / k});
}

Rect Create(const Point& s, const Point& e, std::optional<double> ratio, bool fromCentre) {
    double dx = e.X - s.X, dy = e.Y - s.Y;
    if (ratio && *ratio > 0) {
        const double k = *ratio;
        // Compares the sides in the ratio's terms. With k = 2, dx = 100 and dy = 10, 100 > 20, so
        // dy becomes 50. On a tie, dx is derived from dy.
        if (std::fabs(dx) > std::fabs(dy) * k) {
            dy = Sign(dy) * std::fabs(dx) / k;
        } else {
            dx = Sign(dx) * std::fabs(dy) * k;
        }
    }
    if (fromCentre) return Snapped({s.X - std::fabs(dx), s.Y - std::fabs(dy), 2 * std::fabs(dx), 2 * std::fabs(dy)});
    return Snapped({std::min(s.X, s.X + dx), std::min(s.Y, s.Y + dy), std::fabs(dx), std::fabs(dy)});
}

Rect Dragged(const Rect& f, CropDragKind kind, int32_t handle, const Point& s, const Point& p,
             std::optional<double> ratio, bool fromCentre) {
    switch (kind) {
        case CropDragKind::Move: return Snapped(f.OffsetBy(p.X - s.X, p.Y - s.Y));
        case CropDragKind::Resize: {
            // The frame becomes an unrotated transform so the transform box's resize rules apply;
            // only whether a ratio is set is passed on, not its value.
            TransformDrag drag;
            drag.Original.Origin = f.Origin();
            drag.Original.Size = f.Size();
            drag.Start = s;
            drag.Mode = {TransformDragKind::Resize, handle};
            const LayerTransform t = drag.Updated(p, ratio.has_value(), false, fromCentre);
            return Snapped({t.Origin.X, t.Origin.Y, t.Size.Width, t.Size.Height});
        }
        case CropDragKind::Create: break;
    }
    return Create(s, p, ratio, fromCentre);
}

bool Shown(const CanvasDocument& document, const ImageLayer& layer) {
    // Folders form a tree of bounded depth (the document's hierarchy validation); the count is a second
    // guard so that a document that slipped past it cannot hold the walk forever.
    if (!layer.IsVisible) return false;
    std::optional<Guid> parent = layer.ParentId;
    for (int32_t depth = 0; parent && depth <= document.Layers.Count(); ++depth) {
        const ImageLayerPtr folder = document.Layer(*parent);
        if (!folder) return true;
        if (!folder->IsVisible) return false;
        parent = folder->ParentId;
    }
    return true;
}

SnapGuides Targets(const CanvasDocument& document) {
    SnapGuides guides{{0, double(document.Width)}, {0, double(document.Height)}};
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer || !layer->Image || layer->IsGroup || !Shown(document, *layer)) continue;
        const TransformCorners corners = TransformDrag::CornersOf(layer->Transform);
        const Rect r = Rect::Around(corners);
        guides.X.insert(guides.X.end(), {r.X, r.X + r.Width});
        guides.Y.insert(guides.Y.end(), {r.Y, r.Y + r.Height});
    }
    return guides;
}

Rect Snap(const Rect& f, CropDragKind kind, int32_t handle, const Point& p, std::optional<double> ratio,
          const SnapGuides& guides, double tolerance) {
    // Written negated, so a zero, negative or NaN tolerance leaves the frame unchanged.
    if (!(tolerance > 0)) return f;
    if (kind == CropDragKind::Move) {
        const double dx = EdgeShift(f.X, f.X + f.Width, guides.X, tolerance);
        const double dy = EdgeShift(f.Y, f.Y + f.Height, guides.Y, tolerance);
        return f.OffsetBy(dx, dy);
    }
    // With a ratio, moving a single edge would break the proportion, so draws and resizes are not
    // snapped.
    if (ratio) return f;
    const Point unit = TransformDrag::HandlePositions()[std::clamp(handle, 0, 7)];
    const bool resize = kind == CropDragKind::Resize;
    double left = f.X, right = f.X + f.Width, top = f.Y, bottom = f.Y + f.Height;
    // During a resize from a handle whose unit.X is 0.5, the left and right edges are left alone;
    // a draw snaps both axes.
    if (!(resize && unit.X == 0.5)) SnapNearerEdge(left, right, p.X, guides.X, tolerance);
    if (!(resize && unit.Y == 0.5)) SnapNearerEdge(top, bottom, p.Y, guides.Y, tolerance);
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

}  // namespace CropGeometry

}  // namespace ormolite
