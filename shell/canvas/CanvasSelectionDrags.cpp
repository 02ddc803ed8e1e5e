// The selection tools' drags (marquees, lasso, polygon lasso), dragging the selection outline or the
// selected pixels, arrow nudges of the selection, shapes drawn into a layer and the magic wand.
//
// Selections are values held beside the document: changing one records no history step. Moving pixels and
// drawing a shape change the primary layer as one step each. Every selection made here carries the
// options bar's anti-aliasing flag, and so does its combination with the selection there was.
#include "shell/canvas/CanvasSelectionDrags.h"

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

std::pair<bool, bool> CanvasSelectionDrags::SelectionOperationForHeldKeys() const {
    const ModifierKeys keys = view_.platform_->Modifiers();
    if (keys.Alt) return {false, true};
    if (keys.Shift) return {true, false};
    return {view_.settings_.SelectionMode == SelectionModeChoice::Add,
            view_.settings_.SelectionMode == SelectionModeChoice::Subtract};
}

// A new shape meets the selection there is: subtracted or added when there is one, else it replaces it.
// Subtracting from no selection leaves none: the user asked to take area away, never to get some.
void CanvasSelectionDrags::Select(DocumentSelection shape, bool add, bool subtract) {
    view_.Redraw();
    if (subtract && !view_.edits_.selection_) return;
    const bool antialiased = view_.settings_.SelectionAntialiased;
    if (subtract)
        shape = view_.edits_.selection_->Subtracting(shape);
    else if (view_.edits_.selection_ && add)
        shape = view_.edits_.selection_->Adding(shape);
    view_.edits_.selection_ = std::make_shared<const DocumentSelection>(shape.WithIsAntialiased(antialiased));
}

// ---- Polygon lasso ----

void CanvasSelectionDrags::AddCorner(Point document) {
    if (!view_.edits_.document_) return;
    std::optional<std::vector<Point>>& corners = drafts_.PolygonCorners;
    if (!corners) corners.emplace();
    if (corners->size() >= 2) {
        const double tolerance = TransformSnap::ToleranceFor(view_.edits_.viewport_);
        const Point& first = corners->front();
        if (std::abs(document.X - first.X) <= tolerance && std::abs(document.Y - first.Y) <= tolerance) {
            ClosePolygon();
            return;
        }
    }
    corners->push_back(document);
    view_.Redraw();
}

void CanvasSelectionDrags::ClosePolygon() {
    std::optional<std::vector<Point>> corners = std::move(drafts_.PolygonCorners);
    drafts_.PolygonCorners.reset();
    view_.Redraw();
    if (!corners || corners->size() < 3) return;
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    Select(DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*corners))), add, subtract);
}

// ---- Marquee and lasso drags ----

void CanvasSelectionDrags::MarqueeMoved(Point document, bool shift) {
    SelectionGesture& drafts = drafts_;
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

void CanvasSelectionDrags::Commit(Point start) {
    SelectionGesture& drafts = drafts_;
    if (!drafts.MarqueeDrag) return;
    const Point current = drafts.MarqueeDrag->Current;
    std::optional<std::vector<Point>> lasso = std::move(drafts.LassoPoints);
    drafts.MarqueeDrag.reset();
    drafts.LassoPoints.reset();
    view_.Redraw();
    const Rect rect{std::min(start.X, current.X), std::min(start.Y, current.Y), std::abs(current.X - start.X),
                    std::abs(current.Y - start.Y)};
    std::optional<DocumentSelection> shape;
    const bool positive = rect.Width > 0 && rect.Height > 0;
    if (view_.tool_ == CanvasTool::RectangleMarquee && positive)
        shape = DocumentSelection::Rectangle(rect);
    else if (view_.tool_ == CanvasTool::EllipseMarquee && positive)
        shape = DocumentSelection::Ellipse(rect, EllipseSegments);
    else if (view_.tool_ == CanvasTool::Lasso && lasso && lasso->size() >= 3)
        shape = DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*lasso)));
    if (shape) {
        Select(std::move(*shape), drafts.MarqueeAdd, drafts.MarqueeSubtract);
    } else if (!drafts.MarqueeAdd && !drafts.MarqueeSubtract) {
        // A plain click without a drag deselects.
        view_.edits_.selection_ = nullptr;
    }
}

