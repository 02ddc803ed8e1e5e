// Brush strokes (Brush, Eraser, CloneStamp, Blur, Heal) on a layer's pixels or on its edited mask, smudge
// and push strokes, Shift straightening and continuation.
//
// A stroke is a long interaction: its history step opens at the press and closes at the release, and the
// document does not change in between (a mask stroke aside, whose shown coverage is updated in place in a
// document that is never recorded). The brush engine does the pixel work on 256 x 256 tiles; the frame
// shows the layer image with the stroke's tiles laid over it (StrokeLive), so no document is made per
// move. A cancel puts back the document the step began with, so nothing is recorded.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/Numeric.h"
#include "core/base/PixelSource.h"
#include "core/edit/CloneSource.h"
#include "core/edit/MaskEditing.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// The transform that lays a layer without pixels over the whole document.
LayerTransform Covering(const CanvasDocument& document) { return LayerTransform{Point{0, 0}, document.Size()}; }

Point Difference(const Point& a, const Point& b) { return {a.X - b.X, a.Y - b.Y}; }

// Copies the rows of every patch that lie in `region` into `target` at the same place.
void CopyPatches(const std::vector<RasterPatch>& patches, const PixelRect& region, PixelBuffer& target) {
    for (const RasterPatch& patch : patches) {
        const PixelRect area = patch.Region.Intersect(region);
        if (area.IsEmpty()) continue;
        const size_t bytes = static_cast<size_t>(area.Width) * 4;
        for (int32_t y = area.Y; y < area.Bottom(); ++y) {
            const std::span<uint8_t> from = patch.Pixels->Row(y - patch.Region.Y);
            const std::span<uint8_t> to = target.Row(y);
            std::copy_n(from.data() + static_cast<size_t>(area.X - patch.Region.X) * 4, bytes,
                        to.data() + static_cast<size_t>(area.X) * 4);
        }
    }
}

}  // namespace

std::optional<DocumentSelection> CanvasView::Restricted(const LayerTransform& transform) const {
    if (!selection_) return std::nullopt;
    const int32_t width = std::max(1, gestures_.Stroke.Width), height = std::max(1, gestures_.Stroke.Height);
    return selection_->Transformed(
        [&](const Point& p) { return LayerGeometry::ToPixels(transform, p, width, height); });
}

std::optional<PaintRefusal> CanvasView::PaintRefused(bool alt) const {
    if (!document_ || !IsBrushCursorTool(tool_)) return std::nullopt;
    const ImageLayerPtr layer = ActiveLayer();
    if (!layer) return PaintRefusal::NoLayer;
    // A mask being edited has rules of its own, and no tool there reports a refusal.
    if (EditingMask()) return std::nullopt;
    if (layer->IsGroup || layer->Adjustment) return PaintRefusal::NotPixelLayer;
    const bool warps = tool_ == CanvasTool::Blur && settings_.BlurMode != BlurToolMode::Blur;
    if (tool_ == CanvasTool::CloneStamp && !alt) {
        if (!gestures_.Stroke.CloneSourcePoint) return PaintRefusal::NoCloneSource;
        if (!layer->Image) return PaintRefusal::NoPixels;
    }
    if (warps && !layer->Image) return PaintRefusal::NoPixels;
    return std::nullopt;
}

std::optional<PaintRefusal> CanvasView::PaintNotice() const {
    return paintRefused_ ? PaintRefused(false) : std::nullopt;
}

