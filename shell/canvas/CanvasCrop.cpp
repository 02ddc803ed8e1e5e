// The Crop tool's frame: drawn, moved or resized by its handles, fitted to a ratio, snapped to the canvas
// and layer edges, applied as one step. The frame's arithmetic is CropGeometry's; a rectangle it does not
// accept never replaces the frame shown.
#include "shell/canvas/CanvasCrop.h"

#include "core/edit/DocumentCommands.h"

namespace ormolite::shell {
namespace {

// The document's full extent as a frame. A frame equal to it would cut nothing, so CanApplyCrop
// refuses it.
Rect WholeCanvas(const CanvasDocument& document) {
    return {0, 0, static_cast<double>(document.Width), static_cast<double>(document.Height)};
}

}  // namespace

std::optional<Rect> CanvasCrop::CropFrame() const {
    if (context_.Tool() != CanvasTool::Crop || !edits_.Document()) return std::nullopt;
    // When no frame was drawn, the whole canvas is the frame, so the Crop tool always has one
    // while a document is shown.
    return cropRect_ ? *cropRect_ : WholeCanvas(*edits_.Document());
}

std::optional<double> CanvasCrop::Proportion() const {
    if (!edits_.Document()) return std::nullopt;
    return CropGeometry::Proportion(context_.Settings().CropRatio, edits_.Document()->Width,
                                    edits_.Document()->Height);
}

void CanvasCrop::SetCropRatio(ormolite::CropRatio ratio) {
    context_.Settings().CropRatio = ratio;
    const std::optional<Rect> frame = CropFrame();
    const std::optional<double> proportion = Proportion();
    // The ratio is stored even when nothing can be refitted. With Free, Proportion gives none and
    // the frame stays as it is. A fitted rectangle that CropGeometry rejects also leaves the old
    // frame.
    if (frame && proportion) {
        const Rect fitted = CropGeometry::WithProportion(*frame, *proportion);
        if (CropGeometry::Valid(fitted)) cropRect_ = fitted;
    }
    context_.Redraw();
}

bool CanvasCrop::CropDragging() const { return cropDragging_; }

bool CanvasCrop::CanApplyCrop() const {
    if (!edits_.CanEdit()) return false;
    const std::optional<Rect> frame = CropFrame();
    return frame && CropGeometry::Valid(*frame) && !(*frame == WholeCanvas(*edits_.Document()));
}

void CanvasCrop::BeginCrop(Point document, Point view, bool alt) {
    const std::optional<Rect> frame = CropFrame();
    if (!frame) return;
    // The frame is tried as an unrotated transform box, so the transform's handle hit-test serves
    // the crop handles.
    const LayerTransform box{Point{frame->X, frame->Y}, Size{frame->Width, frame->Height}};
    // The crop frame has no rotation handle: only the eight handles are tried.
    const auto [hit, handle] = transform_.HitBoxHandle(box, view, false);
    if (hit) {
        cropDragKind_ = CropDragKind::Resize;
        cropHandle_ = handle;
    } else {
        // Edges count as inside. A press on or within the frame moves it; a press outside starts a
        // new frame.
        const bool inside = document.X >= frame->X && document.X <= frame->X + frame->Width &&
                            document.Y >= frame->Y && document.Y <= frame->Y + frame->Height;
        cropDragKind_ = inside ? CropDragKind::Move : CropDragKind::Create;
        cropHandle_ = 0;
    }
    // The press point and the starting frame are kept because each drag step recomputes the frame
    // from them, not from the previous step.
    cropPress_ = document;
    cropStartRect_ = *frame;
    cropDragging_ = true;
    cropFromCentre_ = alt;
    context_.Redraw();
}

void CanvasCrop::DragCrop(Point document, bool alt) {
    if (!cropDragging_ || !edits_.Document()) return;
    const std::optional<double> proportion = Proportion();
    // Alt counts if it was held at the press or is held now, so releasing it mid-drag does not
    // undo the from-centre drag.
    const Rect dragged = CropGeometry::Dragged(cropStartRect_, cropDragKind_, cropHandle_, cropPress_, document,
                                               proportion, alt || cropFromCentre_);
    const Rect snapped = CropGeometry::Snap(dragged, cropDragKind_, cropHandle_, document, proportion,
                                            CropGeometry::Targets(*edits_.Document()),
                                                TransformSnap::ToleranceFor(edits_.Viewport()));
    // A snapped frame that is not valid is dropped, and the last valid frame stays shown.
    if (CropGeometry::Valid(snapped)) cropRect_ = snapped;
    context_.Redraw();
}

void CanvasCrop::EndCropDrag() {
    if (!cropDragging_) return;
    cropDragging_ = false;
    context_.Redraw();
}

void CanvasCrop::ApplyCrop() {
    if (!CanApplyCrop()) return;
    // The area is rounded and captured before the edit. After the edit, the document and its frame
    // describe the cropped canvas.
    const PixelRect area = CropFrame()->Rounded();
    const bool cropped = edits_.Edit(TextKey::ToolCrop,
                                    [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr result = DocumentCommands::Crop(document, area);
        if (!result) return std::nullopt;
        return EditResult{std::move(result), std::nullopt};
    });
    // A failed or refused crop leaves the frame, the drag and the selection untouched.
    if (!cropped) return;
    const double dx = area.X, dy = area.Y;
    // The selection moves with the new origin. With an area at (100, 50), a point at (120, 70)
    // becomes (20, 20).
    edits_.MapSelection([&](const Point& p) { return Point{p.X - dx, p.Y - dy}; });
    cropRect_ = std::nullopt;
    cropDragging_ = false;
    edits_.FitOnScreen();
}

void CanvasCrop::CancelCrop() {
    cropRect_ = std::nullopt;
    cropDragging_ = false;
    context_.Redraw();
}

// The same reset as CancelCrop, but it asks for no frame.
void CanvasCrop::DropCropFrame() {
    cropRect_ = std::nullopt;
    cropDragging_ = false;
}

}  // namespace ormolite::shell
