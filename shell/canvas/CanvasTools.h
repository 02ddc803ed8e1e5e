#pragma once
// What each canvas tool is, for the code that dispatches by tool.
#include "core/edit/BrushSettings.h"
#include "core/model/TextKey.h"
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

// The tool's name for the person (the tool rail, the step a stroke records).
constexpr TextKey Name(CanvasTool tool) noexcept {
    switch (tool) {
        case CanvasTool::Idle: return TextKey::ToolIdle;
        case CanvasTool::Move: return TextKey::ToolMove;
        case CanvasTool::RectangleMarquee: return TextKey::ToolRectangleMarquee;
        case CanvasTool::EllipseMarquee: return TextKey::ToolEllipseMarquee;
        case CanvasTool::Lasso: return TextKey::ToolLasso;
        case CanvasTool::PolygonLasso: return TextKey::ToolPolygonLasso;
        case CanvasTool::Brush: return TextKey::ToolBrush;
        case CanvasTool::Eraser: return TextKey::ToolEraser;
        case CanvasTool::CloneStamp: return TextKey::ToolCloneStamp;
        case CanvasTool::Blur: return TextKey::ToolBlur;
        case CanvasTool::Heal: return TextKey::ToolHeal;
        case CanvasTool::MagicWand: return TextKey::ToolMagicWand;
        case CanvasTool::Gradient: return TextKey::ToolGradient;
        case CanvasTool::Shape: return TextKey::ToolShape;
        case CanvasTool::Text: return TextKey::ToolText;
        case CanvasTool::Crop: return TextKey::ToolCrop;
        case CanvasTool::Eyedropper: return TextKey::ToolEyedropper;
        case CanvasTool::Hand: return TextKey::ToolHand;
        case CanvasTool::Zoom: return TextKey::ToolZoom;
    }
    return TextKey::HistoryEdit;
}

}  // namespace ormolite::shell::CanvasTools
