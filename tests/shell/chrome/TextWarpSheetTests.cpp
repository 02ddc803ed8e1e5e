/*
 * Tests the Warp Text sheet inside PanelsFixture, on a 400 × 200 document with white paper and a
 * live text layer that is chosen while the text tool is active, so the options bar shows the Warp
 * button that opens the sheet. Helpers find the sheet among the chrome's open sheets. They choose
 * a style by setting the fake host's popup answer and then clicking the current style's name, and
 * they type into numeric fields by id before committing. The tests follow the layer's warp record,
 * the text style that new text takes, and the history's entries and depth through choosing,
 * accepting, cancelling and text editing.
 */
#include "shell/chrome/TextWarpSheet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/model/Localizer.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::PixelLayer;

// A live text layer on white paper, and the text tool's Warp button that opens the sheet.
class TextWarpSheetTest : public testing::PanelsFixture {
protected:
    // Id of the text layer placed in SetUp.
    Guid text;

    void SetUp() override {
        PanelsFixture::SetUp();
        OpenDocument(400, 200, {PixelLayer("Paper", 400, 200, Rgba::White())});
        // The style is set before placing, so the placed layer gets this font and size.
        View->ChangeTextStyle([](const LayerText& t) { return t.WithFont("Test Sans").WithSize(40); });
        const std::optional<Guid> placed = View->PlaceText({20, 100}, "Warp me");
        ASSERT_TRUE(placed);
        text = *placed;
        View->Choose(text);
        View->SetTool(CanvasTool::Text);
        Draw();
    }
    TextWarpSheet* Open() {
        // Looks the button up by its English label, so the frame must be drawn in English for the
        // lookup to find it.
        ClickText(std::string(Localizer::Text(TextKey::ButtonWarp, Language::English)));
        return Sheet();
    }
    TextWarpSheet* Sheet() {
        // Returns the first open TextWarpSheet, or null once it has been accepted or cancelled.
        for (const auto& s : TheChrome().OpenSheets())
            if (auto* w = dynamic_cast<TextWarpSheet*>(s.get())) return w;
        return nullptr;
    }
    void ClickText(const std::string& shown) {
        const testing::PaintCall* call = Painter.TextCall(shown);
        ASSERT_NE(call, nullptr) << shown;
        Click({call->area.X + call->area.Width / 2, call->area.Y + call->area.Height / 2});
        Draw();
    }
    void Choose(TextWarpStyle style) {
        // The popup answer is the style's enum value. That matches its index in the list because
        // Styles keeps enum order, as the names test checks.
        Host.popupAnswer = static_cast<int32_t>(style);
        ClickText(std::string(Localizer::Text(TextWarpSheet::Name(Sheet()->Current().Style), Language::English)));
    }
    void TypeInto(const std::string& id, const std::string& typed) {
        Ui& ui = TheChrome().Toolkit();
        ui.Focus(id, "");
        // Each ASCII byte is sent as one UTF-16 unit, then the field is committed and a frame
        // drawn.
        for (const char c : typed) ui.Char(static_cast<char16_t>(c));
        ui.CommitFocus();
        Draw();
    }
    // Assumes the chosen layer is still a text layer.
    const std::optional<TextWarp>& Warp() { return Layer(text)->Text->Warp; }
};

TEST(TextWarpSheetNames, EveryStyleHasItsNameAndTheListHasFiveGroups) {
    // Styles holds every enum value once, in enum order.
    ASSERT_EQ(TextWarpSheet::Styles.size(), EnumCount<TextWarpStyle>);
    for (size_t i = 0; i < TextWarpSheet::Styles.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(TextWarpSheet::Styles[i]), i);
    const char* names[] = {"None",   "Arc",  "Arc Lower", "Arc Upper", "Arch",    "Bulge",   "Shell Lower", "Shell Upper",
                           "Flag",   "Wave", "Fish",      "Rise",      "Fisheye", "Inflate", "Squeeze",     "Twist"};
    for (size_t i = 0; i < TextWarpSheet::Styles.size(); ++i)
        EXPECT_EQ(Localizer::Text(TextWarpSheet::Name(TextWarpSheet::Styles[i]), Language::English), names[i]);
    // A value outside the enum falls back to the None name.
    EXPECT_EQ(TextWarpSheet::Name(static_cast<TextWarpStyle>(99)), TextKey::WarpNone);
}

