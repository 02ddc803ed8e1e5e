// The layer, canvas and image commands (CanvasEdits): each asks a pure command of the document model for
// the new document and records it through Edit, so each is one step or none and refuses while the gate is
// closed. They decide only what to pass, which layer to choose and how the selection follows the canvas.
#include "shell/canvas/CanvasEdits.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/edit/DocumentCommands.h"
#include "core/edit/MaskEditing.h"
#include "core/model/Localizer.h"

namespace ormolite::shell {

namespace {

// Moves a freshly built document into the shared const pointer that EditResult and Replace take,
// so each command below can build a value and hand it on without copying it again.
CanvasDocumentPtr Shared(CanvasDocument document) {
    return std::make_shared<const CanvasDocument>(std::move(document));
}

}  // namespace

// Reads the primary layer once, before Edit runs, so f sees the id as it stood at the call. With
// no primary it returns false and opens no step; otherwise it returns whatever Edit returns.
bool CanvasEdits::EditPrimary(const HistoryName& name,
                             const std::function<std::optional<EditResult>(const CanvasDocumentPtr&, const Guid&)>& f) {
    const std::optional<Guid> primary = Primary();
    if (!primary) return false;
    return Edit(name, [&](const CanvasDocumentPtr& document) { return f(document, *primary); });
}

// ---- Layer structure ----

void CanvasEdits::AddLayer() {
    Edit(TextKey::CommandNewLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        // Primary() may be none here; it is passed as is, and the new blank layer comes back as
        // the result's layer together with the new document.
        LayerCommands::DocumentAndLayer added = LayerCommands::AddBlankLayer(document, Primary());
        return EditResult{added.Document, added.Layer};
    });
}

void CanvasEdits::DeleteLayers() {
    // While a mask is being edited, Delete removes that mask instead of any layer, and no layer
    // step is attempted.
    if (EditingMask()) {
        DeleteMask();
        return;
    }
    // The chosen ids are copied out before Edit runs, so the command works on the set as it stood
    // at the call.
    const std::vector<Guid> chosen = chosen_.Members();
    EditPrimary(TextKey::CommandDeleteLayer,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    CanvasDocumentPtr after = LayerCommands::Delete(document, chosen);
                    // A null document from Delete means nothing could be deleted, so no step is
                    // recorded.
                    if (!after) return std::nullopt;
                    // The layer to keep is found by comparing the documents before and after,
                    // starting from the old primary.
                    return EditResult{after, LayerCommands::Survivor(*document, *after, primary)};
                });
}

bool CanvasEdits::CanMoveLayer(int32_t step) const {
    const std::optional<Guid> primary = Primary();
    // The gate, a primary layer and the model's own check must all agree; the document is
    // dereferenced only after CanEdit() and the primary check have passed.
    return CanEdit() && primary && LayerCommands::CanMove(*document_, *primary, step);
}

void CanvasEdits::MoveLayer(int32_t step) {
    // A positive step names the step "up"; zero or a negative step names it "down".
    EditPrimary(step > 0 ? TextKey::CommandMoveLayerUp : TextKey::CommandMoveLayerDown,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    CanvasDocumentPtr moved = LayerCommands::Move(document, primary, step);
                    if (!moved) return std::nullopt;
                    return EditResult{moved, std::nullopt};
                });
}

void CanvasEdits::GroupLayers() {
    const std::vector<Guid> chosen = chosen_.Members();
    Edit(TextKey::CommandGroupLayers, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        std::optional<LayerCommands::DocumentAndLayer> grouped = LayerCommands::Group(document, chosen);
        if (!grouped) return std::nullopt;
        return EditResult{grouped->Document, grouped->Layer};
    });
}

bool CanvasEdits::CanMoveOutOfGroup() const {
    const ImageLayerPtr active = ActiveLayer();
    // Only a layer that has a parent can move out of its group.
    return CanEdit() && active && active->ParentId;
}

void CanvasEdits::MoveOutOfGroup() {
    EditPrimary(TextKey::CommandMoveOutOfGroup,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    CanvasDocumentPtr moved = LayerCommands::MoveOutOfFolder(document, primary);
                    if (!moved) return std::nullopt;
                    // The moved layer is returned as the result's layer, so the primary stays on
                    // it after the move.
                    return EditResult{moved, primary};
                });
}

