/*
 * Routes the tool-setting changes that need follow-up work, while the settings themselves stay in
 * the context. The foreground colour feeds the brush, the shape and the gradient's start, and
 * swaps and defaults also set the gradient's end. A gradient change redraws a placed gradient
 * through CanvasGradient. While a mask is edited, swapping and resetting only flip a flag, and the
 * shown colours become black and white.
 */
#include "shell/canvas/CanvasSettings.h"

#include <utility>

namespace ormolite::shell {

void CanvasSettings::ChangeSettings(const std::function<void(ToolSettings&)>& change) {
    ToolSettings& settings = context_.Settings();
    // The change works on a copy so the old gradient can be compared with the new one.
    ToolSettings changed = settings;
    change(changed);
    // The gradient has its own setter: a placed gradient is redrawn with it.
    const bool gradient = !(changed.Gradient == settings.Gradient);
    settings = std::move(changed);
    if (gradient) SetGradient(settings.Gradient);
    context_.Redraw();
}

void CanvasSettings::SetGradient(const GradientSettings& gradient) {
    context_.Settings().Gradient = gradient;
    // Only a gradient already placed is drawn again.
    if (gradient_.HasPendingGradient()) gradient_.RefreshGradient();
    context_.Redraw();
}

void CanvasSettings::SetForegroundColor(Rgba colour) {
    ToolSettings& settings = context_.Settings();
    settings.Brush = settings.Brush.WithColor(colour);
    settings.Shape = settings.Shape.WithColor(colour);
    SetGradient(settings.Gradient.WithFrom(colour));
    context_.Redraw();
}

void CanvasSettings::SetBackgroundColor(Rgba colour) {
    context_.Settings().BackgroundColor = colour;
    context_.Redraw();
}

void CanvasSettings::SwapColors() {
    ToolSettings& settings = context_.Settings();
    if (edits_.EditingMask()) {
        settings.MaskColorsSwapped = !settings.MaskColorsSwapped;
        context_.Redraw();
        return;
    }
    // The old foreground is kept first: red on blue ends as blue on red, with a gradient from blue
    // to red.
    const Rgba oldForeground = settings.Brush.Color;
    SetForegroundColor(settings.BackgroundColor);
    settings.BackgroundColor = oldForeground;
    SetGradient(settings.Gradient.WithTo(settings.BackgroundColor));
}

void CanvasSettings::DefaultColors() {
    ToolSettings& settings = context_.Settings();
    if (edits_.EditingMask()) {
        settings.MaskColorsSwapped = false;
        context_.Redraw();
        return;
    }
    SetForegroundColor(Rgba::Black());
    settings.BackgroundColor = Rgba::White();
    SetGradient(settings.Gradient.WithTo(Rgba::White()));
}

Rgba CanvasSettings::ShownForeground() const {
    const ToolSettings& settings = context_.Settings();
    if (edits_.EditingMask()) return settings.MaskColorsSwapped ? Rgba::White() : Rgba::Black();
    return settings.Brush.Color;
}

Rgba CanvasSettings::ShownBackground() const {
    const ToolSettings& settings = context_.Settings();
    if (edits_.EditingMask()) return settings.MaskColorsSwapped ? Rgba::Black() : Rgba::White();
    return settings.BackgroundColor;
}

}  // namespace ormolite::shell
