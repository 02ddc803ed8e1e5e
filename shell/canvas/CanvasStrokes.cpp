// Brush strokes (Brush, Eraser, CloneStamp, Blur, Heal) on a layer's pixels or on its edited mask, smudge
// and push strokes, Shift straightening and continuation.
//
// A stroke is a long interaction: its history step opens at the press and closes at the release, and the
// document does not change in between (a mask stroke aside, whose shown coverage is updated in place in a
// document that is never recorded). The brush engine does the pixel work on 256 x 256 tiles; the frame
// shows the layer image with the stroke's tiles laid over it (StrokeLive), so no document is made per
// move. A cancel puts back the document the step began with, so nothing is recorded.
#include "shell/canvas/CanvasStrokes.h"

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

std::optional<DocumentSelection> CanvasStrokes::Restricted(const LayerTransform& transform) const {
    if (!view_.edits_.selection_) return std::nullopt;
    const int32_t width = std::max(1, gesture_.Width), height = std::max(1, gesture_.Height);
    return view_.edits_.selection_->Transformed(
        [&](const Point& p) { return LayerGeometry::ToPixels(transform, p, width, height); });
}

std::optional<PaintRefusal> CanvasStrokes::PaintRefused(bool alt) const {
    if (!view_.edits_.document_ || !IsBrushCursorTool(view_.tool_)) return std::nullopt;
    const ImageLayerPtr layer = view_.ActiveLayer();
    if (!layer) return view_.edits_.document_->Layers.IsEmpty() ? PaintRefusal::NoLayers : PaintRefusal::NoLayer;
    // A mask being edited has rules of its own, and no tool there reports a refusal.
    if (view_.EditingMask()) return std::nullopt;
    if (!layer->IsPixelLayer()) return PaintRefusal::NotPixelLayer;
    const bool warps = view_.tool_ == CanvasTool::Blur && view_.settings_.BlurMode != BlurToolMode::Blur;
    if (view_.tool_ == CanvasTool::CloneStamp && !alt) {
        if (!gesture_.CloneSourcePoint) return PaintRefusal::NoCloneSource;
        if (!layer->Image) return PaintRefusal::NoPixels;
    }
    if (warps && !layer->Image) return PaintRefusal::NoPixels;
    return std::nullopt;
}

std::optional<PaintRefusal> CanvasStrokes::PaintNotice() const {
    return paintRefused_ ? PaintRefused(false) : std::nullopt;
}