bool CanvasEdits::CanToggleVisibility() const { return CanEdit() && ActiveLayer(); }

void CanvasEdits::ToggleVisibility() {
    const ImageLayerPtr active = ActiveLayer();
    // The name follows the active layer's current state; with no active layer it reads "hide", but
    // EditPrimary then refuses anyway when there is no primary.
    const TextKey name = !active || active->IsVisible ? TextKey::CommandHideLayer : TextKey::CommandShowLayer;
    EditPrimary(name, [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
        // The command's result is not checked for null here, unlike the other commands in this
        // file.
        return EditResult{LayerCommands::ToggleVisibility(document, primary), std::nullopt};
    });
}

void CanvasEdits::ToggleVisibility(const Guid& id) {
    // Toggles any layer by id, not only the primary; it returns silently when there is no document
    // or the id is not in it.
    const ImageLayerPtr layer = document_ ? document_->Layer(id) : nullptr;
    if (!layer) return;
    Edit(layer->IsVisible ? TextKey::CommandHideLayer : TextKey::CommandShowLayer,
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             return EditResult{LayerCommands::ToggleVisibility(document, id), std::nullopt};
         });
}

bool CanvasEdits::ActiveLayerClipped() const {
    const ImageLayerPtr active = ActiveLayer();
    return active && active->MaskSourceId;
}

bool CanvasEdits::CanToggleClipping() const {
    const std::optional<Guid> primary = Primary();
    // Whether clipping can toggle is learned by running the toggle itself on the current document
    // and checking only that it yields a document.
    return CanEdit() && primary && LayerCommands::ToggleClipping(document_, *primary) != nullptr;
}

void CanvasEdits::ToggleClipping() {
    // The name is taken from the clipping state before the toggle, so a clipped layer records
    // "release".
    EditPrimary(ActiveLayerClipped() ? TextKey::CommandReleaseClippingMask : TextKey::CommandCreateClippingMask,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    CanvasDocumentPtr toggled = LayerCommands::ToggleClipping(document, primary);
                    if (!toggled) return std::nullopt;
                    return EditResult{toggled, std::nullopt};
                });
}

std::optional<LayerCommands::MergePlan> CanvasEdits::MergePlan() const {
    if (!CanEdit()) return std::nullopt;
    // The plan comes from the chosen set and the primary layer; none while the gate is closed.
    return LayerCommands::PlanMerge(*document_, chosen_.Members(), Primary());
}

void CanvasEdits::Merge() {
    const std::optional<LayerCommands::MergePlan> plan = MergePlan();
    if (!plan) return;
    // The plan's Action serves as the history name, so the step reads as whichever merge the plan
    // chose.
    Edit(plan->Action, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        std::optional<LayerCommands::DocumentAndLayer> merged = LayerCommands::Merge(document, *plan);
        if (!merged) return std::nullopt;
        return EditResult{merged->Document, merged->Layer};
    });
}

bool CanvasEdits::CanFlipLayers() const {
    if (!CanEdit() || chosen_.Empty()) return false;
    // True as soon as one chosen layer exists in the document and is not a group; a chosen set
    // made only of groups or stale ids gives false.
    for (const Guid& id : chosen_.Members()) {
        const ImageLayerPtr layer = document_->Layer(id);
        if (layer && !layer->IsGroup) return true;
    }
    return false;
}

void CanvasEdits::FlipLayers(bool horizontal) {
    const std::vector<Guid> chosen = chosen_.Members();
    Edit(horizontal ? TextKey::CommandFlipLayerHorizontal : TextKey::CommandFlipLayerVertical,
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             CanvasDocumentPtr flipped = LayerCommands::Flip(document, chosen, horizontal);
             if (!flipped) return std::nullopt;
             return EditResult{flipped, std::nullopt};
         });
}

void CanvasEdits::Rename(const Guid& id, const std::string& name) {
    Edit(TextKey::HistoryRenameLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr renamed = LayerCommands::Rename(document, id, name);
        if (!renamed) return std::nullopt;
        return EditResult{renamed, std::nullopt};
    });
}

