/*
 * Draws the window's frame in the panels' dark colours. Apply sets the desktop window manager's
 * dark mode and caption colours once. Handle sees each message before the window does: it lets the
 * default non-client painting run and then covers the line, fills the menu bar for 0x0091, paints
 * each bar item for 0x0092, and drops the cached menu theme when the DPI or the theme changes. The
 * two brushes live for the whole process. The theme handle is file-level state that DrawItem opens
 * again the next time it is needed.
 */
#include "shell/platform/windows/DarkFrame.h"

#include <dwmapi.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <cstring>

#include "shell/platform/FrameColours.h"

namespace ormolite::shell {

namespace {

// Converted once, when the program starts, and shared by the brushes, the caption attributes and
// the item text.
const COLORREF kBar = ColourRef(FrameColours::Bar);
const COLORREF kHot = ColourRef(FrameColours::Hot);
const COLORREF kText = ColourRef(FrameColours::Text);
const COLORREF kDimText = ColourRef(FrameColours::DimText);

constexpr DWORD kImmersiveDarkMode = 20;        // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;
constexpr DWORD kCaptionColour = 35;            // DWMWA_CAPTION_COLOR
constexpr DWORD kTextColour = 36;               // DWMWA_TEXT_COLOR

// The menu bar's theme, opened on first use and dropped when the DPI or the theme changes.
HTHEME menuTheme = nullptr;

// The next DrawItem opens the theme again, at the window's new DPI or with the new theme.
void ForgetTheme() {
    if (menuTheme) CloseThemeData(menuTheme);
    menuTheme = nullptr;
}

// What the 0x0092 message points at on 64-bit Windows: a DRAWITEMSTRUCT (itemState at 16, rcItem at 40),
// the menu at 64, the device context at 72, flags at 80, then the item's description whose first field
// (at 88) is the item's position in the bar.
struct MenuItemPaint {
    UINT State;
    RECT Item;
    HMENU Menu;
    HDC Dc;
    int32_t Position;
};

// Each field is copied with memcpy from its byte offset, so no alignment or struct layout is
// assumed for the pointed-at memory.
MenuItemPaint ReadItem(LPARAM lParam) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(lParam);
    MenuItemPaint item{};
    std::memcpy(&item.State, bytes + 16, sizeof item.State);
    std::memcpy(&item.Item, bytes + 40, sizeof item.Item);
    std::memcpy(&item.Menu, bytes + 64, sizeof item.Menu);
    std::memcpy(&item.Dc, bytes + 72, sizeof item.Dc);
    std::memcpy(&item.Position, bytes + 88, sizeof item.Position);
    return item;
}

}  // namespace

HBRUSH DarkFrame::BarBrush() {
    // Created on the first call and never deleted, so every paint reuses the same handle.
    static HBRUSH brush = CreateSolidBrush(kBar);  // kept for the life of the process
    return brush;
}

HBRUSH DarkFrame::HotBrush() {
    static HBRUSH brush = CreateSolidBrush(kHot);
    return brush;
}

void DarkFrame::Apply(HWND window) {
    const BOOL dark = TRUE;
    // When the newer attribute is refused, the older attribute number is tried with the same
    // value. A failure of both leaves the title bar light.
    if (FAILED(DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof dark))) {
        DwmSetWindowAttribute(window, kImmersiveDarkModeBefore20H1, &dark, sizeof dark);
    }
    // Systems without these attributes keep their own caption colours.
    DwmSetWindowAttribute(window, kCaptionColour, &kBar, sizeof kBar);
    DwmSetWindowAttribute(window, kTextColour, &kText, sizeof kText);
}

bool DarkFrame::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            // The default painting runs first, because it draws the light line; covering it
            // afterwards keeps it from showing again.
            result = DefWindowProcW(window, message, wParam, lParam);
            CoverLine(window);
            return true;
        case MenuBarPaint: {
            auto bar = BarRect(window);
            // With no menu bar information, returning false lets the message reach the default
            // handling.
            if (!bar) return false;
            HDC dc = nullptr;
            // This message gives only a device context, read from offset 8 of the structure lParam
            // points at.
            std::memcpy(&dc, reinterpret_cast<const unsigned char*>(lParam) + 8, sizeof dc);
            // BarRect is relative to the window's corner, and this device context draws in those
            // coordinates.
            FillRect(dc, &*bar, BarBrush());
            result = 0;
            return true;
        }
        case MenuBarItemPaint:
            DrawItem(window, lParam);
            result = 0;
            return true;
        case WM_DPICHANGED:
        case WM_THEMECHANGED:
            ForgetTheme();
            // False, so the window's own handling of the DPI or theme change still runs.
            return false;
        default:
            return false;
    }
}

std::optional<RECT> DarkFrame::BarRect(HWND window) {
    MENUBARINFO info{};
    info.cbSize = sizeof info;
    RECT windowRect{};
    // Screen coordinates become window-relative. A bar at screen (100, 131) in a window whose
    // corner is at (92, 100) gives left 8 and top 31.
    if (!GetMenuBarInfo(window, OBJID_MENU, 0, &info) || !GetWindowRect(window, &windowRect)) return std::nullopt;
    return RECT{info.rcBar.left - windowRect.left, info.rcBar.top - windowRect.top, info.rcBar.right - windowRect.left,
                info.rcBar.bottom - windowRect.top};
}

void DarkFrame::CoverLine(HWND window) {
    RECT client{}, windowRect{};
    if (!GetClientRect(window, &client) || !GetWindowRect(window, &windowRect)) return;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The one row of pixels directly above the client area, spanning the client's width, in window
    // coordinates. A client origin at screen (100, 150) in a window at (92, 100) gives top 49 and
    // bottom 50.
    RECT line{origin.x - windowRect.left, origin.y - windowRect.top - 1, origin.x + client.right - windowRect.left,
              origin.y - windowRect.top};
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    FillRect(dc, &line, BarBrush());
    ReleaseDC(window, dc);
}

void DarkFrame::DrawItem(HWND window, LPARAM lParam) {
    MenuItemPaint item = ReadItem(lParam);
    // Hovered and opened items share the hot colour.
    const bool hot = (item.State & (ODS_HOTLIGHT | ODS_SELECTED)) != 0;
    // The background is filled before the text is looked up, so an item without text still gets
    // the bar's colour.
    FillRect(item.Dc, &item.Item, hot ? HotBrush() : BarBrush());

    wchar_t text[256] = {};
    // At most 255 characters plus the terminator. A length of zero or less leaves only the fill.
    int length = GetMenuStringW(item.Menu, static_cast<UINT>(item.Position), text, 256, MF_BYPOSITION);
    if (length <= 0) return;
    // Opened lazily and kept in menuTheme until ForgetTheme closes it.
    if (!menuTheme) menuTheme = OpenThemeData(window, L"Menu");
    if (!menuTheme) return;

    // Greyed or disabled items, and every item while the window is inactive, use the dim colour.
    const bool dim = (item.State & (ODS_GRAYED | ODS_DISABLED | ODS_INACTIVE)) != 0;
    DTTOPTS options{};
    options.dwSize = sizeof options;
    options.dwFlags = DTT_TEXTCOLOR;
    options.crText = dim ? kDimText : kText;
    DWORD flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (item.State & ODS_NOACCEL) flags |= DT_HIDEPREFIX;  // mnemonics show only with the keyboard cues on
    DrawThemeTextEx(menuTheme, item.Dc, MENU_BARITEM, MBI_NORMAL, text, length, flags, &item.Item, &options);
}

}  // namespace ormolite::shell
