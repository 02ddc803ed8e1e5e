#pragma once
// TabStrip: the document tabs above the canvas, and where a drop on them lands.
//
// One tab per document: its title with " *" while it has unsaved changes, a close box, and a click that
// switches to it. Tabs are as wide as their title plus room for the close box, within 96..220 DIPs; the
// tabs that do not fit are not drawn (they stay reachable through the tab-switching commands). The
// boxes drawn and the free part of the strip right of them are kept from the last frame: the window's
// drop target and the layer drag test against them between frames.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "shell/chrome/Ui.h"
#include "shell/platform/DropDestination.h"

namespace ormolite::shell {

class CanvasView;

class TabStrip {
public:
    static constexpr double MinWidth = 96;
    static constexpr double MaxWidth = 220;

    explicit TabStrip(CanvasView& view) : view_(view) {}

    // The close flow (asks to save, then closes); without one the close box closes without asking.
    void SetCloseTab(std::function<void(int32_t)> close) { closeTab_ = std::move(close); }
    // Where a layer row is being dragged, once it has moved past its threshold; none otherwise.
    void SetDragPointer(std::function<std::optional<Point>()> pointer) { dragPointer_ = std::move(pointer); }

    void Draw(Ui& ui, const Rect& strip);
    DropDestination DropDestinationAt(const Point& p) const;
    void CloseTab(int32_t index);

    // The (tab index, box) of every tab drawn in the last frame, in strip order.
    const std::vector<std::pair<int32_t, Rect>>& TabBoxes() const { return boxes_; }
    const Rect& FreeStrip() const { return free_; }

private:
    CanvasView& view_;
    std::function<void(int32_t)> closeTab_;
    std::function<std::optional<Point>()> dragPointer_;
    std::vector<std::pair<int32_t, Rect>> boxes_;
    Rect free_;
};

}  // namespace ormolite::shell
