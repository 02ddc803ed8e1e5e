// The input surface of the canvas view: presses, moves and releases dispatched first to the interaction in
// progress and then by tool, the wheel, the canvas keys, navigation (hand, zoom press, eyedropper), typed
// opacity digits, brush size and hardness steps, blend-mode cycling, the right-drag brush adjustment,
// arrow nudges and auto-scroll. The strokes, selections and shapes the presses start are in
// CanvasStrokes.cpp and CanvasSelectionDrags.cpp.
//
// Every handler does nothing without a document. Modifier keys come as arguments where the window has
// them; the press handlers read them from the platform at the moment of the call.
#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/edit/MaskEditing.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// Windows virtual-key codes of the keys the canvas handles.
constexpr int32_t KeyBackspace = 8;
constexpr int32_t KeyEnter = 13;
constexpr int32_t KeyEscape = 27;
constexpr int32_t KeyLeft = 37;
constexpr int32_t KeyUp = 38;
constexpr int32_t KeyRight = 39;
constexpr int32_t KeyDown = 40;
constexpr int32_t KeyDelete = 46;
constexpr int32_t KeyNumpadPlus = 107;
constexpr int32_t KeyNumpadMinus = 109;
constexpr int32_t KeyPlus = 187;
constexpr int32_t KeyMinus = 189;
constexpr int32_t KeyOpenBracket = 219;
constexpr int32_t KeyCloseBracket = 221;

// Two digits typed closer together than this make one percentage.
constexpr int64_t DigitWindowMs = 600;
// A zoom press becomes a drag once the pointer has moved this far horizontally.
constexpr double ZoomDragThreshold = 3;
// Auto-scroll acts within this many view points of an edge.
constexpr double AutoScrollMargin = 12;

bool IsArrow(int32_t key) { return key >= KeyLeft && key <= KeyDown; }

