#pragma once
// CanvasStrokes: the brush, mask and warp strokes of a canvas view, from the press to the release, and
// what outlives a stroke (its end for Shift-lines, the clone source). It owns the stroke's state and its
// buffers. A brush or warp stroke is an interaction that holds the gate, its step open from the press to
// the release.
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/BrushStroke.h"
#include "core/model/DocumentSelection.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerTransform.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasGestures.h"
#include "shell/canvas/CanvasTools.h"

namespace ormolite::shell {

class CanvasStrokes final : public CanvasInteraction {
public:
    explicit CanvasStrokes(CanvasEdits& edits) noexcept
        : CanvasInteraction(edits, InteractionKind::Stroke), edits_(edits), context_(edits.Context()), step_(edits) {}
    CanvasStrokes(const CanvasStrokes&) = delete;
    CanvasStrokes& operator=(const CanvasStrokes&) = delete;

    // Why a press of the current painting tool (Brush to Heal) paints nothing; none when it paints.
    // `alt` is the press's Alt (the clone stamp's Alt+click sets its source, which needs only a layer).
    std::optional<ormolite::shell::PaintRefusal> PaintRefused(bool alt) const;
    // The refusal of the last press of a painting tool while its cause holds, for the status bar: none
    // after a press that painted, or once the person chose a layer, set a source or changed the tool.
    std::optional<ormolite::shell::PaintRefusal> PaintNotice() const;
    void BeginStroke(Point document, bool alt, bool shift);
    void ContinueLastStroke(BrushStroke& stroke, bool shift, const Guid& layer, bool onMask,
                            const LayerTransform& transform);
    // Shift's constraint of a stroke to the eight directions from its press point.
    Point Straightened(Point document) const;
    void EndStroke();
    void CancelStroke();
    void BeginMaskStroke(const ImageLayer& layer, Point document, bool shift);
    void ShowMaskStroke();
    void EndMaskStroke(BrushStroke& stroke);
    void BeginWarp(const ImageLayer& layer, Point document);
    void EndWarp();
    // The live pixels of a warp stroke; none without one.
    std::optional<LiveEdit> Warped() const;
    // The live pixels of a brush stroke on a layer's pixels (the stroke's tiles over the layer image);
    // none without one and during a mask stroke, whose pixels the document itself shows.
    std::optional<LiveEdit> StrokeLive() const;
    // The selection in the pixel space of what is painted; none without a selection.
    std::optional<DocumentSelection> Restricted(const LayerTransform& transform) const;
    // The same for pixels of width x height placed by `transform`.
    static std::optional<DocumentSelection> Restricted(const DocumentSelectionPtr& selection,
                                                       const LayerTransform& transform, int32_t width,
                                                       int32_t height);
    void StrokeMoved(Point document, bool shift);
    // The stroke in progress and what outlives it.
    StrokeGesture& Gesture() noexcept { return gesture_; }
    const StrokeGesture& Gesture() const noexcept { return gesture_; }
    // A press of a painting tool painted nothing (PaintNotice says why while the cause holds).
    void NotePaintRefused(bool refused) noexcept { paintRefused_ = refused; }
    bool BrushStroking() const noexcept { return gesture_.Active != nullptr; }
    bool Warping() const noexcept { return gesture_.Warp != nullptr; }

    // The interaction. The tool cannot change under a brush stroke; a change of tool forgets a refusal.
    bool HoldsDocument() const override { return BrushStroking() || Warping(); }
    bool KeepsTool() const override { return BrushStroking(); }
    void Commit() override { EndStroke(); }
    void Cancel() override { CancelStroke(); }
    void ToolChanging(CanvasTool next) override {
        if (next != context_.Tool()) paintRefused_ = false;
    }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InteractionStep step_;
    // The stroke in progress and what outlives it; the view's gestures show it as their Stroke.
    StrokeGesture gesture_;
    // The last press of a painting tool was refused (PaintNotice says why while the cause holds).
    bool paintRefused_ = false;
};

}  // namespace ormolite::shell
