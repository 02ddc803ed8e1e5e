// One frame of the canvas: background, checkerboard, the document with the live edit, then the overlays
// of the tools, in a fixed order. The frame reads the view's state and changes only its window surface and
// NeedsRedraw, never a document or an interaction.
#include <cmath>

#include "core/render/LayerOrmolite.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

void CanvasView::DropWindowSurface() noexcept {
    if (!windowSurface_) return;
    try {
        windowSurface_->Dispose();
    } catch (...) {
        // A surface over a back buffer that went away has nothing left to give back.
    }
    windowSurface_.reset();
}

OverlayList CanvasView::FrameBackground() const {
    OverlayList list;
    std::optional<Rect> documentDevice;
    if (document_) documentDevice = Projection(*document_).Apply(Rect{0, 0, document_->Size().Width, document_->Size().Height});
    CanvasOverlays::Background(list, canvasArea_, documentDevice);
    return list;
}

OverlayList CanvasView::FrameOverlays() const {
    OverlayList list;
    if (!document_) return list;
    const CanvasDocument& document = *document_;
    const CanvasProjection projection = Projection(document);
    const double w = backingScale_, h = 4 * backingScale_;
    list.PushClip(canvasArea_);

    CanvasOverlays::PixelGrid(list, projection, document.Size(), canvasArea_, viewport_.Zoom, settings_.ShowPixelGrid);

    // The selection's loops.
    if (selection_ && selection_->Shapes) {
        std::vector<std::vector<Point>> loops;
        for (const SelectionShape& shape : *selection_->Shapes) {
            if (!shape.Loops) continue;
            for (const SelectionLoop& loop : *shape.Loops)
                if (loop.Points) loops.push_back(*loop.Points);
        }
        CanvasOverlays::Loops(list, projection, loops, Point{0, 0}, w);
    }
    // The box of the text being edited.
    if (held_.EditingText) {
        const ImageLayerPtr layer = document.Layer(*held_.EditingText);
        if (layer && layer->Image) CanvasOverlays::Box(list, projection, layer->Transform, w);
    }

    if (const std::optional<Rect> frame = CropFrame())
        CanvasOverlays::Crop(list, projection, *frame, canvasArea_, w, h);

    if (tool_ == CanvasTool::Move && !MeshWarping() && (settings_.ShowTransformControls || IsFloating())) {
        if (const std::optional<LayerTransform> box = Box())
            CanvasOverlays::TransformFrame(list, projection, *box, std::nullopt, backingScale_);
    }
    list.PopClip();
    return list;
}

void CanvasView::Render(IOverlayPainter& painter, IRenderSurface* target) {
    struct Drawn {
        CanvasView& view;
        ~Drawn() { view.needsRedraw_ = false; }
    } drawn{*this};
    painter.Paint(FrameBackground());
    if (!document_) return;
    if (!target) {
        if (!windowSurface_) windowSurface_ = backend_->CreateWindowSurface(surfaceWidth_, surfaceHeight_);
        target = windowSurface_.get();
    }
    // The interaction in progress shows its layer through its live edit, without a document per move.
    const std::optional<LiveEdit> live = Live(surfaceWidth_, surfaceHeight_);
    LayerOrmolite::DrawView(*document_, viewport_, *target, *backend_, live, canvasArea_.Origin(), canvasArea_);
    painter.Paint(FrameOverlays());
}

}  // namespace ormolite::shell