void CanvasStrokes::BeginStroke(Point document, bool alt, bool shift) {
    const std::optional<Guid> primary = view_.Primary();
    // A second press while a stroke runs would open a second step inside the first.
    if (!view_.edits_.document_ || !primary || gesture_.Active || gesture_.Warp) return;
    const ImageLayerPtr layer = view_.edits_.document_->Layer(*primary);
    if (!layer) return;
    if (view_.EditingMask()) {
        BeginMaskStroke(*layer, document, shift);
        return;
    }
    // An adjustment layer holds no pixels and must not be given any.
    if (!layer->IsPixelLayer()) return;
    if (view_.tool_ == CanvasTool::Blur && view_.settings_.BlurMode != BlurToolMode::Blur) {
        BeginWarp(*layer, document);
        return;
    }
    StrokeGesture& stroke = gesture_;
    const bool hasPixels = layer->Image != nullptr;
    stroke.Width = hasPixels ? layer->Image->Width() : view_.edits_.document_->Width;
    stroke.Height = hasPixels ? layer->Image->Height() : view_.edits_.document_->Height;
    stroke.Transform = hasPixels ? layer->Transform : Covering(*view_.edits_.document_);
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height);
    if (view_.tool_ == CanvasTool::CloneStamp && alt) {
        stroke.CloneSourcePoint = pixel;
        stroke.CloneOffset.reset();
        view_.Redraw();
        return;
    }
    BrushSettings brush = view_.settings_.Brush.WithMode(CanvasTools::ModeFor(view_.tool_));
    if (view_.tool_ == CanvasTool::CloneStamp) {
        if (!stroke.CloneSourcePoint || !hasPixels) return;
        PixelSourcePtr sampled;
        if (view_.settings_.CloneSampleAll)
            sampled = std::make_shared<CloneSampling::DocumentSource>(view_.edits_.document_, stroke.Transform,
                                                                      stroke.Width, stroke.Height);
        else
            sampled = std::make_shared<BufferSource>(layer->Image, false);
        const Point offset = view_.settings_.CloneAligned && stroke.CloneOffset
                                 ? *stroke.CloneOffset
                                 : Difference(*stroke.CloneSourcePoint, pixel);
        stroke.CloneOffset = offset;
        brush = brush.WithCloneFrom(std::make_shared<CloneSource>(std::move(sampled), offset));
    }
    // The stroke is made before the step opens: a stroke that cannot be made leaves no step open.
    auto active = std::make_unique<BrushStroke>(layer->Image, stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    view_.edits_.history_->Begin(view_.Name(view_.tool_), view_.edits_.document_, layer->Id);
    stroke.LayerId = layer->Id;
    stroke.BlankBase.Reset();
    if (!hasPixels) stroke.BlankBase = PixelBuffer::Allocate(stroke.Width, stroke.Height);
    stroke.Active = std::move(active);
    stroke.Start = stroke.Last = document;
    try {
        ContinueLastStroke(*stroke.Active, shift, layer->Id, false, stroke.Transform);
        stroke.Active->Append(pixel);
    } catch (...) {
        CancelStroke();
        throw;
    }
    view_.Redraw();
}

void CanvasStrokes::ContinueLastStroke(BrushStroke& stroke, bool shift, const Guid& layer, bool onMask,
                                    const LayerTransform& transform) {
    const StrokeGesture& state = gesture_;
    if (!shift || !state.PreviousEnd || state.PreviousLayer != layer || state.PreviousOnMask != onMask) return;
    stroke.Append(LayerGeometry::ToPixels(transform, *state.PreviousEnd, state.Width, state.Height));
}

Point CanvasStrokes::Straightened(Point document) const {
    const std::optional<Point>& start = gesture_.Start;
    if (!start) return document;
    const Point d = Difference(document, *start);
    const double r = std::hypot(d.X, d.Y);
    if (!(r > 0)) return document;
    constexpr double eighth = std::numbers::pi / 4;
    const double angle = RoundHalfAway(std::atan2(d.Y, d.X) / eighth) * eighth;
    return {start->X + r * std::cos(angle), start->Y + r * std::sin(angle)};
}

void CanvasStrokes::StrokeMoved(Point document, bool shift) {
    StrokeGesture& stroke = gesture_;
    const Point point = shift ? Straightened(document) : document;
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, point, stroke.Width, stroke.Height);
    if (stroke.Warp)
        stroke.Warp->Append(pixel);
    else if (stroke.Active)
        stroke.Active->Append(pixel);
    stroke.Last = point;
    if (stroke.MaskActive) ShowMaskStroke();
}

void CanvasStrokes::EndStroke() {
    StrokeGesture& state = gesture_;
    if (!state.Active) return;
    std::unique_ptr<BrushStroke> stroke = std::move(state.Active);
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
            const ImageLayerPtr layer = view_.edits_.document_ ? view_.edits_.document_->Layer(state.LayerId) : nullptr;
            if (layer && stroke->TileCount() > 0) {
                if (view_.tool_ == CanvasTool::Heal)
                    stroke->Heal(static_cast<uint32_t>(view_.platform_->RandomSeed()) & 0x7fffffffu);
                PixelBufferRef committed = stroke->Commit();
                const LayerTransform transform = layer->Image ? layer->Transform : state.Transform;
                ImageLayer changed = layer->WithImage(committed.Detach()).WithTransform(transform);
                view_.edits_.Replace(
                    std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(std::move(changed))));
                view_.Redraw();
            }
            view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        }
    } catch (...) {
        // The step was opened at the press; it closes on every path, with the document as it stands (a
        // mask stroke closes its own).
        if (!onMask && view_.edits_.history_->Depth() > 0)
            view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        cleanUp();
        throw;
    }
    cleanUp();
}

