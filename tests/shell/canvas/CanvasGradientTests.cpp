// The pending gradient: dragged out, its handles dragged again, re-rendered with new settings, then
// committed as one step or dropped without a trace.
#include <cmath>

#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using ormolite::testing::GetPixel;

// A 100 x 50 canvas at 100 % (one view point per pixel: handles are grabbed within 15 pixels) with two
// opaque white layers; the gradient runs from black to white.
class GradientFixture : public CanvasFixture {
protected:
    std::vector<Guid> Ids;

    void SetUp() override {
        View->Resize(600, 400, 1);
        Ids = OpenDocument(100, 50, {PixelLayer("Other", 100, 50, Rgba::White()), PixelLayer("Paint", 100, 50, Rgba::White())});
        View->ActualPixels();
        View->SetTool(CanvasTool::Gradient);
        View->SetGradient(GradientSettings{}.WithStyle(GradientStyle::ForegroundToBackground));
        View->FrameDrawn();
    }
    void GradientDrag(Point from, Point to, bool shift = false) {
        View->BeginGradient(from);
        EXPECT_TRUE(View->GradientDragging());
        if (!(from == to)) View->DragGradient(to, shift);
        View->EndGradientDrag();
        EXPECT_FALSE(View->GradientDragging());
    }
    // The pixel the frame would show on the painted layer.
    Rgba Shown(int x, int y) const {
        const std::optional<LiveEdit> live = View->GradientLive();
        const auto& source = dynamic_cast<const BufferSource&>(*live->Source);
        return GetPixel(*source.Buffer(), x, y);
    }
};

TEST_F(GradientFixture, ADraggedGradientIsShownButNotInTheDocumentUntilCommitted) {
    const CanvasDocumentPtr document = View->Document();
    GradientDrag({0, 25}, {100, 25});
    ASSERT_TRUE(View->HasPendingGradient());
    EXPECT_EQ(View->PendingGradient()->Start, (Point{0, 25}));
    EXPECT_EQ(View->PendingGradient()->End, (Point{100, 25}));
    EXPECT_EQ(View->Document(), document);
    EXPECT_TRUE(View->History().UndoEntries().empty());
    EXPECT_TRUE(View->CanEdit());  // a pending gradient does not hold the document
    const std::optional<LiveEdit> live = View->Live(600, 400);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->LayerId, Ids[1]);
    EXPECT_LT(Shown(2, 25).R, 20);
    EXPECT_GT(Shown(97, 25).R, 235);

    View->CommitGradient();
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_FALSE(View->GradientLive());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Gradient Tool");
    EXPECT_LT(GetPixel(*Layer(Ids[1])->Image, 2, 25).R, 20);
    EXPECT_EQ(Layer(Ids[0])->Image, document->Layer(Ids[0])->Image);
    View->Undo();
    EXPECT_EQ(View->Document(), document);
}

