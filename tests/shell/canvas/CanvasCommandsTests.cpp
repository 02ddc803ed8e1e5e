// The layer, canvas, image, selection, pixel and mask commands: one step or none each, their names in both
// languages, their enabled tests, and how the selection and the chosen layers follow.
#include <cmath>
#include <functional>

#include "core/edit/LayerCommands.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// A 100 x 100 document: a folder holding "Mid", a "Base" below it and a masked "Top" above; "Top" is
// chosen and the middle of the canvas is selected.
class CommandsFixture : public CanvasFixture {
public:
    // Ids of the four layers, filled in by SetUp; the table-driven cases below reach them through
    // the fixture reference passed to each lambda.
    Guid Base, Folder, Mid, Top;

    // Layers go to OpenDocument bottom first, so PanelOrder lists the same four in reverse. Each
    // case starts from here, with Top chosen, its mask present and enabled, and the 25..75 square
    // selected.
    void SetUp() override {
        ImageLayerPtr base = PixelLayer("Base", 100, 100, Rgba{200, 0, 0, 255});
        ImageLayerPtr folder = EmptyLayer("Folder", 100, 100, true);
        // Mid is copied out of its shared pointer so that ParentId can be set before it is frozen
        // again as a shared const layer. It covers 20..80 on both axes, which the grow-selection
        // test measures against.
        ImageLayer mid = *PixelLayer("Mid", 60, 60, Rgba{0, 200, 0, 255}, {20, 20});
        mid.ParentId = folder->Id;
        ImageLayer top = *PixelLayer("Top", 100, 100, Rgba{0, 0, 200, 255});
        // The mask coverage starts fully white (255). The mask-fill test and the mask copy expect
        // 255 wherever nothing has painted it.
        top.Mask = LayerMask{}.WithCoverage(Filled(100, 100, 255, 255, 255, 255).Detach());
        Base = base->Id, Folder = folder->Id, Mid = mid.Id, Top = top.Id;
        OpenDocument(100, 100,
                     {base, folder, std::make_shared<const ImageLayer>(mid), std::make_shared<const ImageLayer>(top)});
        // Gives the view a window size before any test reads its viewport or fit state.
        View->Resize(400, 300, 1);
        // This square's corner at {25, 25} is where the clipboard test expects a cut to be placed.
        Select(Rect{25, 25, 50, 50});
    }

public:
    // Combine with both flags false replaces the selection outright.
    // CombineAddsSubtractsOrReplaces shows that the first flag adds and the second subtracts.
    void Select(const Rect& r) {
        View->Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(r)), false, false);
    }
    // Top-down panel order. ClickLayer needs it to turn a range click into the rows between the
    // primary and the clicked layer.
    std::vector<Guid> PanelOrder() const { return {Top, Folder, Mid, Base}; }
};

// ---- Every command: one step with its name in English and Korean, undone exactly ----

struct StepCase {
    const char* Name;
    // Gets the fixture as well as the view, so a case can name a layer by its id.
    std::function<void(CommandsFixture&, CanvasView&)> Run;
    const char* English;
    const char* Korean;
};

class CommandSteps : public CommandsFixture, public ::testing::WithParamInterface<StepCase> {};

// Each command must leave exactly one entry and no open grouping (Depth 0). It must also produce a
// new document pointer. Undo must then bring back the very same pointer, not merely an equal
// document.
TEST_P(CommandSteps, RecordExactlyOneNamedStepThatUndoes) {
    const CanvasDocumentPtr before = View->Document();
    GetParam().Run(*this, *View);
    ASSERT_EQ(View->History().UndoEntries().size(), 1u) << "one step";
    EXPECT_EQ(View->History().Depth(), 0);
    EXPECT_NE(View->Document(), before);
    EXPECT_EQ(UndoName(), GetParam().English);
    {
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(UndoName(), GetParam().Korean);
    }
    View->Undo();
    EXPECT_EQ(View->Document(), before);
    // Redo must restore the entry as the only one, with nothing duplicated.
    View->Redo();
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
}

using F = CommandsFixture;
using V = CanvasView;