void CanvasStrokes::CancelStroke() {
    StrokeGesture& state = gesture_;
    if (state.Warp) {
        std::unique_ptr<WarpStroke> warp = std::move(state.Warp);
        warp->Dispose();
        view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
    } else if (state.Active) {
        std::unique_ptr<BrushStroke> stroke = std::move(state.Active);
        if (state.MaskActive && view_.edits_.document_ && state.MaskLayer)
            view_.edits_.document_ =
                std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(state.MaskLayer));
        view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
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
    view_.Redraw();
}

// ---- Strokes on a mask ----

void CanvasStrokes::BeginMaskStroke(const ImageLayer& layer, Point document, bool shift) {
    if (!view_.edits_.document_) return;
    const bool blur = view_.tool_ == CanvasTool::Blur && view_.settings_.BlurMode == BlurToolMode::Blur;
    if (view_.tool_ != CanvasTool::Brush && view_.tool_ != CanvasTool::Eraser && !blur) return;
    if (!layer.Mask || !layer.Mask->Coverage) return;
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
    if (!canvas || !canvas->Pixels) return;
    StrokeGesture& stroke = gesture_;
    stroke.Width = canvas->Pixels.Get()->Width();
    stroke.Height = canvas->Pixels.Get()->Height();
    stroke.Transform = canvas->Placement;
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height);
    BrushSettings brush;
    if (blur) {
        brush = view_.settings_.Brush.WithMode(BrushMode::Blur);
    } else {
        // The brush hides (black) and the eraser reveals (white), unless the colours are swapped.
        const uint8_t grey = view_.settings_.MaskColorsSwapped != (view_.tool_ == CanvasTool::Eraser) ? 255 : 0;
        brush = view_.settings_.Brush.WithMode(BrushMode::Paint).WithColor(Rgba{grey, grey, grey, 255});
    }
    PixelBufferRef shown = canvas->Pixels.Get()->CopyRegion(PixelRect{0, 0, stroke.Width, stroke.Height});
    auto active = std::make_unique<BrushStroke>(canvas->Pixels.Get(), stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    // The step opens before the shown coverage replaces the mask, so it begins with the mask as it was.
    view_.edits_.history_->Begin(view_.Name(view_.tool_), view_.edits_.document_, layer.Id);
    stroke.LayerId = layer.Id;
    stroke.MaskActive = true;
    stroke.MaskLayer = view_.edits_.document_->Layer(layer.Id);
    stroke.MaskBase = std::move(canvas->Pixels);
    stroke.MaskShown = shown.Get();
    // The document shown during the stroke is never recorded, so it borrows the view's one reference.
    view_.edits_.document_ = std::make_shared<const CanvasDocument>(
        view_.edits_.document_->Replacing(MaskEditing::WithMask(layer, std::move(shown))));
    stroke.Active = std::move(active);
    stroke.Start = stroke.Last = document;
    try {
        ContinueLastStroke(*stroke.Active, shift, layer.Id, true, stroke.Transform);
        stroke.Active->Append(pixel);
        ShowMaskStroke();
    } catch (...) {
        CancelStroke();
        throw;
    }
    view_.Redraw();
}

void CanvasStrokes::ShowMaskStroke() {
    StrokeGesture& stroke = gesture_;
    if (!stroke.Active || !stroke.MaskShown) return;
    const PixelRect dirty = stroke.Active->TakeDirty();
    if (dirty.IsEmpty()) return;
    CopyPatches(stroke.Active->Patches(), dirty, *stroke.MaskShown);
}

