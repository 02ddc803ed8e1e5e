#pragma once
// CanvasTransform: the Move tool's transform handles of a canvas view: the box they frame, a drag of a
// handle or of the box (snapped to guides), rotation, and the corner-moving drags whose distortion is made
// at the release. It owns the drag and the distortion preview; a drag is an interaction that holds the
// gate, its step open from the press to the release.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/QuadWarp.h"
#include "core/edit/TransformDrag.h"
#include "core/edit/TransformSnap.h"
#include "core/model/LayerTransform.h"
#include "core/render/CanvasViewport.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFloating.h"
#include "shell/canvas/CanvasMesh.h"
#include "shell/canvas/CanvasTool.h"

namespace ormolite::shell {

class CanvasTransform final : public CanvasInteraction {
public:
    CanvasTransform(CanvasEdits& edits, CanvasFloating& floating, CanvasMesh& mesh) noexcept
        : CanvasInteraction(edits, InteractionKind::TransformDrag), edits_(edits), context_(edits.Context()),
          floating_(floating), mesh_(mesh), step_(edits) {}
    CanvasTransform(const CanvasTransform&) = delete;
    CanvasTransform& operator=(const CanvasTransform&) = delete;

    // The handle numbers: 0..7 clockwise from the box's top-left corner (even numbers are corners, odd
    // ones the middles of sides, at TransformDrag::HandlePositions), 8 the rotation handle.
    static constexpr int32_t RotationHandle = 8;
    // The stored handle mode while the tool is Move, otherwise Free.
    TransformHandleMode HandleMode() const;
    // Transform (lifting the selection when there is one), then the free handle mode.
    void StartFreeTransform();
    // Free always; another mode needs CanChangeShape and switches to the Move tool (Warp opens a mesh).
    void StartTransformMode(TransformHandleMode mode);
    bool CanRotateChosen() const;
    // Turns the chosen layers by `degrees` as one step (several about their common box).
    void RotateChosen(double degrees);
    // The box the Move tool's handles frame: the mask placement while the mask is transformed, else the
    // one chosen layer's transform or the box around several; none without chosen layers.
    std::optional<LayerTransform> Box() const;
    // The corner-moving drag a handle starts in the current handle mode (Ctrl distorts in Free and Warp).
    std::optional<TransformDragMode> CornerDrag(int32_t handle, bool ctrl) const;
    // Whether a handle of `box` lies within 10 view points (on both axes) of the view point, and which;
    // the rotation handle is tried first.
    std::pair<bool, int32_t> HitHandle(const LayerTransform& box, Point view) const;
    // Where the rotation handle of `box` stands in view points: 28 points beyond the middle of its top
    // side, perpendicular to it.
    static Point RotationPoint(const LayerTransform& box, const CanvasProjection& projection);
    // Starts a transform drag of the chosen layers (or the edited mask) and opens its step.
    void Begin(const LayerTransform& box, TransformDragMode mode, Point document);
    bool TransformDragging() const;
    // A move of the drag: a new box (snapped for a plain move) applied to the document, or new corners
    // for a corner-moving drag, which change the document only when the drag ends.
    void DragTransform(Point document, bool shift, bool alt, bool ctrl);
    // The release: applies a distortion, closes the step (nothing recorded when nothing changed).
    void EndTransformDrag();
    // The distortion in progress as the live edit the frame draws over the document on a surface of
    // width x height pixels.
    std::optional<LiveEdit> Distorted(int32_t width, int32_t height);
    // HitHandle with or without the rotation handle (the crop frame has none).
    std::pair<bool, int32_t> HitBoxHandle(const LayerTransform& box, Point view, bool rotation) const;

    // A drag that has to stop without its result (the tab closes, the floating pixels are put back).
    void AbandonTransformDrag();
    void DisposeDistortPreview();
    // The corners a corner-moving drag has reached, and the guides the last snapped move caught.
    const std::optional<TransformCorners>& DragCorners() const noexcept { return dragCorners_; }
    const std::optional<SnapResult>& ActiveGuides() const noexcept { return activeGuides_; }

    // The interaction. Another document shown drops the corners and their preview.
    bool HoldsDocument() const override { return TransformDragging(); }
    void Commit() override { EndTransformDrag(); }
    void Cancel() override { AbandonTransformDrag(); }
    void ForgetDocument() override {
        dragCorners_ = std::nullopt;
        DisposeDistortPreview();
    }

private:
    // Every layer named in `transforms` moved to its transform (a linked mask moving with it).
    void Apply(const std::map<Guid, LayerTransform>& transforms);
    // Distorts the one chosen layer to the dragged corners, if any; drops the distortion preview.
    void ApplyDistortion();

    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasFloating& floating_;
    CanvasMesh& mesh_;
    InteractionStep step_;
    // While a drag or a floating session runs, the documents it makes between press and release are not
    // noted as in-between documents: a drag makes no buffers but a distortion's, which the final document
    // (or the floating session's buffers) owns.
    std::optional<TransformDrag> activeTransformDrag_;
    std::map<Guid, LayerTransform> dragStartTransforms_;  // every chosen layer's transform at the press
    LayerTransform dragBox_;                               // the box that was grabbed
    std::optional<TransformCorners> dragCorners_;          // the corners of a corner-moving drag
    std::unique_ptr<DistortPreview> distortPreview_;       // kept while the same layer is distorted
    Guid distortPreviewLayer_;
    SnapGuides snapTargets_;
    std::optional<SnapResult> activeGuides_;
};

}  // namespace ormolite::shell
