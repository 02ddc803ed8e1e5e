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
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

std::string Floating::ToString() const {
    std::ostringstream out;
    out << "Floating { Source = " << Source.ToString() << ", Layer = " << Layer.ToString() << ", ChosenBefore = "
        << ChosenBefore.size() << " layers, Original = " << Original.ToString() << " }";
    return out.str();
}

bool CanvasFloating::IsFloating() const { return floatingPixels_.has_value(); }

bool CanvasFloating::CanTransformSelection() const {
    if (!view_.CanEdit() || view_.EditingMask() || !view_.edits_.selection_) return false;
    const ImageLayerPtr active = view_.ActiveLayer();
    return active && active->Image && active->IsPixelLayer();
}

void CanvasFloating::Transform() {
    if (CanTransformSelection()) {
        LiftSelection();
        return;
    }
    if (view_.CanEdit() && view_.ActiveLayer()) view_.SetTool(CanvasTool::Move);
}

void CanvasFloating::LiftSelection() {
    // A lift inside another interaction would nest its step in that one's and lose track of both.
    if (!view_.CanEdit() || !view_.edits_.selection_) return;
    const ImageLayerPtr source = view_.ActiveLayer();
    if (!source) return;
    std::optional<CopiedPixels> copied = PixelCommands::Copy(*source, *view_.edits_.selection_);
    if (!copied || !copied->Pixels) return;

    // Everything is made before the step opens, so a failure leaves the view as it was.
    std::optional<ImageLayer> cleared = PixelCommands::Clear(*source, *view_.edits_.selection_);
    CanvasDocument lifted = cleared ? view_.edits_.document_->Replacing(*cleared) : *view_.edits_.document_;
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

    view_.edits_.history_->Begin(TextKey::CommandTransformSelection, view_.edits_.document_, source->Id);
    if (cleared && cleared->Image && cleared->Image != source->Image) floatingBuffers_.push_back(cleared->Image);
    floatingBuffers_.push_back(copied->Pixels.Detach());
    floatingPixels_ = Floating{source->Id, floating.Id, view_.edits_.document_, view_.edits_.chosen_.Members(),
                               copied->Placement, pixels, view_.edits_.selection_};
    view_.edits_.document_ = std::move(document);
    view_.edits_.selection_ = nullptr;
    view_.edits_.chosen_.Assign(std::span<const Guid>(&floating.Id, 1));
    view_.tool_ = CanvasTool::Move;
    view_.Redraw();
}

void CanvasFloating::CommitFloating() {
    if (!floatingPixels_ || !view_.edits_.document_) return;
    // A drag or a mesh still open on the floating layer ends first, so its changes join the merge.
    view_.EndTransformDrag();
    view_.CommitMeshWarp();
    const Floating floating = *floatingPixels_;
    const ImageLayerPtr layer = view_.edits_.document_->Layer(floating.Layer);
    const ImageLayerPtr target = view_.edits_.document_->Layer(floating.Source);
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
        selection = SelectionCommands::FromLayer(*view_.edits_.document_, *layer);
    }
    std::vector<ImageLayerPtr> layers = view_.edits_.document_->Replacing(std::move(*merged)).Layers.Vector();
    std::erase_if(layers, [&](const ImageLayerPtr& l) { return l->Id == floating.Layer; });
    view_.edits_.document_ = std::make_shared<const CanvasDocument>(
        view_.edits_.document_->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
    view_.edits_.selection_ = std::move(selection);
    view_.edits_.chosen_.Assign(std::span<const Guid>(&floating.Source, 1));
    view_.edits_.history_->End(view_.edits_.document_, floating.Source);
    ReleaseFloating();
    view_.Redraw();
}

void CanvasFloating::CancelFloating() {
    if (!floatingPixels_) return;
    const Floating floating = std::move(*floatingPixels_);
    floatingPixels_ = std::nullopt;
    CancelFloating(floating);
}

void CanvasFloating::CancelFloating(const Floating& floating) {
    // A drag or a mesh still open on the floating layer closes on the document put back below.
    view_.transform_.AbandonTransformDrag();
    view_.CancelMeshWarp();
    floatingPixels_ = std::nullopt;
    view_.edits_.document_ = floating.Before;
    view_.edits_.selection_ = floating.Selection;
    view_.edits_.chosen_.Clear();
    for (const Guid& id : floating.ChosenBefore) view_.edits_.chosen_.Add(id);
    view_.edits_.history_->End(view_.edits_.document_, floating.Source);
    ReleaseFloating();
    view_.Redraw();
}

void CanvasFloating::ReleaseFloating() {
    std::unordered_set<const PixelBuffer*> kept;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(view_.edits_.document_.get()))
        kept.insert(buffer.get());
    std::vector<PixelBufferPtr> made = std::move(floatingBuffers_);
    floatingBuffers_.clear();
    for (const PixelBufferPtr& buffer : made)
        if (buffer && kept.insert(buffer.get()).second) buffer->Release();
}

}  // namespace ormolite::shell
