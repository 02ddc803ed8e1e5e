// The Move tool's transform handles: the box, handle hits, drags with snapping and group follow,
// distortion with its preview, rotation by degrees, the Alt-drag duplicate, and the choice of the live
// edit the frame draws. The geometry is TransformDrag, TransformSnap, TransformGroup and QuadWarp's.
#include "shell/canvas/CanvasTransform.h"

#include <cmath>
#include <set>
#include <unordered_set>

#include "core/edit/MaskEditing.h"
#include "core/model/Localizer.h"

namespace ormolite::shell {
namespace {

// A hit test with this reach uses a 20 by 20 point square around each handle, not a circle: for a
// handle at (100, 100), a pointer at (108, 95) hits it and one at (111, 100) misses.
constexpr double HandleReach = 10;      // view points, on each axis
// RotationPoint places the rotation handle this far from the middle of the top side, which is more
// than twice HandleReach, so its hit square never overlaps handle 1's.
constexpr double RotationOffset = 28;   // view points beyond the top side

// Every document shown during a drag or a rotation goes through here, moved into a shared pointer
// to const.
CanvasDocumentPtr Shared(CanvasDocument document) { return std::make_shared<const CanvasDocument>(std::move(document)); }

// Any angle into [-180, 180); 180 becomes -180. fmod keeps the dividend's sign, so the inner remainder
// lies in (-360, 360) and adding 540 makes it positive before the second one.
double Normalized(double degrees) { return std::fmod(std::fmod(degrees, 360) + 540, 360) - 180; }

// Compares each axis separately against HandleReach.
bool Near(Point a, Point b) { return std::abs(a.X - b.X) <= HandleReach && std::abs(a.Y - b.Y) <= HandleReach; }

}  // namespace

// The stored mode survives a change of tool; the other tools just read it as Free without it being
// reset.
TransformHandleMode CanvasTransform::HandleMode() const {
    return context_.Tool() == CanvasTool::Move ? context_.Settings().HandleMode : TransformHandleMode::Free;
}

// Unlike the other modes, this one is not checked against CanChangeShape; the floating transform
// starts before the mode is stored.
void CanvasTransform::StartFreeTransform() {
    floating_.Transform();
    context_.Settings().HandleMode = TransformHandleMode::Free;
    context_.Redraw();
}

// A mode other than Free switches to the Move tool before it is stored, because HandleMode reports
// the stored mode only under Move.
void CanvasTransform::StartTransformMode(TransformHandleMode mode) {
    if (mode == TransformHandleMode::Free) {
        context_.Settings().HandleMode = TransformHandleMode::Free;
        context_.Redraw();
        return;
    }
    if (!edits_.CanChangeShape()) return;
    if (context_.Tool() != CanvasTool::Move) edits_.SetTool(CanvasTool::Move);
    context_.Settings().HandleMode = mode;
    if (mode == TransformHandleMode::Warp) mesh_.BeginMeshWarp();
    context_.Redraw();
}

// In Free and Warp (the default branch), only Ctrl turns a handle into a Distort drag; no value
// tells the caller that the handle starts no corner-moving drag.
std::optional<TransformDragMode> CanvasTransform::CornerDrag(int32_t handle, bool ctrl) const {
    switch (HandleMode()) {
        case TransformHandleMode::Skew: return TransformDragMode{TransformDragKind::Skew, handle};
        case TransformHandleMode::Distort: return TransformDragMode{TransformDragKind::Distort, handle};
        case TransformHandleMode::Perspective: return TransformDragMode{TransformDragKind::Perspective, handle};
        default:
            if (ctrl) return TransformDragMode{TransformDragKind::Distort, handle};
            return std::nullopt;
    }
}

// Every chosen id must resolve to a layer that is not a group. An id missing from the document
// refuses the rotation, whereas Box skips such an id.
bool CanvasTransform::CanRotateChosen() const {
    if (!(edits_.CanEdit() || floating_.IsFloating()) || edits_.TransformsMask() ||
        edits_.Chosen().Empty() || !edits_.Document())
        return false;
    for (const Guid& id : edits_.Chosen().Members()) {
        const ImageLayerPtr layer = edits_.Document()->Layer(id);
        if (!layer || layer->IsGroup) return false;
    }
    return true;
}

// A single layer adds the degrees to its own rotation, for example 170 + 30 = 200, which
// Normalized turns into -160.
void CanvasTransform::RotateChosen(double degrees) {
    if (!CanRotateChosen()) return;
    if (edits_.Chosen().Count() == 1) {
        edits_.ChangeTransform([&](const LayerTransform& t) { return t.WithRotation(Normalized(t.Rotation + degrees)); });
        return;
    }
    const std::vector<Guid> ids = edits_.Chosen().Members();
    // The edit reads the document handed to it and skips ids that are no longer present; with none
    // left it returns no result.
    edits_.Edit(TextKey::HistoryTransformLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        std::map<Guid, LayerTransform> start;
        std::vector<LayerTransform> placements;
        for (const Guid& id : ids) {
            if (const ImageLayerPtr layer = document->Layer(id)) {
                start.emplace(id, layer->Transform);
                placements.push_back(layer->Transform);
            }
        }
        if (start.empty()) return std::nullopt;
        // The box around the layers turns, and Follow carries each layer's starting transform from
        // that box to the turned one, so the layers keep their places relative to the box.
        const LayerTransform box = TransformGroup::BoxAround(placements);
        const LayerTransform rotated = box.WithRotation(Normalized(box.Rotation + degrees));
        CanvasDocument changed = *document;
        for (const auto& [id, transform] : TransformGroup::Follow(start, box, rotated))
            changed = changed.Replacing(MaskEditing::WithTransform(*changed.Layer(id), transform));
        return EditResult{Shared(std::move(changed)), std::nullopt};
    });
}

