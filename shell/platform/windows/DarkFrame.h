#pragma once
// The window's native parts in the panels' dark colours: a dark title bar with the bar and text colours
// through the desktop window manager, and the menu bar painted here through the menu-bar drawing messages
// Windows sends to themed windows with a menu (0x0091 and 0x0092, undocumented; their 64-bit layouts are
// read below), plus the light line Windows draws between the menu bar and the client area covered.
// Every step is best effort: what fails is left to the system's own drawing. UI thread only.
#include <cstdint>
#include <optional>

#include <windows.h>

namespace ormolite::shell {

class DarkFrame {
public:
    // Once, when the window has been created.
    static void Apply(HWND window);
    // Called first for every message; true when the message is handled and `result` is the answer.
    static bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The menu bar's rectangle relative to the window's top-left corner, or none.
    static std::optional<RECT> BarRect(HWND window);

    static constexpr UINT MenuBarPaint = 0x0091;
    static constexpr UINT MenuBarItemPaint = 0x0092;

private:
    static void DrawItem(HWND window, LPARAM item);
    static void CoverLine(HWND window);
    static HBRUSH BarBrush();
    static HBRUSH HotBrush();
};

}  // namespace ormolite::shell
