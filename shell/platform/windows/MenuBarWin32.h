#pragma once
// The window's native menu bar and popup menus: the portable MenuBar over the Win32 menu calls, and the
// window procedure's share of the menu messages. The window makes one after its canvas view and command
// table, hands it WM_INITMENUPOPUP and WM_COMMAND, and shows the canvas menu through Popup.
#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>

#include "shell/chrome/MenuBar.h"

namespace ormolite::shell {

// The Win32 menu functions for one window. Their failures are not examined: a menu that could not be
// made or changed shows less, and nothing of it is kept.
class Win32Menus final : public INativeMenus {
public:
    explicit Win32Menus(HWND window) : window_(window) {}

    NativeMenu CreateBar() override;
    NativeMenu CreatePopup() override;
    void AppendItem(NativeMenu menu, int32_t id, const std::string& text) override;
    void AppendSeparator(NativeMenu menu) override;
    void AppendSubmenu(NativeMenu menu, NativeMenu submenu, const std::string& text) override;
    void SetItemText(NativeMenu menu, int32_t position, int32_t id, const std::string& text) override;
    void EnableItem(NativeMenu menu, int32_t id, bool enabled) override;
    void CheckItem(NativeMenu menu, int32_t id, bool checked) override;
    int32_t ItemCount(NativeMenu menu) override;
    int32_t ItemId(NativeMenu menu, int32_t position) override;
    NativeMenu SubmenuAt(NativeMenu menu, int32_t position) override;
    std::string ItemText(NativeMenu menu, int32_t position) override;
    void SetBar(NativeMenu bar) override;
    void RedrawBar() override;
    void Destroy(NativeMenu menu) override;
    int32_t Track(NativeMenu popup, int32_t x, int32_t y) override;

private:
    HWND window_;
};

class MenuBarWin32 {
public:
    // Builds the bar and attaches it to the window at once.
    MenuBarWin32(HWND window, std::vector<Command> commands, std::vector<MenuSubmenu> menus);
    // The window's messages for a bar made elsewhere (the window's graph, over Win32Menus); the bar is
    // borrowed and must outlive this.
    explicit MenuBarWin32(MenuBar& bar) : bar_(bar) {}
    MenuBarWin32(const MenuBarWin32&) = delete;
    MenuBarWin32& operator=(const MenuBarWin32&) = delete;

    MenuBar& Bar() noexcept { return bar_; }
    HMENU Handle() const noexcept { return reinterpret_cast<HMENU>(bar_.Handle()); }

    // The window procedure's share: WM_INITMENUPOPUP brings the opening menu up to date, WM_COMMAND from a
    // menu runs its command. True when the message was one of these (whether or not the command ran).
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A menu choice by id; false when busy, unknown or disabled.
    bool HandleCommand(int32_t id) { return bar_.Run(id); }
    // Shows the entries as a popup at a screen point and runs the choice.
    bool Popup(const MenuEntries& entries, POINT screen);

private:
    // Made here only by the first constructor.
    std::unique_ptr<Win32Menus> native_;
    std::unique_ptr<MenuBar> own_;
    MenuBar& bar_;
};

}  // namespace ormolite::shell
