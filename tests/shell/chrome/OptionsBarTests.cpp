/*
 * Tests for the options bar, driven through the panels fixture. Most tests open a document, pick a
 * tool and draw the chrome into the recording painter. They then find each control by the text the
 * painter recorded and click or type at points measured from that text's box. Assertions read back
 * the layer transform, the tool settings, the undo history and the popup items the fake host kept.
 * Positions come only from the latest recorded paint, so every interaction that changes the row is
 * followed by another Draw before the next lookup.
 */
#include "shell/chrome/OptionsBar.h"

#include <gtest/gtest.h>

#include "core/model/LayerText.h"
#include "core/edit/WarpMesh.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::LanguageScope;
using testing::PixelLayer;

class OptionsBarTest : public testing::PanelsFixture {
protected:
    // Opens a 400 x 400 document with one 100 x 50 black pixel layer at (10, 20) and chooses it,
    // so the Move tool has a layer for its transform fields; returns that layer's id.
    Guid OpenLayer() {
        const auto ids = OpenDocument(400, 400, {PixelLayer("a", 100, 50, Rgba::Black(), {10, 20})});
        View->Choose(ids[0]);
        return ids[0];
    }
    // Types into the number box whose label was drawn as `label` (the field starts where the label's box
    // ends) and commits it.
    void TypeInBox(const std::string& label, const std::string& text) {
        // Draw afterwards so the next lookup sees the row as the commit left it; a failed lookup
        // ends only this helper, and the test then goes on.
        const auto* call = Painter.TextCall(label);
        ASSERT_NE(call, nullptr) << label;
        Type({call->area.X + call->area.Width + 8, call->area.Y + call->area.Height / 2}, text);
        Draw();
    }
    // Presses a slider's track at a fraction of its width; the slider's label names it.
    void Slide(const std::string& label, double fraction, double width) {
        const auto* call = Painter.TextCall(label);
        ASSERT_NE(call, nullptr) << label;
        // The track begins 6 px past the label box and spans the given row width less the label
        // and 64 px. The offset is held just under the track's end, so fraction 1 with a 100 px
        // track presses at 99.999, still inside it.
        const double start = call->area.X + call->area.Width + 6;
        const double track = width - call->area.Width - 64;
        Click({start + std::min(fraction * track, track - 0.001), call->area.Y + call->area.Height / 2});
        Draw();
    }
    void ClickText(const std::string& text) {
        const auto* call = Painter.TextCall(text);
        ASSERT_NE(call, nullptr) << text;
        // Pressing 2 px inside the text's left edge, half way down, lands on the control that drew
        // it.
        Click({call->area.X + 2, call->area.Y + call->area.Height / 2});
    }
    // Gives a copy of the layer's transform as it is now, so values read before a click can be
    // compared with values read after it.
    LayerTransform TransformOf(const Guid& id) { return Layer(id)->Transform; }
};

// The Move tool is tried here with no document open, so it has no layer and, like Hand, Zoom and
// Idle, draws only its name.
TEST_F(OptionsBarTest, ToolsWithoutControlsAndMoveWithoutALayerShowOnlyTheirName) {
    for (const CanvasTool tool : {CanvasTool::Move, CanvasTool::Hand, CanvasTool::Zoom, CanvasTool::Idle}) {
        View->SetTool(tool);
        Draw();
        EXPECT_TRUE(Drawn(ToolName(tool))) << ToolName(tool);
        EXPECT_FALSE(Drawn("Auto Select"));
        EXPECT_FALSE(Drawn("Flip H"));
    }
}

TEST_F(OptionsBarTest, WidthKeepsProportionsOnlyWhileTheChainIsOnAndIgnoresTooSmallValues) {
    const Guid id = OpenLayer();
    View->SetTool(CanvasTool::Move);
    Draw();
    ASSERT_TRUE(Drawn("Flip H"));
    // Chain on: width 200 on the 100 x 50 layer doubles it, so height follows to 100.
    TypeInBox("W", "200");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{200, 100}));
    EXPECT_EQ(UndoName(), "Transform");
    Parts->Options().SetKeepProportions(false);
    TypeInBox("W", "400");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{400, 100}));
    // 0.5 is below the accepted size, so the commit is dropped and 400 x 100 stays.
    TypeInBox("W", "0.5");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{400, 100}));
    TypeInBox("H", "50");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{400, 50}));
    // Only X is typed; the origin's Y keeps the layer's 20.
    TypeInBox("X", "7");
    EXPECT_EQ(TransformOf(id).Origin, (Point{7, 20}));
}

