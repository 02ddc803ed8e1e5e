// Floating pixels: lifted, moved, shaped, then committed as one step, cancelled without a trace, or
// committed by a tool change; every script ends with the live buffers as before (the fixture checks).
#include "core/edit/PixelCommands.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using ormolite::testing::GetPixel;
using ormolite::testing::SetPixel;

// A 60 x 40 canvas with a transparent layer "Base" holding a 10 x 10 red square at (10, 10) and an
// opaque layer "Under" below it; the square is selected.
class FloatingFixture : public CanvasFixture {
protected:
    std::vector<Guid> Ids;

    void SetUp() override {
        View->Resize(600, 400, 1);
        ImageLayer base = *PixelLayer("Base", 60, 40, Rgba{0, 0, 0, 0});
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x) SetPixel(*base.Image, x, y, 255, 0, 0, 255);
        Ids = OpenDocument(60, 40, {PixelLayer("Under", 60, 40, Rgba{0, 0, 255, 255}),
                                    std::make_shared<const ImageLayer>(std::move(base))});
        View->Choose(Ids[1]);
        SelectSquare({10, 10, 10, 10});
        View->FrameDrawn();
    }
    void SelectSquare(const Rect& r) {
        View->Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(r)), false, false);
    }
    ImageLayerPtr FloatingLayer() const { return View->IsFloating() ? Layer(View->FloatingPixels()->Layer) : nullptr; }
    Rgba BasePixel(int x, int y) const { return GetPixel(*Layer(Ids[1])->Image, x, y); }
};

TEST_F(FloatingFixture, LiftingPutsTheSelectedPixelsOnALayerJustAboveAndHoldsTheDocument) {
    const CanvasDocumentPtr before = View->Document();
    View->SetTool(CanvasTool::Brush);
    ASSERT_TRUE(View->CanTransformSelection());
    View->Transform();
    ASSERT_TRUE(View->IsFloating());
    const ImageLayerPtr floating = FloatingLayer();
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->Name, "Floating Selection");
    EXPECT_EQ(View->Document()->IndexOf(floating->Id), 2);
    EXPECT_EQ(floating->Transform.Origin, (Point{10, 10}));
    EXPECT_EQ(floating->Transform.Size, (Size{10, 10}));
    EXPECT_EQ(BasePixel(15, 15).A, 0);  // cleared from the source
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{floating->Id});
    EXPECT_FALSE(View->Selection());
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    EXPECT_FALSE(View->CanEdit());
    EXPECT_EQ(View->History().Depth(), 1);
    EXPECT_EQ(View->FloatingPixels()->Before, before);
    EXPECT_EQ(View->FloatingPixels()->ChosenBefore, std::vector<Guid>{Ids[1]});
}

TEST_F(FloatingFixture, MovedAndCommittedIsOneStepWithTheSelectionMovedAlong) {
    const DocumentSelectionPtr selection = View->Selection();
    const CanvasDocumentPtr before = View->Document();
    View->Transform();
    for (int i = 0; i < 10; ++i)  // ten arrow-key nudges
        View->ChangeTransform([](const LayerTransform& t) { return t.WithOrigin({t.Origin.X + 1, t.Origin.Y}); });
    EXPECT_TRUE(View->History().UndoEntries().empty());
    View->CommitFloating();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_TRUE(View->CanEdit());
    EXPECT_EQ(View->Document()->Layers.Count(), 2u);
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{Ids[1]});
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Transform Selection");
    EXPECT_EQ(BasePixel(25, 15), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(BasePixel(15, 15).A, 0);
    ASSERT_TRUE(View->Selection());
    EXPECT_EQ(View->Selection()->Bounds(), (Rect{20, 10, 10, 10}));

    View->Undo();
    EXPECT_EQ(View->Document(), before);
    EXPECT_EQ(BasePixel(15, 15), (Rgba{255, 0, 0, 255}));
    (void)selection;
}

