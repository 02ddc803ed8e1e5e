// Mesh warp and liquify: two interactions that reshape one layer while the document stays as it was.
// Each opens its history step when it starts; the frames show a preview (MeshWarped, Liquified), and only
// the commit puts the reshaped layer into the document, so a cancel closes the step with the very
// document it opened with and nothing is recorded.
//
// Liquify dabs are not laid per pointer message: a move only notes the newest position, and the frame
// tick (or the release) lays the whole way since the last dab as evenly spaced dabs, a quarter of the
// radius apart, so a burst of moves between two frames costs one batch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Numeric.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

constexpr int32_t EnterKey = 13;
constexpr int32_t EscapeKey = 27;
constexpr int32_t OpenBracketKey = 219;
constexpr int32_t CloseBracketKey = 221;
// How near (in view points, on the larger axis) a press must be to grab a control point.
constexpr double GrabDistance = 9;
constexpr double MinLiquifySize = 1;
constexpr double MaxLiquifySize = 2000;

TextWarp DefaultMeshStyle() { return TextWarp{}.WithBend(50); }

bool ActsWhileHeld(LiquifyTool brush) { return brush != LiquifyTool::Forward && brush != LiquifyTool::PushLeft; }

}  // namespace

// ---- Mesh warp ----

bool CanvasView::MeshWarping() const { return held_.MeshWarp.has_value(); }

void CanvasView::BeginMeshWarp() {
    // Floating pixels hold the view from other edits, yet shaping them is what they float for: their
    // mesh opens inside the floating session's step, as their distortions do.
    if (!document_ || !(CanEdit() || (IsFloating() && CanChangeShape()))) return;
    const ImageLayerPtr layer = ActiveLayer();
    if (!layer || !layer->Image) return;
    history_->Begin(HistoryName(TextKey::HistoryWarp), document_, layer->Id);
    meshLayerId_ = layer->Id;
    held_.MeshWarp = WarpMesh::Flat(layer->Transform);
    meshStart_ = held_.MeshWarp;
    meshDrag_ = std::nullopt;
    settings_.MeshStyle = DefaultMeshStyle();
    Redraw();
}

void CanvasView::SetMeshStyle(const TextWarp& style) {
    if (!held_.MeshWarp || !document_) return;
    const ImageLayerPtr layer = document_->Layer(meshLayerId_);
    if (!layer) return;
    settings_.MeshStyle = style;
    held_.MeshWarp = WarpMesh::Preset(layer->Transform, style);
    Redraw();
}