// In the mask case a chosen layer is still required, but the placement comes from the active
// layer. A single layer's own transform is returned with its rotation, not a box around it.
std::optional<LayerTransform> CanvasTransform::Box() const {
    if (!edits_.Document() || edits_.Chosen().Empty()) return std::nullopt;
    if (edits_.TransformsMask()) {
        const ImageLayerPtr active = edits_.ActiveLayer();
        if (!active) return std::nullopt;
        return MaskEditing::PlacementOf(*active);
    }
    std::vector<LayerTransform> placements;
    for (const Guid& id : edits_.Chosen().Members())
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id)) placements.push_back(layer->Transform);
    if (placements.empty()) return std::nullopt;
    if (placements.size() == 1) return placements.front();
    return TransformGroup::BoxAround(placements);
}

// c is handle 1, the middle of the top side. The offset turns with the box: at 0 degrees it is 28
// points less in Y, and at 90 degrees it is 28 points more in X.
Point CanvasTransform::RotationPoint(const LayerTransform& box, const CanvasProjection& projection) {
    const Point c = projection.Apply(box.PointAt(TransformDrag::HandlePositions()[1]));
    const double r = box.Radians();
    return {c.X + RotationOffset * std::sin(r), c.Y + RotationOffset * -std::cos(r)};
}

// The handles are tried in order 0 to 7 and the first one within reach wins, so on a box small
// enough that its handles overlap, the lower number is chosen.
std::pair<bool, int32_t> CanvasTransform::HitBoxHandle(const LayerTransform& box, Point view, bool rotation) const {
    if (!edits_.Document()) return {false, 0};
    const CanvasProjection projection = edits_.Viewport().Projection(edits_.Document()->Size());
    if (rotation && Near(RotationPoint(box, projection), view)) return {true, RotationHandle};
    const auto& positions = TransformDrag::HandlePositions();
    for (int32_t handle = 0; handle < 8; ++handle)
        if (Near(projection.Apply(box.PointAt(positions[static_cast<size_t>(handle)])), view)) return {true, handle};
    return {false, 0};
}

