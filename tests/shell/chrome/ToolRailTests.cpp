/*
 * Tests the tool rail inside PanelsFixture: tooltips in English and Korean, choosing a tool with a
 * click, wheel scrolling of a rail too short for its buttons, and the foreground swatch opening a
 * colour sheet that applies changes live. The positions assume scale 1 and no scroll: buttons are
 * 36 DIP squares at x 6, the first one starting at y 42 + 8, with a 38 DIP step.
 */
#include "shell/chrome/ToolRail.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/chrome/ColourSheet.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::LanguageScope;
using testing::PaintCall;

class ToolRailTest : public testing::PanelsFixture {
protected:
    bool HasTooltip(const std::string& tip) {
        const auto& tips = TheChrome().Toolkit().Tooltips();
        return std::find(tips.begin(), tips.end(), tip) != tips.end();
    }
    // Tool button i of the rail at scale 1 with no scroll.
    static Point ButtonCentre(int32_t i) { return {24, 42 + 8 + 38.0 * i + 18}; }
};

TEST_F(ToolRailTest, TooltipsNameEachToolWithItsLetterInBothLanguages) {
    struct Case {
        Language language;
        std::vector<std::string> tips;
    };
    const Case cases[] = {
        {Language::English, {"Move Tool (V)", "Crop Tool (C)", "Brush Tool (B)", "Zoom Tool (Z)"}},
        {Language::Korean, {"이동 도구 (V)"}},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        Draw(1280, 820);
        for (const std::string& tip : c.tips) EXPECT_TRUE(HasTooltip(tip)) << tip;
    }
    Draw(1280, 820);
    int32_t marquees = 0, lassos = 0;
    for (const std::string& tip : TheChrome().Toolkit().Tooltips()) {
        // Two tools share M and two share L, the marquees and the lassos.
        marquees += tip.ends_with("(M)");
        lassos += tip.ends_with("(L)");
    }
    EXPECT_EQ(marquees, 2);
    EXPECT_EQ(lassos, 2);
    // The rail holds 18 tools.
    EXPECT_EQ(RailTools.size(), 18u);
}

TEST_F(ToolRailTest, AButtonChoosesItsToolAndTheCurrentOneIsDrawnOn) {
    Draw(1280, 820);
    Click(ButtonCentre(7));  // Brush
    EXPECT_EQ(View->Tool(), CanvasTool::Brush);
    Draw(1280, 820);
    // The box of button 7, the same box ButtonCentre(7) points into.
    const Rect box{6, 42 + 8 + 38.0 * 7, 36, 36};
    bool on = false;
    for (const PaintCall& call : Painter.calls)
        on = on || (call.kind == PaintCall::Fill && call.area == box && call.colour == Ui::AccentDim);
    EXPECT_TRUE(on);
}

TEST_F(ToolRailTest, TheWheelScrollsAShortRailOneButtonPerNotchWithinItsContent) {
    // A 400-DIP rail: window height 468.
    Draw(1280, 468);
    ToolRail& rail = Parts->Rail();
    // -1 is one notch down, which moves the rail by one 38 DIP button.
    EXPECT_TRUE(Parts->Scroll({20, 100}, -1));
    Draw(1280, 468);
    EXPECT_DOUBLE_EQ(rail.Offset(), 38);
    for (int i = 0; i < 20; ++i) Parts->Scroll({20, 100}, -1);
    Draw(1280, 468);
    // Twenty more notches stop at 352, where the content ends, and twenty notches up bring the
    // offset back to 0.
    EXPECT_DOUBLE_EQ(rail.Offset(), 352);
    for (int i = 0; i < 20; ++i) Parts->Scroll({20, 100}, 1);
    Draw(1280, 468);
    EXPECT_DOUBLE_EQ(rail.Offset(), 0);
    // Off the rail the wheel is not the rail's.
    EXPECT_FALSE(rail.Scroll({600, 300}, 1));
    // A tall rail never scrolls, and shows the swatches.
    Draw(1280, 820);
    Parts->Scroll({20, 100}, -3);
    Draw(1280, 820);
    EXPECT_DOUBLE_EQ(rail.Offset(), 0);
    EXPECT_TRUE(HasTooltip("Foreground Color"));
    // A short rail has no room for them.
    Draw(1280, 468);
    // The swatches' tooltip is present at height 820 and absent at 468.
    EXPECT_FALSE(HasTooltip("Foreground Color"));
}

TEST_F(ToolRailTest, TheForegroundSwatchPicksLiveAndCancelPutsTheColourBack) {
    OpenDocument(100, 100, {testing::PixelLayer("a", 10, 10)});
    View->SetForegroundColor({10, 20, 30, 0});
    Draw(1280, 820);
    // The swatch is drawn opaque, whatever the colour's alpha.
    bool opaque = false;
    for (const PaintCall& call : Painter.calls)
        opaque = opaque || (call.kind == PaintCall::Fill && call.colour == Colour{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1});
    EXPECT_TRUE(opaque);
    // The swatch row starts 12 DIP below the last of the 18 buttons, and the click lands a few DIP
    // inside it.
    const double t = 42 + 8 + 18 * 38.0 + 12;
    Click({6 + 2 + 5, t + 5});
    ASSERT_EQ(TheChrome().OpenSheets().size(), 1u);
    auto* sheet = dynamic_cast<ColourSheet*>(TheChrome().OpenSheets().back().get());
    ASSERT_NE(sheet, nullptr);
    sheet->SetRgb(0.5, 0.5, 0.5);
    // 0.5 of 255 is 127.5, which shows as 128, and the view's colour changes before the sheet is
    // accepted.
    EXPECT_EQ(View->ForegroundColor(), (Rgba{128, 128, 128, 255}));
    TheChrome().Cancel(*sheet);
    EXPECT_EQ(View->ForegroundColor(), (Rgba{10, 20, 30, 255}));
    EXPECT_TRUE(TheChrome().OpenSheets().empty());
}

}  // namespace
}  // namespace ormolite::shell
