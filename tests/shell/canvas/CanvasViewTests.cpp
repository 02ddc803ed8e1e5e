// The view's state, the gate, the edit pattern, undo and redo, sessions, tool changes, zoom and size.
#include <functional>

#include "core/edit/LayerCommands.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// ---- The gate: each interaction alone closes it ----

// Each case opens a real interaction on the top layer and ends it again without keeping it.
struct GateCase {
    // Used as the suffix of each generated case name by the naming lambda at the end of the
    // instantiation.
    const char* Name;
    // Starts a real interaction on the view that was opened by the test body; it must leave the
    // view unable to edit.
    std::function<void(CanvasView&)> Open;
    // Ends the interaction without keeping it, so the body can check that the gate opens again.
    std::function<void(CanvasView&)> End;
};

// Mixes the canvas fixture with a GateCase parameter so that every interaction runs through the
// same body.
class CanEditTable : public CanvasFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(CanEditTable, EachInteractionAloneClosesTheGateAndEveryCommandRefuses) {
    // The ids come back in the listed order. Editing tests below show that the last listed layer
    // ("Top") is the primary once the document opens.
    const std::vector<Guid> ids = OpenDocument(40, 30, {PixelLayer("Base", 40, 30), PixelLayer("Top", 40, 30)});
    // A full selection gives the selection commands something to act on. A refusal can then come
    // only from the gate.
    View->SelectAll();
    ASSERT_TRUE(View->CanEdit());
    GetParam().Open(*View);
    EXPECT_FALSE(View->CanEdit());

    // The snapshot is compared after the whole batch of commands, which proves that none of them
    // changed the document, the selection or the history.
    const ViewState before = ViewState::Of(*View);
    View->AddLayer();
    View->DeleteLayers();
    View->MoveLayer(-1);
    View->Fill(true);
    View->Invert();
    View->AddMask();
    View->ResizeCanvas(80, 60, 4, std::nullopt);
    View->FlipCanvas(true);
    View->SetBlendMode(LayerBlendMode::Multiply);
    View->Merge();
    View->ClickLayer(ids[0], false, false, ids);
    EXPECT_FALSE(View->Paste(Filled(4, 4, 0, 0, 0, 255), std::nullopt));
    // The callback would return the unchanged document. The false result still shows that Edit
    // refuses before recording anything while an interaction runs.
    EXPECT_FALSE(View->Edit("Anything", [](const CanvasDocumentPtr& d) { return EditResult{d, std::nullopt}; }));
    EXPECT_EQ(ViewState::Of(*View), before);
    // These queries also report nothing available while the gate is closed, not only the commands
    // themselves.
    EXPECT_FALSE(View->CanRedo());
    EXPECT_FALSE(View->CanDuplicateLayer());
    EXPECT_FALSE(View->MergePlan());
    // Reopening the gate right after ending this one interaction shows that the interaction alone
    // closed it.
    GetParam().End(*View);
    EXPECT_TRUE(View->CanEdit());
}

