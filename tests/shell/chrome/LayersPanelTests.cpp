/*
 * Checks the layers panel in a 1280 x 800 window at scale 1, with clicks placed from the panel
 * geometry given below. Row order and depth are read either from the static Rows function or from
 * the rows the panel recorded on its last draw, so each check follows a Draw. The tests cover tree
 * order and the nesting limit, collapsing a folder, clamping the list scroll, the header's blend
 * popup and opacity text, the eye and muted names, the thumbnail cache's lifetime and the bottom
 * buttons.
 */
#include "shell/chrome/LayersPanel.h"

#include <gtest/gtest.h>

#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::EmptyLayer;
using testing::PixelLayer;

// At 1280 x 800 and scale 1 the panel is (1016, 42, 264, 732) and its list starts at y = 106.
constexpr double ListTop = 106;

class LayersPanelTest : public testing::PanelsFixture {
protected:
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        // The rows come from the panel's last drawn frame, so the names only reflect changes after
        // a Draw.
        for (const auto& [rect, id] : Parts->Layers().Frame().Rows) names.push_back(View->Document()->Layer(id)->Name);
        return names;
    }
};

TEST_F(LayersPanelTest, RowsFollowTheTreeTopToBottomAndStopBelow64Folders) {
    // 66 folders, each inside the one before, with one layer in the deepest.
    std::vector<ImageLayerPtr> layers;
    std::optional<Guid> parent;
    for (int i = 0; i < 66; ++i) {
        auto folder = EmptyLayer("f" + std::to_string(i), 10, 10, true, parent);
        parent = folder->Id;
        layers.push_back(folder);
    }
    ImageLayer deep = *PixelLayer("deep", 2, 2);
    deep.ParentId = parent;
    layers.push_back(std::make_shared<const ImageLayer>(deep));
    OpenDocument(10, 10, layers);
    const auto rows = LayersPanel::Rows(*View->Document(), {});
    // The folders at depths 0 to 64 give 65 rows; the 66th folder and the layer inside it are left
    // out.
    ASSERT_EQ(rows.size(), 65u);
    for (int32_t i = 0; i < 65; ++i) {
        EXPECT_EQ(rows[size_t(i)].Depth, i);
        EXPECT_EQ(rows[size_t(i)].Layer->Name, "f" + std::to_string(i));
    }
}

TEST_F(LayersPanelTest, SiblingsListTopFirstAndACollapsedFolderHidesItsContents) {
    auto folder = EmptyLayer("folder", 10, 10, true);
    ImageLayer inner = *PixelLayer("inner", 2, 2);
    inner.ParentId = folder->Id;
    ImageLayer orphan = *PixelLayer("orphan", 2, 2);
    orphan.ParentId = Guid::NewGuid();
    // The layers are given bottom first. The orphan's parent id names no layer in the document,
    // and it gets no row.
    OpenDocument(10, 10, {PixelLayer("bottom", 2, 2), folder, std::make_shared<const ImageLayer>(inner),
                          std::make_shared<const ImageLayer>(orphan), PixelLayer("top", 2, 2)});
    Draw();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"top", "folder", "inner", "bottom"}));
    // The chevron of the folder row (second) collapses it.
    Click({1016 + 28 + 8, ListTop + 34 + 17});
    Draw();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"top", "folder", "bottom"}));
    Click({1016 + 28 + 8, ListTop + 34 + 17});
    Draw();
    EXPECT_EQ(RowNames().size(), 4u);
}

TEST_F(LayersPanelTest, TheListScrollIsClampedToItsRows) {
    std::vector<ImageLayerPtr> layers;
    for (int i = 0; i < 10; ++i) layers.push_back(PixelLayer("l" + std::to_string(i), 2, 2));
    OpenDocument(10, 10, layers);
    // A panel 296 high has a list 200 high: at most 340 - 200 = 140 of scroll.
    const int32_t h = 42 + 296 + 26;
    Draw(1280, h);
    // A large step down is clamped to the maximum of 140.
    EXPECT_TRUE(Parts->Scroll({1100, 150}, -5));
    Draw(1280, h);
    EXPECT_DOUBLE_EQ(Parts->Layers().Scroll(), 140);
    // Scrolling back up by more than the offset stops at 0.
    Parts->Scroll({1100, 150}, 9);
    Draw(1280, h);
    EXPECT_DOUBLE_EQ(Parts->Layers().Scroll(), 0);
    // A point outside the panel is not handled and returns false.
    EXPECT_FALSE(Parts->Scroll({600, 300}, 1));
}

