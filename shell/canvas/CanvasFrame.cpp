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
    if (edits_.Document())
        documentDevice =
            edits_.Projection(*edits_.Document())
                .Apply(Rect{0, 0, edits_.Document()->Size().Width, edits_.Document()->Size().Height});
    CanvasOverlays::Background(list, context_.Geometry().CanvasArea, documentDevice);
    return list;
}

OverlayList CanvasFrame::FrameOverlays() const {
    OverlayList list;
    if (!edits_.Document()) return list;
    const CanvasDocument& document = *edits_.Document();
    const CanvasProjection projection = edits_.Projection(document);
    const double w = context_.Geometry().BackingScale, h = 4 * context_.Geometry().BackingScale;
    const NavigationGesture& navigation = parts_.Input.Gestures().Navigation;
    const SelectionGesture& drafts = parts_.Input.Gestures().Selection;
    const StrokeGesture& stroke = parts_.Strokes.Gesture();
    const Point pointer = edits_.Viewport().DocumentPoint(navigation.LastPointer, document.Size());
    list.PushClip(context_.Geometry().CanvasArea);

    CanvasOverlays::PixelGrid(list, projection, document.Size(), context_.Geometry().CanvasArea, edits_.Viewport().Zoom,
                              context_.Settings().ShowPixelGrid);

    // The layer the brush tools paint: its placement and pixel size (the canvas for a layer without
    // pixels).
    const ImageLayerPtr primary = edits_.ActiveLayer();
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
    if (edits_.Selection() && edits_.Selection()->Shapes) {
        std::vector<std::vector<Point>> loops;
        for (const SelectionShape& shape : *edits_.Selection()->Shapes) {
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
    if (IsBrushCursorTool(context_.Tool()) && primary &&
        (context_.PointerInside() || stroking || navigation.BrushAdjustStart.has_value())) {
        const Point at = LayerGeometry::ToPixels(placement, pointer, int32_t(pixels.Width), int32_t(pixels.Height));
        CanvasOverlays::BrushFootprint(list, projection, placement, pixels, at, context_.Settings().Brush.Diameter, w);
    }
    if (drafts.MarqueeDrag) {
        std::vector<Point> outline =
            drafts.LassoPoints ? *drafts.LassoPoints
                               : CanvasOverlays::InProgress(drafts.MarqueeDrag->Start, drafts.MarqueeDrag->Current,
                                                            context_.Tool() == CanvasTool::EllipseMarquee);
        list.Outline(CanvasOverlays::Project(projection, outline), true, w);
    }
    if (const std::optional<GradientLine>& gradient = parts_.Gradient.PendingGradient()) {
        CanvasOverlays::GradientLine(list, projection, gradient->Start, gradient->End, w, h);
    } else if (drafts.TwoPointDrag && context_.Tool() == CanvasTool::Shape) {
        const Point a = drafts.TwoPointDrag->Start, b = drafts.TwoPointDrag->Current;
        if (context_.Settings().Shape.Kind == ShapeKind::Line) {
            const std::vector<Point> line{a, b};
            list.Outline(CanvasOverlays::Project(projection, line), true, w);
        } else {
            const Rect box{std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)};
            if (box.Width > 0 && box.Height > 0) {
                const DocumentSelection outline = ShapeTool::Outline(box, context_.Settings().Shape);
                if (outline.Shapes && !outline.Shapes->empty() && (*outline.Shapes)[0].Loops &&
                    !(*outline.Shapes)[0].Loops->empty() && (*(*outline.Shapes)[0].Loops)[0].Points)
                    list.Outline(CanvasOverlays::Project(projection, *(*(*outline.Shapes)[0].Loops)[0].Points), true,
                                 w);
            }
        }
    }
    // The box of the text being edited.
    if (parts_.Text.EditingText()) {
        const ImageLayerPtr layer = document.Layer(*parts_.Text.EditingText());
        if (layer && layer->Image) CanvasOverlays::Box(list, projection, layer->Transform, w);
    }
    if (cloneSource) {
        const Point centre = projection.Apply(LayerGeometry::ToDocument(cloneSource->Transform, cloneSource->Source,
                                                                        cloneSource->PixelWidth,
                                                                        cloneSource->PixelHeight));
        CanvasOverlays::CloneCrosshair(list, centre, context_.Geometry().BackingScale, w);
    }

    if (const std::optional<WarpMesh>& mesh = parts_.Mesh.Mesh()) CanvasOverlays::Mesh(list, projection, *mesh, w, h);
    if (parts_.Liquify.Liquifying() && context_.PointerInside()) {
        const ImageLayerPtr layer = document.Layer(parts_.Liquify.LayerId());
        if (layer && layer->Image) {
            if (const std::optional<Point> at = parts_.Liquify.LiquifyPoint(navigation.LastPointer))
                CanvasOverlays::LiquifyCircle(list, projection, layer->Transform,
                                              ormolite::Size{double(layer->Image->Width()),
                                                             double(layer->Image->Height())},
                                              *at, parts_.Liquify.LiquifyRadius(), w);
        }
    }

    if (const std::optional<Rect> frame = parts_.Crop.CropFrame())
        CanvasOverlays::Crop(list, projection, *frame, context_.Geometry().CanvasArea, w, h);

    if (navigation.Sampling && context_.Settings().ShowSampleRing && navigation.SampleRingAt) {
        const Point centre{context_.Geometry().CanvasArea.X + context_.Geometry().BackingScale * navigation.SampleRingAt->X,
                           context_.Geometry().CanvasArea.Y + context_.Geometry().BackingScale * navigation.SampleRingAt->Y};
        CanvasOverlays::SampleRing(list, centre, context_.Geometry().BackingScale,
                                   navigation.SampleToBackground ? context_.Settings().BackgroundColor
                                       : context_.Settings().Brush.Color,
                                   navigation.ColorBeforeSample);
    }

    if (context_.Tool() == CanvasTool::Move && !parts_.Mesh.MeshWarping() && (context_.Settings().ShowTransformControls ||
                                                                    parts_.Floating.IsFloating())) {
        if (const std::optional<LayerTransform> box = parts_.Transform.Box()) {
            if (const std::optional<SnapResult>& guides = parts_.Transform.ActiveGuides())
                CanvasOverlays::Guides(list, projection, document.Size(), guides->GuideX, guides->GuideY, w);
            CanvasOverlays::TransformFrame(list, projection, *box, parts_.Transform.DragCorners(), context_.Geometry().BackingScale);
        }
    }
    list.PopClip();
    return list;
}

void CanvasFrame::Render(IOverlayPainter& painter, IRenderSurface* target) {
    struct Drawn {
        CanvasContext& Context;
        ~Drawn() { Context.FrameDrawn(); }
    } drawn{context_};
    painter.Paint(FrameBackground());
    if (!edits_.Document()) return;
    if (!target) {
        if (!windowSurface_) windowSurface_ = context_.Backend().CreateWindowSurface(context_.Geometry().SurfaceWidth, context_.Geometry().SurfaceHeight);
        target = windowSurface_.get();
    }
    // The interaction in progress shows its layer through its live edit, without a document per move.
    const std::optional<LiveEdit> live = Live(context_.Geometry().SurfaceWidth, context_.Geometry().SurfaceHeight);
    // The tab's frame: the effects it draws stay for its next frame, however many and large they are.
    const EffectRendering::Frame frame(edits_.EffectViewer(), edits_.Document());
    LayerOrmolite::DrawView(*edits_.Document(), edits_.Viewport(), *target, context_.Backend(), live,
                            context_.Geometry().CanvasArea.Origin(), context_.Geometry().CanvasArea);
    // The preview is drawn on the render surface, not listed with the overlays, so that it passes
    // through the same sampling as the document on every backend.
    if (const std::optional<CloneSourceView> clone = CloneSourceUnderPointer()) DrawClonePreview(*target, *clone);
    painter.Paint(FrameOverlays());
}

std::optional<CanvasFrame::CloneSourceView> CanvasFrame::CloneSourceUnderPointer() const {
    const StrokeGesture& stroke = parts_.Strokes.Gesture();
    if (context_.Tool() != CanvasTool::CloneStamp || !stroke.CloneSourcePoint ||
        !(context_.PointerInside() || stroke.Active) || !edits_.Document())
        return std::nullopt;
    const ImageLayerPtr primary = edits_.ActiveLayer();
    if (!primary) return std::nullopt;
    CloneSourceView view;
    view.LayerId = primary->Id;
    if (primary->Image) {
        view.Transform = primary->Transform;
        view.PixelWidth = primary->Image->Width();
        view.PixelHeight = primary->Image->Height();
    } else {
        view.Transform = LayerTransform{Point{0, 0}, edits_.Document()->Size()};
        view.Transform.Sampling = LayerSampling::High;
        view.PixelWidth = int32_t(edits_.Document()->Width);
        view.PixelHeight = int32_t(edits_.Document()->Height);
    }
    const Point document = edits_.Viewport().DocumentPoint(parts_.Input.Gestures().Navigation.LastPointer,
                                                         edits_.Document()->Size());
    view.Pointer = LayerGeometry::ToPixels(view.Transform, document, view.PixelWidth, view.PixelHeight);
    view.Source = stroke.CloneOffset && (context_.Settings().CloneAligned || stroke.Active)
                      ? Point{view.Pointer.X + stroke.CloneOffset->X, view.Pointer.Y + stroke.CloneOffset->Y}
                      : *stroke.CloneSourcePoint;
    return view;
}

const IPixelSource* CanvasFrame::ClonePreviewSource(const CloneSourceView& view) {
    if (!edits_.Document()) return nullptr;
    if (clonePreview_ && clonePreview_->Document == edits_.Document() && clonePreview_->LayerId == view.LayerId &&
        clonePreview_->SampleAll == context_.Settings().CloneSampleAll)
        return clonePreview_->Source.get();
    ReleaseClonePreview();
    PixelSourcePtr source;
    if (context_.Settings().CloneSampleAll) {
        source = std::make_shared<CloneSampling::DocumentSource>(edits_.Document(), view.Transform,
                                                                 view.PixelWidth, view.PixelHeight);
    } else {
        const ImageLayerPtr layer = edits_.Document()->Layer(view.LayerId);
        if (!layer || !layer->Image) return nullptr;
        source = std::make_shared<BufferSource>(layer->Image, false);
    }
    clonePreview_ =
        ClonePreviewCache{edits_.Document(), view.LayerId, context_.Settings().CloneSampleAll, std::move(source), {}};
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
    if (parts_.Strokes.Gesture().Active || context_.Platform().Modifiers().Alt) return;
    const IPixelSource* source = ClonePreviewSource(view);
    if (!source) return;
    const double r = context_.Settings().Brush.Radius();
    const int32_t width = source->Width(), height = source->Height();
    const int64_t left = int64_t(std::floor(view.Source.X - r)) - 1, top = int64_t(std::floor(view.Source.Y - r)) - 1;
    const int64_t side = int64_t(std::ceil(2 * r)) + 2;
    if (left + side < 1 || top + side < 1 || left >= width || top >= height) return;
    constexpr int64_t Tile = 256;
    const int64_t column0 = left < 1 ? 0 : left / Tile, row0 = top < 1 ? 0 : top / Tile;
    const int64_t column1 = std::max<int64_t>(0, std::min<int64_t>(left + side, width) - 1) / Tile;
    const int64_t row1 = std::max<int64_t>(0, std::min<int64_t>(top + side, height) - 1) / Tile;

    // Layer pixels to window pixels, and the brush circle around the pointer as a coverage clip.
    const LayerTransform device = edits_.Projection(*edits_.Document()).Apply(view.Transform);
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
    target.PushClip(context_.Geometry().CanvasArea);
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
            draw.Opacity = context_.Settings().Brush.Opacity;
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
    if (std::optional<LiveEdit> preview = parts_.Filters.Previewing(width, height)) return preview;
    if (std::optional<LiveEdit> liquify = parts_.Liquify.Liquified(width, height)) return liquify;
    if (std::optional<LiveEdit> mesh = parts_.Mesh.MeshWarped(width, height)) return mesh;
    if (std::optional<LiveEdit> gradient = parts_.Gradient.GradientLive()) return gradient;
    if (std::optional<LiveEdit> distortion = parts_.Transform.Distorted(width, height)) return distortion;
    if (std::optional<LiveEdit> warp = parts_.Strokes.Warped()) return warp;
    // A mask stroke shows itself in the document.
    if (parts_.Strokes.Gesture().MaskActive) return std::nullopt;
    return parts_.Strokes.StrokeLive();
}

void CanvasFrame::Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
    // The window surface is dropped here and made again at the new size by the next frame.
    DropWindowSurface();
    edits_.Resize(canvasArea, width, height, scale);
}

void CanvasFrame::Resize(int32_t width, int32_t height, double scale) {
    Resize(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, width, height, scale);
}

}  // namespace ormolite::shell
