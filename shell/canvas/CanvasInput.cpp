// The input surface of the canvas view: presses, moves and releases dispatched first to the interaction in
// progress and then by tool, the wheel, the canvas keys, navigation (hand, zoom press, eyedropper), typed
// opacity digits, brush size and hardness steps, blend-mode cycling, the right-drag brush adjustment,
// arrow nudges and auto-scroll. The strokes, selections and shapes the presses start are in
// CanvasStrokes.cpp and CanvasSelectionDrags.cpp.
//
// Every handler does nothing without a document. Modifier keys come as arguments where the window has
// them; the press handlers read them from the platform at the moment of the call.
#include "shell/canvas/CanvasInput.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/edit/MaskEditing.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {


// Two digits typed closer together than this make one percentage.
constexpr int64_t DigitWindowMs = 600;
// A zoom press becomes a drag once the pointer has moved this far horizontally.
constexpr double ZoomDragThreshold = 3;
// Auto-scroll acts within this many view points of an edge.
constexpr double AutoScrollMargin = 12;

bool IsArrow(int32_t key) { return key >= VirtualKey::Left && key <= VirtualKey::Down; }

Point ArrowOffset(int32_t key, double step) {
    switch (key) {
        case VirtualKey::Left: return {-step, 0};
        case VirtualKey::Right: return {step, 0};
        case VirtualKey::Up: return {0, -step};
        default: return {0, step};
    }
}

// How fast the picture scrolls for a pointer `v` view points past the auto-scroll margin.
double ScrollSpeed(double v) { return v <= 0 ? 0 : std::min(40.0, 0.4 * v + 2); }

std::optional<CanvasTool> ToolForLetter(int32_t key, CanvasTool current) {
    switch (key) {
        case 'A': return CanvasTool::Idle;
        case 'B': return CanvasTool::Brush;
        case 'C': return CanvasTool::Crop;
        case 'E': return CanvasTool::Eraser;
        case 'G': return CanvasTool::Gradient;
        case 'H': return CanvasTool::Hand;
        case 'I': return CanvasTool::Eyedropper;
        case 'J': return CanvasTool::Heal;
        case 'L': return current == CanvasTool::Lasso ? CanvasTool::PolygonLasso : CanvasTool::Lasso;
        case 'M':
            return current == CanvasTool::RectangleMarquee ? CanvasTool::EllipseMarquee : CanvasTool::RectangleMarquee;
        case 'R': return CanvasTool::Blur;
        case 'S': return CanvasTool::CloneStamp;
        case 'T': return CanvasTool::Text;
        case 'V': return CanvasTool::Move;
        case 'W': return CanvasTool::MagicWand;
        case 'Z': return CanvasTool::Zoom;
        default: return std::nullopt;
    }
}

ShapeKind NextShapeKind(ShapeKind kind) {
    const int32_t count = static_cast<int32_t>(EnumCount<ShapeKind>);
    return static_cast<ShapeKind>((static_cast<int32_t>(kind) + 1) % count);
}

}  // namespace

// ---- Press, move, release ----

