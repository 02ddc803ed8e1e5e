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
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {


// Two digits typed closer together than this make one percentage.
constexpr int64_t DigitWindowMs = 600;
// A zoom press becomes a drag once the pointer has moved this far horizontally.
constexpr double ZoomDragThreshold = 3;
// Auto-scroll acts within this many view points of an edge.
constexpr double AutoScrollMargin = 12;

// The four arrow keys are tested as one range, from Left to Down inclusive; callers use this
// before ArrowOffset, which treats every non-arrow key as Down.
bool IsArrow(int32_t key) { return key >= VirtualKey::Left && key <= VirtualKey::Down; }

// The offset one arrow press moves by, in document units: Up is negative Y and Down positive. With
// Shift the caller passes step 10, so Right gives {10, 0}. Any key that is not Left, Right or Up
// falls to Down's offset, so only arrows should reach here.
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

// Maps an upper-case letter key to a tool, or nothing. L and M toggle between a pair when the
// current tool is already the first of the pair: L while on Lasso gives PolygonLasso, but L while
// on PolygonLasso gives Lasso again. D, X and U never reach here, because Key handles them first.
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

// Steps to the next shape kind and wraps past the last back to the first. With four kinds, kind 3
// gives (3 + 1) % 4 = 0.
ShapeKind NextShapeKind(ShapeKind kind) {
    const int32_t count = static_cast<int32_t>(EnumCount<ShapeKind>);
    return static_cast<ShapeKind>((static_cast<int32_t>(kind) + 1) % count);
}

}  // namespace

// ---- Press, move, release ----

void CanvasInput::PointerDown(Point view, bool pan, bool doubleClick) {
    // Without a document nothing is recorded, not even the pointer position.
    if (!edits_.Document()) return;
    NavigationGesture& nav = navigation_;
    // The pointer is noted before anything else, so auto-scroll and the zoom press start from the
    // latest position.
    nav.LastPointer = view;
    // A pan press, such as the space-held drag the window reports, wins over every tool and over a
    // running filter. PointerMoved then translates the view by each move's distance from
    // PanAnchor.
    if (pan) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return;
    }
    // While a filter is being previewed, only panning reaches the canvas; every other press is
    // dropped here.
    if (parts_.Filters.IsFiltering()) return;
    const Point document = edits_.Viewport().DocumentPoint(view, edits_.Document()->Size());
    // Modifiers are read from the platform at this moment, not passed in, so Alt and Shift reflect
    // the press itself.
    const ModifierKeys keys = context_.Platform().Modifiers();
    // Order of precedence: navigation (hand, zoom, eyedropper or Alt-pick), then the liquify and
    // mesh sessions, each claiming the press by returning true.
    if (BeginNavigation(view, document, keys.Alt)) return;
    if (parts_.Liquify.LiquifyPointerDown(view)) return;
    if (parts_.Mesh.MeshPointerDown(view, document)) return;
    // A double click with Move on a text layer switches to the Text tool and opens that layer. If
    // it does not open, the press goes on through the rest of this method.
    if (doubleClick && context_.Tool() == CanvasTool::Move && parts_.Text.TextLayerAt(document)) {
        edits_.SetTool(CanvasTool::Text);
        if (parts_.Text.OpenTextAt(document)) return;
    }
    // The Idle tool, chosen with A, presses nothing.
    if (context_.Tool() == CanvasTool::Idle) return;
    // A press that grabs the current selection's outline is claimed before the tool's own
    // behaviour.
    if (parts_.SelectionDrags.BeginSelectionDrag(document)) return;
    SelectionGesture& drafts = parts_.SelectionDrags.Drafts();
    switch (context_.Tool()) {
        case CanvasTool::PolygonLasso:
            // A double click closes the polygon only when it already has corners; otherwise each
            // press adds a corner, so the first double click of an empty polygon adds one.
            if (doubleClick && drafts.PolygonCorners && !drafts.PolygonCorners->empty())
                parts_.SelectionDrags.ClosePolygon();
            else
                parts_.SelectionDrags.AddCorner(document);
            return;
        case CanvasTool::Crop: parts_.Crop.BeginCrop(document, view, keys.Alt); return;
        case CanvasTool::Text: parts_.Text.TextClick(document); return;
        case CanvasTool::Brush:
        case CanvasTool::Eraser:
        case CanvasTool::CloneStamp:
        case CanvasTool::Blur:
        case CanvasTool::Heal: {
            // A refused press would otherwise do nothing at all: the status bar says why.
            const bool refused = parts_.Strokes.PaintRefused(keys.Alt).has_value();
            parts_.Strokes.NotePaintRefused(refused);
            if (refused) context_.Redraw();
            parts_.Strokes.BeginStroke(document, keys.Alt, keys.Shift);
            return;
        }
        // The gradient fills TwoPointDrag itself, so its moves and release are routed back to it
        // below.
        case CanvasTool::Gradient: parts_.Gradient.BeginGradient(document); return;
        case CanvasTool::Shape:
            // The anchor stays fixed for the whole drag; each move recomputes both corners from it
            // instead of from the last corners.
            drafts.ShapeAnchor = document;
            drafts.TwoPointDrag = DragPoints{document, document};
            context_.Redraw();
            return;
        case CanvasTool::MagicWand: {
            // Held keys choose whether the wand's region adds to the selection, subtracts from it
            // or replaces it.
            const auto [add, subtract] = parts_.SelectionDrags.SelectionOperationForHeldKeys();
            parts_.SelectionDrags.Wave(document, add, subtract);
            return;
        }
        case CanvasTool::Move: MoveToolPress(view, document); return;
        default: {
            // Every remaining tool starts a marquee drag. Lasso also starts its point list, while
            // the others clear any left over from an earlier drag.
            drafts.MarqueeDrag = DragPoints{document, document};
            if (context_.Tool() == CanvasTool::Lasso)
                drafts.LassoPoints = std::vector<Point>{document};
            else
                drafts.LassoPoints.reset();
            const auto [add, subtract] = parts_.SelectionDrags.SelectionOperationForHeldKeys();
            drafts.MarqueeAdd = add;
            drafts.MarqueeSubtract = subtract;
            // Shift at the press turns squaring off for this drag; MarqueeMoved receives Shift
            // again on each move.
            drafts.SquareAllowed = !keys.Shift;
            context_.Redraw();
            return;
        }
    }
}