// The lambda below turns each case's Name into its test name, for example CanEditTable's
// "FilterPreview" case.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CanEditTable,
    ::testing::Values(
        GateCase{"FilterPreview", [](CanvasView& v) { v.StartFilter(FilterCommand::GaussianBlur, false); },
                 [](CanvasView& v) { v.FinishFilter(false); }},
        GateCase{"AdjustmentLayer", [](CanvasView& v) { v.StartFilter(FilterCommand::Levels, true); },
                 [](CanvasView& v) { v.FinishFilter(false); }},
        GateCase{"TransformDrag", [](CanvasView& v) { v.Begin(*v.Box(), {TransformDragKind::Move, 0}, {1, 1}); },
                 [](CanvasView& v) { v.EndTransformDrag(); }},
        GateCase{"Stroke",
                 [](CanvasView& v) {
                     // The brush is chosen first so that the press at (5, 5) starts a stroke
                     // rather than some other tool's drag.
                     v.SetTool(CanvasTool::Brush);
                     v.BeginStroke({5, 5}, false, false);
                 },
                 [](CanvasView& v) { v.CancelStroke(); }},
        GateCase{"Warp",
                 [](CanvasView& v) {
                     v.ChangeSettings([](ToolSettings& s) { s.BlurMode = BlurToolMode::Smudge; });
                     v.BeginWarp(*v.ActiveLayer(), {5, 5});
                 },
                 [](CanvasView& v) { v.CancelStroke(); }},
        GateCase{"Floating", [](CanvasView& v) { v.LiftSelection(); }, [](CanvasView& v) { v.CancelFloating(); }},
        GateCase{"EditingText", [](CanvasView& v) { v.AddTextLayer({5, 5}, "a"); },
                 [](CanvasView& v) { v.EndTextEdit(false); }},
        GateCase{"MeshWarp", [](CanvasView& v) { v.BeginMeshWarp(); }, [](CanvasView& v) { v.CancelMeshWarp(); }},
        GateCase{"Liquify", [](CanvasView& v) { v.StartLiquify(); }, [](CanvasView& v) { v.FinishLiquify(false); }}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.Name; });

// With no document open the gate is closed. A dialog sheet's session and an opacity drag nested
// inside it both leave it open.
TEST_F(CanvasFixture, GateNeedsADocumentAndStaysOpenForSessionsAndOpacityDrags) {
    EXPECT_FALSE(View->CanEdit());
    OpenDocument(10, 10, {PixelLayer("A", 10, 10)});
    EXPECT_TRUE(View->CanEdit());
    View->BeginSession("Sheet");
    View->BeginOpacity();
    EXPECT_TRUE(View->CanEdit());
    View->EndOpacity();
    View->EndSession(false);
    EXPECT_TRUE(View->CanEdit());
}

// ---- The edit pattern ----

TEST_F(CanvasFixture, EditRecordsOneStepAndChoosesTheReturnedLayer) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PixelLayer("A", 20, 20), PixelLayer("B", 20, 20)});
    // FrameDrawn clears the redraw flag, so the later check proves that the edit itself asked for
    // a redraw.
    View->FrameDrawn();
    const CanvasDocumentPtr before = View->Document();
    EXPECT_TRUE(View->Edit("Rename A", [&](const CanvasDocumentPtr& d) {
        // The second member of EditResult names the layer to choose after the edit, here the
        // renamed layer A.
        return EditResult{LayerCommands::Rename(d, ids[0], "First"), ids[0]};
    }));
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    // Before holds the very document pointer the view had, not an equal copy.
    EXPECT_EQ(View->History().UndoEntries().back().Before.Document, before);
    EXPECT_EQ(View->History().UndoEntries().back().Before.ActiveLayerId, ids[1]);  // the old primary
    EXPECT_EQ(View->History().UndoEntries().back().After.ActiveLayerId, ids[0]);
    // The returned layer replaces the whole chosen set rather than being added to it.
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[0]});
    EXPECT_EQ(UndoName(), "Rename A");
    EXPECT_TRUE(View->NeedsRedraw());
}

// When the callback hands back the document it was given, no step is recorded. The returned id is
// still chosen and then dropped, because no layer has it.
TEST_F(CanvasFixture, EditReturningTheSameDocumentRecordsNothingButPrunesAndRedraws) {
    OpenDocument(20, 20, {PixelLayer("A", 20, 20)});
    const Guid stranger = Guid::NewGuid();
    const CanvasDocumentPtr same = View->Document();
    // The stranger id belongs to no layer in the document.
    EXPECT_TRUE(View->Edit("Nothing", [&](const CanvasDocumentPtr&) { return EditResult{same, stranger}; }));
    EXPECT_TRUE(View->History().UndoEntries().empty());
    EXPECT_TRUE(View->Chosen().Empty());  // the stranger was chosen and pruned at once
    EXPECT_TRUE(View->NeedsRedraw());
}