Point ArrowOffset(int32_t key, double step) {
    switch (key) {
        case KeyLeft: return {-step, 0};
        case KeyRight: return {step, 0};
        case KeyUp: return {0, -step};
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

void CanvasView::PointerDown(Point view, bool pan, bool doubleClick) {
    if (!document_) return;
    NavigationGesture& nav = gestures_.Navigation;
    nav.LastPointer = view;
    if (pan) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return;
    }
    if (IsFiltering()) return;
    const Point document = viewport_.DocumentPoint(view, document_->Size());
    const ModifierKeys keys = platform_->Modifiers();
    if (BeginNavigation(view, document, keys.Alt)) return;
    if (LiquifyPointerDown(view)) return;
    if (MeshPointerDown(view, document)) return;
    if (doubleClick && tool_ == CanvasTool::Move && TextLayerAt(document)) {
        SetTool(CanvasTool::Text);
        if (OpenTextAt(document)) return;
    }
    if (tool_ == CanvasTool::Idle) return;
    if (BeginSelectionDrag(document)) return;
    SelectionGesture& drafts = gestures_.Selection;
    switch (tool_) {
        case CanvasTool::PolygonLasso:
            if (doubleClick && drafts.PolygonCorners && !drafts.PolygonCorners->empty())
                ClosePolygon();
            else
                AddCorner(document);
            return;
        case CanvasTool::Crop: BeginCrop(document, view, keys.Alt); return;
        case CanvasTool::Text: TextClick(document); return;
        case CanvasTool::Brush:
        case CanvasTool::Eraser:
        case CanvasTool::CloneStamp:
        case CanvasTool::Blur:
        case CanvasTool::Heal:
            // A refused press would otherwise do nothing at all: the status bar says why.
            strokes_.paintRefused_ = PaintRefused(keys.Alt).has_value();
            if (strokes_.paintRefused_) Redraw();
            BeginStroke(document, keys.Alt, keys.Shift);
            return;
        case CanvasTool::Gradient: BeginGradient(document); return;
        case CanvasTool::Shape:
            drafts.ShapeAnchor = document;
            drafts.TwoPointDrag = DragPoints{document, document};
            Redraw();
            return;
        case CanvasTool::MagicWand: {
            const auto [add, subtract] = SelectionOperationForHeldKeys();
            Wave(document, add, subtract);
            return;
        }
        case CanvasTool::Move: MoveToolPress(view, document); return;
        default: {
            drafts.MarqueeDrag = DragPoints{document, document};
            if (tool_ == CanvasTool::Lasso)
                drafts.LassoPoints = std::vector<Point>{document};
            else
                drafts.LassoPoints.reset();
            const auto [add, subtract] = SelectionOperationForHeldKeys();
            drafts.MarqueeAdd = add;
            drafts.MarqueeSubtract = subtract;
            drafts.SquareAllowed = !keys.Shift;
            Redraw();
            return;
        }
    }
}

void CanvasView::MoveToolPress(Point view, Point document) {
    const ModifierKeys keys = platform_->Modifiers();
    if (IsFloating()) {
        const std::optional<LayerTransform> box = Box();
        if (!box) return;
        const auto [hit, handle] = HitHandle(*box, view);
        if (hit && handle == 8) {
            Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
        } else if (hit) {
            Begin(*box, CornerDrag(handle, keys.Control).value_or(TransformDragMode{TransformDragKind::Resize, handle}),
                  document);
        } else if (box->Contains(document)) {
            Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
        }
        return;
    }
    if (selection_ && selection_->Contains(document)) {
        gestures_.Selection.PixelMove = DragPoints{document, document};
        gestures_.Selection.PixelMoveDuplicates = keys.Alt;
        return;
    }
    if (settings_.ShowTransformControls) {
        if (const std::optional<LayerTransform> box = Box()) {
            const auto [hit, handle] = HitHandle(*box, view);
            if (hit) {
                if (handle == 8) {
                    Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
                } else {
                    std::optional<TransformDragMode> corner;
                    if (chosen_.Count() == 1 && !TransformsMask()) corner = CornerDrag(handle, keys.Control);
                    Begin(*box, corner.value_or(TransformDragMode{TransformDragKind::Resize, handle}), document);
                }
                return;
            }
        }
    }
    if (TransformsMask()) {
        if (const std::optional<LayerTransform> box = Box(); box && box->Contains(document)) {
            Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
            return;
        }
    }
    const ImageLayerPtr layer = settings_.AutoSelect || keys.Control ? Topmost(document) : ActiveLayer();
    Redraw();
    if (!layer) {
        if (!keys.Shift) chosen_.Clear();
        return;
    }
    if (keys.Shift) {
        if (chosen_.Contains(layer->Id))
            chosen_.Remove(layer->Id);
        else
            chosen_.Add(layer->Id);
    } else if (!chosen_.Contains(layer->Id)) {
        chosen_.Assign(std::span<const Guid>(&layer->Id, 1));
    }
    if (chosen_.Empty()) return;
    if (keys.Alt) Duplicate();
    if (const std::optional<LayerTransform> box = Box())
        Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
}

ImageLayerPtr CanvasView::Topmost(Point document) const {
    if (!document_) return nullptr;
    for (size_t i = document_->Layers.Count(); i-- > 0;) {
        const ImageLayerPtr& layer = document_->Layers[i];
        if (layer->IsVisible && !layer->IsGroup && layer->Image && layer->Transform.Contains(document)) return layer;
    }
    return nullptr;
}

void CanvasView::PointerMoved(Point view, bool shift, bool alt, bool ctrl) {
    if (!document_) return;
    NavigationGesture& nav = gestures_.Navigation;
    if (nav.Panning) {
        viewport_ = viewport_.Translated(Point{view.X - nav.PanAnchor.X, view.Y - nav.PanAnchor.Y});
        nav.PanAnchor = view;
        Redraw();
        return;
    }
    nav.LastPointer = view;
    const Point document = viewport_.DocumentPoint(view, document_->Size());
    if (DragNavigation(view, document)) return;
    if (LiquifyPointerMoved(view)) return;
    if (MeshPointerMoved(document)) return;
    if (CropDragging()) {
        DragCrop(document, alt);
        return;
    }
    SelectionGesture& drafts = gestures_.Selection;
    if (gestures_.Stroke.Active || gestures_.Stroke.Warp) {
        strokes_.StrokeMoved(document, shift);
    } else if (drafts.PixelMove) {
        drafts.PixelMove->Current = document;
    } else if (drafts.TwoPointDrag) {
        // The gradient's press fills TwoPointDrag too; its drag is the gradient code's own.
        if (tool_ == CanvasTool::Gradient) {
            DragGradient(document, shift);
        } else {
            const auto [first, second] = ShapeCorners(drafts.ShapeAnchor, document, shift, alt);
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
            selection_ = std::make_shared<const DocumentSelection>(drafts.OutlineDragStart->Transformed(
                [offset](const Point& p) { return Point{p.X + offset.X, p.Y + offset.Y}; }));
    } else if (drafts.MarqueeDrag) {
        MarqueeMoved(document, shift);
    } else if (TransformDragging()) {
        DragTransform(document, shift, alt, ctrl);
    } else {
        // Nothing is dragged, but the frame may draw at the pointer (the brush outline, the clone
        // source's preview and crosshair): they follow it, or they would stay where the last stroke ended.
        if (DrawsAtPointer()) Redraw();
        return;
    }
    Redraw();
}

bool CanvasView::DrawsAtPointer() const {
    return document_ && pointerInside_ && IsBrushCursorTool(tool_) && ActiveLayer();
}

void CanvasView::PointerUp() {
    if (!document_) return;
    gestures_.Navigation.Panning = false;
    if (IsFiltering()) return;
    if (EndNavigation()) return;
    if (LiquifyPointerUp()) return;
    if (MeshPointerUp()) return;
    if (CropDragging()) {
        EndCropDrag();
        return;
    }
    SelectionGesture& drafts = gestures_.Selection;
    if (gestures_.Stroke.Warp) {
        EndWarp();
    } else if (gestures_.Stroke.Active) {
        EndStroke();
    } else if (drafts.PixelMove) {
        MoveSelected(drafts.PixelMove->Start);
    } else if (drafts.TwoPointDrag) {
        // The gradient's release clears the drag itself (and cancels a click that placed nothing).
        if (tool_ == CanvasTool::Gradient)
            EndGradientDrag();
        else
            EndShape(drafts.TwoPointDrag->Start);
    } else if (drafts.OutlineDrag) {
        drafts.OutlineDrag.reset();
        drafts.OutlineDragStart = nullptr;
        Redraw();
    } else if (drafts.MarqueeDrag) {
        Commit(drafts.MarqueeDrag->Start);
    } else {
        // A transform drag ends (and clears its guides) in its own code.
        EndTransformDrag();
    }
}

// ---- Navigation ----

bool CanvasView::BeginNavigation(Point view, Point document, bool alt) {
    NavigationGesture& nav = gestures_.Navigation;
    if (tool_ == CanvasTool::Hand) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return true;
    }
    if (tool_ == CanvasTool::Zoom) {
        BeginZoomClick(view, alt);
        return true;
    }
    if (tool_ == CanvasTool::Eyedropper || (alt && PicksWithAlt())) {
        nav.Sampling = true;
        nav.SampleToBackground = alt && tool_ == CanvasTool::Eyedropper;
        nav.ColorBeforeSample = nav.SampleToBackground ? settings_.BackgroundColor : settings_.Brush.Color;
        Sample(document, view);
        return true;
    }
    return false;
}

void CanvasView::BeginZoomClick(Point view, bool zoomOut) {
    if (!document_) return;
    NavigationGesture& nav = gestures_.Navigation;
    nav.LastPointer = view;
    nav.ZoomDragStart = view;
    nav.ZoomDragStartZoom = viewport_.Zoom;
    nav.ZoomDragMoved = false;
    nav.ZoomOut = zoomOut;
}

bool CanvasView::DragNavigation(Point view, Point document) {
    NavigationGesture& nav = gestures_.Navigation;
    if (nav.Sampling) {
        Sample(document, view);
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const double dx = view.X - nav.ZoomDragStart->X;
    if (!nav.ZoomDragMoved && std::abs(dx) >= ZoomDragThreshold) nav.ZoomDragMoved = true;
    if (nav.ZoomDragMoved)
        viewport_ = viewport_.ZoomedTo(nav.ZoomDragStartZoom * std::pow(2.0, dx / 100), *nav.ZoomDragStart,
                                       document_->Size());
    Redraw();
    return true;
}

bool CanvasView::EndNavigation() {
    NavigationGesture& nav = gestures_.Navigation;
    if (nav.Sampling) {
        nav.Sampling = false;
        nav.SampleRingAt.reset();
        Redraw();
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const Point anchor = *nav.ZoomDragStart;
    nav.ZoomDragStart.reset();
    if (!nav.ZoomDragMoved)
        viewport_ = viewport_.ZoomedTo(viewport_.Zoom * (nav.ZoomOut ? 0.5 : 2.0), anchor, document_->Size());
    nav.ZoomDragMoved = false;
    Redraw();
    return true;
}

void CanvasView::Sample(Point document, Point view) {
    NavigationGesture& nav = gestures_.Navigation;
    nav.SampleRingAt = view;
    Redraw();
    if (EditingMask()) return;
    const std::optional<std::array<double, 3>> colour = CompositeColour(document);
    if (!colour) return;
    const auto channel = [](double c) {
        return ClampToByte(ToInt32(RoundHalfEven(c * 255)));
    };
    const Rgba picked{channel((*colour)[0]), channel((*colour)[1]), channel((*colour)[2]), 255};
    if (nav.SampleToBackground)
        SetBackgroundColor(picked);
    else
        SetForegroundColor(picked);
}

bool CanvasView::PicksWithAlt() const noexcept {
    return tool_ == CanvasTool::Brush || tool_ == CanvasTool::Heal || tool_ == CanvasTool::Gradient;
}

// ---- Wheel and zoom ----

void CanvasView::Wheel(Point view, double notches, bool shift, bool ctrl) {
    if (!document_) return;
    if (ctrl)
        viewport_ = viewport_.Translated(Point{64 * notches, 0});
    else if (shift)
        viewport_ = viewport_.Translated(Point{0, 64 * notches});
    else
        viewport_ = viewport_.ZoomedTo(viewport_.Zoom * std::pow(1.2, notches), view, document_->Size());
    Redraw();
}

void CanvasView::SetZoomPercent(double percent) {
    if (!document_ || !std::isfinite(percent)) return;
    viewport_ = viewport_.ZoomedTo(percent / 100, viewport_.Center(), document_->Size());
    Redraw();
}

// ---- Keys ----

bool CanvasView::DraftKey(int32_t key) {
    if (gestures_.Stroke.Active || gestures_.Stroke.Warp) {
        if (key == KeyEscape) CancelStroke();
        return true;
    }
    std::optional<std::vector<Point>>& corners = gestures_.Selection.PolygonCorners;
    if (corners) {
        if (key == KeyBackspace || key == KeyDelete) {
            if (!corners->empty()) corners->pop_back();
            if (corners->empty()) corners.reset();
        } else if (key == KeyEscape) {
            corners.reset();
        } else {
            return false;
        }
        Redraw();
        return true;
    }
    return false;
}

bool CanvasView::Key(int32_t key, bool ctrl, bool shift, bool alt) {
    if (!document_) return false;
    if (FilterKey(key, ctrl)) {
        Redraw();
        return true;
    }
    if (DraftKey(key)) return true;
    if (LiquifyKey(key) || MeshKey(key)) {
        Redraw();
        return true;
    }
    const bool floating = IsFloating();
    if ((key == KeyEnter || key == KeyEscape) && !floating && settings_.HandleMode != TransformHandleMode::Free) {
        settings_.HandleMode = TransformHandleMode::Free;
        Redraw();
        return true;
    }
    if (key == KeyEscape && tool_ == CanvasTool::Shape && gestures_.Selection.TwoPointDrag) {
        gestures_.Selection.TwoPointDrag.reset();
        Redraw();
        return true;
    }
    if (HasPendingGradient() && (key == KeyEnter || key == KeyEscape)) {
        if (key == KeyEnter)
            CommitGradient();
        else
            CancelGradient();
        return true;
    }
    if (floating) {
        if (key == KeyEnter) {
            CommitFloating();
            return true;
        }
        if (key == KeyEscape) {
            CancelFloating();
            return true;
        }
        if (!IsArrow(key)) CommitFloating();
    }

    bool taken = true;
    const bool brushTool = IsBrushCursorTool(tool_);
    if (key == KeyEnter) {
        if (gestures_.Selection.PolygonCorners)
            ClosePolygon();
        else if (tool_ == CanvasTool::Crop)
            ApplyCrop();
        else
            taken = false;
    } else if (key == KeyEscape) {
        if (tool_ == CanvasTool::Crop && CropFrame())
            CancelCrop();
        else
            taken = false;
    } else if (IsArrow(key)) {
        if (alt) {
            taken = false;
        } else {
            const double step = shift ? 10 : 1;
            if (!(!IsFloating() && NudgeSelection(key, ctrl, step))) {
                if (tool_ == CanvasTool::Move && !ctrl)
                    Nudge(key, step);
                else
                    taken = false;
            }
        }
    } else if ((key >= '0' && key <= '9') || (key >= 96 && key <= 105)) {
        if (!ctrl && !shift && !alt && UsesOpacityKeys())
            TypeOpacityDigit(key >= 96 ? key - 96 : key - '0', platform_->Milliseconds());
        else
            taken = false;
    } else if ((key == KeyPlus || key == KeyNumpadPlus || key == KeyMinus || key == KeyNumpadMinus)) {
        if (shift && !ctrl)
            CycleBlendMode(key == KeyPlus || key == KeyNumpadPlus ? 1 : -1);
        else
            taken = false;
    } else if (key == KeyOpenBracket || key == KeyCloseBracket) {
        if (brushTool && !gestures_.Stroke.Active && !gestures_.Stroke.Warp) {
            const bool up = key == KeyCloseBracket;
            if (shift)
                settings_.Brush = settings_.Brush.WithHardness(SteppedHardness(settings_.Brush.Hardness, up));
            else
                settings_.Brush = settings_.Brush.WithDiameter(SteppedDiameter(settings_.Brush.Diameter, up));
        } else {
            taken = false;
        }
    } else if (ctrl) {
        taken = false;
    } else if (key == 'D') {
        DefaultColors();
    } else if (key == 'X') {
        SwapColors();
    } else if (key == 'U') {
        if (shift && tool_ == CanvasTool::Shape)
            settings_.Shape = settings_.Shape.WithKind(NextShapeKind(settings_.Shape.Kind));
        else
            tool_ = CanvasTool::Shape;
    } else if (const std::optional<CanvasTool> tool = ToolForLetter(key, tool_)) {
        tool_ = *tool;
    } else {
        taken = false;
    }
    if (!taken) return false;
    Redraw();
    if (tool_ != CanvasTool::Crop) crop_.DropCropFrame();
    if (tool_ != CanvasTool::Move) {
        CommitMeshWarp();
        settings_.HandleMode = TransformHandleMode::Free;
    }
    return true;
}

void CanvasView::Nudge(int32_t key, double step) {
    if (!document_ || chosen_.Empty()) return;
    const Point offset = ArrowOffset(key, step);
    const auto moved = [&](const Point& origin) { return Point{origin.X + offset.X, origin.Y + offset.Y}; };
    const ImageLayerPtr active = ActiveLayer();
    std::optional<LayerTransform> placement;
    if (TransformsMask() && active) placement = MaskEditing::PlacementOf(*active);
    if (placement) {
        history_->Begin(TextKey::HistoryTransformMask, document_, Primary());
        const ImageLayer changed =
            MaskEditing::WithMaskPlacement(*active, placement->WithOrigin(moved(placement->Origin)));
        Replace(std::make_shared<const CanvasDocument>(document_->Replacing(changed)));
        history_->End(document_, Primary());
        Redraw();
        return;
    }
    history_->Begin(TextKey::HistoryMoveLayer, document_, Primary());
    CanvasDocument changed = *document_;
    for (const Guid& id : chosen_.Members()) {
        const ImageLayerPtr layer = changed.Layer(id);
        if (!layer) continue;
        const LayerTransform transform = layer->Transform.WithOrigin(moved(layer->Transform.Origin));
        if (!transform.IsValid()) continue;
        changed = changed.Replacing(MaskEditing::WithTransform(*layer, transform));
    }
    Replace(std::make_shared<const CanvasDocument>(std::move(changed)));
    history_->End(document_, Primary());
    Redraw();
}

// ---- Opacity digits, brush steps, blend modes ----

bool CanvasView::UsesOpacityKeys() const noexcept {
    return tool_ == CanvasTool::Move || tool_ == CanvasTool::Gradient || IsBrushCursorTool(tool_);
}

void CanvasView::TypeOpacityDigit(int32_t digit, int64_t milliseconds) {
    if (digit < 0 || digit > 9 || !UsesOpacityKeys() || gestures_.Stroke.Active || gestures_.Stroke.Warp) return;
    std::optional<std::pair<int64_t, int32_t>>& first = gestures_.Navigation.FirstDigit;
    int32_t percent;
    if (first && milliseconds - first->first < DigitWindowMs) {
        percent = std::max(1, 10 * first->second + digit);
        first.reset();
    } else {
        first = std::pair{milliseconds, digit};
        percent = digit == 0 ? 100 : digit * 10;
    }
    const double opacity = percent / 100.0;
    if (tool_ == CanvasTool::Gradient) {
        SetGradient(settings_.Gradient.WithOpacity(opacity));
    } else if (tool_ == CanvasTool::Move) {
        SetChosenOpacity(opacity);
    } else {
        settings_.Brush = settings_.Brush.WithOpacity(opacity);
        Redraw();
    }
}

void CanvasView::SetChosenOpacity(double opacity) {
    if (!document_) return;
    bool differs = false;
    for (const Guid& id : chosen_.Members())
        if (const ImageLayerPtr layer = document_->Layer(id); layer && !DoubleEquals(layer->Opacity, opacity))
            differs = true;
    if (!differs) return;
    BeginOpacity();
    SetOpacity(opacity);
    EndOpacity();
}

double CanvasView::SteppedDiameter(double diameter, bool up) {
    const double stepped = up ? std::max(RoundHalfEven(diameter * 1.2), diameter + 1)
                              : std::min(RoundHalfEven(diameter / 1.2), diameter - 1);
    return std::clamp(stepped, 1.0, 2000.0);
}

double CanvasView::SteppedHardness(double hardness, bool up) {
    const double quarter = up ? std::floor(4 * hardness + 0.001) + 1 : std::ceil(4 * hardness - 0.001) - 1;
    if (quarter < 0) return 0;
    if (quarter > 4) return 1;
    return quarter * 0.25;
}

void CanvasView::CycleBlendMode(int32_t step) {
    const ImageLayerPtr active = ActiveLayer();
    if (!active) return;
    constexpr int32_t count = LayerBlendModeCount;
    const int32_t index = ((step + static_cast<int32_t>(active->BlendMode)) % count + count) % count;
    SetBlendMode(static_cast<LayerBlendMode>(index));
}

// ---- Right-drag brush adjustment ----

bool CanvasView::BeginBrushAdjust(Point view) {
    if (!document_ || !IsBrushCursorTool(tool_) || IsFiltering() || gestures_.Stroke.Active || gestures_.Stroke.Warp)
        return false;
    gestures_.Navigation.BrushAdjustStart = view;
    gestures_.Navigation.BrushAdjustSettings = settings_.Brush;
    return true;
}

void CanvasView::DragBrushAdjust(Point view, bool shift) {
    NavigationGesture& nav = gestures_.Navigation;
    if (!nav.BrushAdjustStart) return;
    const double dx = view.X - nav.BrushAdjustStart->X;
    const BrushSettings& start = nav.BrushAdjustSettings;
    if (shift) {
        settings_.Brush = start.WithHardness(std::clamp(start.Hardness + dx / 200, 0.0, 1.0));
    } else {
        const double scale = std::max(0.0001, viewport_.PointsPerPixel());
        settings_.Brush = start.WithDiameter(std::clamp(RoundHalfEven(start.Diameter + 2 * dx / scale), 1.0, 2000.0));
    }
    Redraw();
}

void CanvasView::EndBrushAdjust() { gestures_.Navigation.BrushAdjustStart.reset(); }

void CanvasView::CancelBrushAdjust() {
    NavigationGesture& nav = gestures_.Navigation;
    if (!nav.BrushAdjustStart) return;
    settings_.Brush = nav.BrushAdjustSettings;
    nav.BrushAdjustStart.reset();
    Redraw();
}

// ---- Auto-scroll ----

bool CanvasView::AutoScrolls() const {
    const SelectionGesture& drafts = gestures_.Selection;
    return CropDragging() || drafts.PixelMove || TransformDragging() || drafts.OutlineDrag ||
           (drafts.MarqueeDrag && !drafts.LassoPoints);
}

Point CanvasView::AutoScrollDelta(Point view) const {
    const double width = viewport_.ViewSize.Width, height = viewport_.ViewSize.Height;
    return {ScrollSpeed(AutoScrollMargin - view.X) - ScrollSpeed(view.X - (width - AutoScrollMargin)),
            ScrollSpeed(AutoScrollMargin - view.Y) - ScrollSpeed(view.Y - (height - AutoScrollMargin))};
}

bool CanvasView::WantsAutoScroll() const {
    if (!document_) return false;
    if (LiquifyHolding()) return true;
    if (!AutoScrolls()) return false;
    const Point delta = AutoScrollDelta(gestures_.Navigation.LastPointer);
    return delta.X != 0 || delta.Y != 0;
}

bool CanvasView::AutoScrollTick(bool shift, bool alt, bool ctrl) {
    if (!WantsAutoScroll()) return false;
    if (LiquifyHolding()) {
        LiquifyTick();
        return true;
    }
    const Point pointer = gestures_.Navigation.LastPointer;
    viewport_ = viewport_.Translated(AutoScrollDelta(pointer));
    PointerMoved(pointer, shift, alt, ctrl);
    Redraw();
    return true;
}

// ---- Names ----

TextKey CanvasView::Name(CanvasTool tool) noexcept {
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

}  // namespace ormolite::shell