// The Move tool's press, tried in order: the floating pixels' box, the selected pixels, the
// transform handles (when shown), a moved mask's box, and finally choosing a layer and moving it.
// The first case that applies ends the press.
void CanvasInput::MoveToolPress(Point view, Point document) {
    const ModifierKeys keys = context_.Platform().Modifiers();
    if (parts_.Floating.IsFloating()) {
        const std::optional<LayerTransform> box = parts_.Transform.Box();
        if (!box) return;
        const auto [hit, handle] = parts_.Transform.HitHandle(*box, view);
        // Handle 8 begins a rotation, any other handle a resize or the corner drag Control picks.
        // A press inside the box moves it; a press outside it does nothing at all while pixels
        // float.
        if (hit && handle == 8) {
            parts_.Transform.Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
        } else if (hit) {
            parts_.Transform.Begin(*box,
                        parts_.Transform.CornerDrag(handle, keys.Control)
                            .value_or(TransformDragMode{TransformDragKind::Resize, handle}),
                        document);
        } else if (box->Contains(document)) {
            parts_.Transform.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
        }
        return;
    }
    // A press inside the selection drags the selected pixels, and Alt at the press marks the move
    // as duplicating them.
    if (edits_.Selection() && edits_.Selection()->Contains(document)) {
        parts_.SelectionDrags.Drafts().PixelMove = DragPoints{document, document};
        parts_.SelectionDrags.Drafts().PixelMoveDuplicates = keys.Alt;
        return;
    }
    if (context_.Settings().ShowTransformControls) {
        if (const std::optional<LayerTransform> box = parts_.Transform.Box()) {
            const auto [hit, handle] = parts_.Transform.HitHandle(*box, view);
            if (hit) {
                if (handle == 8) {
                    parts_.Transform.Begin(*box, TransformDragMode{TransformDragKind::Rotate, 0}, document);
                } else {
                    std::optional<TransformDragMode> corner;
                    // The corner drag applies only to a single chosen layer that is not having its
                    // mask transformed; otherwise each handle resizes.
                    if (edits_.Chosen().Count() == 1 && !edits_.TransformsMask())
                        corner = parts_.Transform.CornerDrag(handle, keys.Control);
                    parts_.Transform.Begin(*box, corner.value_or(TransformDragMode{TransformDragKind::Resize, handle}), document);
                }
                return;
            }
        }
    }
    if (edits_.TransformsMask()) {
        if (const std::optional<LayerTransform> box = parts_.Transform.Box(); box && box->Contains(document)) {
            parts_.Transform.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
            return;
        }
    }
    // AutoSelect or a held Control picks the topmost visible pixel layer under the pointer;
    // otherwise the press acts on the active layer wherever it lands.
    const ImageLayerPtr layer = context_.Settings().AutoSelect || keys.Control ? Topmost(document) : edits_.ActiveLayer();
    context_.Redraw();
    if (!layer) {
        // A press on no layer clears the chosen set, unless Shift is held, which keeps it.
        if (!keys.Shift) edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Clear(); });
        return;
    }
    // Shift toggles the layer in or out of the chosen set. Without Shift, a layer that is already
    // chosen keeps the whole set, so several chosen layers move together.
    if (keys.Shift) {
        if (edits_.Chosen().Contains(layer->Id))
            edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Remove(layer->Id); });
        else
            edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Add(layer->Id); });
    } else if (!edits_.Chosen().Contains(layer->Id)) {
        edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&layer->Id, 1)); });
    }
    // A Shift press can remove the last chosen layer, which leaves nothing to move.
    if (edits_.Chosen().Empty()) return;
    // With Alt, the chosen layers are duplicated before the move begins.
    if (keys.Alt) edits_.Duplicate();
    if (const std::optional<LayerTransform> box = parts_.Transform.Box())
        parts_.Transform.Begin(*box, TransformDragMode{TransformDragKind::Move, 0}, document);
}

