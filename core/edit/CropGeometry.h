#pragma once
// The crop frame's geometry: making a frame from a drag, moving and resizing it by the eight handles of
// the free-transform box, refitting it to a ratio, snapping its edges on the canvas edges and the edges
// of the visible layers, and telling whether it is usable. The frame is a Rect in document pixels. Pure
// functions; nothing raises. Frames are normalised to whole pixels with halves to even (Snapped); a
// degenerate drag gives sides of at least 1 pixel, and the driver keeps the previous frame whenever Valid
// refuses a new one.
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"
#include "core/edit/TransformSnap.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

ORMOLITE_ENUM(CropRatio, int32_t, Free = 0, Original = 1, Square = 2, FourByThree = 3, SixteenByNine = 4)

ORMOLITE_ENUM(CropDragKind, int32_t, Create = 0, Move = 1, Resize = 2)

namespace CropGeometry {

// Finite, sides within 1..Limits::MaxSide, the product of their whole parts at most Limits::MaxPixels,
// |X| and |Y| at most Limits::MaxCoordinate.
bool Valid(const Rect& frame);

// Width over height of the ratio; none for Free and unknown values. Original is width / max(1, height).
std::optional<double> Proportion(CropRatio ratio, int32_t width, int32_t height);

// Same left edge and width, the height from the ratio, centred on the old middle; then Snapped.
Rect WithProportion(const Rect& frame, double ratio);

// A frame drawn from start to end, fitted to the ratio (the side longer in the ratio's terms decides; the
// height on a tie), from the centre when asked; then Snapped.
Rect Create(const Point& start, const Point& end, std::optional<double> ratio, bool fromCentre);

// The frame after a drag of the given kind from start to current (handle for Resize).
Rect Dragged(const Rect& frame, CropDragKind kind, int32_t handle, const Point& start, const Point& current,
             std::optional<double> ratio, bool fromCentre);

// Turned the right way round, each edge rounded half to even, sides at least 1.
Rect Snapped(const Rect& frame);

// 0 and the width (0 and the height), then both edges of every shown image layer that is not a folder,
// bottom to top, unrounded.
SnapGuides Targets(const CanvasDocument& document);

// Whether the layer and every folder around it are visible (a parent id naming no layer ends the walk).
bool Shown(const CanvasDocument& document, const ImageLayer& layer);

// The frame with its edges caught on the guides within the tolerance: a move shifts the whole frame by
// the nearer edge; a draw or resize without a ratio moves only the edge nearer the pointer, and a
// middle handle snaps only its own axis. Not rounded again.
Rect Snap(const Rect& frame, CropDragKind kind, int32_t handle, const Point& current, std::optional<double> ratio,
          const SnapGuides& guides, double tolerance);

}  // namespace CropGeometry

}  // namespace ormolite