void CanvasEdits::SetBlendMode(LayerBlendMode mode) {
    const std::vector<Guid> chosen = chosen_.Members();
    Edit(TextKey::HistoryBlendMode, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        // Each chosen layer found in the copy is replaced in turn; ids no longer in the document
        // are skipped. The result is built without comparing it to the old document.
        CanvasDocument changed = *document;
        for (const Guid& id : chosen)
            if (const ImageLayerPtr layer = changed.Layer(id)) changed = changed.Replacing(layer->WithBlendMode(mode));
        return EditResult{Shared(std::move(changed)), std::nullopt};
    });
}

bool CanvasEdits::CanDuplicateLayer() const { return CanEdit() && !chosen_.Empty(); }

// Duplicate Layer (Ctrl+J without a selection, Alt with the Move tool): the window's rule, copies on top of
// the stack (LayerCommands::DuplicatedOnTop, beside the tools' rule there); the copies become the chosen set.
void CanvasEdits::Duplicate() {
    const std::vector<Guid> chosen = chosen_.Members();
    std::vector<Guid> copies;
    // `copies` is filled inside the lambda so that the new ids are known once Edit returns.
    Edit(TextKey::HistoryDuplicateLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        std::optional<LayerCommands::DocumentAndLayers> duplicated = LayerCommands::DuplicatedOnTop(document, chosen);
        if (!duplicated) return std::nullopt;
        copies = duplicated->Layers;
        // The first copy is handed back as the result's layer.
        return EditResult{duplicated->Document, copies.front()};
    });
    // The chosen set becomes the copies only if the first copy is in the document now held, which
    // is the case only when the edit's document was kept.
    if (!copies.empty() && document_ && document_->Layer(copies.front())) chosen_.Assign(copies);
}

std::vector<ImageLayerPtr> CanvasEdits::Styleable() const {
    // Only chosen pixel layers can take effects; groups, other layer kinds and ids missing from
    // the document are left out.
    std::vector<ImageLayerPtr> layers;
    if (!document_) return layers;
    for (const Guid& id : chosen_.Members()) {
        const ImageLayerPtr layer = document_->Layer(id);
        if (layer && layer->IsPixelLayer()) layers.push_back(layer);
    }
    return layers;
}

// Allowed while a style session is open even when the gate is closed, since the session records
// its own step.
bool CanvasEdits::CanStyleLayers() const { return (CanEdit() || SessionOpen()) && !Styleable().empty(); }

void CanvasEdits::SetEffects(std::optional<LayerEffects> effects) {
    if (!document_) return;
    // An empty effects value is stored as none, so clearing every effect leaves the layer holding
    // no effects at all.
    if (effects && effects->IsEmpty()) effects = std::nullopt;
    auto styled = [&](const CanvasDocumentPtr& document) {
        CanvasDocument changed = *document;
        for (const ImageLayerPtr& layer : Styleable()) changed = changed.Replacing(layer->WithEffects(effects));
        return Shared(std::move(changed));
    };
    if (SessionOpen()) {
        // The layer-style sheet's session records the result as one step when it ends.
        Replace(styled(document_));
        context_.Redraw();
        return;
    }
    Edit(TextKey::HistoryLayerStyle, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr changed = styled(document);
        // A pointer match or an equal value both mean nothing changed, so no step is recorded.
        if (changed == document || *changed == *document) return std::nullopt;
        return EditResult{changed, std::nullopt};
    });
}

// ---- Canvas and image ----

void CanvasEdits::MapSelection(const std::function<Point(const Point&)>& map) {
    // Every selection point goes through `map`; with no selection this does nothing.
    if (selection_) selection_ = std::make_shared<const DocumentSelection>(selection_->Transformed(map));
}

void CanvasEdits::FlipCanvas(bool horizontal) {
    if (!document_) return;
    // The size is read before the edit, so the mirror uses the canvas the selection was drawn on.
    const CanvasDocumentPtr before = document_;
    const double width = before->Width, height = before->Height;
    Edit(horizontal ? TextKey::CommandFlipCanvasHorizontal : TextKey::CommandFlipCanvasVertical,
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             CanvasDocumentPtr flipped = LayerCommands::FlipCanvas(document, horizontal);
             if (!flipped) return std::nullopt;
             return EditResult{flipped, std::nullopt};
         });
    // An unchanged document pointer means the edit was refused or changed nothing, so the
    // selection is left as it was.
    if (document_ == before) return;
    // Horizontal mirrors x about the width: on an 800 px canvas a point at x 100 moves to x 700.
    if (horizontal)
        MapSelection([&](const Point& p) { return Point{width - p.X, p.Y}; });
    else
        MapSelection([&](const Point& p) { return Point{p.X, height - p.Y}; });
}

