/*
 * Exercises the layer style sheet on a two-layer document whose first layer, and optionally both,
 * is chosen before the sheet opens in the chrome. Effects are switched on through the sheet's
 * toggle methods and edited by focusing a field by its id, typing and committing, then read back
 * from the layer in the current document. The tests check that edits reach the document at once
 * without an undo step, that Accept records a single "Layer Style" step, that Cancel restores the
 * document exactly, and that cancelling a nested colour sheet puts the effect's colour back.
 */
#include "shell/chrome/LayerStyleSheet.h"

#include <gtest/gtest.h>

#include "shell/chrome/ColourSheet.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::PixelLayer;

class LayerStyleSheetTest : public testing::PanelsFixture {
protected:
    std::vector<Guid> ids;
    std::shared_ptr<LayerStyleSheet> sheet;

    // With both set, the second layer is added to the choice as well, so every edit must reach two
    // layers.
    void Open(bool both = false) {
        ids = OpenDocument(100, 100, {PixelLayer("a", 10, 10), PixelLayer("b", 10, 10)});
        View->Choose(ids[0]);
        if (both) View->ClickLayer(ids[1], true, false, ids);
        sheet = std::make_shared<LayerStyleSheet>(*View, TheChrome());
        TheChrome().Open(sheet);
        Draw();
    }
    // Types into a field of the sheet by its id and commits it, as a click elsewhere would.
    void TypeInto(const std::string& id, const std::string& text) {
        Ui& ui = TheChrome().Toolkit();
        ui.Focus(id, "");
        for (const char c : text) ui.Char(static_cast<char16_t>(c));
        ui.CommitFocus();
        Draw();
    }
    int32_t Count(const std::string& text) const {
        int32_t n = 0;
        // Counts the recorded text calls whose text matches exactly, adding one per matching call,
        // so after a Draw it tells how many times a label was painted.
        for (const auto& call : Painter.calls) n += call.kind == testing::PaintCall::Text && call.text == text;
        return n;
    }
    std::optional<LayerEffects> EffectsOf(const Guid& id) { return Layer(id)->Effects; }
};

TEST_F(LayerStyleSheetTest, ANewShadowHasItsDefaultsAndAcceptMakesOneStep) {
    Open();
    EXPECT_TRUE(Drawn("Drop Shadow"));
    EXPECT_TRUE(Drawn("Outer Glow"));
    EXPECT_TRUE(Drawn("Stroke"));
    // Only the layers panel's own "Opacity" until an effect is on.
    EXPECT_EQ(Count("Opacity"), 1);
    sheet->ToggleShadow();
    Draw();
    ASSERT_TRUE(EffectsOf(ids[0]) && EffectsOf(ids[0])->Shadow);
    // A freshly toggled shadow equals a default-constructed ShadowEffect.
    EXPECT_EQ(*EffectsOf(ids[0])->Shadow, ShadowEffect{});
    EXPECT_EQ(Count("Opacity"), 2);
    TypeInto("shadow LabelDistance", "42");
    EXPECT_EQ(EffectsOf(ids[0])->Shadow->Distance, 42);
    // The typed distance is already in the document, yet it is not an undo step until the sheet is
    // accepted.
    EXPECT_FALSE(View->CanUndo());
    TheChrome().Accept(*sheet);
    // The toggle and the field edit together make exactly one history entry.
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Layer Style");
    EXPECT_EQ(EffectsOf(ids[0])->Shadow->Distance, 42);
}

TEST_F(LayerStyleSheetTest, CancelLeavesDocumentAndHistoryAsTheyWere) {
    Open();
    const CanvasDocumentPtr before = View->Document();
    sheet->ToggleShadow();
    sheet->ToggleStroke();
    Draw();
    TypeInto("stroke LabelSize", "12");
    TheChrome().Cancel(*sheet);
    // The document is compared by value with the one held before the edits.
    EXPECT_EQ(*View->Document(), *before);
    EXPECT_FALSE(View->CanUndo());
    // Accepting without a change records nothing either.
    sheet = std::make_shared<LayerStyleSheet>(*View, TheChrome());
    TheChrome().Open(sheet);
    TheChrome().Accept(*sheet);
    EXPECT_FALSE(View->CanUndo());
}