TEST_F(CanvasFixture, EditReturningNoneOrRaisingLeavesEverything) {
    OpenDocument(20, 20, {PixelLayer("A", 20, 20)});
    View->SelectAll();
    View->FrameDrawn();
    const ViewState before = ViewState::Of(*View);
    // Both a missing result and a null document make Edit return false without recording or
    // redrawing.
    EXPECT_FALSE(View->Edit("None", [](const CanvasDocumentPtr&) { return std::nullopt; }));
    EXPECT_FALSE(View->Edit("Null", [](const CanvasDocumentPtr&) { return EditResult{nullptr, std::nullopt}; }));
    // Replacing a layer whose id the document lacks throws ArgumentError. The exception leaves
    // Edit, and the check after this one shows that the view kept its state.
    EXPECT_THROW(View->Edit("Fails",
                            [](const CanvasDocumentPtr& d) -> std::optional<EditResult> {
                                // A failing model command: an unknown layer id.
                                return EditResult{std::make_shared<const CanvasDocument>(
                                                      d->Replacing(ImageLayer{}.WithName("stranger"))),
                                                  std::nullopt};
                            }),
                 ArgumentError);
    EXPECT_EQ(ViewState::Of(*View), before);
    // The redraw flag was cleared before the attempts, so a failed edit does not ask for a frame.
    EXPECT_FALSE(View->NeedsRedraw());
}

TEST_F(CanvasFixture, DeletingThePrimaryMakesTheNextChosenPrimary) {
    const std::vector<Guid> ids =
        OpenDocument(20, 20, {PixelLayer("A", 20, 20), PixelLayer("B", 20, 20), PixelLayer("C", 20, 20)});
    // The second click, with its first flag set, leaves both A and C chosen.
    View->ClickLayer(ids[0], false, false, ids);
    View->ClickLayer(ids[2], true, false, ids);
    View->Edit("Drop A", [&](const CanvasDocumentPtr& d) {
        const Guid a[] = {ids[0]};
        return EditResult{LayerCommands::Delete(d, a), std::nullopt};
    });
    // After A is removed, C, the remaining chosen layer, takes over as primary.
    EXPECT_EQ(View->Primary(), ids[2]);
}

TEST_F(CanvasFixture, PixelEditChangesThePrimaryLayerAlone) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PixelLayer("A", 20, 20), PixelLayer("B", 20, 20)});
    // PixelEdit changes only the primary layer. Right after opening that is B, the last listed, so
    // B is hidden and A is untouched.
    EXPECT_TRUE(View->PixelEdit("Hide", [](const CanvasDocument&, const ImageLayer& layer) {
        return std::optional<ImageLayer>(layer.WithIsVisible(false));
    }));
    EXPECT_FALSE(Layer(ids[1])->IsVisible);
    EXPECT_TRUE(Layer(ids[0])->IsVisible);
    // Choosing a fresh id leaves no chosen layer once it is pruned. PixelEdit then has no primary
    // layer and returns false.
    View->Edit("Choose none", [](const CanvasDocumentPtr& d) { return EditResult{d, Guid::NewGuid()}; });
    EXPECT_FALSE(View->PixelEdit(
        "Nothing", [](const CanvasDocument&, const ImageLayer& l) { return std::optional<ImageLayer>(l); }));
}

// ---- Automation edits ----

