#pragma once
// CanvasSelectionDrags: the drafts of the selection and shape tools of a canvas view: marquee, lasso and
// polygon outlines, moving the outline or the selected pixels, shapes and the wand, up to the selection or
// the step they make. It owns the drafts.
#include <optional>
#include <utility>

#include "core/base/Geometry.h"
#include "core/model/DocumentSelection.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasGestures.h"

namespace ormolite::shell {

class CanvasSelectionDrags {
public:
    explicit CanvasSelectionDrags(CanvasEdits& edits) noexcept
        : edits_(edits), context_(edits.Context()), step_(edits) {}
    CanvasSelectionDrags(const CanvasSelectionDrags&) = delete;
    CanvasSelectionDrags& operator=(const CanvasSelectionDrags&) = delete;

    // (Add, Subtract) from the keys held now, else from SelectionMode.
    std::pair<bool, bool> SelectionOperationForHeldKeys() const;
    void AddCorner(Point document);
    void ClosePolygon();
    bool BeginSelectionDrag(Point document);
    void Commit(Point start);
    static Point Squared(Point anchor, Point point);
    static std::pair<Point, Point> ShapeCorners(Point start, Point point, bool square, bool fromCentre);
    void MoveSelected(Point start);
    bool NudgeSelection(int32_t key, bool ctrl, double step);
    void EndShape(Point first);
    void Wave(Point document, bool add, bool subtract);

    void MarqueeMoved(Point document, bool shift);
    void Select(DocumentSelection shape, bool add, bool subtract);
    // The drafts, shown as the input's Gestures().Selection.
    SelectionGesture& Drafts() noexcept { return drafts_; }
    const SelectionGesture& Drafts() const noexcept { return drafts_; }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InteractionStep step_;
    SelectionGesture drafts_;  // the drafts, shown as the view's Gestures().Selection
};

}  // namespace ormolite::shell
