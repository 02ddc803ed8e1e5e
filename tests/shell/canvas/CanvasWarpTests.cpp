// Mesh warp and liquify sessions: presets, drags, commit and cancel; dab batching, held brushes, keys and
// undo inside the session.
#include <cmath>

#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using ormolite::testing::SetPixel;

// Builds an opaque layer whose red channel alternates between 0 and 255 every 5 columns and whose
// blue is fixed at 90, so warps visibly change pixels.
ImageLayerPtr Striped(const std::string& name, int32_t width, int32_t height) {
    PixelBufferRef pixels = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(*pixels, x, y, static_cast<uint8_t>((x / 5) % 2 * 255), static_cast<uint8_t>(y * 3), 90, 255);
    ImageLayer layer;
    layer.Name = name;
    // The layer covers the document exactly, from the origin at full width and height.
    layer.Transform = LayerTransform{Point{0, 0}, Size{static_cast<double>(width), static_cast<double>(height)}};
    // The detached buffer's ownership passes into the layer.
    layer.Image = pixels.Detach();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A 120 x 90 document shown at 100 % in a 400 x 300 view, its one striped layer chosen.
class WarpFixture : public CanvasFixture {
protected:
    // The id of the one striped layer, which every test warps or liquifies.
    Guid Id;
    void SetUp() override {
        Id = OpenDocument(120, 90, {Striped("Stripes", 120, 90)})[0];
        View->Resize(400, 300, 1);
        // At 100 % a view offset equals the same document offset. GrabCase relies on this when it
        // measures distances in view points.
        View->ActualPixels();
        View->Choose(Id);
    }
    Size DocSize() const { return View->Document()->Size(); }
    // These conversions go through the viewport and the current document size, so they stay right
    // after a warp resizes the layer.
    Point ViewOf(Point document) const { return View->Viewport().ViewPoint(document, DocSize()); }
    Point DocumentOf(Point view) const { return View->Viewport().DocumentPoint(view, DocSize()); }
};

// ---- Mesh warp ----

TEST_F(WarpFixture, MeshOpensFlatAndCancelLeavesNoTrace) {
    const ViewState before = ViewState::Of(*View);
    View->BeginMeshWarp();
    ASSERT_TRUE(View->MeshWarping());
    EXPECT_FALSE(View->CanEdit());
    // The mesh opens as the flat grid over the layer's transform.
    EXPECT_EQ(View->Mesh()->Points(), WarpMesh::Flat(Layer(Id)->Transform).Points());
    EXPECT_EQ(View->Settings().MeshStyle, TextWarp{}.WithBend(50));
    // MeshWarped reports that it drew the preview for a 400 x 300 view while the mesh is open.
    EXPECT_TRUE(View->MeshWarped(400, 300));
    View->MeshPointerDown(ViewOf({0, 0}), {0, 0});
    View->MeshPointerMoved({10, 12});
    View->MeshPointerUp();
    // While a mesh is open every key is taken, even one that does nothing.
    EXPECT_TRUE(View->MeshKey('A')) << "every key is taken";
    EXPECT_TRUE(View->MeshWarping());
    // Key 27 cancels the mesh. The comparison with the snapshot shows that the drag before it left
    // no trace.
    EXPECT_TRUE(View->MeshKey(27));
    EXPECT_FALSE(View->MeshWarping());
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_EQ(View->Settings().HandleMode, TransformHandleMode::Free);
    // With nothing open, neither keys nor presses are taken.
    EXPECT_FALSE(View->MeshKey(13)) << "nothing open";
    EXPECT_FALSE(View->MeshPointerDown({0, 0}, {0, 0}));
}

struct GrabCase {
    const char* Name;
    // Control point 5 is the one that Points() lists at index 5.
    Point Offset;  // view points from control point 5 (row 1, column 1)
    // True when the press is expected to move the point itself rather than bend the picture under
    // it.
    bool GrabsPoint;
};

class MeshGrab : public WarpFixture, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(MeshGrab, APressWithinNinePointsGrabsTheControlPointElseDragsThePicture) {
    View->BeginMeshWarp();
    const WarpMesh start = *View->Mesh();
    const Point control = start.Points()[5];
    const Point pressView = ViewOf(control);
    const Point press{pressView.X + GetParam().Offset.X, pressView.Y + GetParam().Offset.Y};
    const Point pressDocument = DocumentOf(press);
    EXPECT_TRUE(View->MeshPointerDown(press, pressDocument));
    // The pointer moves 6 right and 4 up in document points from the press.
    View->MeshPointerMoved(Point{pressDocument.X + 6, pressDocument.Y - 4});
    if (GetParam().GrabsPoint) {
        // A grabbed point moves by exactly the pointer's delta of (6, -4).
        EXPECT_EQ(View->Mesh()->Points(), start.Moved(5, 6, -4).Points());
    } else {
        // Find locates the press inside the grid. Dragged then bends the picture from that spot by
        // the same delta.
        const std::optional<Point> spot = start.Find(pressDocument);
        ASSERT_TRUE(spot);
        EXPECT_EQ(View->Mesh()->Points(), start.Dragged(spot->X, spot->Y, 6, -4).Points());
    }
    View->MeshPointerUp();
    View->CancelMeshWarp();
}

// Offsets of (9, 3) and (-2, -9) still grab the point. Ten points across, or (4, 10), drag the
// picture instead.
INSTANTIATE_TEST_SUITE_P(Distances, MeshGrab,
                         ::testing::Values(GrabCase{"On", {0, 0}, true}, GrabCase{"NineAcross", {9, 3}, true},
                                           GrabCase{"NineDown", {-2, -9}, true}, GrabCase{"TenAcross", {10, 0}, false},
                                           GrabCase{"TenDown", {4, 10}, false}),
                         [](const ::testing::TestParamInfo<GrabCase>& info) { return info.param.Name; });

TEST_F(WarpFixture, APressOutsideTheMeshIsTakenAndDoesNothing) {
    View->BeginMeshWarp();
    const WarpMesh start = *View->Mesh();
    // The document is 120 x 90, so (200, 150) lies outside the mesh.
    const Point outside{200, 150};
    EXPECT_TRUE(View->MeshPointerDown(ViewOf(outside), outside));
    EXPECT_TRUE(View->MeshPointerMoved(Point{210, 160}));
    EXPECT_EQ(*View->Mesh(), start);
    View->CancelMeshWarp();
}

TEST_F(WarpFixture, PresetsReseedTheGridAndAFlatCommitRecordsNothing) {
    const ViewState before = ViewState::Of(*View);
    View->BeginMeshWarp();
    const TextWarp arc = TextWarp{}.WithStyle(TextWarpStyle::Arc).WithBend(40);
    // A preset replaces the grid with the preset's points and becomes the shown style.
    View->SetMeshStyle(arc);
    EXPECT_EQ(View->Settings().MeshStyle, arc);
    EXPECT_EQ(View->Mesh()->Points(), WarpMesh::Preset(Layer(Id)->Transform, arc).Points());
    // A drag makes the grid custom.
    View->MeshPointerDown(ViewOf({60, 45}), {60, 45});
    View->MeshPointerMoved({64, 50});
    View->MeshPointerUp();
    // After a drag the shown style goes back to the default with bend 50, the same value as at
    // opening.
    EXPECT_EQ(View->Settings().MeshStyle, TextWarp{}.WithBend(50));
    // Back to flat: the commit records nothing.
    View->SetMeshStyle(TextWarp{});
    // A flat grid at commit leaves the layer unchanged, so no step is recorded.
    View->CommitMeshWarp();
    EXPECT_FALSE(View->MeshWarping());
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(WarpFixture, ADraggedMeshCommitsAsOneWarpStep) {
    const PixelBufferPtr original = Layer(Id)->Image;
    View->BeginMeshWarp();
    // Index 15 is the corner of the grid; pulling it 20 right and 15 down widens the layer past
    // its 120 pixels.
    const Point corner = View->Mesh()->Points()[15];
    View->MeshPointerDown(ViewOf(corner), corner);
    View->MeshPointerMoved(Point{corner.X + 20, corner.Y + 15});
    View->MeshPointerUp();
    // Key 13 commits the mesh as one step named "Warp".
    EXPECT_TRUE(View->MeshKey(13));
    EXPECT_FALSE(View->MeshWarping());
    EXPECT_TRUE(View->CanEdit());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Warp");
    EXPECT_NE(Layer(Id)->Image, original);
    EXPECT_GT(Layer(Id)->Transform.Size.Width, 120);
    View->Undo();
    // Undo brings back the very buffer the layer had before.
    EXPECT_EQ(Layer(Id)->Image, original);
}

TEST_F(WarpFixture, ChoosingAnotherToolCommitsTheMesh) {
    View->BeginMeshWarp();
    View->MeshPointerDown(ViewOf({60, 45}), {60, 45});
    View->MeshPointerMoved({70, 40});
    View->MeshPointerUp();
    // Move is the tool already in use, so the mesh stays open. Only a change to Brush commits it.
    View->SetTool(CanvasTool::Move);
    EXPECT_TRUE(View->MeshWarping()) << "the same tool keeps it open";
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->MeshWarping());
    EXPECT_EQ(UndoName(), "Warp");
}

TEST_F(WarpFixture, ClosingTheTabCancelsAnOpenMesh) {
    View->BeginMeshWarp();
    // Close cancels the mesh and also drops the document.
    View->Close();
    EXPECT_FALSE(View->MeshWarping());
    EXPECT_FALSE(View->Document());
}

// ---- Liquify ----

// A field with the dabs the view is expected to lay, for comparing node by node.
void ExpectSameField(const LiquifyField& actual, const LiquifyField& expected) {
    ASSERT_EQ(actual.GridWidth(), expected.GridWidth());
    for (int32_t j = 0; j < actual.GridHeight(); ++j)
        for (int32_t i = 0; i < actual.GridWidth(); ++i) {
            const LiquifyField::Sample a = actual.Node(i, j), e = expected.Node(i, j);
            ASSERT_EQ(a.Dx, e.Dx) << i << ", " << j;
            ASSERT_EQ(a.Dy, e.Dy) << i << ", " << j;
        }
}

TEST_F(WarpFixture, MovesBetweenFramesBecomeDabsAQuarterRadiusApart) {
    ASSERT_TRUE(View->CanLiquify());
    View->StartLiquify();
    ASSERT_TRUE(View->Liquifying());
    EXPECT_FALSE(View->CanLiquify());
    // The default size gives a radius of 50. The dab spacing is a quarter of that: 12.5 pixels.
    EXPECT_EQ(View->LiquifyRadius(), 50);
    const Point start = ViewOf({30, 40});
    View->LiquifyPointerDown(start);
    const LiquifyField& field = *View->LiquifySession();
    // Forward lays no dab at the press, so the field is still the identity.
    EXPECT_TRUE(field.IsIdentity()) << "Forward lays no dab at the press";

    // 10 pixels: less than the spacing of 12.5, nothing yet.
    View->LiquifyPointerMoved(ViewOf({35, 40}));
    View->LiquifyPointerMoved(ViewOf({40, 40}));
    EXPECT_TRUE(field.IsIdentity()) << "moves only note the pointer";
    View->Tick();
    EXPECT_TRUE(field.IsIdentity());

    // On to 30 pixels from the press: three dabs 10 pixels apart, each moving by 10.
    View->LiquifyPointerMoved(ViewOf({60, 40}));
    View->Tick();
    // The expected field has the document's 120 x 90 size and gets dabs at 40, 50 and 60 with
    // strength 0.5, each moving by (10, 0).
    LiquifyField expected(120, 90);
    expected.BeginStroke();
    for (double x : {40.0, 50.0, 60.0}) expected.Dab(LiquifyTool::Forward, {x, 40}, 50, 0.5, {10, 0}, false);
    ExpectSameField(field, expected);
    View->LiquifyPointerUp();
    View->FinishLiquify(false);
}

TEST_F(WarpFixture, AHeldBrushKeepsWorkingOnTheTimerWhileForwardDoesNot) {
    View->StartLiquify();
    View->SetLiquifyBrush(LiquifyTool::Bloat);
    // Bloat dabs at the press, so the change count is above zero right away.
    View->LiquifyPointerDown(ViewOf({60, 45}));
    ASSERT_TRUE(View->LiquifyHolding());
    const int64_t pressed = View->LiquifySession()->ChangeCount();
    EXPECT_GT(pressed, 0) << "Bloat dabs at the press";
    // While the press is held, each LiquifyTick lays another dab, so the change count keeps
    // rising.
    View->LiquifyTick();
    View->LiquifyTick();
    EXPECT_GT(View->LiquifySession()->ChangeCount(), pressed);
    View->LiquifyPointerUp();
    EXPECT_FALSE(View->LiquifyHolding());

    View->SetLiquifyBrush(LiquifyTool::Forward);
    View->LiquifyPointerDown(ViewOf({20, 20}));
    // Forward never holds, so it gets no timer dabs.
    EXPECT_FALSE(View->LiquifyHolding());
    View->LiquifyPointerUp();
    View->FinishLiquify(false);
}

TEST_F(WarpFixture, UndoInsideTheSessionTakesBackStrokesAndEnterRecordsOneStep) {
    const PixelBufferPtr original = Layer(Id)->Image;
    View->StartLiquify();
    // Two separate strokes give the field two undo steps.
    for (double y : {30.0, 60.0}) {
        View->LiquifyPointerDown(ViewOf({20, y}));
        View->LiquifyPointerMoved(ViewOf({80, y}));
        View->LiquifyPointerUp();
    }
    EXPECT_TRUE(View->CanUndo());
    EXPECT_EQ(UndoName(), "Liquify");
    EXPECT_EQ(View->LiquifySession()->UndoDepth(), 2u);
    // Undo inside the session takes back one stroke from the field and leaves the document history
    // empty.
    View->Undo();
    EXPECT_EQ(View->LiquifySession()->UndoDepth(), 1u);
    EXPECT_TRUE(View->History().UndoEntries().empty()) << "the document history is not touched";
    EXPECT_TRUE(View->Liquified(400, 300));
    // Key 13 commits the whole session as one "Liquify" step.
    EXPECT_TRUE(View->LiquifyKey(13));
    EXPECT_FALSE(View->Liquifying());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Liquify");
    EXPECT_NE(Layer(Id)->Image, original);
}

TEST_F(WarpFixture, EscapeAndAnUnchangedFieldRecordNothing) {
    const ViewState before = ViewState::Of(*View);
    View->StartLiquify();
    View->LiquifyPointerDown(ViewOf({20, 30}));
    View->LiquifyPointerMoved(ViewOf({80, 30}));
    View->LiquifyPointerUp();
    EXPECT_TRUE(View->Liquified(400, 300));
    // Key 27 discards the session's strokes, so the view matches the snapshot again.
    EXPECT_TRUE(View->LiquifyKey(27));
    EXPECT_EQ(ViewState::Of(*View), before);

    View->StartLiquify();
    View->LiquifyPointerDown(ViewOf({20, 30}));
    View->LiquifyPointerMoved(ViewOf({80, 30}));
    View->LiquifyPointerUp();
    // ResetLiquify returns the field to the identity, so finishing with keep set still records
    // nothing.
    View->ResetLiquify();
    View->FinishLiquify(true);
    EXPECT_EQ(ViewState::Of(*View), before);
}

// One key press: the size set before it, the size expected after, and the brush expected after.
struct LiquifyKeyCase {
    int32_t Key;
    double SizeBefore;
    double SizeAfter;
    LiquifyTool Brush;
};

TEST_F(WarpFixture, LiquifyKeysChooseBrushesAndStepTheSize) {
    EXPECT_FALSE(View->LiquifyKey('B')) << "nothing open";
    View->StartLiquify();
    // The rows run in order and the brush carries over between them. 'X' is taken but leaves the
    // Thaw chosen by 'D'. Key 219 steps 100 down to 83 and key 221 steps it up to 121. The size
    // stays at 1 at the bottom, stays at 2000 at the top, and 1900 is clamped to 2000.
    const LiquifyKeyCase cases[] = {
        {'W', 100, 100, LiquifyTool::Forward}, {'R', 100, 100, LiquifyTool::Reconstruct},
        {'C', 100, 100, LiquifyTool::Twirl},   {'S', 100, 100, LiquifyTool::Pucker},
        {'B', 100, 100, LiquifyTool::Bloat},   {'O', 100, 100, LiquifyTool::PushLeft},
        {'F', 100, 100, LiquifyTool::Freeze},  {'D', 100, 100, LiquifyTool::Thaw},
        {'X', 100, 100, LiquifyTool::Thaw},    {219, 100, 83, LiquifyTool::Thaw},
        {221, 100, 121, LiquifyTool::Thaw},    {219, 1, 1, LiquifyTool::Thaw},
        {221, 2000, 2000, LiquifyTool::Thaw},  {221, 1900, 2000, LiquifyTool::Thaw},
    };
    for (const LiquifyKeyCase& c : cases) {
        SCOPED_TRACE(c.Key);
        View->SetLiquifySize(c.SizeBefore);
        EXPECT_TRUE(View->LiquifyKey(c.Key));
        EXPECT_EQ(View->Settings().LiquifySize, c.SizeAfter);
        EXPECT_EQ(View->Settings().LiquifyBrush, c.Brush);
    }
    EXPECT_TRUE(View->Liquifying());
    View->FinishLiquify(false);
}

TEST_F(WarpFixture, LiquifyNeedsAPixelLayerAndNoOtherSession) {
    // An open mesh, or a running filter preview, makes CanLiquify false. StartLiquify is refused
    // during the filter.
    View->BeginMeshWarp();
    EXPECT_FALSE(View->CanLiquify());
    View->CancelMeshWarp();
    View->StartFilter(FilterCommand::GaussianBlur, false);
    EXPECT_FALSE(View->CanLiquify());
    View->StartLiquify();
    EXPECT_FALSE(View->Liquifying());
    View->FinishFilter(false);
    // A freshly added layer has no pixels and is chosen, so liquify is refused on it.
    View->AddLayer();  // an empty layer, chosen
    EXPECT_FALSE(View->CanLiquify());
}

TEST_F(WarpFixture, ClosingTheTabEndsLiquifyWithoutKeepingIt) {
    View->StartLiquify();
    View->LiquifyPointerDown(ViewOf({20, 30}));
    // Close ends liquify, and the view reports that it no longer liquifies.
    View->Close();
    EXPECT_FALSE(View->Liquifying());
}

}  // namespace
}  // namespace ormolite::shell::testing