TEST_F(CanvasFixture, ApplyAutomationTakesADocumentAsOneLiteralStep) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PixelLayer("A", 20, 20), PixelLayer("B", 20, 20)});
    // Passing the current document changes nothing, so no step is recorded.
    EXPECT_FALSE(View->ApplyAutomation("AI: same", View->Document(), std::nullopt));
    EXPECT_TRUE(View->History().UndoEntries().empty());

    // The pipe's document: none of the chosen ids, no layer named: the topmost becomes chosen.
    ImageLayerPtr fresh = EmptyLayer("From AI", 20, 20);
    // The fresh layer is listed last, so it is the topmost layer of the new document.
    CanvasDocumentPtr changed = MakeDocument(20, 20, {EmptyLayer("Other", 20, 20), fresh});
    EXPECT_TRUE(View->ApplyAutomation("AI: add_layer", changed, std::nullopt));
    EXPECT_EQ(View->Primary(), fresh->Id);
    {
        // Under a Korean language scope the step keeps the literal name it was given.
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(UndoName(), "AI: add_layer");  // a literal name is never translated
    }
    // Undo restores the two-layer document and its primary B (ids[1]).
    View->Undo();
    EXPECT_EQ(View->Document()->Layers.Count(), 2);
    EXPECT_EQ(View->Primary(), ids[1]);
    View->Redo();
    // Redo restores the exact document pointer that was applied.
    EXPECT_EQ(View->Document(), changed);
    // A named layer that exists is chosen.
    CanvasDocumentPtr again = MakeDocument(20, 20, {fresh, EmptyLayer("Top", 20, 20)});
    // When a layer id is named and the new document has it, that layer is chosen even though it is
    // not topmost.
    View->ApplyAutomation("AI: edit", again, fresh->Id);
    EXPECT_EQ(View->Primary(), fresh->Id);

    // While a dialog sheet's session holds its step open, the step would be folded into the sheet's and
    // its Cancel would drop it: refused, and no other tab is shown meanwhile.
    const size_t steps = View->History().UndoEntries().size();
    View->BeginSession(TextKey::HistoryLayerStyle);
    EXPECT_TRUE(View->HoldsShownTab());
    // The session is open, so this call is refused and the document stays `again`.
    EXPECT_FALSE(View->ApplyAutomation("AI: edit", MakeDocument(20, 20, {fresh}), std::nullopt));
    View->EndSession(false);
    EXPECT_FALSE(View->HoldsShownTab());
    EXPECT_EQ(View->Document(), again);
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
}

// ---- Undo, redo, liquify ----

TEST_F(CanvasFixture, UndoAndRedoRestoreDocumentsAndTheirActiveLayer) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PixelLayer("A", 20, 20)});
    EXPECT_FALSE(View->CanUndo());
    // AddLayer makes the new layer primary. Its id is kept so that Redo can be checked against it.
    View->AddLayer();
    const Guid added = *View->Primary();
    EXPECT_TRUE(View->CanUndo());
    // The name is expected in English, since no language scope is active here.
    EXPECT_EQ(UndoName(), "New Layer");
    View->Undo();
    EXPECT_EQ(View->Document()->Layers.Count(), 1);
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[0]});
    EXPECT_TRUE(View->CanRedo());
    View->Redo();
    EXPECT_EQ(View->Primary(), added);
    // The gate closes undo and redo alike.
    View->Undo();
    Hold(InteractionKind::Stroke, true);
    EXPECT_FALSE(View->CanUndo());
    EXPECT_FALSE(View->CanRedo());
    Release();
}

TEST_F(CanvasFixture, UndoDuringLiquifyUndoesTheStrokeAndLeavesTheHistory) {
    const std::vector<Guid> ids = OpenDocument(32, 32, {PixelLayer("A", 32, 32)});
    // AddLayer records one step in the document history. The check after the liquify undo shows
    // that this step survives.
    View->AddLayer();
    // Layer A, not the empty layer just added, is chosen because it carries the pixels that
    // liquify needs.
    View->Choose(ids[0]);
    View->StartLiquify();
    ASSERT_TRUE(View->LiquifySession());
    const std::shared_ptr<LiquifyField> field = View->LiquifySession();
    field->BeginStroke();
    field->Dab(LiquifyTool::Forward, Point{16, 16}, 8, 0.5, Point{1, 0}, false);
    field->EndStroke();
    ASSERT_TRUE(field->CanUndo());
    // While liquify runs, CanUndo reports the field's own stroke history even though the gate is
    // closed.
    EXPECT_TRUE(View->CanUndo());
    {
        LanguageScope korean(Language::Korean);
        // A liquify step is named through the localizer key, so the expected text follows the
        // Korean scope.
        EXPECT_EQ(UndoName(), std::string(Localizer::Text(TextKey::HistoryLiquify)));
    }
    View->FrameDrawn();
    // This Undo takes back the field's stroke and leaves the document history as it was.
    View->Undo();
    EXPECT_FALSE(field->CanUndo());
    EXPECT_TRUE(View->NeedsRedraw());
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    // With the field's history empty and the gate closed, nothing remains to undo.
    EXPECT_FALSE(View->CanUndo());  // the gate is closed while liquify runs
    View->FinishLiquify(false);
}

