// Liquify: a displacement field over one layer, pushed by the brush's dabs and shown as a preview
// (Liquified) while the document stays as it was. It opens its history step when it starts, and only the
// commit puts the reshaped layer into the document, so a cancel closes the step with the very document it
// opened with and nothing is recorded.
//
// Liquify dabs are not laid per pointer message: a move only notes the newest position, and the frame
// tick (or the release) lays the whole way since the last dab as evenly spaced dabs, a quarter of the
// radius apart, so a burst of moves between two frames costs one batch.
#include "shell/canvas/CanvasLiquify.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Numeric.h"
#include "core/model/Localizer.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

// Bounds of the brush size in layer pixels; LiquifyRadius and the bracket keys hold the size
// inside them, so the radius runs from 0.5 to 1000.
constexpr double MinLiquifySize = 1;
constexpr double MaxLiquifySize = 2000;

// Forward and PushLeft reshape only by motion, so they lay dabs only as the pointer travels; every
// other brush also dabs with zero motion on the press and on each LiquifyTick.
bool ActsWhileHeld(LiquifyTool brush) { return brush != LiquifyTool::Forward && brush != LiquifyTool::PushLeft; }

}  // namespace

// The session is open exactly while a field exists; FinishLiquify drops the field before anything
// else.
bool CanvasLiquify::Liquifying() const { return liquifyField_ != nullptr; }

// Each setter only stores the setting and redraws; the next dab and the brush outline read the
// value from the settings.
void CanvasLiquify::SetLiquifyBrush(LiquifyTool brush) {
    context_.Settings().LiquifyBrush = brush;
    context_.Redraw();
}

void CanvasLiquify::SetLiquifySize(double size) {
    context_.Settings().LiquifySize = size;
    context_.Redraw();
}

void CanvasLiquify::SetLiquifyPressure(double pressure) {
    context_.Settings().LiquifyPressure = pressure;
    context_.Redraw();
}

// A session opens only when filters may run, no mesh warp is open, no field is already open and
// the edit gate is free.
bool CanvasLiquify::CanLiquify() const {
    return filters_.CanFilter() && !mesh_.MeshWarping() && !liquifyField_ && edits_.CanEdit();
}

void CanvasLiquify::StartLiquify() {
    if (!CanLiquify() || !edits_.Document()) return;
    const ImageLayerPtr layer = edits_.ActiveLayer();
    if (!layer || !layer->Image) return;
    mesh_.CommitMeshWarp();
    context_.Settings().HandleMode = TransformHandleMode::Free;
    // The field is sized to the layer's image in pixels, the space LiquifyPoint maps the pointer
    // into.
    auto field = std::make_shared<LiquifyField>(layer->Image->Width(), layer->Image->Height());
    // The step opens before the field is stored, so Liquifying() turns true only once a step is
    // there to close.
    step_.Begin(HistoryName(TextKey::HistoryLiquify), layer->Id);
    liquifyLayerId_ = layer->Id;
    liquifyField_ = std::move(field);
    // Pointer tracking starts empty, so no press or pending move from before the session carries
    // into it.
    ClearLiquifyPointer();
    context_.Redraw();
}

void CanvasLiquify::ClearLiquifyPointer() {
    liquifyPressed_ = false;
    liquifyLast_ = Point{};
    liquifyPending_ = std::nullopt;
}

void CanvasLiquify::FinishLiquify(bool apply) {
    if (!liquifyField_ || !edits_.Document()) return;
    // The field is taken out first, so the session reads as closed even if applying it throws.
    std::shared_ptr<LiquifyField> field = std::move(liquifyField_);
    liquifyField_ = nullptr;
    ClearLiquifyPointer();
    liquifyPointer_ = std::nullopt;
    if (liquifyPreview_) liquifyPreview_->Dispose();
    liquifyPreview_ = nullptr;
    // The step closes and the view redraws on every path below: a cancel, a vanished layer, an
    // unchanged result or an exception from Apply.
    struct EndStep {
        CanvasLiquify& Liquify;
        ~EndStep() {
            Liquify.step_.Commit(Liquify.liquifyLayerId_);
            Liquify.context_.Redraw();
        }
    } endStep{*this};
    if (!apply) return;
    // The layer is looked up again by id; if it is gone, the step closes with nothing shown.
    const ImageLayerPtr layer = edits_.Document()->Layer(liquifyLayerId_);
    if (!layer) return;
    ImageLayer applied = field->Apply(*layer);
    // The field gives the layer itself back when it displaces nothing.
    if (applied.Image == layer->Image && applied == *layer) return;
    // Show puts the reshaped document into the open step, and EndStep's Commit then records it.
    step_.Show(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(applied))));
}

