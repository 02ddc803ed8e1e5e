// The view's own state: its seams, the tool and its settings, the colours, and the hooks where tool changes,
// closing and disposal end the parts' interactions. The shown document, its history, the gate and the
// document commands are CanvasEdits'; the other parts are in files of their own.
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

CanvasView::CanvasView(std::unique_ptr<IRenderBackend> backend, IGlyphSource& glyphs, ICanvasPlatform& platform)
    : backend_(std::move(backend)), glyphs_(&glyphs), platform_(&platform),
      edits_(*this, filters_.filterPreview_, filters_.adjustmentLayerEdit_, background_.job_,
             [](const CanvasView& view) { return view.transform_.activeTransformDrag_.has_value(); },
             [](const CanvasView& view) { return view.strokes_.gesture_.Active != nullptr; },
             [](const CanvasView& view) { return view.strokes_.gesture_.Warp != nullptr; },
             [](const CanvasView& view) { return view.floating_.IsFloating(); }, text_.editingText_, mesh_.meshWarp_,
             liquify_.liquifyField_) {
    if (!backend_) throw ArgumentNullError("backend");
}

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
    background_.DetachBackgroundTasks();
    work_.Cancel();
    work_.DetachWorkTasks();
    if (mesh_.meshPreview_) mesh_.meshPreview_->Dispose();
    mesh_.meshPreview_ = nullptr;
    if (liquify_.liquifyPreview_) liquify_.liquifyPreview_->Dispose();
    liquify_.liquifyPreview_ = nullptr;
    ReleaseComposite();
    frame_.ReleaseClonePreview();
    // Documents that were current only inside a step still open go first, while the step still shows
    // what it keeps.
    edits_.ReleaseInBetween();
    CloseAllTabs();
    // A history that never had a tab (the view's own before the first Open) may still hold a document
    // given to it by nobody; it holds nothing then, so clearing it is only tidiness.
    edits_.history_->Clear(edits_.document_);
    edits_.document_ = nullptr;
    DropWindowSurface();
    backend_->Dispose();
}

// ---- Settings ----

void CanvasView::ChangeSettings(const std::function<void(ToolSettings&)>& change) {
    ToolSettings changed = settings_;
    change(changed);
    // The gradient has its own setter: a placed gradient is redrawn with it.
    const bool gradient = !(changed.Gradient == settings_.Gradient);
    settings_ = std::move(changed);
    if (gradient) SetGradient(settings_.Gradient);
    Redraw();
}

void CanvasView::SetGradient(const GradientSettings& gradient) {
    settings_.Gradient = gradient;
    if (HasPendingGradient()) RefreshGradient();
    Redraw();
}

bool CanvasView::TogglePixelGrid() {
    settings_.ShowPixelGrid = !settings_.ShowPixelGrid;
    Redraw();
    return settings_.ShowPixelGrid;
}

bool CanvasView::ToggleTransformControls() {
    settings_.ShowTransformControls = !settings_.ShowTransformControls;
    Redraw();
    return settings_.ShowTransformControls;
}

void CanvasView::PointerOverCanvas(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    if (IsBrushCursorTool(tool_)) Redraw();
}

void CanvasView::SetTool(CanvasTool tool) {
    if (IsFiltering() || edits_.held_.Stroke) return;
    CommitFloating();
    if (tool != CanvasTool::Gradient) CommitGradient();
    if (tool != CanvasTool::Crop) crop_.DropCropFrame();
    if (tool != tool_) {
        CommitMeshWarp();
        settings_.HandleMode = TransformHandleMode::Free;
        strokes_.paintRefused_ = false;
    }
    tool_ = tool;
    Redraw();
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
    settings_.HandleMode = TransformHandleMode::Free;
    CommitGradient();
    // A filter session ends unkept and its sampling source goes; a text edit ends too, or its slot would
    // hold the next tab's document.
    FinishFilter(false);
    EndTextEdit(false);
    // A running job stops: its result would belong to a history that is going.
    work_.Cancel();
}

// ---- Colours ----

void CanvasView::SetForegroundColor(Rgba colour) {
    settings_.Brush = settings_.Brush.WithColor(colour);
    settings_.Shape = settings_.Shape.WithColor(colour);
    SetGradient(settings_.Gradient.WithFrom(colour));
    Redraw();
}

void CanvasView::SetBackgroundColor(Rgba colour) {
    settings_.BackgroundColor = colour;
    Redraw();
}

void CanvasView::SwapColors() {
    if (EditingMask()) {
        settings_.MaskColorsSwapped = !settings_.MaskColorsSwapped;
        Redraw();
        return;
    }
    const Rgba oldForeground = settings_.Brush.Color;
    SetForegroundColor(settings_.BackgroundColor);
    settings_.BackgroundColor = oldForeground;
    SetGradient(settings_.Gradient.WithTo(settings_.BackgroundColor));
}

void CanvasView::DefaultColors() {
    if (EditingMask()) {
        settings_.MaskColorsSwapped = false;
        Redraw();
        return;
    }
    SetForegroundColor(Rgba::Black());
    settings_.BackgroundColor = Rgba::White();
    SetGradient(settings_.Gradient.WithTo(Rgba::White()));
}

Rgba CanvasView::ShownForeground() const {
    if (EditingMask()) return settings_.MaskColorsSwapped ? Rgba::White() : Rgba::Black();
    return settings_.Brush.Color;
}

Rgba CanvasView::ShownBackground() const {
    if (EditingMask()) return settings_.MaskColorsSwapped ? Rgba::Black() : Rgba::White();
    return settings_.BackgroundColor;
}

}  // namespace ormolite::shell