TEST_F(TextWarpSheetTest, EachStyleChosenWarpsTheLayerAndNoneRemovesTheWarp) {
    const PixelBufferPtr flat = Layer(text)->Image;
    TextWarpSheet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Title(), "Warp Text");
    EXPECT_EQ(sheet->Width(), 420);
    EXPECT_TRUE(Drawn("None"));
    EXPECT_FALSE(Drawn("Bend"));
    // While the sheet is open the history holds a pending step named "Text Style".
    EXPECT_EQ(View->History().PendingName().DisplayText(), "Text Style");

    // Goes through the styles in order from index 1, so the style chosen just before each pick is
    // at index i - 1.
    for (size_t i = 1; i < TextWarpSheet::Styles.size(); ++i) {
        const TextWarpStyle style = TextWarpSheet::Styles[i];
        SCOPED_TRACE(static_cast<int>(style));
        Choose(style);
        ASSERT_EQ(Host.lastPopupItems.size(), 16u);
        EXPECT_TRUE(Host.lastPopupItems[i - 1].Checked) << "the style before the choice";
        // Separators before items 0, 3, 7 and 10 split the 16 items into five groups.
        EXPECT_EQ(Host.lastPopupSeparators, (std::vector<int32_t>{0, 3, 7, 10}));
        // A fresh style gets bend 50 and both distortions 0, both on the layer and in the style
        // for new text.
        EXPECT_EQ(Warp(), (TextWarp{style, 50, 0, 0}));
        EXPECT_EQ(View->Settings().TextStyle.Warp, (TextWarp{style, 50, 0, 0}));
        EXPECT_NE(Layer(text)->Image, flat) << "the layer is rendered again";
        EXPECT_TRUE(Drawn("Bend"));
        EXPECT_TRUE(Drawn("Horizontal Distortion"));
        EXPECT_TRUE(Drawn("Vertical Distortion"));
    }
    // The previous choice is checked in the list.
    Choose(TextWarpStyle::Arc);
    // After the loop the last style, Twist at index 15, is the current one.
    EXPECT_TRUE(Host.lastPopupItems[15].Checked);
    TypeInto("Bend", "-30");
    // 150 is clamped to 100, and 12.6 rounds to 13.
    TypeInto("Horizontal Distortion", "150");
    TypeInto("Vertical Distortion", "12.6");
    EXPECT_EQ(Warp(), (TextWarp{TextWarpStyle::Arc, -30, 100, 13}));
    // None keeps no warp record, yet the sheet keeps the values for the next style.
    Choose(TextWarpStyle::None);
    EXPECT_FALSE(Warp());
    EXPECT_FALSE(View->Settings().TextStyle.Warp);
    EXPECT_FALSE(Drawn("Bend"));
    Choose(TextWarpStyle::Flag);
    EXPECT_EQ(Warp(), (TextWarp{TextWarpStyle::Flag, -30, 100, 13}));
    // A dismissed list changes nothing.
    Host.popupAnswer = -1;
    ClickText("Flag");
    EXPECT_EQ(Warp()->Style, TextWarpStyle::Flag);
    // Cancelled so the test ends with no sheet left open.
    TheChrome().Cancel(*sheet);
}

TEST_F(TextWarpSheetTest, AcceptRecordsOneTextStyleStep) {
    const size_t steps = View->History().UndoEntries().size();
    const CanvasDocumentPtr before = View->Document();
    TextWarpSheet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    Choose(TextWarpStyle::Bulge);
    TypeInto("Bend", "70");
    TheChrome().Accept(*sheet);
    Draw();
    EXPECT_EQ(Sheet(), nullptr);
    // Accepting closes the pending step: the depth returns to 0 and exactly one undo entry is
    // added.
    EXPECT_EQ(View->History().Depth(), 0);
    ASSERT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_EQ(UndoName(), "Text Style");
    EXPECT_EQ(Warp(), (TextWarp{TextWarpStyle::Bulge, 70, 0, 0}));
    View->Undo();
    // Undo brings back a document equal in value to the one from before the sheet opened.
    EXPECT_EQ(*View->Document(), *before);

    // Accepted without a change: nothing recorded.
    View->Redo();
    const size_t now = View->History().UndoEntries().size();
    sheet = Open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Current(), (TextWarp{TextWarpStyle::Bulge, 70, 0, 0}));
    EXPECT_TRUE(Drawn("Bulge"));
    TheChrome().Accept(*sheet);
    EXPECT_EQ(View->History().UndoEntries().size(), now);
}

