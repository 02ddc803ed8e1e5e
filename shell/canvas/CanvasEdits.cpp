// The shown document's part of the view: the edit pattern, the in-between bookkeeping of steps held open,
// undo and redo, and choosing. The layer and canvas commands are in CanvasLayerCommands.cpp, selections,
// the pixel and mask commands and copy and paste in CanvasPixelCommands.cpp.
#include "shell/canvas/CanvasEdits.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/render/LayerOrmolite.h"

namespace ormolite::shell {

// ---- The interactions ----

CanvasEdits::Interaction::Interaction(CanvasEdits& edits, InteractionKind kind) : edits_(edits), kind_(kind) {
    // The list holds raw pointers it does not own, in the order the interactions were made.
    // Holding, SetTool, DocumentChanged, Choose and Undo visit them in that order.
    edits_.interactions_.push_back(this);
}

// std::erase drops every entry equal to this pointer, so a destroyed interaction is never visited
// again.
CanvasEdits::Interaction::~Interaction() { std::erase(edits_.interactions_, this); }

void CanvasEdits::Step::Begin(const HistoryName& name, std::optional<Guid> layer) {
    // A second Begin while the step is open does nothing. The first start is kept, and no second
    // history step is opened or counted.
    if (start_) return;
    // The history is opened on the document shown before start_ is set, so Start and the step's
    // before-state are the same document.
    edits_.history_->Begin(name, edits_.document_, std::move(layer));
    start_ = edits_.document_;
    // BeginSession and EndSession read this count; while it is above zero, a session joins this
    // step instead of opening its own.
    ++edits_.openSteps_;
}

// Update goes through Replace, so inside a session, the opacity drag or a history depth above one,
// the replaced document is noted for release. Show assigns directly and notes nothing, because a
// preview's buffers stay the interaction's.
void CanvasEdits::Step::Update(CanvasDocumentPtr document) { edits_.Replace(std::move(document)); }

void CanvasEdits::Step::Show(CanvasDocumentPtr document) { edits_.document_ = std::move(document); }

void CanvasEdits::Step::Commit(std::optional<Guid> layer) {
    if (!start_) return;
    // start_ is cleared before End, so a repeated Commit or Cancel returns at the test above.
    start_ = nullptr;
    --edits_.openSteps_;
    edits_.history_->End(edits_.document_, std::move(layer));
}

void CanvasEdits::Step::Cancel(std::optional<Guid> layer) {
    if (!start_) return;
    // Cancel shows the start document again and then closes the step on it. Before and after are
    // then the same document.
    Show(start_);
    Commit(std::move(layer));
}

bool CanvasEdits::Holding() const noexcept {
    return std::ranges::any_of(interactions_, [](const CanvasInteraction* i) { return i->HoldsDocument(); });
}

CanvasEdits::Interaction* CanvasEdits::Find(InteractionKind kind) const noexcept {
    for (CanvasInteraction* interaction : interactions_)
        if (interaction->Kind() == kind) return interaction;
    return nullptr;
}

bool CanvasEdits::IsOpen(InteractionKind kind) const noexcept {
    const CanvasInteraction* interaction = Find(kind);
    // Only the first interaction of that kind, as Find returns it, is asked.
    return interaction != nullptr && interaction->HoldsDocument();
}

bool CanvasEdits::OnlyOpen(InteractionKind kind) const noexcept {
    // This is also true when nothing holds the document at all. With only an open Floating
    // interaction, OnlyOpen(Floating) is true and OnlyOpen(Text) is false.
    return std::ranges::all_of(interactions_, [kind](const CanvasInteraction* i) {
        return i->Kind() == kind || !i->HoldsDocument();
    });
}

void CanvasEdits::End(InteractionKind kind, bool keep) {
    CanvasInteraction* interaction = Find(kind);
    if (!interaction) return;
    // End does not check HoldsDocument; the interaction's Commit or Cancel does nothing when it is
    // not open.
    if (keep)
        interaction->Commit();
    else
        interaction->Cancel();
}

void CanvasEdits::DocumentChanged() {
    for (CanvasInteraction* interaction : interactions_) interaction->DocumentChanged();
}

void CanvasEdits::SetTool(CanvasTool tool) {
    // One interaction that keeps the tool blocks the whole change, and none is notified then.
    if (std::ranges::any_of(interactions_, [](const CanvasInteraction* i) { return i->KeepsTool(); })) return;
    for (CanvasInteraction* interaction : interactions_) interaction->ToolChanging(tool);
    // The handle mode is reset only on a real change. Each interaction is still told, even when
    // `tool` equals the current one.
    if (tool != context_.Tool()) context_.Settings().HandleMode = TransformHandleMode::Free;
    context_.SetToolValue(tool);
    context_.Redraw();
}

bool CanvasEdits::CanChangeShape() const {
    if (!document_ || !OnlyOpen(InteractionKind::Floating)) return false;
    // Reshaping through a mask or with several chosen layers is refused, so exactly one layer is
    // the target.
    if (TransformsMask() || chosen_.Count() != 1) return false;
    const ImageLayerPtr active = ActiveLayer();
    return active && active->IsPixelLayer() && active->Image;
}

// ---- Sessions ----

void CanvasEdits::BeginSession(const HistoryName& name) {
    if (!document_ || sessionStart_) return;
    // An interaction's step (a text edit's) is open already; the session's changes join it.
    if (openSteps_ == 0) history_->Begin(name, document_, Primary());
    sessionStart_ = document_;
}

void CanvasEdits::EndSession(bool keep) {
    if (!sessionStart_) return;
    // sessionStart_ is still set here, so Replace notes the document being thrown away for
    // release.
    if (!keep) Replace(sessionStart_);
    // The closing mirrors the opening at BeginSession. An interaction's open step closes the
    // history itself later.
    if (openSteps_ == 0) history_->End(document_, Primary());
    sessionStart_ = nullptr;
    // The notes are released only when no history step is open any more. Inside an outer step they
    // wait for it to close.
    if (history_->Depth() == 0) ReleaseInBetween();
    context_.Redraw();
}

// ---- The viewport ----

CanvasProjection CanvasEdits::Projection(const CanvasDocument& document) const {
    return LayerOrmolite::Placed(viewport_.DeviceProjection(document.Size()),
                                 context_.Geometry().CanvasArea.Origin());
}

void CanvasEdits::Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
    CanvasGeometry geometry;
    // NaN, zero, negative values and values up to 1 all fail the test, so the backing scale is at
    // least 1. For example, 0.5 gives 1.
    geometry.BackingScale = scale > 1 ? scale : 1;  // NaN counts as 1 too
    geometry.CanvasArea = canvasArea;
    geometry.SurfaceWidth = std::max(1, width);
    geometry.SurfaceHeight = std::max(1, height);
    context_.SetGeometry(geometry);
    // The viewport gets the area in logical units. A 1600×900 area at scale 2 becomes 800×450.
    const double areaWidth = std::max(1.0, canvasArea.Width), areaHeight = std::max(1.0, canvasArea.Height);
    std::optional<ormolite::Size> docSize;
    if (document_) docSize = document_->Size();
    viewport_ = viewport_.Resized(
        ormolite::Size{areaWidth / geometry.BackingScale, areaHeight / geometry.BackingScale},
        geometry.BackingScale, docSize);
    context_.Redraw();
}

