/*
 * Draws the document tabs each frame and keeps where they landed for tests between frames. Draw
 * lays the view's tabs out left to right, records each drawn box in boxes_ and the strip right of
 * them in free_, and, while a layer drag reports a pointer, frames the tab or free area under it.
 * DropDestinationAt reads those same two fields, so it answers for the last frame drawn.
 */
#include "shell/chrome/DocumentTabs.h"

#include <algorithm>
#include <string>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

void TabStrip::Draw(Ui& ui, const Rect& strip) {
    ui.Fill(strip, Ui::Panel);
    ui.AddHit({strip, nullptr, nullptr, std::nullopt, nullptr, std::nullopt});
    const double right = strip.X + strip.Width;
    ui.Line({strip.X, strip.Y + strip.Height - 0.5}, {right, strip.Y + strip.Height - 0.5}, Ui::Deep, 1);

    view_.Stash();
    const std::vector<DocumentTabPtr> tabs = view_.Tabs();
    boxes_.clear();
    const std::string closeTip(Localizer::Text(TextKey::TooltipCloseTab));
    double x = strip.X;
    for (int32_t i = 0; i < static_cast<int32_t>(tabs.size()); ++i) {
        const DocumentTab& tab = *tabs[size_t(i)];
        std::string title = view_.TabTitle(tab);
        if (tab.History && tab.History->IsModified()) title += " *";
        // Title width plus 52 DIPs of room for the padding and the close box, clamped: a 100-DIP
        // title gives 152, a 200-DIP one 252, cut to 220.
        const double w = std::clamp<double>(ui.Measure(title, Ui::TextSize::Normal) + ui.P(52), ui.P(MinWidth), ui.P(MaxWidth));
        // Layout stops at the first tab that does not fit, so later tabs are not drawn even if
        // narrower, and boxes_ holds only a leading run of tabs.
        if (x + w > right) break;
        const Rect box{x, strip.Y, w, strip.Height - 1};
        boxes_.emplace_back(i, box);
        const bool active = i == view_.ActiveTab();
        ui.Fill(box, active ? Ui::Well : Ui::Panel);
        if (active) ui.Fill({x, strip.Y, w, ui.P(2)}, Ui::Accent);
        // Both click actions capture the tab index, so they act on whatever tab holds that index
        // when the click runs.
        ui.AddHit({box, [this, i] { view_.SwitchTo(i); }, nullptr, std::nullopt, nullptr, std::nullopt});
        ui.Text(title, {x + ui.P(12), strip.Y, w - ui.P(40), strip.Height - 1}, active ? Ui::Ink : Ui::Muted,
                Ui::TextSize::Normal, false, true);
        const Rect close{x + w - ui.P(26), strip.Y + ui.P(5), ui.P(20), strip.Height - ui.P(11)};
        ui.Button(close, [this, i] { CloseTab(i); }, closeTip, false, true,
                  [&ui](const Rect& r) { ui.Text("\u00D7", r, Ui::Muted, Ui::TextSize::Normal, true, true); },
                  std::nullopt, false);
        ui.Line({x + w - 0.5, strip.Y + ui.P(6)}, {x + w - 0.5, strip.Y + strip.Height - ui.P(7)}, Ui::Deep, 1);
        x += w;
    }
    // Zero wide when the tabs reach the strip's right end.
    free_ = {x, strip.Y, std::max(0.0, right - x), strip.Height - 1};

    const std::optional<Point> drag = dragPointer_ ? dragPointer_() : std::nullopt;
    if (!drag) return;
    // The active tab is never framed as a drop target.
    for (const auto& [index, box] : boxes_)
        if (index != view_.ActiveTab() && box.Contains(*drag)) ui.Frame(box, Ui::Accent, ui.P(2));
    if (free_.Contains(*drag)) ui.Frame(free_, Ui::Accent, ui.P(2));
}

void TabStrip::CloseTab(int32_t index) {
    if (closeTab_) {
        closeTab_(index);
        return;
    }
    // Without a close flow the tab is switched to first and closed only if the switch took effect,
    // so a refused switch closes nothing.
    view_.SwitchTo(index);
    if (view_.ActiveTab() == index) view_.Close();
}

DropDestination TabStrip::DropDestinationAt(const Point& p) const {
    // A point on a drawn tab gives that index and false; anywhere else gives no index and whether
    // the point lies on the free strip.
    for (const auto& [index, box] : boxes_)
        if (box.Contains(p)) return {index, false};
    return {std::nullopt, free_.Contains(p)};
}

}  // namespace ormolite::shell