// Reset clears the displacement but keeps the session, its layer and its step open.
void CanvasLiquify::ResetLiquify() {
    if (!liquifyField_) return;
    liquifyField_->Reset();
    context_.Redraw();
}

// The view point goes to document space through the viewport, then through the layer's transform
// into its pixel grid.
std::optional<Point> CanvasLiquify::LiquifyPoint(Point view) const {
    if (!edits_.Document()) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(liquifyLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    const Point document = edits_.Viewport().DocumentPoint(view, edits_.Document()->Size());
    return LayerGeometry::ToPixels(layer->Transform, document, layer->Image->Width(), layer->Image->Height());
}

// Example: size 40 gives radius 20; size 0.3 is held to 1 and gives 0.5; size 5000 is held to 2000
// and gives 1000.
double CanvasLiquify::LiquifyRadius() const {
    return std::clamp(context_.Settings().LiquifySize, MinLiquifySize, MaxLiquifySize) * 0.5;
}

// A press off the layer is still taken but begins no stroke, so liquifyPressed_ stays false and
// the moves that follow lay nothing.
bool CanvasLiquify::LiquifyPointerDown(Point view) {
    if (!liquifyField_) return false;
    liquifyPointer_ = view;
    const std::optional<Point> pixels = LiquifyPoint(view);
    if (!pixels) return true;
    liquifyField_->BeginStroke();
    liquifyPressed_ = true;
    liquifyLast_ = *pixels;
    liquifyPending_ = std::nullopt;
    if (ActsWhileHeld(context_.Settings().LiquifyBrush)) Dab(*liquifyField_, *pixels, Point{0, 0});
    context_.Redraw();
    return true;
}

bool CanvasLiquify::LiquifyPointerMoved(Point view) {
    if (!liquifyField_) return false;
    liquifyPointer_ = view;
    // While pressed, only the newest point is kept; the moves before it are overwritten, and the
    // flush takes a straight line from the last dab.
    if (liquifyPressed_) liquifyPending_ = view;
    // The brush outline follows the pointer.
    context_.Redraw();
    return true;
}

// Example: radius 20 gives spacing 5; from (0,0) to (12,0) the distance is 12, count is
// ceil(2.4)=3, and the motion is (4,0), so dabs land at (4,0), (8,0) and (12,0).
void CanvasLiquify::FlushLiquifyPointer() {
    if (!liquifyPending_ || !liquifyField_) return;
    const Point view = *liquifyPending_;
    liquifyPending_ = std::nullopt;
    if (!liquifyPressed_) return;
    const std::optional<Point> target = LiquifyPoint(view);
    if (!target) return;
    const double dx = target->X - liquifyLast_.X, dy = target->Y - liquifyLast_.Y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The spacing never drops below one pixel, so a tiny brush does not lay dabs closer than a
    // pixel apart.
    const double spacing = std::max(1.0, LiquifyRadius() * 0.25);
    // A short move lays nothing yet: it adds up until the pointer is a whole spacing from the last dab.
    if (!(distance >= spacing)) return;
    const double count = std::ceil(distance / spacing);
    // Each dab carries one step of the path as its motion, so the push is shared evenly among the
    // dabs.
    const Point motion{dx / count, dy / count};
    const auto dabs = static_cast<int64_t>(count);
    for (int64_t i = 1; i <= dabs; ++i) {
        const double t = static_cast<double>(i) / count;
        Dab(*liquifyField_, Point{liquifyLast_.X + dx * t, liquifyLast_.Y + dy * t}, motion);
    }
    // The last dab, at t = 1, lies on the target, so the next path starts exactly where this one
    // ended.
    liquifyLast_ = *target;
    context_.Redraw();
}

void CanvasLiquify::Dab(LiquifyField& field, Point pixels, Point motion) {
    // Alt turns Twirl the other way.
    field.Dab(context_.Settings().LiquifyBrush, pixels, LiquifyRadius(), context_.Settings().LiquifyPressure, motion,
              context_.Platform().Modifiers().Alt);
}

// True while a press is down with a brush that reshapes at a standing pointer.
bool CanvasLiquify::LiquifyHolding() const {
    return liquifyField_ && liquifyPressed_ && ActsWhileHeld(context_.Settings().LiquifyBrush);
}

// Dabs once with zero motion at the last known pointer and records that point as the last dab, so
// a later flush measures from here.
void CanvasLiquify::LiquifyTick() {
    if (!liquifyField_ || !liquifyPointer_) return;
    const std::optional<Point> pixels = LiquifyPoint(*liquifyPointer_);
    if (!pixels) return;
    Dab(*liquifyField_, *pixels, Point{0, 0});
    liquifyPressed_ = true;
    liquifyLast_ = *pixels;
    context_.Redraw();
}

bool CanvasLiquify::LiquifyPointerUp() {
    if (!liquifyField_) return false;
    // The pending move is laid before the stroke ends, so the end of the drag belongs to the
    // stroke.
    FlushLiquifyPointer();
    liquifyField_->EndStroke();
    ClearLiquifyPointer();
    return true;
}

std::optional<LiveEdit> CanvasLiquify::Liquified(int32_t width, int32_t height) {
    if (!liquifyField_ || !edits_.Document()) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(liquifyLayerId_);
    if (!layer || !layer->Image) return std::nullopt;
    // The preview is built once and rebuilt only when it was made for a different layer; each
    // frame draws the field through the current projection.
    if (!liquifyPreview_ || liquifyPreviewLayer_ != layer->Id) {
        if (liquifyPreview_) liquifyPreview_->Dispose();
        liquifyPreview_ = std::make_unique<LiquifyPreview>(*layer);
        liquifyPreviewLayer_ = layer->Id;
    }
    return liquifyPreview_->Frame(*liquifyField_, edits_.Projection(*edits_.Document()), width, height);
}

// Every key is taken while a session is open, unknown keys included.
bool CanvasLiquify::LiquifyKey(int32_t key) {
    if (!liquifyField_) return false;
    switch (key) {
        case VirtualKey::Enter: FinishLiquify(true); break;
        case VirtualKey::Escape: FinishLiquify(false); break;
        case 'W': SetLiquifyBrush(LiquifyTool::Forward); break;
        case 'R': SetLiquifyBrush(LiquifyTool::Reconstruct); break;
        case 'C': SetLiquifyBrush(LiquifyTool::Twirl); break;
        case 'S': SetLiquifyBrush(LiquifyTool::Pucker); break;
        case 'B': SetLiquifyBrush(LiquifyTool::Bloat); break;
        case 'O': SetLiquifyBrush(LiquifyTool::PushLeft); break;
        case 'F': SetLiquifyBrush(LiquifyTool::Freeze); break;
        case 'D': SetLiquifyBrush(LiquifyTool::Thaw); break;
        case VirtualKey::OpenBracket:
            // Example: size 100 becomes RoundHalfEven(83.33) = 83.
            SetLiquifySize(std::max(MinLiquifySize, RoundHalfEven(context_.Settings().LiquifySize / 1.2)));
            break;
        case VirtualKey::CloseBracket:
            // Example: size 100 becomes 121; the +1 lets size 1 grow, since 1 × 1.2 + 1 = 2.2
            // rounds to 2.
            SetLiquifySize(std::min(MaxLiquifySize, RoundHalfEven(context_.Settings().LiquifySize * 1.2 + 1)));
            break;
        default: break;
    }
    return true;
}

std::optional<std::string> CanvasLiquify::InnerUndoName() const {
    // The step is named only while the field has a stroke to undo.
    if (!CanUndoStroke()) return std::nullopt;
    return std::string(Localizer::Text(TextKey::HistoryLiquify));
}

void CanvasLiquify::DisposePreview() noexcept {
    if (liquifyPreview_) liquifyPreview_->Dispose();
    liquifyPreview_ = nullptr;
}

// Pointer tracking is dropped and the view redraws only when the field actually undid a stroke.
void CanvasLiquify::UndoStroke() {
    if (liquifyField_->Undo()) {
        ClearLiquifyPointer();
        context_.Redraw();
    }
}

}  // namespace ormolite::shell
