/*
 * Tests the document tab strip above the canvas using the panels fixture. Each test opens
 * documents into the view, draws a frame, and then reads the strip's tab boxes, free area, drop
 * destinations and drawn titles. Boxes and drawn text come from the last frame, so a Draw is
 * needed after each change to the view. The numbers rely on the canvas area starting at x 48, y 42
 * and being 968 wide, with tabs 29 high.
 */
#include "shell/chrome/DocumentTabs.h"

#include <gtest/gtest.h>

#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::PixelLayer;

class DocumentTabsTest : public testing::PanelsFixture {
protected:
    void OpenNamed(const std::string& name) {
        // Every document is 50 by 50 with one small pixel layer; the name passed here is the title
        // the tab draws.
        EXPECT_TRUE(View->Open(testing::MakeDocument(50, 50, {PixelLayer("a", 5, 5)}), std::nullopt, name, false));
    }
    // Each box pairs a tab index with its rectangle from the last drawn frame.
    const std::vector<std::pair<int32_t, Rect>>& Boxes() { return Parts->Tabs().TabBoxes(); }
};

TEST_F(DocumentTabsTest, WidthsStayWithin96And220) {
    OpenNamed("a");
    OpenNamed(std::string(100, 'w'));
    Draw();
    ASSERT_EQ(Boxes().size(), 2u);
    // A one-letter name still gets the 96-pixel minimum; the 100-character name is held to 220.
    EXPECT_EQ(Boxes()[0].second, (Rect{48, 42, 96, 29}));
    EXPECT_EQ(Boxes()[1].second.Width, 220);
    // The strip is the canvas area's width; the free part starts after the last tab.
    EXPECT_EQ(Parts->Tabs().FreeStrip(), (Rect{48 + 96 + 220, 42, 968 - 316, 29}));
}

TEST_F(DocumentTabsTest, AnEditMarksTheTitleAndSavingOrUndoingClearsIt) {
    OpenNamed("doc");
    Draw();
    EXPECT_TRUE(Drawn("doc"));
    View->AddLayer();
    Draw();
    EXPECT_TRUE(Drawn("doc *"));
    View->Undo();
    Draw();
    EXPECT_TRUE(Drawn("doc"));
    View->AddLayer();
    Draw();
    EXPECT_TRUE(Drawn("doc *"));
    // Saving retitles the tab to the file's stem ("saved" from "/tmp/saved.orml") and clears the
    // edit mark.
    View->MarkSaved("/tmp/saved.orml");
    Draw();
    EXPECT_TRUE(Drawn("saved"));
    EXPECT_FALSE(Drawn("saved *"));
}

TEST_F(DocumentTabsTest, TabsThatDoNotFitAreLeftOutAndDropsLandWhereTheyWereDrawn) {
    // Twelve short names, each at the 96-pixel minimum.
    for (int i = 0; i < 12; ++i) OpenNamed("t" + std::to_string(i));
    Draw();
    // 968 / 96 = 10 tabs fit; the leftover is 8.
    ASSERT_EQ(Boxes().size(), 10u);
    EXPECT_EQ(Parts->Tabs().FreeStrip().Width, 8);
    const TabStrip& tabs = Parts->Tabs();
    EXPECT_EQ(tabs.DropDestinationAt({48 + 96, 50}), (DropDestination{0, false}));  // the border is the left tab's
    EXPECT_EQ(tabs.DropDestinationAt({48 + 96 + 1, 50}), (DropDestination{1, false}));
    // x = 48 + 965 falls in the 8 leftover pixels after the tenth tab (48 + 960 to 48 + 968): no
    // tab index, and the flag marks the strip's free end.
    EXPECT_EQ(tabs.DropDestinationAt({48 + 965, 50}), (DropDestination{std::nullopt, true}));
    // A point well below the strip gives no destination at all.
    EXPECT_EQ(tabs.DropDestinationAt({500, 400}), (DropDestination{std::nullopt, false}));
}

TEST_F(DocumentTabsTest, ClicksSwitchAndTheCloseBoxClosesWithoutAFlowOrThroughIt) {
    OpenNamed("one");
    OpenNamed("two");
    Draw();
    // x 68 is inside the first tab, away from its close box.
    Click({48 + 20, 55});
    EXPECT_EQ(View->ActiveTab(), 0);
    Draw();
    // The close box of the inactive second tab: it becomes active and closes.
    Click({48 + 96 + 96 - 16, 55});
    ASSERT_EQ(View->Tabs().size(), 1u);
    EXPECT_EQ(View->TabTitle(*View->Tabs()[0]), "one");
    std::vector<int32_t> asked;
    // Once a close handler is set, the close box only reports the index to it, so the view keeps
    // its one tab.
    Parts->Tabs().SetCloseTab([&](int32_t i) { asked.push_back(i); });
    Draw();
    Click({48 + 96 - 16, 55});
    EXPECT_EQ(asked, std::vector<int32_t>{0});
    EXPECT_EQ(View->Tabs().size(), 1u);
}

}  // namespace
}  // namespace ormolite::shell