TEST_F(GradientFixture, CancelAndAClickLeaveNoTrace) {
    const ViewState before = ViewState::Of(*View);
    GradientDrag({0, 25}, {100, 25});
    View->CancelGradient();
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_EQ(ViewState::Of(*View), before);

    // A click away from the handles of a pending gradient starts over and, not dragged, drops it.
    GradientDrag({0, 25}, {100, 25});
    GradientDrag({50, 5}, {50.4, 5.4});
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_FALSE(View->PendingGradient());
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(GradientFixture, HandlesAreGrabbedWithinFifteenPointsAndShiftKeepsEighths) {
    GradientDrag({10, 25}, {90, 25});
    struct Case {
        Point Press, To;
        bool Shift;
        Point Start, End;
    };
    for (const Case& c : {
             Case{{24, 39}, {20, 20}, false, {20, 20}, {90, 25}},   // 14 from the start: grabs it
             Case{{104, 25}, {80, 40}, false, {20, 20}, {80, 40}},  // 14 from the end: grabs it
             Case{{20, 20}, {52, 48}, true, {20, 20}, {20, 20}},    // the start, snapped about the end
         }) {
        View->BeginGradient(c.Press);
        View->DragGradient(c.To, c.Shift);
        View->EndGradientDrag();
        if (!c.Shift) {
            EXPECT_EQ(View->PendingGradient()->Start, c.Start);
            EXPECT_EQ(View->PendingGradient()->End, c.End);
        } else {
            // About (80, 40), (52, 48) lies nearest the horizontal: the start moves onto y = 40.
            const Point start = View->PendingGradient()->Start;
            EXPECT_NEAR(start.Y, 40, 1e-9);
            EXPECT_NEAR(start.X, 80 - std::hypot(28, 8), 1e-9);
        }
    }
    // 16 points away is a new gradient.
    View->BeginGradient({96, 40});
    EXPECT_EQ(View->PendingGradient()->Start, (Point{96, 40}));
    View->EndGradientDrag();
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

TEST(SnappedToEighths, TurnsToTheNearestMultipleOfFortyFiveDegrees) {
    struct Case {
        Point In, Expected;
    };
    const Point origin{10, 10};
    for (const Case c : {Case{{20, 11}, {10 + std::hypot(10, 1), 10}}, Case{{20, 19}, {10 + std::hypot(10, 9) / std::sqrt(2.0), 10 + std::hypot(10, 9) / std::sqrt(2.0)}},
                         Case{{9, 0}, {10, 10 - std::hypot(1, 10)}}, Case{{10, 10}, {10, 10}}}) {
        const Point p = CanvasView::SnappedToEighths(c.In, origin);
        EXPECT_NEAR(p.X, c.Expected.X, 1e-9);
        EXPECT_NEAR(p.Y, c.Expected.Y, 1e-9);
    }
    EXPECT_TRUE(CanvasView::NearDocument({0, 0}, {15, -15}, 15));
    EXPECT_FALSE(CanvasView::NearDocument({0, 0}, {15.01, 0}, 15));
}

TEST_F(GradientFixture, NewSettingsRenderThePendingGradientAgain) {
    GradientDrag({0, 25}, {100, 25});
    View->SetForegroundColor(Rgba{255, 0, 0, 255});
    EXPECT_EQ(Shown(0, 25).R, 255);
    EXPECT_LT(Shown(0, 25).G, 10);
    View->CommitGradient();
    EXPECT_EQ(GetPixel(*Layer(Ids[1])->Image, 0, 25).R, 255);
}

TEST_F(GradientFixture, ChoosingAnotherLayerOrToolCommitsToTheLayerItWasDrawnOn) {
    GradientDrag({0, 25}, {100, 25});
    View->Choose(Ids[1]);  // the same layer: still pending
    EXPECT_TRUE(View->HasPendingGradient());
    View->Choose(Ids[0]);
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_LT(GetPixel(*Layer(Ids[1])->Image, 2, 25).R, 20);
    EXPECT_EQ(GetPixel(*Layer(Ids[0])->Image, 2, 25).R, 255);

    GradientDrag({0, 25}, {100, 25});
    View->SetTool(CanvasTool::Gradient);
    EXPECT_TRUE(View->HasPendingGradient());
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
    EXPECT_LT(GetPixel(*Layer(Ids[0])->Image, 2, 25).R, 20);
}

TEST_F(GradientFixture, APressWithAnotherMaskStateCommitsTheFirstGradient) {
    GradientDrag({0, 25}, {100, 25});
    View->AddMask();
    View->ClickMask(Ids[1]);  // the same layer, now its mask
    ASSERT_TRUE(View->HasPendingGradient());
    const size_t steps = View->History().UndoEntries().size();
    View->BeginGradient({100, 25});  // on an end handle, but on the mask: the pixel gradient is committed first
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_LT(GetPixel(*Layer(Ids[1])->Image, 2, 25).R, 20);
    EXPECT_EQ(View->PendingGradient()->Start, View->PendingGradient()->End);
    View->EndGradientDrag();
    EXPECT_FALSE(View->PendingGradient());
}

TEST_F(GradientFixture, OnAMaskWithSwappedColoursTheGradientRunsFromWhiteToBlack) {
    View->AddMask();
    View->ClickMask(Ids[1]);
    ASSERT_TRUE(View->EditingMask());
    View->SwapColors();  // on a mask this swaps the shown colours
    const size_t steps = View->History().UndoEntries().size();
    GradientDrag({0, 25}, {100, 25});
    const std::optional<LiveEdit> live = View->GradientLive();
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->Mask);
    EXPECT_EQ(live->Source ? dynamic_cast<const BufferSource&>(*live->Source).Buffer() : nullptr, Layer(Ids[1])->Image);
    EXPECT_GT(GetPixel(*live->Mask, 1, 25).R, 235);
    EXPECT_LT(GetPixel(*live->Mask, 98, 25).R, 20);
    View->CommitGradient();
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_LT(GetPixel(*Layer(Ids[1])->Mask->Coverage, 98, 25).R, 20);
}

// The pending gradient is drawn over the layer's pixels; a command or an undo that replaces them makes
// it draw again, so committing never brings back pixels that were undone.
TEST_F(GradientFixture, CommandsAndUndoUnderAPendingGradientRedrawIt) {
    View->SetGradient(GradientSettings{});  // black fading out: the layer shows through at the end
    GradientDrag({0, 25}, {100, 25});
    View->SetBackgroundColor(Rgba{255, 0, 0, 255});
    View->Fill(false);
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    // At the transparent end the layer shows through (the last pixel keeps 1/100 of the black).
    EXPECT_GT(Shown(99, 25).R, 250);
    EXPECT_LT(Shown(99, 25).G, 5);
    View->Undo();
    EXPECT_GT(Shown(99, 25).G, 250);
    View->CommitGradient();
    EXPECT_GT(GetPixel(*Layer(Ids[1])->Image, 99, 25).G, 250);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Gradient Tool");
}

TEST_F(GradientFixture, ALayerWithoutPixelsIsPaintedOverTheCanvas) {
    View->AddLayer();
    const Guid blank = *View->Primary();
    ASSERT_FALSE(Layer(blank)->Image);
    GradientDrag({0, 25}, {100, 25});
    const std::optional<LiveEdit> live = View->GradientLive();
    ASSERT_TRUE(live && live->Placement);
    EXPECT_EQ(live->Placement->Size, (Size{100, 50}));
    View->CommitGradient();
    ASSERT_TRUE(Layer(blank)->Image);
    EXPECT_EQ(Layer(blank)->Image->Width(), 100);
}

}  // namespace
}  // namespace ormolite::shell::testing