std::pair<bool, int32_t> CanvasTransform::HitHandle(const LayerTransform& box, Point view) const {
    return HitBoxHandle(box, view, true);
}

// A second press while a drag runs is ignored. Only chosen layers found in the document are
// recorded, and the snap targets leave them out, so that a moved layer does not snap to itself.
void CanvasTransform::Begin(const LayerTransform& box, TransformDragMode mode, Point document) {
    if (!edits_.Document() || activeTransformDrag_) return;
    dragStartTransforms_.clear();
    std::set<Guid> moved;
    for (const Guid& id : edits_.Chosen().Members()) {
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id)) {
            dragStartTransforms_.emplace(id, layer->Transform);
            moved.insert(id);
        }
    }
    step_.Begin(edits_.TransformsMask() ? TextKey::HistoryTransformMask : TextKey::HistoryTransformLayer,
                edits_.Primary());
    // Kept apart from the drag because Follow in DragTransform maps from the grabbed box, not from
    // the box last shown.
    dragBox_ = box;
    dragCorners_ = std::nullopt;
    CornerList corners;
    // Only a corner-moving drag gets its starting corners.
    if (mode.MovesCorners()) {
        const TransformCorners c = TransformDrag::CornersOf(box);
        corners = std::make_shared<const std::vector<Point>>(c.begin(), c.end());
    }
    activeTransformDrag_ = TransformDrag{box, document, mode, std::move(corners)};
    snapTargets_ = TransformSnap::TargetsFor(*edits_.Document(), moved);
    context_.Redraw();
}

bool CanvasTransform::TransformDragging() const { return activeTransformDrag_.has_value(); }

// For a corner-moving drag, a quad that fails IsUsable keeps the last usable corners, and the
// document stays as it was until the release.
void CanvasTransform::DragTransform(Point document, bool shift, bool alt, bool ctrl) {
    if (!activeTransformDrag_ || !edits_.Document()) return;
    const TransformDrag& drag = *activeTransformDrag_;
    if (const std::optional<TransformCorners> corners = drag.Corners(document, shift)) {
        if (QuadWarp::IsUsable(*corners)) dragCorners_ = corners;
        context_.Redraw();
        return;
    }
    // With width and height linked a resize keeps the aspect it started with (Shift frees it), as the
    // options bar's linked fields do; rounding to whole pixels then leaves it within one pixel.
    LayerTransform box = drag.Updated(document, context_.Settings().KeepProportions, shift, alt).Rounded();
    // A box that rounds to an invalid one falls back to the box at the press.
    if (!box.IsValid()) box = drag.Original;
    activeGuides_ = std::nullopt;
    // Only a plain move snaps, and Ctrl turns snapping off; guides are cleared on every move and
    // set again only when one is caught.
    if (drag.Mode.Kind == TransformDragKind::Move && !ctrl) {
        auto [snapped, caught] =
            TransformSnap::Move(box, snapTargets_, TransformSnap::ToleranceFor(edits_.Viewport()));
        box = snapped;
        if (caught.GuideX || caught.GuideY) activeGuides_ = caught;
    }
    // With several layers, each move is computed afresh from the transforms at the press, never
    // from the previous move's result.
    std::vector<ImageLayerPtr> present;
    for (const Guid& id : edits_.Chosen().Members())
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id)) present.push_back(layer);
    if (present.size() == 1) {
        const ImageLayer& layer = *present.front();
        step_.Show(Shared(edits_.Document()->Replacing(edits_.TransformsMask()
                                                           ? MaskEditing::WithMaskPlacement(layer, box)
                                                           : MaskEditing::WithTransform(layer, box))));
    } else if (present.size() > 1) {
        Apply(TransformGroup::Follow(dragStartTransforms_, dragBox_, box));
    }
    context_.Redraw();
}