void CanvasInput::PointerDown(Point view, bool pan, bool doubleClick) {
    if (!view_.edits_.document_) return;
    NavigationGesture& nav = navigation_;
    nav.LastPointer = view;
    if (pan) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return;
    }
    if (view_.IsFiltering()) return;
    const Point document = view_.edits_.viewport_.DocumentPoint(view, view_.edits_.document_->Size());
    const ModifierKeys keys = view_.platform_->Modifiers();
    if (BeginNavigation(view, document, keys.Alt)) return;
    if (view_.LiquifyPointerDown(view)) return;
    if (view_.MeshPointerDown(view, document)) return;
    if (doubleClick && view_.tool_ == CanvasTool::Move && view_.TextLayerAt(document)) {
        view_.SetTool(CanvasTool::Text);
        if (view_.OpenTextAt(document)) return;
    }
    if (view_.tool_ == CanvasTool::Idle) return;
    if (view_.BeginSelectionDrag(document)) return;
    SelectionGesture& drafts = view_.gestures_.Selection;
    switch (view_.tool_) {
        case CanvasTool::PolygonLasso:
            if (doubleClick && drafts.PolygonCorners && !drafts.PolygonCorners->empty())
                view_.ClosePolygon();
            else
                view_.AddCorner(document);
            return;
        case CanvasTool::Crop: view_.BeginCrop(document, view, keys.Alt); return;
        case CanvasTool::Text: view_.TextClick(document); return;
        case CanvasTool::Brush:
        case CanvasTool::Eraser:
        case CanvasTool::CloneStamp:
        case CanvasTool::Blur:
        case CanvasTool::Heal:
            // A refused press would otherwise do nothing at all: the status bar says why.
            view_.strokes_.paintRefused_ = view_.PaintRefused(keys.Alt).has_value();
            if (view_.strokes_.paintRefused_) view_.Redraw();
            view_.BeginStroke(document, keys.Alt, keys.Shift);
            return;
        case CanvasTool::Gradient: view_.BeginGradient(document); return;
        case CanvasTool::Shape:
            drafts.ShapeAnchor = document;
            drafts.TwoPointDrag = DragPoints{document, document};
            view_.Redraw();
            return;
        case CanvasTool::MagicWand: {
            const auto [add, subtract] = view_.SelectionOperationForHeldKeys();
            view_.Wave(document, add, subtract);
            return;
        }
        case CanvasTool::Move: MoveToolPress(view, document); return;
        default: {
            drafts.MarqueeDrag = DragPoints{document, document};
            if (view_.tool_ == CanvasTool::Lasso)
                drafts.LassoPoints = std::vector<Point>{document};
            else
                drafts.LassoPoints.reset();
            const auto [add, subtract] = view_.SelectionOperationForHeldKeys();
            drafts.MarqueeAdd = add;
            drafts.MarqueeSubtract = subtract;
            drafts.SquareAllowed = !keys.Shift;
            view_.Redraw();
            return;
        }
    }
}

void CanvasInput::MoveToolPress(Point view, Point document) {
    const ModifierKeys keys = view_.platform_->Modifiers();
    if (view_.IsFloating()) {
        const std::optional<LayerTransform> box = view_.Box();
        if (!box) return;
        const auto [hit, handle] = view_.HitHandle(*box, view);
        if (hit && handle == 8) {
            view_.Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
        } else if (hit) {
            view_.Begin(*box,
                        view_.CornerDrag(handle, keys.Control)
                            .value_or(TransformDragMode{TransformDragKind::Resize, handle}),
                        document);
        } else if (box->Contains(document)) {
            view_.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
        }
        return;
    }
    if (view_.edits_.selection_ && view_.edits_.selection_->Contains(document)) {
        view_.gestures_.Selection.PixelMove = DragPoints{document, document};
        view_.gestures_.Selection.PixelMoveDuplicates = keys.Alt;
        return;
    }
    if (view_.settings_.ShowTransformControls) {
        if (const std::optional<LayerTransform> box = view_.Box()) {
            const auto [hit, handle] = view_.HitHandle(*box, view);
            if (hit) {
                if (handle == 8) {
                    view_.Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
                } else {
                    std::optional<TransformDragMode> corner;
                    if (view_.edits_.chosen_.Count() == 1 && !view_.TransformsMask())
                        corner = view_.CornerDrag(handle, keys.Control);
                    view_.Begin(*box, corner.value_or(TransformDragMode{TransformDragKind::Resize, handle}), document);
                }
                return;
            }
        }
    }
    if (view_.TransformsMask()) {
        if (const std::optional<LayerTransform> box = view_.Box(); box && box->Contains(document)) {
            view_.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
            return;
        }
    }
    const ImageLayerPtr layer = view_.settings_.AutoSelect || keys.Control ? Topmost(document) : view_.ActiveLayer();
    view_.Redraw();
    if (!layer) {
        if (!keys.Shift) view_.edits_.chosen_.Clear();
        return;
    }
    if (keys.Shift) {
        if (view_.edits_.chosen_.Contains(layer->Id))
            view_.edits_.chosen_.Remove(layer->Id);
        else
            view_.edits_.chosen_.Add(layer->Id);
    } else if (!view_.edits_.chosen_.Contains(layer->Id)) {
        view_.edits_.chosen_.Assign(std::span<const Guid>(&layer->Id, 1));
    }
    if (view_.edits_.chosen_.Empty()) return;
    if (keys.Alt) view_.Duplicate();
    if (const std::optional<LayerTransform> box = view_.Box())
        view_.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
}

