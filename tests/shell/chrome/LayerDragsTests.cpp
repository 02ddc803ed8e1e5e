#include "shell/chrome/LayerDrags.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::EmptyLayer;
using testing::PixelLayer;

constexpr double ListTop = 106;
Point RowPoint(int32_t row, double dy = 17, double x = 1200) { return {x, ListTop + 34.0 * row + dy}; }

class LayerDragsTest : public testing::PanelsFixture {
protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ImageLayerPtr& layer : View->Document()->Layers) names.push_back(layer->Name);
        return names;
    }
    void Keys(bool ctrl, bool shift, bool alt) { Platform.Keys = {shift, ctrl, alt}; }
};

TEST(LayerDropTest, FolderRowsHaveThreeBandsAndOtherRowsTwo) {
    const Rect row{0, 100, 200, 34};
    const ImageLayer folder = *EmptyLayer("f", 1, 1, true);
    const ImageLayer plain = *EmptyLayer("p", 1, 1);
    struct Case {
        double dy;
        LayerDrop folder, plain;
    };
    const Case cases[] = {
        {0, LayerDrop::Above, LayerDrop::Above},  {8, LayerDrop::Above, LayerDrop::Above},
        {8.5, LayerDrop::Above, LayerDrop::Above}, {9, LayerDrop::Into, LayerDrop::Above},
        {17, LayerDrop::Into, LayerDrop::Below},  {25, LayerDrop::Into, LayerDrop::Below},
        {25.5, LayerDrop::Below, LayerDrop::Below}, {26, LayerDrop::Below, LayerDrop::Below},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayerDrags::DropAt(row, folder, {10, 100 + c.dy}), c.folder) << c.dy;
        EXPECT_EQ(LayerDrags::DropAt(row, plain, {10, 100 + c.dy}), c.plain) << c.dy;
    }
}

TEST_F(LayerDragsTest, FiveVerticalPixelsAreStillAClickAndSixADrop) {
    const auto ids = OpenDocument(10, 10, {PixelLayer("a", 2, 2), PixelLayer("b", 2, 2), PixelLayer("c", 2, 2)});
    Draw();
    // Rows: c, b, a. Press on c, release 5 down (still on c): a click choosing c alone.
    Drag(RowPoint(0, 5), RowPoint(0, 10));
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[2]});
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    // Horizontal travel alone never makes a drop.
    Draw();
    Drag(RowPoint(2, 17, 1100), RowPoint(2, 17, 1250));
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[0]});
    // Press on c and release in the lower half of a: c moves below a.
    Draw();
    Drag(RowPoint(0), RowPoint(2, 30));
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(UndoName(), "Arrange Layers");
}

TEST_F(LayerDragsTest, AltCopiesAndADropBelowAllRowsGoesUnderTheLastTopLevelRow) {
    OpenDocument(10, 10, {PixelLayer("a", 2, 2), PixelLayer("b", 2, 2)});
    Draw();
    // Rows b, a; the list is empty below y = 106 + 68.
    Keys(false, false, true);
    Drag(RowPoint(0), {1200, 400});
    EXPECT_EQ(UndoName(), "Duplicate Layer");
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_EQ(Names()[0], "b copy");  // the copy sits below the last top-level row; b stays
    EXPECT_EQ(Names()[2], "b");
    Keys(false, false, false);
    Draw();
    const size_t steps = View->History().UndoEntries().size();
    // The last top-level row dropped below itself: nothing.
    Drag(RowPoint(2), {1200, 500});
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
}

TEST_F(LayerDragsTest, DropsOnAnotherTabCopyThereAndOnTheFreeStripIntoANewTab) {
    OpenDocument(10, 10, {PixelLayer("first", 2, 2)});
    OpenDocument(10, 10, {PixelLayer("second", 2, 2)});
    Draw();
    // While the row is dragged over the first tab, that tab is outlined; over the active one, none is.
    Frame_->PointerDown(RowPoint(0), false);
    Frame_->PointerMoved({60, 55});
    Draw();
    bool outlined = false;
    for (const auto& call : Painter.calls)
        outlined = outlined || (call.kind == testing::PaintCall::Rectangle && call.colour == Ui::Accent);
    EXPECT_TRUE(outlined);
    Frame_->PointerUp({60, 55});
    ASSERT_EQ(View->ActiveTab(), 0);
    EXPECT_EQ(View->Document()->Layers.Count(), 2u);
    Draw();
    Drag(RowPoint(0), {900, 55});
    EXPECT_EQ(View->Tabs().size(), 3u);
    EXPECT_EQ(View->ActiveTab(), 2);
}