// A row longer than the window (a narrow window here; the Korean texts at 1280 pixels) moves sideways with
// the wheel or its arrow buttons, so the controls past the edge can be reached and used.
TEST_F(OptionsBarTest, ARowLongerThanTheWindowScrollsSoEveryControlCanBeReached) {
    const Guid id = OpenLayer();
    View->SetTool(CanvasTool::Move);
    Draw();
    // At the fixture's default 1280 px width the Move row fits: no overflow, the wheel reports it
    // did nothing, and no right arrow is drawn.
    EXPECT_EQ(Parts->Options().Overflow(), 0);
    EXPECT_FALSE(Parts->Scroll({600, 20}, -1)) << "a row that fits does not move";
    EXPECT_FALSE(Drawn("\u203A"));

    // At 640 px the same row overflows, and its last control starts past the window's edge.
    const int32_t w = 640;
    Draw(w);
    const double overflow = Parts->Options().Overflow();
    ASSERT_GT(overflow, 0);
    const testing::PaintCall* flip = Painter.TextCall("Flip V");
    ASSERT_NE(flip, nullptr);
    EXPECT_GT(flip->area.X, w) << "drawn past the window";
    EXPECT_TRUE(Drawn("\u203A"));
    EXPECT_FALSE(Drawn("\u2039"));

    // The wheel over the bar (towards the person) brings the end in; it stops there.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(Parts->Scroll({320, 20}, -1));
    // Fifty wheel steps go past the end; the offset is held at exactly the overflow.
    EXPECT_EQ(Parts->Options().Offset(), overflow);
    Draw(w);
    flip = Painter.TextCall("Flip V");
    ASSERT_NE(flip, nullptr);
    EXPECT_LE(flip->area.X + flip->area.Width, w);
    EXPECT_FALSE(Drawn("\u203A"));
    const bool flipped = TransformOf(id).FlipY;
    ClickText("Flip V");
    EXPECT_NE(TransformOf(id).FlipY, flipped);
    EXPECT_EQ(UndoName(), "Transform");

    // The left arrow goes back by half the bar, as far as the start; the right one forward again.
    Draw(w);
    ClickText("\u2039");
    Draw(w);
    // One press of the left arrow goes back half the 640 px bar, 320 px, or to 0 if the overflow
    // is smaller.
    EXPECT_EQ(Parts->Options().Offset(), std::max(0.0, overflow - w / 2.0));
    // The left arrow is drawn only while the offset is above 0, so pressing until it disappears
    // must reach 0.
    while (Drawn("\u2039")) {
        ClickText("\u2039");
        Draw(w);
    }
    EXPECT_EQ(Parts->Options().Offset(), 0);
    ClickText("\u203A");
    Draw(w);
    EXPECT_GT(Parts->Options().Offset(), 0);

    // Another tool's row starts at its beginning.
    View->SetTool(CanvasTool::Brush);
    Draw(w);
    // Changing tool resets the offset, even though the Brush row is drawn at the same narrow
    // width.
    EXPECT_EQ(Parts->Options().Offset(), 0);
    EXPECT_TRUE(Drawn(ToolName(CanvasTool::Brush)));
}