bool CanvasView::MeshPointerDown(Point view, Point document) {
    if (!held_.MeshWarp || !document_) return false;
    const WarpMesh& mesh = *held_.MeshWarp;
    const CanvasProjection projection = viewport_.Projection(document_->Size());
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

bool CanvasView::MeshPointerMoved(Point document) {
    if (!held_.MeshWarp) return false;
    if (!meshDrag_) return true;
    const double dx = document.X - meshDrag_->Press.X, dy = document.Y - meshDrag_->Press.Y;
    held_.MeshWarp = meshDrag_->IsPoint ? meshDrag_->StartMesh.Moved(meshDrag_->PointIndex, dx, dy)
                                        : meshDrag_->StartMesh.Dragged(meshDrag_->U, meshDrag_->V, dx, dy);
    // The grid is a custom one now: no preset describes it.
    settings_.MeshStyle = DefaultMeshStyle();
    Redraw();
    return true;
}

bool CanvasView::MeshPointerUp() {
    if (!held_.MeshWarp) return false;
    meshDrag_ = std::nullopt;
    Redraw();
    return true;
}

bool CanvasView::MeshKey(int32_t key) {
    if (!held_.MeshWarp) return false;
    if (key == EnterKey) CommitMeshWarp();
    else if (key == EscapeKey) CancelMeshWarp();
    return true;
}

void CanvasView::CommitMeshWarp() {
    if (!held_.MeshWarp || !document_) return;
    const WarpMesh mesh = std::move(*held_.MeshWarp);
    held_.MeshWarp = std::nullopt;
    meshDrag_ = std::nullopt;
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
    const bool moved = !meshStart_ || !(mesh == *meshStart_);
    meshStart_ = std::nullopt;
    // The step closes whatever the warp gives: an exception of the warp must not leave it open.
    struct EndStep {
        CanvasView& View;
        ~EndStep() {
            View.history_->End(View.document_, View.meshLayerId_);
            View.settings_.HandleMode = TransformHandleMode::Free;
            View.Redraw();
        }
    } endStep{*this};
    const ImageLayerPtr layer = document_->Layer(meshLayerId_);
    if (!moved || !layer) return;
    // A mesh moved back to flat changes nothing.
    if (mesh.Points() == WarpMesh::Flat(layer->Transform).Points()) return;
    std::optional<ImageLayer> warped = WarpMesh::Warp(*layer, mesh);
    if (!warped) return;
    std::vector<PixelBufferPtr> made;
    if (warped->Image && warped->Image != layer->Image) made.push_back(warped->Image);
    if (warped->Mask && warped->Mask->Coverage && (!layer->Mask || warped->Mask->Coverage != layer->Mask->Coverage))
        made.push_back(warped->Mask->Coverage);
    document_ = std::make_shared<const CanvasDocument>(document_->Replacing(std::move(*warped)));
    // Inside a floating session the new buffers are the session's; otherwise their references go to the
    // history with the document that records them.
    if (floatingPixels_) floatingBuffers_.insert(floatingBuffers_.end(), made.begin(), made.end());
}

void CanvasView::CancelMeshWarp() {
    if (!held_.MeshWarp) return;
    held_.MeshWarp = std::nullopt;
    meshStart_ = std::nullopt;
    meshDrag_ = std::nullopt;
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
    history_->End(document_, meshLayerId_);
    settings_.HandleMode = TransformHandleMode::Free;
    Redraw();
}

std::optional<LiveEdit> CanvasView::MeshWarped(int32_t width, int32_t height) {
    if (!held_.MeshWarp || !document_) return std::nullopt;
    const ImageLayerPtr layer = document_->Layer(meshLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    if (!meshPreview_ || meshPreviewLayer_ != layer->Id) {
        if (meshPreview_) meshPreview_->Dispose();
        meshPreview_ = std::make_unique<WarpPreview>(*layer);
        meshPreviewLayer_ = layer->Id;
    }
    return meshPreview_->Frame(*held_.MeshWarp, Projection(*document_), width, height);
}

// ---- Liquify ----

bool CanvasView::Liquifying() const { return held_.Liquify != nullptr; }

void CanvasView::SetLiquifyBrush(LiquifyTool brush) {
    settings_.LiquifyBrush = brush;
    Redraw();
}

void CanvasView::SetLiquifySize(double size) {
    settings_.LiquifySize = size;
    Redraw();
}

void CanvasView::SetLiquifyPressure(double pressure) {
    settings_.LiquifyPressure = pressure;
    Redraw();
}

bool CanvasView::CanLiquify() const { return CanFilter() && !held_.MeshWarp && !held_.Liquify && CanEdit(); }

void CanvasView::StartLiquify() {
    if (!CanLiquify() || !document_) return;
    const ImageLayerPtr layer = ActiveLayer();
    if (!layer || !layer->Image) return;
    CommitMeshWarp();
    settings_.HandleMode = TransformHandleMode::Free;
    auto field = std::make_shared<LiquifyField>(layer->Image->Width(), layer->Image->Height());
    history_->Begin(HistoryName(TextKey::HistoryLiquify), document_, layer->Id);
    liquifyLayerId_ = layer->Id;
    held_.Liquify = std::move(field);
    ClearLiquifyPointer();
    Redraw();
}

void CanvasView::ClearLiquifyPointer() {
    liquifyPressed_ = false;
    liquifyLast_ = Point{};
    liquifyPending_ = std::nullopt;
}

void CanvasView::DisposeWarpPreviews() {
    if (meshPreview_) meshPreview_->Dispose();
    meshPreview_ = nullptr;
    if (liquifyPreview_) liquifyPreview_->Dispose();
    liquifyPreview_ = nullptr;
}

void CanvasView::FinishLiquify(bool apply) {
    if (!held_.Liquify || !document_) return;
    std::shared_ptr<LiquifyField> field = std::move(held_.Liquify);
    held_.Liquify = nullptr;
    ClearLiquifyPointer();
    liquifyPointer_ = std::nullopt;
    if (liquifyPreview_) liquifyPreview_->Dispose();
    liquifyPreview_ = nullptr;
    struct EndStep {
        CanvasView& View;
        ~EndStep() {
            View.history_->End(View.document_, View.liquifyLayerId_);
            View.Redraw();
        }
    } endStep{*this};
    if (!apply) return;
    const ImageLayerPtr layer = document_->Layer(liquifyLayerId_);
    if (!layer) return;
    ImageLayer applied = field->Apply(*layer);
    // The field gives the layer itself back when it displaces nothing.
    if (applied.Image == layer->Image && applied == *layer) return;
    document_ = std::make_shared<const CanvasDocument>(document_->Replacing(std::move(applied)));
}

void CanvasView::ResetLiquify() {
    if (!held_.Liquify) return;
    held_.Liquify->Reset();
    Redraw();
}

std::optional<Point> CanvasView::LiquifyPoint(Point view) const {
    if (!document_) return std::nullopt;
    const ImageLayerPtr layer = document_->Layer(liquifyLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    const Point document = viewport_.DocumentPoint(view, document_->Size());
    return LayerGeometry::ToPixels(layer->Transform, document, layer->Image->Width(), layer->Image->Height());
}

double CanvasView::LiquifyRadius() const {
    return std::clamp(settings_.LiquifySize, MinLiquifySize, MaxLiquifySize) * 0.5;
}

bool CanvasView::LiquifyPointerDown(Point view) {
    if (!held_.Liquify) return false;
    liquifyPointer_ = view;
    const std::optional<Point> pixels = LiquifyPoint(view);
    if (!pixels) return true;
    held_.Liquify->BeginStroke();
    liquifyPressed_ = true;
    liquifyLast_ = *pixels;
    liquifyPending_ = std::nullopt;
    if (ActsWhileHeld(settings_.LiquifyBrush)) Dab(*held_.Liquify, *pixels, Point{0, 0});
    Redraw();
    return true;
}

bool CanvasView::LiquifyPointerMoved(Point view) {
    if (!held_.Liquify) return false;
    liquifyPointer_ = view;
    if (liquifyPressed_) liquifyPending_ = view;
    // The brush outline follows the pointer.
    Redraw();
    return true;
}

void CanvasView::FlushLiquifyPointer() {
    if (!liquifyPending_ || !held_.Liquify) return;
    const Point view = *liquifyPending_;
    liquifyPending_ = std::nullopt;
    if (!liquifyPressed_) return;
    const std::optional<Point> target = LiquifyPoint(view);
    if (!target) return;
    const double dx = target->X - liquifyLast_.X, dy = target->Y - liquifyLast_.Y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double spacing = std::max(1.0, LiquifyRadius() * 0.25);
    // A short move lays nothing yet: it adds up until the pointer is a whole spacing from the last dab.
    if (!(distance >= spacing)) return;
    const double count = std::ceil(distance / spacing);
    const Point motion{dx / count, dy / count};
    const auto dabs = static_cast<int64_t>(count);
    for (int64_t i = 1; i <= dabs; ++i) {
        const double t = static_cast<double>(i) / count;
        Dab(*held_.Liquify, Point{liquifyLast_.X + dx * t, liquifyLast_.Y + dy * t}, motion);
    }
    liquifyLast_ = *target;
    Redraw();
}

void CanvasView::Dab(LiquifyField& field, Point pixels, Point motion) {
    // Alt turns Twirl the other way.
    field.Dab(settings_.LiquifyBrush, pixels, LiquifyRadius(), settings_.LiquifyPressure, motion,
              platform_->Modifiers().Alt);
}

bool CanvasView::LiquifyHolding() const {
    return held_.Liquify && liquifyPressed_ && ActsWhileHeld(settings_.LiquifyBrush);
}

void CanvasView::LiquifyTick() {
    if (!held_.Liquify || !liquifyPointer_) return;
    const std::optional<Point> pixels = LiquifyPoint(*liquifyPointer_);
    if (!pixels) return;
    Dab(*held_.Liquify, *pixels, Point{0, 0});
    liquifyPressed_ = true;
    liquifyLast_ = *pixels;
    Redraw();
}

bool CanvasView::LiquifyPointerUp() {
    if (!held_.Liquify) return false;
    FlushLiquifyPointer();
    held_.Liquify->EndStroke();
    ClearLiquifyPointer();
    return true;
}

std::optional<LiveEdit> CanvasView::Liquified(int32_t width, int32_t height) {
    if (!held_.Liquify || !document_) return std::nullopt;
    const ImageLayerPtr layer = document_->Layer(liquifyLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    if (!liquifyPreview_ || liquifyPreviewLayer_ != layer->Id) {
        if (liquifyPreview_) liquifyPreview_->Dispose();
        liquifyPreview_ = std::make_unique<LiquifyPreview>(*layer);
        liquifyPreviewLayer_ = layer->Id;
    }
    return liquifyPreview_->Frame(*held_.Liquify, Projection(*document_), width, height);
}

bool CanvasView::LiquifyKey(int32_t key) {
    if (!held_.Liquify) return false;
    switch (key) {
        case EnterKey: FinishLiquify(true); break;
        case EscapeKey: FinishLiquify(false); break;
        case 'W': SetLiquifyBrush(LiquifyTool::Forward); break;
        case 'R': SetLiquifyBrush(LiquifyTool::Reconstruct); break;
        case 'C': SetLiquifyBrush(LiquifyTool::Twirl); break;
        case 'S': SetLiquifyBrush(LiquifyTool::Pucker); break;
        case 'B': SetLiquifyBrush(LiquifyTool::Bloat); break;
        case 'O': SetLiquifyBrush(LiquifyTool::PushLeft); break;
        case 'F': SetLiquifyBrush(LiquifyTool::Freeze); break;
        case 'D': SetLiquifyBrush(LiquifyTool::Thaw); break;
        case OpenBracketKey:
            SetLiquifySize(std::max(MinLiquifySize, RoundHalfEven(settings_.LiquifySize / 1.2)));
            break;
        case CloseBracketKey:
            SetLiquifySize(std::min(MaxLiquifySize, RoundHalfEven(settings_.LiquifySize * 1.2 + 1)));
            break;
        default: break;
    }
    return true;
}

}  // namespace ormolite::shell
