// The view's own work: making its parts, and the hooks where closing and disposal end their interactions.
// The shown document, its history, the gate and the document commands are CanvasEdits'; the other parts
// are in files of their own.
#include "shell/canvas/CanvasView.h"

#include "core/base/PixelMemory.h"
#include "core/render/EffectRendering.h"

namespace ormolite::shell {

IRenderBackend& CanvasView::Required(const std::unique_ptr<IRenderBackend>& backend) {
    if (!backend) throw ArgumentNullError("backend");
    return *backend;
}

CanvasView::CanvasView(std::unique_ptr<IRenderBackend> backend, IGlyphSource& glyphs, ICanvasPlatform& platform)
    : backend_(std::move(backend)), context_(Required(backend_), glyphs, platform) {}

CanvasView::~CanvasView() {
    try {
        Dispose();
    } catch (...) {
        // Releasing fails only for a buffer released more often than it was retained, a fault found where
        // it happens; a destructor has no one to tell.
    }
}

void CanvasView::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    CancelGradient();
    input_.EndInputGestures();
    // Floating pixels are put back so that the buffers only the session held go with it.
    CancelFloating();
    transform_.AbandonTransformDrag();
    // The long interactions end unkept first: a background removal's preview mask belongs to its job, not
    // to the history that closing the tabs clears, and a running task must not reach the view any more.
    EndTextEdit(false);
    CancelMeshWarp();
    FinishLiquify(false);
    FinishFilter(false);
    filters_.Background().DetachBackgroundTasks();
    work_.CancelJob();
    work_.DetachWorkTasks();
    mesh_.DisposePreview();
    liquify_.DisposePreview();
    ReleaseComposite();
    frame_.ReleaseClonePreview();
    // Documents that were current only inside a step still open go first, while the step still shows
    // what it keeps.
    edits_.ReleaseInBetween();
    CloseAllTabs();
    // A history that never had a tab (the view's own before the first Open) may still hold a document
    // given to it by nobody; it holds nothing then, so clearing it is only tidiness.
    edits_.DropShown(true);
    DropWindowSurface();
    backend_->Dispose();
}

// ---- Settings ----

bool CanvasView::TogglePixelGrid() {
    ToolSettings& settings = context_.Settings();
    settings.ShowPixelGrid = !settings.ShowPixelGrid;
    context_.Redraw();
    return settings.ShowPixelGrid;
}

bool CanvasView::ToggleTransformControls() {
    ToolSettings& settings = context_.Settings();
    settings.ShowTransformControls = !settings.ShowTransformControls;
    context_.Redraw();
    return settings.ShowTransformControls;
}

void CanvasView::PointerOverCanvas(bool inside) {
    if (inside == context_.PointerInside()) return;
    context_.SetPointerInside(inside);
    if (IsBrushCursorTool(context_.Tool())) context_.Redraw();
}

void CanvasView::Close() {
    if (tabSet_.ActiveTab() < 0) return;
    CancelInteractionsForClose();
    tabSet_.Close();
    // Effect images of layers that only the closed tab showed are not kept for a next use that may never
    // come; then the window surface with the read-back copy the closed tab's draws may have made (the next
    // frame makes the surface again), and what the backend made of those images and of the closed tab's
    // own (pyramid levels, uploaded bitmaps), which no frame can ask for again, with the bitmaps it kept
    // for reuse, the surface's among them. The pixel memory kept for reuse goes back to the system last: it
    // holds blocks of the closed pictures' sizes.
    EffectRendering::ReleaseUnheld();
    frame_.DropWindowSurface();
    backend_->ReleaseUnheld();
    PixelMemory::GiveBackKept();
}

// Where Close ends the long interactions of the tab that goes away.
void CanvasView::CancelInteractionsForClose() {
    // A stroke is cancelled while its history is still the one it opened its step in.
    input_.EndInputGestures();
    // Floating pixels are put back and a transform drag dropped: the closing history releases what the
    // document holds, the floating session what only it made.
    CancelFloating();
    transform_.AbandonTransformDrag();
    // An open mesh warp is cancelled and a liquify session ended without keeping it.
    CancelMeshWarp();
    FinishLiquify(false);
    context_.Settings().HandleMode = TransformHandleMode::Free;
    CommitGradient();
    // A filter session ends unkept and its sampling source goes; a text edit ends too, or it would hold
    // the next tab's document.
    FinishFilter(false);
    EndTextEdit(false);
    // A running job stops: its result would belong to a history that is going.
    work_.CancelJob();
}

}  // namespace ormolite::shell