// The name generator turns each case's Name into the test name, so names must be unique and valid
// identifiers. Several cases share one undo name: the eye button and Hide, Resolution and Image
// Size. Two opacity changes between Begin and End make one step, and a copy with no selection is
// named Duplicate Layer.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSteps,
    ::testing::Values(
        StepCase{"AddLayer", [](F&, V& v) { v.AddLayer(); }, "New Layer", "새 레이어"},
        StepCase{"DeleteLayers", [](F&, V& v) { v.DeleteLayers(); }, "Delete Layer", "레이어 삭제"},
        StepCase{"MoveLayerDown", [](F&, V& v) { v.MoveLayer(-1); }, "Send Backward", "뒤로 보내기"},
        StepCase{"GroupLayers", [](F&, V& v) { v.GroupLayers(); }, "Group Layers", "레이어 그룹화"},
        StepCase{"MoveOutOfGroup", [](F& f, V& v) { v.Choose(f.Mid); v.MoveOutOfGroup(); }, "Move Out of Group",
                 "그룹에서 빼기"},
        StepCase{"HideLayer", [](F&, V& v) { v.ToggleVisibility(); }, "Hide Layer", "레이어 숨기기"},
        StepCase{"EyeButton", [](F& f, V& v) { v.ToggleVisibility(f.Base); }, "Hide Layer", "레이어 숨기기"},
        StepCase{"Merge", [](F& f, V& v) { v.ClickLayer(f.Base, true, false, f.PanelOrder()); v.Merge(); }, "Merge Layers",
                 "레이어 병합"},
        StepCase{"FlipLayers", [](F&, V& v) { v.FlipLayers(true); }, "Flip Layer Horizontal", "레이어 가로로 뒤집기"},
        StepCase{"Rename", [](F& f, V& v) { v.Rename(f.Base, "  Ground "); }, "Rename Layer", "레이어 이름 바꾸기"},
        StepCase{"BlendMode", [](F&, V& v) { v.SetBlendMode(LayerBlendMode::Screen); }, "Blend Mode", "혼합 모드"},
        StepCase{"LayerStyle", [](F&, V& v) { v.SetEffects(LayerEffects{}.WithShadow(ShadowEffect{})); }, "Layer Style",
                 "레이어 스타일"},
        StepCase{"FlipCanvas", [](F&, V& v) { v.FlipCanvas(true); }, "Flip Canvas Horizontal", "캔버스 가로로 뒤집기"},
        StepCase{"CanvasSize", [](F&, V& v) { v.ResizeCanvas(120, 100, 4, std::nullopt); }, "Canvas Size", "캔버스 크기"},
        StepCase{"ImageSize", [](F&, V& v) { v.ResizeImage(50, 50, 72); }, "Image Size", "이미지 크기"},
        StepCase{"Resolution", [](F&, V& v) { v.SetResolution(300); }, "Image Size", "이미지 크기"},
        StepCase{"Opacity", [](F&, V& v) { v.BeginOpacity(); v.SetOpacity(0.3); v.SetOpacity(0.5); v.EndOpacity(); },
                 "Opacity", "불투명도"},
        StepCase{"Transform", [](F&, V& v) { v.ChangeTransform([](const LayerTransform& t) { return t.WithRotation(30); }); },
                 "Transform", "변형"},
        StepCase{"Invert", [](F&, V& v) { v.Invert(); }, "Invert", "반전"},
        StepCase{"FillForeground", [](F&, V& v) { v.Fill(true); }, "Fill with Foreground Color", "전경색으로 칠하기"},
        StepCase{"FillBackground", [](F&, V& v) { v.Fill(false); }, "Fill with Background Color", "배경색으로 칠하기"},
        StepCase{"Clear", [](F&, V& v) { v.Clear(); }, "Clear", "지우기"},
        StepCase{"ClearAfterCut", [](F&, V& v) { v.ClearAfterCut(); }, "Cut", "잘라내기"},
        StepCase{"LayerViaCopy", [](F&, V& v) { v.LayerViaCopy(); }, "Layer via Copy", "복사한 레이어"},
        StepCase{"LayerViaCut", [](F&, V& v) { v.LayerViaCut(); }, "Layer via Cut", "잘라낸 레이어"},
        StepCase{"Paste", [](F&, V& v) { v.Paste(Filled(10, 10, 9, 9, 9, 255), std::nullopt); }, "Paste", "붙여넣기"},
        StepCase{"DeleteMask", [](F&, V& v) { v.DeleteMask(); }, "Delete Layer Mask", "레이어 마스크 삭제"},
        StepCase{"DisableMask", [](F&, V& v) { v.ToggleMask(); }, "Disable Layer Mask", "레이어 마스크 끄기"},
        StepCase{"UnlinkMask", [](F&, V& v) { v.ToggleMaskLink(); }, "Unlink Layer Mask", "레이어 마스크 연결 해제"},
        StepCase{"AddMask", [](F& f, V& v) { v.Choose(f.Base); v.AddMask(); }, "Add Layer Mask", "레이어 마스크 추가"},
        StepCase{"AddHideMask", [](F& f, V& v) { v.Choose(f.Base); v.AddHideMask(); }, "Add Hide-All Mask",
                 "모두 숨기는 마스크 추가"},
        StepCase{"CopyMask", [](F& f, V& v) { v.CopyMask(f.Top, f.Base); }, "Copy Layer Mask", "레이어 마스크 복사"},
        StepCase{"InvertMask", [](F& f, V& v) { v.ClickMask(f.Top); v.Invert(); }, "Invert Mask", "마스크 반전"},
        StepCase{"Duplicate", [](F&, V& v) { v.Deselect(); v.LayerViaCopy(); }, "Duplicate Layer", "레이어 복제"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.Name; });

// ---- Commands that have nothing to do: no step, nothing changed ----

struct NothingCase {
    const char* Name;
    std::function<void(CommandsFixture&, CanvasView&)> Prepare;  // runs before the state is taken
    std::function<void(CommandsFixture&, CanvasView&)> Run;
};

class CommandsWithNothingToDo : public CommandsFixture, public ::testing::WithParamInterface<NothingCase> {};

// Prepare runs before the snapshot, so its own changes are not counted. Only what Run does is
// compared, across everything ViewState::Of captures.
TEST_P(CommandsWithNothingToDo, LeaveDocumentHistorySelectionAndBuffersAsTheyWere) {
    if (GetParam().Prepare) GetParam().Prepare(*this, *View);
    const ViewState before = ViewState::Of(*View);
    GetParam().Run(*this, *View);
    EXPECT_EQ(ViewState::Of(*View), before);
}

// Clears the selection, for the cases that must find nothing to cut, clear or fill.
void NoSelection(F&, V& v) { v.Deselect(); }
void ChooseFolder(F& f, V& v) { v.Choose(f.Folder); }
// An edit that returns the document unchanged but names a freshly made Guid as the chosen layer,
// so the chosen id matches no layer at all.
void ChooseNothing(F&, V& v) {
    v.Edit("None chosen", [](const CanvasDocumentPtr& d) { return EditResult{d, Guid::NewGuid()}; });
}