void CanvasEdits::FitOnScreen() {
    if (!document_) return;
    viewport_ = viewport_.Fit(document_->Size());
    context_.Redraw();
}

void CanvasEdits::ActualPixels() {
    if (!document_) return;
    viewport_ = viewport_.ZoomedTo(1, viewport_.Center(), document_->Size());
    context_.Redraw();
}

void CanvasEdits::Zoom(bool zoomIn) {
    if (!document_) return;
    // Each step multiplies or divides by 1.25. From 1, zooming in gives 1.25 and then 1.5625;
    // zooming out gives 0.8.
    const double zoom = zoomIn ? viewport_.Zoom * 1.25 : viewport_.Zoom / 1.25;
    viewport_ = viewport_.ZoomedTo(zoom, viewport_.Center(), document_->Size());
    context_.Redraw();
}

void CanvasEdits::SetViewport(const CanvasViewport& viewport) {
    viewport_ = viewport;
    context_.Redraw();
}

// ---- The live state and the tab records ----

void CanvasEdits::ChangeChosen(const std::function<void(ChosenLayers&)>& change) { change(chosen_); }

void CanvasEdits::SetSelection(DocumentSelectionPtr selection) { selection_ = std::move(selection); }

void CanvasEdits::SetMaskEditLayer(std::optional<Guid> id) { maskEditLayer_ = std::move(id); }

