/*
 * Draws the layers panel on each frame: a header with the active layer's blend mode and opacity, a
 * scrolling list of rows, and a bar of buttons along the bottom. Rows flattens the document's
 * layers into display order, top layer first, with each folder's children indented beneath it.
 * While drawing, Draw and Row record the list, scroll, rows and thumbnails into the LayerRowsFrame
 * that LayerDrags reads on later pointer events, and register hits that send presses to those
 * drags. Collapsed folders and the scroll persist between frames in the panel's own state.
 */
#include "shell/chrome/LayersPanel.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/edit/MaskEditing.h"
#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Icons.h"

namespace ormolite::shell {
namespace {

// A hit with every action empty, added over the whole panel before the controls' own hits.
Ui::Hit NoAction(const Rect& r) { return {r, nullptr, nullptr, std::nullopt, nullptr, std::nullopt}; }

}  // namespace

std::vector<LayerRow> LayersPanel::Rows(const CanvasDocument& document, const std::unordered_set<Guid>& collapsed) {
    // Siblings grouped by folder, in document order (bottom to top); the top level under no folder.
    std::unordered_map<Guid, std::vector<const ImageLayer*>> children;
    std::vector<const ImageLayer*> top;
    // Null entries are skipped; a layer whose ParentId names no layer reached by the walk is filed
    // under that id and never visited, so it gets no row.
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer) continue;
        if (layer->ParentId)
            children[*layer->ParentId].push_back(layer.get());
        else
            top.push_back(layer.get());
    }
    std::vector<LayerRow> rows;
    rows.reserve(static_cast<size_t>(document.Layers.Count()));
    // Each group's list is in document order, bottom to top, so it is walked in reverse to put the
    // top layer first, each folder followed at once by its children. Example: top level [A, F],
    // where F holds [B, C], gives rows F, C, B, A at depths 0, 1, 1, 0.
    const auto visit = [&](const auto& self, const std::vector<const ImageLayer*>& group, int32_t depth) -> void {
        // Nesting deeper than MaxDepth is cut off, and those layers get no rows.
        if (depth > MaxDepth) return;
        for (auto it = group.rbegin(); it != group.rend(); ++it) {
            const ImageLayer* layer = *it;
            rows.push_back({layer, depth});
            // A collapsed folder keeps its own row, but its children are skipped.
            if (!layer->IsGroup || collapsed.contains(layer->Id)) continue;
            if (const auto found = children.find(layer->Id); found != children.end()) self(self, found->second, depth + 1);
        }
    };
    visit(visit, top, 0);
    return rows;
}