// Each case is a no-op for a stated reason. Top is already the highest layer and sits in no
// folder. The document is already at 72 and 100 x 100, and a zero width is refused. Top's opacity
// starts at 1, so a drag ending at 1 records nothing. A session ended with false drops both of its
// edits.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandsWithNothingToDo,
    ::testing::Values(
        NothingCase{"MoveTopLayerUp", nullptr, [](F&, V& v) { v.MoveLayer(1); }},
        NothingCase{"MoveOutOfNoGroup", nullptr, [](F&, V& v) { v.MoveOutOfGroup(); }},
        NothingCase{"RenameToBlank", nullptr, [](F& f, V& v) { v.Rename(f.Base, "   "); }},
        NothingCase{"RenameToSame", nullptr, [](F& f, V& v) { v.Rename(f.Base, "Base"); }},
        NothingCase{"SameResolution", nullptr, [](F&, V& v) { v.SetResolution(72); }},
        NothingCase{"ResolutionNotANumber", nullptr, [](F&, V& v) { v.SetResolution(std::nan("")); }},
        NothingCase{"SameCanvasSize", nullptr, [](F&, V& v) { v.ResizeCanvas(100, 100, 0, std::nullopt); }},
        NothingCase{"ImpossibleImageSize", nullptr, [](F&, V& v) { v.ResizeImage(0, 50, 72); }},
        NothingCase{"EmptyEffectsOnUnstyled", nullptr, [](F&, V& v) { v.SetEffects(LayerEffects{}); }},
        NothingCase{"ClearWithoutSelection", NoSelection, [](F&, V& v) { v.Clear(); }},
        NothingCase{"CutWithoutSelection", NoSelection, [](F&, V& v) { v.ClearAfterCut(); }},
        NothingCase{"ContentAwareFillWithoutSelection", NoSelection, [](F&, V& v) { v.ContentAwareFill(); }},
        NothingCase{"LayerViaCutWithoutSelection", NoSelection, [](F&, V& v) { v.LayerViaCut(); }},
        NothingCase{"InvertFolder", ChooseFolder, [](F&, V& v) { v.Invert(); }},
        NothingCase{"FillFolder", ChooseFolder, [](F&, V& v) { v.Fill(true); }},
        NothingCase{"DeleteMaskWithoutMask", [](F& f, V& v) { v.Choose(f.Base); }, [](F&, V& v) { v.DeleteMask(); }},
        NothingCase{"AddMaskToMasked", nullptr, [](F&, V& v) { v.AddMask(); }},
        NothingCase{"CopyMaskOntoItself", nullptr, [](F& f, V& v) { v.CopyMask(f.Top, f.Top); }},
        NothingCase{"CopyMaskOntoFolder", nullptr, [](F& f, V& v) { v.CopyMask(f.Top, f.Folder); }},
        NothingCase{"ToggleMaskOfMaskless", nullptr, [](F& f, V& v) { v.ToggleMaskOf(f.Base); }},
        NothingCase{"DeleteWithoutPrimary", ChooseNothing, [](F&, V& v) { v.DeleteLayers(); }},
        NothingCase{"FlipWithoutChosen", ChooseNothing, [](F&, V& v) { v.FlipLayers(false); }},
        NothingCase{"MergeWithoutPlan", ChooseNothing, [](F&, V& v) { v.Merge(); }},
        NothingCase{"InvalidTransform", nullptr,
                    [](F&, V& v) { v.ChangeTransform([](const LayerTransform& t) { return t.WithSize(Size{0, 10}); }); }},
        NothingCase{"SameTransform", nullptr, [](F&, V& v) { v.ChangeTransform([](const LayerTransform& t) { return t; }); }},
        NothingCase{"OpacityBeforeBegin", nullptr, [](F&, V& v) { v.SetOpacity(0.2); v.EndOpacity(); }},
        NothingCase{"OpacityEndingWhereItStarted", nullptr,
                    [](F&, V& v) { v.BeginOpacity(); v.SetOpacity(0.2); v.SetOpacity(1); v.EndOpacity(); }},
        NothingCase{"SessionCancelled", nullptr,
                    [](F&, V& v) { v.BeginSession("Sheet"); v.Fill(true); v.Invert(); v.EndSession(false); }},
        NothingCase{"PasteNothing", nullptr, [](F&, V& v) { v.Paste(PixelBufferRef(), std::nullopt); }}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return info.param.Name; });

// ---- Enabled tests ----

struct EnabledCase {
    const char* Name;
    std::function<void(CommandsFixture&, CanvasView&)> Prepare;
    std::function<bool(CommandsFixture&, CanvasView&)> Test;
    bool Expected;
};

class EnabledTable : public CommandsFixture, public ::testing::WithParamInterface<EnabledCase> {};

// Release drops whatever interaction Prepare may have held. The StyleBusyInSession case has
// already released its hold itself before this runs.
TEST_P(EnabledTable, AnswersFromTheViewsState) {
    if (GetParam().Prepare) GetParam().Prepare(*this, *View);
    EXPECT_EQ(GetParam().Test(*this, *View), GetParam().Expected);
    Release();
}

// Holds a stroke in progress, so every command that must wait for it reports itself disabled.
void Busy(F& f, V&) { f.Hold(InteractionKind::Stroke, true); }
void EditTopMask(F& f, V& v) { v.ClickMask(f.Top); }