void CanvasEdits::StashInto(DocumentTab& tab) const {
    // Only the tab's own state is written. The session start, the opacity drag flag, the noted
    // documents and the interactions stay in this object.
    tab.Document = document_;
    tab.History = history_;
    tab.EffectViewer = effectViewer_;
    tab.Path = path_;
    tab.DisplayName = displayName_;
    tab.OpenedAsPsd = openedAsPsd_;
    tab.Viewport = viewport_;
    tab.Selection = selection_;
    tab.Chosen = chosen_.Members();
    tab.MaskEditLayer = maskEditLayer_;
}

void CanvasEdits::BringFrom(const DocumentTab& tab) {
    document_ = tab.Document;
    history_ = tab.History;
    effectViewer_ = tab.EffectViewer;
    path_ = tab.Path;
    displayName_ = tab.DisplayName;
    openedAsPsd_ = tab.OpenedAsPsd;
    selection_ = tab.Selection;
    maskEditLayer_ = tab.MaskEditLayer;
    chosen_.Assign(tab.Chosen);
    // A record whose zoom is not above zero keeps the live viewport. Otherwise the record's
    // viewport is fitted to the current view size and backing scale, which may have changed since
    // it was stashed.
    if (tab.Document && tab.Viewport.Zoom > 0)
        viewport_ = tab.Viewport.Resized(viewport_.ViewSize, viewport_.BackingScale, tab.Document->Size());
}

void CanvasEdits::DropShown(bool clear) {
    // A dialog-sheet session or an opacity drag of this tab ends with it: their step goes with the
    // history, and nothing of them may reach the tab shown next.
    ReleaseInBetween();
    sessionStart_ = nullptr;
    opacityDragOpen_ = false;
    // The history is cleared while document_ is still the shown document, before anything is
    // reset.
    history_->Clear(document_);
    if (!clear) return;
    document_ = nullptr;
    // With `clear`, a fresh history replaces the pointer, so the dropped tab's history object is
    // no longer shared from here.
    history_ = DocumentTab::NewHistory();
    effectViewer_ = std::make_shared<const EffectRendering::Viewer>();
    path_ = std::nullopt;
    displayName_ = std::nullopt;
    openedAsPsd_ = false;
    selection_ = nullptr;
    chosen_.Clear();
    maskEditLayer_ = std::nullopt;
}

void CanvasEdits::DropAll() {
    ReleaseInBetween();
    sessionStart_ = nullptr;
    opacityDragOpen_ = false;
    // history_ is left as it is; the histories belong to the tabs.
    document_ = nullptr;
}

void CanvasEdits::SetPath(std::optional<std::string> path, bool psd) {
    path_ = std::move(path);
    openedAsPsd_ = psd;
}

void CanvasEdits::ForgetDocument() {
    for (CanvasInteraction* interaction : interactions_) interaction->ForgetDocument();
}

void CanvasEdits::SetSaved(const std::string& path, bool psd) {
    path_ = path;
    openedAsPsd_ = psd;
    history_->MarkSaved();
    context_.Redraw();
}

ImageLayerPtr CanvasEdits::ActiveLayer() const {
    const std::optional<Guid> primary = Primary();
    // This is null without a document or a chosen layer. It is also null when Layer finds no layer
    // with that id.
    if (!document_ || !primary) return nullptr;
    return document_->Layer(*primary);
}

// ---- The edit pattern ----

bool CanvasEdits::StepHeldOpen() const noexcept { return sessionStart_ != nullptr || opacityDragOpen_; }

void CanvasEdits::Replace(CanvasDocumentPtr document) {
    // Inside a step someone else opened (a session, the opacity drag), the replaced document is not the
    // step's start and will be in no history entry: note it, so that buffers only it held can go when
    // that step closes.
    if (history_->Depth() > 1 || sessionStart_ || opacityDragOpen_) {
        // The test skips a null document and skips re-setting the same object. For example, a
        // session started on A shows B and then C; B is noted when C replaces it, and A is kept as
        // sessionStart_.
        if (document_ && document_ != document) inBetween_.push_back(document_);
    }
    document_ = std::move(document);
}

void CanvasEdits::ReleaseInBetween() {
    if (inBetween_.empty()) return;
    std::vector<CanvasDocumentPtr> noted = std::move(inBetween_);
    // The vector is cleared after the move so inBetween_ is known to be empty.
    inBetween_.clear();
    // Every buffer reachable from the shown document, the session start, the pending step and
    // every undo and redo state is kept.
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
    // A layer to choose replaces the whole choice with that one id. Pruning then drops ids the new
    // document lacks.
    if (result->Choose) chosen_.Assign(std::span<const Guid>(&*result->Choose, 1));
    PruneChosen();
    history_->End(document_, Primary());
    // Interactions hear of the change only after the step is closed.
    DocumentChanged();
    context_.Redraw();
    return true;
}

