#pragma once
// Snapping of moved layers: while layers are moved with the free-transform box, the box's left, centre
// and right lines (and top, middle and bottom) catch on the canvas edges and centre lines and on the
// edges and centres of the other visible layers when they come within a small on-screen distance.
// Nothing here raises: a snapped placement that would not be valid gives way to the unsnapped one.
//
// Ties are decided by order, stated once: candidates left before centre before right (top before middle
// before bottom), then guides in list order (canvas first, then layers bottom to top). A distance exactly
// equal to the tolerance catches.
#include <optional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/Record.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerTransform.h"
#include "core/render/CanvasViewport.h"

namespace ormolite {

// The positions edges can catch on: x of vertical guide lines and y of horizontal ones, document pixels,
// in the order they were added (which decides ties).
struct SnapGuides {
    std::vector<double> X;
    std::vector<double> Y;

    friend bool operator==(const SnapGuides& a, const SnapGuides& b);
    std::string ToString() const;
};

struct SnapResult {
    Point Offset;                 // the correction to add to the origin; (0, 0) when nothing caught
    std::optional<double> GuideX;  // the guide a vertical line of the box now lies on
    std::optional<double> GuideY;  // the guide a horizontal line of the box now lies on

    // Offset is not (0, 0); a NaN counts as moved.
    bool Moved() const { return Offset.X != 0 || Offset.Y != 0; }
    static constexpr std::string_view TypeName = "SnapResult";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Offset", &SnapResult::Offset), RecordMember("GuideX", &SnapResult::GuideX),
                          RecordMember("GuideY", &SnapResult::GuideY)};
    }
    friend bool operator==(const SnapResult& a, const SnapResult& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Field("Moved", Moved()).Finish(); }
};

namespace TransformSnap {

// 10 view points in document pixels: 10 / max(0.0001, PointsPerPixel).
double ToleranceFor(const CanvasViewport& viewport);

// The canvas's edges and centre lines (unrounded), then, for every drawn image layer that is not a
// folder and is not being moved, bottom to top, the left, centre and right (top, middle, bottom) of its
// axis-aligned bounds rounded to whole pixels.
SnapGuides TargetsFor(const CanvasDocument& document, const std::set<Guid>& moved);

// The placement with its axis-aligned bounds snapped, and what caught.
std::pair<LayerTransform, SnapResult> Move(const LayerTransform& placement, const SnapGuides& guides,
                                           double tolerance);

// The snap of one axis-aligned box.
SnapResult Offset(const Rect& box, const SnapGuides& guides, double tolerance);

// The snap along one axis: (guide - candidate, guide) of the nearest pair within the tolerance, or
// (0, none).
std::pair<double, std::optional<double>> Shift(std::span<const double> candidates, std::span<const double> guides,
                                                double tolerance);

// Whether the layer and every folder around it are visible; `layers` maps ids to layers. A chain of more
// than 65 folders counts as drawn (a guard against cycles).
bool IsDrawn(const ImageLayer& layer, const std::map<Guid, ImageLayerPtr>& layers);

}  // namespace TransformSnap

}  // namespace ormolite