TEST_F(FloatingFixture, CancelLeavesDocumentHistorySelectionChosenAndBuffersAsBefore) {
    const ViewState before = ViewState::Of(*View);
    View->Transform();
    View->ChangeTransform([](const LayerTransform& t) { return t.WithRotation(30); });
    View->CancelFloating();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(FloatingFixture, ATransformDragOfTheFloatingLayerJoinsTheSessionsStep) {
    View->Transform();
    const LayerTransform box = *View->Box();
    View->Begin(box, {TransformDragKind::Resize, 4}, {20, 20});
    View->DragTransform({30, 30}, false, false, false);
    View->EndTransformDrag();
    EXPECT_TRUE(View->IsFloating());
    EXPECT_EQ(View->History().Depth(), 1);
    EXPECT_TRUE(View->History().UndoEntries().empty());
    View->CommitFloating();
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Transform Selection");
    EXPECT_EQ(View->Selection()->Bounds(), (Rect{10, 10, 20, 20}));
    EXPECT_EQ(BasePixel(28, 28), (Rgba{255, 0, 0, 255}));
}

// The floating layer distorted (its image replaced, twice): the selection is traced from the pixels, and
// only the final image survives the session.
const Rect FloatingLayerBoundsAfterDistortion{6, 6, 14, 14};

TEST_F(FloatingFixture, DistortedPixelsAreCommittedWithATracedSelectionOrCancelledWithoutATrace) {
    for (const bool commit : {false, true}) {
        const ViewState before = ViewState::Of(*View);
        View->Transform();
        View->StartTransformMode(TransformHandleMode::Distort);
        for (const Point corner : {Point{12, 8}, Point{6, 6}}) {
            const LayerTransform box = *View->Box();
            View->Begin(box, *View->CornerDrag(0, false), box.Origin);
            View->DragTransform(corner, false, false, false);
            View->EndTransformDrag();
        }
        EXPECT_NE(FloatingLayer()->Image, View->FloatingPixels()->Lifted);
        if (!commit) {
            View->CancelFloating();
            EXPECT_EQ(ViewState::Of(*View), before);
            continue;
        }
        View->CommitFloating();
        EXPECT_EQ(View->History().UndoEntries().size(), 1u);
        ASSERT_TRUE(View->Selection());
        // Traced from the pixels (whole pixels at least half opaque), not the old outline stretched over
        // the distorted layer's bounds (6, 6, 14, 14).
        const Rect bounds = View->Selection()->Bounds();
        EXPECT_LT(bounds.X, 10);
        EXPECT_LT(bounds.Y, 10);
        EXPECT_NE(bounds, FloatingLayerBoundsAfterDistortion);
        EXPECT_EQ(bounds.X + bounds.Width, 20);
    }
}

// The floating layer mesh-warped: the mesh opens inside the session's step, its commit replaces the
// floating image (a session buffer, released at the end), and the whole lift stays one step. Each way the
// mesh can end (Enter, a tool change that commits both, the session cancelled under it) is run.
TEST_F(FloatingFixture, AMeshWarpOfTheFloatingLayerJoinsTheSessionsStep) {
    enum class End { EnterThenCommit, ToolChange, CancelUnderIt };
    for (const End end : {End::EnterThenCommit, End::ToolChange, End::CancelUnderIt}) {
        SCOPED_TRACE(static_cast<int>(end));
        View->Choose(Ids[1]);
        SelectSquare({10, 10, 10, 10});  // undo leaves the selection the commit made
        const ViewState before = ViewState::Of(*View);
        View->Transform();
        ASSERT_TRUE(View->IsFloating());
        View->StartTransformMode(TransformHandleMode::Warp);
        ASSERT_TRUE(View->MeshWarping()) << "floating pixels open a mesh";
        EXPECT_EQ(View->HandleMode(), TransformHandleMode::Warp);
        EXPECT_EQ(View->History().Depth(), 2);
        View->SetMeshStyle(TextWarp{}.WithStyle(TextWarpStyle::Bulge).WithBend(80));
        switch (end) {
            case End::EnterThenCommit: {
                EXPECT_TRUE(View->Key(13, false, false, false));
                EXPECT_FALSE(View->MeshWarping());
                ASSERT_TRUE(View->IsFloating()) << "Enter ends the mesh, not the floating pixels";
                EXPECT_EQ(View->History().Depth(), 1);
                EXPECT_TRUE(View->History().UndoEntries().empty());
                EXPECT_NE(FloatingLayer()->Image, View->FloatingPixels()->Lifted);
                EXPECT_TRUE(View->Key(13, false, false, false));
                break;
            }
            case End::ToolChange: View->SetTool(CanvasTool::Brush); break;
            case End::CancelUnderIt: View->CancelFloating(); break;
        }
        EXPECT_FALSE(View->MeshWarping());
        EXPECT_FALSE(View->IsFloating());
        EXPECT_EQ(View->History().Depth(), 0);
        if (end == End::CancelUnderIt) {
            EXPECT_EQ(ViewState::Of(*View), before);
            continue;
        }
        ASSERT_EQ(View->History().UndoEntries().size(), 1u);
        EXPECT_EQ(UndoName(), "Transform Selection");
        EXPECT_EQ(View->Document()->Layers.Count(), 2u);
        // Bulged outwards: red now beyond the square's old edge, and the outline traced from the pixels.
        ASSERT_TRUE(View->Selection());
        EXPECT_NE(View->Selection()->Bounds(), (Rect{10, 10, 10, 10}));
        View->Undo();
        EXPECT_EQ(ViewState::Of(*View).Document, before.Document);
        View->Redo();
        View->Undo();
    }
}

TEST_F(FloatingFixture, ChoosingAnotherToolCommitsAndNothingIsLiftedFromEmptyPixels) {
    View->Transform();
    View->ChangeTransform([](const LayerTransform& t) { return t.WithOrigin({t.Origin.X, t.Origin.Y + 5}); });
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->IsFloating());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(BasePixel(15, 22), (Rgba{255, 0, 0, 255}));

    // A selection over transparent pixels copies nothing: no step, no layer.
    SelectSquare({40, 25, 10, 10});
    const ViewState before = ViewState::Of(*View);
    View->Transform();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(FloatingFixture, WithoutASelectionTransformChoosesTheMoveTool) {
    View->Deselect();
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->CanTransformSelection());
    View->StartFreeTransform();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    EXPECT_EQ(View->HandleMode(), TransformHandleMode::Free);
}