Point CanvasSelectionDrags::Squared(Point anchor, Point point) {
    const double dx = point.X - anchor.X, dy = point.Y - anchor.Y;
    const double d = std::max(std::abs(dx), std::abs(dy));
    return {anchor.X + (dx < 0 ? -d : d), anchor.Y + (dy < 0 ? -d : d)};
}

std::pair<Point, Point> CanvasSelectionDrags::ShapeCorners(Point start, Point point, bool square, bool fromCentre) {
    const Point end = square ? Squared(start, point) : point;
    const Point first = fromCentre ? Point{2 * start.X - end.X, 2 * start.Y - end.Y} : start;
    return {first, end};
}

// ---- Dragging the outline or the pixels ----

bool CanvasSelectionDrags::BeginSelectionDrag(Point document) {
    SelectionGesture& drafts = drafts_;
    if (!CanvasTools::Selects(view_.tool_) || drafts.PolygonCorners || !view_.edits_.selection_ ||
        !view_.edits_.selection_->Contains(document))
        return false;
    const ModifierKeys keys = view_.platform_->Modifiers();
    if (keys.Control) {
        const ImageLayerPtr active = view_.ActiveLayer();
        if (active && active->Image) {
            drafts.PixelMove = DragPoints{document, document};
            drafts.PixelMoveDuplicates = keys.Alt;
        }
        return true;
    }
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    if (add || subtract) return false;
    drafts.OutlineDrag = document;
    drafts.OutlineDragStart = view_.edits_.selection_;
    return true;
}

void CanvasSelectionDrags::MoveSelected(Point start) {
    SelectionGesture& drafts = drafts_;
    if (!drafts.PixelMove) return;
    const Point current = drafts.PixelMove->Current;
    const bool duplicate = drafts.PixelMoveDuplicates;
    drafts.PixelMove.reset();
    view_.Redraw();
    const ImageLayerPtr layer = view_.ActiveLayer();
    if (!view_.edits_.document_ || !view_.edits_.selection_ || !layer || !layer->Image) return;
    const Point offset{current.X - start.X, current.Y - start.Y};
    if (std::abs(offset.X) < 0.5 && std::abs(offset.Y) < 0.5) return;
    const int32_t width = layer->Image->Width(), height = layer->Image->Height();
    const auto toPixels = [&](const Point& p) { return LayerGeometry::ToPixels(layer->Transform, p, width, height); };
    const DocumentSelection inPixels = view_.edits_.selection_->Transformed(toPixels);
    const Point from = toPixels(start), to = toPixels(current);
    PixelBufferRef moved = SelectionPixels::Move(layer->Image, inPixels, Point{to.X - from.X, to.Y - from.Y},
                                                 duplicate);
    view_.edits_.history_->Begin(duplicate ? TextKey::HistoryDuplicateSelection : TextKey::HistoryMoveSelection,
                          view_.edits_.document_,
                    layer->Id);
    view_.edits_.Replace(
        std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(layer->WithImage(moved.Detach()))));
    view_.edits_.selection_ = std::make_shared<const DocumentSelection>(Translated(*view_.edits_.selection_, offset));
    view_.edits_.history_->End(view_.edits_.document_, layer->Id);
}

