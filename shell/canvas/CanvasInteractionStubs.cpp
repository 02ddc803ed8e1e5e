// Placeholders for the canvas interactions that are still being written: each answers "nothing happens"
// (false, none, no change) so the window, the commands and the panels can be built against the final
// operations. Each definition moves to the file of its interaction when that interaction is built; this
// file goes away when it is empty.
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

// ---- Pointer, wheel and keys ----
void CanvasView::PointerDown(Point, bool, bool) {}
void CanvasView::PointerMoved(Point, bool, bool, bool) {}
void CanvasView::PointerUp() {}
void CanvasView::Wheel(Point, double, bool, bool) {}
bool CanvasView::DraftKey(int32_t) { return false; }
bool CanvasView::Key(int32_t, bool, bool, bool) { return false; }
void CanvasView::BeginZoomClick(Point, bool) {}
bool CanvasView::BeginBrushAdjust(Point) { return false; }
void CanvasView::DragBrushAdjust(Point, bool) {}
void CanvasView::EndBrushAdjust() {}
void CanvasView::CancelBrushAdjust() {}
bool CanvasView::WantsAutoScroll() const { return false; }
bool CanvasView::AutoScrollTick(bool, bool, bool) { return false; }
void CanvasView::SetZoomPercent(double) {}

// ---- Transform handles, crop, floating pixels and the pending gradient ----
TransformHandleMode CanvasView::HandleMode() const {
    return tool_ == CanvasTool::Move ? settings_.HandleMode : TransformHandleMode::Free;
}
bool CanvasView::CanChangeShape() const { return false; }
void CanvasView::StartFreeTransform() {}
void CanvasView::StartTransformMode(TransformHandleMode) {}
bool CanvasView::CanRotateChosen() const { return false; }
void CanvasView::RotateChosen(double) {}
std::optional<LayerTransform> CanvasView::Box() const { return std::nullopt; }
std::optional<TransformDragMode> CanvasView::CornerDrag(int32_t, bool) const { return std::nullopt; }
std::pair<bool, int32_t> CanvasView::HitHandle(const LayerTransform&, Point) const { return {false, 0}; }
void CanvasView::Begin(const LayerTransform&, TransformDragMode, Point) {}
bool CanvasView::TransformDragging() const { return false; }
void CanvasView::DragTransform(Point, bool, bool, bool) {}
void CanvasView::EndTransformDrag() {}
std::optional<Rect> CanvasView::CropFrame() const { return std::nullopt; }
bool CanvasView::CropDragging() const { return false; }
bool CanvasView::CanApplyCrop() const { return false; }
void CanvasView::BeginCrop(Point, Point, bool) {}
void CanvasView::DragCrop(Point, bool) {}
void CanvasView::EndCropDrag() {}
void CanvasView::ApplyCrop() {}
void CanvasView::CancelCrop() {}
bool CanvasView::IsFloating() const { return held_.Floating; }
bool CanvasView::CanTransformSelection() const { return false; }
void CanvasView::Transform() {}
void CanvasView::CommitFloating() {}
void CanvasView::CancelFloating() {}
bool CanvasView::HasPendingGradient() const { return false; }
void CanvasView::BeginGradient(Point) {}
void CanvasView::DragGradient(Point, bool) {}
void CanvasView::EndGradientDrag() {}
void CanvasView::CommitGradient() {}
void CanvasView::CancelGradient() {}

}  // namespace ormolite::shell
