#pragma once
// Command: one action the menu bar, the canvas's right-click menu and the keyboard can start.
//
// The command table builds the window's commands once; menus are trees of MenuEntry values that name
// commands by id only, and the keyboard path compares a pressed combination with each command's
// shortcuts by value. None of these types holds a window resource, so the whole command surface is
// built and tested without a window.
//
// Ids are grouped by menu in hundreds: 1xx File, 2xx Edit, 3xx Image, 4xx Select, 5xx Layer, 6xx Filter,
// 7xx View, 9xx Help. An id is also the native menu item's id.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/TextKey.h"

namespace ormolite::shell {

// One key combination: a Windows virtual-key code and the modifiers held with it. Ctrl+Z and
// Ctrl+Shift+Z are different shortcuts.
struct Shortcut {
    int32_t Key = 0;
    bool Control = false;
    bool Shift = false;
    bool Alt = false;

    // The combination as menus spell it: "Ctrl+", "Shift+", "Alt+" (always in this order), then the key.
    // Keys without a spelling of their own (Tab, the keypad's + and -) show as "?".
    std::string Display() const;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
    std::string ToString() const;
};

// A function member of a command. Commands compare their functions by identity (the same object), as
// functions have no value of their own; copies of a command share them.
template <class Signature>
using CommandFunction = std::shared_ptr<const std::function<Signature>>;

template <class Signature, class F>
CommandFunction<Signature> MakeCommandFunction(F&& f) {
    return std::make_shared<const std::function<Signature>>(std::forward<F>(f));
}

class Command {
public:
    using Action = CommandFunction<void()>;
    using Test = CommandFunction<bool()>;
    // A label computed each time it is shown; an empty optional falls back to the label key's text.
    using Labeller = CommandFunction<std::optional<std::string>()>;

    Command(int32_t id, TextKey label, Action run, Test enabled = nullptr,
            std::shared_ptr<const std::vector<Shortcut>> shortcuts = nullptr, bool interactive = false);

    int32_t Id;
    TextKey Label;
    Action Run;
    Test Enabled;
    // Bound key combinations; the first is the one menus show. None or empty means no shortcut.
    std::shared_ptr<const std::vector<Shortcut>> Shortcuts;
    // Needs a person (a file dialog, a prompt, a sheet that waits for input, a message box): the built-in
    // menu check runs every command that is not, and skips these so it never waits.
    bool Interactive;
    // Assigned by the table builder after construction.
    Labeller DynamicLabel;
    Test Checked;

    // Enabled is absent or answers true.
    bool CanRun() const;
    // The label to show now: the dynamic label when it gives a text, else the label key's text in the
    // current interface language. A mnemonic "&" stays in the text.
    std::string Text() const;
    // The first bound shortcut, if any.
    const Shortcut* FirstShortcut() const;

    friend bool operator==(const Command&, const Command&) = default;
    std::string ToString() const;
};

// A node of a menu tree: an item naming a command by id, a separator, or a submenu.
struct MenuItem {
    int32_t Command = 0;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
struct MenuSeparator {
    friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};
struct MenuSubmenu;
using MenuEntry = std::variant<MenuItem, MenuSeparator, MenuSubmenu>;
using MenuEntries = std::shared_ptr<const std::vector<MenuEntry>>;
struct MenuSubmenu {
    TextKey Title{};
    // Compared by identity: two submenus are equal when they share the very list.
    MenuEntries Entries;
    friend bool operator==(const MenuSubmenu&, const MenuSubmenu&) = default;
};

std::string ToString(const MenuEntry& entry);

}  // namespace ormolite::shell