void CanvasView::BeginStroke(Point document, bool alt, bool shift) {
    const std::optional<Guid> primary = Primary();
    // A second press while a stroke runs would open a second step inside the first.
    if (!document_ || !primary || gestures_.Stroke.Active || gestures_.Stroke.Warp) return;
    const ImageLayerPtr layer = document_->Layer(*primary);
    if (!layer) return;
    if (EditingMask()) {
        BeginMaskStroke(*layer, document, shift);
        return;
    }
    // An adjustment layer holds no pixels and must not be given any.
    if (layer->IsGroup || layer->Adjustment) return;
    if (tool_ == CanvasTool::Blur && settings_.BlurMode != BlurToolMode::Blur) {
        BeginWarp(*layer, document);
        return;
    }
    StrokeGesture& stroke = gestures_.Stroke;
    const bool hasPixels = layer->Image != nullptr;
    stroke.Width = hasPixels ? layer->Image->Width() : document_->Width;
    stroke.Height = hasPixels ? layer->Image->Height() : document_->Height;
    stroke.Transform = hasPixels ? layer->Transform : Covering(*document_);
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height);
    if (tool_ == CanvasTool::CloneStamp && alt) {
        stroke.CloneSourcePoint = pixel;
        stroke.CloneOffset.reset();
        Redraw();
        return;
    }
    BrushSettings brush = settings_.Brush.WithMode(CanvasTools::ModeFor(tool_));
    if (tool_ == CanvasTool::CloneStamp) {
        if (!stroke.CloneSourcePoint || !hasPixels) return;
        PixelSourcePtr sampled;
        if (settings_.CloneSampleAll)
            sampled = std::make_shared<CloneSampling::DocumentSource>(document_, stroke.Transform, stroke.Width,
                                                                      stroke.Height);
        else
            sampled = std::make_shared<BufferSource>(layer->Image, false);
        const Point offset = settings_.CloneAligned && stroke.CloneOffset
                                 ? *stroke.CloneOffset
                                 : Difference(*stroke.CloneSourcePoint, pixel);
        stroke.CloneOffset = offset;
        brush = brush.WithCloneFrom(std::make_shared<CloneSource>(std::move(sampled), offset));
    }
    // The stroke is made before the step opens: a stroke that cannot be made leaves no step open.
    auto active = std::make_unique<BrushStroke>(layer->Image, stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    history_->Begin(Name(tool_), document_, layer->Id);
    stroke.LayerId = layer->Id;
    stroke.BlankBase.Reset();
    if (!hasPixels) stroke.BlankBase = PixelBuffer::Allocate(stroke.Width, stroke.Height);
    stroke.Active = std::move(active);
    held_.Stroke = true;
    stroke.Start = stroke.Last = document;
    try {
        ContinueLastStroke(*stroke.Active, shift, layer->Id, false, stroke.Transform);
        stroke.Active->Append(pixel);
    } catch (...) {
        CancelStroke();
        throw;
    }
    Redraw();
}

void CanvasView::ContinueLastStroke(BrushStroke& stroke, bool shift, const Guid& layer, bool onMask,
                                    const LayerTransform& transform) {
    const StrokeGesture& state = gestures_.Stroke;
    if (!shift || !state.PreviousEnd || state.PreviousLayer != layer || state.PreviousOnMask != onMask) return;
    stroke.Append(LayerGeometry::ToPixels(transform, *state.PreviousEnd, state.Width, state.Height));
}

Point CanvasView::Straightened(Point document) const {
    const std::optional<Point>& start = gestures_.Stroke.Start;
    if (!start) return document;
    const Point d = Difference(document, *start);
    const double r = std::hypot(d.X, d.Y);
    if (!(r > 0)) return document;
    constexpr double eighth = std::numbers::pi / 4;
    const double angle = RoundHalfAway(std::atan2(d.Y, d.X) / eighth) * eighth;
    return {start->X + r * std::cos(angle), start->Y + r * std::sin(angle)};
}

void CanvasView::StrokeMoved(Point document, bool shift) {
    StrokeGesture& stroke = gestures_.Stroke;
    const Point point = shift ? Straightened(document) : document;
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, point, stroke.Width, stroke.Height);
    if (stroke.Warp)
        stroke.Warp->Append(pixel);
    else if (stroke.Active)
        stroke.Active->Append(pixel);
    stroke.Last = point;
    if (stroke.MaskActive) ShowMaskStroke();
}

void CanvasView::EndStroke() {
    StrokeGesture& state = gestures_.Stroke;
    if (!state.Active) return;
    std::unique_ptr<BrushStroke> stroke = std::move(state.Active);
    held_.Stroke = false;
    state.PreviousEnd = state.Last;
    state.PreviousLayer = state.LayerId;
    state.PreviousOnMask = state.MaskActive;
    const bool onMask = state.MaskActive;
    const auto cleanUp = [&] {
        stroke->Dispose();
        state.BlankBase.Reset();
    };
    try {
        if (onMask) {
            EndMaskStroke(*stroke);
        } else {
            const ImageLayerPtr layer = document_ ? document_->Layer(state.LayerId) : nullptr;
            if (layer && stroke->TileCount() > 0) {
                if (tool_ == CanvasTool::Heal)
                    stroke->Heal(static_cast<uint32_t>(platform_->RandomSeed()) & 0x7fffffffu);
                PixelBufferRef committed = stroke->Commit();
                const LayerTransform transform = layer->Image ? layer->Transform : state.Transform;
                ImageLayer changed = layer->WithImage(committed.Detach()).WithTransform(transform);
                Replace(std::make_shared<const CanvasDocument>(document_->Replacing(std::move(changed))));
                Redraw();
            }
            history_->End(document_, state.LayerId);
        }
    } catch (...) {
        // The step was opened at the press; it closes on every path, with the document as it stands (a
        // mask stroke closes its own).
        if (!onMask && history_->Depth() > 0) history_->End(document_, state.LayerId);
        cleanUp();
        throw;
    }
    cleanUp();
}