// Scans from the last layer to the first and returns the first that is visible, is not a group,
// has pixels, and whose placement contains the point.
ImageLayerPtr CanvasInput::Topmost(Point document) const {
    if (!edits_.Document()) return nullptr;
    for (size_t i = edits_.Document()->Layers.Count(); i-- > 0;) {
        const ImageLayerPtr& layer = edits_.Document()->Layers[i];
        if (layer->IsVisible && !layer->IsGroup && layer->Image && layer->Transform.Contains(document)) return layer;
    }
    return nullptr;
}

// Handles a pointer move while a button is held or a drag is underway, and routes it to the same
// owners in the same order PointerDown used.
void CanvasInput::PointerMoved(Point view, bool shift, bool alt, bool ctrl) {
    if (!edits_.Document()) return;
    NavigationGesture& nav = navigation_;
    if (nav.Panning) {
        // The view shifts by the move since the last anchor: going from (100, 100) to (110, 95)
        // translates it by (10, -5). LastPointer is not updated while panning.
        edits_.SetViewport(edits_.Viewport().Translated(Point{view.X - nav.PanAnchor.X, view.Y - nav.PanAnchor.Y}));
        nav.PanAnchor = view;
        context_.Redraw();
        return;
    }
    nav.LastPointer = view;
    const Point document = edits_.Viewport().DocumentPoint(view, edits_.Document()->Size());
    // Navigation, liquify, mesh and crop drags each claim the move before any draft is looked at.
    if (DragNavigation(view, document)) return;
    if (parts_.Liquify.LiquifyPointerMoved(view)) return;
    if (parts_.Mesh.MeshPointerMoved(document)) return;
    if (parts_.Crop.CropDragging()) {
        parts_.Crop.DragCrop(document, alt);
        return;
    }
    SelectionGesture& drafts = parts_.SelectionDrags.Drafts();
    // Only one branch runs, in order: the stroke or warp, the pixel move, the two-point drag, the
    // outline drag, the marquee, then the transform drag.
    if (parts_.Strokes.Gesture().Active || parts_.Strokes.Gesture().Warp) {
        parts_.Strokes.StrokeMoved(document, shift);
    } else if (drafts.PixelMove) {
        drafts.PixelMove->Current = document;
    } else if (drafts.TwoPointDrag) {
        // The gradient's press fills TwoPointDrag too; its drag is the gradient code's own.
        if (context_.Tool() == CanvasTool::Gradient) {
            parts_.Gradient.DragGradient(document, shift);
        } else {
            const auto [first, second] = CanvasSelectionDrags::ShapeCorners(drafts.ShapeAnchor, document, shift, alt);
            drafts.TwoPointDrag = DragPoints{first, second};
        }
    } else if (drafts.OutlineDrag) {
        // The offset is measured from the press point and applied to the selection as it was at
        // the press, so repeated moves do not add up. With Shift, only the larger axis is kept:
        // (7, -3) becomes (7, 0).
        Point offset{document.X - drafts.OutlineDrag->X, document.Y - drafts.OutlineDrag->Y};
        if (shift) {
            if (std::abs(offset.X) >= std::abs(offset.Y))
                offset.Y = 0;
            else
                offset.X = 0;
        }
        if (drafts.OutlineDragStart)
            edits_.SetSelection(std::make_shared<const DocumentSelection>(drafts.OutlineDragStart->Transformed(
                [offset](const Point& p) { return Point{p.X + offset.X, p.Y + offset.Y}; })));
    } else if (drafts.MarqueeDrag) {
        parts_.SelectionDrags.MarqueeMoved(document, shift);
    } else if (parts_.Transform.TransformDragging()) {
        parts_.Transform.DragTransform(document, shift, alt, ctrl);
    } else {
        // Nothing is dragged, but the frame may draw at the pointer (the brush outline, the clone
        // source's preview and crosshair): they follow it, or they would stay where the last stroke ended.
        if (DrawsAtPointer()) context_.Redraw();
        return;
    }
    context_.Redraw();
}

// True only with a document, the pointer inside the view, a brush-cursor tool and an active layer.
bool CanvasInput::DrawsAtPointer() const {
    return edits_.Document() && context_.PointerInside() && IsBrushCursorTool(context_.Tool()) && edits_.ActiveLayer();
}

