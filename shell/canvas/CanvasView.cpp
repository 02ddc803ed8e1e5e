// The view's state, the edit pattern, undo and redo, dialog-sheet sessions, tool changes, choosing and the
// view's size and zoom. Tabs, the layer commands and the pixel commands are in CanvasTabs.cpp,
// CanvasLayerCommands.cpp and CanvasPixelCommands.cpp.
#include "shell/canvas/CanvasView.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/model/Localizer.h"
#include "core/render/LayerOrmolite.h"

namespace ormolite::shell {

CanvasView::CanvasView(std::unique_ptr<IRenderBackend> backend, IGlyphSource& glyphs, ICanvasPlatform& platform)
    : backend_(std::move(backend)), glyphs_(&glyphs), platform_(&platform),
      held_(*this, filters_.filterPreview_, filters_.adjustmentLayerEdit_, background_.job_,
            [](const CanvasView& view) { return view.transform_.activeTransformDrag_.has_value(); },
            [](const CanvasView& view) { return view.strokes_.gesture_.Active != nullptr; },
            [](const CanvasView& view) { return view.strokes_.gesture_.Warp != nullptr; },
            [](const CanvasView& view) { return view.floating_.floatingPixels_.has_value(); }, text_.editingText_,
            mesh_.meshWarp_, liquify_.liquifyField_) {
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
    if (mesh_.meshPreview_) mesh_.meshPreview_->Dispose();
    mesh_.meshPreview_ = nullptr;
    if (liquify_.liquifyPreview_) liquify_.liquifyPreview_->Dispose();
    liquify_.liquifyPreview_ = nullptr;
    ReleaseComposite();
    frame_.ReleaseClonePreview();
    // Documents that were current only inside a step still open go first, while the step still shows
    // what it keeps.
    ReleaseInBetween();
    CloseAllTabs();
    // A history that never had a tab (the view's own before the first Open) may still hold a document
    // given to it by nobody; it holds nothing then, so clearing it is only tidiness.
    history_->Clear(document_);
    document_ = nullptr;
    DropWindowSurface();
    backend_->Dispose();
}

ImageLayerPtr CanvasView::ActiveLayer() const {
    const std::optional<Guid> primary = Primary();
    if (!document_ || !primary) return nullptr;
    return document_->Layer(*primary);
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
    if (IsFiltering() || held_.Stroke) return;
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
}

// ---- Frame state ----

// ---- The edit pattern ----

void CanvasView::Replace(CanvasDocumentPtr document) {
    // Inside a step someone else opened (a session, the opacity drag), the replaced document is not the
    // step's start and will be in no history entry: note it, so that buffers only it held can go when
    // that step closes.
    if (history_->Depth() > 1 || sheets_.sessionStart_ || opacityDragOpen_) {
        if (document_ && document_ != document) inBetween_.push_back(document_);
    }
    document_ = std::move(document);
}

void CanvasView::ReleaseInBetween() {
    if (inBetween_.empty()) return;
    std::vector<CanvasDocumentPtr> noted = std::move(inBetween_);
    inBetween_.clear();
    std::unordered_set<const PixelBuffer*> kept;
    auto keep = [&](const CanvasDocument* document) {
        for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document)) kept.insert(buffer.get());
    };
    keep(document_.get());
    if (sheets_.sessionStart_) keep(sheets_.sessionStart_.get());
    if (history_->Pending()) keep(history_->Pending()->Document.get());
    for (const DocumentHistory::Entry& entry : history_->UndoEntries()) {
        keep(entry.Before.Document.get());
        keep(entry.After.Document.get());
    }
    for (const DocumentHistory::Entry& entry : history_->RedoEntries()) {
        keep(entry.Before.Document.get());
        keep(entry.After.Document.get());
    }
    std::unordered_map<const PixelBuffer*, PixelBufferPtr> released;
    for (const CanvasDocumentPtr& document : noted)
        for (PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get()))
            if (!kept.contains(buffer.get())) released.try_emplace(buffer.get(), std::move(buffer));
    for (auto& [key, buffer] : released) buffer->Release();
}