ImageLayerPtr CanvasInput::Topmost(Point document) const {
    if (!view_.edits_.document_) return nullptr;
    for (size_t i = view_.edits_.document_->Layers.Count(); i-- > 0;) {
        const ImageLayerPtr& layer = view_.edits_.document_->Layers[i];
        if (layer->IsVisible && !layer->IsGroup && layer->Image && layer->Transform.Contains(document)) return layer;
    }
    return nullptr;
}

void CanvasInput::PointerMoved(Point view, bool shift, bool alt, bool ctrl) {
    if (!view_.edits_.document_) return;
    NavigationGesture& nav = navigation_;
    if (nav.Panning) {
        view_.edits_.viewport_ =
            view_.edits_.viewport_.Translated(Point{view.X - nav.PanAnchor.X, view.Y - nav.PanAnchor.Y});
        nav.PanAnchor = view;
        view_.Redraw();
        return;
    }
    nav.LastPointer = view;
    const Point document = view_.edits_.viewport_.DocumentPoint(view, view_.edits_.document_->Size());
    if (DragNavigation(view, document)) return;
    if (view_.LiquifyPointerMoved(view)) return;
    if (view_.MeshPointerMoved(document)) return;
    if (view_.CropDragging()) {
        view_.DragCrop(document, alt);
        return;
    }
    SelectionGesture& drafts = view_.gestures_.Selection;
    if (view_.gestures_.Stroke.Active || view_.gestures_.Stroke.Warp) {
        view_.strokes_.StrokeMoved(document, shift);
    } else if (drafts.PixelMove) {
        drafts.PixelMove->Current = document;
    } else if (drafts.TwoPointDrag) {
        // The gradient's press fills TwoPointDrag too; its drag is the gradient code's own.
        if (view_.tool_ == CanvasTool::Gradient) {
            view_.DragGradient(document, shift);
        } else {
            const auto [first, second] = view_.ShapeCorners(drafts.ShapeAnchor, document, shift, alt);
            drafts.TwoPointDrag = DragPoints{first, second};
        }
    } else if (drafts.OutlineDrag) {
        Point offset{document.X - drafts.OutlineDrag->X, document.Y - drafts.OutlineDrag->Y};
        if (shift) {
            if (std::abs(offset.X) >= std::abs(offset.Y))
                offset.Y = 0;
            else
                offset.X = 0;
        }
        if (drafts.OutlineDragStart)
            view_.edits_.selection_ = std::make_shared<const DocumentSelection>(drafts.OutlineDragStart->Transformed(
                [offset](const Point& p) { return Point{p.X + offset.X, p.Y + offset.Y}; }));
    } else if (drafts.MarqueeDrag) {
        view_.selectionDrags_.MarqueeMoved(document, shift);
    } else if (view_.TransformDragging()) {
        view_.DragTransform(document, shift, alt, ctrl);
    } else {
        // Nothing is dragged, but the frame may draw at the pointer (the brush outline, the clone
        // source's preview and crosshair): they follow it, or they would stay where the last stroke ended.
        if (DrawsAtPointer()) view_.Redraw();
        return;
    }
    view_.Redraw();
}

bool CanvasInput::DrawsAtPointer() const {
    return view_.edits_.document_ && view_.pointerInside_ && IsBrushCursorTool(view_.tool_) && view_.ActiveLayer();
}

