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
    EndInputGestures();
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
    DisposeWarpPreviews();
    ReleaseComposite();
    ReleaseClonePreview();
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
    EndInputGestures();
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

void CanvasView::Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
    backingScale_ = scale > 1 ? scale : 1;  // NaN counts as 1 too
    canvasArea_ = canvasArea;
    surfaceWidth_ = std::max(1, width);
    surfaceHeight_ = std::max(1, height);
    // The window surface is dropped here and made again at the new size by the next frame.
    DropWindowSurface();
    const double areaWidth = std::max(1.0, canvasArea.Width), areaHeight = std::max(1.0, canvasArea.Height);
    std::optional<ormolite::Size> docSize;
    if (document_) docSize = document_->Size();
    viewport_ = viewport_.Resized(ormolite::Size{areaWidth / backingScale_, areaHeight / backingScale_}, backingScale_,
                                  docSize);
    Redraw();
}

void CanvasView::Resize(int32_t width, int32_t height, double scale) {
    Resize(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, width, height, scale);
}

Point CanvasView::ToView(double x, double y) const {
    return {(x - canvasArea_.X) / backingScale_, (y - canvasArea_.Y) / backingScale_};
}

CanvasProjection CanvasView::Projection(const CanvasDocument& document) const {
    return LayerOrmolite::Placed(viewport_.DeviceProjection(document.Size()), canvasArea_.Origin());
}

// ---- The edit pattern ----

void CanvasView::Replace(CanvasDocumentPtr document) {
    // Inside a step someone else opened (a session, the opacity drag), the replaced document is not the
    // step's start and will be in no history entry: note it, so that buffers only it held can go when
    // that step closes.
    if (history_->Depth() > 1 || sessionStart_ || opacityDragOpen_) {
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
    if (sessionStart_) keep(sessionStart_.get());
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
    if (liquify_.liquifyField_ && liquify_.liquifyField_->CanUndo()) return true;
    return CanEdit() && history_->CanUndo();
}

bool CanvasView::CanRedo() const { return CanEdit() && history_->CanRedo(); }

std::string CanvasView::UndoName() const {
    if (liquify_.liquifyField_ && liquify_.liquifyField_->CanUndo()) return std::string(Localizer::Text(TextKey::HistoryLiquify));
    return history_->UndoName();
}

void CanvasView::Undo() {
    if (liquify_.liquifyField_) {
        // The document history is not touched while liquify runs: its strokes undo one by one.
        if (liquify_.liquifyField_->Undo()) {
            liquify_.ClearLiquifyPointer();
            Redraw();
        }
        return;
    }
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

void CanvasView::BeginSession(const HistoryName& name) {
    if (!document_ || sessionStart_) return;
    // A text edit has its step open already; the session's changes join it.
    if (!text_.editingText_) history_->Begin(name, document_, Primary());
    sessionStart_ = document_;
}

void CanvasView::EndSession(bool keep) {
    if (!sessionStart_) return;
    if (!keep) Replace(sessionStart_);
    if (!text_.editingText_) history_->End(document_, Primary());
    sessionStart_ = nullptr;
    if (history_->Depth() == 0) ReleaseInBetween();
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

void CanvasView::FitOnScreen() {
    if (!document_) return;
    viewport_ = viewport_.Fit(document_->Size());
    Redraw();
}

void CanvasView::ActualPixels() {
    if (!document_) return;
    viewport_ = viewport_.ZoomedTo(1, viewport_.Center(), document_->Size());
    Redraw();
}

void CanvasView::Zoom(bool zoomIn) {
    if (!document_) return;
    const double zoom = zoomIn ? viewport_.Zoom * 1.25 : viewport_.Zoom / 1.25;
    viewport_ = viewport_.ZoomedTo(zoom, viewport_.Center(), document_->Size());
    Redraw();
}

}  // namespace ormolite::shell
