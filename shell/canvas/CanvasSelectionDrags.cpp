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
#include "shell/canvas/CanvasStrokes.h"

namespace ormolite::shell {

namespace {

// Ellipse marquees are polygons of this many segments.
constexpr int32_t EllipseSegments = 96;

Point Offset(const Point& p, const Point& by) { return {p.X + by.X, p.Y + by.Y}; }

// Shifts every point of the selection by `by`; this keeps the outline over moved pixels and moves
// it for arrow nudges.
DocumentSelection Translated(const DocumentSelection& selection, const Point& by) {
    return selection.Transformed([by](const Point& p) { return Offset(p, by); });
}

}  // namespace

// Alt is tested first, so Alt with Shift subtracts. With neither held, the options bar decides,
// and any mode but Add or Subtract gives (false, false), which replaces.
std::pair<bool, bool> CanvasSelectionDrags::SelectionOperationForHeldKeys() const {
    const ModifierKeys keys = context_.Platform().Modifiers();
    if (keys.Alt) return {false, true};
    if (keys.Shift) return {true, false};
    return {context_.Settings().SelectionMode == SelectionModeChoice::Add,
            context_.Settings().SelectionMode == SelectionModeChoice::Subtract};
}

// A new shape meets the selection there is: subtracted or added when there is one, else it replaces it.
// Subtracting from no selection leaves none: the user asked to take area away, never to get some.
void CanvasSelectionDrags::Select(DocumentSelection shape, bool add, bool subtract) {
    // The redraw comes before the early return, so the view repaints even when nothing is
    // selected.
    context_.Redraw();
    if (subtract && !edits_.Selection()) return;
    // Add combines only when a selection exists. The flag is set on the combined result, so it
    // overrides the old selection's own.
    const bool antialiased = context_.Settings().SelectionAntialiased;
    if (subtract)
        shape = edits_.Selection()->Subtracting(shape);
    else if (edits_.Selection() && add)
        shape = edits_.Selection()->Adding(shape);
    edits_.SetSelection(std::make_shared<const DocumentSelection>(shape.WithIsAntialiased(antialiased)));
}

// ---- Polygon lasso ----

void CanvasSelectionDrags::AddCorner(Point document) {
    if (!edits_.Document()) return;
    std::optional<std::vector<Point>>& corners = drafts_.PolygonCorners;
    if (!corners) corners.emplace();
    // Closing is tried once two corners exist, inside a square box of the viewport's snap
    // tolerance around the first: with tolerance 4, a click 3 right and 4 up closes. That click is
    // not added, so closing on two corners drops them.
    if (corners->size() >= 2) {
        const double tolerance = TransformSnap::ToleranceFor(edits_.Viewport());
        const Point& first = corners->front();
        if (std::abs(document.X - first.X) <= tolerance && std::abs(document.Y - first.Y) <= tolerance) {
            ClosePolygon();
            return;
        }
    }
    corners->push_back(document);
    context_.Redraw();
}

void CanvasSelectionDrags::ClosePolygon() {
    // Moving from an optional leaves it engaged, so the reset is what clears the draft before the
    // size check.
    std::optional<std::vector<Point>> corners = std::move(drafts_.PolygonCorners);
    drafts_.PolygonCorners.reset();
    context_.Redraw();
    if (!corners || corners->size() < 3) return;
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    Select(DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*corners))), add, subtract);
}

// ---- Marquee and lasso drags ----

void CanvasSelectionDrags::MarqueeMoved(Point document, bool shift) {
    SelectionGesture& drafts = drafts_;
    DragPoints& drag = *drafts.MarqueeDrag;
    // Shift squares only while SquareAllowed is set, and any move without Shift sets it. A lasso
    // is never squared.
    const bool lasso = drafts.LassoPoints.has_value();
    if (!shift) drafts.SquareAllowed = true;
    drag.Current = shift && !lasso && drafts.SquareAllowed ? Squared(drag.Start, document) : document;
    if (lasso) {
        const Point& last = drafts.LassoPoints->back();
        // A point is added only at a summed axis distance of at least 1 from the last: last (10,
        // 10) and current (10.4, 10.5) give 0.9 and are skipped.
        if (std::abs(drag.Current.X - last.X) + std::abs(drag.Current.Y - last.Y) >= 1)
            drafts.LassoPoints->push_back(drag.Current);
    }
}

