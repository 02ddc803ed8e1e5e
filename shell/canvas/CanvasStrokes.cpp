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
#include "shell/canvas/CanvasTools.h"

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
    return Restricted(edits_.Selection(), transform, gesture_.Width, gesture_.Height);
}

std::optional<DocumentSelection> CanvasStrokes::Restricted(const DocumentSelectionPtr& selection,
                                                           const LayerTransform& transform, int32_t width,
                                                           int32_t height) {
    if (!selection) return std::nullopt;
    width = std::max(1, width);
    height = std::max(1, height);
    return selection->Transformed([&](const Point& p) { return LayerGeometry::ToPixels(transform, p, width, height); });
}

std::optional<PaintRefusal> CanvasStrokes::PaintRefused(bool alt) const {
    if (!edits_.Document() || !IsBrushCursorTool(context_.Tool())) return std::nullopt;
    const ImageLayerPtr layer = edits_.ActiveLayer();
    if (!layer) return edits_.Document()->Layers.IsEmpty() ? PaintRefusal::NoLayers : PaintRefusal::NoLayer;
    // A mask being edited has rules of its own, and no tool there reports a refusal.
    if (edits_.EditingMask()) return std::nullopt;
    if (!layer->IsPixelLayer()) return PaintRefusal::NotPixelLayer;
    const bool warps = context_.Tool() == CanvasTool::Blur && context_.Settings().BlurMode != BlurToolMode::Blur;
    if (context_.Tool() == CanvasTool::CloneStamp && !alt) {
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
    const std::optional<Guid> primary = edits_.Primary();
    // A second press while a stroke runs would open a second step inside the first.
    if (!edits_.Document() || !primary || gesture_.Active || gesture_.Warp) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(*primary);
    if (!layer) return;
    if (edits_.EditingMask()) {
        BeginMaskStroke(*layer, document, shift);
        return;
    }
    // An adjustment layer holds no pixels and must not be given any.
    if (!layer->IsPixelLayer()) return;
    if (context_.Tool() == CanvasTool::Blur && context_.Settings().BlurMode != BlurToolMode::Blur) {
        BeginWarp(*layer, document);
        return;
    }
    StrokeGesture& stroke = gesture_;
    const bool hasPixels = layer->Image != nullptr;
    stroke.Width = hasPixels ? layer->Image->Width() : edits_.Document()->Width;
    stroke.Height = hasPixels ? layer->Image->Height() : edits_.Document()->Height;
    stroke.Transform = hasPixels ? layer->Transform : Covering(*edits_.Document());
    const Point pixel = LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height);
    if (context_.Tool() == CanvasTool::CloneStamp && alt) {
        stroke.CloneSourcePoint = pixel;
        stroke.CloneOffset.reset();
        context_.Redraw();
        return;
    }
    BrushSettings brush = context_.Settings().Brush.WithMode(CanvasTools::ModeFor(context_.Tool()));
    if (context_.Tool() == CanvasTool::CloneStamp) {
        if (!stroke.CloneSourcePoint || !hasPixels) return;
        PixelSourcePtr sampled;
        if (context_.Settings().CloneSampleAll)
            sampled = std::make_shared<CloneSampling::DocumentSource>(edits_.Document(), stroke.Transform,
                                                                      stroke.Width, stroke.Height);
        else
            sampled = std::make_shared<BufferSource>(layer->Image, false);
        const Point offset = context_.Settings().CloneAligned && stroke.CloneOffset
                                 ? *stroke.CloneOffset
                                 : Difference(*stroke.CloneSourcePoint, pixel);
        stroke.CloneOffset = offset;
        brush = brush.WithCloneFrom(std::make_shared<CloneSource>(std::move(sampled), offset));
    }
    // The stroke is made before the step opens: a stroke that cannot be made leaves no step open.
    auto active = std::make_unique<BrushStroke>(layer->Image, stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    step_.Begin(CanvasTools::Name(context_.Tool()), layer->Id);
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
    context_.Redraw();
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
            const ImageLayerPtr layer = edits_.Document() ? edits_.Document()->Layer(state.LayerId) : nullptr;
            if (layer && stroke->TileCount() > 0) {
                if (context_.Tool() == CanvasTool::Heal)
                    stroke->Heal(static_cast<uint32_t>(context_.Platform().RandomSeed()) & 0x7fffffffu);
                PixelBufferRef committed = stroke->Commit();
                const LayerTransform transform = layer->Image ? layer->Transform : state.Transform;
                ImageLayer changed = layer->WithImage(committed.Detach()).WithTransform(transform);
                step_.Update(
                    std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(changed))));
                context_.Redraw();
            }
            step_.Commit(state.LayerId);
        }
    } catch (...) {
        // The step was opened at the press; it closes on every path, with the document as it stands (a
        // mask stroke closes its own).
        if (!onMask) step_.Commit(state.LayerId);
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
        step_.Commit(state.LayerId);
    } else if (state.Active) {
        std::unique_ptr<BrushStroke> stroke = std::move(state.Active);
        if (state.MaskActive && edits_.Document() && state.MaskLayer)
            step_.Show(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(state.MaskLayer)));
        step_.Commit(state.LayerId);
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
    context_.Redraw();
}

