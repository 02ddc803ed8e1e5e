// The selection tools' drags (marquees, lasso, polygon lasso), dragging the selection outline or the
// selected pixels, arrow nudges of the selection, shapes drawn into a layer and the magic wand.
//
// Selections are values held beside the document: changing one records no history step. Moving pixels and
// drawing a shape change the primary layer as one step each. Every selection made here carries the
// options bar's anti-aliasing flag, and so does its combination with the selection there was.
#include <algorithm>
#include <cmath>

#include "core/edit/MagicWand.h"
#include "core/edit/SelectionPixels.h"
#include "core/edit/ShapeTool.h"
#include "core/edit/TransformSnap.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// Ellipse marquees are polygons of this many segments.
constexpr int32_t EllipseSegments = 96;

Point Offset(const Point& p, const Point& by) { return {p.X + by.X, p.Y + by.Y}; }

DocumentSelection Translated(const DocumentSelection& selection, const Point& by) {
    return selection.Transformed([by](const Point& p) { return Offset(p, by); });
}

}  // namespace

std::pair<bool, bool> CanvasView::SelectionOperationForHeldKeys() const {
    const ModifierKeys keys = platform_->Modifiers();
    if (keys.Alt) return {false, true};
    if (keys.Shift) return {true, false};
    return {settings_.SelectionMode == SelectionModeChoice::Add,
            settings_.SelectionMode == SelectionModeChoice::Subtract};
}

// A new shape meets the selection there is: subtracted or added when there is one, else it replaces it.
// Subtracting from no selection leaves none: the user asked to take area away, never to get some.
void CanvasView::Select(DocumentSelection shape, bool add, bool subtract) {
    Redraw();
    if (subtract && !selection_) return;
    const bool antialiased = settings_.SelectionAntialiased;
    if (subtract)
        shape = selection_->Subtracting(shape);
    else if (selection_ && add)
        shape = selection_->Adding(shape);
    selection_ = std::make_shared<const DocumentSelection>(shape.WithIsAntialiased(antialiased));
}

// ---- Polygon lasso ----

void CanvasView::AddCorner(Point document) {
    if (!document_) return;
    std::optional<std::vector<Point>>& corners = gestures_.Selection.PolygonCorners;
    if (!corners) corners.emplace();
    if (corners->size() >= 2) {
        const double tolerance = TransformSnap::ToleranceFor(viewport_);
        const Point& first = corners->front();
        if (std::abs(document.X - first.X) <= tolerance && std::abs(document.Y - first.Y) <= tolerance) {
            ClosePolygon();
            return;
        }
    }
    corners->push_back(document);
    Redraw();
}

void CanvasView::ClosePolygon() {
    std::optional<std::vector<Point>> corners = std::move(gestures_.Selection.PolygonCorners);
    gestures_.Selection.PolygonCorners.reset();
    Redraw();
    if (!corners || corners->size() < 3) return;
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    Select(DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*corners))), add, subtract);
}

// ---- Marquee and lasso drags ----

void CanvasView::MarqueeMoved(Point document, bool shift) {
    SelectionGesture& drafts = gestures_.Selection;
    DragPoints& drag = *drafts.MarqueeDrag;
    const bool lasso = drafts.LassoPoints.has_value();
    if (!shift) drafts.SquareAllowed = true;
    drag.Current = shift && !lasso && drafts.SquareAllowed ? Squared(drag.Start, document) : document;
    if (lasso) {
        const Point& last = drafts.LassoPoints->back();
        if (std::abs(drag.Current.X - last.X) + std::abs(drag.Current.Y - last.Y) >= 1)
            drafts.LassoPoints->push_back(drag.Current);
    }
}