// Ends the gesture the press began, checked in the same order as PointerMoved. Panning stops here
// even while a filter runs, but nothing else does.
void CanvasInput::PointerUp() {
    if (!edits_.Document()) return;
    navigation_.Panning = false;
    if (parts_.Filters.IsFiltering()) return;
    if (EndNavigation()) return;
    if (parts_.Liquify.LiquifyPointerUp()) return;
    if (parts_.Mesh.MeshPointerUp()) return;
    if (parts_.Crop.CropDragging()) {
        parts_.Crop.EndCropDrag();
        return;
    }
    SelectionGesture& drafts = parts_.SelectionDrags.Drafts();
    if (parts_.Strokes.Gesture().Warp) {
        parts_.Strokes.EndWarp();
    } else if (parts_.Strokes.Gesture().Active) {
        parts_.Strokes.EndStroke();
    } else if (drafts.PixelMove) {
        // The move is finished from its start point; its current point was kept up to date by each
        // move.
        parts_.SelectionDrags.MoveSelected(drafts.PixelMove->Start);
    } else if (drafts.TwoPointDrag) {
        // The gradient's release clears the drag itself (and cancels a click that placed nothing).
        if (context_.Tool() == CanvasTool::Gradient)
            parts_.Gradient.EndGradientDrag();
        else
            parts_.SelectionDrags.EndShape(drafts.TwoPointDrag->Start);
    } else if (drafts.OutlineDrag) {
        // The selection was already replaced on each move, so the release only forgets the drag.
        drafts.OutlineDrag.reset();
        drafts.OutlineDragStart = nullptr;
        context_.Redraw();
    } else if (drafts.MarqueeDrag) {
        // The marquee, lasso or ellipse is combined with the selection according to the add and
        // subtract flags set at the press.
        parts_.SelectionDrags.Commit(drafts.MarqueeDrag->Start);
    } else {
        // A transform drag ends (and clears its guides) in its own code.
        parts_.Transform.EndTransformDrag();
    }
}

// ---- Navigation ----

bool CanvasInput::BeginNavigation(Point view, Point document, bool alt) {
    // Hand pans from the press point; Zoom defers its work to the move or release; Eyedropper, or
    // Alt with a tool that picks, samples at once and on every move.
    NavigationGesture& nav = navigation_;
    if (context_.Tool() == CanvasTool::Hand) {
        nav.Panning = true;
        nav.PanAnchor = view;
        return true;
    }
    if (context_.Tool() == CanvasTool::Zoom) {
        BeginZoomClick(view, alt);
        return true;
    }
    if (context_.Tool() == CanvasTool::Eyedropper || (alt && PicksWithAlt())) {
        nav.Sampling = true;
        // Alt picks the background colour only with the Eyedropper tool itself. Alt with Brush,
        // Heal or Gradient picks the foreground, because those tools use Alt to pick.
        nav.SampleToBackground = alt && context_.Tool() == CanvasTool::Eyedropper;
        nav.ColorBeforeSample = nav.SampleToBackground ? context_.Settings().BackgroundColor : context_.Settings().Brush.Color;
        Sample(document, view);
        return true;
    }
    return false;
}

// Only records the press; EndNavigation zooms on a click and DragNavigation zooms on a drag.
// zoomOut is Alt at the press.
void CanvasInput::BeginZoomClick(Point view, bool zoomOut) {
    if (!edits_.Document()) return;
    NavigationGesture& nav = navigation_;
    nav.LastPointer = view;
    nav.ZoomDragStart = view;
    nav.ZoomDragStartZoom = edits_.Viewport().Zoom;
    nav.ZoomDragMoved = false;
    nav.ZoomOut = zoomOut;
}

