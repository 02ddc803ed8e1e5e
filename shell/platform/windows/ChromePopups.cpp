/*
 * Builds native popup menus from a list of items, shows them modally and turns the chosen command
 * id back into an item index. WindowChromeHost gives the chrome its window services: timers,
 * repaint, the Ctrl key, the locale's decimal separator and these popups. Show relies on Build and
 * on MenuGuard for ownership, so the menu is freed however Show leaves.
 */
#include "shell/platform/windows/ChromePopups.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/Numeric.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace ChromePopups {

namespace {

// Destroys the menu when Show leaves, also through an exception.
struct MenuGuard {
    // Null means the guard owns nothing; Build clears it to hand the finished menu to its caller.
    HMENU Menu;
    ~MenuGuard() {
        if (Menu) DestroyMenu(Menu);
    }
};

}  // namespace

HMENU Build(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter) {
    HMENU menu = CreatePopupMenu();
    if (!menu) throw Win32Exception("CreatePopupMenu failed", GetLastError());
    MenuGuard guard{menu};
    for (size_t i = 0; i < items.size(); ++i) {
        const std::wstring label = Win32::Utf8ToWide(items[i].Label);
        const UINT flags = MF_STRING | (items[i].Checked ? MF_CHECKED : MF_UNCHECKED);
        if (!AppendMenuW(menu, flags, static_cast<UINT_PTR>(i + 1), label.c_str()))
            throw Win32Exception("AppendMenuW failed", GetLastError());
        // A linear search per item; an index listed twice still adds one separator, and indices
        // outside the items add none.
        if (std::find(separatorsAfter.begin(), separatorsAfter.end(), static_cast<int32_t>(i)) != separatorsAfter.end())
            if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) throw Win32Exception("AppendMenuW failed", GetLastError());
    }
    // Success: the caller owns the menu now, so the guard must not destroy it.
    guard.Menu = nullptr;
    return menu;
}

// Example: X 10.6 and Width 20.2 give a right edge of ceil(30.8) = 31, so the rectangle covers the
// control's last partial pixel.
RECT CoveringRect(const Rect& area) {
    return {ToInt32(area.X), ToInt32(area.Y), ToInt32(std::ceil(area.X + area.Width)),
            ToInt32(std::ceil(area.Y + area.Height))};
}

int32_t Show(HWND owner, std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
             const std::optional<Rect>& anchor) {
    MenuGuard guard{Build(items, separatorsAfter)};
    BOOL chosen = 0;
    if (anchor) {
        const RECT client = CoveringRect(*anchor);
        POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
        // TrackPopupMenuEx and its excluded rectangle take screen coordinates, so both corners are
        // converted.
        ClientToScreen(owner, &topLeft);
        ClientToScreen(owner, &bottomRight);
        TPMPARAMS params{};
        params.cbSize = sizeof(params);
        params.rcExclude = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        // The menu opens at the control's left edge and just below its bottom.
        chosen = TrackPopupMenuEx(guard.Menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL, topLeft.x, bottomRight.y,
                                  owner, &params);
    } else {
        POINT cursor{};
        GetCursorPos(&cursor);
        chosen = TrackPopupMenuEx(guard.Menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, owner, nullptr);
    }
    // Ids are 1 ... n; 0 is a dismissed menu. Anything else cannot come from this menu.
    if (chosen < 1 || static_cast<size_t>(chosen) > items.size()) return -1;
    // Example: command id 3 is item index 2.
    return static_cast<int32_t>(chosen) - 1;
}

}  // namespace ChromePopups

int64_t WindowChromeHost::Milliseconds() const { return static_cast<int64_t>(GetTickCount64()); }

void WindowChromeHost::StartTimer(int32_t id, int32_t milliseconds) {
    // Negative delays become 0, and with no callback the timer arrives as WM_TIMER carrying the
    // chrome's id.
    SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(std::max(0, milliseconds)), nullptr);
}

void WindowChromeHost::StopTimer(int32_t id) { KillTimer(window_, static_cast<UINT_PTR>(id)); }

// GetKeyState sets the high bit, making the value negative, while the key is down.
bool WindowChromeHost::ControlHeld() const { return GetKeyState(VK_CONTROL) < 0; }

void WindowChromeHost::Invalidate() { InvalidateRect(window_, nullptr, FALSE); }

std::string WindowChromeHost::DecimalSeparator() const {
    wchar_t separator[8] = {};  // the locale allows at most three characters and the terminator
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // The length counts the terminator: 0 is a failure and 1 an empty separator, and both fall
    // back to ".".
    if (length <= 1) return ".";
    return Win32::WideToUtf8(std::wstring_view(separator, size_t(length - 1)));
}

int32_t WindowChromeHost::Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
                                const std::optional<Rect>& anchor) {
    return ChromePopups::Show(window_, items, separatorsAfter, anchor);
}

}  // namespace ormolite::shell
