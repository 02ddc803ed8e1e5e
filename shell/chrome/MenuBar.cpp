/*
 * Turns a table of commands and a tree of menu entries into native menus through INativeMenus, and
 * runs the commands chosen from them or by key. The constructor indexes the commands by id, builds
 * the bar and subscribes to language changes, which rebuild it. Populate turns entries into popup
 * menus recursively, Refresh and RefreshAll bring an opened menu's labels, enabled states and
 * checks up to date, and Popup, Run and TryShortcut are the paths that run a command. handle_
 * holds the current bar, which Build swaps and Dispose removes, and IsBusy gates running and
 * enabling.
 */
#include "shell/chrome/MenuBar.h"

#include <algorithm>
#include <utility>

#include "core/base/Errors.h"

namespace ormolite::shell {

MenuBar::MenuBar(INativeMenus& native, std::vector<Command> commands, std::vector<MenuSubmenu> menus)
    : native_(native), menus_(std::move(menus)) {
    // The id is read before the command is moved into the map; on a duplicate, try_emplace leaves
    // the first command in place and the throw reports the id.
    for (Command& command : commands) {
        const int32_t id = command.Id;
        if (!commands_.try_emplace(id, std::move(command)).second)
            throw ArgumentError("two commands have the id " + std::to_string(id));
    }
    // The bar is built before the subscription exists, so the first bar never comes from the
    // language callback; the callback holds this, which is why the destructor ends it through
    // Dispose.
    Build();
    languageChanged_ = Localizer::Subscription([this] { Build(); });
}

// Dispose drops the language subscription and takes the bar off the window before the members go.
MenuBar::~MenuBar() { Dispose(); }

const Command* MenuBar::Find(int32_t id) const {
    auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : &found->second;
}

void MenuBar::Build() {
    const NativeMenu bar = native_.CreateBar();
    // A submenu with no Entries still appears, as an empty popup under its translated title.
    for (const MenuSubmenu& menu : menus_)
        native_.AppendSubmenu(bar, Populate(menu.Entries ? *menu.Entries : std::vector<MenuEntry>{}),
                              std::string(Localizer::Text(menu.Title)));
    native_.SetBar(bar);
    if (handle_ != 0) native_.Destroy(handle_);
    handle_ = bar;
    native_.RedrawBar();
}

NativeMenu MenuBar::Populate(const std::vector<MenuEntry>& entries) {
    const NativeMenu menu = native_.CreatePopup();
    for (const MenuEntry& entry : entries) {
        // Only items whose command id is in the table are appended; separators and nested submenus
        // always are, so a submenu of unknown ids shows up empty.
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            if (const Command* command = Find(item->Command)) native_.AppendItem(menu, command->Id, Label(*command));
        } else if (std::holds_alternative<MenuSeparator>(entry)) {
            native_.AppendSeparator(menu);
        } else {
            const auto& submenu = std::get<MenuSubmenu>(entry);
            native_.AppendSubmenu(menu, Populate(submenu.Entries ? *submenu.Entries : std::vector<MenuEntry>{}),
                                  std::string(Localizer::Text(submenu.Title)));
        }
    }
    return menu;
}

std::string MenuBar::Label(const Command& command) {
    // For a command whose text is "Save" and whose first shortcut displays as "Ctrl+S", the label
    // is "Save\tCtrl+S"; the tab puts the shortcut in the native menu's right-hand column.
    std::string text = command.Text();
    if (const Shortcut* first = command.FirstShortcut()) {
        text += '\t';
        text += first->Display();
    }
    return text;
}