// Returns true whenever sampling or a zoom press is underway, so the move reaches nothing else,
// even before the drag threshold is passed.
bool CanvasInput::DragNavigation(Point view, Point document) {
    NavigationGesture& nav = navigation_;
    if (nav.Sampling) {
        Sample(document, view);
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const double dx = view.X - nav.ZoomDragStart->X;
    // Once the pointer has moved 3 points horizontally, the press counts as a drag for the rest of
    // the gesture, even if the pointer comes back.
    if (!nav.ZoomDragMoved && std::abs(dx) >= ZoomDragThreshold) nav.ZoomDragMoved = true;
    // The zoom is the starting zoom times 2 to the power dx / 100, anchored at the press point:
    // 100 points right doubles it and 100 left halves it.
    if (nav.ZoomDragMoved)
        edits_.SetViewport(edits_.Viewport().ZoomedTo(nav.ZoomDragStartZoom * std::pow(2.0, dx / 100),
                                                                 *nav.ZoomDragStart, edits_.Document()->Size()));
    context_.Redraw();
    return true;
}

// Returns true when it ended sampling or a zoom press. A zoom press that never became a drag zooms
// by 2, or by 0.5 with Alt, about the press point.
bool CanvasInput::EndNavigation() {
    NavigationGesture& nav = navigation_;
    if (nav.Sampling) {
        nav.Sampling = false;
        nav.SampleRingAt.reset();
        context_.Redraw();
        return true;
    }
    if (!nav.ZoomDragStart) return false;
    const Point anchor = *nav.ZoomDragStart;
    nav.ZoomDragStart.reset();
    if (!nav.ZoomDragMoved)
        edits_.SetViewport(edits_.Viewport().ZoomedTo(
            edits_.Viewport().Zoom * (nav.ZoomOut ? 0.5 : 2.0), anchor, edits_.Document()->Size()));
    nav.ZoomDragMoved = false;
    context_.Redraw();
    return true;
}

// The ring is shown even while a mask is edited, but no colour is picked there.
void CanvasInput::Sample(Point document, Point view) {
    NavigationGesture& nav = navigation_;
    nav.SampleRingAt = view;
    context_.Redraw();
    if (edits_.EditingMask()) return;
    const std::optional<std::array<double, 3>> colour = parts_.Filters.CompositeColour(document);
    if (!colour) return;
    // Each composite channel, 0 to 1, is scaled to a byte with half-even rounding: 0.5 gives
    // 127.5, which rounds to 128. The picked colour is always opaque.
    const auto channel = [](double c) {
        return ClampToByte(ToInt32(RoundHalfEven(c * 255)));
    };
    const Rgba picked{channel((*colour)[0]), channel((*colour)[1]), channel((*colour)[2]), 255};
    if (nav.SampleToBackground)
        parts_.Settings.SetBackgroundColor(picked);
    else
        parts_.Settings.SetForegroundColor(picked);
}

// The tools where Alt picks a colour instead of taking its own Alt meaning.
bool CanvasInput::PicksWithAlt() const noexcept {
    return context_.Tool() == CanvasTool::Brush || context_.Tool() == CanvasTool::Heal || context_.Tool() == CanvasTool::Gradient;
}

// ---- Wheel and zoom ----

void CanvasInput::Wheel(Point view, double notches, bool shift, bool ctrl) {
    // Control scrolls horizontally and Shift vertically, 64 view points per notch. Otherwise the
    // zoom is multiplied by 1.2 per notch about the pointer: two notches give 1.44 times.
    if (!edits_.Document()) return;
    if (ctrl)
        edits_.SetViewport(edits_.Viewport().Translated(Point{64 * notches, 0}));
    else if (shift)
        edits_.SetViewport(edits_.Viewport().Translated(Point{0, 64 * notches}));
    else
        edits_.SetViewport(edits_.Viewport().ZoomedTo(edits_.Viewport().Zoom * std::pow(1.2, notches),
                                                                 view, edits_.Document()->Size()));
    context_.Redraw();
}

// 150 gives a zoom of 1.5 about the view's centre; a non-finite percentage is ignored.
void CanvasInput::SetZoomPercent(double percent) {
    if (!edits_.Document() || !std::isfinite(percent)) return;
    edits_.SetViewport(edits_.Viewport().ZoomedTo(percent / 100, edits_.Viewport().Center(), edits_.Document()->Size()));
    context_.Redraw();
}

// ---- Keys ----

bool CanvasInput::DraftKey(int32_t key) {
    // While a stroke or warp is running, every key is swallowed here, and only Escape acts, by
    // cancelling it.
    if (parts_.Strokes.Gesture().Active || parts_.Strokes.Gesture().Warp) {
        if (key == VirtualKey::Escape) parts_.Strokes.CancelStroke();
        return true;
    }
    std::optional<std::vector<Point>>& corners = parts_.SelectionDrags.Drafts().PolygonCorners;
    // While a polygon lasso is being drawn, Backspace or Delete removes the last corner and Escape
    // drops them all. An emptied list is dropped too, so the polygon no longer counts as started.
    if (corners) {
        if (key == VirtualKey::Backspace || key == VirtualKey::Delete) {
            if (!corners->empty()) corners->pop_back();
            if (corners->empty()) corners.reset();
        } else if (key == VirtualKey::Escape) {
            corners.reset();
        } else {
            return false;
        }
        context_.Redraw();
        return true;
    }
    return false;
}

// Returns whether the key was used. Earlier owners win: pending work, filters, drafts, liquify and
// mesh, handle mode, the shape drag, the gradient, floating pixels, then the tool keys below.
bool CanvasInput::Key(int32_t key, bool ctrl, bool shift, bool alt) {
    if (parts_.Work.WorkKey(key)) return true;
    if (!edits_.Document()) return false;
    if (parts_.Filters.FilterKey(key, ctrl)) {
        context_.Redraw();
        return true;
    }
    if (DraftKey(key)) return true;
    if (parts_.Liquify.LiquifyKey(key) || parts_.Mesh.MeshKey(key)) {
        context_.Redraw();
        return true;
    }
    const bool floating = parts_.Floating.IsFloating();
    // Enter or Escape first returns a non-free handle mode to Free, and does nothing else on that
    // press.
    if ((key == VirtualKey::Enter || key == VirtualKey::Escape) && !floating && context_.Settings().HandleMode != TransformHandleMode::Free) {
        context_.Settings().HandleMode = TransformHandleMode::Free;
        context_.Redraw();
        return true;
    }
    if (key == VirtualKey::Escape && context_.Tool() == CanvasTool::Shape && parts_.SelectionDrags.Drafts().TwoPointDrag) {
        parts_.SelectionDrags.Drafts().TwoPointDrag.reset();
        context_.Redraw();
        return true;
    }
    // Only a gradient that has been rendered takes Enter or Escape; one still being dragged out
    // does not.
    if (parts_.Gradient.HasPendingGradient() && (key == VirtualKey::Enter || key == VirtualKey::Escape)) {
        if (key == VirtualKey::Enter)
            parts_.Gradient.CommitGradient();
        else
            parts_.Gradient.CancelGradient();
        return true;
    }
    if (floating) {
        if (key == VirtualKey::Enter) {
            parts_.Floating.CommitFloating();
            return true;
        }
        if (key == VirtualKey::Escape) {
            parts_.Floating.CancelFloating();
            return true;
        }
        // Any key other than Enter, Escape or an arrow commits the floating pixels first, then
        // carries on as a normal key.
        if (!IsArrow(key)) parts_.Floating.CommitFloating();
    }

    // Set to false by each branch that does not use the key, so the caller can pass it on.
    bool taken = true;
    const bool brushTool = IsBrushCursorTool(context_.Tool());
    if (key == VirtualKey::Enter) {
        if (parts_.SelectionDrags.Drafts().PolygonCorners)
            parts_.SelectionDrags.ClosePolygon();
        else if (context_.Tool() == CanvasTool::Crop)
            parts_.Crop.ApplyCrop();
        else
            taken = false;
    } else if (key == VirtualKey::Escape) {
        if (context_.Tool() == CanvasTool::Crop && parts_.Crop.CropFrame())
            parts_.Crop.CancelCrop();
        else
            taken = false;
    } else if (IsArrow(key)) {
        if (alt) {
            taken = false;
        } else {
            const double step = shift ? 10 : 1;
            // The selection is nudged first, but not while pixels float. If it takes no nudge, the
            // Move tool without Control nudges the chosen layers; anything else leaves the key
            // unused.
            if (!(!parts_.Floating.IsFloating() && parts_.SelectionDrags.NudgeSelection(key, ctrl, step))) {
                if (context_.Tool() == CanvasTool::Move && !ctrl)
                    Nudge(key, step);
                else
                    taken = false;
            }
        }
    } else if ((key >= '0' && key <= '9') || (key >= 96 && key <= 105)) {
        // Opacity digits come from the top row, and from the second range, which maps to a digit
        // by subtracting 96. They count only with no modifier and an opacity-using tool.
        if (!ctrl && !shift && !alt && UsesOpacityKeys())
            TypeOpacityDigit(key >= 96 ? key - 96 : key - '0', context_.Platform().Milliseconds());
        else
            taken = false;
    } else if ((key == VirtualKey::Equals || key == VirtualKey::KeypadPlus || key == VirtualKey::Minus || key == VirtualKey::KeypadMinus)) {
        // Shift with plus moves the active layer one blend mode forward, and Shift with minus one
        // back.
        if (shift && !ctrl)
            CycleBlendMode(key == VirtualKey::Equals || key == VirtualKey::KeypadPlus ? 1 : -1);
        else
            taken = false;
    } else if (key == VirtualKey::OpenBracket || key == VirtualKey::CloseBracket) {
        // Brackets step the brush while no stroke runs: ] goes up and [ down, changing hardness
        // with Shift and diameter otherwise.
        if (brushTool && !parts_.Strokes.Gesture().Active && !parts_.Strokes.Gesture().Warp) {
            const bool up = key == VirtualKey::CloseBracket;
            if (shift)
                context_.Settings().Brush = context_.Settings().Brush.WithHardness(SteppedHardness(context_.Settings().Brush.Hardness, up));
            else
                context_.Settings().Brush = context_.Settings().Brush.WithDiameter(SteppedDiameter(context_.Settings().Brush.Diameter, up));
        } else {
            taken = false;
        }
    } else if (ctrl) {
        // Control with any key not handled above is left for the window's shortcuts.
        taken = false;
    } else if (key == 'D') {
        parts_.Settings.DefaultColors();
    } else if (key == 'X') {
        parts_.Settings.SwapColors();
    } else if (key == 'U') {
        // Shift+U on the Shape tool cycles the shape kind; plain U, or Shift+U with another tool,
        // switches to Shape.
        if (shift && context_.Tool() == CanvasTool::Shape)
            context_.Settings().Shape = context_.Settings().Shape.WithKind(NextShapeKind(context_.Settings().Shape.Kind));
        else
            context_.SetToolValue(CanvasTool::Shape);
    } else if (const std::optional<CanvasTool> tool = ToolForLetter(key, context_.Tool())) {
        context_.SetToolValue(*tool);
    } else {
        taken = false;
    }
    // Every used key, nudges and digits included, also drops the crop frame when the tool is not
    // Crop. When the tool is not Move, it commits a mesh warp and resets the handle mode.
    if (!taken) return false;
    context_.Redraw();
    if (context_.Tool() != CanvasTool::Crop) parts_.Crop.DropCropFrame();
    if (context_.Tool() != CanvasTool::Move) {
        parts_.Mesh.CommitMeshWarp();
        context_.Settings().HandleMode = TransformHandleMode::Free;
    }
    return true;
}

// Moves the active layer's mask when the mask is being transformed and has a placement. Otherwise
// it moves every chosen layer's origin by the same offset, as one history step.
void CanvasInput::Nudge(int32_t key, double step) {
    if (!edits_.Document() || edits_.Chosen().Empty()) return;
    const Point offset = ArrowOffset(key, step);
    const auto moved = [&](const Point& origin) { return Point{origin.X + offset.X, origin.Y + offset.Y}; };
    const ImageLayerPtr active = edits_.ActiveLayer();
    std::optional<LayerTransform> placement;
    if (edits_.TransformsMask() && active) placement = MaskEditing::PlacementOf(*active);
    if (placement) {
        step_.Begin(TextKey::HistoryTransformMask, edits_.Primary());
        const ImageLayer changed =
            MaskEditing::WithMaskPlacement(*active, placement->WithOrigin(moved(placement->Origin)));
        edits_.Replace(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(changed)));
        step_.Commit(edits_.Primary());
        context_.Redraw();
        return;
    }
    step_.Begin(TextKey::HistoryMoveLayer, edits_.Primary());
    CanvasDocument changed = *edits_.Document();
    // Each layer is replaced in a local copy, so the document is replaced once, with all layers
    // moved.
    for (const Guid& id : edits_.Chosen().Members()) {
        const ImageLayerPtr layer = changed.Layer(id);
        if (!layer) continue;
        const LayerTransform transform = layer->Transform.WithOrigin(moved(layer->Transform.Origin));
        // A layer whose moved transform is invalid stays where it is while the others move.
        if (!transform.IsValid()) continue;
        changed = changed.Replacing(MaskEditing::WithTransform(*layer, transform));
    }
    edits_.Replace(std::make_shared<const CanvasDocument>(std::move(changed)));
    step_.Commit(edits_.Primary());
    context_.Redraw();
}