bool CanvasEdits::PixelEdit(const HistoryName& name, const LayerFunction& g) {
    const std::optional<Guid> primary = Primary();
    if (!primary) return false;
    // `primary` is read before Edit runs and is captured by reference. `g` gets the layer with
    // that id in the document Edit passes.
    return Edit(name, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        const ImageLayerPtr layer = document->Layer(*primary);
        if (!layer) return std::nullopt;
        std::optional<ImageLayer> changed = g(*document, *layer);
        if (!changed) return std::nullopt;
        // No layer to choose is given, so the choice stays as it was.
        return EditResult{std::make_shared<const CanvasDocument>(document->Replacing(std::move(*changed))),
                          std::nullopt};
    });
}

bool CanvasEdits::ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> layer) {
    // The same document object would change nothing, so nothing is recorded.
    if (!document_ || HoldsShownTab() || !document || document == document_) return false;
    history_->Begin(HistoryName(name), document_, Primary());
    Replace(std::move(document));
    if (layer && document_->Layer(*layer)) chosen_.Assign(std::span<const Guid>(&*layer, 1));
    PruneChosen();
    // When pruning leaves nothing chosen, the last layer in the list is chosen. That is the end
    // ChooseTopImageLayer treats as the top.
    if (chosen_.Empty() && !document_->Layers.IsEmpty())
        chosen_.Add(document_->Layers[document_->Layers.Count() - 1]->Id);
    history_->End(document_, Primary());
    context_.Redraw();
    return true;
}

// ---- Undo and redo ----

bool CanvasEdits::CanUndo() const {
    for (const CanvasInteraction* interaction : interactions_)
        if (interaction->InnerUndoName()) return true;
    return CanEdit() && history_->CanUndo();
}

bool CanvasEdits::CanRedo() const { return CanEdit() && history_->CanRedo(); }

std::string CanvasEdits::UndoName() const {
    for (const CanvasInteraction* interaction : interactions_)
        if (std::optional<std::string> name = interaction->InnerUndoName()) return *name;
    return history_->UndoName();
}

void CanvasEdits::Undo() {
    for (CanvasInteraction* interaction : interactions_)
        if (interaction->TakesUndo()) return interaction->UndoInside();
    Restore(history_->Undo());
}

void CanvasEdits::Redo() { Restore(history_->Redo()); }

void CanvasEdits::Restore(const std::optional<HistorySnapshot>& snapshot) {
    if (!snapshot) return;
    // The snapshot's document is held by the history. It is assigned directly, and nothing is
    // noted for release.
    document_ = snapshot->Document;
    chosen_.Clear();
    // The choice shrinks to the active layer recorded in the snapshot, or to nothing.
    if (snapshot->ActiveLayerId) chosen_.Add(*snapshot->ActiveLayerId);
    DocumentChanged();
    context_.Redraw();
}

// ---- Choosing ----

void CanvasEdits::Choose(const Guid& id) {
    // A gradient placed on another layer is committed first; on this layer it stays pending.
    for (CanvasInteraction* interaction : interactions_) interaction->Choosing(id);
    chosen_.Assign(std::span<const Guid>(&id, 1));
    context_.Redraw();
}

void CanvasEdits::ChooseTopImageLayer() {
    chosen_.Clear();
    if (document_) {
        // A document whose layers hold no pixels yet (a new canvas) chooses its topmost plain layer, so
        // that the first stroke has a layer to paint on instead of silently painting nothing.
        std::optional<Guid> blank;
        // This counts down from the top: with 3 layers, i is 2, 1 and then 0. With no layers the
        // body never runs.
        for (size_t i = document_->Layers.Count(); i-- > 0;) {
            const ImageLayer& layer = *document_->Layers[i];
            if (!layer.IsPixelLayer()) continue;
            if (layer.Image) {
                chosen_.Add(layer.Id);
                break;
            }
            // Only the first layer without pixels met from the top is remembered. It is used only
            // when no pixel layer above or below it has an image.
            if (!blank) blank = layer.Id;
        }
        if (chosen_.Empty() && blank) chosen_.Add(*blank);
    }
    context_.Redraw();
}

}  // namespace ormolite::shell