void LayersPanel::Draw(Ui& ui, const Rect& panel) {
    const double X = panel.X, Y = panel.Y, W = panel.Width, H = panel.Height;
    // The scale is recorded first because the drags scale their thresholds by it and the wheel
    // scales its step by it.
    frame_.Scale = ui.Scale();
    ui.Fill(panel, Ui::Panel);
    ui.AddHit(NoAction(panel));
    ui.Line({X + 0.5, Y}, {X + 0.5, Y + H}, Ui::Deep, 1);
    ui.Text(Localizer::Text(TextKey::PanelLayers), {X + ui.P(10), Y, W - ui.P(20), ui.P(30)}, Ui::Ink,
            Ui::TextSize::Strong);

    // Header: the active layer's blend mode and opacity.
    const ImageLayerPtr active = view_.ActiveLayer();
    const Rect blend{X + ui.P(10), Y + ui.P(32), ui.P(104), ui.P(24)};
    ui.Fill(blend, Ui::Control);
    const std::string blendLabel =
        std::string(Localizer::Text(Chrome::BlendName(active ? active->BlendMode : LayerBlendMode::Normal))) + " \u25BE";
    // The blend button is enabled only when there is an active layer and the view allows editing.
    ui.Button(blend, [this] { PickBlendMode(); }, std::string(Localizer::Text(TextKey::LabelBlendMode)), false,
              active && view_.CanEdit(), nullptr, blendLabel, false);
    const double opacity = active ? active->Opacity : 1.0;
    // The slider gets BeginOpacity and EndOpacity as callbacks around its SetOpacity calls.
    ui.Slider({X + ui.P(124), Y + ui.P(30), W - ui.P(134), ui.P(28)}, Localizer::Text(TextKey::LabelOpacity), opacity,
              Chrome::Percent(opacity), [this](double v) { view_.SetOpacity(v); }, [this] { view_.BeginOpacity(); },
              [this] { view_.EndOpacity(); }, 0);

    ui.Line({X, Y + H - ui.P(32) + 0.5}, {X + W, Y + H - ui.P(32) + 0.5}, Ui::Deep, 1);
    BottomButtons(ui, {X, Y + H - ui.P(32), W, ui.P(32)});

    // The list fills the space between the 64-unit header and the 32-unit button bar.
    const Rect L{X, Y + ui.P(64), W, H - ui.P(96)};
    frame_.List = L;
    list_ = L;
    ui.Line({X, L.Y - 0.5}, {X + W, L.Y - 0.5}, Ui::Deep, 1);

    const CanvasDocumentPtr document = view_.Document();
    if (!document) return;
    const std::vector<LayerRow> rows = Rows(*document, collapsed_);
    frame_.Rows.clear();
    frame_.ThumbnailRects.clear();
    // The order is built once per frame and shared by every row's hit, so a Shift range uses the
    // order that was drawn.
    auto shared = std::make_shared<std::vector<Guid>>();
    shared->reserve(rows.size());
    for (const LayerRow& row : rows) shared->push_back(row.Layer->Id);
    order_ = shared;
    const std::vector<Guid>& order = *shared;

    const double r = ui.P(RowHeight);
    // The scroll runs from 0 to the rows' total height less the list's height, and a non-finite
    // scroll resets to 0. Example: 30 rows of 40 in a 600-high list allow 0 to 600.
    const double largest = std::max(0.0, static_cast<double>(rows.size()) * r - L.Height);
    frame_.Scroll = std::isfinite(frame_.Scroll) ? std::clamp(frame_.Scroll, 0.0, largest) : 0.0;

    ui.Painter().PushClip(L);
    frame_.LastTopLevel.reset();
    double y = L.Y - frame_.Scroll;
    for (const LayerRow& row : rows) {
        const Rect rect{X, y, W, r};
        // Only rows that overlap the list are drawn and get hits, but y advances for every row, so
        // RowsEnd and LastTopLevel cover them all.
        if (y + r >= L.Y && y <= L.Y + L.Height) Row(ui, rect, *row.Layer, row.Depth, order);
        if (row.Depth == 0) frame_.LastTopLevel = std::pair{rect, row.Layer->Id};
        y += r;
    }
    frame_.RowsEnd = y;
    // A moved row drag below the rows puts an accent line at the bottom of the last top-level row.
    if (const auto at = drags_.RowDropPointer()) {
        if (const auto bottom = drags_.BottomDrop(*at)) {
            const double b = bottom->first.Y + bottom->first.Height;
            ui.Line({X, b - 1}, {X + W, b - 1}, Ui::Accent, 2);
        }
    }
    ui.Painter().PopClip();
}