// With Top the highest layer and not inside a folder, moving it up or out of a group is refused.
// Base, the lowest layer, has nothing to merge down into. Editing Top's mask turns off pixel
// editing but still allows copying the mask's pixels.
INSTANTIATE_TEST_SUITE_P(
    Commands, EnabledTable,
    ::testing::Values(
        EnabledCase{"MoveDown", nullptr, [](F&, V& v) { return v.CanMoveLayer(-1); }, true},
        EnabledCase{"MoveTopUp", nullptr, [](F&, V& v) { return v.CanMoveLayer(1); }, false},
        EnabledCase{"MoveBusy", Busy, [](F&, V& v) { return v.CanMoveLayer(-1); }, false},
        EnabledCase{"MoveOutInFolder", [](F& f, V& v) { v.Choose(f.Mid); },
                    [](F&, V& v) { return v.CanMoveOutOfGroup(); }, true},
        EnabledCase{"MoveOutAtTop", nullptr, [](F&, V& v) { return v.CanMoveOutOfGroup(); }, false},
        EnabledCase{"Visibility", nullptr, [](F&, V& v) { return v.CanToggleVisibility(); }, true},
        EnabledCase{"VisibilityNoneChosen", ChooseNothing, [](F&, V& v) { return v.CanToggleVisibility(); }, false},
        EnabledCase{"ClipOverFolder", nullptr, [](F&, V& v) { return v.CanToggleClipping(); }, false},
        EnabledCase{"ClipOverBase",
                    [](F& f, V& v) {
                        // A new layer added over Base has a plain pixel layer beneath it to clip
                        // to, unlike Top, which sits over the folder.
                        v.Choose(f.Base);
                        v.AddLayer();
                    },
                    [](F&, V& v) { return v.CanToggleClipping(); }, true},
        EnabledCase{"ClipBusy", Busy, [](F&, V& v) { return v.CanToggleClipping(); }, false},
        EnabledCase{"MergeDown", [](F& f, V& v) { v.Choose(f.Base); },
                    [](F&, V& v) { return v.MergePlan().has_value(); }, false},
        EnabledCase{"MergeBusy", Busy, [](F&, V& v) { return v.MergePlan().has_value(); }, false},
        EnabledCase{"FlipLayers", nullptr, [](F&, V& v) { return v.CanFlipLayers(); }, true},
        EnabledCase{"FlipFolderOnly", ChooseFolder, [](F&, V& v) { return v.CanFlipLayers(); }, false},
        EnabledCase{"Duplicate", nullptr, [](F&, V& v) { return v.CanDuplicateLayer(); }, true},
        EnabledCase{"DuplicateNoneChosen", ChooseNothing, [](F&, V& v) { return v.CanDuplicateLayer(); }, false},
        EnabledCase{"StyleFolder", ChooseFolder, [](F&, V& v) { return v.CanStyleLayers(); }, false},
        EnabledCase{"StyleBusyInSession",
                    [](F& f, V& v) {
                        // A floating hold inside an open session still allows styling, while the
                        // plain stroke hold in StyleBusy does not.
                        v.BeginSession("Style");
                        f.Hold(InteractionKind::Floating);
                    },
                    [](F& f, V& v) {
                        // The answer is read before the hold is released and the session
                        // cancelled, so the fixture is back at rest when the test body calls
                        // Release.
                        bool can = v.CanStyleLayers();
                        f.Release();
                        v.EndSession(false);
                        return can;
                    },
                    true},
        EnabledCase{"StyleBusy", Busy, [](F&, V& v) { return v.CanStyleLayers(); }, false},
        EnabledCase{"EditPixels", nullptr, [](F&, V& v) { return v.CanEditPixels(); }, true},
        EnabledCase{"EditPixelsOfFolder", ChooseFolder, [](F&, V& v) { return v.CanEditPixels(); }, false},
        EnabledCase{"EditPixelsWhileMaskEdited", EditTopMask, [](F&, V& v) { return v.CanEditPixels(); }, false},
        EnabledCase{"CopyPixelsOfMask", EditTopMask, [](F&, V& v) { return v.CanCopyPixels(); }, true},
        EnabledCase{"CutWithSelection", nullptr, [](F&, V& v) { return v.CanCutPixels(); }, true},
        EnabledCase{"CutWithoutSelection", NoSelection, [](F&, V& v) { return v.CanCutPixels(); }, false},
        EnabledCase{"CutDisabledMask",
                    [](F& f, V& v) {
                        // Turns Top's mask off before entering it, so a cut has no enabled mask to
                        // cut from even though a selection exists.
                        v.ToggleMask();
                        v.ClickMask(f.Top);
                    },
                    [](F&, V& v) { return v.CanCutPixels(); }, false},
        EnabledCase{"SelectLayerPixelsOfFolder", ChooseFolder, [](F&, V& v) { return v.CanSelectLayerPixels(); },
                    false},
        EnabledCase{"SelectLayerPixels", nullptr, [](F&, V& v) { return v.CanSelectLayerPixels(); }, true},
        EnabledCase{"AddMaskToMasked", nullptr, [](F&, V& v) { return v.CanAddMask(); }, false},
        EnabledCase{"AddMaskToBase", [](F& f, V& v) { v.Choose(f.Base); }, [](F&, V& v) { return v.CanAddMask(); },
                    true},
        EnabledCase{"ToggleLink", nullptr, [](F&, V& v) { return v.CanToggleMaskLink(); }, true},
        EnabledCase{"ToggleLinkMaskless", [](F& f, V& v) { v.Choose(f.Base); },
                    [](F&, V& v) { return v.CanToggleMaskLink(); }, false},
        EnabledCase{"EditingMaskSuspendedByAnotherChoice",
                    [](F& f, V& v) {
                        // Choosing another layer suspends mask editing. Choosing Top again brings
                        // it back without a second click on the mask.
                        v.ClickMask(f.Top);
                        v.Choose(f.Base);
                    },
                    [](F&, V& v) { return v.EditingMask(); }, false},
        EnabledCase{"EditingMaskResumesWithItsLayer",
                    [](F& f, V& v) {
                        v.ClickMask(f.Top);
                        v.Choose(f.Base);
                        v.Choose(f.Top);
                    },
                    [](F&, V& v) { return v.EditingMask(); }, true},
        EnabledCase{"CanEditMask", EditTopMask, [](F&, V& v) { return v.CanEditMask(); }, true},
        EnabledCase{"CopyMaskTo", nullptr, [](F& f, V& v) { return v.CanCopyMaskTo(f.Top, f.Base); }, true},
        EnabledCase{"CopyMaskFromMaskless", nullptr, [](F& f, V& v) { return v.CanCopyMaskTo(f.Base, f.Top); }, false}),
    [](const ::testing::TestParamInfo<EnabledCase>& info) { return info.param.Name; });

// ---- Edge cases of single commands ----

