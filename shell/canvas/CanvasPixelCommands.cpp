// Selections, the pixel and mask commands, and copy and paste (CanvasEdits). The pixel work is done by the
// pure commands of the editing layer; these pick the target (the layer or its mask), the colour and the
// selection, and record each change through Edit or PixelEdit. Selections are not history steps.
#include "shell/canvas/CanvasEdits.h"

#include <algorithm>

#include "core/base/Numeric.h"
#include "core/edit/DocumentCommands.h"
#include "core/edit/MaskEditing.h"
#include "core/edit/PixelCommands.h"
#include "core/edit/SelectionCommands.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// Copies the shared selection into a value, so a command works on the selection as it stood when
// the command began.
std::optional<DocumentSelection> ValueOf(const DocumentSelectionPtr& selection) {
    if (!selection) return std::nullopt;
    return *selection;
}

// Empty maps to nullptr, which is how "nothing selected" is stored in selection_.
DocumentSelectionPtr Shared(const std::optional<DocumentSelection>& selection) {
    if (!selection) return nullptr;
    return std::make_shared<const DocumentSelection>(*selection);
}

// Wraps a finished document in a new shared const pointer for EditResult.
CanvasDocumentPtr Shared(CanvasDocument document) {
    return std::make_shared<const CanvasDocument>(std::move(document));
}

}  // namespace

// ---- Selections ----

void CanvasEdits::SelectAll() {
    if (!document_) return;
    // The rectangle covers the whole document, from 0, 0 to its width and height.
    selection_ = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(
        Rect{0, 0, static_cast<double>(document_->Width), static_cast<double>(document_->Height)}));
    view_.Redraw();
}

void CanvasEdits::Deselect() {
    // With nothing selected there is no change and no redraw.
    if (!selection_) return;
    selection_ = nullptr;
    view_.Redraw();
}

void CanvasEdits::Inverse() {
    if (!document_) return;
    selection_ = SelectionCommands::Inverse(selection_, document_->Width, document_->Height);
    view_.Redraw();
}

void CanvasEdits::SelectLayerPixels() {
    const ImageLayerPtr active = ActiveLayer();
    if (!active) return;
    selection_ = SelectionCommands::FromLayer(*document_, *active);
    view_.Redraw();
}

void CanvasEdits::GrowSelection(bool expand) {
    if (!document_ || !selection_) return;
    // A negative setting counts as 0; growing passes the step and shrinking its negative, e.g.
    // step 3 gives +3 or -3.
    const int32_t n = std::max(0, view_.settings_.SelectionStep);
    selection_ = SelectionCommands::Grow(selection_, document_->Width, document_->Height, expand ? n : -n);
    view_.Redraw();
}

void CanvasEdits::SelectMask() {
    const ImageLayerPtr active = ActiveLayer();
    if (!active) return;
    // A mask that yields no selection leaves nothing selected.
    selection_ = Shared(MaskEditing::Selection(*active));
    view_.Redraw();
}

void CanvasEdits::LoadLayerSelection(const Guid& id, bool add, bool subtract) {
    if (!CanEdit()) return;
    const ImageLayerPtr layer = document_->Layer(id);
    // Groups and layers without an image are ignored, and the current selection stays.
    if (!layer || !layer->Image || layer->IsGroup) return;
    Combine(SelectionCommands::FromLayer(*document_, *layer), add, subtract);
}

void CanvasEdits::LoadMaskSelection(const Guid& id, bool add, bool subtract) {
    if (!CanEdit()) return;
    const ImageLayerPtr layer = document_->Layer(id);
    if (!layer || !layer->Mask) return;
    Combine(Shared(MaskEditing::Selection(*layer)), add, subtract);
}

void CanvasEdits::Combine(DocumentSelectionPtr selection, bool add, bool subtract) {
    // current refers to selection_ itself; each branch builds its new selection before the
    // assignment replaces it.
    const DocumentSelectionPtr& current = selection_;
    // With add and a current selection the two are joined. With add and nothing selected, the last
    // branch replaces the selection unless subtract is also set, so the loaded pixels are simply
    // selected.
    if (add && current) {
        if (selection) selection_ = std::make_shared<const DocumentSelection>(current->Adding(*selection));
    } else if (subtract) {
        // Subtracting needs both selections; with nothing selected the selection stays empty.
        if (current && selection)
            selection_ = std::make_shared<const DocumentSelection>(current->Subtracting(*selection));
    } else {
        // Replacing takes even an empty result, which clears the selection.
        selection_ = std::move(selection);
    }
    // Redraws whichever branch ran, even when nothing changed.
    view_.Redraw();
}