void CanvasEdits::ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) {
    if (!document_) return;
    const CanvasDocumentPtr before = document_;
    // The shift is worked out from the old size and the anchor before the document changes, since
    // afterwards the old size is gone.
    const Point offset = DocumentCommands::AnchorOffset(before->Width, before->Height, width, height, anchor);
    Edit(TextKey::SheetCanvasSize, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr resized = DocumentCommands::ResizeCanvas(document, width, height, anchor, fill);
        if (!resized) return std::nullopt;
        return EditResult{resized, std::nullopt};
    });
    if (document_ == before) return;
    // The selection moves by the same offset as the pixels; the view is then refitted to the new
    // canvas.
    MapSelection([&](const Point& p) { return Point{p.X + offset.X, p.Y + offset.Y}; });
    FitOnScreen();
}

void CanvasEdits::ResizeImage(int32_t width, int32_t height, double resolution) {
    if (!document_) return;
    const CanvasDocumentPtr before = document_;
    // Scale factors come from the old size: 800 to 400 wide gives sx 0.5, so a selection point at
    // x 200 moves to x 100.
    const double sx = static_cast<double>(width) / before->Width, sy = static_cast<double>(height) / before->Height;
    Edit(TextKey::SheetImageSize, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr resized = DocumentCommands::ResizeImage(document, width, height, resolution);
        if (!resized) return std::nullopt;
        return EditResult{resized, std::nullopt};
    });
    if (document_ == before) return;
    MapSelection([&](const Point& p) { return Point{p.X * sx, p.Y * sy}; });
    FitOnScreen();
}

void CanvasEdits::SetResolution(double resolution) {
    // A resolution no project can hold (not a number, outside 1..9600) would make a document that cannot
    // be saved; the sheet offers none, and the view takes none.
    if (!(resolution >= 1 && resolution <= 9600)) return;
    Edit(TextKey::SheetImageSize, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        // An unchanged resolution records no step.
        if (document->Resolution == resolution) return std::nullopt;
        return EditResult{Shared(document->WithResolution(resolution)), std::nullopt};
    });
}

// ---- Choosing, opacity, transform ----

void CanvasEdits::ClickLayer(const Guid& id, bool toggle, bool range, std::span<const Guid> panelOrder) {
    // Any click clears mask editing first, so the chosen layer is edited as pixels.
    if (!CanEdit() || !document_->Layer(id)) return;
    maskEditLayer_ = std::nullopt;
    if (toggle) {
        // Remove returns false when the id was absent, and it is then added; removing the last
        // chosen layer re-adds it, so a toggle never leaves the set empty.
        if (!chosen_.Remove(id)) chosen_.Add(id);
        if (chosen_.Empty()) chosen_.Add(id);
    } else if (range) {
        const std::optional<Guid> primary = Primary();
        if (!primary) {
            Choose(id);
        } else {
            // Both ends are looked up in the panel's order; if either is missing the chosen set is
            // left unchanged.
            const auto p = std::find(panelOrder.begin(), panelOrder.end(), *primary);
            const auto q = std::find(panelOrder.begin(), panelOrder.end(), id);
            if (p != panelOrder.end() && q != panelOrder.end()) {
                chosen_.Clear();
                chosen_.Add(*primary);
                // Every layer from the nearer to the farther end, both ends included, is added
                // after the primary. With the order A, B, C, D, primary C and a click on A, the
                // layers A, B and C are chosen.
                for (auto it = std::min(p, q); it <= std::max(p, q); ++it) chosen_.Add(*it);
            }
        }
    } else {
        Choose(id);
    }
    context_.Redraw();
}

void CanvasEdits::BeginOpacity() {
    // One drag at a time: a second grab would open a step nobody closes.
    if (opacityDragOpen_ || !CanEdit() || !ActiveLayer()) return;
    // The step opens with the document before the drag; each SetOpacity then replaces the
    // document, and EndOpacity closes the step once.
    history_->Begin(TextKey::HistoryOpacity, document_, Primary());
    opacityDragOpen_ = true;
}

