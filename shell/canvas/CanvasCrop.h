#pragma once
// CanvasCrop: the Crop tool's frame of a canvas view, and its drag. It owns the frame and the drag's state;
// the frame holds no gate and goes with a change of tool or of the document shown.
#include <cstdint>
#include <optional>

#include "core/base/Geometry.h"
#include "core/edit/CropGeometry.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasTransform.h"

namespace ormolite::shell {

class CanvasCrop final : public CanvasInteraction {
public:
    CanvasCrop(CanvasEdits& edits, const CanvasTransform& transform) noexcept
        : CanvasInteraction(edits, InteractionKind::Crop), edits_(edits), context_(edits.Context()),
          transform_(transform) {}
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

    // Drops the frame and its drag (a tool change, a tab switch, a closed or forgotten document).
    void DropCropFrame();

    // The interaction.
    bool HoldsDocument() const override { return false; }
    void Commit() override { ApplyCrop(); }
    void Cancel() override { CancelCrop(); }
    void ForgetDocument() override { DropCropFrame(); }
    void ToolChanging(CanvasTool next) override {
        if (next != CanvasTool::Crop) DropCropFrame();
    }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    const CanvasTransform& transform_;

    std::optional<Rect> cropRect_;  // none: the whole canvas
    bool cropDragging_ = false;
    CropDragKind cropDragKind_ = CropDragKind::Create;
    int32_t cropHandle_ = 0;
    Point cropPress_;
    Rect cropStartRect_;
    bool cropFromCentre_ = false;
};

}  // namespace ormolite::shell
