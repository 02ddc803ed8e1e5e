#pragma once
// What each canvas tool is, for the code that dispatches by tool.
#include "core/edit/BrushSettings.h"
#include "shell/canvas/CanvasTool.h"

namespace ormolite::shell::CanvasTools {

// The tools whose press inside the selection may drag it: the marquees, the lassos and the magic wand.
constexpr bool Selects(CanvasTool tool) noexcept {
    return tool == CanvasTool::RectangleMarquee || tool == CanvasTool::EllipseMarquee || tool == CanvasTool::Lasso ||
           tool == CanvasTool::PolygonLasso || tool == CanvasTool::MagicWand;
}

// The brush mode a brush-family tool paints with; every other tool paints.
constexpr BrushMode ModeFor(CanvasTool tool) noexcept {
    switch (tool) {
        case CanvasTool::Eraser: return BrushMode::Erase;
        case CanvasTool::CloneStamp: return BrushMode::Clone;
        case CanvasTool::Blur: return BrushMode::Blur;
        case CanvasTool::Heal: return BrushMode::Heal;
        default: return BrushMode::Paint;
    }
}

}  // namespace ormolite::shell::CanvasTools