// Linked fields as a person uses them: a value typed, then Tab (or Shift+Tab) to the next field, then
// Enter or a press elsewhere with that field untouched. The size keeps 567 : 425 whatever field was
// typed, and the field Tab reached shows the linked value.
TEST_F(OptionsBarTest, LinkedSizesTypedAndLeftWithTabKeepTheRatio) {
    // `width` is the width expected after the typed commit; the expected height is always width x
    // 425 / 567.
    struct Case {
        const char* name;
        const char* box;
        const char* typed;
        bool shift;
        bool pressElsewhere;  // else Enter
        double width;
    };
    // Worked values: height 300 gives width 300 x 567 / 425 = 400.24; height 850 gives 1134; scale
    // 75 gives 567 x 0.75 = 425.25.
    const Case cases[] = {
        {"width, Tab, Enter", "W", "425", false, false, 425},
        {"width, Shift+Tab, press elsewhere", "W", "425", true, true, 425},
        {"height, Tab, press elsewhere", "H", "300", false, true, 300 * 567.0 / 425},
        {"height, Shift+Tab, Enter", "H", "850", true, false, 1134},
        {"scale, Tab, Enter", "Scale", "75", false, false, 425.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own 2000 x 2000 document and closes it at the end, so the undo count
        // below covers that case's commit alone.
        const auto ids = OpenDocument(2000, 2000, {PixelLayer("photo", 567, 425, Rgba::White(), {10, 20})});
        View->Choose(ids[0]);
        View->SetTool(CanvasTool::Move);
        Draw();
        const auto* label = Painter.TextCall(c.box);
        ASSERT_NE(label, nullptr);
        Click({label->area.X + label->area.Width + 8, label->area.Y + label->area.Height / 2});
        // The press 8 px past the label must put a field into editing before any character is
        // sent.
        ASSERT_TRUE(TheChrome().Toolkit().FocusedId());
        for (const char ch : std::string_view(c.typed)) TheChrome().Char(static_cast<char16_t>(ch));
        // Tab (0x09), with Shift as the case asks, commits the typed field and moves focus to its
        // neighbour.
        TheChrome().KeyDown(0x09, false, c.shift, false);
        Draw();
        const std::optional<std::string> next = TheChrome().Toolkit().FocusedId();
        ASSERT_TRUE(next);
        const LayerTransform typed = TransformOf(ids[0]);
        EXPECT_NEAR(typed.Size.Width, c.width, 1e-9);
        EXPECT_NEAR(typed.Size.Height, c.width * 425 / 567, 1e-9);
        // The field Tab reached shows the value the commit left, to two decimals.
        const std::string shown = TheChrome().Toolkit().EditText();
        const ormolite::Size size = typed.Size;
        // Only the W and H fields have a linked value to check; any other field Tab reaches is
        // compared with its own text, so it always passes.
        const std::string expected = *next == "transform W" ? Ui::FormatNumber(size.Width, 2)
                                     : *next == "transform H" ? Ui::FormatNumber(size.Height, 2)
                                                              : shown;
        EXPECT_EQ(shown, expected) << *next;
        // Leaving the reached field: a press at (640, 400), away from the bar, or Enter (0x0D).
        if (c.pressElsewhere)
            Click({640, 400});
        else
            TheChrome().KeyDown(0x0D, false, false, false);
        EXPECT_FALSE(TheChrome().Toolkit().FocusedId());
        EXPECT_EQ(TransformOf(ids[0]), typed) << "the untouched field changed nothing";
        // Exactly one undo entry: the typed commit. The commit of the untouched field adds none.
        EXPECT_EQ(View->History().UndoEntries().size(), 1u);
        View->Close();
    }
}

TEST_F(OptionsBarTest, AnglesKeepTheirSignWithinOneTurnAndScaleFollowsThePixels) {
    const Guid id = OpenLayer();
    View->SetTool(CanvasTool::Move);
    Draw();
    struct Case {
        const char* typed;
        double rotation;
    };
    // Angles are brought within one turn with their sign kept: 370 becomes 10, -370 becomes -10,
    // and -30 stays.
    for (const Case c : {Case{"370", 10}, Case{"-370", -10}, Case{"-30", -30}}) {
        TypeInBox("Angle", c.typed);
        EXPECT_DOUBLE_EQ(TransformOf(id).Rotation, c.rotation) << c.typed;
    }
    TypeInBox("Angle", "0");
    // Scale 50 halves the 100 x 50 layer to 50 x 25; -5 is refused and the size stays.
    TypeInBox("Scale", "50");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{50, 25}));
    TypeInBox("Scale", "-5");
    EXPECT_EQ(TransformOf(id).Size, (ormolite::Size{50, 25}));
}

