#pragma once
// The shape tool: a rectangle (optionally rounded), an ellipse, a regular polygon, a straight or curved
// star, or a line rasterised into a copy of a layer's pixels between the two points of a drag, with
// anti-aliased edges, an optional fill, an optional outline stroke over it, and the selection as a limit.
//
// Outlines are selections: one Add shape with one closed loop (the rectangle and the ellipse from
// DocumentSelection's own factories, the others lassos of point lists). Strokes are distance fields:
// every pixel centre within half the width of a segment is covered, fading over one pixel, and where
// segments overlap the larger coverage wins, so joins and ends are round and never add up. Coordinates
// are the target's pixels; bytes made from doubles are rounded half away from zero. Every pass works only
// in the rectangle around the shape, clipped to the canvas, so huge or non-finite geometry costs nothing:
// non-finite points draw nothing, and degenerate boxes and lines are not errors.
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/DocumentSelection.h"
#include "core/model/ShapeSettings.h"

namespace ormolite::ShapeTool {

// A new buffer of width x height (the caller's one reference): the target copied (or a transparent
// buffer without one) with the shape drawn over it. Buffer errors pass through.
PixelBufferRef Draw(const PixelBufferPtr& target, int32_t width, int32_t height, const Point& start, const Point& end,
                    const ShapeSettings& settings, const DocumentSelection* selection = nullptr);

// The shape in the box as a selection (what the canvas view previews while dragging).
DocumentSelection Outline(const Rect& box, const ShapeSettings& settings);

// clamp(sides, 3, 64) vertices on the ellipse inscribed in the box, the first at the top centre, running
// clockwise on screen.
std::vector<Point> Polygon(const Rect& box, int32_t sides);

// clamp(points, 3, 64) arms; the inner radius is inset (clamped to 0.05..0.95; NaN as 0.5) of the outer.
// Straight: outer and inner vertices alternating (2n points); curved: 24 points of a quadratic curve per
// arm, from one outer vertex to the next bending toward the inner one (24n points).
std::vector<Point> Star(const Rect& box, int32_t points, double inset, bool curved);

// The band of the given width along the segment: four points, or three copies of `from` when the segment
// is shorter than 1e-9 (a loop with no area).
std::vector<Point> LineBand(const Point& from, const Point& to, double width);

// The box with corners rounded by the radius (clamped to 0..min(W, H) / 2): 68 points on four arcs;
// the plain rectangle when the radius is not above 0.
DocumentSelection Rounded(const Rect& box, double radius);

// Coverage bytes of the region for the polyline (closed: the last point joins the first) stroked with
// the width centred on it; all zeros for fewer than 2 points or a width not above 0.
std::vector<uint8_t> Stroke(std::span<const Point> points, bool closed, double width, const PixelRect& region);

// Multiplies the coverage by the selection's over the region (integer division); nothing without one.
void Restrict(std::span<uint8_t> coverage, const PixelRect& region, const DocumentSelection* selection);

}  // namespace ormolite::ShapeTool