// ---- Mask editing and the pixel tests ----

bool CanvasEdits::EditingMask() const {
    // Mask editing needs a remembered mask layer that is the only chosen layer and the primary
    // one, and the active layer must still have a mask; maskEditLayer_ is not reset here when any
    // of this fails.
    if (!maskEditLayer_ || chosen_.Count() != 1 || Primary() != maskEditLayer_) return false;
    const ImageLayerPtr active = ActiveLayer();
    return active && active->Mask;
}

// Only an unlinked mask of the layer being mask-edited counts.
bool CanvasEdits::TransformsMask() const { return EditingMask() && !ActiveLayer()->Mask->IsLinked; }

bool CanvasEdits::CanEditMask() const { return CanEdit() && EditingMask() && ActiveLayer()->Mask->IsEnabled; }

bool CanvasEdits::MaskLinked() const {
    const ImageLayerPtr active = ActiveLayer();
    // With no active layer or no mask this reports true, the same as a linked mask; MaskEnabled
    // below does the same.
    return !active || !active->Mask || active->Mask->IsLinked;
}

bool CanvasEdits::MaskEnabled() const {
    const ImageLayerPtr active = ActiveLayer();
    return !active || !active->Mask || active->Mask->IsEnabled;
}

bool CanvasEdits::CanToggleMaskLink() const {
    const ImageLayerPtr active = ActiveLayer();
    return CanEdit() && active && active->Mask;
}

bool CanvasEdits::CanAddMask() const {
    const ImageLayerPtr active = ActiveLayer();
    // Adjustment layers and layers that already have a mask cannot take a new one.
    return CanEdit() && active && !active->Mask && !active->Adjustment;
}

bool CanvasEdits::CanEditPixels() const {
    const ImageLayerPtr active = ActiveLayer();
    // While the mask is being edited, the layer's own pixels are closed to the pixel commands.
    return CanEdit() && !EditingMask() && active && active->IsPixelLayer();
}

// Also needs an existing image, not only a layer that can hold pixels.
bool CanvasEdits::CanEditExistingPixels() const { return CanEditPixels() && ActiveLayer()->Image; }

// Copying works in mask editing even with the mask disabled; cutting needs CanEditMask, which also
// requires the mask to be enabled.
bool CanvasEdits::CanCopyPixels() const { return CanEditExistingPixels() || (CanEdit() && EditingMask()); }

// Cutting needs a selection on either path.
bool CanvasEdits::CanCutPixels() const { return selection_ && (CanEditExistingPixels() || CanEditMask()); }

bool CanvasEdits::CanSelectLayerPixels() const {
    const ImageLayerPtr active = ActiveLayer();
    return CanEdit() && active && active->Image && !active->IsGroup;
}

bool CanvasEdits::CanCopyMaskTo(const Guid& from, const Guid& to) const {
    // A mask is never copied onto its own layer; a target that already has a mask gets it
    // replaced.
    if (!CanEdit() || from == to) return false;
    const ImageLayerPtr source = document_->Layer(from), target = document_->Layer(to);
    return source && source->Mask && target && !target->IsGroup;
}

// ---- Pixel and mask commands ----

void CanvasEdits::Invert() {
    // The mask flag and the selection are taken before PixelEdit runs, so the lambda sees fixed
    // values.
    const bool mask = EditingMask();
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    PixelEdit(mask ? TextKey::CommandInvertMask : TextKey::CommandInvert,
              [&](const CanvasDocument&, const ImageLayer& layer) {
                  return mask ? MaskEditing::Invert(layer, selection) : PixelCommands::Invert(layer, selection);
              });
}

void CanvasEdits::Fill(bool foreground) {
    const bool mask = EditingMask();
    // Unswapped, foreground gives white = false and background gives white = true; swapping the
    // mask colours inverts both.
    const bool white = view_.settings_.MaskColorsSwapped == foreground;
    // Pixel layers use the brush colour for foreground and the background colour otherwise; a mask
    // uses only `white`.
    const Rgba colour = foreground ? view_.settings_.Brush.Color : view_.settings_.BackgroundColor;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    PixelEdit(foreground ? TextKey::CommandFillForeground : TextKey::CommandFillBackground,
              [&](const CanvasDocument& document, const ImageLayer& layer) {
                  return mask ? MaskEditing::Fill(layer, white, selection)
                              : PixelCommands::Fill(document, layer, colour, selection);
              });
}