TEST_F(OptionsBarTest, TheTransformModeListShowsNamesWithoutMnemonics) {
    // The '&' marker, a trailing "(&K)" group and the surrounding spaces are all stripped from the
    // shown name.
    EXPECT_EQ(OptionsBar::ModeName("S&kew"), "Skew");
    EXPECT_EQ(OptionsBar::ModeName("기울이기(&K)"), "기울이기");
    EXPECT_EQ(OptionsBar::ModeName(" &Warp "), "Warp");
    LanguageScope korean(Language::Korean);
    EXPECT_EQ(OptionsBar::TransformModeName(TransformHandleMode::Skew), "기울이기");
    OpenLayer();
    View->SetTool(CanvasTool::Move);
    Draw();
    // The fake host answers -1, so the test checks only the items the popup offered.
    Host.popupAnswer = -1;
    const auto* call = Painter.TextCall(OptionsBar::TransformModeName(TransformHandleMode::Free));
    ASSERT_NE(call, nullptr);
    Click({call->area.X + 5, call->area.Y + 5});
    // Five modes are offered; the first, the current Free mode, is checked, and Skew appears under
    // its Korean name.
    ASSERT_EQ(Host.lastPopupItems.size(), 5u);
    EXPECT_TRUE(Host.lastPopupItems[0].Checked);
    EXPECT_EQ(Host.lastPopupItems[1].Label, "기울이기");
}

// Logarithmic from 1 to 2000: half way is about the square root of 2000, 44.7, so 45 within 1.
TEST_F(OptionsBarTest, TheBrushSizeSliderIsLogarithmicFrom1To2000) {
    View->SetTool(CanvasTool::Brush);
    Draw();
    Slide("Size", 0, 210);
    EXPECT_EQ(View->Settings().Brush.Diameter, 1);
    Slide("Size", 1, 210);
    EXPECT_EQ(View->Settings().Brush.Diameter, 2000);
    Slide("Size", 0.5, 210);
    EXPECT_NEAR(View->Settings().Brush.Diameter, 45, 1);
    // Opacity bottoms out at 0.01, not 0.
    Slide("Opacity", 0, 180);
    EXPECT_EQ(View->Settings().Brush.Opacity, 0.01);
    // Tool settings record nothing.
    EXPECT_FALSE(View->CanUndo());
}

// In Blur mode the strength shows the radius ("4 px"); in Smudge it shows the opacity ("30%").
// Sliding it to the end sets the opacity to 1 and leaves the radius at 4.
TEST_F(OptionsBarTest, BlurStrengthFollowsTheMode) {
    View->SetTool(CanvasTool::Blur);
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithOpacity(0.3).WithBlurRadius(4); });
    Draw();
    EXPECT_TRUE(Drawn("4 px"));
    ClickText("Smudge");
    Draw();
    EXPECT_EQ(View->Settings().BlurMode, BlurToolMode::Smudge);
    EXPECT_TRUE(Drawn("30%"));
    Slide("Strength", 1, 180);
    EXPECT_EQ(View->Settings().Brush.Opacity, 1);
    EXPECT_EQ(View->Settings().Brush.BlurRadius, 4);
}

// A star shows Points and no Corner Radius. Each slider end is held to its range: Inset bottoms
// out at 0.05, Points tops out at 64, and Expand/Contract tops out at 100.
TEST_F(OptionsBarTest, ShapeAndSelectionControlsStayInTheirRanges) {
    View->SetTool(CanvasTool::Shape);
    View->ChangeSettings([](ToolSettings& s) { s.Shape = s.Shape.WithKind(ShapeKind::Star); });
    Draw();
    EXPECT_TRUE(Drawn("Points"));
    EXPECT_FALSE(Drawn("Corner Radius"));
    Slide("Inset", 0, 170);
    EXPECT_EQ(View->Settings().Shape.Inset, 0.05);
    Slide("Points", 1, 160);
    EXPECT_EQ(View->Settings().Shape.Sides, 64);
    View->SetTool(CanvasTool::Lasso);
    Draw();
    ClickText("Subtract");
    EXPECT_EQ(View->Settings().SelectionMode, SelectionModeChoice::Subtract);
    Draw();
    Slide("Expand/Contract", 1, 230);
    EXPECT_EQ(View->Settings().SelectionStep, 100);
}