void LayersPanel::Row(Ui& ui, const Rect& R, const ImageLayer& layer, int32_t depth, std::span<const Guid> order) {
    const double x = R.X, y = R.Y, w = R.Width, h = R.Height;
    const Rect L = frame_.List;
    // V is the row clipped to the list; hits and frame entries use it, so a row partly scrolled
    // out of view catches no presses outside the list.
    const Rect V = R.Intersect(L);
    const Guid id = layer.Id;
    const bool chosen = view_.Chosen().Contains(id);
    ui.Fill(R, chosen ? Ui::AccentDim : Ui::Panel);
    ui.Line({x, y + h - 0.5}, {x + w, y + h - 0.5}, Ui::Deep, 1);

    // The rows of one frame share the order list the panel made for them.
    std::shared_ptr<const std::vector<Guid>> orderCopy = order_;
    // When the span is not the panel's own order list, it is copied so the hit does not depend on
    // the caller's storage.
    if (!orderCopy || orderCopy->data() != order.data())
        orderCopy = std::make_shared<const std::vector<Guid>>(order.begin(), order.end());
    ui.AddHit({V, nullptr,
               [this, id, orderCopy](Point p, bool finished) { drags_.RowDrag(id, p, finished, *orderCopy); },
               std::nullopt,
               [this, id, R] {
                   // The row's other callback starts an in-place rename when LayerDrags has one
                   // set.
                   if (drags_.StartRename()) drags_.StartRename()(id, R);
               },
               std::nullopt});

    // The indicator shows where a drop at the pointer would land: a frame for Into, or a line at
    // the top or bottom edge.
    if (const auto at = drags_.RowDropPointer(); at && V.Contains(*at)) {
        switch (LayerDrags::DropAt(R, layer, *at)) {
            case LayerDrop::Into: ui.Frame(V, Ui::Accent, 2); break;
            case LayerDrop::Above: ui.Line({x, y + 1}, {x + w, y + 1}, Ui::Accent, 2); break;
            case LayerDrop::Below: ui.Line({x, y + h - 1}, {x + w, y + h - 1}, Ui::Accent, 2); break;
        }
    }

    const Rect E{x, y, ui.P(28), h};
    const bool visible = layer.IsVisible;
    ui.Button(E.Intersect(L), [this, id] { view_.ToggleVisibility(id); },
              std::string(Localizer::Text(TextKey::TooltipVisibility)), false, true,
              [&ui, E, visible](const Rect&) { Icons::Eye(ui, E, visible ? Ui::Ink : Ui::Muted, visible); }, std::nullopt,
              false);

    // The indent is 14 per depth level, scaled: depth 2 at scale 1.5 adds 42.
    double b = x + ui.P(28) + static_cast<float>(depth * 14 * ui.Scale());
    if (layer.IsGroup) {
        const Rect chevron{b, y, ui.P(16), h};
        const bool expanded = !collapsed_.contains(id);
        ui.Button(chevron.Intersect(L),
                  [this, id] {
                      // erase returns 0 when the folder was not collapsed, so it is inserted
                      // instead, and one click toggles either way.
                      if (!collapsed_.erase(id)) collapsed_.insert(id);
                  },
                  std::nullopt, false, true,
                  [&ui, chevron, expanded](const Rect&) { Icons::Disclosure(ui, chevron, Ui::Muted, expanded); },
                  std::nullopt, false);
        b += ui.P(16);
    } else if (layer.MaskSourceId) {
        // A clipped layer shows a chain instead of a chevron, and its content moves right by the
        // chain's width.
        Icons::Chain(ui, {b, y, ui.P(14), h}, Ui::Muted);
        b += ui.P(14);
    }

    const Rect T{b + ui.P(2), y + ui.P(4), ui.P(26), h - ui.P(8)};
    const CanvasDocumentPtr& document = view_.Document();
    // Thumbnails are drawn in proportion to the canvas; with no document, 1 by 1 is used.
    const ormolite::Size canvas = document ? ormolite::Size{double(document->Width), double(document->Height)}
                                           : ormolite::Size{1, 1};
    thumbnails_.Thumbnail(ui, T, layer, canvas);
    frame_.ThumbnailRects.emplace_back(id, T);
    // An adjustment layer's thumbnail gets its own hit: a press chooses the layer with the current
    // modifiers, and its other action reopens the adjustment.
    if (layer.Adjustment) {
        ui.AddHit({T.Intersect(L),
                   [this, id, orderCopy] {
                       const ModifierKeys keys = view_.Platform().Modifiers();
                       view_.ClickLayer(id, keys.Control, keys.Shift, *orderCopy);
                   },
                   nullptr, std::nullopt, [this, id] { view_.EditAdjustmentLayer(id); }, std::nullopt});
    }
    double t = T.X + ui.P(26) + ui.P(4);
    // Rows are recorded in drawn order, top to bottom, which is the order LayerDrags tests them
    // in.
    frame_.Rows.emplace_back(V, id);

    // While a moved mask drag is over this row and the view accepts the row as a target, the row
    // is framed.
    if (drags_.Mask().InProgress && drags_.Mask().Moved && V.Contains(drags_.Mask().Current) &&
        view_.CanCopyMaskTo(drags_.Mask().Id, id))
        ui.Frame(V, Ui::Accent, 2);

    if (layer.Mask) {
        const LayerMask& mask = *layer.Mask;
        const Rect K{t - ui.P(1), y, ui.P(12), h};
        const bool linked = mask.IsLinked;
        ui.Button(K.Intersect(L), [this, id] { view_.ToggleMaskLink(id); },
                  std::string(Localizer::Text(linked ? TextKey::TooltipMaskLink : TextKey::TooltipMaskUnlinked)), false, true,
                  [&ui, K, linked](const Rect&) {
                      if (linked) Icons::Chain(ui, K, Ui::Muted);
                  },
                  std::nullopt, false);
        const Rect M{K.X + ui.P(12), T.Y, ui.P(26), T.Height};
        const float tone = thumbnails_.EdgeTone(mask.Coverage);
        thumbnails_.CanvasPicture(ui, M, mask.Coverage, MaskEditing::PlacementOf(layer), tone, canvas);
        ui.AddHit({M.Intersect(L), nullptr, [this, id](Point p, bool finished) { drags_.MaskDrag(id, p, finished); },
                   std::string(Localizer::Text(TextKey::TooltipLayerMask)), nullptr, std::nullopt});
        // On a chosen row, a frame marks where edits go: the mask thumbnail while the view edits
        // the mask, otherwise the layer thumbnail, which on a folder gets no frame.
        if (chosen) {
            const bool onMask = view_.EditingMask();
            if (onMask || !layer.IsGroup) {
                const double F = onMask ? M.X : T.X;
                ui.Frame({F - 1.5, T.Y - 1.5, 29 * ui.Scale(), T.Height + 3}, Ui::Ink, 1);
            }
        }
        // A disabled mask is crossed out by a diagonal line.
        if (!mask.IsEnabled) ui.Line({M.X, M.Y + M.Height}, {M.X + ui.P(26), M.Y}, Ui::Accent, 1.5f);
        t = M.X + ui.P(26) + ui.P(4);
    }

    ui.Text(layer.Name, {t + ui.P(4), y, x + w - t - ui.P(8), h}, visible ? Ui::Ink : Ui::Muted, Ui::TextSize::Normal,
            false, true);
}

