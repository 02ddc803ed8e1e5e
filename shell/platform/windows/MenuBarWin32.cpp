/*
 * Win32Menus carries out the portable menu operations with the Win32 menu functions, passing
 * NativeMenu values through as HMENU handles and turning UTF-8 text into UTF-16. MenuBarWin32
 * either builds and owns a Win32Menus with a MenuBar over it, or borrows a MenuBar made elsewhere.
 * Either way it feeds the window's menu messages into that bar. Popup hands entries to the bar,
 * and the bar shows them through Track, which returns the chosen id directly.
 */
#include "shell/platform/windows/MenuBarWin32.h"

#include <algorithm>
#include <utility>

#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {

HMENU AsMenu(NativeMenu menu) { return reinterpret_cast<HMENU>(menu); }
NativeMenu AsNative(HMENU menu) { return reinterpret_cast<NativeMenu>(menu); }

// TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON: the choice comes back as the result, not as a message.
constexpr UINT PopupFlags = 0x182;
// GetMenuStringW's buffer, in UTF-16 units with the terminating zero.
constexpr int TextBuffer = 512;

}  // namespace

NativeMenu Win32Menus::CreateBar() { return AsNative(CreateMenu()); }

NativeMenu Win32Menus::CreatePopup() { return AsNative(CreatePopupMenu()); }

void Win32Menus::AppendItem(NativeMenu menu, int32_t id, const std::string& text) {
    AppendMenuW(AsMenu(menu), MF_STRING, static_cast<UINT_PTR>(id), Win32::Utf8ToWide(text).c_str());
}

void Win32Menus::AppendSeparator(NativeMenu menu) { AppendMenuW(AsMenu(menu), MF_SEPARATOR, 0, nullptr); }

void Win32Menus::AppendSubmenu(NativeMenu menu, NativeMenu submenu, const std::string& text) {
    // With MF_POPUP, the id argument carries the submenu's handle instead of a command id.
    AppendMenuW(AsMenu(menu), MF_POPUP, static_cast<UINT_PTR>(submenu), Win32::Utf8ToWide(text).c_str());
}

void Win32Menus::SetItemText(NativeMenu menu, int32_t position, int32_t id, const std::string& text) {
    // Replaces the item at `position` with a string item of the given id and text.
    ModifyMenuW(AsMenu(menu), static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(id),
                Win32::Utf8ToWide(text).c_str());
}

void Win32Menus::EnableItem(NativeMenu menu, int32_t id, bool enabled) {
    // EnableItem and CheckItem address the item by command id, not by position.
    EnableMenuItem(AsMenu(menu), static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void Win32Menus::CheckItem(NativeMenu menu, int32_t id, bool checked) {
    CheckMenuItem(AsMenu(menu), static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// GetMenuItemCount answers -1 on failure, which is reported as an empty menu.
int32_t Win32Menus::ItemCount(NativeMenu menu) { return std::max(0, GetMenuItemCount(AsMenu(menu))); }

int32_t Win32Menus::ItemId(NativeMenu menu, int32_t position) {
    // A submenu answers 0xFFFFFFFF, which is -1 as a signed id.
    return static_cast<int32_t>(GetMenuItemID(AsMenu(menu), position));
}

NativeMenu Win32Menus::SubmenuAt(NativeMenu menu, int32_t position) {
    return AsNative(GetSubMenu(AsMenu(menu), position));
}

std::string Win32Menus::ItemText(NativeMenu menu, int32_t position) {
    wchar_t buffer[TextBuffer] = {};
    const int length = GetMenuStringW(AsMenu(menu), static_cast<UINT>(position), buffer, TextBuffer, MF_BYPOSITION);
    // The length excludes the terminator and is 0 on failure; clamping keeps the view inside the
    // buffer, so a failed read gives an empty string.
    return Win32::WideToUtf8(std::wstring_view(buffer, static_cast<size_t>(std::clamp(length, 0, TextBuffer - 1))));
}

void Win32Menus::SetBar(NativeMenu bar) { SetMenu(window_, AsMenu(bar)); }

void Win32Menus::RedrawBar() { DrawMenuBar(window_); }

void Win32Menus::Destroy(NativeMenu menu) { DestroyMenu(AsMenu(menu)); }

int32_t Win32Menus::Track(NativeMenu popup, int32_t x, int32_t y) {
    // Because of the flags, the result is the chosen command id, or 0 when the menu was dismissed.
    return static_cast<int32_t>(TrackPopupMenuEx(AsMenu(popup), PopupFlags, x, y, window_, nullptr));
}

// The members are initialised in declaration order, so native_ exists before the MenuBar is given
// it, and own_ is destroyed before native_.
MenuBarWin32::MenuBarWin32(HWND window, std::vector<Command> commands, std::vector<MenuSubmenu> menus)
    : native_(std::make_unique<Win32Menus>(window)),
      own_(std::make_unique<MenuBar>(*native_, std::move(commands), std::move(menus))),
      bar_(*own_) {}

bool MenuBarWin32::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITMENUPOPUP:
            // For this message, wParam is the handle of the popup about to open.
            bar_.Refresh(AsNative(reinterpret_cast<HMENU>(wParam)));
            return true;
        case WM_COMMAND:
            // A menu choice carries 0 in the high word and no control; anything else is not the bar's.
            if (HIWORD(wParam) != 0 || lParam != 0) return false;
            // The low word is the command id; the message counts as handled even when Run refuses
            // it.
            bar_.Run(LOWORD(wParam));
            return true;
        default:
            return false;
    }
}

bool MenuBarWin32::Popup(const MenuEntries& entries, POINT screen) {
    // Empty entries show nothing and report false.
    if (!entries) return false;
    return bar_.Popup(*entries, screen.x, screen.y);
}

}  // namespace ormolite::shell