void CanvasSelectionDrags::Commit(Point start) {
    SelectionGesture& drafts = drafts_;
    if (!drafts.MarqueeDrag) return;
    const Point current = drafts.MarqueeDrag->Current;
    // Both drafts are cleared before the shape is built, so the redraw shows no draft whatever the
    // outcome.
    std::optional<std::vector<Point>> lasso = std::move(drafts.LassoPoints);
    drafts.MarqueeDrag.reset();
    drafts.LassoPoints.reset();
    context_.Redraw();
    // Start (10, 20) and current (4, 25) give x 4, y 20, width 6, height 5.
    const Rect rect{std::min(start.X, current.X), std::min(start.Y, current.Y), std::abs(current.X - start.X),
                    std::abs(current.Y - start.Y)};
    std::optional<DocumentSelection> shape;
    // Zero width or height gives no rectangle or ellipse, and a lasso needs three points. With no
    // shape and Add or Subtract in force, the selection stays.
    const bool positive = rect.Width > 0 && rect.Height > 0;
    if (context_.Tool() == CanvasTool::RectangleMarquee && positive)
        shape = DocumentSelection::Rectangle(rect);
    else if (context_.Tool() == CanvasTool::EllipseMarquee && positive)
        shape = DocumentSelection::Ellipse(rect, EllipseSegments);
    else if (context_.Tool() == CanvasTool::Lasso && lasso && lasso->size() >= 3)
        shape = DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(*lasso)));
    if (shape) {
        Select(std::move(*shape), drafts.MarqueeAdd, drafts.MarqueeSubtract);
    } else if (!drafts.MarqueeAdd && !drafts.MarqueeSubtract) {
        // A plain click without a drag deselects.
        edits_.SetSelection(nullptr);
    }
}

// Both offsets take the larger magnitude and keep their signs: anchor (0, 0) and point (3, -7)
// give (7, -7).
Point CanvasSelectionDrags::Squared(Point anchor, Point point) {
    const double dx = point.X - anchor.X, dy = point.Y - anchor.Y;
    const double d = std::max(std::abs(dx), std::abs(dy));
    return {anchor.X + (dx < 0 ? -d : d), anchor.Y + (dy < 0 ? -d : d)};
}

// Squaring comes first, then the end is mirrored through the start: start (10, 10) and end (14,
// 13) give first (6, 7).
std::pair<Point, Point> CanvasSelectionDrags::ShapeCorners(Point start, Point point, bool square, bool fromCentre) {
    const Point end = square ? Squared(start, point) : point;
    const Point first = fromCentre ? Point{2 * start.X - end.X, 2 * start.Y - end.Y} : start;
    return {first, end};
}

// ---- Dragging the outline or the pixels ----

bool CanvasSelectionDrags::BeginSelectionDrag(Point document) {
    SelectionGesture& drafts = drafts_;
    // False hands the press back for another tool, a polygon in progress, no selection or a press
    // outside it.
    if (!CanvasTools::Selects(context_.Tool()) || drafts.PolygonCorners || !edits_.Selection() ||
        !edits_.Selection()->Contains(document))
        return false;
    const ModifierKeys keys = context_.Platform().Modifiers();
    // Control with Alt duplicates. The press is consumed even when the layer has no pixels and no
    // move begins.
    if (keys.Control) {
        const ImageLayerPtr active = edits_.ActiveLayer();
        if (active && active->Image) {
            drafts.PixelMove = DragPoints{document, document};
            drafts.PixelMoveDuplicates = keys.Alt;
        }
        return true;
    }
    const auto [add, subtract] = SelectionOperationForHeldKeys();
    // With Add or Subtract in force, no outline drag starts.
    if (add || subtract) return false;
    drafts.OutlineDrag = document;
    drafts.OutlineDragStart = edits_.Selection();
    return true;
}

void CanvasSelectionDrags::MoveSelected(Point start) {
    SelectionGesture& drafts = drafts_;
    // The draft is cleared before the checks, so an abandoned move still leaves the view.
    if (!drafts.PixelMove) return;
    const Point current = drafts.PixelMove->Current;
    const bool duplicate = drafts.PixelMoveDuplicates;
    drafts.PixelMove.reset();
    context_.Redraw();
    const ImageLayerPtr layer = edits_.ActiveLayer();
    if (!edits_.Document() || !edits_.Selection() || !layer || !layer->Image) return;
    const Point offset{current.X - start.X, current.Y - start.Y};
    // A move under half a unit on both axes makes no step.
    if (std::abs(offset.X) < 0.5 && std::abs(offset.Y) < 0.5) return;
    const int32_t width = layer->Image->Width(), height = layer->Image->Height();
    const auto toPixels = [&](const Point& p) { return LayerGeometry::ToPixels(layer->Transform, p, width, height); };
    // The pixel offset is taken between the ends converted through the layer's transform, not from
    // the document offset.
    const DocumentSelection inPixels = edits_.Selection()->Transformed(toPixels);
    const Point from = toPixels(start), to = toPixels(current);
    PixelBufferRef moved = SelectionPixels::Move(layer->Image, inPixels, Point{to.X - from.X, to.Y - from.Y},
                                                 duplicate);
    // The selection moves between Update and Commit, by the document offset, so it stays over the
    // moved pixels within the one step.
    step_.Begin(duplicate ? TextKey::HistoryDuplicateSelection : TextKey::HistoryMoveSelection, layer->Id);
    step_.Update(
        std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(layer->WithImage(moved.Detach()))));
    edits_.SetSelection(std::make_shared<const DocumentSelection>(Translated(*edits_.Selection(), offset)));
    step_.Commit(layer->Id);
}