// Ids with no layer are skipped; when none is found nothing is shown, though the view still
// redraws.
void CanvasTransform::Apply(const std::map<Guid, LayerTransform>& transforms) {
    if (!edits_.Document()) return;
    CanvasDocument changed = *edits_.Document();
    bool any = false;
    for (const auto& [id, transform] : transforms) {
        if (const ImageLayerPtr layer = changed.Layer(id)) {
            changed = changed.Replacing(MaskEditing::WithTransform(*layer, transform));
            any = true;
        }
    }
    if (any) step_.Show(Shared(std::move(changed)));
    context_.Redraw();
}

// The distortion is shown before the commit, so the step closes on the distorted document.
void CanvasTransform::EndTransformDrag() {
    if (!activeTransformDrag_) return;
    activeTransformDrag_ = std::nullopt;
    activeGuides_ = std::nullopt;
    ApplyDistortion();
    step_.Commit(edits_.Primary());
    context_.Redraw();
}

// A drag that has to stop without its result (the tab closes, the floating pixels are put back): its
// step closes on whatever the caller puts back, and no distortion is made.
void CanvasTransform::AbandonTransformDrag() {
    // These are cleared before the early return, so corners and a preview left over are dropped
    // even when no drag runs.
    dragCorners_ = std::nullopt;
    DisposeDistortPreview();
    activeGuides_ = std::nullopt;
    if (!activeTransformDrag_) return;
    activeTransformDrag_ = std::nullopt;
    step_.Commit(edits_.Primary());
}

// Does nothing when there is no preview.
void CanvasTransform::DisposeDistortPreview() {
    if (distortPreview_) distortPreview_->Dispose();
    distortPreview_.reset();
}

// exchange takes the corners and clears them in one step, so a second call finds none. Only a
// single chosen layer is distorted, and a failed distortion leaves the shown document as it was.
void CanvasTransform::ApplyDistortion() {
    const std::optional<TransformCorners> corners = std::exchange(dragCorners_, std::nullopt);
    DisposeDistortPreview();
    if (!corners || !edits_.Document() || edits_.Chosen().Count() != 1) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(*edits_.Primary());
    if (!layer) return;
    std::optional<ImageLayer> distorted = QuadWarp::Distort(*layer, *corners);
    if (!distorted) return;
    // Collects only the buffers the distortion made: an image that differs from the layer's, and
    // mask coverage that differs or is new because the layer had no mask.
    std::vector<PixelBufferPtr> made;
    if (distorted->Image && distorted->Image != layer->Image) made.push_back(distorted->Image);
    if (distorted->Mask && distorted->Mask->Coverage && (!layer->Mask ||
                                                         distorted->Mask->Coverage != layer->Mask->Coverage))
        made.push_back(distorted->Mask->Coverage);
    step_.Show(Shared(edits_.Document()->Replacing(std::move(*distorted))));
    // Inside a floating session the distorted image is one of the session's buffers; otherwise the
    // document (and so the step the release records) owns it.
    floating_.AdoptBuffers(made);
    context_.Redraw();
}

// The preview is made again only when the distorted layer changes, and it needs the layer's image;
// each frame draws the current corners through it.
std::optional<LiveEdit> CanvasTransform::Distorted(int32_t width, int32_t height) {
    if (!dragCorners_ || !edits_.Document() || edits_.Chosen().Count() != 1) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(*edits_.Primary());
    if (!layer || !layer->Image) return std::nullopt;
    if (!distortPreview_ || distortPreviewLayer_ != layer->Id) {
        DisposeDistortPreview();
        distortPreview_ = std::make_unique<DistortPreview>(*layer);
        distortPreviewLayer_ = layer->Id;
    }
    return distortPreview_->Frame(*dragCorners_, edits_.Projection(*edits_.Document()), width, height);
}

}  // namespace ormolite::shell