void CanvasInput::PointerUp() {
    if (!view_.edits_.document_) return;
    navigation_.Panning = false;
    if (view_.IsFiltering()) return;
    if (EndNavigation()) return;
    if (view_.LiquifyPointerUp()) return;
    if (view_.MeshPointerUp()) return;
    if (view_.CropDragging()) {
        view_.EndCropDrag();
        return;
    }
    SelectionGesture& drafts = view_.gestures_.Selection;
    if (view_.gestures_.Stroke.Warp) {
        view_.EndWarp();
    } else if (view_.gestures_.Stroke.Active) {
        view_.EndStroke();
    } else if (drafts.PixelMove) {
        view_.MoveSelected(drafts.PixelMove->Start);
    } else if (drafts.TwoPointDrag) {
        // The gradient's release clears the drag itself (and cancels a click that placed nothing).
        if (view_.tool_ == CanvasTool::Gradient)
            view_.EndGradientDrag();
        else
            view_.EndShape(drafts.TwoPointDrag->Start);
    } else if (drafts.OutlineDrag) {
        drafts.OutlineDrag.reset();
        drafts.OutlineDragStart = nullptr;
        view_.Redraw();
    } else if (drafts.MarqueeDrag) {
        view_.Commit(drafts.MarqueeDrag->Start);
    } else {
        // A transform drag ends (and clears its guides) in its own code.
        view_.EndTransformDrag();
    }
}

// ---- Navigation ----

bool CanvasInput::BeginNavigation(Point view, Point document, bool alt) {
    NavigationGesture& nav = navigation_;
    if (view_.tool_ == CanvasTool::Hand) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return true;
    }
    if (view_.tool_ == CanvasTool::Zoom) {
        BeginZoomClick(view, alt);
        return true;
    }
    if (view_.tool_ == CanvasTool::Eyedropper || (alt && PicksWithAlt())) {
        nav.Sampling = true;
        nav.SampleToBackground = alt && view_.tool_ == CanvasTool::Eyedropper;
        nav.ColorBeforeSample = nav.SampleToBackground ? view_.settings_.BackgroundColor : view_.settings_.Brush.Color;
        Sample(document, view);
        return true;
    }
    return false;
}

void CanvasInput::BeginZoomClick(Point view, bool zoomOut) {
    if (!view_.edits_.document_) return;
    NavigationGesture& nav = navigation_;
    nav.LastPointer = view;
    nav.ZoomDragStart = view;
    nav.ZoomDragStartZoom = view_.edits_.viewport_.Zoom;
    nav.ZoomDragMoved = false;
    nav.ZoomOut = zoomOut;
}

