/*
 * Turns pointer events on the layers panel's rows and mask thumbnails into layer operations, and
 * builds the right-click menu for a row. RowDrag and MaskDrag are called again and again with the
 * pointer and a released flag: the first call records a DragState, later calls update it, and the
 * release clears it before acting, so a gesture's effect runs once. Hit tests read the
 * LayerRowsFrame the panel filled while drawing, plus the tab strip's boxes, and every effect is
 * handed to the canvas view. ContextMenu pairs labels with actions, shows them through the
 * chrome's popup and runs the one chosen.
 */
#include "shell/chrome/LayerDrags.h"

#include <cmath>
#include <string>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/DocumentTabs.h"

namespace ormolite::shell {

// A linear search over the thumbnails drawn in the last frame; a layer scrolled out of view has no
// entry and gives none.
std::optional<Rect> LayerRowsFrame::ThumbnailOf(const Guid& id) const {
    for (const auto& [layer, rect] : ThumbnailRects)
        if (layer == id) return rect;
    return std::nullopt;
}

// f is the pointer's fraction down the row, with the height floored at 1 so a zero-height row
// cannot divide by zero. Example: a 40-pixel row pressed 12 pixels down gives f = 0.3, which is
// Into for a group and Above for any other layer; at exactly 0.25 a group gets Above, since both
// bounds are strict.
LayerDrop LayerDrags::DropAt(const Rect& row, const ImageLayer& target, const Point& p) {
    const double f = (p.Y - row.Y) / std::max(1.0, row.Height);
    if (target.IsGroup && f > 0.25 && f < 0.75) return LayerDrop::Into;
    return f < 0.5 ? LayerDrop::Above : LayerDrop::Below;
}

std::optional<std::pair<Rect, Guid>> LayerDrags::BottomDrop(const Point& p) const {
    // Inside the list and at or below the rows' end counts as a drop after the last top-level row;
    // when the panel drew no rows, LastTopLevel is empty and so is the result.
    if (!rows_.List.Contains(p) || p.Y < rows_.RowsEnd) return std::nullopt;
    return rows_.LastTopLevel;
}

std::optional<Point> LayerDrags::RowDropPointer() const {
    // Only a drag that has moved reports a pointer, so drop indicators appear only once a press
    // has become a drag.
    if (!row_.InProgress || !row_.Moved) return std::nullopt;
    return row_.Current;
}

void LayerDrags::RowDrag(const Guid& id, const Point& p, bool released, std::span<const Guid> order) {
    // The first call of a gesture starts the state at the press point; later calls keep Id and
    // Start, so Moved is measured from the press.
    if (!row_.InProgress) row_ = {true, id, p, p, false};
    row_.Current = p;
    // The threshold follows the backing scale, and Moved never returns to false within a gesture.
    // Example: at scale 2 the pointer must move more than 10 pixels up or down.
    if (std::fabs(p.Y - row_.Start.Y) > RowThreshold * rows_.Scale) row_.Moved = true;
    // While the button is held, a pointer within the scaled ScrollBand of the list's top or bottom
    // scrolls by ScrollStep per call; the scroll is floored at 0 here and clamped at the far end
    // when the panel next draws.
    if (!released) {
        const double band = static_cast<float>(ScrollBand * rows_.Scale);
        const Rect& list = rows_.List;
        if (p.Y < list.Y + band)
            rows_.Scroll = std::max(0.0, rows_.Scroll - ScrollStep);
        else if (p.Y > list.Y + list.Height - band)
            rows_.Scroll += ScrollStep;
        return;
    }
    // The state is copied and cleared before any effect runs, so the next press always starts a
    // fresh drag whatever the effect does.
    const DragState drag = row_;
    row_ = {};
    const ModifierKeys keys = view_.Platform().Modifiers();
    const CanvasDocumentPtr document = view_.Document();
    if (drag.Moved) {
        // Tabs are tested first: a drop on another document's tab copies there, while a drop on
        // the active tab goes on to the checks below.
        for (const auto& [index, box] : tabs_.TabBoxes()) {
            if (box.Contains(p) && index != view_.ActiveTab()) {
                view_.CopyLayersToTab(drag.Id, index);
                return;
            }
        }
        // A point on any tab, the active one included, is never a new-tab drop, even where the
        // free strip's box overlaps it.
        bool overTab = false;
        for (const auto& entry : tabs_.TabBoxes()) overTab = overTab || entry.second.Contains(p);
        if (!overTab && tabs_.FreeStrip().Contains(p)) {
            view_.CopyLayersToNewTab(drag.Id);
            return;
        }
        if (!document) return;
        // Rows are tested in drawn order, and the first row that contains the point and whose
        // layer still exists takes the drop; Alt asks the view for a copy.
        for (const auto& [rect, rowId] : rows_.Rows) {
            const ImageLayerPtr target = document->Layer(rowId);
            if (!target || !rect.Contains(p)) continue;
            view_.PlaceLayers(drag.Id, rowId, DropAt(rect, *target, p), keys.Alt);
            return;
        }
        // Dropping the last top-level layer below itself is skipped.
        if (const auto bottom = BottomDrop(p); bottom && bottom->second != drag.Id)
            view_.PlaceLayers(drag.Id, bottom->second, LayerDrop::Below, keys.Alt);
        return;
    }
    // An unmoved release is a click. With Ctrl, a layer that has pixels loads a selection instead,
    // but only when the press began on its thumbnail; the release point is not tested.
    if (keys.Control && document) {
        const ImageLayerPtr layer = document->Layer(drag.Id);
        const std::optional<Rect> thumbnail = rows_.ThumbnailOf(drag.Id);
        if (layer && layer->Image && thumbnail && thumbnail->Contains(drag.Start)) {
            view_.LoadLayerSelection(drag.Id, keys.Shift, keys.Alt);
            return;
        }
    }
    // Otherwise the click chooses layers, with the panel's row order passed for Shift ranges.
    view_.ClickLayer(drag.Id, keys.Control, keys.Shift, order);
}

void LayerDrags::MaskDrag(const Guid& id, const Point& p, bool released) {
    if (!mask_.InProgress) mask_ = {true, id, p, p, false};
    mask_.Current = p;
    // Mask drags count horizontal plus vertical distance: at scale 1, moving 3 right and 2 down
    // gives 5, more than 4, so it becomes a drag.
    if (std::fabs(p.X - mask_.Start.X) + std::fabs(p.Y - mask_.Start.Y) > MaskThreshold * rows_.Scale) mask_.Moved = true;
    if (!released) return;
    const DragState drag = mask_;
    mask_ = {};
    // A moved mask drag lands on the first drawn row that contains the point and that the view
    // accepts as a target; anywhere else it does nothing.
    if (drag.Moved) {
        for (const auto& [rect, rowId] : rows_.Rows) {
            if (!rect.Contains(p) || !view_.CanCopyMaskTo(drag.Id, rowId)) continue;
            view_.CopyMask(drag.Id, rowId);
            return;
        }
        return;
    }
    // A mask click: Ctrl loads the mask as a selection, otherwise Shift toggles it, otherwise it
    // is a plain click; Ctrl wins when both are held.
    const ModifierKeys keys = view_.Platform().Modifiers();
    if (keys.Control)
        view_.LoadMaskSelection(drag.Id, keys.Shift, keys.Alt);
    else if (keys.Shift)
        view_.ToggleMaskOf(drag.Id);
    else
        view_.ClickMask(drag.Id);
}

bool LayerDrags::ContextMenu(const Point& p) {
    const CanvasDocumentPtr document = view_.Document();
    // Without a document, or while the view refuses edits, the right-click is not consumed.
    if (!document || !view_.CanEdit()) return false;
    ImageLayerPtr layer;
    Rect visible;
    for (const auto& [rect, rowId] : rows_.Rows) {
        if (!rect.Contains(p)) continue;
        // The first row under the point whose layer exists gives both the layer and the visible
        // rectangle a rename will edit in place.
        if ((layer = document->Layer(rowId))) {
            visible = rect;
            break;
        }
    }
    if (!layer) return false;
    const Guid id = layer->Id;
    // A right-click on an unchosen row first makes that layer the only chosen one, so the commands
    // act on what was clicked; on a chosen row the current choice is kept.
    if (!view_.Chosen().Contains(id)) {
        const Guid only[] = {id};
        view_.ClickLayer(id, false, false, only);
    }

    std::vector<std::pair<std::string, std::function<void()>>> items;
    std::vector<int32_t> separators;
    const auto text = [](TextKey key) { return std::string(Localizer::Text(key)); };
    // Numbered commands go through the chrome's Run callback and do nothing while it is unset.
    const auto command = [this](int32_t commandId) {
        return [this, commandId] {
            if (chrome_.Run()) chrome_.Run()(commandId);
        };
    };
    // A separator is stored as the index of the item it follows; called before any item, it would
    // store -1.
    const auto separator = [&] { separators.push_back(static_cast<int32_t>(items.size()) - 1); };

    items.emplace_back(text(TextKey::CommandRenameLayer), [this, id, visible] {
        if (startRename_) startRename_(id, visible);
    });
    items.emplace_back(text(TextKey::CommandDuplicateLayer), command(500));
    items.emplace_back(text(TextKey::CommandDeleteLayer), command(521));
    separator();
    // With a mask: delete, enable or disable, and link or unlink. Without one, the add-mask items
    // appear only for a layer that is not an adjustment.
    if (layer->Mask) {
        items.emplace_back(text(TextKey::CommandDeleteLayerMask), command(542));
        items.emplace_back(text(layer->Mask->IsEnabled ? TextKey::CommandDisableLayerMask : TextKey::CommandEnableLayerMask),
                           [this, id] { view_.ToggleMaskOf(id); });
        items.emplace_back(text(layer->Mask->IsLinked ? TextKey::CommandUnlinkMask : TextKey::CommandLinkMask),
                           [this, id] { view_.ToggleMaskLink(id); });
    } else if (!layer->Adjustment) {
        items.emplace_back(text(TextKey::CommandAddLayerMask), command(540));
        items.emplace_back(text(TextKey::CommandAddHideMask), command(546));
    }
    separator();
    if (layer->IsPixelLayer()) {
        items.emplace_back(text(TextKey::CommandLayerStyle) + "\u2026", command(547));
        if (layer->Text) items.emplace_back(text(TextKey::CommandRasterizeType), command(548));
        separator();
    }
    // Folders get no clipping item; the label says release when the layer already has a mask
    // source.
    if (!layer->IsGroup)
        items.emplace_back(text(layer->MaskSourceId ? TextKey::CommandReleaseClippingMask : TextKey::CommandCreateClippingMask),
                           command(527));
    items.emplace_back(text(TextKey::CommandGroupLayers), command(524));
    if (layer->ParentId) items.emplace_back(text(TextKey::CommandMoveOutOfGroup), command(525));
    // The merge item appears only when the view offers a plan, and its label comes from that plan.
    if (const auto plan = view_.MergePlan()) {
        separator();
        items.emplace_back(text(plan->Action), command(528));
    }

    std::vector<PopupItem> shown;
    shown.reserve(items.size());
    for (const auto& item : items) shown.push_back({item.first, false});
    const int32_t chosen = chrome_.Popup(shown, separators);
    // The popup's result indexes the items; a negative or out-of-range result runs nothing, and
    // the right-click still counts as consumed.
    if (chosen >= 0 && chosen < static_cast<int32_t>(items.size())) items[size_t(chosen)].second();
    return true;
}

}  // namespace ormolite::shell