TEST_F(CommandsFixture, MoveLayerByZeroIsNamedSendBackward) {
    // MoveLayer(0) records nothing, but the view still agrees with LayerCommands::CanMove on
    // whether a zero move is possible.
    View->Choose(Base);
    View->MoveLayer(0);  // nothing to move, but the name is chosen before the model answers
    EXPECT_TRUE(View->History().UndoEntries().empty());
    View->Choose(Top);
    EXPECT_EQ(View->CanMoveLayer(0), LayerCommands::CanMove(*View->Document(), Top, 0));
}

// While a mask is edited, Delete acts on the mask. Top survives without its mask, and the step is
// named for the mask.
TEST_F(CommandsFixture, DeleteLayersWhileTheMaskIsEditedDeletesTheMask) {
    View->ClickMask(Top);
    View->DeleteLayers();
    ASSERT_TRUE(Layer(Top));
    EXPECT_FALSE(Layer(Top)->Mask);
    EXPECT_EQ(UndoName(), "Delete Layer Mask");
}

// With Top removed, the primary becomes Folder, the next row down in panel order.
TEST_F(CommandsFixture, DeleteChoosesTheSurvivor) {
    View->DeleteLayers();
    EXPECT_FALSE(Layer(Top));
    EXPECT_EQ(View->Primary(), Folder);
}

// Hiding, then showing, gives two steps; the second is named Show Layer.
TEST_F(CommandsFixture, ShowingAHiddenLayerIsNamedShowLayer) {
    View->ToggleVisibility();
    View->ToggleVisibility();
    EXPECT_EQ(UndoName(), "Show Layer");
}

// The two flags are toggle and range. Toggling off the only chosen layer keeps it chosen. After
// adding Base and toggling Top off, Base alone remains.
TEST_F(CommandsFixture, ClickLayerTogglesAndRanges) {
    View->ClickLayer(Top, true, false, PanelOrder());
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{Top});  // the only chosen layer stays chosen
    View->ClickLayer(Base, true, false, PanelOrder());
    View->ClickLayer(Top, true, false, PanelOrder());
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{Base});
    // A range keeps the old primary first, also when the clicked row lies above it.
    View->ClickLayer(Folder, false, true, PanelOrder());
    // A range from Base to Folder over the panel order covers Folder, Mid and Base. Base, the old
    // primary, stays first.
    EXPECT_EQ(View->Chosen().Members(), (std::vector<Guid>{Base, Folder, Mid}));
    // An empty row list gives no range to resolve, so the choice stays as it was.
    View->ClickLayer(Top, false, true, {});  // rows unknown: nothing changes
    EXPECT_EQ(View->Primary(), Base);
    View->ClickMask(Top);
    // A plain click on a layer row ends mask editing. None of these clicks records a step.
    View->ClickLayer(Top, false, false, PanelOrder());
    EXPECT_FALSE(View->MaskEditLayer());
    EXPECT_EQ(View->History().UndoEntries().size(), 0u);
}

// 0.125 becomes 0.12, not 0.13, so a value exactly halfway does not round up; 1.3 clamps to 1 and
// -4 to 0. The second BeginOpacity opens nothing, so one EndOpacity closes the grab and leaves a
// single step.
TEST_F(CommandsFixture, OpacityRoundsToHundredthsAndClamps) {
    View->BeginOpacity();
    View->SetOpacity(0.125);
    EXPECT_EQ(Layer(Top)->Opacity, 0.12);
    View->SetOpacity(1.3);
    EXPECT_EQ(Layer(Top)->Opacity, 1);
    View->SetOpacity(-4);
    EXPECT_EQ(Layer(Top)->Opacity, 0);
    View->BeginOpacity();  // a second grab opens nothing
    View->EndOpacity();
    EXPECT_EQ(View->History().Depth(), 0);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
}

struct FollowCase {
    const char* Name;
    std::function<void(CanvasView&)> Run;
    Point From, To;
};

class SelectionFollows : public CommandsFixture, public ::testing::WithParamInterface<FollowCase> {};

// A 1 x 1 square is selected at From, and its first loop point must move to To. A horizontal flip
// on the 100-wide canvas maps x to 100 - x, so 10 becomes 90.
TEST_P(SelectionFollows, TheCanvasChange) {
    Select(Rect{GetParam().From.X, GetParam().From.Y, 1, 1});
    GetParam().Run(*View);
    const Point corner = View->Selection()->Shapes->at(0).Loops->at(0).Points->at(0);
    EXPECT_DOUBLE_EQ(corner.X, GetParam().To.X);
    EXPECT_DOUBLE_EQ(corner.Y, GetParam().To.Y);
}

// Canvas growth moves the point by the added margin: 140 wide centred adds (140 - 100) / 2 = 20 on
// x. Growing to 120 x 130 at the bottom-right adds 20 and 30. Halving the width maps x 50 to 25. A
// refused resize or a busy flip leaves the point in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionFollows,
    ::testing::Values(
        FollowCase{"FlipHorizontal", [](V& v) { v.FlipCanvas(true); }, {10, 5}, {90, 5}},
        FollowCase{"FlipVertical", [](V& v) { v.FlipCanvas(false); }, {10, 5}, {10, 95}},
        FollowCase{"CanvasSizeCentred", [](V& v) { v.ResizeCanvas(140, 100, 4, std::nullopt); }, {10, 5}, {30, 5}},
        FollowCase{"CanvasSizeBottomRight", [](V& v) { v.ResizeCanvas(120, 130, 8, std::nullopt); }, {10, 5}, {30, 35}},
        FollowCase{"ImageSize", [](V& v) { v.ResizeImage(50, 100, 72); }, {50, 50}, {25, 50}},
        FollowCase{
            "RefusedCanvasSizeLeavesIt", [](V& v) { v.ResizeCanvas(100, 100, 4, std::nullopt); }, {10, 5}, {10, 5}},
        FollowCase{"BusyFlipLeavesIt",
                   [](V& v) {
                       // Open keeps the stroke in progress while FlipCanvas runs; the hold ends
                       // when it leaves scope at the end of the lambda.
                       HeldInteraction hold(v, InteractionKind::Stroke, true);
                       hold.Open = true;
                       v.FlipCanvas(true);
                   },
                   {10, 5},
                   {10, 5}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return info.param.Name; });

