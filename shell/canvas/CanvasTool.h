#pragma once
// The tools of the canvas view and the small choices of its options bar, each described once.
#include <cstdint>

#include "core/base/EnumNames.h"

namespace ormolite::shell {

// The current tool. The values are stable: the tool rail, the keyboard letters and stored tool state
// name tools by them.
ORMOLITE_ENUM(CanvasTool, int32_t, Idle = 0, Move = 1, RectangleMarquee = 2, EllipseMarquee = 3, Lasso = 4,
              PolygonLasso = 5, Brush = 6, Eraser = 7, CloneStamp = 8, Blur = 9, Heal = 10, MagicWand = 11,
              Gradient = 12, Shape = 13, Text = 14, Crop = 15, Eyedropper = 16, Hand = 17, Zoom = 18)

// How a new marquee or lasso selection meets the one there is.
ORMOLITE_ENUM(SelectionModeChoice, int32_t, New = 0, Add = 1, Subtract = 2)

// What the Move tool's handles do.
ORMOLITE_ENUM(TransformHandleMode, int32_t, Free = 0, Skew = 1, Distort = 2, Perspective = 3, Warp = 4)

// Why a press of a painting tool paints nothing: no layer chosen, a folder or adjustment layer, a clone
// stamp without a source, a layer without the pixels the tool reshapes, a document without layers (the
// blank start-up document).
ORMOLITE_ENUM(PaintRefusal, int32_t, NoLayer = 0, NotPixelLayer = 1, NoCloneSource = 2, NoPixels = 3, NoLayers = 4)

// The tools that show the brush's outline as their pointer (Brush to Heal).
constexpr bool IsBrushCursorTool(CanvasTool tool) noexcept {
    return tool >= CanvasTool::Brush && tool <= CanvasTool::Heal;
}

}  // namespace ormolite::shell