void CanvasView::PruneChosen() {
    for (const Guid& id : chosen_.Members())
        if (!document_ || !document_->Layer(id)) chosen_.Remove(id);
}

bool CanvasView::Edit(const HistoryName& name, const EditFunction& f) {
    if (!document_ || !CanEdit()) return false;
    // Computed before any step opens: a function that raises leaves history and view as they were.
    std::optional<EditResult> result = f(document_);
    if (!result || !result->Document) return false;
    history_->Begin(name, document_, Primary());
    Replace(std::move(result->Document));
    if (result->Choose) chosen_.Assign(std::span<const Guid>(&*result->Choose, 1));
    PruneChosen();
    history_->End(document_, Primary());
    if (gradient_.GradientStale()) RefreshGradient();
    Redraw();
    return true;
}

bool CanvasView::PixelEdit(const HistoryName& name, const LayerFunction& g) {
    const std::optional<Guid> primary = Primary();
    if (!primary) return false;
    return Edit(name, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        const ImageLayerPtr layer = document->Layer(*primary);
        if (!layer) return std::nullopt;
        std::optional<ImageLayer> changed = g(*document, *layer);
        if (!changed) return std::nullopt;
        return EditResult{std::make_shared<const CanvasDocument>(document->Replacing(std::move(*changed))),
                          std::nullopt};
    });
}

bool CanvasView::ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> layer) {
    if (!document_ || HoldsShownTab() || !document || document == document_) return false;
    history_->Begin(HistoryName(name), document_, Primary());
    Replace(std::move(document));
    if (layer && document_->Layer(*layer)) chosen_.Assign(std::span<const Guid>(&*layer, 1));
    PruneChosen();
    if (chosen_.Empty() && !document_->Layers.IsEmpty())
        chosen_.Add(document_->Layers[document_->Layers.Count() - 1]->Id);
    history_->End(document_, Primary());
    Redraw();
    return true;
}

bool CanvasView::CanUndo() const {
    if (liquify_.CanUndoStroke()) return true;
    return CanEdit() && history_->CanUndo();
}

bool CanvasView::CanRedo() const { return CanEdit() && history_->CanRedo(); }

std::string CanvasView::UndoName() const {
    if (liquify_.CanUndoStroke()) return std::string(Localizer::Text(TextKey::HistoryLiquify));
    return history_->UndoName();
}

void CanvasView::Undo() {
    if (Liquifying()) return liquify_.UndoStroke();
    Restore(history_->Undo());
}

void CanvasView::Redo() { Restore(history_->Redo()); }

void CanvasView::Restore(const std::optional<HistorySnapshot>& snapshot) {
    if (!snapshot) return;
    document_ = snapshot->Document;
    chosen_.Clear();
    if (snapshot->ActiveLayerId) chosen_.Add(*snapshot->ActiveLayerId);
    if (gradient_.GradientStale()) RefreshGradient();
    Redraw();
}

// ---- Choosing and zoom ----

void CanvasView::Choose(const Guid& id) {
    // A gradient placed on another layer is committed first; on this layer it stays pending.
    if (gradient_.pendingGradient_ && gradient_.pendingGradient_->Layer != id) CommitGradient();
    chosen_.Assign(std::span<const Guid>(&id, 1));
    Redraw();
}

void CanvasView::ChooseTopImageLayer() {
    chosen_.Clear();
    if (document_) {
        // A document whose layers hold no pixels yet (a new canvas) chooses its topmost plain layer, so
        // that the first stroke has a layer to paint on instead of silently painting nothing.
        std::optional<Guid> blank;
        for (size_t i = document_->Layers.Count(); i-- > 0;) {
            const ImageLayer& layer = *document_->Layers[i];
            if (layer.IsGroup || layer.Adjustment) continue;
            if (layer.Image) {
                chosen_.Add(layer.Id);
                break;
            }
            if (!blank) blank = layer.Id;
        }
        if (chosen_.Empty() && blank) chosen_.Add(*blank);
    }
    Redraw();
}

}  // namespace ormolite::shell