// ActualPixels turns fit-following off. A resize to the same size is refused and leaves it off; a
// real change turns it back on.
TEST_F(CommandsFixture, ResizingTheCanvasRefitsTheViewOnlyWhenItChanged) {
    View->ActualPixels();
    View->ResizeCanvas(100, 100, 4, std::nullopt);
    EXPECT_FALSE(View->Viewport().FollowsFit);
    View->ResizeCanvas(200, 100, 4, std::nullopt);
    EXPECT_TRUE(View->Viewport().FollowsFit);
}

// Folder is added to the choice beside Top, but only Top takes the style. Empty effects then
// remove Top's style as a second step.
TEST_F(CommandsFixture, EmptyEffectsRemoveTheStyleOfStyleableLayersOnly) {
    View->ClickLayer(Folder, true, false, PanelOrder());
    View->SetEffects(LayerEffects{}.WithShadow(ShadowEffect{}));
    EXPECT_TRUE(Layer(Top)->Effects);
    EXPECT_FALSE(Layer(Folder)->Effects);
    View->SetEffects(LayerEffects{});
    EXPECT_FALSE(Layer(Top)->Effects);
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
}

// The target starts as Top's own transform and its 100 x 100 pixels. Once the mask is unlinked and
// edited, a move changes only the mask's origin, and the step gets the mask's name.
TEST_F(CommandsFixture, TransformTargetFollowsAnUnlinkedMask) {
    EXPECT_EQ(*View->TransformTarget(), Layer(Top)->Transform);
    EXPECT_EQ(View->TransformTargetPixels(), (Size{100, 100}));
    View->ToggleMaskLink();
    View->ClickMask(Top);
    ASSERT_TRUE(View->TransformsMask());
    View->ChangeTransform([](const LayerTransform& t) { return t.WithOrigin(Point{5, 5}); });
    EXPECT_EQ(UndoName(), "Transform Layer Mask");
    EXPECT_EQ(Layer(Top)->Transform.Origin, (Point{0, 0}));
    EXPECT_EQ(View->TransformTarget()->Origin, (Point{5, 5}));
    // With no layer chosen there is no target, and the pixel size falls back to 1 x 1.
    View->ChooseTopImageLayer();
    View->Edit("None chosen", [](const CanvasDocumentPtr& d) { return EditResult{d, Guid::NewGuid()}; });
    EXPECT_FALSE(View->TransformTarget());
    EXPECT_EQ(View->TransformTargetPixels(), (Size{1, 1}));
}

// ---- Selections ----

TEST_F(CommandsFixture, CombineAddsSubtractsOrReplaces) {
    const auto other = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({0, 0, 10, 10}));
    View->Deselect();
    // Adding to an empty selection yields the added selection itself, the same pointer.
    View->Combine(other, true, false);
    EXPECT_EQ(View->Selection(), other);  // adding to nothing gives the new one
    View->Deselect();
    View->Combine(other, false, true);
    EXPECT_FALSE(View->Selection());  // subtracting from nothing gives nothing
    Select({20, 20, 10, 10});
    const DocumentSelectionPtr current = View->Selection();
    // A null selection added to the current one leaves the pointer untouched.
    View->Combine(nullptr, true, false);
    EXPECT_EQ(View->Selection(), current);
    View->Combine(other, true, false);
    EXPECT_TRUE(View->Selection()->Contains({5, 5}));
    EXPECT_TRUE(View->Selection()->Contains({25, 25}));
    View->Combine(other, false, true);
    EXPECT_FALSE(View->Selection()->Contains({5, 5}));
    // Replacing with null clears the selection. None of these combinations records a step.
    View->Combine(nullptr, false, false);
    EXPECT_FALSE(View->Selection());
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