TEST_F(LayerDragsTest, CtrlClickTogglesOnTheNameAndLoadsTheSelectionOnTheThumbnail) {
    const auto ids = OpenDocument(10, 10, {PixelLayer("a", 4, 4), PixelLayer("b", 4, 4)});
    View->Choose(ids[1]);
    Draw();
    Keys(true, false, false);
    Click(RowPoint(1));  // the name of a
    EXPECT_EQ(View->Chosen().Count(), 2);
    Draw();
    // The thumbnail of row b sits right of the eye: x 1016 + 28 + 2 .. + 26.
    Click(RowPoint(0, 17, 1016 + 40));
    EXPECT_NE(View->Selection(), nullptr);
    EXPECT_EQ(View->Chosen().Count(), 2);
}

TEST_F(LayerDragsTest, TheMaskThumbnailCopiesByDragAndTogglesOnAShiftClick) {
    ImageLayer masked = *PixelLayer("masked", 4, 4);
    masked.Mask = LayerMask::Solid(true);
    const auto ids = OpenDocument(10, 10, {PixelLayer("plain", 4, 4), std::make_shared<const ImageLayer>(masked)});
    Draw();
    // Row 0 is "masked": its mask thumbnail starts right of the layer thumbnail and the link button.
    const Point mask = RowPoint(0, 17, 1016 + 28 + 2 + 26 + 4 - 1 + 12 + 13);
    EXPECT_EQ(TooltipAt(mask), std::optional<std::string>("Layer mask \u2014 click to paint it"));
    // Released over its own row: nothing.
    Drag(mask, RowPoint(0, 17, 1200));
    EXPECT_FALSE(View->CanUndo());
    Draw();
    Drag(mask, RowPoint(1));
    EXPECT_TRUE(Layer(ids[0])->Mask.has_value());
    EXPECT_EQ(UndoName(), "Copy Layer Mask");
    Draw();
    Keys(false, true, false);
    Click(mask);
    EXPECT_FALSE(Layer(ids[1])->Mask->IsEnabled);
}

TEST_F(LayerDragsTest, TheContextMenuListsWhatTheRowCanDo) {
    auto folder = EmptyLayer("folder", 10, 10, true);
    ImageLayer inner = *PixelLayer("inner", 2, 2);
    inner.ParentId = folder->Id;
    ImageLayer masked = *PixelLayer("masked", 2, 2);
    masked.Mask = LayerMask::Solid(true);
    ImageLayer adjustment = *EmptyLayer("adjust", 10, 10);
    adjustment.Adjustment = LayerAdjustment{};
    adjustment.Image = nullptr;
    OpenDocument(10, 10, {std::make_shared<const ImageLayer>(adjustment), std::make_shared<const ImageLayer>(masked), folder,
                          std::make_shared<const ImageLayer>(inner)});
    // Rows: folder, inner, masked, adjust.
    Draw();
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const PopupItem& item : Host.lastPopupItems) out.push_back(item.Label);
        return out;
    };
    const auto has = [&](const std::string& label) {
        const auto all = labels();
        return std::find(all.begin(), all.end(), label) != all.end();
    };
    struct Case {
        int32_t row;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {0, {"Rename…", "&Duplicate Layer", "De&lete Layer", "&Add Layer Mask", "&Group Layers"},
         {"Layer St&yle…", "Create &Clipping Mask", "Move &Out of Group", "&Delete Layer Mask"}},
        {1, {"Layer St&yle…", "Create &Clipping Mask", "Move &Out of Group"}, {"Rasteri&ze Type"}},
        {2, {"&Delete Layer Mask", "Disa&ble Layer Mask", "Un&link Layer Mask"}, {"&Add Layer Mask"}},
        {3, {"Rename…"}, {"&Add Layer Mask", "&Delete Layer Mask", "Layer St&yle…"}},
    };
    for (const Case& c : cases) {
        Draw();
        Host.lastPopupItems.clear();
        EXPECT_TRUE(Parts->ContextMenu(RowPoint(c.row)));
        for (const std::string& label : c.present) EXPECT_TRUE(has(label)) << c.row << " " << label;
        for (const std::string& label : c.absent) EXPECT_FALSE(has(label)) << c.row << " " << label;
        // The row was chosen alone before the menu opened.
        EXPECT_EQ(View->Chosen().Count(), 1);
    }
    // Off the rows the window offers the canvas menu instead.
    EXPECT_FALSE(Parts->ContextMenu({1200, 700}));
    // A chosen item runs its command.
    Host.popupAnswer = 1;
    Draw();
    EXPECT_TRUE(Parts->ContextMenu(RowPoint(2)));
    EXPECT_EQ(Ran, std::vector<int32_t>{500});
}

}  // namespace
}  // namespace ormolite::shell