void CanvasEdits::SetOpacity(double value) {
    if (!opacityDragOpen_ || !document_ || std::isnan(value)) return;
    // Rounded to hundredths, half to even, then clamped: 0.456 becomes 0.46 and 1.2 becomes 1.0.
    // NaN is refused above because clamp cannot order it.
    const double opacity = std::clamp(RoundHalfEven(value * 100) / 100, 0.0, 1.0);
    CanvasDocument changed = *document_;
    for (const Guid& id : chosen_.Members())
        if (const ImageLayerPtr layer = changed.Layer(id)) changed = changed.Replacing(layer->WithOpacity(opacity));
    // Replace changes the document without a step of its own; the step opened in BeginOpacity
    // holds the change.
    Replace(Shared(std::move(changed)));
    context_.Redraw();
}

void CanvasEdits::EndOpacity() {
    if (!opacityDragOpen_) return;
    opacityDragOpen_ = false;
    history_->End(document_, Primary());
    // Once no step is open any more, the documents made during the drag are released.
    if (history_->Depth() == 0) ReleaseInBetween();
    context_.Redraw();
}

std::optional<LayerTransform> CanvasEdits::TransformTarget() const {
    const ImageLayerPtr active = ActiveLayer();
    if (!active) return std::nullopt;
    // Transforming a mask works on the mask's placement, which may be none; otherwise the target
    // is the layer's own transform.
    if (TransformsMask()) return MaskEditing::PlacementOf(*active);
    return active->Transform;
}

ormolite::Size CanvasEdits::TransformTargetPixels() const {
    const ImageLayerPtr active = ActiveLayer();
    const std::optional<LayerTransform> target = TransformTarget();
    if (!active || !target) return {1, 1};
    const PixelBufferPtr& pixels = TransformsMask() ? active->Mask->Coverage : active->Image;
    // A pixel buffer larger than 1×1 gives its own size; a missing or single-pixel buffer falls
    // back to the transform's size, and with no target the answer is 1×1.
    if (pixels && (pixels->Width() > 1 || pixels->Height() > 1))
        return {static_cast<double>(pixels->Width()), static_cast<double>(pixels->Height())};
    return target->Size;
}

void CanvasEdits::ChangeTransform(const std::function<LayerTransform(const LayerTransform&)>& f) {
    const ImageLayerPtr active = ActiveLayer();
    if (IsOpen(InteractionKind::Floating) && document_ && active) {
        // Floating pixels keep their own step open; the change joins it. The session accounts for every
        // buffer it makes, so the replaced document is not noted as an in-between one.
        const LayerTransform t = f(active->Transform);
        // The transform is written straight into the document without Edit; an unchanged or
        // invalid result is dropped, but the view still redraws.
        if (!(t == active->Transform) && t.IsValid()) document_ = Shared(document_->Replacing(active->WithTransform(t)));
        context_.Redraw();
        return;
    }
    if (TransformsMask()) {
        Edit(TextKey::HistoryTransformMask, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
            // Primary() is read inside the lambda, against the document the edit is given.
            const ImageLayerPtr layer = Primary() ? document->Layer(*Primary()) : nullptr;
            if (!layer) return std::nullopt;
            const std::optional<LayerTransform> placement = MaskEditing::PlacementOf(*layer);
            if (!placement) return std::nullopt;
            const LayerTransform t = f(*placement);
            // An unchanged or invalid placement records no step.
            if (t == *placement || !t.IsValid()) return std::nullopt;
            return EditResult{Shared(document->Replacing(MaskEditing::WithMaskPlacement(*layer, t))), layer->Id};
        });
        return;
    }
    Edit(TextKey::HistoryTransformLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        const ImageLayerPtr layer = Primary() ? document->Layer(*Primary()) : nullptr;
        // Groups are not transformed; the layer's own id is returned so it stays chosen.
        if (!layer || layer->IsGroup) return std::nullopt;
        const LayerTransform t = f(layer->Transform);
        if (t == layer->Transform || !t.IsValid()) return std::nullopt;
        return EditResult{Shared(document->Replacing(MaskEditing::WithTransform(*layer, t))), layer->Id};
    });
}

}  // namespace ormolite::shell