// ---- Strokes on a mask ----

void CanvasStrokes::BeginMaskStroke(const ImageLayer& layer, Point document, bool shift) {
    if (!edits_.Document()) return;
    const bool blur = context_.Tool() == CanvasTool::Blur && context_.Settings().BlurMode == BlurToolMode::Blur;
    if (context_.Tool() != CanvasTool::Brush && context_.Tool() != CanvasTool::Eraser && !blur) return;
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
        brush = context_.Settings().Brush.WithMode(BrushMode::Blur);
    } else {
        // The brush hides (black) and the eraser reveals (white), unless the colours are swapped.
        const uint8_t grey = context_.Settings().MaskColorsSwapped != (context_.Tool() == CanvasTool::Eraser) ? 255 : 0;
        brush = context_.Settings().Brush.WithMode(BrushMode::Paint).WithColor(Rgba{grey, grey, grey, 255});
    }
    PixelBufferRef shown = canvas->Pixels.Get()->CopyRegion(PixelRect{0, 0, stroke.Width, stroke.Height});
    auto active = std::make_unique<BrushStroke>(canvas->Pixels.Get(), stroke.Width, stroke.Height, brush,
                                                Restricted(stroke.Transform));
    // The step opens before the shown coverage replaces the mask, so it begins with the mask as it was.
    step_.Begin(CanvasTools::Name(context_.Tool()), layer.Id);
    stroke.LayerId = layer.Id;
    stroke.MaskActive = true;
    stroke.MaskLayer = edits_.Document()->Layer(layer.Id);
    stroke.MaskBase = std::move(canvas->Pixels);
    stroke.MaskShown = shown.Get();
    // The document shown during the stroke is never recorded, so it borrows the view's one reference.
    step_.Show(std::make_shared<const CanvasDocument>(
        edits_.Document()->Replacing(MaskEditing::WithMask(layer, std::move(shown)))));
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
    context_.Redraw();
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
        if (edits_.Document() && state.MaskLayer) {
            if (stroke.TileCount() == 0) {
                step_.Show(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(state.MaskLayer)));
            } else {
                step_.Show(std::make_shared<const CanvasDocument>(
                    edits_.Document()->Replacing(MaskEditing::WithMask(*state.MaskLayer, stroke.Commit()))));
                context_.Redraw();
            }
            step_.Commit(state.LayerId);
        }
    } catch (...) {
        // The earlier mask goes back, so the shown coverage is in no document when it is released.
        if (edits_.Document() && state.MaskLayer)
            step_.Show(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(state.MaskLayer)));
        step_.Commit(state.LayerId);
        cleanUp();
        throw;
    }
    cleanUp();
}

// ---- Smudge and push ----

void CanvasStrokes::BeginWarp(const ImageLayer& layer, Point document) {
    if (!edits_.Document() || !layer.Image) return;
    StrokeGesture& stroke = gesture_;
    stroke.Width = layer.Image->Width();
    stroke.Height = layer.Image->Height();
    stroke.Transform = layer.Transform;
    auto warp = std::make_unique<WarpStroke>(layer.Image, context_.Settings().BlurMode, context_.Settings().Brush);
    step_.Begin(context_.Settings().BlurMode == BlurToolMode::Smudge ? TextKey::ToolSmudge : TextKey::ToolLiquify, layer.Id);
    stroke.LayerId = layer.Id;
    stroke.Warp = std::move(warp);
    stroke.Start = stroke.Last = document;
    try {
        stroke.Warp->Append(LayerGeometry::ToPixels(stroke.Transform, document, stroke.Width, stroke.Height));
    } catch (...) {
        CancelStroke();
        throw;
    }
    context_.Redraw();
}

void CanvasStrokes::EndWarp() {
    StrokeGesture& state = gesture_;
    if (!state.Warp) return;
    std::unique_ptr<WarpStroke> warp = std::move(state.Warp);
    try {
        if (edits_.Document()) {
            if (const ImageLayerPtr layer = edits_.Document()->Layer(state.LayerId)) {
                const PixelRect touched = warp->Touched();
                if (touched.Width > 0 && touched.Height > 0) {
                    PixelBufferRef warped = warp->Commit(Restricted(state.Transform));
                    // A warped shape layer is plain pixels from now on.
                    ImageLayer changed = layer->WithImage(warped.Detach()).WithShape(std::nullopt);
                    step_.Update(
                        std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(changed))));
                }
            }
        }
        step_.Commit(state.LayerId);
        context_.Redraw();
    } catch (...) {
        step_.Commit(state.LayerId);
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
    if (!state.Active || state.MaskActive || !edits_.Document()) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(state.LayerId);
    if (!layer) return std::nullopt;
    const PixelBufferPtr base = layer->Image ? layer->Image : state.BlankBase.Get();
    if (!base) return std::nullopt;
    return LiveEdit{}.WithLayerId(state.LayerId).WithSource(
        std::make_shared<LayerRaster>(base, state.Active->Patches()));
}

}  // namespace ormolite::shell