namespace {

// Clear and the clearing half of Cut: the selected pixels go, or the mask shows its background there.
std::optional<ImageLayer> Cleared(const ImageLayer& layer, bool mask, bool swapped,
                                  const std::optional<DocumentSelection>& selection) {
    // A mask is filled with !swapped, the same value a background fill gives, e.g. white when the
    // colours are not swapped.
    return mask ? MaskEditing::Fill(layer, !swapped, selection) : PixelCommands::Clear(layer, selection);
}

}  // namespace

void CanvasEdits::Clear() {
    // Clear acts only on a selection; with none, nothing changes.
    if (!selection_) return;
    const bool mask = EditingMask(), swapped = view_.settings_.MaskColorsSwapped;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    PixelEdit(TextKey::CommandClear,
              [&](const CanvasDocument&, const ImageLayer& layer) { return Cleared(layer, mask, swapped, selection); });
}

void CanvasEdits::ClearAfterCut() {
    if (!selection_) return;
    const bool mask = EditingMask(), swapped = view_.settings_.MaskColorsSwapped;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    // Same work as Clear, recorded under the Cut label; CutToClipboard calls this only after the
    // copy succeeded.
    PixelEdit(TextKey::CommandCut,
              [&](const CanvasDocument&, const ImageLayer& layer) { return Cleared(layer, mask, swapped, selection); });
}

void CanvasEdits::ContentAwareFill() {
    if (!selection_) return;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    const ImageLayerPtr active = ActiveLayer();
    // Only an editable active layer is measured; fills at or below the inline limit, or without
    // such a layer, go through PixelEdit below.
    if (active && CanEdit() && CanvasWork::FillWork(*active, selection) > CanvasWork::InlineLimit()) {
        // A large fill runs as a background job, then records the step the line below would.
        view_.work_.Start(
            TextKey::CommandContentAwareFill, *active,
            [selection](const ImageLayer& layer, WorkProgress& progress) {
                // The selection is captured by value because the job runs after this method has
                // returned.
                return PixelCommands::ContentAwareFill(layer, selection, &progress);
            },
            [this, id = active->Id](ImageLayer filled) {
                // owned holds the filled image's reference until the edit is known to be recorded;
                // if Edit refuses, the image is released when owned goes out of scope.
                PixelBufferRef owned = PixelBufferRef::Adopt(filled.Image);
                const bool taken = Edit(TextKey::CommandContentAwareFill, [&](const CanvasDocumentPtr& document) {
                    return document->Layer(id) ? std::optional<EditResult>(EditResult{
                                                     std::make_shared<const CanvasDocument>(
                                                         document->Replacing(std::move(filled))),
                                                     std::nullopt})
                                               : std::nullopt;
                });
                // The recorded document hands the new image's reference to the history.
                if (taken) (void)owned.Detach();
            });
        // Returning here keeps the inline fill below from also running.
        return;
    }
    PixelEdit(TextKey::CommandContentAwareFill, [&](const CanvasDocument&, const ImageLayer& layer) {
        return PixelCommands::ContentAwareFill(layer, selection);
    });
}

void CanvasEdits::AddMask() {
    if (!CanEdit()) return;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    PixelEdit(TextKey::CommandAddLayerMask, [&](const CanvasDocument& document, const ImageLayer& layer) {
        // true here and false in AddHideMask choose between the two kinds of mask AddMask can make
        // from the selection.
        return PixelCommands::AddMask(document, layer, selection, true);
    });
    // A layer that had a mask already gets no new one; its mask becomes the edited one all the same.
    const ImageLayerPtr active = ActiveLayer();
    if (active && active->Mask) maskEditLayer_ = active->Id;
}

void CanvasEdits::AddHideMask() {
    if (!CanEdit()) return;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    PixelEdit(TextKey::CommandAddHideMask, [&](const CanvasDocument& document, const ImageLayer& layer) {
        return PixelCommands::AddMask(document, layer, selection, false);
    });
    const ImageLayerPtr active = ActiveLayer();
    // As in AddMask, a layer that has a mask afterwards becomes the edited mask layer.
    if (active && active->Mask) maskEditLayer_ = active->Id;
}

void CanvasEdits::DeleteMask() {
    PixelEdit(TextKey::CommandDeleteLayerMask,
              [&](const CanvasDocument&, const ImageLayer& layer) { return PixelCommands::DeleteMask(layer); });
}

