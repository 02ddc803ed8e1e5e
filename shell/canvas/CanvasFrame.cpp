// One frame of the canvas: background, checkerboard, the document with the live edit, then the overlays
// of the tools, in a fixed order. The frame reads the view's state and changes only its window surface and
// NeedsRedraw, never a document or an interaction.
#include "shell/canvas/CanvasFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "core/edit/CloneSource.h"
#include "core/edit/ShapeTool.h"
#include "core/model/LayerTransform.h"
#include "core/render/LayerOrmolite.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

void CanvasFrame::DropWindowSurface() noexcept {
    if (!windowSurface_) return;
    try {
        windowSurface_->Dispose();
    } catch (...) {
        // A surface over a back buffer that went away has nothing left to give back.
    }
    windowSurface_.reset();
}

OverlayList CanvasFrame::FrameBackground() const {
    OverlayList list;
    std::optional<Rect> documentDevice;
    if (view_.edits_.document_)
        documentDevice =
            view_.Projection(*view_.edits_.document_)
                .Apply(Rect{0, 0, view_.edits_.document_->Size().Width, view_.edits_.document_->Size().Height});
    CanvasOverlays::Background(list, canvasArea_, documentDevice);
    return list;
}

OverlayList CanvasFrame::FrameOverlays() const {
    OverlayList list;
    if (!view_.edits_.document_) return list;
    const CanvasDocument& document = *view_.edits_.document_;
    const CanvasProjection projection = view_.Projection(document);
    const double w = backingScale_, h = 4 * backingScale_;
    const NavigationGesture& navigation = view_.gestures_.Navigation;
    const SelectionGesture& drafts = view_.gestures_.Selection;
    const StrokeGesture& stroke = view_.gestures_.Stroke;
    const Point pointer = view_.edits_.viewport_.DocumentPoint(navigation.LastPointer, document.Size());
    list.PushClip(canvasArea_);

    CanvasOverlays::PixelGrid(list, projection, document.Size(), canvasArea_, view_.edits_.viewport_.Zoom,
                              view_.settings_.ShowPixelGrid);

    // The layer the brush tools paint: its placement and pixel size (the canvas for a layer without
    // pixels).
    const ImageLayerPtr primary = view_.ActiveLayer();
    LayerTransform placement;
    placement.Size = document.Size();
    ormolite::Size pixels = document.Size();
    if (primary && primary->Image) {
        placement = primary->Transform;
        pixels = ormolite::Size{double(primary->Image->Width()), double(primary->Image->Height())};
    }
    const bool stroking = stroke.Active != nullptr || stroke.Warp != nullptr;

    // Where the clone stamp takes its pixels from, in the layer's pixels.
    const std::optional<CloneSourceView> cloneSource = CloneSourceUnderPointer();

    // The selection, following selected pixels while they are dragged.
    if (view_.edits_.selection_ && view_.edits_.selection_->Shapes) {
        std::vector<std::vector<Point>> loops;
        for (const SelectionShape& shape : *view_.edits_.selection_->Shapes) {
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
    if (IsBrushCursorTool(view_.tool_) && primary &&
        (view_.pointerInside_ || stroking || navigation.BrushAdjustStart.has_value())) {
        const Point at = LayerGeometry::ToPixels(placement, pointer, int32_t(pixels.Width), int32_t(pixels.Height));
        CanvasOverlays::BrushFootprint(list, projection, placement, pixels, at, view_.settings_.Brush.Diameter, w);
    }
    if (drafts.MarqueeDrag) {
        std::vector<Point> outline =
            drafts.LassoPoints ? *drafts.LassoPoints
                               : CanvasOverlays::InProgress(drafts.MarqueeDrag->Start, drafts.MarqueeDrag->Current,
                                                            view_.tool_ == CanvasTool::EllipseMarquee);
        list.Outline(CanvasOverlays::Project(projection, outline), true, w);
    }
    if (const std::optional<GradientLine>& gradient = view_.PendingGradient()) {
        CanvasOverlays::GradientLine(list, projection, gradient->Start, gradient->End, w, h);
    } else if (drafts.TwoPointDrag && view_.tool_ == CanvasTool::Shape) {
        const Point a = drafts.TwoPointDrag->Start, b = drafts.TwoPointDrag->Current;
        if (view_.settings_.Shape.Kind == ShapeKind::Line) {
            const std::vector<Point> line{a, b};
            list.Outline(CanvasOverlays::Project(projection, line), true, w);
        } else {
            const Rect box{std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)};
            if (box.Width > 0 && box.Height > 0) {
                const DocumentSelection outline = ShapeTool::Outline(box, view_.settings_.Shape);
                if (outline.Shapes && !outline.Shapes->empty() && (*outline.Shapes)[0].Loops &&
                    !(*outline.Shapes)[0].Loops->empty() && (*(*outline.Shapes)[0].Loops)[0].Points)
                    list.Outline(CanvasOverlays::Project(projection, *(*(*outline.Shapes)[0].Loops)[0].Points), true,
                                 w);
            }
        }
    }
    // The box of the text being edited.
    if (view_.text_.editingText_) {
        const ImageLayerPtr layer = document.Layer(*view_.text_.editingText_);
        if (layer && layer->Image) CanvasOverlays::Box(list, projection, layer->Transform, w);
    }
    if (cloneSource) {
        const Point centre = projection.Apply(LayerGeometry::ToDocument(cloneSource->Transform, cloneSource->Source,
                                                                        cloneSource->PixelWidth,
                                                                        cloneSource->PixelHeight));
        CanvasOverlays::CloneCrosshair(list, centre, backingScale_, w);
    }

    if (const std::optional<WarpMesh>& mesh = view_.Mesh()) CanvasOverlays::Mesh(list, projection, *mesh, w, h);
    if (view_.Liquifying() && view_.pointerInside_) {
        const ImageLayerPtr layer = document.Layer(view_.liquify_.liquifyLayerId_);
        if (layer && layer->Image) {
            if (const std::optional<Point> at = view_.LiquifyPoint(navigation.LastPointer))
                CanvasOverlays::LiquifyCircle(list, projection, layer->Transform,
                                              ormolite::Size{double(layer->Image->Width()),
                                                             double(layer->Image->Height())},
                                              *at, view_.LiquifyRadius(), w);
        }
    }

    if (const std::optional<Rect> frame = view_.CropFrame())
        CanvasOverlays::Crop(list, projection, *frame, canvasArea_, w, h);

    if (navigation.Sampling && view_.settings_.ShowSampleRing && navigation.SampleRingAt) {
        const Point centre{canvasArea_.X + backingScale_ * navigation.SampleRingAt->X,
                           canvasArea_.Y + backingScale_ * navigation.SampleRingAt->Y};
        CanvasOverlays::SampleRing(list, centre, backingScale_,
                                   navigation.SampleToBackground ? view_.settings_.BackgroundColor
                                       : view_.settings_.Brush.Color,
                                   navigation.ColorBeforeSample);
    }

    if (view_.tool_ == CanvasTool::Move && !view_.MeshWarping() && (view_.settings_.ShowTransformControls ||
                                                                    view_.IsFloating())) {
        if (const std::optional<LayerTransform> box = view_.Box()) {
            if (const std::optional<SnapResult>& guides = view_.ActiveGuides())
                CanvasOverlays::Guides(list, projection, document.Size(), guides->GuideX, guides->GuideY, w);
            CanvasOverlays::TransformFrame(list, projection, *box, view_.DragCorners(), backingScale_);
        }
    }
    list.PopClip();
    return list;
}

void CanvasFrame::Render(IOverlayPainter& painter, IRenderSurface* target) {
    struct Drawn {
        CanvasView& view;
        ~Drawn() { view.needsRedraw_ = false; }
    } drawn{view_};
    painter.Paint(FrameBackground());
    if (!view_.edits_.document_) return;
    if (!target) {
        if (!windowSurface_) windowSurface_ = view_.backend_->CreateWindowSurface(surfaceWidth_, surfaceHeight_);
        target = windowSurface_.get();
    }
    // The interaction in progress shows its layer through its live edit, without a document per move.
    const std::optional<LiveEdit> live = view_.Live(surfaceWidth_, surfaceHeight_);
    LayerOrmolite::DrawView(*view_.edits_.document_, view_.edits_.viewport_, *target, *view_.backend_, live,
                            canvasArea_.Origin(), canvasArea_);
    // The preview is drawn on the render surface, not listed with the overlays, so that it passes
    // through the same sampling as the document on every backend.
    if (const std::optional<CloneSourceView> clone = CloneSourceUnderPointer()) DrawClonePreview(*target, *clone);
    painter.Paint(FrameOverlays());
}

std::optional<CanvasFrame::CloneSourceView> CanvasFrame::CloneSourceUnderPointer() const {
    const StrokeGesture& stroke = view_.gestures_.Stroke;
    if (view_.tool_ != CanvasTool::CloneStamp || !stroke.CloneSourcePoint ||
        !(view_.pointerInside_ || stroke.Active) || !view_.edits_.document_)
        return std::nullopt;
    const ImageLayerPtr primary = view_.ActiveLayer();
    if (!primary) return std::nullopt;
    CloneSourceView view;
    view.LayerId = primary->Id;
    if (primary->Image) {
        view.Transform = primary->Transform;
        view.PixelWidth = primary->Image->Width();
        view.PixelHeight = primary->Image->Height();
    } else {
        view.Transform = LayerTransform{Point{0, 0}, view_.edits_.document_->Size()};
        view.Transform.Sampling = LayerSampling::High;
        view.PixelWidth = int32_t(view_.edits_.document_->Width);
        view.PixelHeight = int32_t(view_.edits_.document_->Height);
    }
    const Point document = view_.edits_.viewport_.DocumentPoint(view_.gestures_.Navigation.LastPointer,
                                                         view_.edits_.document_->Size());
    view.Pointer = LayerGeometry::ToPixels(view.Transform, document, view.PixelWidth, view.PixelHeight);
    view.Source = stroke.CloneOffset && (view_.settings_.CloneAligned || stroke.Active)
                      ? Point{view.Pointer.X + stroke.CloneOffset->X, view.Pointer.Y + stroke.CloneOffset->Y}
                      : *stroke.CloneSourcePoint;
    return view;
}

const IPixelSource* CanvasFrame::ClonePreviewSource(const CloneSourceView& view) {
    if (!view_.edits_.document_) return nullptr;
    if (clonePreview_ && clonePreview_->Document == view_.edits_.document_ && clonePreview_->LayerId == view.LayerId &&
        clonePreview_->SampleAll == view_.settings_.CloneSampleAll)
        return clonePreview_->Source.get();
    ReleaseClonePreview();
    PixelSourcePtr source;
    if (view_.settings_.CloneSampleAll) {
        source = std::make_shared<CloneSampling::DocumentSource>(view_.edits_.document_, view.Transform,
                                                                 view.PixelWidth, view.PixelHeight);
    } else {
        const ImageLayerPtr layer = view_.edits_.document_->Layer(view.LayerId);
        if (!layer || !layer->Image) return nullptr;
        source = std::make_shared<BufferSource>(layer->Image, false);
    }
    clonePreview_ =
        ClonePreviewCache{view_.edits_.document_, view.LayerId, view_.settings_.CloneSampleAll, std::move(source), {}};
    return clonePreview_->Source.get();
}

void CanvasFrame::ReleaseClonePreview() noexcept {
    clonePreview_.reset();
    cloneDisc_.Reset();
}

namespace {

// The placement of a box given in a layer's pixels (fractions allowed), as the layer's own placement
// places its whole pixel box: a part of the layer keeps the layer's rotation and flips.
LayerTransform PlaceBox(const LayerTransform& transform, const Rect& box, int32_t width, int32_t height) {
    const double w = width, h = height;
    double s0 = box.X / w, s1 = (box.X + box.Width) / w;
    if (transform.FlipX) std::tie(s0, s1) = std::pair{1 - s1, 1 - s0};
    double t0 = box.Y / h, t1 = (box.Y + box.Height) / h;
    if (transform.FlipY) std::tie(t0, t1) = std::pair{1 - t1, 1 - t0};
    const Point centre = transform.PointAt({(s0 + s1) * 0.5, (t0 + t1) * 0.5});
    const ormolite::Size size{transform.Size.Width * (s1 - s0), transform.Size.Height * (t1 - t0)};
    LayerTransform placed = transform;
    placed.Size = size;
    placed.Origin = {centre.X - size.Width * 0.5, centre.Y - size.Height * 0.5};
    return placed;
}

// An antialiased disc filling a side x side coverage buffer (the mask channel is red; all four carry it).
PixelBufferRef Disc(int32_t side) {
    PixelBufferRef disc = PixelBuffer::AllocateUncleared(side, side);
    const double half = side * 0.5;
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = disc->Row(y).data();
        const double dy = y + 0.5 - half;
        for (int32_t x = 0; x < side; ++x) {
            const double dx = x + 0.5 - half;
            const double inside = std::clamp(half - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            const uint8_t c = uint8_t(std::lround(inside * 255));
            std::memset(row + int64_t(x) * 4, c, 4);
        }
    }
    return disc;
}

}  // namespace

void CanvasFrame::DrawClonePreview(IRenderSurface& target, const CloneSourceView& view) {
    // The source is being picked (Alt) or painted from: the pixels under the brush are the real ones.
    if (view_.gestures_.Stroke.Active || view_.platform_->Modifiers().Alt) return;
    const IPixelSource* source = ClonePreviewSource(view);
    if (!source) return;
    const double r = view_.settings_.Brush.Radius();
    const int32_t width = source->Width(), height = source->Height();
    const int64_t left = int64_t(std::floor(view.Source.X - r)) - 1, top = int64_t(std::floor(view.Source.Y - r)) - 1;
    const int64_t side = int64_t(std::ceil(2 * r)) + 2;
    if (left + side < 1 || top + side < 1 || left >= width || top >= height) return;
    constexpr int64_t Tile = 256;
    const int64_t column0 = left < 1 ? 0 : left / Tile, row0 = top < 1 ? 0 : top / Tile;
    const int64_t column1 = std::max<int64_t>(0, std::min<int64_t>(left + side, width) - 1) / Tile;
    const int64_t row1 = std::max<int64_t>(0, std::min<int64_t>(top + side, height) - 1) / Tile;

    // Layer pixels to window pixels, and the brush circle around the pointer as a coverage clip.
    const LayerTransform device = view_.Projection(*view_.edits_.document_).Apply(view.Transform);
    const double pixelScale = std::max(std::abs(device.Size.Width) / std::max(1, view.PixelWidth),
                                       std::abs(device.Size.Height) / std::max(1, view.PixelHeight));
    const double discSide = std::ceil(2 * r * pixelScale);
    if (!(discSide >= 1)) return;
    const int32_t discPixels = int32_t(std::clamp(discSide, 2.0, 1024.0));
    if (!cloneDisc_ || cloneDisc_->Width() != discPixels) cloneDisc_ = Disc(discPixels);
    MaskClip circle;
    circle.Coverage = cloneDisc_.Get();
    circle.Placement = PlaceBox(device, {view.Pointer.X - r, view.Pointer.Y - r, 2 * r, 2 * r}, view.PixelWidth,
                                view.PixelHeight);
    circle.Outside = 0;
    const MaskClipList clips = std::make_shared<const std::vector<MaskClip>>(std::vector<MaskClip>{circle});

    const Point shift{view.Pointer.X - view.Source.X, view.Pointer.Y - view.Source.Y};
    target.PushClip(canvasArea_);
    struct PopAtEnd {
        IRenderSurface& Target;
        ~PopAtEnd() { Target.PopClip(); }
    } popAtEnd{target};
    for (int64_t row = row0; row <= row1; ++row) {
        for (int64_t column = column0; column <= column1; ++column) {
            const PixelRect region{int32_t(column * Tile), int32_t(row * Tile),
                                   int32_t(std::min<int64_t>(Tile, width - column * Tile)),
                                   int32_t(std::min<int64_t>(Tile, height - row * Tile))};
            if (region.IsEmpty()) continue;
            PixelBufferRef& tile = clonePreview_->Tiles[{int32_t(column), int32_t(row)}];
            if (!tile) tile = source->Materialize(region);
            LayerDraw draw;
            draw.Source = std::make_shared<BufferSource>(tile.Get(), true);
            draw.Placement = PlaceBox(device,
                                      {region.X + shift.X, region.Y + shift.Y, double(region.Width),
                                       double(region.Height)},
                                      view.PixelWidth, view.PixelHeight)
                                 .WithSampling(LayerSampling::Smooth);
            draw.Opacity = view_.settings_.Brush.Opacity;
            draw.Clips = clips;
            target.Draw(draw);
        }
    }
}

// The interactions' live edits in the order the frame prefers them. The filter preview, liquify, the
// mesh warp, a warp stroke and the brush stroke's pixels join this chain where their interactions are
// built: preview, liquify and mesh before the gradient; the warp stroke, then (outside a mask stroke)
// the brush stroke after the distortion.
std::optional<LiveEdit> CanvasFrame::Live(int32_t width, int32_t height) {
    // At most one of these runs at a time; the order only settles which is asked first.
    if (std::optional<LiveEdit> preview = view_.Previewing(width, height)) return preview;
    if (std::optional<LiveEdit> liquify = view_.Liquified(width, height)) return liquify;
    if (std::optional<LiveEdit> mesh = view_.MeshWarped(width, height)) return mesh;
    if (std::optional<LiveEdit> gradient = view_.GradientLive()) return gradient;
    if (std::optional<LiveEdit> distortion = view_.Distorted(width, height)) return distortion;
    if (std::optional<LiveEdit> warp = view_.Warped()) return warp;
    // A mask stroke shows itself in the document.
    if (view_.MaskStrokeActive()) return std::nullopt;
    return view_.StrokeLive();
}

Rect CanvasFrame::CanvasRect(const CanvasDocument& document) const {
    return Projection(document).Apply(Rect{0, 0, static_cast<double>(document.Width),
                                           static_cast<double>(document.Height)});
}

void CanvasFrame::Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
    backingScale_ = scale > 1 ? scale : 1;  // NaN counts as 1 too
    canvasArea_ = canvasArea;
    surfaceWidth_ = std::max(1, width);
    surfaceHeight_ = std::max(1, height);
    // The window surface is dropped here and made again at the new size by the next frame.
    view_.DropWindowSurface();
    const double areaWidth = std::max(1.0, canvasArea.Width), areaHeight = std::max(1.0, canvasArea.Height);
    std::optional<ormolite::Size> docSize;
    if (view_.edits_.document_) docSize = view_.edits_.document_->Size();
    view_.edits_.viewport_ = view_.edits_.viewport_.Resized(
        ormolite::Size{areaWidth / backingScale_, areaHeight / backingScale_}, backingScale_, docSize);
    view_.Redraw();
}