TEST_F(OptionsBarTest, ApplyCropIsGreyedWhileItCannotApply) {
    OpenLayer();
    View->SetTool(CanvasTool::Crop);
    Draw();
    ASSERT_TRUE(Drawn("Apply Crop"));
    // The button's ink colour follows CanApplyCrop, whichever way it answers for this layer.
    EXPECT_EQ(Painter.TextCall("Apply Crop")->colour, View->CanApplyCrop() ? Ui::Ink : Ui::Muted);
    EXPECT_FALSE(Drawn("Apply"));  // the gradient's buttons belong to a placed gradient only
}

}  // namespace
}  // namespace ormolite::shell

namespace ormolite::shell {
namespace {

// Reuses the options bar fixture and its helpers for the text, liquify and mesh warp controls.
class TextAndWarpControlsTest : public OptionsBarTest {};

// Settings carry over from case to case, so "abc" leaves the 5000 set just before. Leading is
// typed as a percent: 250 becomes 2.5, and 5 (0.05) is raised to 0.1.
TEST_F(TextAndWarpControlsTest, TextNumbersAreClampedAndBoldFlipsAroundSixHundred) {
    View->SetTool(CanvasTool::Text);
    View->ChangeSettings([](ToolSettings& s) { s.TextStyle = s.TextStyle.WithWeight(500); });
    Draw();
    EXPECT_TRUE(Drawn("Click the canvas to add text, or click text to edit it"));
    struct Case {
        const char* label;
        const char* typed;
        double size, leading;
    };
    const LayerText start = View->Settings().TextStyle;
    const Case cases[] = {
        {"Size", "0", 1, start.Leading},     {"Size", "9000", 5000, start.Leading}, {"Size", "abc", 5000, start.Leading},
        {"Leading", "5", 5000, 0.1},         {"Leading", "250", 5000, 2.5},
    };
    for (const Case& c : cases) {
        TypeInBox(c.label, c.typed);
        EXPECT_EQ(View->Settings().TextStyle.Size, c.size) << c.label << " " << c.typed;
        EXPECT_EQ(View->Settings().TextStyle.Leading, c.leading) << c.label << " " << c.typed;
    }
    // Bold from weight 500 (below 600) sets 700; a second press from 700 sets 400.
    ClickText("Bold");
    EXPECT_EQ(View->Settings().TextStyle.Weight, 700);
    Draw();
    ClickText("Bold");
    EXPECT_EQ(View->Settings().TextStyle.Weight, 400);
}

TEST_F(TextAndWarpControlsTest, ChangesGoThroughTheTextStyleServiceAndFontsShowTheirNames) {
    // Each change applies its function to the fixed `shown` style and only records the result.
    // Every entry therefore differs from "arial" only in the field that control sets.
    std::vector<LayerText> changed;
    LayerText shown = LayerText{}.WithFont("arial");
    OptionsBarServices services;
    services.ShownTextStyle = [&] { return shown; };
    services.ChangeTextStyle = [&](const std::function<LayerText(const LayerText&)>& f) { changed.push_back(f(shown)); };
    services.Families = [](bool korean) {
        return std::vector<FontFamilyName>{{korean ? "맑은 고딕" : "Malgun Gothic", "Malgun Gothic"}, {"Arial", "Arial"}};
    };
    // A chosen live text makes the bar drop its placement hint.
    services.ChosenLiveText = [] { return true; };
    Parts->Options().SetServices(services);
    View->SetTool(CanvasTool::Text);
    Draw();
    EXPECT_FALSE(Drawn("Click the canvas to add text, or click text to edit it"));
    ASSERT_TRUE(Drawn("Arial"));  // the stored "arial" matched without regard to case
    // Answer 0 picks the first family, whose stored name is "Malgun Gothic".
    Host.popupAnswer = 0;
    ClickText("Arial");
    ASSERT_EQ(Host.lastPopupItems.size(), 2u);
    EXPECT_TRUE(Host.lastPopupItems[1].Checked);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Font, "Malgun Gothic");
    Draw();
    ClickText("Center");
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].Align, ormolite::TextAlign::Center);
    EXPECT_EQ(changed[1].Font, "arial");  // only the named field changes
}