// ---- Dialog-sheet sessions ----

TEST_F(CanvasFixture, SessionRecordsItsChangesAsOneStepOrNothing) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PixelLayer("A", 20, 20)});
    const CanvasDocumentPtr start = View->Document();
    View->BeginSession(TextKey::HistoryLayerStyle);
    EXPECT_TRUE(View->SessionOpen());
    View->SetEffects(LayerEffects{}.WithShadow(ShadowEffect{}));
    // The Fill made inside the open session is folded into the session rather than recorded on its
    // own.
    View->Fill(true);  // an edit inside the session folds into it
    EXPECT_TRUE(View->History().UndoEntries().empty());
    // Ending without keeping restores the exact starting document, including the Fill.
    View->EndSession(false);
    EXPECT_EQ(View->Document(), start);
    EXPECT_TRUE(View->History().UndoEntries().empty());

    View->BeginSession(TextKey::HistoryLayerStyle);
    View->SetEffects(LayerEffects{}.WithShadow(ShadowEffect{}));
    // Keeping the session records one step, named after the session's key ("Layer Style" in
    // English).
    View->EndSession(true);
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Layer Style");
    EXPECT_TRUE(Layer(ids[0])->Effects);
}

TEST_F(CanvasFixture, BuffersOfDocumentsBetweenASessionsEndsAreReleased) {
    OpenDocument(64, 64, {PixelLayer("A", 64, 64)});
    // The number of buffers alive before the session is the baseline for both checks below.
    const int32_t live = PixelBuffer::LiveCount();
    View->BeginSession("Sheet");
    View->Fill(true);
    View->Invert();  // replaces the fill's buffer, which no state keeps
    View->EndSession(false);
    // Cancelling drops every buffer made inside the session, so the count returns to the baseline.
    EXPECT_EQ(PixelBuffer::LiveCount(), live);

    View->BeginSession("Sheet");
    View->Fill(true);
    View->Invert();
    View->EndSession(true);
    // Only the inverted result survives. The Fill's buffer between the two session ends is
    // released even when the session is kept.
    EXPECT_EQ(PixelBuffer::LiveCount(), live + 1);  // the kept result only
}

// ---- Tools ----

TEST_F(CanvasFixture, SetToolResetsTheHandleModeOnlyOnAChangeAndWaitsForStrokesAndFilters) {
    // Distort is set while the tool is still the initial Move tool.
    View->ChangeSettings([](ToolSettings& s) { s.HandleMode = TransformHandleMode::Distort; });
    // Move is already the tool, so nothing changes and the handle mode stays Distort.
    View->SetTool(CanvasTool::Move);
    EXPECT_EQ(View->Settings().HandleMode, TransformHandleMode::Distort);
    View->SetTool(CanvasTool::Brush);
    EXPECT_EQ(View->Tool(), CanvasTool::Brush);
    // A real change of tool resets the handle mode to Free.
    EXPECT_EQ(View->Settings().HandleMode, TransformHandleMode::Free);
    // A held stroke or a held filter makes SetTool a no-op, so the tool stays Brush in both cases.
    Hold(InteractionKind::Stroke, true);
    View->SetTool(CanvasTool::Crop);
    EXPECT_EQ(View->Tool(), CanvasTool::Brush);
    Release();
    Hold(InteractionKind::Filter, true);
    View->SetTool(CanvasTool::Crop);
    EXPECT_EQ(View->Tool(), CanvasTool::Brush);
    Release();
}