void CanvasView::Commit(Point start) {
    SelectionGesture& drafts = gestures_.Selection;
    if (!drafts.MarqueeDrag) return;
    const Point current = drafts.MarqueeDrag->Current;
    std::optional<std::vector<Point>> lasso = std::move(drafts.LassoPoints);
    drafts.MarqueeDrag.reset();
    drafts.LassoPoints.reset();
    Redraw();
    const Rect rect{std::min(start.X, current.X), std::min(start.Y, current.Y), std::abs(current.X - start.X),
                    std::abs(current.Y - start.Y)};
    std::optional<DocumentSelection> shape;
    const bool positive = rect.Width > 0 && rect.Height > 0;
    if (tool_ == CanvasTool::RectangleMarquee && positive)
        shape = DocumentSelection::Rectangle(rect);
    else if (tool_ == CanvasTool::EllipseMarquee && positive)
        shape = DocumentSelection::Ellipse(rect, EllipseSegments);
    else if (tool_ == CanvasTool::Lasso && lasso && lasso->size() >= 3)
        shape = DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*lasso)));
    if (shape) {
        Select(std::move(*shape), drafts.MarqueeAdd, drafts.MarqueeSubtract);
    } else if (!drafts.MarqueeAdd && !drafts.MarqueeSubtract) {
        // A plain click without a drag deselects.
        selection_ = nullptr;
    }
}

Point CanvasView::Squared(Point anchor, Point point) {
    const double dx = point.X - anchor.X, dy = point.Y - anchor.Y;
    const double d = std::max(std::abs(dx), std::abs(dy));
    return {anchor.X + (dx < 0 ? -d : d), anchor.Y + (dy < 0 ? -d : d)};
}

std::pair<Point, Point> CanvasView::ShapeCorners(Point start, Point point, bool square, bool fromCentre) {
    const Point end = square ? Squared(start, point) : point;
    const Point first = fromCentre ? Point{2 * start.X - end.X, 2 * start.Y - end.Y} : start;
    return {first, end};
}

// ---- Dragging the outline or the pixels ----

bool CanvasView::BeginSelectionDrag(Point document) {
    SelectionGesture& drafts = gestures_.Selection;
    if (!CanvasTools::Selects(tool_) || drafts.PolygonCorners || !selection_ || !selection_->Contains(document))
        return false;
    const ModifierKeys keys = platform_->Modifiers();
    if (keys.Control) {
        const ImageLayerPtr active = ActiveLayer();
        if (active && active->Image) {
            drafts.PixelMove = DragPoints{document, document};
            drafts.PixelMoveDuplicates = keys.Alt;
        }
        return true;
    }
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    if (add || subtract) return false;
    drafts.OutlineDrag = document;
    drafts.OutlineDragStart = selection_;
    return true;
}

void CanvasView::MoveSelected(Point start) {
    SelectionGesture& drafts = gestures_.Selection;
    if (!drafts.PixelMove) return;
    const Point current = drafts.PixelMove->Current;
    const bool duplicate = drafts.PixelMoveDuplicates;
    drafts.PixelMove.reset();
    Redraw();
    const ImageLayerPtr layer = ActiveLayer();
    if (!document_ || !selection_ || !layer || !layer->Image) return;
    const Point offset{current.X - start.X, current.Y - start.Y};
    if (std::abs(offset.X) < 0.5 && std::abs(offset.Y) < 0.5) return;
    const int32_t width = layer->Image->Width(), height = layer->Image->Height();
    const auto toPixels = [&](const Point& p) { return LayerGeometry::ToPixels(layer->Transform, p, width, height); };
    const DocumentSelection inPixels = selection_->Transformed(toPixels);
    const Point from = toPixels(start), to = toPixels(current);
    PixelBufferRef moved = SelectionPixels::Move(layer->Image, inPixels, Point{to.X - from.X, to.Y - from.Y}, duplicate);
    history_->Begin(duplicate ? TextKey::HistoryDuplicateSelection : TextKey::HistoryMoveSelection, document_,
                    layer->Id);
    Replace(std::make_shared<const CanvasDocument>(document_->Replacing(layer->WithImage(moved.Detach()))));
    selection_ = std::make_shared<const DocumentSelection>(Translated(*selection_, offset));
    history_->End(document_, layer->Id);
}