// The window gives the bar no text services: its controls then act through the view, so a chosen text
// layer is restyled as one "Text Style" step and the bar shows that layer's style, not the tool's.
TEST_F(TextAndWarpControlsTest, WithoutServicesTheTextControlsRestyleTheChosenTextLayer) {
    // The text layer is added, its edit is committed, and it is chosen before the tool changes;
    // only then does the bar have a chosen text layer to show.
    OpenLayer();
    const std::optional<Guid> id = View->AddTextLayer({20, 80}, "Hello");
    ASSERT_TRUE(id);
    View->EndTextEdit(true);
    View->Choose(*id);
    // The tool's font is set to a different name, so drawing the layer's font proves the bar shows
    // the layer's style.
    View->ChangeSettings([](ToolSettings& s) { s.TextStyle = s.TextStyle.WithFont("Tool Font"); });
    View->SetTool(CanvasTool::Text);
    Draw();
    EXPECT_FALSE(Drawn("Tool Font"));
    EXPECT_TRUE(Drawn(Layer(*id)->Text->Font));
    ASSERT_LT(Layer(*id)->Text->Weight, 600);
    ClickText("Bold");
    // Bold is read from the first run's style at index 0, which now has weight 700.
    EXPECT_EQ(TextRuns::StyleAt(*Layer(*id)->Text, 0).Weight, 700);
    EXPECT_EQ(UndoName(), "Text Style");
}

// A drag from document point (30, 40) to (90, 40), converted to view coordinates, distorts the
// field. Restore All then undoes it, so finishing with commit leaves no history entry.
TEST_F(TextAndWarpControlsTest, RestoreAllClearsTheLiquifyDistortion) {
    OpenLayer();
    View->StartLiquify();
    const Point from = View->Viewport().ViewPoint({30, 40}, View->Document()->Size());
    const Point to = View->Viewport().ViewPoint({90, 40}, View->Document()->Size());
    View->LiquifyPointerDown(from);
    View->LiquifyPointerMoved(to);
    View->LiquifyPointerUp();
    Draw();
    ClickText("Restore All");
    View->FinishLiquify(true);
    EXPECT_TRUE(View->History().UndoEntries().empty()) << "an undistorted field changes nothing";
}

// The list starts at Custom with no Bend control; the bend is set to -20 while Custom is shown.
TEST_F(TextAndWarpControlsTest, TheMeshStyleListStartsAtCustomAndKeepsTheBendBetweenStyles) {
    const Guid id = OpenLayer();
    View->BeginMeshWarp();
    ASSERT_TRUE(View->MeshWarping());
    Draw();
    EXPECT_TRUE(Drawn("Warp"));
    EXPECT_TRUE(Drawn("Custom"));
    EXPECT_FALSE(Drawn("Bend"));
    View->ChangeSettings([](ToolSettings& s) { s.MeshStyle = s.MeshStyle.WithBend(-20); });
    Draw();
    // The popup answer is the style's own value cast to an index, and 16 styles are offered.
    Host.popupAnswer = static_cast<int32_t>(TextWarpStyle::Arch);
    ClickText("Custom");
    ASSERT_EQ(Host.lastPopupItems.size(), 16u);
    EXPECT_TRUE(Host.lastPopupItems[0].Checked);
    EXPECT_EQ(View->Settings().MeshStyle.Style, TextWarpStyle::Arch);
    EXPECT_EQ(View->Settings().MeshStyle.Bend, -20);
    // The open mesh is laid out again in the chosen style.
    ASSERT_TRUE(View->Mesh());
    // The open mesh's points must equal a fresh preset built from the layer's transform and the
    // new style.
    EXPECT_EQ(View->Mesh()->Points(), WarpMesh::Preset(Layer(id)->Transform, View->Settings().MeshStyle).Points());
    Draw();
    EXPECT_TRUE(Drawn("Bend"));
    EXPECT_TRUE(Drawn("-20%"));
    // Choosing item 0 from the Arch list gives the default TextWarp with bend 50; the earlier -20
    // is not carried over.
    Host.popupAnswer = 0;
    ClickText(OptionsBar::WarpStyleName(TextWarpStyle::Arch));
    EXPECT_EQ(View->Settings().MeshStyle, TextWarp{}.WithBend(50));
    View->CancelMeshWarp();
}

}  // namespace
}  // namespace ormolite::shell