TEST_F(CanvasFixture, InitialSettingsAndToggles) {
    const ToolSettings& s = View->Settings();
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    EXPECT_EQ(s.Brush.Diameter, 40);
    EXPECT_EQ(s.Brush.Color, Rgba::Black());
    EXPECT_EQ(s.Wand.Tolerance, 32);
    EXPECT_EQ(s.BackgroundColor, Rgba::White());
    EXPECT_EQ(s.TextStyle.Font, "Malgun Gothic");
    EXPECT_EQ(s.TextStyle.Size, 72);
    EXPECT_EQ(s.MeshStyle.Bend, 50);
    EXPECT_EQ(s.SelectionStep, 2);
    // TogglePixelGrid returns the new state. Getting false first means the grid starts on.
    EXPECT_FALSE(View->TogglePixelGrid());
    EXPECT_TRUE(View->TogglePixelGrid());
    EXPECT_FALSE(View->ToggleTransformControls());
    // The pointer's crossing redraws only for the brush-cursor tools.
    View->FrameDrawn();
    // With the Move tool, the pointer crossing the canvas edge asks for no redraw.
    View->PointerOverCanvas(true);
    EXPECT_FALSE(View->NeedsRedraw());
    View->SetTool(CanvasTool::Eraser);
    View->FrameDrawn();
    View->PointerOverCanvas(false);
    EXPECT_TRUE(View->NeedsRedraw());
    View->FrameDrawn();
    // Reporting the same outside state again asks for no frame. Only a change triggers a redraw.
    View->PointerOverCanvas(false);
    EXPECT_FALSE(View->NeedsRedraw());
}

// ---- Zoom and size ----

TEST_F(CanvasFixture, ZoomStepsAndActualPixels) {
    OpenDocument(100, 100, {PixelLayer("A", 100, 100)});
    // ActualPixels sets the zoom to 1 in the 800 x 600 view.
    View->Resize(800, 600, 1);
    View->ActualPixels();
    View->Zoom(true);
    View->Zoom(true);
    // Two steps in from 1 give 1.5625, that is 1.25 squared, so each step multiplies the zoom by
    // 1.25.
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 1.5625);
    View->ActualPixels();
    View->Zoom(false);
    // One step out from 1 gives 0.8, that is 1 / 1.25. Any manual zoom stops following the fit
    // until FitOnScreen.
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 0.8);
    EXPECT_FALSE(View->Viewport().FollowsFit);
    View->FitOnScreen();
    EXPECT_TRUE(View->Viewport().FollowsFit);
}

TEST_F(CanvasFixture, ResizeKeepsAtLeastOnePixelAndScaleOne) {
    // Zero and negative sizes clamp to a 1 x 1 surface, and a scale below 1 becomes 1.
    View->Resize(Rect{48, 72, 0, 0}, 0, -5, 0.5);
    EXPECT_EQ(View->SurfaceWidth(), 1);
    EXPECT_EQ(View->SurfaceHeight(), 1);
    EXPECT_EQ(View->BackingScale(), 1);
    View->Resize(Rect{48, 72, 400, 300}, 600, 500, 2);
    // The view size is the rectangle divided by the scale: 400 / 2 = 200 and 300 / 2 = 150.
    EXPECT_EQ(View->Viewport().ViewSize, (Size{200, 150}));
    // A device point has the rectangle's origin subtracted and is then halved: (148 - 48) / 2 = 50
    // and (172 - 72) / 2 = 50.
    EXPECT_EQ(View->ToView(148, 172), (Point{50, 50}));
    OpenDocument(100, 50, {PixelLayer("A", 100, 50)});
    const CanvasProjection projection = View->Projection(*View->Document());
    // The canvas projection is the viewport's device projection shifted by the rectangle's left
    // edge of 48.
    EXPECT_EQ(projection.Offset.X, View->Viewport().DeviceProjection(Size{100, 50}).Offset.X + 48);
}

}  // namespace
}  // namespace ormolite::shell::testing