void CanvasView::CancelStroke() {
    StrokeGesture& state = gestures_.Stroke;
    if (state.Warp) {
        std::unique_ptr<WarpStroke> warp = std::move(state.Warp);
        held_.Warp = false;
        warp->Dispose();
        history_->End(document_, state.LayerId);
    } else if (state.Active) {
        std::unique_ptr<BrushStroke> stroke = std::move(state.Active);
        held_.Stroke = false;
        if (state.MaskActive && document_ && state.MaskLayer)
            document_ = std::make_shared<const CanvasDocument>(document_->Replacing(state.MaskLayer));
        history_->End(document_, state.LayerId);
        stroke->Dispose();
        state.BlankBase.Reset();
        if (state.MaskActive) {
            state.MaskActive = false;
            state.MaskLayer = nullptr;
            if (state.MaskShown) state.MaskShown->Release();
            state.MaskShown = nullptr;
            state.MaskBase.Reset();
        }
    }
    Redraw();
}

// ---- Strokes on a mask ----

void CanvasView::BeginMaskStroke(const ImageLayer& layer, Point document, bool shift) {
    if (!document_) return;
    const bool blur = tool_ == CanvasTool::Blur && settings_.BlurMode == BlurToolMode::Blur;
    if (tool_ != CanvasTool::Brush && tool_ != CanvasTool::Eraser && !blur) return;
    if (!layer.Mask || !layer.Mask->Coverage) return;
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
    if (!canvas || !canvas->Pixels) return;
    StrokeGesture& stroke = gestures_.Stroke;
    stroke.Width = canvas->Pixels.Get()->Width();
    stroke.Height = canvas->Pixels.Get()->Height();
    stroke.Transform = canvas->Placement;
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height);
    BrushSettings brush;
    if (blur) {
        brush = settings_.Brush.WithMode(BrushMode::Blur);
    } else {
        // The brush hides (black) and the eraser reveals (white), unless the colours are swapped.
        const uint8_t grey = settings_.MaskColorsSwapped != (tool_ == CanvasTool::Eraser) ? 255 : 0;
        brush = settings_.Brush.WithMode(BrushMode::Paint).WithColor(Rgba{grey, grey, grey, 255});
    }
    PixelBufferRef shown = canvas->Pixels.Get()->CopyRegion(PixelRect{0, 0, stroke.Width, stroke.Height});
    auto active = std::make_unique<BrushStroke>(canvas->Pixels.Get(), stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    // The step opens before the shown coverage replaces the mask, so it begins with the mask as it was.
    history_->Begin(Name(tool_), document_, layer.Id);
    stroke.LayerId = layer.Id;
    stroke.MaskActive = true;
    stroke.MaskLayer = document_->Layer(layer.Id);
    stroke.MaskBase = std::move(canvas->Pixels);
    stroke.MaskShown = shown.Get();
    // The document shown during the stroke is never recorded, so it borrows the view's one reference.
    document_ = std::make_shared<const CanvasDocument>(
        document_->Replacing(MaskEditing::WithMask(layer, std::move(shown))));
    stroke.Active = std::move(active);
    held_.Stroke = true;
    stroke.Start = stroke.Last = document;
    try {
        ContinueLastStroke(*stroke.Active, shift, layer.Id, true, stroke.Transform);
        stroke.Active->Append(pixel);
        ShowMaskStroke();
    } catch (...) {
        CancelStroke();
        throw;
    }
    Redraw();
}

void CanvasView::ShowMaskStroke() {
    StrokeGesture& stroke = gestures_.Stroke;
    if (!stroke.Active || !stroke.MaskShown) return;
    const PixelRect dirty = stroke.Active->TakeDirty();
    if (dirty.IsEmpty()) return;
    CopyPatches(stroke.Active->Patches(), dirty, *stroke.MaskShown);
}