TEST_F(FloatingFixture, ClosingTheTabWhileFloatingReleasesEverything) {
    View->Transform();
    View->StartTransformMode(TransformHandleMode::Distort);
    const LayerTransform box = *View->Box();
    View->Begin(box, *View->CornerDrag(0, false), box.Origin);
    View->DragTransform({5, 5}, false, false, false);
    View->EndTransformDrag();
    View->Close();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_FALSE(View->Document());
    // The fixture's leak check runs when the view goes.
}

}  // namespace
}  // namespace ormolite::shell::testing

namespace ormolite::shell::testing {
namespace {

// The view goes while pixels float mid-distortion and a gradient is pending on another tab's layer: the
// fixture's leak check finds every buffer released.
TEST_F(FloatingFixture, DisposingTheViewMidSessionReleasesEverything) {
    View->Transform();
    View->StartTransformMode(TransformHandleMode::Distort);
    const LayerTransform box = *View->Box();
    View->Begin(box, *View->CornerDrag(0, false), box.Origin);
    View->DragTransform({12, 8}, false, false, false);
    View->EndTransformDrag();
    View->Begin(*View->Box(), *View->CornerDrag(2, false), View->Box()->PointAt({1, 0}));
    View->DragTransform({30, 5}, false, false, false);
    ASSERT_TRUE(View->Distorted(600, 400));
    View->Dispose();
    EXPECT_FALSE(View->IsFloating());
    EXPECT_FALSE(View->TransformDragging());
}

}  // namespace
}  // namespace ormolite::shell::testing
