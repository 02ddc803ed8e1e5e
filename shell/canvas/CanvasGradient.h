#pragma once
// CanvasGradient: the pending gradient of a canvas view, placed by a Gradient-tool drag and shown as a live
// edit until it is committed as one step or dropped. It owns the line, its rendering and what the rendering
// was drawn over. It holds no gate: other edits redraw it (or commit it first, when they choose another
// layer or another tool).
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerTransform.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEditState.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasOverlays.h"
#include "shell/canvas/CanvasSelectionDrags.h"

namespace ormolite::shell {

class CanvasGradient final : public CanvasInteraction {
public:
    CanvasGradient(CanvasEdits& edits, CanvasSelectionDrags& selectionDrags) noexcept
        : CanvasInteraction(edits, InteractionKind::Gradient), edits_(edits), context_(edits.Context()),
          selectionDrags_(selectionDrags), step_(edits) {}
    CanvasGradient(const CanvasGradient&) = delete;
    CanvasGradient& operator=(const CanvasGradient&) = delete;

    bool HasPendingGradient() const;
    void BeginGradient(Point document);
    void DragGradient(Point document, bool shift);
    void EndGradientDrag();
    void RefreshGradient();
    std::optional<LiveEdit> GradientLive() const;
    void CommitGradient();
    void CancelGradient();
    static bool NearDocument(Point a, Point b, double tolerance);
    // `point` turned about `origin` to the nearest multiple of 45 degrees, at the same distance.
    static Point SnappedToEighths(Point point, Point origin);
    // The placed gradient's line (also while it is being dragged out).
    const std::optional<GradientLine>& PendingGradient() const noexcept { return pendingGradient_; }

    // The interaction: it holds no gate; another document shown drops it.
    bool HoldsDocument() const override { return false; }
    void Commit() override { CommitGradient(); }
    void Cancel() override { CancelGradient(); }
    void ForgetDocument() override { CancelGradient(); }
    void ToolChanging(CanvasTool next) override {
        if (next != CanvasTool::Gradient) CommitGradient();
    }
    // A gradient placed on another layer is committed first; on this layer it stays pending.
    void Choosing(const Guid& id) override {
        if (pendingGradient_ && pendingGradient_->Layer != id) CommitGradient();
    }
    void DocumentChanged() override {
        if (GradientStale()) RefreshGradient();
    }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasSelectionDrags& selectionDrags_;
    InteractionStep step_;
    // The pending gradient's layer (or mask) is no longer what its pixels were drawn over.
    bool GradientStale() const;
    std::optional<GradientLine> pendingGradient_;
    bool gradientOnMask_ = false;
    PixelBufferRef gradientPixels_;  // the rendered gradient, owned here
    bool draggingGradientEnd_ = true;
    // What the gradient was drawn over: the layer's image (or mask coverage) and its placement. An undo
    // or a command changing them makes the drawing stale; it is drawn again before it is shown or kept.
    PixelBufferPtr gradientBase_;
    std::optional<LayerTransform> gradientPlacement_;
};

}  // namespace ormolite::shell