// Selection commands change the selection only and never the history.
TEST_F(CommandsFixture, SelectionCommandsRecordNoStep) {
    View->SelectAll();
    EXPECT_TRUE(View->Selection()->Contains({99, 99}));
    View->Inverse();
    EXPECT_FALSE(View->Selection()->Contains({50, 50}));
    View->Choose(Mid);
    View->SelectLayerPixels();
    EXPECT_TRUE(View->Selection()->Contains({50, 50}));
    EXPECT_FALSE(View->Selection()->Contains({10, 10}));
    // The point 18.5 lies 1.5 pixels left of Mid's edge at 20. Growing takes it in, and shrinking
    // afterwards leaves it out again.
    View->GrowSelection(true);
    EXPECT_TRUE(View->Selection()->Contains({18.5, 50.5}));
    View->GrowSelection(false);
    EXPECT_FALSE(View->Selection()->Contains({18.5, 50.5}));
    // A folder has no pixels to load, so the selection built so far survives.
    View->LoadLayerSelection(Folder, false, false);  // a folder gives nothing: unchanged
    EXPECT_TRUE(View->Selection());
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

// ---- Masks and colours ----

TEST_F(CommandsFixture, MaskFillsUseBlackAndWhite) {
    // With no selection, the fill covers the whole mask. The foreground shows as black on a mask,
    // so coverage 0 hides.
    View->Deselect();
    View->ClickMask(Top);
    View->Fill(true);  // not swapped: the foreground shows as black and hides
    EXPECT_EQ(ormolite::testing::GetPixel(*Layer(Top)->Mask->Coverage, 50, 50).R, 0);
    Select({0, 0, 10, 10});
    // Clear on a mask uses the shown background, white, so inside the 10 x 10 square coverage
    // returns to 255. Outside it stays 0, and Top's blue pixels are untouched.
    View->Clear();  // the background, white, reveals
    EXPECT_EQ(ormolite::testing::GetPixel(*Layer(Top)->Mask->Coverage, 5, 5).R, 255);
    EXPECT_EQ(ormolite::testing::GetPixel(*Layer(Top)->Mask->Coverage, 50, 50).R, 0);
    EXPECT_EQ(ormolite::testing::GetPixel(*Layer(Top)->Image, 50, 50).B, 200);  // pixels untouched
}

// While a mask is edited the shown colours are black and white. Swapping swaps only those, leaving
// the real foreground and background as they were. DefaultColors clears the mask swap flag.
TEST_F(CommandsFixture, SwappingColoursWhileAMaskIsEditedSwapsOnlyTheShownOnes) {
    View->SetForegroundColor(Rgba{10, 20, 30, 255});
    View->ClickMask(Top);
    EXPECT_EQ(View->ShownForeground(), Rgba::Black());
    View->SwapColors();
    EXPECT_EQ(View->ShownForeground(), Rgba::White());
    EXPECT_EQ(View->ShownBackground(), Rgba::Black());
    EXPECT_EQ(View->ForegroundColor(), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(View->Settings().BackgroundColor, Rgba::White());
    View->DefaultColors();
    EXPECT_FALSE(View->Settings().MaskColorsSwapped);
}

// Setting the foreground also sets the shape colour and the gradient's start. Outside a mask, a
// swap exchanges the gradient's two ends along with the two colours. DefaultColors returns to
// black over white.
TEST_F(CommandsFixture, SwappingColoursOutsideMasksSwapsTheGradientToo) {
    const Rgba red{255, 0, 0, 255};
    View->SetForegroundColor(red);
    EXPECT_EQ(View->Settings().Shape.Color, red);
    EXPECT_EQ(View->Settings().Gradient.From, red);
    View->SwapColors();
    EXPECT_EQ(View->ForegroundColor(), Rgba::White());
    EXPECT_EQ(View->Settings().BackgroundColor, red);
    EXPECT_EQ(View->Settings().Gradient.From, Rgba::White());
    EXPECT_EQ(View->Settings().Gradient.To, red);
    View->SwapColors();
    EXPECT_EQ(View->ForegroundColor(), red);
    EXPECT_EQ(View->Settings().BackgroundColor, Rgba::White());
    View->DefaultColors();
    EXPECT_EQ(View->ForegroundColor(), Rgba::Black());
    EXPECT_EQ(View->Settings().Gradient.To, Rgba::White());
}

// Top already has a mask, so AddMask records nothing and just enters editing. Clicking Base's
// missing mask changes nothing.
TEST_F(CommandsFixture, AddMaskOnAMaskedLayerRecordsNothingButEditsItsMask) {
    View->AddMask();
    EXPECT_TRUE(View->History().UndoEntries().empty());
    EXPECT_EQ(View->MaskEditLayer(), Top);
    EXPECT_TRUE(View->EditingMask());
    View->ClickMask(Base);  // no mask: nothing
    EXPECT_EQ(View->MaskEditLayer(), Top);
}

// Copying over an existing mask is named Replace Layer Mask. It makes the target primary with its
// mask under edit.
TEST_F(CommandsFixture, CopyMaskOntoAMaskedLayerReplacesItAndEditsIt) {
    View->Choose(Base);
    View->AddHideMask();
    View->CopyMask(Base, Top);
    EXPECT_EQ(UndoName(), "Replace Layer Mask");
    EXPECT_EQ(View->MaskEditLayer(), Top);
    EXPECT_EQ(View->Primary(), Top);
}

// ---- Copy and paste ----

struct PasteCase {
    const char* Name;
    int Canvas;
    Point Origin;
};

// Derives from the plain canvas fixture, so each case opens its own square document instead of the
// four-layer one.
class PasteCentres : public CanvasFixture, public ::testing::WithParamInterface<PasteCase> {};

// A 100 x 100 paste is centred over the whole selected canvas with halves rounded to even. At 101,
// (101 - 100) / 2 = 0.5 gives 0; at 103, 1.5 gives 2; at 120 the origin is 10. The paste is named
// Layer 1 and clears the selection.
TEST_P(PasteCentres, WithHalvesToEven) {
    OpenDocument(GetParam().Canvas, GetParam().Canvas, {PixelLayer("A", 4, 4)});
    View->SelectAll();
    ASSERT_TRUE(View->Paste(PixelBuffer::Allocate(100, 100), std::nullopt));
    EXPECT_EQ(View->ActiveLayer()->Transform.Origin, GetParam().Origin);
    EXPECT_EQ(View->ActiveLayer()->Name, "Layer 1");
    EXPECT_FALSE(View->Selection());
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteCentres,
                         ::testing::Values(PasteCase{"OddByOne", 101, {0, 0}}, PasteCase{"OddByThree", 103, {2, 2}},
                                           PasteCase{"Even", 120, {10, 10}}),
                         [](const ::testing::TestParamInfo<PasteCase>& info) { return info.param.Name; });

// With a folder chosen, the paste goes into it, one index above the folder's own entry, and keeps
// the placement it was given.
TEST_F(CommandsFixture, PasteIntoAFolderStandsAboveTheFolderEntry) {
    View->Choose(Folder);
    LayerTransform placement{Point{3, 4}, Size{10, 10}};
    ASSERT_TRUE(View->Paste(Filled(10, 10, 1, 2, 3, 255), placement));
    const ImageLayerPtr pasted = View->ActiveLayer();
    EXPECT_EQ(pasted->ParentId, Folder);
    EXPECT_EQ(View->Document()->IndexOf(pasted->Id), View->Document()->IndexOf(Folder) + 1);
    EXPECT_EQ(pasted->Transform, placement);
}

// A zero width, or a NaN origin, is no placement a layer may have. Both fall back to centring:
// (100 - 10) / 2 = 45.
TEST_F(CommandsFixture, APlacementNoLayerMayHaveIsPastedCentred) {
    ASSERT_TRUE(View->Paste(PixelBuffer::Allocate(10, 10), LayerTransform{Point{0, 0}, Size{0, 10}}));
    EXPECT_EQ(View->ActiveLayer()->Transform, (LayerTransform{Point{45, 45}, Size{10, 10}}));
    ASSERT_TRUE(View->Paste(PixelBuffer::Allocate(10, 10), LayerTransform{Point{std::nan(""), 0}, Size{10, 10}}));
    EXPECT_EQ(View->ActiveLayer()->Transform.Origin, (Point{45, 45}));
}

// The session, fill, invert and opacity drag are all left open when the test ends.
TEST_F(CommandsFixture, ClosingTheViewInTheMiddleOfASessionReleasesEverything) {
    // The fixture's end checks the live counters once the view is gone.
    View->BeginSession("Sheet");
    View->Fill(true);
    View->Invert();
    View->BeginOpacity();
    View->SetOpacity(0.5);
}

TEST_F(CommandsFixture, ClosingATabInTheMiddleOfASessionEndsIt) {
    // Opens a second document in its own tab, then switches back to the fixture's tab to start the
    // session there.
    OpenDocument(10, 10, {PixelLayer("Other", 10, 10)});
    const CanvasDocumentPtr other = View->Document();
    View->SwitchTo(0);
    View->BeginSession("Sheet");
    View->Fill(true);
    // Closing the tab ends its session. The later EndSession(false) finds none, so it cannot
    // restore anything onto the other tab's document.
    View->Close();
    EXPECT_FALSE(View->SessionOpen());
    View->EndSession(false);  // nothing open: the other tab's document stays
    EXPECT_EQ(View->Document(), other);
}

// The paste is refused while a stroke is held, and the view state is left exactly as it was.
TEST_F(CommandsFixture, RefusedPasteReleasesThePixels) {
    Hold(InteractionKind::Stroke, true);
    const ViewState before = ViewState::Of(*View);
    EXPECT_FALSE(View->Paste(PixelBuffer::Allocate(50, 50), std::nullopt));
    EXPECT_EQ(ViewState::Of(*View), before);
    Release();
}

// A layer copy is cut to the 10,10 square and placed at its corner. The merged copy sees Top's
// blue over Base's red.
TEST_F(CommandsFixture, CopyPixelsFromTheLayerTheMaskOrTheFlattenedImage) {
    Select({10, 10, 5, 5});
    View->Choose(Base);
    std::optional<CopiedImage> layer = View->CopyPixels(false);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Placement.Origin, (Point{10, 10}));
    EXPECT_EQ(ormolite::testing::GetPixel(*layer->Pixels, 0, 0), (Rgba{200, 0, 0, 255}));
    std::optional<CopiedImage> merged = View->CopyPixels(true);
    ASSERT_TRUE(merged);
    EXPECT_EQ(ormolite::testing::GetPixel(*merged->Pixels, 0, 0), (Rgba{0, 0, 200, 255}));  // Top covers Base
    // While Top's mask is edited the copy comes from the white coverage. With no layer chosen
    // there is nothing to copy.
    View->ClickMask(Top);
    std::optional<CopiedImage> mask = View->CopyPixels(false);
    ASSERT_TRUE(mask);
    EXPECT_EQ(ormolite::testing::GetPixel(*mask->Pixels, 0, 0), (Rgba{255, 255, 255, 255}));
    View->Edit("None chosen", [](const CanvasDocumentPtr& d) { return EditResult{d, Guid::NewGuid()}; });
    EXPECT_FALSE(View->CopyPixels(false));
}

// Records what the view hands over. Refuses makes both Put and PutText report failure, standing
// for a clipboard that cannot be written.
class FakeClipboard final : public ICanvasClipboard {
public:
    PixelBufferRef Held;
    std::optional<LayerTransform> Placement;
    bool Refuses = false;

    bool Put(const PixelBufferPtr& pixels, const LayerTransform& placement) override {
        if (Refuses) return false;
        // Retains its own reference to the pixels, so they outlive the buffer the view passed in.
        Held = PixelBufferRef::RetainOf(pixels);
        Placement = placement;
        return true;
    }
    // Hands out a shared reference to the held pixels along with the recorded placement; with
    // nothing held it returns empty.
    std::optional<ClipboardImage> Take() override {
        if (!Held) return std::nullopt;
        return ClipboardImage{Held.Share(), Placement};
    }
    bool PutText(const std::string&) override { return !Refuses; }
};

TEST_F(CommandsFixture, CutCopyAndPasteThroughTheClipboard) {
    FakeClipboard clipboard;
    clipboard.Refuses = true;
    // A refused cut returns false and records no step, so the cut is all or nothing.
    EXPECT_FALSE(View->CutToClipboard(clipboard));  // a clipboard held elsewhere clears nothing
    EXPECT_TRUE(View->History().UndoEntries().empty());
    clipboard.Refuses = false;
    ASSERT_TRUE(View->CutToClipboard(clipboard));
    EXPECT_EQ(UndoName(), "Cut");
    // The placement passed to the clipboard starts at the selection's corner, {25, 25}. Pasting it
    // back puts the new layer there, adding a second step.
    EXPECT_EQ(clipboard.Placement->Origin, (Point{25, 25}));
    ASSERT_TRUE(View->PasteFromClipboard(clipboard));
    EXPECT_EQ(View->ActiveLayer()->Transform.Origin, (Point{25, 25}));  // back where it was cut from
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
    clipboard.Held.Reset();
    // With the clipboard emptied there is nothing to paste, and the call returns false.
    EXPECT_FALSE(View->PasteFromClipboard(clipboard));
    EXPECT_TRUE(View->CopyToClipboard(clipboard, true));
    clipboard.Held.Reset();
}

}  // namespace
}  // namespace ormolite::shell::testing
