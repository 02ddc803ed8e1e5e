// One frame of the canvas: background, checkerboard, the document with the live edit, then the overlays
// of the tools, in a fixed order. The frame reads the view's state and changes only its window surface and
// NeedsRedraw, never a document or an interaction.
#include <algorithm>
#include <cmath>

#include "core/edit/ShapeTool.h"
#include "core/model/LayerTransform.h"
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
    const NavigationGesture& navigation = gestures_.Navigation;
    const SelectionGesture& drafts = gestures_.Selection;
    const StrokeGesture& stroke = gestures_.Stroke;
    const Point pointer = viewport_.DocumentPoint(navigation.LastPointer, document.Size());
    list.PushClip(canvasArea_);

    CanvasOverlays::PixelGrid(list, projection, document.Size(), canvasArea_, viewport_.Zoom, settings_.ShowPixelGrid);

    // The layer the brush tools paint: its placement and pixel size (the canvas for a layer without
    // pixels).
    const ImageLayerPtr primary = ActiveLayer();
    LayerTransform placement;
    placement.Size = document.Size();
    ormolite::Size pixels = document.Size();
    if (primary && primary->Image) {
        placement = primary->Transform;
        pixels = ormolite::Size{double(primary->Image->Width()), double(primary->Image->Height())};
    }
    const bool stroking = stroke.Active != nullptr || stroke.Warp != nullptr;

    // Where the clone stamp takes its pixels from, in the layer's pixels.
    std::optional<Point> cloneSource;
    if (tool_ == CanvasTool::CloneStamp && stroke.CloneSourcePoint && (pointerInside_ || stroke.Active) && primary) {
        const Point at = LayerGeometry::ToPixels(placement, pointer, int32_t(pixels.Width), int32_t(pixels.Height));
        cloneSource = stroke.CloneOffset && (settings_.CloneAligned || stroke.Active)
                          ? Point{at.X + stroke.CloneOffset->X, at.Y + stroke.CloneOffset->Y}
                          : *stroke.CloneSourcePoint;
    }

    // The selection, following selected pixels while they are dragged.
    if (selection_ && selection_->Shapes) {
        std::vector<std::vector<Point>> loops;
        for (const SelectionShape& shape : *selection_->Shapes) {
            if (!shape.Loops) continue;
            for (const SelectionLoop& loop : *shape.Loops)
                if (loop.Points) loops.push_back(*loop.Points);
        }
        Point shift{0, 0};
        if (drafts.PixelMove)
            shift = Point{drafts.PixelMove->Current.X - drafts.PixelMove->Start.X,
                          drafts.PixelMove->Current.Y - drafts.PixelMove->Start.Y};
        CanvasOverlays::Loops(list, projection, loops, shift, w);
    }
    if (drafts.PolygonCorners) CanvasOverlays::PolygonCorners(list, projection, *drafts.PolygonCorners, w);
    if (IsBrushCursorTool(tool_) && primary &&
        (pointerInside_ || stroking || navigation.BrushAdjustStart.has_value())) {
        const Point at = LayerGeometry::ToPixels(placement, pointer, int32_t(pixels.Width), int32_t(pixels.Height));
        CanvasOverlays::BrushFootprint(list, projection, placement, pixels, at, settings_.Brush.Diameter, w);
    }
    if (drafts.MarqueeDrag) {
        std::vector<Point> outline =
            drafts.LassoPoints ? *drafts.LassoPoints
                               : CanvasOverlays::InProgress(drafts.MarqueeDrag->Start, drafts.MarqueeDrag->Current,
                                                            tool_ == CanvasTool::EllipseMarquee);
        list.Outline(CanvasOverlays::Project(projection, outline), true, w);
    }
    if (const std::optional<GradientLine>& gradient = PendingGradient()) {
        CanvasOverlays::GradientLine(list, projection, gradient->Start, gradient->End, w, h);
    } else if (drafts.TwoPointDrag && tool_ == CanvasTool::Shape) {
        const Point a = drafts.TwoPointDrag->Start, b = drafts.TwoPointDrag->Current;
        if (settings_.Shape.Kind == ShapeKind::Line) {
            const std::vector<Point> line{a, b};
            list.Outline(CanvasOverlays::Project(projection, line), true, w);
        } else {
            const Rect box{std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)};
            if (box.Width > 0 && box.Height > 0) {
                const DocumentSelection outline = ShapeTool::Outline(box, settings_.Shape);
                if (outline.Shapes && !outline.Shapes->empty() && (*outline.Shapes)[0].Loops &&
                    !(*outline.Shapes)[0].Loops->empty() && (*(*outline.Shapes)[0].Loops)[0].Points)
                    list.Outline(CanvasOverlays::Project(projection, *(*(*outline.Shapes)[0].Loops)[0].Points), true, w);
            }
        }
    }
    // The box of the text being edited.
    if (held_.EditingText) {
        const ImageLayerPtr layer = document.Layer(*held_.EditingText);
        if (layer && layer->Image) CanvasOverlays::Box(list, projection, layer->Transform, w);
    }
    if (cloneSource) {
        const Point centre = projection.Apply(
            LayerGeometry::ToDocument(placement, *cloneSource, int32_t(pixels.Width), int32_t(pixels.Height)));
        CanvasOverlays::CloneCrosshair(list, centre, backingScale_, w);
    }

    if (const std::optional<WarpMesh>& mesh = Mesh()) CanvasOverlays::Mesh(list, projection, *mesh, w, h);
    if (Liquifying() && pointerInside_) {
        const ImageLayerPtr layer = document.Layer(liquifyLayerId_);
        if (layer && layer->Image) {
            if (const std::optional<Point> at = LiquifyPoint(navigation.LastPointer))
                CanvasOverlays::LiquifyCircle(list, projection, layer->Transform,
                                              ormolite::Size{double(layer->Image->Width()), double(layer->Image->Height())},
                                              *at, LiquifyRadius(), w);
        }
    }

    if (const std::optional<Rect> frame = CropFrame())
        CanvasOverlays::Crop(list, projection, *frame, canvasArea_, w, h);

    if (navigation.Sampling && settings_.ShowSampleRing && navigation.SampleRingAt) {
        const Point centre{canvasArea_.X + backingScale_ * navigation.SampleRingAt->X,
                           canvasArea_.Y + backingScale_ * navigation.SampleRingAt->Y};
        CanvasOverlays::SampleRing(list, centre, backingScale_,
                                   navigation.SampleToBackground ? settings_.BackgroundColor : settings_.Brush.Color,
                                   navigation.ColorBeforeSample);
    }

    if (tool_ == CanvasTool::Move && !MeshWarping() && (settings_.ShowTransformControls || IsFloating())) {
        if (const std::optional<LayerTransform> box = Box()) {
            if (const std::optional<SnapResult>& guides = ActiveGuides())
                CanvasOverlays::Guides(list, projection, document.Size(), guides->GuideX, guides->GuideY, w);
            CanvasOverlays::TransformFrame(list, projection, *box, DragCorners(), backingScale_);
        }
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
