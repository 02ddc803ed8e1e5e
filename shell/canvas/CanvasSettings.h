#pragma once
// CanvasSettings: the changes of the tool settings that something else follows: the colours (shown
// swapped while a mask is edited) and the gradient, whose placed line is drawn again with them. The
// settings themselves are the context's; plain settings change there directly.
#include <functional>

#include "core/base/Geometry.h"
#include "core/model/GradientSettings.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasGradient.h"

namespace ormolite::shell {

class CanvasSettings {
public:
    CanvasSettings(CanvasEdits& edits, CanvasGradient& gradient) noexcept
        : edits_(edits), context_(edits.Context()), gradient_(gradient) {}
    CanvasSettings(const CanvasSettings&) = delete;
    CanvasSettings& operator=(const CanvasSettings&) = delete;

    // Changes settings through `change` and redraws; a changed gradient goes through SetGradient.
    void ChangeSettings(const std::function<void(ToolSettings&)>& change);
    void SetGradient(const GradientSettings& gradient);
    void SetForegroundColor(Rgba colour);
    void SetBackgroundColor(Rgba colour);
    // While a mask is edited these swap or reset the shown pair (white and black) instead.
    void SwapColors();
    void DefaultColors();
    Rgba ShownForeground() const;
    Rgba ShownBackground() const;

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasGradient& gradient_;
};

}  // namespace ormolite::shell