TEST_F(LayersPanelTest, HeaderShowsTheActiveLayerAndTheBlendPopupMakesOneStep) {
    Draw();
    // With no document open, the header still shows the Normal blend mode.
    EXPECT_TRUE(Drawn("Normal \u25BE"));
    const auto ids = OpenDocument(10, 10, {PixelLayer("a", 2, 2)});
    View->Choose(ids[0]);
    View->BeginOpacity();
    View->SetOpacity(0.125);
    View->EndOpacity();
    Draw();
    // An opacity of 0.125 is shown in the header as "12%".
    EXPECT_TRUE(Drawn("12%"));
    Host.popupAnswer = 2;  // Screen
    Click({1016 + 20, 42 + 40});
    // The popup lists 13 blend modes, with Normal first and checked.
    ASSERT_EQ(Host.lastPopupItems.size(), 13u);
    EXPECT_EQ(Host.lastPopupItems[0], (PopupItem{"Normal", true}));
    EXPECT_EQ(Host.lastPopupItems[12].Label, "Luminosity");
    EXPECT_EQ(Layer(ids[0])->BlendMode, LayerBlendMode::Screen);
    EXPECT_EQ(UndoName(), "Blend Mode");
    const size_t steps = View->History().UndoEntries().size();
    // An answer of -1 dismisses the popup, and no step is recorded.
    Host.popupAnswer = -1;
    Draw();
    Click({1016 + 20, 42 + 40});
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
}

TEST_F(LayersPanelTest, RowsShowEyeNameAndHiddenLayersMuted) {
    ImageLayer hidden = *PixelLayer("hidden", 2, 2);
    hidden.IsVisible = false;
    const auto ids = OpenDocument(10, 10, {std::make_shared<const ImageLayer>(hidden), PixelLayer("shown", 2, 2)});
    Draw();
    ASSERT_NE(Painter.TextCall("hidden"), nullptr);
    EXPECT_EQ(Painter.TextCall("hidden")->colour, Ui::Muted);
    EXPECT_EQ(Painter.TextCall("shown")->colour, Ui::Ink);
    // The eye of the bottom row toggles it as one step.
    Click({1016 + 14, ListTop + 34 + 17});
    EXPECT_TRUE(Layer(ids[0])->IsVisible);
}

TEST_F(LayersPanelTest, ThumbnailsLiveOnlyWhileTheirRowsShow) {
    OpenDocument(10, 10, {PixelLayer("a", 200, 100), PixelLayer("b", 2, 2)});
    Draw();
    EXPECT_EQ(Parts->Pictures().BitmapCount(), 2u);
    EXPECT_EQ(Painter.uploads.size(), 2u);
    EXPECT_EQ(Painter.uploads[0], (Size{2, 2}));
    // The top row "b" is uploaded first at 2 x 2; "a", at 200 x 100, is scaled down to 50 x 25,
    // keeping its aspect.
    EXPECT_EQ(Painter.uploads[1], (Size{50, 25}));
    Draw();
    // A second draw uploads nothing new, because the bitmaps are kept while their rows show.
    EXPECT_EQ(Painter.uploads.size(), 2u);
    View->Close();
    Draw();
    EXPECT_EQ(Parts->Pictures().BitmapCount(), 0u);
}

TEST_F(LayersPanelTest, BottomButtonsRunTheirCommands) {
    OpenDocument(10, 10, {PixelLayer("a", 2, 2)});
    Draw();
    // Five 30-pixel buttons right-aligned with 8 to spare: the last (delete) ends at 1272.
    const double top = 42 + 732 - 32 + 1 + 15;
    Click({1272 - 15, top});
    Click({1272 - 45, top});
    Click({1272 - 75, top});
    Click({1272 - 105, top});
    // The four clicks hit the centres of the last four buttons, from the right, at x 1257, 1227,
    // 1197 and 1167, and the ids are listed in that order.
    EXPECT_EQ(Ran, (std::vector<int32_t>{521, 520, 524, 540}));
    EXPECT_EQ(TooltipAt({1272 - 15, top}), std::optional<std::string>("Delete Layer"));
}

}  // namespace
}  // namespace ormolite::shell