void CanvasEdits::ToggleMask() {
    // The label is read before the toggle: an enabled mask, or no mask, gives the disable label.
    PixelEdit(MaskEnabled() ? TextKey::CommandDisableLayerMask : TextKey::CommandEnableLayerMask,
              [&](const CanvasDocument&, const ImageLayer& layer) { return PixelCommands::ToggleMask(layer); });
}

void CanvasEdits::ToggleMaskOf(const Guid& id) {
    // Works on any layer by id, not only the active one; no document, no such layer or no mask
    // means nothing happens.
    const ImageLayerPtr layer = document_ ? document_->Layer(id) : nullptr;
    if (!layer || !layer->Mask) return;
    Edit(layer->Mask->IsEnabled ? TextKey::CommandDisableLayerMask : TextKey::CommandEnableLayerMask,
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             // The layer is looked up again in the document Edit passes in; no result means no
             // history step.
             const ImageLayerPtr current = document->Layer(id);
             std::optional<ImageLayer> toggled = current ? PixelCommands::ToggleMask(*current) : std::nullopt;
             if (!toggled) return std::nullopt;
             return EditResult{Shared(document->Replacing(std::move(*toggled))), std::nullopt};
         });
}

void CanvasEdits::ToggleMaskLink(std::optional<Guid> id) {
    // Without an id the primary layer is used.
    if (!id) id = Primary();
    const ImageLayerPtr layer = id && document_ ? document_->Layer(*id) : nullptr;
    if (!layer) return;
    // A missing mask counts as linked, so the label then reads unlink.
    const bool linked = !layer->Mask || layer->Mask->IsLinked;
    Edit(linked ? TextKey::CommandUnlinkMask : TextKey::CommandLinkMask,
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             const ImageLayerPtr current = document->Layer(*id);
             std::optional<ImageLayer> toggled = current ? MaskEditing::ToggleLink(*current) : std::nullopt;
             if (!toggled) return std::nullopt;
             return EditResult{Shared(document->Replacing(std::move(*toggled))), std::nullopt};
         });
}

void CanvasEdits::CopyMask(const Guid& from, const Guid& to) {
    if (!CanCopyMaskTo(from, to)) return;
    // The label separates replacing an existing mask from copying onto a layer without one.
    const bool replaces = document_->Layer(to)->Mask.has_value();
    const bool copied = Edit(replaces ? TextKey::HistoryReplaceMask : TextKey::HistoryCopyMask,
                             [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
                                 const ImageLayerPtr source = document->Layer(from), target = document->Layer(to);
                                 if (!source || !target) return std::nullopt;
                                 std::optional<ImageLayer> copy = MaskEditing::CopyTo(*source, *target);
                                 if (!copy) return std::nullopt;
                                 return EditResult{Shared(document->Replacing(std::move(*copy))), to};
                             });
    // Mask editing moves to the target only when the copy was recorded.
    if (copied) maskEditLayer_ = to;
}

void CanvasEdits::ClickMask(const Guid& id) {
    if (!CanEdit()) return;
    const ImageLayerPtr layer = document_->Layer(id);
    if (!layer || !layer->Mask) return;
    // Choosing the layer and remembering its mask puts the canvas into mask editing for it.
    Choose(id);
    maskEditLayer_ = id;
    view_.Redraw();
}

// ---- Layers from pixels, copy and paste ----

void CanvasEdits::LayerViaCopy() {
    // Without a selection, the whole layer is duplicated.
    if (!selection_) {
        Duplicate();
        view_.Redraw();
        return;
    }
    // In mask editing, the mask's selected pixels become a new layer by copy and paste rather than
    // through LayerVia.
    if (EditingMask()) {
        if (std::optional<CopiedImage> copied = CopyPixels(false)) Paste(std::move(copied->Pixels), copied->Placement);
        return;
    }
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    EditPrimary(TextKey::CommandLayerViaCopy,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    // false keeps the selected pixels in the source layer; LayerViaCut passes true
                    // to take them out.
                    auto made = PixelCommands::LayerVia(document, primary, selection, false);
                    if (!made) return std::nullopt;
                    return EditResult{made->first, made->second};
                });
}

void CanvasEdits::LayerViaCut() {
    // Unlike LayerViaCopy, there is no whole-layer fallback without a selection.
    if (!selection_) return;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    EditPrimary(TextKey::CommandLayerViaCut,
                [&](const CanvasDocumentPtr& document, const Guid& primary) -> std::optional<EditResult> {
                    auto made = PixelCommands::LayerVia(document, primary, selection, true);
                    if (!made) return std::nullopt;
                    return EditResult{made->first, made->second};
                });
}

