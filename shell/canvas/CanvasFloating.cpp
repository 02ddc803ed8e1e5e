// Floating pixels: the selection lifted off its layer onto a layer of its own, moved and shaped by the
// Move tool, then merged back (one step named after Transform Selection) or put back (no step).
//
// Buffers. The session's step stays open from the lift to the end, so the documents in between are in no
// history entry. Every buffer the session makes goes into FloatingBuffers with its one reference; at the
// end exactly those the final document does not hold are released. Buffers the final document holds
// now belong to the history like those of any other step.
#include "shell/canvas/CanvasFloating.h"

#include <sstream>
#include <unordered_set>

#include "core/edit/FloatingMerge.h"
#include "core/edit/PixelCommands.h"
#include "core/edit/SelectionCommands.h"
#include "core/model/Localizer.h"

namespace ormolite::shell {

std::string Floating::ToString() const {
    std::ostringstream out;
    out << "Floating { Source = " << Source.ToString() << ", Layer = " << Layer.ToString() << ", ChosenBefore = "
        << ChosenBefore.size() << " layers, Original = " << Original.ToString() << " }";
    return out.str();
}

bool CanvasFloating::IsFloating() const { return floatingPixels_.has_value(); }

bool CanvasFloating::CanTransformSelection() const {
    if (!edits_.CanEdit() || edits_.EditingMask() || !edits_.Selection()) return false;
    const ImageLayerPtr active = edits_.ActiveLayer();
    return active && active->Image && active->IsPixelLayer();
}

void CanvasFloating::Transform() {
    if (CanTransformSelection()) {
        LiftSelection();
        return;
    }
    if (edits_.CanEdit() && edits_.ActiveLayer()) edits_.SetTool(CanvasTool::Move);
}

void CanvasFloating::LiftSelection() {
    // A lift inside another interaction would nest its step in that one's and lose track of both.
    if (!edits_.CanEdit() || !edits_.Selection()) return;
    const ImageLayerPtr source = edits_.ActiveLayer();
    if (!source) return;
    std::optional<CopiedPixels> copied = PixelCommands::Copy(*source, *edits_.Selection());
    if (!copied || !copied->Pixels) return;

    // Everything is made before the step opens, so a failure leaves the view as it was.
    std::optional<ImageLayer> cleared = PixelCommands::Clear(*source, *edits_.Selection());
    CanvasDocument lifted = cleared ? edits_.Document()->Replacing(*cleared) : *edits_.Document();
    ImageLayer floating;
    floating.Id = Guid::NewGuid();
    floating.Name = std::string(Localizer::Text(TextKey::LayerFloatingSelection));
    floating.IsVisible = true;
    floating.Transform = copied->Placement;
    floating.Opacity = source->Opacity;
    floating.BlendMode = source->BlendMode;
    floating.ParentId = source->ParentId;
    std::vector<ImageLayerPtr> layers = lifted.Layers.Vector();
    const int32_t at = lifted.IndexOf(source->Id);
    const PixelBufferPtr pixels = copied->Pixels.Get();
    floating.Image = pixels;
    layers.insert(layers.begin() + (at + 1), std::make_shared<const ImageLayer>(floating));
    auto document = std::make_shared<const CanvasDocument>(lifted.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));

    step_.Begin(TextKey::CommandTransformSelection, source->Id);
    if (cleared && cleared->Image && cleared->Image != source->Image) floatingBuffers_.push_back(cleared->Image);
    floatingBuffers_.push_back(copied->Pixels.Detach());
    floatingPixels_ = Floating{source->Id, floating.Id, edits_.Document(), edits_.Chosen().Members(),
                               copied->Placement, pixels, edits_.Selection()};
    step_.Show(std::move(document));
    edits_.SetSelection(nullptr);
    edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&floating.Id, 1)); });
    context_.SetToolValue(CanvasTool::Move);
    context_.Redraw();
}

void CanvasFloating::CommitFloating() {
    if (!floatingPixels_ || !edits_.Document()) return;
    // A drag or a mesh still open on the floating layer ends first, so its changes join the merge.
    edits_.End(InteractionKind::TransformDrag, true);
    edits_.End(InteractionKind::MeshWarp, true);
    const Floating floating = *floatingPixels_;
    const ImageLayerPtr layer = edits_.Document()->Layer(floating.Layer);
    const ImageLayerPtr target = edits_.Document()->Layer(floating.Source);
    std::optional<ImageLayer> merged;
    if (layer && target) merged = FloatingMerge::Merge(*target, *layer);
    floatingPixels_ = std::nullopt;
    if (!merged) {
        CancelFloating(floating);
        return;
    }
    DocumentSelectionPtr selection;
    if (layer->Image == floating.Lifted) {
        // Only moved or transformed: the old outline goes where the pixels went.
        if (floating.Selection) {
            const LayerTransform from = floating.Original, to = layer->Transform;
            selection = std::make_shared<const DocumentSelection>(floating.Selection->Transformed([&](const Point& p) {
                return LayerGeometry::ToDocument(to, LayerGeometry::ToPixels(from, p, 1, 1), 1, 1);
            }));
        }
    } else {
        // Distorted or warped: the outline is traced from the pixels themselves.
        selection = SelectionCommands::FromLayer(*edits_.Document(), *layer);
    }
    std::vector<ImageLayerPtr> layers = edits_.Document()->Replacing(std::move(*merged)).Layers.Vector();
    std::erase_if(layers, [&](const ImageLayerPtr& l) { return l->Id == floating.Layer; });
    step_.Show(std::make_shared<const CanvasDocument>(
        edits_.Document()->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers)))));
    edits_.SetSelection(std::move(selection));
    edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&floating.Source, 1)); });
    step_.Commit(floating.Source);
    ReleaseFloating();
    context_.Redraw();
}

void CanvasFloating::CancelFloating() {
    if (!floatingPixels_) return;
    const Floating floating = std::move(*floatingPixels_);
    floatingPixels_ = std::nullopt;
    CancelFloating(floating);
}

void CanvasFloating::CancelFloating(const Floating& floating) {
    // A drag or a mesh still open on the floating layer closes on the document put back below.
    edits_.End(InteractionKind::TransformDrag, false);
    edits_.End(InteractionKind::MeshWarp, false);
    floatingPixels_ = std::nullopt;
    edits_.SetSelection(floating.Selection);
    edits_.ChangeChosen([&](ChosenLayers& chosen) {
        chosen.Clear();
        for (const Guid& id : floating.ChosenBefore) chosen.Add(id);
    });
    // The step began on floating.Before.
    step_.Cancel(floating.Source);
    ReleaseFloating();
    context_.Redraw();
}

void CanvasFloating::AdoptBuffers(std::span<const PixelBufferPtr> made) {
    if (floatingPixels_) floatingBuffers_.insert(floatingBuffers_.end(), made.begin(), made.end());
}

void CanvasFloating::ReleaseFloating() {
    std::unordered_set<const PixelBuffer*> kept;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(edits_.Document().get()))
        kept.insert(buffer.get());
    std::vector<PixelBufferPtr> made = std::move(floatingBuffers_);
    floatingBuffers_.clear();
    for (const PixelBufferPtr& buffer : made)
        if (buffer && kept.insert(buffer.get()).second) buffer->Release();
}

}  // namespace ormolite::shell
