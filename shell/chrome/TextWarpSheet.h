#pragma once
// TextWarpSheet: "Warp Text", opened from the text tool's options bar. It edits the warp of the text
// style the bar shows (the text being edited, the chosen live text layers, or the style new text gets),
// live on the canvas, inside one "Text Style" step that OK closes and Cancel undoes.
#include <array>
#include <string>

#include "core/model/LayerText.h"
#include "core/model/TextKey.h"
#include "shell/chrome/Sheet.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;

class TextWarpSheet final : public Sheet {
public:
    // Opens the view's "Text Style" session; the caller pushes the sheet on the chrome's stack.
    TextWarpSheet(CanvasView& view, Chrome& chrome);

    std::string Title() const override;
    double Width() const override { return 420; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override;

    // The sixteen styles in enumeration order, as the style list shows them.
    static const std::array<TextWarpStyle, 16> Styles;
    // Indices in Styles after which the list draws a separator.
    static const std::array<int32_t, 4> SeparatorsAfter;
    static TextKey Name(TextWarpStyle style);

    // Makes `warp` the shown one and applies it to the style; a warp of style None removes the style's
    // warp while the sheet keeps the values for a later style.
    void Set(const TextWarp& warp);
    const TextWarp& Current() const { return current_; }
    const std::optional<TextWarp>& Starting() const { return starting_; }

private:
    CanvasView& view_;
    Chrome& chrome_;
    std::optional<TextWarp> starting_;
    // The warp of the style new text gets, which a Cancel puts back even when the shown style was a
    // chosen layer's with another warp.
    std::optional<TextWarp> newTextStarting_;
    TextWarp current_;
};

}  // namespace ormolite::shell