// ---- Opacity digits, brush steps, blend modes ----

bool CanvasInput::UsesOpacityKeys() const noexcept {
    // Move sets layer opacity, Gradient sets the gradient's opacity, and the brush-cursor tools
    // set brush opacity.
    return context_.Tool() == CanvasTool::Move || context_.Tool() == CanvasTool::Gradient || IsBrushCursorTool(context_.Tool());
}

// A single digit gives tens, with 0 meaning 100%: 5 gives 50%. A second digit within 600 ms
// replaces it with a two-digit value: 4 then 5 gives 45%. A double 0 gives 1%, because of the max.
// The pair is then forgotten, so a third digit starts over.
void CanvasInput::TypeOpacityDigit(int32_t digit, int64_t milliseconds) {
    if (digit < 0 || digit > 9 || !UsesOpacityKeys() || parts_.Strokes.Gesture().Active ||
        parts_.Strokes.Gesture().Warp) return;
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
    if (context_.Tool() == CanvasTool::Gradient) {
        parts_.Settings.SetGradient(context_.Settings().Gradient.WithOpacity(opacity));
    } else if (context_.Tool() == CanvasTool::Move) {
        SetChosenOpacity(opacity);
    } else {
        context_.Settings().Brush = context_.Settings().Brush.WithOpacity(opacity);
        context_.Redraw();
    }
}

