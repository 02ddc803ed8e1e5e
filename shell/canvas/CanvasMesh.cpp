// The mesh warp: a grid of control points over one layer, dragged by a point or anywhere inside, shown as
// a preview (MeshWarped) while the document stays as it was. It opens its history step when it starts, and
// only the commit puts the reshaped layer into the document, so a cancel closes the step with the very
// document it opened with and nothing is recorded.
#include "shell/canvas/CanvasMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Numeric.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

// How near (in view points, on the larger axis) a press must be to grab a control point.
constexpr double GrabDistance = 9;

TextWarp DefaultMeshStyle() { return TextWarp{}.WithBend(50); }

}  // namespace

bool CanvasMesh::MeshWarping() const { return meshWarp_.has_value(); }

void CanvasMesh::BeginMeshWarp() {
    // Floating pixels hold the view from other edits, yet shaping them is what they float for: their
    // mesh opens inside the floating session's step, as their distortions do.
    if (!edits_.Document() || !(edits_.CanEdit() || (floating_.IsFloating() && edits_.CanChangeShape()))) return;
    const ImageLayerPtr layer = edits_.ActiveLayer();
    if (!layer || !layer->Image) return;
    step_.Begin(HistoryName(TextKey::HistoryWarp), layer->Id);
    meshLayerId_ = layer->Id;
    meshWarp_ = WarpMesh::Flat(layer->Transform);
    meshStart_ = meshWarp_;
    meshDrag_ = std::nullopt;
    context_.Settings().MeshStyle = DefaultMeshStyle();
    context_.Redraw();
}

void CanvasMesh::SetMeshStyle(const TextWarp& style) {
    if (!meshWarp_ || !edits_.Document()) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(meshLayerId_);
    if (!layer) return;
    context_.Settings().MeshStyle = style;
    meshWarp_ = WarpMesh::Preset(layer->Transform, style);
    context_.Redraw();
}

bool CanvasMesh::MeshPointerDown(Point view, Point document) {
    if (!meshWarp_ || !edits_.Document()) return false;
    const WarpMesh& mesh = *meshWarp_;
    const CanvasProjection projection = edits_.Viewport().Projection(edits_.Document()->Size());
    std::optional<int32_t> nearest;
    double best = GrabDistance;
    const std::vector<Point>& points = mesh.Points();
    for (size_t i = 0; i < points.size(); ++i) {
        const Point shown = projection.Apply(points[i]);
        const double distance = std::max(std::abs(shown.X - view.X), std::abs(shown.Y - view.Y));
        // On equal distances the later point wins.
        if (distance <= best) {
            best = distance;
            nearest = static_cast<int32_t>(i);
        }
    }
    if (nearest) {
        meshDrag_ = MeshDragState{mesh, true, *nearest, false, 0, 0, document};
    } else if (const std::optional<Point> spot = mesh.Find(document)) {
        meshDrag_ = MeshDragState{mesh, false, 0, true, spot->X, spot->Y, document};
    }
    // A press outside the mesh is taken all the same and does nothing.
    return true;
}

bool CanvasMesh::MeshPointerMoved(Point document) {
    if (!meshWarp_) return false;
    if (!meshDrag_) return true;
    const double dx = document.X - meshDrag_->Press.X, dy = document.Y - meshDrag_->Press.Y;
    meshWarp_ = meshDrag_->IsPoint ? meshDrag_->StartMesh.Moved(meshDrag_->PointIndex, dx, dy)
                                        : meshDrag_->StartMesh.Dragged(meshDrag_->U, meshDrag_->V, dx, dy);
    // The grid is a custom one now: no preset describes it.
    context_.Settings().MeshStyle = DefaultMeshStyle();
    context_.Redraw();
    return true;
}

bool CanvasMesh::MeshPointerUp() {
    if (!meshWarp_) return false;
    meshDrag_ = std::nullopt;
    context_.Redraw();
    return true;
}

bool CanvasMesh::MeshKey(int32_t key) {
    if (!meshWarp_) return false;
    if (key == VirtualKey::Enter) CommitMeshWarp();
    else if (key == VirtualKey::Escape) CancelMeshWarp();
    return true;
}

void CanvasMesh::CommitMeshWarp() {
    if (!meshWarp_ || !edits_.Document()) return;
    const WarpMesh mesh = std::move(*meshWarp_);
    meshWarp_ = std::nullopt;
    meshDrag_ = std::nullopt;
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
    const bool moved = !meshStart_ || !(mesh == *meshStart_);
    meshStart_ = std::nullopt;
    // The step closes whatever the warp gives: an exception of the warp must not leave it open.
    struct EndStep {
        CanvasMesh& Mesh;
        ~EndStep() {
            Mesh.step_.Commit(Mesh.meshLayerId_);
            Mesh.context_.Settings().HandleMode = TransformHandleMode::Free;
            Mesh.context_.Redraw();
        }
    } endStep{*this};
    const ImageLayerPtr layer = edits_.Document()->Layer(meshLayerId_);
    if (!moved || !layer) return;
    // A mesh moved back to flat changes nothing.
    if (mesh.Points() == WarpMesh::Flat(layer->Transform).Points()) return;
    std::optional<ImageLayer> warped = WarpMesh::Warp(*layer, mesh);
    if (!warped) return;
    std::vector<PixelBufferPtr> made;
    if (warped->Image && warped->Image != layer->Image) made.push_back(warped->Image);
    if (warped->Mask && warped->Mask->Coverage && (!layer->Mask || warped->Mask->Coverage != layer->Mask->Coverage))
        made.push_back(warped->Mask->Coverage);
    step_.Show(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(*warped))));
    // Inside a floating session the new buffers are the session's; otherwise their references go to the
    // history with the document that records them.
    floating_.AdoptBuffers(made);
}

void CanvasMesh::CancelMeshWarp() {
    if (!meshWarp_) return;
    meshWarp_ = std::nullopt;
    meshStart_ = std::nullopt;
    meshDrag_ = std::nullopt;
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
    step_.Commit(meshLayerId_);
    context_.Settings().HandleMode = TransformHandleMode::Free;
    context_.Redraw();
}

void CanvasMesh::DisposePreview() noexcept {
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
}

std::optional<LiveEdit> CanvasMesh::MeshWarped(int32_t width, int32_t height) {
    if (!meshWarp_ || !edits_.Document()) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(meshLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    if (!meshPreview_ || meshPreviewLayer_ != layer->Id) {
        if (meshPreview_) meshPreview_->Dispose();
        meshPreview_ = std::make_unique<WarpPreview>(*layer);
        meshPreviewLayer_ = layer->Id;
    }
    return meshPreview_->Frame(*meshWarp_, edits_.Projection(*edits_.Document()), width, height);
}

}  // namespace ormolite::shell