bool CanvasSelectionDrags::NudgeSelection(int32_t key, bool ctrl, double step) {
    if (!view_.edits_.selection_ || drafts_.PolygonCorners) return false;
    Point offset{0, step};
    if (key == 37) offset = {-step, 0};
    else if (key == 39) offset = {step, 0};
    else if (key == 38) offset = {0, -step};
    if (ctrl) {
        drafts_.PixelMove = DragPoints{Point{0, 0}, offset};
        drafts_.PixelMoveDuplicates = false;
        MoveSelected(Point{0, 0});
        return true;
    }
    if (!CanvasTools::Selects(view_.tool_)) return false;
    view_.edits_.selection_ = std::make_shared<const DocumentSelection>(Translated(*view_.edits_.selection_, offset));
    view_.Redraw();
    return true;
}

// ---- Shapes ----

void CanvasSelectionDrags::EndShape(Point first) {
    SelectionGesture& drafts = drafts_;
    if (!drafts.TwoPointDrag) return;
    const Point second = drafts.TwoPointDrag->Current;
    drafts.TwoPointDrag.reset();
    view_.Redraw();
    const ImageLayerPtr layer = view_.ActiveLayer();
    // An adjustment layer holds no pixels and must not be given any.
    if (!view_.edits_.document_ || !layer || view_.EditingMask() || !layer->IsPixelLayer()) return;
    StrokeGesture& stroke = view_.gestures_.Stroke;
    const bool hasPixels = layer->Image != nullptr;
    stroke.Width = hasPixels ? layer->Image->Width() : view_.edits_.document_->Width;
    stroke.Height = hasPixels ? layer->Image->Height() : view_.edits_.document_->Height;
    stroke.Transform = hasPixels ? layer->Transform : LayerTransform{Point{0, 0}, view_.edits_.document_->Size()};
    const Point a = LayerGeometry::ToPixels(stroke.Transform, first, stroke.Width, stroke.Height);
    const Point b = LayerGeometry::ToPixels(stroke.Transform, second, stroke.Width, stroke.Height);
    const double w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
    const ShapeSettings& shape = view_.settings_.Shape;
    if (shape.Kind == ShapeKind::Line) {
        if (!(w + h >= 1)) return;
    } else if (!(w > 0) || !(h > 0) || (!shape.Filled && !(shape.StrokeWidth > 0))) {
        return;
    }
    ShapeSettings drawn = shape;
    drawn.StrokeColor = view_.settings_.BackgroundColor;
    const std::optional<DocumentSelection> restricted = view_.Restricted(stroke.Transform);
    PixelBufferRef pixels = ShapeTool::Draw(layer->Image, stroke.Width, stroke.Height, a, b, drawn,
                                            restricted ? &*restricted : nullptr);
    view_.edits_.history_->Begin(TextKey::ToolShape, view_.edits_.document_, layer->Id);
    ImageLayer changed = layer->WithImage(pixels.Detach()).WithTransform(stroke.Transform);
    view_.edits_.Replace(std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(std::move(changed))));
    view_.edits_.history_->End(view_.edits_.document_, layer->Id);
}

// ---- Magic wand ----

void CanvasSelectionDrags::Wave(Point document, bool add, bool subtract) {
    const ImageLayerPtr layer = view_.ActiveLayer();
    if (!view_.edits_.document_ || !layer || !layer->Image) return;
    std::optional<DocumentSelection> found;
    if (view_.settings_.Wand.SampleAllLayers) {
        // The flattened buffer goes before the backend (and its pyramid), also when the wand raises.
        SoftwareRenderBackend backend;
        const PixelBufferRef flattened = LayerOrmolite::Render(*view_.edits_.document_, backend);
        found = MagicWand::Select(flattened.Get(), document, view_.settings_.Wand).first;
    } else {
        const int32_t width = layer->Image->Width(), height = layer->Image->Height();
        const Point pixel = LayerGeometry::ToPixels(layer->Transform, document, width, height);
        found = MagicWand::Select(layer->Image, pixel, view_.settings_.Wand).first;
        if (found)
            found = found->Transformed(
                [&](const Point& p) { return LayerGeometry::ToDocument(layer->Transform, p, width, height); });
    }
    if (!found) return;
    Select(std::move(*found), add, subtract);
}

}  // namespace ormolite::shell