void CanvasFrame::Resize(int32_t width, int32_t height, double scale) {
    Resize(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, width, height, scale);
}

Point CanvasFrame::ToView(double x, double y) const {
    return {(x - canvasArea_.X) / backingScale_, (y - canvasArea_.Y) / backingScale_};
}

CanvasProjection CanvasFrame::Projection(const CanvasDocument& document) const {
    return LayerOrmolite::Placed(view_.edits_.viewport_.DeviceProjection(document.Size()), canvasArea_.Origin());
}

void CanvasFrame::FitOnScreen() {
    if (!view_.edits_.document_) return;
    view_.edits_.viewport_ = view_.edits_.viewport_.Fit(view_.edits_.document_->Size());
    view_.Redraw();
}

void CanvasFrame::ActualPixels() {
    if (!view_.edits_.document_) return;
    view_.edits_.viewport_ =
        view_.edits_.viewport_.ZoomedTo(1, view_.edits_.viewport_.Center(), view_.edits_.document_->Size());
    view_.Redraw();
}

void CanvasFrame::Zoom(bool zoomIn) {
    if (!view_.edits_.document_) return;
    const double zoom = zoomIn ? view_.edits_.viewport_.Zoom * 1.25 : view_.edits_.viewport_.Zoom / 1.25;
    view_.edits_.viewport_ =
        view_.edits_.viewport_.ZoomedTo(zoom, view_.edits_.viewport_.Center(), view_.edits_.document_->Size());
    view_.Redraw();
}

}  // namespace ormolite::shell