bool CanvasSelectionDrags::NudgeSelection(int32_t key, bool ctrl, double step) {
    if (!edits_.Selection() || drafts_.PolygonCorners) return false;
    // Keys 37, 39 and 38 move left, right and up; any other key moves down.
    Point offset{0, step};
    if (key == 37) offset = {-step, 0};
    else if (key == 39) offset = {step, 0};
    else if (key == 38) offset = {0, -step};
    // Control fakes a pixel drag and commits it through MoveSelected, as one history step with any
    // tool.
    if (ctrl) {
        drafts_.PixelMove = DragPoints{Point{0, 0}, offset};
        drafts_.PixelMoveDuplicates = false;
        MoveSelected(Point{0, 0});
        return true;
    }
    // Without Control, only the selection tools nudge the outline, and that records no history.
    if (!CanvasTools::Selects(context_.Tool())) return false;
    edits_.SetSelection(std::make_shared<const DocumentSelection>(Translated(*edits_.Selection(), offset)));
    context_.Redraw();
    return true;
}

// ---- Shapes ----

void CanvasSelectionDrags::EndShape(Point first) {
    SelectionGesture& drafts = drafts_;
    if (!drafts.TwoPointDrag) return;
    const Point second = drafts.TwoPointDrag->Current;
    drafts.TwoPointDrag.reset();
    context_.Redraw();
    const ImageLayerPtr layer = edits_.ActiveLayer();
    // An adjustment layer holds no pixels and must not be given any.
    if (!edits_.Document() || !layer || edits_.EditingMask() || !layer->IsPixelLayer()) return;
    // A layer without pixels is drawn on a document-sized buffer at the origin, and that transform
    // is stored with it.
    const bool hasPixels = layer->Image != nullptr;
    const int32_t width = hasPixels ? layer->Image->Width() : edits_.Document()->Width;
    const int32_t height = hasPixels ? layer->Image->Height() : edits_.Document()->Height;
    const LayerTransform transform =
        hasPixels ? layer->Transform : LayerTransform{Point{0, 0}, edits_.Document()->Size()};
    const Point a = LayerGeometry::ToPixels(transform, first, width, height);
    const Point b = LayerGeometry::ToPixels(transform, second, width, height);
    const double w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
    const ShapeSettings& shape = context_.Settings().Shape;
    // A line needs w + h of at least 1: ends (0, 0) and (0.6, 0.3) give 0.9 and nothing is drawn.
    // The negated comparisons also reject NaN.
    if (shape.Kind == ShapeKind::Line) {
        if (!(w + h >= 1)) return;
    } else if (!(w > 0) || !(h > 0) || (!shape.Filled && !(shape.StrokeWidth > 0))) {
        return;
    }
    ShapeSettings drawn = shape;
    // The outline takes the background colour, whatever StrokeColor the settings hold.
    drawn.StrokeColor = context_.Settings().BackgroundColor;
    // The selection, mapped into layer pixels, clips the drawing; with no selection a null pointer
    // is passed.
    const std::optional<DocumentSelection> restricted =
        CanvasStrokes::Restricted(edits_.Selection(), transform, width, height);
    PixelBufferRef pixels =
        ShapeTool::Draw(layer->Image, width, height, a, b, drawn, restricted ? &*restricted : nullptr);
    step_.Begin(TextKey::ToolShape, layer->Id);
    ImageLayer changed = layer->WithImage(pixels.Detach()).WithTransform(transform);
    step_.Update(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(changed))));
    step_.Commit(layer->Id);
}

// ---- Magic wand ----

void CanvasSelectionDrags::Wave(Point document, bool add, bool subtract) {
    const ImageLayerPtr layer = edits_.ActiveLayer();
    // An active layer with pixels is required even when all layers are sampled.
    if (!edits_.Document() || !layer || !layer->Image) return;
    std::optional<DocumentSelection> found;
    if (context_.Settings().Wand.SampleAllLayers) {
        // The flattened buffer goes before the backend (and its pyramid), also when the wand raises.
        SoftwareRenderBackend backend;
        // The document point goes straight into the flattened render, and the result is used
        // without conversion.
        const PixelBufferRef flattened = LayerOrmolite::Render(*edits_.Document(), backend);
        found = MagicWand::Select(flattened.Get(), document, context_.Settings().Wand).first;
    } else {
        const int32_t width = layer->Image->Width(), height = layer->Image->Height();
        const Point pixel = LayerGeometry::ToPixels(layer->Transform, document, width, height);
        // Only the selection of the returned pair is used, and finding nothing leaves the
        // selection as it was.
        found = MagicWand::Select(layer->Image, pixel, context_.Settings().Wand).first;
        if (found)
            found = found->Transformed(
                [&](const Point& p) { return LayerGeometry::ToDocument(layer->Transform, p, width, height); });
    }
    if (!found) return;
    Select(std::move(*found), add, subtract);
}

}  // namespace ormolite::shell
