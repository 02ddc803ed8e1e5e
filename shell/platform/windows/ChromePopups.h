#pragma once
// The chrome's drop-down lists as native popup menus, and the window side of the chrome's host seam.
//
// A list is a popup menu whose item i has the command id i + 1, so TrackPopupMenuEx's answer minus one
// is the chosen index and a dismissed menu (answer 0) reads -1. Under a clicked control the menu drops
// below the control's rectangle and is told to keep clear of it (TPM_VERTICAL with an excluded
// rectangle), so it never covers the button that opened it; without one it opens at the cursor. The
// menu is modal: Show returns after the person chose or dismissed. UI thread only.
#include <cstdint>
#include <optional>
#include <span>

#include <windows.h>

#include "core/base/Geometry.h"
#include "shell/chrome/ChromeHost.h"

namespace ormolite::shell {

namespace ChromePopups {

// A new popup menu of the items (the caller destroys it): ids from 1, the checked ones marked, a
// separator after each listed index. Raises a Win32Exception when the menu cannot be made.
HMENU Build(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter);
// The control's rectangle in whole client pixels: left and top truncated, right and bottom rounded up.
RECT CoveringRect(const Rect& area);
// Shows the list owned by `owner` and answers the chosen index, or -1. The anchor is in the owner's
// client pixels. The menu is destroyed on every path.
int32_t Show(HWND owner, std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
             const std::optional<Rect>& anchor);

}  // namespace ChromePopups

// The chrome's host over a window: the tick count, the window's timers (expiring as WM_TIMER with the
// chrome's id), InvalidateRect, the Ctrl key's state and the native popup lists.
class WindowChromeHost final : public IChromeHost {
public:
    explicit WindowChromeHost(HWND window) : window_(window) {}

    int64_t Milliseconds() const override;
    void StartTimer(int32_t id, int32_t milliseconds) override;
    void StopTimer(int32_t id) override;
    bool ControlHeld() const override;
    void Invalidate() override;
    int32_t Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
                  const std::optional<Rect>& anchor) override;
    // The user's locale's separator (LOCALE_SDECIMAL), read each time so a change in the settings shows
    // in the next frame; "." when it cannot be read.
    std::string DecimalSeparator() const override;

private:
    HWND window_;
};

}  // namespace ormolite::shell
