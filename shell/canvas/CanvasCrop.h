#pragma once
// CanvasCrop: the Crop tool's frame of a canvas view, and its drag. The view forwards to it; it owns the
// frame and the drag's state and reaches the document through the view.
#include <cstdint>
#include <optional>

#include "core/base/Geometry.h"
#include "core/edit/CropGeometry.h"

namespace ormolite::shell {

class CanvasView;

class CanvasCrop {
public:
    explicit CanvasCrop(CanvasView& view) noexcept : view_(view) {}
    CanvasCrop(const CanvasCrop&) = delete;
    CanvasCrop& operator=(const CanvasCrop&) = delete;

    // With the Crop tool: the frame, or the whole canvas when none was drawn; otherwise none.
    std::optional<Rect> CropFrame() const;
    // Stores the ratio and refits the frame to it.
    void SetCropRatio(ormolite::CropRatio ratio);
    // Width over height of the crop ratio for the document shown; none for Free or without a document.
    std::optional<double> Proportion() const;
    bool CropDragging() const;
    bool CanApplyCrop() const;
    void BeginCrop(Point document, Point view, bool alt);
    void DragCrop(Point document, bool alt);
    void EndCropDrag();
    void ApplyCrop();
    void CancelCrop();

    // For the view and the other parts, which reach it through the view.
    // Drops the frame and its drag (a tool change, a tab switch, a closed or forgotten document).
    void DropCropFrame();

private:
    friend class CanvasView;
    CanvasView& view_;

    std::optional<Rect> cropRect_;  // none: the whole canvas
    bool cropDragging_ = false;
    CropDragKind cropDragKind_ = CropDragKind::Create;
    int32_t cropHandle_ = 0;
    Point cropPress_;
    Rect cropStartRect_;
    bool cropFromCentre_ = false;
};

}  // namespace ormolite::shell
