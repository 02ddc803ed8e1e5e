// The shown document's part of the view: the edit pattern, the in-between bookkeeping of steps held open,
// undo and redo, and choosing. The layer and canvas commands are in CanvasLayerCommands.cpp, selections,
// the pixel and mask commands and copy and paste in CanvasPixelCommands.cpp.
#include "shell/canvas/CanvasEdits.h"

#include <unordered_map>
#include <unordered_set>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

CanvasEdits::CanvasEdits(CanvasView& view, std::shared_ptr<FilterPreview>& preview, std::optional<Guid>& adjustment,
                         std::shared_ptr<BackgroundJob>& background, HeldFlag::Probe transformDrag,
                         HeldFlag::Probe stroke, HeldFlag::Probe warp, HeldFlag::Probe floating,
                         std::optional<Guid>& text, std::optional<WarpMesh>& mesh,
                         std::shared_ptr<LiquifyField>& liquify) noexcept
    : view_(view),
      held_(view, preview, adjustment, background, transformDrag, stroke, warp, floating, text, mesh, liquify) {}

ImageLayerPtr CanvasEdits::ActiveLayer() const {
    const std::optional<Guid> primary = Primary();
    if (!document_ || !primary) return nullptr;
    return document_->Layer(*primary);
}

// ---- The edit pattern ----

bool CanvasEdits::StepHeldOpen() const noexcept { return view_.sheets_.sessionStart_ != nullptr || opacityDragOpen_; }

void CanvasEdits::Replace(CanvasDocumentPtr document) {
    // Inside a step someone else opened (a session, the opacity drag), the replaced document is not the
    // step's start and will be in no history entry: note it, so that buffers only it held can go when
    // that step closes.
    if (history_->Depth() > 1 || view_.sheets_.sessionStart_ || opacityDragOpen_) {
        if (document_ && document_ != document) inBetween_.push_back(document_);
    }
    document_ = std::move(document);
}

void CanvasEdits::ReleaseInBetween() {
    if (inBetween_.empty()) return;
    std::vector<CanvasDocumentPtr> noted = std::move(inBetween_);
    inBetween_.clear();
    std::unordered_set<const PixelBuffer*> kept;
    auto keep = [&](const CanvasDocument* document) {
        for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document)) kept.insert(buffer.get());
    };
    keep(document_.get());
    if (view_.sheets_.sessionStart_) keep(view_.sheets_.sessionStart_.get());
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

void CanvasEdits::PruneChosen() {
    for (const Guid& id : chosen_.Members())
        if (!document_ || !document_->Layer(id)) chosen_.Remove(id);
}

bool CanvasEdits::Edit(const HistoryName& name, const EditFunction& f) {
    if (!document_ || !CanEdit()) return false;
    // Computed before any step opens: a function that raises leaves history and view as they were.
    std::optional<EditResult> result = f(document_);
    if (!result || !result->Document) return false;
    history_->Begin(name, document_, Primary());
    Replace(std::move(result->Document));
    if (result->Choose) chosen_.Assign(std::span<const Guid>(&*result->Choose, 1));
    PruneChosen();
    history_->End(document_, Primary());
    if (view_.gradient_.GradientStale()) view_.RefreshGradient();
    view_.Redraw();
    return true;
}

bool CanvasEdits::PixelEdit(const HistoryName& name, const LayerFunction& g) {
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

bool CanvasEdits::ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> layer) {
    if (!document_ || HoldsShownTab() || !document || document == document_) return false;
    history_->Begin(HistoryName(name), document_, Primary());
    Replace(std::move(document));
    if (layer && document_->Layer(*layer)) chosen_.Assign(std::span<const Guid>(&*layer, 1));
    PruneChosen();
    if (chosen_.Empty() && !document_->Layers.IsEmpty())
        chosen_.Add(document_->Layers[document_->Layers.Count() - 1]->Id);
    history_->End(document_, Primary());
    view_.Redraw();
    return true;
}

// ---- Undo and redo ----

bool CanvasEdits::CanUndo() const {
    if (view_.liquify_.CanUndoStroke()) return true;
    return CanEdit() && history_->CanUndo();
}

bool CanvasEdits::CanRedo() const { return CanEdit() && history_->CanRedo(); }

std::string CanvasEdits::UndoName() const {
    if (view_.liquify_.CanUndoStroke()) return std::string(Localizer::Text(TextKey::HistoryLiquify));
    return history_->UndoName();
}

void CanvasEdits::Undo() {
    if (view_.Liquifying()) return view_.liquify_.UndoStroke();
    Restore(history_->Undo());
}

void CanvasEdits::Redo() { Restore(history_->Redo()); }

void CanvasEdits::Restore(const std::optional<HistorySnapshot>& snapshot) {
    if (!snapshot) return;
    document_ = snapshot->Document;
    chosen_.Clear();
    if (snapshot->ActiveLayerId) chosen_.Add(*snapshot->ActiveLayerId);
    if (view_.gradient_.GradientStale()) view_.RefreshGradient();
    view_.Redraw();
}

// ---- Choosing ----

void CanvasEdits::Choose(const Guid& id) {
    // A gradient placed on another layer is committed first; on this layer it stays pending.
    const std::optional<GradientLine>& pending = view_.PendingGradient();
    if (pending && pending->Layer != id) view_.CommitGradient();
    chosen_.Assign(std::span<const Guid>(&id, 1));
    view_.Redraw();
}

void CanvasEdits::ChooseTopImageLayer() {
    chosen_.Clear();
    if (document_) {
        // A document whose layers hold no pixels yet (a new canvas) chooses its topmost plain layer, so
        // that the first stroke has a layer to paint on instead of silently painting nothing.
        std::optional<Guid> blank;
        for (size_t i = document_->Layers.Count(); i-- > 0;) {
            const ImageLayer& layer = *document_->Layers[i];
            if (!layer.IsPixelLayer()) continue;
            if (layer.Image) {
                chosen_.Add(layer.Id);
                break;
            }
            if (!blank) blank = layer.Id;
        }
        if (chosen_.Empty() && blank) chosen_.Add(*blank);
    }
    view_.Redraw();
}

}  // namespace ormolite::shell
