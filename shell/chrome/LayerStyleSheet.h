#pragma once
// LayerStyleSheet: the drop shadow, outer glow and stroke of the chosen layers, starting from the
// active layer's effects.
//
// The sheet holds the effects it edits as one LayerEffects value, replaced as a whole on every change
// and handed to the view, which gives every chosen layer the same effects inside a session: the canvas
// shows each change at once, Accept makes the whole visit one "Layer Style" step and Cancel puts the
// document back as it was when the sheet opened. An effect switched off stays in the value, disabled,
// so switching it on again brings its settings back.
//
// Each slider's field carries the effect's name in its id: the three effects share labels ("Opacity",
// "Size", "Spread"), and a field is found again by its id when its typed text is committed, so ids shared
// between effects would send a value typed for the glow to the shadow.
#include <functional>
#include <string>
#include <string_view>

#include "core/model/LayerEffects.h"
#include "core/model/TextKey.h"
#include "shell/chrome/Sheet.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;
class SheetLayout;

class LayerStyleSheet final : public Sheet {
public:
    LayerStyleSheet(CanvasView& view, Chrome& chrome);

    std::string Title() const override;
    double Width() const override { return 460; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override;

    const LayerEffects& Effects() const { return effects_; }
    // The three check boxes' toggles.
    void ToggleShadow();
    void ToggleGlow();
    void ToggleStroke();
    // A colour row: the swatch of the colour and a button that opens the colour sheet for it.
    void Colour(SheetLayout& layout, double red, double green, double blue, std::function<void(Rgba)> set);

private:
    void Set(LayerEffects effects);
    // A slider row whose field id is `effect` followed by the label's key.
    void Slider(SheetLayout& layout, std::string_view effect, TextKey label, double value, double min, double max,
                std::function<void(double)> set, std::string_view unit);

    CanvasView& view_;
    Chrome& chrome_;
    LayerEffects effects_;
};

}  // namespace ormolite::shell
