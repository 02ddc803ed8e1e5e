/*
 * Finds how far a moved placement must shift so that a line of its axis-aligned bounds lands on a
 * guide. TargetsFor gathers guides from the canvas and from the layers that IsDrawn accepts. Move
 * takes the placement's bounds from its four corners, Offset tries the box's three lines on each
 * axis through Shift, and the resulting correction is added to the origin. ToleranceFor converts
 * the on-screen catch distance into document pixels for Shift.
 */
#include "core/edit/TransformSnap.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/edit/TransformDrag.h"

namespace ormolite {

namespace {

// The four-iterator std::equal also returns false for lists of different lengths.
bool ListEquals(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) { return DoubleEquals(x, y); });
}

std::string ListText(const std::vector<double>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + FormatDouble(values[i]);
    return text + "]";
}

// For a rotated placement these are the bounds of its four corners, not its unrotated size.
Rect BoundsOf(const LayerTransform& transform) {
    const TransformCorners corners = TransformDrag::CornersOf(transform);
    return Rect::Around(corners);
}

}  // namespace

bool operator==(const SnapGuides& a, const SnapGuides& b) { return ListEquals(a.X, b.X) && ListEquals(a.Y, b.Y); }

std::string SnapGuides::ToString() const {
    return RecordPrinter("SnapGuides").Field("X", ListText(X)).Field("Y", ListText(Y)).Finish();
}

namespace TransformSnap {

double ToleranceFor(const CanvasViewport& viewport) {
    // NaN zoom falls to the floor as well, so the distance stays finite.
    const double points = viewport.PointsPerPixel();
    // At 2 points per pixel the tolerance is 5 document pixels; at 0.5 it is 20.
    return 10 / (points > 0.0001 ? points : 0.0001);
}

bool IsDrawn(const ImageLayer& layer, const std::map<Guid, ImageLayerPtr>& layers) {
    if (!layer.IsVisible) return false;
    std::optional<Guid> parent = layer.ParentId;
    // The loop climbs ParentId links; a parent that is missing, null or hidden makes the layer not
    // drawn.
    for (int32_t depth = 0; parent; ++depth) {
        if (depth == 65) return true;
        const auto found = layers.find(*parent);
        if (found == layers.end() || !found->second || !found->second->IsVisible) return false;
        parent = found->second->ParentId;
    }
    return true;
}

SnapGuides TargetsFor(const CanvasDocument& document, const std::set<Guid>& moved) {
    SnapGuides guides{{0, document.Width * 0.5, double(document.Width)},
                      {0, document.Height * 0.5, double(document.Height)}};
    std::map<Guid, ImageLayerPtr> byId;
    // When an id repeats, the first layer keeps the entry, since emplace does not overwrite.
    for (const ImageLayerPtr& layer : document.Layers)
        if (layer) byId.emplace(layer->Id, layer);
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer || layer->IsGroup || !layer->Image || moved.contains(layer->Id) || !IsDrawn(*layer, byId)) continue;
        const Rect r = BoundsOf(layer->Transform);
        // Bounds with x 10.4 and width 20.3 give guides 10, 21 (from 20.55) and 31 (from 30.7).
        guides.X.insert(guides.X.end(), {RoundHalfAway(r.X), RoundHalfAway(r.X + r.Width * 0.5), RoundHalfAway(r.X + r.Width)});
        guides.Y.insert(guides.Y.end(),
                        {RoundHalfAway(r.Y), RoundHalfAway(r.Y + r.Height * 0.5), RoundHalfAway(r.Y + r.Height)});
    }
    return guides;
}

std::pair<double, std::optional<double>> Shift(std::span<const double> candidates, std::span<const double> guides,
                                                double tolerance) {
    std::optional<double> best, guide;
    for (double c : candidates) {
        for (double g : guides) {
            const double e = g - c;
            // Written so that a NaN distance never catches.
            if (!(std::fabs(e) <= tolerance)) continue;
            // Only a strictly nearer pair replaces the best, so on equal distances the first pair
            // found stays. With edges 98 and 202 and guides 100 and 200, both 2 away, the left
            // edge wins and the shift is +2 onto 100.
            if (best && std::fabs(*best) <= std::fabs(e)) continue;
            best = e;
            guide = g;
        }
    }
    if (!best) return {0.0, std::nullopt};
    return {*best, guide};
}

SnapResult Offset(const Rect& box, const SnapGuides& guides, double tolerance) {
    const double xs[3] = {box.X, box.X + box.Width * 0.5, box.X + box.Width};
    const double ys[3] = {box.Y, box.Y + box.Height * 0.5, box.Y + box.Height};
    const auto [dx, gx] = Shift(xs, guides.X, tolerance);
    const auto [dy, gy] = Shift(ys, guides.Y, tolerance);
    // The two axes snap independently, so one may catch while the other reports no guide.
    return {{dx, dy}, gx, gy};
}

std::pair<LayerTransform, SnapResult> Move(const LayerTransform& placement, const SnapGuides& guides,
                                           double tolerance) {
    const SnapResult snap = Offset(BoundsOf(placement), guides, tolerance);
    // An offset of zero returns the input untouched, without building a new placement.
    if (!snap.Moved()) return {placement, snap};
    const LayerTransform moved =
        placement.WithOrigin({placement.Origin.X + snap.Offset.X, placement.Origin.Y + snap.Offset.Y});
    // When the shifted placement is not valid, the original is returned, but the snap result still
    // reports its offset and guides.
    return {moved.IsValid() ? moved : placement, snap};
}

}  // namespace TransformSnap

}  // namespace ormolite