void MenuBar::Refresh(NativeMenu menu) {
    const int32_t count = native_.ItemCount(menu);
    for (int32_t position = 0; position < count; ++position) {
        const int32_t id = native_.ItemId(menu, position);
        // Separators (0) and submenus (-1) carry no command, so they are not looked up.
        if (id == 0 || id == -1) continue;
        const Command* command = Find(id);
        if (command == nullptr) continue;
        // SetItemText replaces the item with a plain one, so it comes before EnableItem and
        // CheckItem, which then act on the new item by id.
        if (command->DynamicLabel) native_.SetItemText(menu, position, id, Label(*command));
        const bool enabled = command->CanRun() && !IsBusy();
        native_.EnableItem(menu, id, enabled);
        // Only commands with a Checked callback get a check state set; the mark of any other item
        // is not touched.
        if (command->Checked && *command->Checked) native_.CheckItem(menu, id, (*command->Checked)());
    }
}

void MenuBar::RefreshAll(NativeMenu menu) {
    Refresh(menu);
    const int32_t count = native_.ItemCount(menu);
    for (int32_t position = 0; position < count; ++position)
        if (const NativeMenu submenu = native_.SubmenuAt(menu, position); submenu != 0) RefreshAll(submenu);
}

// Refusing while busy happens before any native menu is created, so nothing needs destroying.
bool MenuBar::Popup(const std::vector<MenuEntry>& entries, int32_t x, int32_t y) {
    if (IsBusy()) return false;
    struct Destroyer {
        INativeMenus& native;
        NativeMenu menu;
        // The guard destroys the popup on every way out of this method, including a throw from
        // RefreshAll, Track or the chosen command, and the command runs while the popup still
        // exists.
        ~Destroyer() { native.Destroy(menu); }
    } popup{native_, Populate(entries)};
    RefreshAll(popup.menu);
    const int32_t chosen = native_.Track(popup.menu, x, y);
    // A dismissed popup (0) runs nothing; otherwise the result is Run's, which checks busy and
    // CanRun again.
    return chosen != 0 && Run(chosen);
}

bool MenuBar::Run(int32_t id) {
    if (IsBusy()) return false;
    const Command* command = Find(id);
    if (command == nullptr || !command->CanRun()) return false;
    // The command may rebuild the bar (the language commands) but never the table, so it stays.
    if (command->Run && *command->Run) (*command->Run)();
    return true;
}

bool MenuBar::TryShortcut(const Shortcut& key) {
    bool bound = false;
    // commands_ is a std::map, so commands are tried in ascending id: with the key bound to id 3
    // (disabled) and id 7 (enabled), id 3 marks the key as bound and id 7 runs.
    for (const auto& [id, command] : commands_) {
        if (!command.Shortcuts) continue;
        if (std::find(command.Shortcuts->begin(), command.Shortcuts->end(), key) == command.Shortcuts->end()) continue;
        bound = true;
        if (command.CanRun()) {
            if (command.Run && *command.Run) (*command.Run)();
            return true;
        }
    }
    return bound;
}

std::vector<std::string> MenuBar::Labels() {
    std::vector<std::string> texts;
    // Empty after Dispose or before any bar exists.
    if (handle_ != 0) LabelsOf(handle_, texts);
    return texts;
}

void MenuBar::LabelsOf(NativeMenu menu, std::vector<std::string>& texts) {
    const int32_t count = native_.ItemCount(menu);
    for (int32_t position = 0; position < count; ++position) {
        std::string text = native_.ItemText(menu, position);
        // Separators have empty text and are skipped; an item's own text is added before the texts
        // of its submenu.
        if (!text.empty()) texts.push_back(std::move(text));
        if (const NativeMenu submenu = native_.SubmenuAt(menu, position); submenu != 0) LabelsOf(submenu, texts);
    }
}

void MenuBar::Dispose() {
    // The subscription is reset before the early return, so a second call, or a call when no bar
    // exists, still stops the rebuilds.
    languageChanged_.Reset();
    if (handle_ == 0) return;
    // The window lets go of the bar before it is destroyed, the same order Build keeps.
    native_.SetBar(0);
    native_.Destroy(handle_);
    handle_ = 0;
}

}  // namespace ormolite::shell