// Opacity is bracketed with Begin and End only when some chosen layer differs, so nothing is begun
// when all already have it.
void CanvasInput::SetChosenOpacity(double opacity) {
    if (!edits_.Document()) return;
    bool differs = false;
    for (const Guid& id : edits_.Chosen().Members())
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id);
            layer && !DoubleEquals(layer->Opacity, opacity))
            differs = true;
    if (!differs) return;
    edits_.BeginOpacity();
    edits_.SetOpacity(opacity);
    edits_.EndOpacity();
}

// Each step is about 20%, but at least 1 pixel, clamped to 1..2000. Up from 3: round(3.6) = 4
// against 4, which gives 4. Down from 3: round(2.5) = 2 with half-even rounding, which gives 2. Up
// from 100 gives 120.
double CanvasInput::SteppedDiameter(double diameter, bool up) {
    const double stepped = up ? std::max(RoundHalfEven(diameter * 1.2), diameter + 1)
                              : std::min(RoundHalfEven(diameter / 1.2), diameter - 1);
    return std::clamp(stepped, 1.0, 2000.0);
}

double CanvasInput::SteppedHardness(double hardness, bool up) {
    // Moves to the next quarter, with 0.001 of slack so a value already on a quarter still moves a
    // whole quarter. Up from 0.5: floor(2.001) + 1 = 3, which gives 0.75. Down from 0.6:
    // ceil(2.399) - 1 = 2, which gives 0.5.
    const double quarter = up ? std::floor(4 * hardness + 0.001) + 1 : std::ceil(4 * hardness - 0.001) - 1;
    if (quarter < 0) return 0;
    if (quarter > 4) return 1;
    return quarter * 0.25;
}

void CanvasInput::CycleBlendMode(int32_t step) {
    const ImageLayerPtr active = edits_.ActiveLayer();
    if (!active) return;
    constexpr int32_t count = LayerBlendModeCount;
    // The second modulo keeps a negative sum in range, because C++ % keeps the sign: mode 0 with
    // step -1 gives count - 1, the last mode.
    const int32_t index = ((step + static_cast<int32_t>(active->BlendMode)) % count + count) % count;
    edits_.SetBlendMode(static_cast<LayerBlendMode>(index));
}

// ---- Right-drag brush adjustment ----

