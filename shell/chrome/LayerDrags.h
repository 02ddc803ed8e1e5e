#pragma once
// LayerDrags: the layers panel's gestures beyond plain buttons, and its context menu.
//
// A press on a row starts a row drag. Released without moving more than 5 pixels vertically it is a
// click (choosing, Ctrl toggling, Shift a range; Ctrl on the thumbnail loads the layer's pixels as the
// selection); released after moving it is a drop above, into or below a row, below all rows, on
// another document's tab (copy) or on the free part of the tab strip (copy into a new tab); Alt makes a
// drop within the document a copy. The mask thumbnail has a drag of its own that copies a mask onto
// another row, and a click that paints, loads or toggles the mask. Every effect goes through the canvas
// view, which records it as one step and refuses it while an interaction holds the document.
//
// The drags test against what the panel and the tab strip drew in the last frame (LayerRowsFrame and
// the strip's boxes), so a drop always lands on what the person saw.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/LayerCommands.h"
#include "core/model/CanvasDocument.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;
class TabStrip;

// What the layers panel drew in its last frame, read by the drags and the context menu.
struct LayerRowsFrame {
    // The visible rectangle and layer id of every row drawn, top to bottom.
    std::vector<std::pair<Rect, Guid>> Rows;
    // The layer thumbnail of every row drawn.
    std::vector<std::pair<Guid, Rect>> ThumbnailRects;
    // Just below the last row (drawn or not).
    double RowsEnd = 0;
    // The last row of depth 0.
    std::optional<std::pair<Rect, Guid>> LastTopLevel;
    // The list's rectangle and scroll (the scroll is clamped when the panel draws).
    Rect List;
    double Scroll = 0;
    // The backing scale of the frame.
    double Scale = 1;

    std::optional<Rect> ThumbnailOf(const Guid& id) const;
};

// One drag from its press to its release.
struct DragState {
    bool InProgress = false;
    Guid Id;
    Point Start, Current;
    bool Moved = false;
};

class LayerDrags {
public:
    static constexpr double RowThreshold = 5;   // vertical pixels
    static constexpr double MaskThreshold = 4;  // pixels, horizontal plus vertical
    static constexpr double ScrollBand = 24;    // DIPs at the list's ends where a row drag scrolls
    static constexpr double ScrollStep = 10;

    LayerDrags(CanvasView& view, Chrome& chrome, TabStrip& tabs, LayerRowsFrame& rows)
        : view_(view), chrome_(chrome), tabs_(tabs), rows_(rows) {}

    // Starts renaming a row in place (the edit boxes); none: the Rename item does nothing.
    void SetStartRename(std::function<void(const Guid&, const Rect&)> start) { startRename_ = std::move(start); }
    const std::function<void(const Guid&, const Rect&)>& StartRename() const { return startRename_; }

    // Top quarter above, middle half into (folders only), bottom quarter below; other rows two halves.
    static LayerDrop DropAt(const Rect& row, const ImageLayer& target, const Point& p);
    // The last top-level row, when the point is in the list at or below the rows' end.
    std::optional<std::pair<Rect, Guid>> BottomDrop(const Point& p) const;

    void RowDrag(const Guid& id, const Point& p, bool released, std::span<const Guid> order);
    void MaskDrag(const Guid& id, const Point& p, bool released);
    // A right-click at a window point: true when it was on a layer row (consumed, chosen item or not).
    bool ContextMenu(const Point& p);

    const DragState& Row() const { return row_; }
    const DragState& Mask() const { return mask_; }
    // The row drag's pointer once it has moved; none otherwise.
    std::optional<Point> RowDropPointer() const;

private:
    CanvasView& view_;
    Chrome& chrome_;
    TabStrip& tabs_;
    LayerRowsFrame& rows_;
    std::function<void(const Guid&, const Rect&)> startRename_;
    DragState row_;
    DragState mask_;
};

}  // namespace ormolite::shell