bool CanvasView::NudgeSelection(int32_t key, bool ctrl, double step) {
    if (!selection_ || gestures_.Selection.PolygonCorners) return false;
    Point offset{0, step};
    if (key == 37) offset = {-step, 0};
    else if (key == 39) offset = {step, 0};
    else if (key == 38) offset = {0, -step};
    if (ctrl) {
        gestures_.Selection.PixelMove = DragPoints{Point{0, 0}, offset};
        gestures_.Selection.PixelMoveDuplicates = false;
        MoveSelected(Point{0, 0});
        return true;
    }
    if (!CanvasTools::Selects(tool_)) return false;
    selection_ = std::make_shared<const DocumentSelection>(Translated(*selection_, offset));
    Redraw();
    return true;
}

// ---- Shapes ----

void CanvasView::EndShape(Point first) {
    SelectionGesture& drafts = gestures_.Selection;
    if (!drafts.TwoPointDrag) return;
    const Point second = drafts.TwoPointDrag->Current;
    drafts.TwoPointDrag.reset();
    Redraw();
    const ImageLayerPtr layer = ActiveLayer();
    // An adjustment layer holds no pixels and must not be given any.
    if (!document_ || !layer || EditingMask() || layer->IsGroup || layer->Adjustment) return;
    StrokeGesture& stroke = gestures_.Stroke;
    const bool hasPixels = layer->Image != nullptr;
    stroke.Width = hasPixels ? layer->Image->Width() : document_->Width;
    stroke.Height = hasPixels ? layer->Image->Height() : document_->Height;
    stroke.Transform = hasPixels ? layer->Transform : LayerTransform{Point{0, 0}, document_->Size()};
    const Point a = LayerGeometry::ToPixels(stroke.Transform, first, stroke.Width, stroke.Height);
    const Point b = LayerGeometry::ToPixels(stroke.Transform, second, stroke.Width, stroke.Height);
    const double w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
    const ShapeSettings& shape = settings_.Shape;
    if (shape.Kind == ShapeKind::Line) {
        if (!(w + h >= 1)) return;
    } else if (!(w > 0) || !(h > 0) || (!shape.Filled && !(shape.StrokeWidth > 0))) {
        return;
    }
    ShapeSettings drawn = shape;
    drawn.StrokeColor = settings_.BackgroundColor;
    const std::optional<DocumentSelection> restricted = Restricted(stroke.Transform);
    PixelBufferRef pixels = ShapeTool::Draw(layer->Image, stroke.Width, stroke.Height, a, b, drawn,
                                            restricted ? &*restricted : nullptr);
    history_->Begin(TextKey::ToolShape, document_, layer->Id);
    ImageLayer changed = layer->WithImage(pixels.Detach()).WithTransform(stroke.Transform);
    Replace(std::make_shared<const CanvasDocument>(document_->Replacing(std::move(changed))));
    history_->End(document_, layer->Id);
}

// ---- Magic wand ----

void CanvasView::Wave(Point document, bool add, bool subtract) {
    const ImageLayerPtr layer = ActiveLayer();
    if (!document_ || !layer || !layer->Image) return;
    std::optional<DocumentSelection> found;
    if (settings_.Wand.SampleAllLayers) {
        // The flattened buffer goes before the backend (and its pyramid), also when the wand raises.
        SoftwareRenderBackend backend;
        const PixelBufferRef flattened = LayerOrmolite::Render(*document_, backend);
        found = MagicWand::Select(flattened.Get(), document, settings_.Wand).first;
    } else {
        const int32_t width = layer->Image->Width(), height = layer->Image->Height();
        const Point pixel = LayerGeometry::ToPixels(layer->Transform, document, width, height);
        found = MagicWand::Select(layer->Image, pixel, settings_.Wand).first;
        if (found)
            found = found->Transformed(
                [&](const Point& p) { return LayerGeometry::ToDocument(layer->Transform, p, width, height); });
    }
    if (!found) return;
    Select(std::move(*found), add, subtract);
}

}  // namespace ormolite::shell
