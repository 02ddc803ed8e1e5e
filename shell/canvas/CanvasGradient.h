#pragma once
// CanvasGradient: the pending gradient of a canvas view, placed by a Gradient-tool drag and shown as a live
// edit until it is committed as one step or dropped. It owns the line, its rendering and what the rendering
// was drawn over; the view forwards to it.
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerTransform.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEditState.h"
#include "shell/canvas/CanvasOverlays.h"

namespace ormolite::shell {

class CanvasView;

class CanvasGradient {
public:
    explicit CanvasGradient(CanvasView& view) noexcept : view_(view) {}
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

private:
    friend class CanvasView;
    friend class CanvasEdits;
    CanvasView& view_;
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
