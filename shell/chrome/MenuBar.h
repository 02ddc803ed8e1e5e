#pragma once
// MenuBar: the command table as the window's native menu bar and popup menus, and the one place where
// commands run (menu choices, the canvas menu, shortcuts, the chrome's buttons, the built-in checks).
//
// The native menus are reached through INativeMenus, a thin seam over the system's menu calls (Win32's
// CreateMenu, AppendMenuW, ModifyMenuW, EnableMenuItem, CheckMenuItem, GetMenuStringW, TrackPopupMenuEx
// on Windows), so everything the bar decides (which items, which texts, what is greyed or checked, what
// a key runs) is portable and tested against a recording fake.
//
// Static labels follow the language because a change of language rebuilds the whole bar; dynamic labels,
// enabled states and check marks are recomputed each time a menu opens (Refresh). While Busy answers true
// (a dialog sheet is open) every opened item is greyed and Run and Popup refuse. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/chrome/Command.h"

namespace ormolite::shell {

// A native menu handle as a number; 0 is none.
using NativeMenu = uintptr_t;

class INativeMenus {
public:
    virtual ~INativeMenus() = default;

    virtual NativeMenu CreateBar() = 0;
    virtual NativeMenu CreatePopup() = 0;
    virtual void AppendItem(NativeMenu menu, int32_t id, const std::string& text) = 0;
    virtual void AppendSeparator(NativeMenu menu) = 0;
    // Appends `submenu` (which the menu then owns) under the title `text`.
    virtual void AppendSubmenu(NativeMenu menu, NativeMenu submenu, const std::string& text) = 0;
    // Replaces the item at `position` by a plain item with `id` and `text`.
    virtual void SetItemText(NativeMenu menu, int32_t position, int32_t id, const std::string& text) = 0;
    // By command id.
    virtual void EnableItem(NativeMenu menu, int32_t id, bool enabled) = 0;
    virtual void CheckItem(NativeMenu menu, int32_t id, bool checked) = 0;
    virtual int32_t ItemCount(NativeMenu menu) = 0;
    // The id of the item at `position`: 0 for a separator, -1 for a submenu.
    virtual int32_t ItemId(NativeMenu menu, int32_t position) = 0;
    // The submenu at `position`; 0 when that item is none.
    virtual NativeMenu SubmenuAt(NativeMenu menu, int32_t position) = 0;
    // The text of the item at `position` (at most 511 UTF-16 units); empty for a separator.
    virtual std::string ItemText(NativeMenu menu, int32_t position) = 0;
    // Makes `bar` the window's menu bar; 0 takes the bar away.
    virtual void SetBar(NativeMenu bar) = 0;
    virtual void RedrawBar() = 0;
    // Destroys a menu and every submenu it holds.
    virtual void Destroy(NativeMenu menu) = 0;
    // Shows a popup at a screen point and waits for the choice: the chosen id, 0 when dismissed.
    virtual int32_t Track(NativeMenu popup, int32_t x, int32_t y) = 0;
};

class MenuBar {
public:
    // Keeps the commands by id (two with one id are an argument error) and builds the bar at once, so the
    // window has its menus when this returns; rebuilds it on every change of the interface language.
    // The native menus are borrowed and must outlive the bar.
    MenuBar(INativeMenus& native, std::vector<Command> commands, std::vector<MenuSubmenu> menus);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // While it answers true the bar runs nothing and greys every item it refreshes. The window sets it to
    // "a dialog sheet is open".
    std::function<bool()> Busy;

    // The current bar; 0 when none.
    NativeMenu Handle() const noexcept { return handle_; }
    const std::vector<MenuSubmenu>& Menus() const noexcept { return menus_; }
    // The command with that id; none.
    const Command* Find(int32_t id) const;

    // A new bar in the current language, attached before the old one is destroyed (a language command
    // rebuilds the bar from inside its own Run).
    void Build();
    // A new popup menu of the entries; an item whose id no command has is left out.
    NativeMenu Populate(const std::vector<MenuEntry>& entries);
    // The command's text, then a tab and its first shortcut when it has one.
    static std::string Label(const Command& command);
    // Brings one opening menu up to date: dynamic labels, enabled states, check marks. Submenus are
    // refreshed when they open.
    void Refresh(NativeMenu menu);
    // Refresh, depth first through every submenu.
    void RefreshAll(NativeMenu menu);
    // Shows the entries as a popup at a screen point and runs the choice; false when busy, dismissed or
    // refused. The popup is destroyed also when the command fails.
    bool Popup(const std::vector<MenuEntry>& entries, int32_t x, int32_t y);
    // Runs a command; false when busy, unknown or disabled.
    bool Run(int32_t id);
    // The keyboard path: in ascending id, the first enabled command bound to the key runs. A key bound
    // only to disabled commands is consumed all the same (true, nothing runs); an unbound key is not.
    // Busy is not asked: while a sheet is open the chrome has taken every key but the zoom shortcuts.
    bool TryShortcut(const Shortcut& key);
    // The texts of every item of the bar, depth first, a submenu's title before its items.
    std::vector<std::string> Labels();
    // Stops following the language and takes the bar off the window. Safe to call twice.
    void Dispose();

private:
    bool IsBusy() const { return Busy && Busy(); }
    void LabelsOf(NativeMenu menu, std::vector<std::string>& texts);

    INativeMenus& native_;
    std::map<int32_t, Command> commands_;  // ascending id: the order shortcuts are tried in
    std::vector<MenuSubmenu> menus_;
    NativeMenu handle_ = 0;
    Localizer::Subscription languageChanged_;
};

}  // namespace ormolite::shell