bool CanvasInput::DragNavigation(Point view, Point document) {
    NavigationGesture& nav = navigation_;
    if (nav.Sampling) {
        Sample(document, view);
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const double dx = view.X - nav.ZoomDragStart->X;
    if (!nav.ZoomDragMoved && std::abs(dx) >= ZoomDragThreshold) nav.ZoomDragMoved = true;
    if (nav.ZoomDragMoved)
        view_.edits_.viewport_ = view_.edits_.viewport_.ZoomedTo(nav.ZoomDragStartZoom * std::pow(2.0, dx / 100),
                                                                 *nav.ZoomDragStart, view_.edits_.document_->Size());
    view_.Redraw();
    return true;
}

bool CanvasInput::EndNavigation() {
    NavigationGesture& nav = navigation_;
    if (nav.Sampling) {
        nav.Sampling = false;
        nav.SampleRingAt.reset();
        view_.Redraw();
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const Point anchor = *nav.ZoomDragStart;
    nav.ZoomDragStart.reset();
    if (!nav.ZoomDragMoved)
        view_.edits_.viewport_ = view_.edits_.viewport_.ZoomedTo(
            view_.edits_.viewport_.Zoom * (nav.ZoomOut ? 0.5 : 2.0), anchor, view_.edits_.document_->Size());
    nav.ZoomDragMoved = false;
    view_.Redraw();
    return true;
}

void CanvasInput::Sample(Point document, Point view) {
    NavigationGesture& nav = navigation_;
    nav.SampleRingAt = view;
    view_.Redraw();
    if (view_.EditingMask()) return;
    const std::optional<std::array<double, 3>> colour = view_.CompositeColour(document);
    if (!colour) return;
    const auto channel = [](double c) {
        return ClampToByte(ToInt32(RoundHalfEven(c * 255)));
    };
    const Rgba picked{channel((*colour)[0]), channel((*colour)[1]), channel((*colour)[2]), 255};
    if (nav.SampleToBackground)
        view_.SetBackgroundColor(picked);
    else
        view_.SetForegroundColor(picked);
}

bool CanvasInput::PicksWithAlt() const noexcept {
    return view_.tool_ == CanvasTool::Brush || view_.tool_ == CanvasTool::Heal || view_.tool_ == CanvasTool::Gradient;
}

// ---- Wheel and zoom ----

void CanvasInput::Wheel(Point view, double notches, bool shift, bool ctrl) {
    if (!view_.edits_.document_) return;
    if (ctrl)
        view_.edits_.viewport_ = view_.edits_.viewport_.Translated(Point{64 * notches, 0});
    else if (shift)
        view_.edits_.viewport_ = view_.edits_.viewport_.Translated(Point{0, 64 * notches});
    else
        view_.edits_.viewport_ = view_.edits_.viewport_.ZoomedTo(view_.edits_.viewport_.Zoom * std::pow(1.2, notches),
                                                                 view, view_.edits_.document_->Size());
    view_.Redraw();
}

void CanvasInput::SetZoomPercent(double percent) {
    if (!view_.edits_.document_ || !std::isfinite(percent)) return;
    view_.edits_.viewport_ =
        view_.edits_.viewport_.ZoomedTo(percent / 100, view_.edits_.viewport_.Center(), view_.edits_.document_->Size());
    view_.Redraw();
}

// ---- Keys ----

bool CanvasInput::DraftKey(int32_t key) {
    if (view_.gestures_.Stroke.Active || view_.gestures_.Stroke.Warp) {
        if (key == VirtualKey::Escape) view_.CancelStroke();
        return true;
    }
    std::optional<std::vector<Point>>& corners = view_.gestures_.Selection.PolygonCorners;
    if (corners) {
        if (key == VirtualKey::Backspace || key == VirtualKey::Delete) {
            if (!corners->empty()) corners->pop_back();
            if (corners->empty()) corners.reset();
        } else if (key == VirtualKey::Escape) {
            corners.reset();
        } else {
            return false;
        }
        view_.Redraw();
        return true;
    }
    return false;
}

bool CanvasInput::Key(int32_t key, bool ctrl, bool shift, bool alt) {
    if (view_.work_.WorkKey(key)) return true;
    if (!view_.edits_.document_) return false;
    if (view_.FilterKey(key, ctrl)) {
        view_.Redraw();
        return true;
    }
    if (DraftKey(key)) return true;
    if (view_.LiquifyKey(key) || view_.MeshKey(key)) {
        view_.Redraw();
        return true;
    }
    const bool floating = view_.IsFloating();
    if ((key == VirtualKey::Enter || key == VirtualKey::Escape) && !floating && view_.settings_.HandleMode != TransformHandleMode::Free) {
        view_.settings_.HandleMode = TransformHandleMode::Free;
        view_.Redraw();
        return true;
    }
    if (key == VirtualKey::Escape && view_.tool_ == CanvasTool::Shape && view_.gestures_.Selection.TwoPointDrag) {
        view_.gestures_.Selection.TwoPointDrag.reset();
        view_.Redraw();
        return true;
    }
    if (view_.HasPendingGradient() && (key == VirtualKey::Enter || key == VirtualKey::Escape)) {
        if (key == VirtualKey::Enter)
            view_.CommitGradient();
        else
            view_.CancelGradient();
        return true;
    }
    if (floating) {
        if (key == VirtualKey::Enter) {
            view_.CommitFloating();
            return true;
        }
        if (key == VirtualKey::Escape) {
            view_.CancelFloating();
            return true;
        }
        if (!IsArrow(key)) view_.CommitFloating();
    }

    bool taken = true;
    const bool brushTool = IsBrushCursorTool(view_.tool_);
    if (key == VirtualKey::Enter) {
        if (view_.gestures_.Selection.PolygonCorners)
            view_.ClosePolygon();
        else if (view_.tool_ == CanvasTool::Crop)
            view_.ApplyCrop();
        else
            taken = false;
    } else if (key == VirtualKey::Escape) {
        if (view_.tool_ == CanvasTool::Crop && view_.CropFrame())
            view_.CancelCrop();
        else
            taken = false;
    } else if (IsArrow(key)) {
        if (alt) {
            taken = false;
        } else {
            const double step = shift ? 10 : 1;
            if (!(!view_.IsFloating() && view_.NudgeSelection(key, ctrl, step))) {
                if (view_.tool_ == CanvasTool::Move && !ctrl)
                    Nudge(key, step);
                else
                    taken = false;
            }
        }
    } else if ((key >= '0' && key <= '9') || (key >= 96 && key <= 105)) {
        if (!ctrl && !shift && !alt && UsesOpacityKeys())
            TypeOpacityDigit(key >= 96 ? key - 96 : key - '0', view_.platform_->Milliseconds());
        else
            taken = false;
    } else if ((key == VirtualKey::Equals || key == VirtualKey::KeypadPlus || key == VirtualKey::Minus || key == VirtualKey::KeypadMinus)) {
        if (shift && !ctrl)
            CycleBlendMode(key == VirtualKey::Equals || key == VirtualKey::KeypadPlus ? 1 : -1);
        else
            taken = false;
    } else if (key == VirtualKey::OpenBracket || key == VirtualKey::CloseBracket) {
        if (brushTool && !view_.gestures_.Stroke.Active && !view_.gestures_.Stroke.Warp) {
            const bool up = key == VirtualKey::CloseBracket;
            if (shift)
                view_.settings_.Brush = view_.settings_.Brush.WithHardness(SteppedHardness(view_.settings_.Brush.Hardness, up));
            else
                view_.settings_.Brush = view_.settings_.Brush.WithDiameter(SteppedDiameter(view_.settings_.Brush.Diameter, up));
        } else {
            taken = false;
        }
    } else if (ctrl) {
        taken = false;
    } else if (key == 'D') {
        view_.DefaultColors();
    } else if (key == 'X') {
        view_.SwapColors();
    } else if (key == 'U') {
        if (shift && view_.tool_ == CanvasTool::Shape)
            view_.settings_.Shape = view_.settings_.Shape.WithKind(NextShapeKind(view_.settings_.Shape.Kind));
        else
            view_.tool_ = CanvasTool::Shape;
    } else if (const std::optional<CanvasTool> tool = ToolForLetter(key, view_.tool_)) {
        view_.tool_ = *tool;
    } else {
        taken = false;
    }
    if (!taken) return false;
    view_.Redraw();
    if (view_.tool_ != CanvasTool::Crop) view_.crop_.DropCropFrame();
    if (view_.tool_ != CanvasTool::Move) {
        view_.CommitMeshWarp();
        view_.settings_.HandleMode = TransformHandleMode::Free;
    }
    return true;
}

void CanvasInput::Nudge(int32_t key, double step) {
    if (!view_.edits_.document_ || view_.edits_.chosen_.Empty()) return;
    const Point offset = ArrowOffset(key, step);
    const auto moved = [&](const Point& origin) { return Point{origin.X + offset.X, origin.Y + offset.Y}; };
    const ImageLayerPtr active = view_.ActiveLayer();
    std::optional<LayerTransform> placement;
    if (view_.TransformsMask() && active) placement = MaskEditing::PlacementOf(*active);
    if (placement) {
        view_.edits_.history_->Begin(TextKey::HistoryTransformMask, view_.edits_.document_, view_.Primary());
        const ImageLayer changed =
            MaskEditing::WithMaskPlacement(*active, placement->WithOrigin(moved(placement->Origin)));
        view_.edits_.Replace(std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(changed)));
        view_.edits_.history_->End(view_.edits_.document_, view_.Primary());
        view_.Redraw();
        return;
    }
    view_.edits_.history_->Begin(TextKey::HistoryMoveLayer, view_.edits_.document_, view_.Primary());
    CanvasDocument changed = *view_.edits_.document_;
    for (const Guid& id : view_.edits_.chosen_.Members()) {
        const ImageLayerPtr layer = changed.Layer(id);
        if (!layer) continue;
        const LayerTransform transform = layer->Transform.WithOrigin(moved(layer->Transform.Origin));
        if (!transform.IsValid()) continue;
        changed = changed.Replacing(MaskEditing::WithTransform(*layer, transform));
    }
    view_.edits_.Replace(std::make_shared<const CanvasDocument>(std::move(changed)));
    view_.edits_.history_->End(view_.edits_.document_, view_.Primary());
    view_.Redraw();
}

// ---- Opacity digits, brush steps, blend modes ----

bool CanvasInput::UsesOpacityKeys() const noexcept {
    return view_.tool_ == CanvasTool::Move || view_.tool_ == CanvasTool::Gradient || IsBrushCursorTool(view_.tool_);
}

void CanvasInput::TypeOpacityDigit(int32_t digit, int64_t milliseconds) {
    if (digit < 0 || digit > 9 || !UsesOpacityKeys() || view_.gestures_.Stroke.Active ||
        view_.gestures_.Stroke.Warp) return;
    std::optional<std::pair<int64_t, int32_t>>& first = navigation_.FirstDigit;
    int32_t percent;
    if (first && milliseconds - first->first < DigitWindowMs) {
        percent = std::max(1, 10 * first->second + digit);
        first.reset();
    } else {
        first = std::pair{milliseconds, digit};
        percent = digit == 0 ? 100 : digit * 10;
    }
    const double opacity = percent / 100.0;
    if (view_.tool_ == CanvasTool::Gradient) {
        view_.SetGradient(view_.settings_.Gradient.WithOpacity(opacity));
    } else if (view_.tool_ == CanvasTool::Move) {
        SetChosenOpacity(opacity);
    } else {
        view_.settings_.Brush = view_.settings_.Brush.WithOpacity(opacity);
        view_.Redraw();
    }
}

void CanvasInput::SetChosenOpacity(double opacity) {
    if (!view_.edits_.document_) return;
    bool differs = false;
    for (const Guid& id : view_.edits_.chosen_.Members())
        if (const ImageLayerPtr layer = view_.edits_.document_->Layer(id);
            layer && !DoubleEquals(layer->Opacity, opacity))
            differs = true;
    if (!differs) return;
    view_.BeginOpacity();
    view_.SetOpacity(opacity);
    view_.EndOpacity();
}

double CanvasInput::SteppedDiameter(double diameter, bool up) {
    const double stepped = up ? std::max(RoundHalfEven(diameter * 1.2), diameter + 1)
                              : std::min(RoundHalfEven(diameter / 1.2), diameter - 1);
    return std::clamp(stepped, 1.0, 2000.0);
}

double CanvasInput::SteppedHardness(double hardness, bool up) {
    const double quarter = up ? std::floor(4 * hardness + 0.001) + 1 : std::ceil(4 * hardness - 0.001) - 1;
    if (quarter < 0) return 0;
    if (quarter > 4) return 1;
    return quarter * 0.25;
}

void CanvasInput::CycleBlendMode(int32_t step) {
    const ImageLayerPtr active = view_.ActiveLayer();
    if (!active) return;
    constexpr int32_t count = LayerBlendModeCount;
    const int32_t index = ((step + static_cast<int32_t>(active->BlendMode)) % count + count) % count;
    view_.SetBlendMode(static_cast<LayerBlendMode>(index));
}

// ---- Right-drag brush adjustment ----

bool CanvasInput::BeginBrushAdjust(Point view) {
    if (!view_.edits_.document_ || !IsBrushCursorTool(view_.tool_) || view_.IsFiltering() ||
        view_.gestures_.Stroke.Active || view_.gestures_.Stroke.Warp)
        return false;
    navigation_.BrushAdjustStart = view;
    navigation_.BrushAdjustSettings = view_.settings_.Brush;
    return true;
}

void CanvasInput::DragBrushAdjust(Point view, bool shift) {
    NavigationGesture& nav = navigation_;
    if (!nav.BrushAdjustStart) return;
    const double dx = view.X - nav.BrushAdjustStart->X;
    const BrushSettings& start = nav.BrushAdjustSettings;
    if (shift) {
        view_.settings_.Brush = start.WithHardness(std::clamp(start.Hardness + dx / 200, 0.0, 1.0));
    } else {
        const double scale = std::max(0.0001, view_.edits_.viewport_.PointsPerPixel());
        view_.settings_.Brush = start.WithDiameter(std::clamp(RoundHalfEven(start.Diameter + 2 * dx / scale), 1.0,
                                                              2000.0));
    }
    view_.Redraw();
}

void CanvasInput::EndBrushAdjust() { navigation_.BrushAdjustStart.reset(); }

void CanvasInput::CancelBrushAdjust() {
    NavigationGesture& nav = navigation_;
    if (!nav.BrushAdjustStart) return;
    view_.settings_.Brush = nav.BrushAdjustSettings;
    nav.BrushAdjustStart.reset();
    view_.Redraw();
}

// ---- Auto-scroll ----

bool CanvasInput::AutoScrolls() const {
    const SelectionGesture& drafts = view_.gestures_.Selection;
    return view_.CropDragging() || drafts.PixelMove || view_.TransformDragging() || drafts.OutlineDrag ||
           (drafts.MarqueeDrag && !drafts.LassoPoints);
}

Point CanvasInput::AutoScrollDelta(Point view) const {
    const double width = view_.edits_.viewport_.ViewSize.Width, height = view_.edits_.viewport_.ViewSize.Height;
    return {ScrollSpeed(AutoScrollMargin - view.X) - ScrollSpeed(view.X - (width - AutoScrollMargin)),
            ScrollSpeed(AutoScrollMargin - view.Y) - ScrollSpeed(view.Y - (height - AutoScrollMargin))};
}

bool CanvasInput::WantsAutoScroll() const {
    if (!view_.edits_.document_) return false;
    if (view_.LiquifyHolding()) return true;
    if (!AutoScrolls()) return false;
    const Point delta = AutoScrollDelta(navigation_.LastPointer);
    return delta.X != 0 || delta.Y != 0;
}

bool CanvasInput::AutoScrollTick(bool shift, bool alt, bool ctrl) {
    if (!WantsAutoScroll()) return false;
    if (view_.LiquifyHolding()) {
        view_.LiquifyTick();
        return true;
    }
    const Point pointer = navigation_.LastPointer;
    view_.edits_.viewport_ = view_.edits_.viewport_.Translated(AutoScrollDelta(pointer));
    PointerMoved(pointer, shift, alt, ctrl);
    view_.Redraw();
    return true;
}

// ---- Names ----

TextKey CanvasInput::Name(CanvasTool tool) noexcept {
    switch (tool) {
        case CanvasTool::Idle: return TextKey::ToolIdle;
        case CanvasTool::Move: return TextKey::ToolMove;
        case CanvasTool::RectangleMarquee: return TextKey::ToolRectangleMarquee;
        case CanvasTool::EllipseMarquee: return TextKey::ToolEllipseMarquee;
        case CanvasTool::Lasso: return TextKey::ToolLasso;
        case CanvasTool::PolygonLasso: return TextKey::ToolPolygonLasso;
        case CanvasTool::Brush: return TextKey::ToolBrush;
        case CanvasTool::Eraser: return TextKey::ToolEraser;
        case CanvasTool::CloneStamp: return TextKey::ToolCloneStamp;
        case CanvasTool::Blur: return TextKey::ToolBlur;
        case CanvasTool::Heal: return TextKey::ToolHeal;
        case CanvasTool::MagicWand: return TextKey::ToolMagicWand;
        case CanvasTool::Gradient: return TextKey::ToolGradient;
        case CanvasTool::Shape: return TextKey::ToolShape;
        case CanvasTool::Text: return TextKey::ToolText;
        case CanvasTool::Crop: return TextKey::ToolCrop;
        case CanvasTool::Eyedropper: return TextKey::ToolEyedropper;
        case CanvasTool::Hand: return TextKey::ToolHand;
        case CanvasTool::Zoom: return TextKey::ToolZoom;
    }
    return TextKey::HistoryEdit;
}

void CanvasInput::EndInputGestures() {
    view_.CancelStroke();
    view_.gestures_.Selection = SelectionGesture{};
    NavigationGesture& nav = view_.gestures_.Navigation;
    nav.Panning = false;
    nav.Sampling = false;
    nav.SampleRingAt.reset();
    nav.ZoomDragStart.reset();
    nav.ZoomDragMoved = false;
    // A clone source and a stroke's end are points in the pixels of a layer of the document left behind.
    view_.gestures_.Stroke.CloneSourcePoint.reset();
    view_.gestures_.Stroke.CloneOffset.reset();
    view_.gestures_.Stroke.PreviousEnd.reset();
    view_.gestures_.Stroke.PreviousLayer.reset();
}

}  // namespace ormolite::shell
