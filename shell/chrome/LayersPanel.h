#pragma once
// LayersPanel: the right-hand column with the layers of the open document.
//
// Top to bottom: the title, a header with the active layer's blend-mode button and opacity slider, the
// scrolling list with one row per layer in tree order (folders with their contents indented beneath
// them, collapsible), and a bottom bar of five buttons. A row shows the visibility eye, a folder's
// chevron or a clipped layer's marker, the layer thumbnail, the mask-link button and mask thumbnail
// when there is a mask, and the name. Everything is drawn anew from the view each frame; between frames
// the panel keeps only the scroll, the collapsed folders and what the last frame drew (LayerRowsFrame),
// which the drags and the context menu test against.
//
// Only rows that overlap the list are drawn, but the tree walk visits every layer each frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/CanvasDocument.h"
#include "shell/chrome/LayerDrags.h"
#include "shell/chrome/Thumbnails.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;

// One row of the list: a layer and how deep it sits in folders (0 outside any folder).
struct LayerRow {
    const ImageLayer* Layer = nullptr;
    int32_t Depth = 0;
};

class LayersPanel {
public:
    static constexpr double RowHeight = 34;
    // Folders nest at most this deep; the contents of a deeper folder are not listed.
    static constexpr int32_t MaxDepth = 64;

    LayersPanel(CanvasView& view, Chrome& chrome, Thumbnails& thumbnails, LayerDrags& drags, LayerRowsFrame& frame)
        : view_(view), chrome_(chrome), thumbnails_(thumbnails), drags_(drags), frame_(frame) {}

    void Draw(Ui& ui, const Rect& panel);
    // The rows in tree order: each group of siblings top to bottom, a folder's contents right after it
    // unless it is collapsed.
    static std::vector<LayerRow> Rows(const CanvasDocument& document, const std::unordered_set<Guid>& collapsed);
    void Row(Ui& ui, const Rect& row, const ImageLayer& layer, int32_t depth, std::span<const Guid> order);
    void BottomButtons(Ui& ui, const Rect& bar);
    // The wheel over the list; false when the point is not in the last frame's list.
    bool ScrollList(const Point& p, double notches);
    void PickBlendMode();
    void PickAdjustmentLayer();

    std::unordered_set<Guid>& Collapsed() { return collapsed_; }
    const LayerRowsFrame& Frame() const { return frame_; }
    double Scroll() const { return frame_.Scroll; }
    void SetScroll(double scroll) { frame_.Scroll = scroll; }

private:
    CanvasView& view_;
    Chrome& chrome_;
    Thumbnails& thumbnails_;
    LayerDrags& drags_;
    LayerRowsFrame& frame_;
    std::unordered_set<Guid> collapsed_;
    std::optional<Rect> list_;
    std::shared_ptr<const std::vector<Guid>> order_;
};

}  // namespace ormolite::shell