std::optional<CopiedImage> CanvasEdits::CopyPixels(bool merged) const {
    if (!document_) return std::nullopt;
    const std::optional<DocumentSelection> selection = ValueOf(selection_);
    std::optional<CopiedPixels> copied;
    if (merged) {
        // The render is released before its backend's pyramid is disposed, also when the copy raises.
        SoftwareRenderBackend backend;
        PixelBufferRef rendered = LayerOrmolite::Render(*document_, backend);
        // A temporary layer at 0, 0 with the document's size lets the same Copy routine read the
        // render; its Image borrows the render's buffer.
        ImageLayer flat;
        flat.Id = Guid::NewGuid();
        flat.Transform = LayerTransform{Point{0, 0}, document_->Size()};
        flat.Image = rendered.Get();
        copied = PixelCommands::Copy(flat, selection);
    } else {
        const ImageLayerPtr active = ActiveLayer();
        // The mask becomes a temporary pixel layer only while it is being edited; otherwise the
        // active layer itself is copied.
        std::optional<ImageLayer> maskPixels = EditingMask() ? MaskEditing::AsPixels(*active) : std::nullopt;
        if (maskPixels) {
            const PixelBufferRef owned =
                PixelBufferRef::Adopt(maskPixels->Image);  // the temporary layer's one reference
            // owned releases the temporary image when this block ends, after Copy has read it.
            copied = PixelCommands::Copy(*maskPixels, selection);
        } else if (active) {
            copied = PixelCommands::Copy(*active, selection);
        }
    }
    // No active layer or a refused copy gives no result.
    if (!copied) return std::nullopt;
    return CopiedImage{std::move(copied->Pixels), copied->Placement};
}

bool CanvasEdits::Paste(PixelBufferRef pixels, std::optional<LayerTransform> placement) {
    // A refused paste releases the pixels with `pixels`.
    if (!pixels || !document_ || !CanEdit()) return false;
    // A placement no layer may have (a damaged clipboard record) is treated as none: the pixels are
    // centred rather than stored where no project could hold them.
    if (!placement || !placement->IsValid()) {
        // A 100 x 80 document and 31 x 20 pixels give X = RoundHalfEven(34.5) = 34 and Y = 30.
        const double w = pixels->Width(), h = pixels->Height();
        placement = LayerTransform{
            Point{RoundHalfEven((document_->Width - w) * 0.5), RoundHalfEven((document_->Height - h) * 0.5)},
            ormolite::Size{w, h}};
    }
    const std::optional<Guid> primary = Primary();
    const bool pasted =
        Edit(TextKey::CommandPaste, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
            // The primary layer anchors the new one only if it is still in the document Edit
            // passes in.
            const std::optional<Guid> anchor = primary && document->Layer(*primary) ? primary : std::nullopt;
            const std::string name = LayerCommands::NextName(*document, TextKey::LayerNameNumbered);
            auto [added, id] = DocumentCommands::AddImage(document, pixels.Get(), name, anchor, std::nullopt);
            const ImageLayerPtr layer = added->Layer(id);
            // Adding the layer and giving it the placement form one history step.
            return EditResult{Shared(added->Replacing(layer->WithTransform(*placement))), id};
        });
    if (!pasted) return false;
    (void)pixels.Detach();  // the active tab's history owns it now
    // A successful paste leaves nothing selected.
    selection_ = nullptr;
    return true;
}

bool CanvasEdits::CopyToClipboard(ICanvasClipboard& clipboard, bool merged) {
    std::optional<CopiedImage> copied = CopyPixels(merged);
    if (!copied) return false;
    // Put receives the raw buffer and the placement; the copy's own reference ends when this
    // returns.
    return clipboard.Put(copied->Pixels.Get(), copied->Placement);
}

bool CanvasEdits::CutToClipboard(ICanvasClipboard& clipboard) {
    // The gate is checked first, so nothing reaches the clipboard when the pixels could not be
    // cleared.
    if (!CanCutPixels()) return false;
    if (!CopyToClipboard(clipboard, false)) return false;
    // The pixels are cleared only after the copy succeeded.
    ClearAfterCut();
    return true;
}

bool CanvasEdits::PasteFromClipboard(ICanvasClipboard& clipboard) {
    std::optional<ClipboardImage> image = clipboard.Take();
    if (!image) return false;
    // Paste takes the buffer; if it refuses, the pixels are released with it.
    return Paste(std::move(image->Pixels), image->Placement);
}

}  // namespace ormolite::shell