void CanvasView::EndMaskStroke(BrushStroke& stroke) {
    StrokeGesture& state = gestures_.Stroke;
    const auto cleanUp = [&] {
        state.MaskActive = false;
        state.MaskLayer = nullptr;
        if (state.MaskShown) state.MaskShown->Release();
        state.MaskShown = nullptr;
        state.MaskBase.Reset();
    };
    try {
        if (document_ && state.MaskLayer) {
            if (stroke.TileCount() == 0) {
                document_ = std::make_shared<const CanvasDocument>(document_->Replacing(state.MaskLayer));
            } else {
                document_ = std::make_shared<const CanvasDocument>(
                    document_->Replacing(MaskEditing::WithMask(*state.MaskLayer, stroke.Commit())));
                Redraw();
            }
            history_->End(document_, state.LayerId);
        }
    } catch (...) {
        // The earlier mask goes back, so the shown coverage is in no document when it is released.
        if (document_ && state.MaskLayer)
            document_ = std::make_shared<const CanvasDocument>(document_->Replacing(state.MaskLayer));
        if (history_->Depth() > 0) history_->End(document_, state.LayerId);
        cleanUp();
        throw;
    }
    cleanUp();
}

// ---- Smudge and push ----

void CanvasView::BeginWarp(const ImageLayer& layer, Point document) {
    if (!document_ || !layer.Image) return;
    StrokeGesture& stroke = gestures_.Stroke;
    stroke.Width = layer.Image->Width();
    stroke.Height = layer.Image->Height();
    stroke.Transform = layer.Transform;
    auto warp = std::make_unique<WarpStroke>(layer.Image, settings_.BlurMode, settings_.Brush);
    history_->Begin(settings_.BlurMode == BlurToolMode::Smudge ? TextKey::ToolSmudge : TextKey::ToolLiquify,
                    document_, layer.Id);
    stroke.LayerId = layer.Id;
    stroke.Warp = std::move(warp);
    held_.Warp = true;
    stroke.Start = stroke.Last = document;
    try {
        stroke.Warp->Append(LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height));
    } catch (...) {
        CancelStroke();
        throw;
    }
    Redraw();
}

void CanvasView::EndWarp() {
    StrokeGesture& state = gestures_.Stroke;
    if (!state.Warp) return;
    std::unique_ptr<WarpStroke> warp = std::move(state.Warp);
    held_.Warp = false;
    try {
        if (document_) {
            if (const ImageLayerPtr layer = document_->Layer(state.LayerId)) {
                const PixelRect touched = warp->Touched();
                if (touched.Width > 0 && touched.Height > 0) {
                    PixelBufferRef warped = warp->Commit(Restricted(state.Transform));
                    // A warped shape layer is plain pixels from now on.
                    ImageLayer changed = layer->WithImage(warped.Detach()).WithShape(std::nullopt);
                    Replace(std::make_shared<const CanvasDocument>(document_->Replacing(std::move(changed))));
                }
            }
        }
        history_->End(document_, state.LayerId);
        Redraw();
    } catch (...) {
        if (history_->Depth() > 0) history_->End(document_, state.LayerId);
        warp->Dispose();
        throw;
    }
    warp->Dispose();
}

std::optional<LiveEdit> CanvasView::Warped() const {
    const StrokeGesture& state = gestures_.Stroke;
    if (!state.Warp) return std::nullopt;
    return LiveEdit{}.WithLayerId(state.LayerId).WithSource(
        std::make_shared<LayerRaster>(state.Warp->Result(), std::vector<RasterPatch>{}));
}

std::optional<LiveEdit> CanvasView::StrokeLive() const {
    const StrokeGesture& state = gestures_.Stroke;
    if (!state.Active || state.MaskActive || !document_) return std::nullopt;
    const ImageLayerPtr layer = document_->Layer(state.LayerId);
    if (!layer) return std::nullopt;
    const PixelBufferPtr base = layer->Image ? layer->Image : state.BlankBase.Get();
    if (!base) return std::nullopt;
    return LiveEdit{}.WithLayerId(state.LayerId).WithSource(
        std::make_shared<LayerRaster>(base, state.Active->Patches()));
}

// ---- Ending everything with the document ----

void CanvasView::EndInputGestures() {
    CancelStroke();
    gestures_.Selection = SelectionGesture{};
    NavigationGesture& nav = gestures_.Navigation;
    nav.Panning = false;
    nav.Sampling = false;
    nav.SampleRingAt.reset();
    nav.ZoomDragStart.reset();
    nav.ZoomDragMoved = false;
    // A clone source and a stroke's end are points in the pixels of a layer of the document left behind.
    gestures_.Stroke.CloneSourcePoint.reset();
    gestures_.Stroke.CloneOffset.reset();
    gestures_.Stroke.PreviousEnd.reset();
    gestures_.Stroke.PreviousLayer.reset();
}

}  // namespace ormolite::shell