bool CanvasInput::BeginBrushAdjust(Point view) {
    // Refused without a brush tool, during a filter or during a stroke. The brush at the press is
    // kept, so the drag is measured from it and Cancel can restore it.
    if (!edits_.Document() || !IsBrushCursorTool(context_.Tool()) || parts_.Filters.IsFiltering() ||
        parts_.Strokes.Gesture().Active || parts_.Strokes.Gesture().Warp)
        return false;
    navigation_.BrushAdjustStart = view;
    navigation_.BrushAdjustSettings = context_.Settings().Brush;
    return true;
}

// Each move is computed from the starting brush, so moves do not compound. With Shift, hardness
// changes by dx / 200: 100 points right adds 0.5. Otherwise the diameter changes by 2 dx divided
// by points per pixel: at 2 points per pixel, 50 points right adds 50 pixels.
void CanvasInput::DragBrushAdjust(Point view, bool shift) {
    NavigationGesture& nav = navigation_;
    if (!nav.BrushAdjustStart) return;
    const double dx = view.X - nav.BrushAdjustStart->X;
    const BrushSettings& start = nav.BrushAdjustSettings;
    if (shift) {
        context_.Settings().Brush = start.WithHardness(std::clamp(start.Hardness + dx / 200, 0.0, 1.0));
    } else {
        const double scale = std::max(0.0001, edits_.Viewport().PointsPerPixel());
        context_.Settings().Brush = start.WithDiameter(std::clamp(RoundHalfEven(start.Diameter + 2 * dx / scale), 1.0,
                                                              2000.0));
    }
    context_.Redraw();
}

// Ending keeps the adjusted brush; only Cancel puts the starting one back.
void CanvasInput::EndBrushAdjust() { navigation_.BrushAdjustStart.reset(); }

void CanvasInput::CancelBrushAdjust() {
    NavigationGesture& nav = navigation_;
    if (!nav.BrushAdjustStart) return;
    context_.Settings().Brush = nav.BrushAdjustSettings;
    nav.BrushAdjustStart.reset();
    context_.Redraw();
}

// ---- Auto-scroll ----

bool CanvasInput::AutoScrolls() const {
    // The lasso is the one marquee drag that does not auto-scroll.
    const SelectionGesture& drafts = parts_.SelectionDrags.Drafts();
    return parts_.Crop.CropDragging() || drafts.PixelMove || parts_.Transform.TransformDragging() || drafts.OutlineDrag ||
           (drafts.MarqueeDrag && !drafts.LassoPoints);
}

// Scroll speed rises with the distance past the 12-point margin. At x = 2, v = 10 gives 0.4 × 10 +
// 2 = 6 toward positive X, and the speed is capped at 40. Near the right or bottom edge the sign
// flips.
Point CanvasInput::AutoScrollDelta(Point view) const {
    const double width = edits_.Viewport().ViewSize.Width, height = edits_.Viewport().ViewSize.Height;
    return {ScrollSpeed(AutoScrollMargin - view.X) - ScrollSpeed(view.X - (width - AutoScrollMargin)),
            ScrollSpeed(AutoScrollMargin - view.Y) - ScrollSpeed(view.Y - (height - AutoScrollMargin))};
}

bool CanvasInput::WantsAutoScroll() const {
    if (!edits_.Document()) return false;
    // A held liquify brush ticks on every call, wherever the pointer is.
    if (parts_.Liquify.LiquifyHolding()) return true;
    if (!AutoScrolls()) return false;
    const Point delta = AutoScrollDelta(navigation_.LastPointer);
    return delta.X != 0 || delta.Y != 0;
}

bool CanvasInput::AutoScrollTick(bool shift, bool alt, bool ctrl) {
    if (!WantsAutoScroll()) return false;
    if (parts_.Liquify.LiquifyHolding()) {
        parts_.Liquify.LiquifyTick();
        return true;
    }
    const Point pointer = navigation_.LastPointer;
    // After the view shifts, the same view point is replayed as a move, so the drag follows the
    // document that slid under a still pointer.
    edits_.SetViewport(edits_.Viewport().Translated(AutoScrollDelta(pointer)));
    PointerMoved(pointer, shift, alt, ctrl);
    context_.Redraw();
    return true;
}

// ---- Names ----

void CanvasInput::EndInputGestures() {
    // Stops every input gesture: the stroke is cancelled, every draft is reset to its default, and
    // panning, sampling and the zoom press end.
    parts_.Strokes.CancelStroke();
    parts_.SelectionDrags.Drafts() = SelectionGesture{};
    NavigationGesture& nav = navigation_;
    nav.Panning = false;
    nav.Sampling = false;
    nav.SampleRingAt.reset();
    nav.ZoomDragStart.reset();
    nav.ZoomDragMoved = false;
    // A clone source and a stroke's end are points in the pixels of a layer of the document left behind.
    parts_.Strokes.Gesture().CloneSourcePoint.reset();
    parts_.Strokes.Gesture().CloneOffset.reset();
    parts_.Strokes.Gesture().PreviousEnd.reset();
    parts_.Strokes.Gesture().PreviousLayer.reset();
}

}  // namespace ormolite::shell
