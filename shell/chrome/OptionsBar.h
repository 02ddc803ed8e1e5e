#pragma once
// OptionsBar: the strip across the top of the window that names the current tool and shows its controls,
// or those of the long interaction that is open (floating pixels, a mask being edited, a mesh warp, a
// liquify session).
//
// Immediate mode: every control reads its value from the canvas view when it is drawn and writes its
// change straight back, so a change made elsewhere (a shortcut, an automation request, an undo) shows
// at the next frame. The bar keeps nothing between frames: even the Move tool's keep-proportions chain is
// the view's setting, which its handle drags follow too.
// Tool settings record no history; only the Move tool's transform boxes and flips, the gradient's Apply
// and Apply Crop change the document, each through an operation of the view that records one step.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/LayerText.h"
#include "core/model/TextKey.h"
#include "shell/platform/FontFamilyName.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;
class Sheet;

// What the mesh warp, liquify and text controls reach besides the view: the text style shown and its
// change (which restyles the edit box's selection or the chosen text layers), reseeding an open mesh
// from a style, clearing a liquify session's distortion, the installed font families and the text warp
// sheet. Each is optional; without one the controls use the view's own operations and text warp sheet,
// and the font list is empty. The window gives the families; tests stand in for the rest.
struct OptionsBarServices {
    std::function<LayerText()> ShownTextStyle;
    std::function<void(const std::function<LayerText(const LayerText&)>&)> ChangeTextStyle;
    std::function<bool()> ChosenLiveText;
    std::function<void(const TextWarp&)> SetMeshStyle;
    std::function<void()> ResetLiquify;
    // The families with names in the interface language (`korean`); computed once per language.
    std::function<std::vector<FontFamilyName>(bool korean)> Families;
    std::function<std::shared_ptr<Sheet>()> MakeTextWarpSheet;
};

// Where the next control of the bar's row goes.
struct RowCursor {
    double X = 0;
    double Top = 0;
    double Height = 0;
};

class OptionsBar {
public:
    // One segment of a labelled row: its text, whether it is the chosen one, and its action.
    struct SegmentOption {
        std::string Text;
        bool Chosen = false;
        Ui::Action Click;
    };

    OptionsBar(Chrome& chrome, CanvasView& view) : chrome_(chrome), view_(view) {}

    void Draw(Ui& ui, const Rect& bar);
    // The mouse wheel over the bar while its controls run past the window's edge: the row moves sideways
    // (a notch towards the person, a negative count, shows what lies to the right). False elsewhere, or
    // when everything fits.
    bool Scroll(const Point& p, double notches);
    // How far the row is moved to the left, and how far it runs past the bar in the last frame (0 when it
    // fits), in window pixels.
    double Offset() const { return offset_; }
    double Overflow() const { return overflow_; }
    void SetServices(OptionsBarServices services) { services_ = std::move(services); }

    void LiquifyControls(Ui& ui, RowCursor& row);
    void WarpControls(Ui& ui, RowCursor& row);
    void TextControls(Ui& ui, RowCursor& row);
    // A warp style's name; None is "Custom".
    static std::string WarpStyleName(TextWarpStyle style);
    // The chain between the width and height fields; the view keeps it, since its handle drags follow it.
    bool KeepProportions() const;
    void SetKeepProportions(bool on);

    // The rectangle (X, Top, w, Height), then X moves on by w + 18.
    static Rect Next(Ui& ui, RowCursor& row, double w);
    // A muted label and a row of segments; advances x.
    static void Segment(Ui& ui, double& x, double top, double height, std::string_view label,
                        std::span<const SegmentOption> options);
    // A button as wide as its text + 24.
    static void WordButton(Ui& ui, RowCursor& row, TextKey key, Ui::Action click, bool accent, bool enabled = true);
    // A mode's shown name: the text without "&", cut before "(" and trimmed.
    static std::string ModeName(std::string_view text);
    // The name of a transform handle mode, as its drop-down and pop-up list show it.
    static std::string TransformModeName(TransformHandleMode mode);

private:
    void SelectionControls(Ui& ui, RowCursor& row);
    void MoveControls(Ui& ui, RowCursor& row);
    void TransformModeButton(Ui& ui, const Rect& r);
    void MarqueeControls(Ui& ui, RowCursor& row);
    void WandControls(Ui& ui, RowCursor& row);
    void BrushControls(Ui& ui, RowCursor& row, const Rect& bar);
    void GradientControls(Ui& ui, RowCursor& row);
    void ShapeControls(Ui& ui, RowCursor& row);
    void CropControls(Ui& ui, RowCursor& row, const Rect& bar);
    // A labelled number field: label, field "transform <label>" with 2 decimals, unit.
    void Box(Ui& ui, RowCursor& row, const std::string& label, bool untrackedLabel, double value, double width,
             std::function<void(double)> commit, std::string_view unit);
    void Slider(Ui& ui, RowCursor& row, double width, TextKey label, double fraction, const std::string& valueText,
                std::function<void(double)> set);
    void Check(Ui& ui, RowCursor& row, double width, TextKey label, bool on, Ui::Action toggle);

    LayerText ShownTextStyle() const;
    void ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f);
    void SetMeshStyle(const TextWarp& warp);
    void TextBox(Ui& ui, RowCursor& row, TextKey label, double value, int32_t digits, double width, std::string_view unit,
                 std::function<void(double)> commit);

    void Controls(Ui& ui, RowCursor& row, const Rect& bar);
    void ScrollButtons(Ui& ui, const Rect& bar);

    Chrome& chrome_;
    CanvasView& view_;
    OptionsBarServices services_;
    // The sideways scroll of a row too long for the window (longer interface texts, a narrow window):
    // without it the controls past the edge could not be reached at all.
    std::optional<Rect> bar_;
    double scale_ = 1;
    double offset_ = 0;
    double overflow_ = 0;
    // What the row showed last (tool, liquify, mesh warp): another row starts unscrolled.
    int32_t rowKind_ = -1;
};

}  // namespace ormolite::shell
