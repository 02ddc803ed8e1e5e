#pragma once
// Text warps: a warp moves every point of a text outline through one of fifteen shapes (arcs, arches,
// bulges, shells, flags, waves, fish, rise, fisheye, inflate, squeeze, twist), given the text's unwarped
// box and the warp settings. It is a pure function of the point, so any geometry can be warped: the text
// renderer first subdivides the outline's edges (Densify) so that straight edges bend smoothly, then maps
// every point; the mesh-warp presets map the points of their grid through the same function.
//
// Coordinates are pixels with y downwards: a negative vertical offset moves a point up. All functions
// are pure and may run on any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/Geometry.h"
#include "core/model/LayerText.h"

namespace ormolite {

class TextWarping {
public:
    // Most pieces one edge is cut into by Densify, so that a huge outline cannot explode the point count.
    static constexpr int32_t MaxPiecesPerEdge = 4096;

    // The point moved by the warp. An identity warp, or a box without positive width and height, leaves
    // every point where it is.
    static Point Map(Point point, const Rect& box, const TextWarp& warp);

    // The closed loop with extra points on every edge (the closing edge too) so that no piece is longer
    // than maxStep, at most MaxPiecesPerEdge pieces an edge. Starts with the loop's first point and does
    // not repeat it at the end.
    static std::vector<Point> Densify(std::span<const Point> loop, double maxStep);

    // The arc mapping of the Arc style: the box's width spans an angle of |bend| x pi around a circle
    // below (bend > 0) or above (bend < 0) the centre; the centre stays put.
    static Point Arc(Point point, Point centre, double width, double bend);
};

}  // namespace ormolite