TEST_F(TextWarpSheetTest, CancelRestoresTheLayerAndTheStyleForNewText) {
    // The chosen layer has an Arc; new text gets no warp. Cancel puts each back as it was.
    View->ChangeTextStyle([](const LayerText& t) { return t.WithWarp(TextWarp{TextWarpStyle::Arc, 20, 0, 0}); });
    View->ChangeSettings([](ToolSettings& s) { s.TextStyle = s.TextStyle.WithWarp(std::nullopt); });
    const CanvasDocumentPtr before = View->Document();
    const LayerText newText = View->Settings().TextStyle;
    const size_t steps = View->History().UndoEntries().size();
    Draw();
    TextWarpSheet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Starting(), (TextWarp{TextWarpStyle::Arc, 20, 0, 0}));
    EXPECT_TRUE(Drawn("Arc"));
    EXPECT_TRUE(Drawn("20"));
    Choose(TextWarpStyle::Twist);
    TypeInto("Bend", "-90");
    Choose(TextWarpStyle::None);
    Choose(TextWarpStyle::Wave);
    TheChrome().Cancel(*sheet);
    Draw();
    EXPECT_EQ(Sheet(), nullptr);
    // This compares the document pointers themselves, unlike the value comparison after Undo
    // above.
    EXPECT_EQ(View->Document(), before);
    // Cancel restores the warp-free style for new text as well as the layer's Arc.
    EXPECT_EQ(View->Settings().TextStyle, newText);
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
    EXPECT_EQ(View->History().Depth(), 0);
}

TEST_F(TextWarpSheetTest, NewTextAfterAWarpIsWarpedAlikeAndItsWarpButtonIsLit) {
    // The warp set on the chosen layer is the current style's too, and new text gets the current style:
    // the new layer's own settings carry the warp, and the options bar shows it as set.
    TextWarpSheet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    Choose(TextWarpStyle::Arc);
    TheChrome().Accept(*sheet);
    // Text placed after the accept carries the accepted warp, bend 50 included.
    const std::optional<Guid> added = View->PlaceText({20, 40}, "Next");
    ASSERT_TRUE(added);
    EXPECT_EQ(Layer(*added)->Text->Warp, (TextWarp{TextWarpStyle::Arc, 50, 0, 0}));
    View->Choose(*added);
    Draw();
    const testing::PaintCall* button = Painter.TextCall(Localizer::Text(TextKey::ButtonWarp, Language::English));
    ASSERT_NE(button, nullptr);
    // The button counts as lit when an AccentDim fill covers the point just inside its top-left
    // corner.
    const auto lit = std::find_if(Painter.calls.begin(), Painter.calls.end(), [&](const testing::PaintCall& call) {
        return call.kind == testing::PaintCall::Fill && call.area.Contains({button->area.X + 1, button->area.Y + 1}) &&
               call.colour == Ui::AccentDim;
    });
    EXPECT_NE(lit, Painter.calls.end());

    // With the warp taken off again (None), the next new text is straight.
    sheet = Open();
    ASSERT_NE(sheet, nullptr);
    Choose(TextWarpStyle::None);
    TheChrome().Accept(*sheet);
    const std::optional<Guid> straight = View->PlaceText({20, 160}, "Straight");
    ASSERT_TRUE(straight);
    EXPECT_FALSE(Layer(*straight)->Text->Warp);
}

TEST_F(TextWarpSheetTest, WhileTextIsEditedTheChangesBelongToTheEdit) {
    ASSERT_TRUE(View->BeginTextEdit(text));
    // The depth is taken after BeginTextEdit. Opening and accepting the sheet leave it unchanged,
    // and only EndTextEdit(true) brings it back to 0.
    const int32_t depth = View->History().Depth();
    Draw();
    TextWarpSheet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(View->History().Depth(), depth);
    Choose(TextWarpStyle::Rise);
    TheChrome().Accept(*sheet);
    EXPECT_EQ(View->History().Depth(), depth);
    View->EndTextEdit(true);
    EXPECT_EQ(View->History().Depth(), 0);
    EXPECT_EQ(Warp()->Style, TextWarpStyle::Rise);
}

}  // namespace
}  // namespace ormolite::shell