void CanvasStrokes::EndMaskStroke(BrushStroke& stroke) {
    StrokeGesture& state = gesture_;
    const auto cleanUp = [&] {
        state.MaskActive = false;
        state.MaskLayer = nullptr;
        if (state.MaskShown) state.MaskShown->Release();
        state.MaskShown = nullptr;
        state.MaskBase.Reset();
    };
    try {
        if (view_.edits_.document_ && state.MaskLayer) {
            if (stroke.TileCount() == 0) {
                view_.edits_.document_ =
                    std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(state.MaskLayer));
            } else {
                view_.edits_.document_ = std::make_shared<const CanvasDocument>(
                    view_.edits_.document_->Replacing(MaskEditing::WithMask(*state.MaskLayer, stroke.Commit())));
                view_.Redraw();
            }
            view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        }
    } catch (...) {
        // The earlier mask goes back, so the shown coverage is in no document when it is released.
        if (view_.edits_.document_ && state.MaskLayer)
            view_.edits_.document_ =
                std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(state.MaskLayer));
        if (view_.edits_.history_->Depth() > 0) view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        cleanUp();
        throw;
    }
    cleanUp();
}

// ---- Smudge and push ----

void CanvasStrokes::BeginWarp(const ImageLayer& layer, Point document) {
    if (!view_.edits_.document_ || !layer.Image) return;
    StrokeGesture& stroke = gesture_;
    stroke.Width = layer.Image->Width();
    stroke.Height = layer.Image->Height();
    stroke.Transform = layer.Transform;
    auto warp = std::make_unique<WarpStroke>(layer.Image, view_.settings_.BlurMode, view_.settings_.Brush);
    view_.edits_.history_->Begin(
        view_.settings_.BlurMode == BlurToolMode::Smudge ? TextKey::ToolSmudge : TextKey::ToolLiquify,
        view_.edits_.document_, layer.Id);
    stroke.LayerId = layer.Id;
    stroke.Warp = std::move(warp);
    stroke.Start = stroke.Last = document;
    try {
        stroke.Warp->Append(LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height));
    } catch (...) {
        CancelStroke();
        throw;
    }
    view_.Redraw();
}

void CanvasStrokes::EndWarp() {
    StrokeGesture& state = gesture_;
    if (!state.Warp) return;
    std::unique_ptr<WarpStroke> warp = std::move(state.Warp);
    try {
        if (view_.edits_.document_) {
            if (const ImageLayerPtr layer = view_.edits_.document_->Layer(state.LayerId)) {
                const PixelRect touched = warp->Touched();
                if (touched.Width > 0 && touched.Height > 0) {
                    PixelBufferRef warped = warp->Commit(Restricted(state.Transform));
                    // A warped shape layer is plain pixels from now on.
                    ImageLayer changed = layer->WithImage(warped.Detach()).WithShape(std::nullopt);
                    view_.edits_.Replace(
                        std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(std::move(changed))));
                }
            }
        }
        view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        view_.Redraw();
    } catch (...) {
        if (view_.edits_.history_->Depth() > 0) view_.edits_.history_->End(view_.edits_.document_, state.LayerId);
        warp->Dispose();
        throw;
    }
    warp->Dispose();
}

std::optional<LiveEdit> CanvasStrokes::Warped() const {
    const StrokeGesture& state = gesture_;
    if (!state.Warp) return std::nullopt;
    return LiveEdit{}.WithLayerId(state.LayerId).WithSource(
        std::make_shared<LayerRaster>(state.Warp->Result(), std::vector<RasterPatch>{}));
}

std::optional<LiveEdit> CanvasStrokes::StrokeLive() const {
    const StrokeGesture& state = gesture_;
    if (!state.Active || state.MaskActive || !view_.edits_.document_) return std::nullopt;
    const ImageLayerPtr layer = view_.edits_.document_->Layer(state.LayerId);
    if (!layer) return std::nullopt;
    const PixelBufferPtr base = layer->Image ? layer->Image : state.BlankBase.Get();
    if (!base) return std::nullopt;
    return LiveEdit{}.WithLayerId(state.LayerId).WithSource(
        std::make_shared<LayerRaster>(base, state.Active->Patches()));
}

}  // namespace ormolite::shell