TEST_F(LayerStyleSheetTest, EachEffectsFieldsChangeOnlyThatEffect) {
    Open();
    sheet->ToggleShadow();
    sheet->ToggleGlow();
    Draw();
    // Shadow and glow both have an "Opacity" row; typing into the glow's changes the glow. The glow's row
    // is the last "Opacity" drawn; its field starts 100 pixels before the row's right end (424 wide).
    const testing::PaintCall* glowLabel = nullptr;
    for (const auto& call : Painter.calls)
        if (call.kind == testing::PaintCall::Text && call.text == "Opacity") glowLabel = &call;
    ASSERT_NE(glowLabel, nullptr);
    // The field's left edge is the row's right end minus 100, and the click lands 30 inside it;
    // for a label at X = 600 that is x = 954.
    Click({glowLabel->area.X + 424 - 100 + 30, glowLabel->area.Y + 14});
    for (const char c : std::string("30")) TheChrome().Char(static_cast<char16_t>(c));
    TheChrome().Toolkit().CommitFocus();
    Draw();
    // Typing 30 gives 0.3, so this field takes a percentage.
    EXPECT_DOUBLE_EQ(EffectsOf(ids[0])->Glow->Opacity, 0.3);
    // The shadow keeps its default 0.75, so the glow's field touched only the glow.
    EXPECT_DOUBLE_EQ(EffectsOf(ids[0])->Shadow->Opacity, 0.75);
    TypeInto("shadow LabelSize", "0");
    EXPECT_EQ(EffectsOf(ids[0])->Shadow->Size, 0);
    // The glow keeps its size of 10 while the shadow's size goes to 0.
    EXPECT_EQ(EffectsOf(ids[0])->Glow->Size, 10);
    sheet->ToggleStroke();
    Draw();
    TypeInto("stroke LabelSize", "0");
    // A stroke size of 0 is held at 1, unlike the shadow, whose size may be 0.
    EXPECT_EQ(EffectsOf(ids[0])->Stroke->Size, 1);
}

TEST_F(LayerStyleSheetTest, SwitchingAnEffectOffAndOnKeepsItsSettingsOnEveryChosenLayer) {
    Open(true);
    sheet->ToggleGlow();
    Draw();
    TypeInto("glow LabelSpread", "40");
    sheet->ToggleGlow();
    Draw();
    // Switching the glow off keeps the Glow value with Enabled false, so its typed settings
    // survive.
    EXPECT_FALSE(EffectsOf(ids[0])->Glow->Enabled);
    sheet->ToggleGlow();
    // The 40 typed earlier comes back as 0.4 once the glow is on again.
    EXPECT_DOUBLE_EQ(EffectsOf(ids[0])->Glow->Spread, 0.4);
    // The second chosen layer ends up with the same effects as the first.
    EXPECT_EQ(EffectsOf(ids[1]), EffectsOf(ids[0]));
}

TEST_F(LayerStyleSheetTest, CancellingTheColourSheetPutsTheEffectsColourBack) {
    Open();
    sheet->ToggleStroke();
    Draw();
    const auto* label = Painter.TextCall("Color");
    ASSERT_NE(label, nullptr);
    // A click 10 pixels right of the "Color" label, at its vertical middle, opens a colour sheet
    // above the style sheet.
    Click({label->area.X + label->area.Width + 10, label->area.Y + label->area.Height / 2});
    ASSERT_EQ(TheChrome().OpenSheets().size(), 2u);
    auto* picker = dynamic_cast<ColourSheet*>(TheChrome().OpenSheets().back().get());
    ASSERT_NE(picker, nullptr);
    // The picker's colour reaches the stroke while the picker is still open.
    picker->SetRgb(1, 0, 0);
    EXPECT_EQ(EffectsOf(ids[0])->Stroke->Red, 1);
    TheChrome().Cancel(*picker);
    // Cancelling restores red to 0 and closes only the picker, leaving the style sheet open.
    EXPECT_EQ(EffectsOf(ids[0])->Stroke->Red, 0);
    EXPECT_EQ(TheChrome().OpenSheets().size(), 1u);
}

}  // namespace
}  // namespace ormolite::shell
