// The crop frame: ratios, the three drag kinds, applying and dropping it.
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

class CropFixture : public CanvasFixture {
protected:
    std::vector<Guid> Ids;

    void Open(int32_t width, int32_t height) {
        View->Resize(800, 600, 1);
        Ids = OpenDocument(width, height, {PixelLayer("Back", width, height, Rgba{10, 20, 30, 255})});
        View->SetTool(CanvasTool::Crop);
        View->FrameDrawn();
    }
    Point ToView(Point document) const {
        return View->Viewport().Projection(View->Document()->Size()).Apply(document);
    }
    // A press, one move and the release of the Crop tool (document points).
    void CropDrag(Point from, Point to, bool alt = false) {
        View->BeginCrop(from, ToView(from), alt);
        ASSERT_TRUE(View->CropDragging());
        View->DragCrop(to, alt);
        View->EndCropDrag();
        EXPECT_FALSE(View->CropDragging());
    }
};

TEST_F(CropFixture, TheFrameIsTheCanvasUntilOneIsDrawnAndOnlyWithTheCropTool) {
    Open(1600, 1000);
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 1600, 1000}));
    EXPECT_FALSE(View->CanApplyCrop());  // a frame equal to the canvas crops nothing
    View->SetTool(CanvasTool::Move);
    EXPECT_FALSE(View->CropFrame());
}

struct RatioCase {
    const char* Name;
    CropRatio Ratio;
    std::optional<Rect> Drawn;  // the frame before the ratio is chosen; none for the whole canvas
    Rect Expected;
};

class CropRatios : public CropFixture, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(CropRatios, ChoosingARatioRefitsTheFrameAboutItsMiddle) {
    const RatioCase& c = GetParam();
    Open(1600, 1000);
    if (c.Drawn) {
        CropDrag({1600, 1000}, {50, 50});  // shrunk by its corner handle, so the next press lands outside
        CropDrag({c.Drawn->X, c.Drawn->Y}, {c.Drawn->X + c.Drawn->Width, c.Drawn->Y + c.Drawn->Height});
        ASSERT_EQ(View->CropFrame(), c.Drawn);
    }
    const size_t steps = View->History().UndoEntries().size();
    View->SetCropRatio(c.Ratio);
    EXPECT_EQ(View->CropRatio(), c.Ratio);
    EXPECT_EQ(View->CropFrame(), c.Expected);
    EXPECT_EQ(View->History().UndoEntries().size(), steps);  // a frame is no step

    // Enter crops to the frame as one step.
    ASSERT_TRUE(View->CanApplyCrop());
    View->ApplyCrop();
    EXPECT_EQ(View->Document()->Width, c.Expected.Width);
    EXPECT_EQ(View->Document()->Height, c.Expected.Height);
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_EQ(Layer(Ids[0])->Transform.Origin, (Point{-c.Expected.X, -c.Expected.Y}));
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, CropRatios,
    ::testing::Values(RatioCase{"SixteenByNineOnTheCanvas", CropRatio::SixteenByNine, std::nullopt, {0, 50, 1600, 900}},
                      RatioCase{"OriginalRoundsTheEdges", CropRatio::Original, Rect{100, 100, 500, 500}, {100, 194, 500, 312}},
                      RatioCase{"Square", CropRatio::Square, Rect{100, 100, 500, 300}, {100, 0, 500, 500}},
                      RatioCase{"FourByThree", CropRatio::FourByThree, Rect{100, 100, 400, 400}, {100, 150, 400, 300}},
                      RatioCase{"FreeKeepsTheFrame", CropRatio::Free, Rect{100, 100, 400, 400}, {100, 100, 400, 400}}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return info.param.Name; });

TEST_F(CropFixture, ARatioConstrainsTheFrameBeingDrawn) {
    Open(1600, 1000);
    CropDrag({1600, 1000}, {800, 600});
    View->SetCropRatio(CropRatio::Square);
    CropDrag({1000, 500}, {1400, 700});  // outside the frame: a new one, square
    const Rect frame = *View->CropFrame();
    EXPECT_EQ(frame.Width, frame.Height);
    EXPECT_GE(frame.Width, 200);
    EXPECT_EQ((Point{frame.X, frame.Y}), (Point{1000, 500}));
}

TEST_F(CropFixture, CreateMoveAndResize) {
    Open(1600, 1000);
    // A frame is drawn from a press outside the current one: first make the frame smaller by a handle.
    CropDrag({1600, 1000}, {800, 600});  // the bottom-right handle
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 800, 600}));
    CropDrag({1000, 700}, {1300, 900});  // outside: a new frame
    EXPECT_EQ(View->CropFrame(), (Rect{1000, 700, 300, 200}));
    CropDrag({1100, 800}, {1000, 750});  // inside: moved by (-100, -50)
    EXPECT_EQ(View->CropFrame(), (Rect{900, 650, 300, 200}));
    CropDrag({1050, 850}, {1050, 900});  // the bottom handle: taller
    EXPECT_EQ(View->CropFrame(), (Rect{900, 650, 300, 250}));
}

TEST_F(CropFixture, AnInvalidFrameKeepsThePreviousOne) {
    Open(1600, 1000);
    CropDrag({1600, 1000}, {800, 600});
    CropDrag({400, 300}, {4e7, 300});  // a move far past the coordinate limit
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 800, 600}));
}

TEST_F(CropFixture, ApplyCropsInOneStepShiftsTheSelectionAndDropsTheFrame) {
    Open(1600, 1000);
    View->SelectAll();
    CropDrag({1600, 1000}, {800, 600});
    CropDrag({900, 700}, {1300, 900});
    ASSERT_TRUE(View->CanApplyCrop());
    View->ApplyCrop();
    EXPECT_EQ(View->Document()->Width, 400);
    EXPECT_EQ(View->Document()->Height, 200);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Crop Tool");
    ASSERT_TRUE(View->Selection());
    EXPECT_EQ(View->Selection()->Bounds().X, -900);
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 400, 200}));  // the frame is the (new) canvas again
    View->Undo();
    EXPECT_EQ(View->Document()->Width, 1600);
}

TEST_F(CropFixture, CancelAndAnotherToolDropTheFrameWithoutATrace) {
    Open(1600, 1000);
    const ViewState before = ViewState::Of(*View);
    CropDrag({1600, 1000}, {800, 600});
    View->CancelCrop();
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 1600, 1000}));
    CropDrag({1600, 1000}, {800, 600});
    View->SetTool(CanvasTool::Brush);
    View->SetTool(CanvasTool::Crop);
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 1600, 1000}));
    View->ApplyCrop();  // a frame equal to the canvas: nothing
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(CropFixture, ApplyIsRefusedWhileAnInteractionHoldsTheDocument) {
    Open(1600, 1000);
    CropDrag({1600, 1000}, {800, 600});
    Hold(InteractionKind::Stroke, true);
    EXPECT_FALSE(View->CanApplyCrop());
    const ViewState before = ViewState::Of(*View);
    View->ApplyCrop();
    EXPECT_EQ(ViewState::Of(*View), before);
    Release();
}

}  // namespace
}  // namespace ormolite::shell::testing

namespace ormolite::shell::testing {
namespace {

TEST_F(CropFixture, ShowingAnotherTabDropsTheFrame) {
    Open(1600, 1000);
    CropDrag({1600, 1000}, {800, 600});
    OpenDocument(300, 200, {PixelLayer("Second", 300, 200)});
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 300, 200}));
    View->SwitchTo(0);
    EXPECT_EQ(View->CropFrame(), (Rect{0, 0, 1600, 1000}));
}

}  // namespace
}  // namespace ormolite::shell::testing