void LayersPanel::BottomButtons(Ui& ui, const Rect& bar) {
    const double q = ui.P(30);
    const double top = bar.Y + (bar.Height - q) / 2;
    // The five buttons are right-aligned, leaving an 8-unit margin.
    double x = bar.X + bar.Width - 5 * q - ui.P(8);
    const auto plain = [](TextKey key) { return Localizer::Plain(Localizer::Text(key)); };
    const auto command = [this](int32_t id) {
        return [this, id] {
            if (chrome_.Run()) chrome_.Run()(id);
        };
    };
    struct Entry {
        void (*Icon)(Ui&, const Rect&, const Colour&);
        std::string Tooltip;
        bool Enabled;
        Ui::Action Click;
    };
    const Entry entries[] = {
        {&Icons::Adjustment, std::string(Localizer::Text(TextKey::TooltipNewAdjustmentLayer)),
         view_.CanAddAdjustmentLayer(), [this] { PickAdjustmentLayer(); }},
        {&Icons::Mask, plain(TextKey::CommandAddLayerMask), true, command(540)},
        {&Icons::Folder, plain(TextKey::CommandGroupLayers), true, command(524)},
        {&Icons::Plus, plain(TextKey::CommandNewLayer), true, command(520)},
        {&Icons::Bin, plain(TextKey::CommandDeleteLayer), true, command(521)},
    };
    for (const Entry& entry : entries) {
        const auto icon = entry.Icon;
        ui.Button({x, top, q, q}, entry.Click, entry.Tooltip, false, entry.Enabled,
                  [&ui, icon](const Rect& r) { icon(ui, r, Ui::Ink); }, std::nullopt, false);
        x += q;
    }
}

bool LayersPanel::ScrollList(const Point& p, double notches) {
    // Before the first Draw there is no list, so the wheel is not consumed.
    if (!list_ || !list_->Contains(p)) return false;
    // Each notch moves the list by two rows at the frame's scale, and positive notches move it
    // toward the top; the next Draw clamps the result.
    frame_.Scroll -= static_cast<double>(static_cast<float>(RowHeight * frame_.Scale)) * notches * 2;
    return true;
}

void LayersPanel::PickBlendMode() {
    const ImageLayerPtr active = view_.ActiveLayer();
    const LayerBlendMode current = active ? active->BlendMode : LayerBlendMode::Normal;
    std::vector<PopupItem> items;
    // Every blend mode is listed in enum order with the current one checked, so the chosen index
    // is the mode itself.
    for (int32_t m = 0; m < LayerBlendModeCount; ++m)
        items.push_back({std::string(Localizer::Text(Chrome::BlendName(static_cast<LayerBlendMode>(m)))),
                         static_cast<LayerBlendMode>(m) == current});
    static constexpr int32_t separators[] = {0, 2, 5, 6, 8};
    const int32_t chosen = chrome_.Popup(items, separators);
    if (chosen >= 0 && chosen < LayerBlendModeCount) view_.SetBlendMode(static_cast<LayerBlendMode>(chosen));
}

void LayersPanel::PickAdjustmentLayer() {
    static constexpr TextKey titles[] = {TextKey::AdjustLevels,   TextKey::AdjustCurves,      TextKey::AdjustHueSaturation,
                                         TextKey::AdjustExposure, TextKey::AdjustGradientMap, TextKey::AdjustGrain};
    std::vector<PopupItem> items;
    for (const TextKey key : titles) items.push_back({std::string(Localizer::Text(key)) + "\u2026", false});
    const int32_t chosen = chrome_.Popup(items, {});
    // The six titles follow FilterCommand's first six values in order, so the chosen index is cast
    // straight to the command.
    if (chosen >= 0 && chosen < 6) view_.StartFilter(static_cast<FilterCommand>(chosen), true);
}

}  // namespace ormolite::shell
