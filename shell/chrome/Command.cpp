/*
 * Turns shortcuts, commands and menu entries into text, and answers a command's enabled state and
 * shown label. Shortcut::Display builds the modifier prefix and then spells the key through
 * KeyText, and the record printers reuse it. Command::ToString also calls CanRun and Text, so
 * printing a command runs its enabled test and its labeller. Function members print only as
 * present or absent, and a menu entry prints by visiting its variant, recursing into submenus.
 */
#include "shell/chrome/Command.h"

#include <array>
#include <utility>

#include "core/base/Record.h"
#include "core/model/Localizer.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

// Keys that menus spell with more than their code's character.
constexpr std::array<std::pair<int32_t, std::string_view>, 6> NamedKeys = {{
    {VirtualKey::Backspace, "Backspace"},
    {VirtualKey::Delete, "Del"},
    {VirtualKey::Equals, "+"},
    {VirtualKey::Minus, "-"},
    {VirtualKey::OpenBracket, "["},
    {VirtualKey::CloseBracket, "]"},
}};

// Virtual-key codes for the digits (0x30..0x39) and the letters (0x41..0x5A) equal their ASCII
// characters, so the code itself is the text: 0x5A gives "Z". Any other code is looked up in
// NamedKeys, and an unlisted one gives "?".
std::string KeyText(int32_t key) {
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) return std::string(1, static_cast<char>(key));
    for (const auto& [code, text] : NamedKeys)
        if (code == key) return std::string(text);
    return "?";
}

template <class Signature>
std::string_view FunctionText(const CommandFunction<Signature>& f, std::string_view name) {
    // A function has no printable value: a set pointer prints as the given type name, a null one
    // as an empty field.
    return f ? name : std::string_view();
}

}  // namespace

// Key 0x53 with Control and Shift held gives "Ctrl+Shift+S".
std::string Shortcut::Display() const {
    std::string text;
    if (Control) text += "Ctrl+";
    if (Shift) text += "Shift+";
    if (Alt) text += "Alt+";
    return text + KeyText(Key);
}

std::string Shortcut::ToString() const {
    return RecordPrinter("Shortcut")
        .Field("Key", Key)
        .Field("Control", Control)
        .Field("Shift", Shift)
        .Field("Alt", Alt)
        .Field("Display", Display())
        .Finish();
}

Command::Command(int32_t id, TextKey label, Action run, Test enabled,
                 std::shared_ptr<const std::vector<Shortcut>> shortcuts, bool interactive)
    : Id(id), Label(label), Run(std::move(run)), Enabled(std::move(enabled)), Shortcuts(std::move(shortcuts)),
      Interactive(interactive) {}

// A null pointer and a pointer to an empty std::function both count as enabled; the test is called
// only when it holds a function.
bool Command::CanRun() const { return !Enabled || !*Enabled || (*Enabled)(); }

// The labeller runs only when both its pointer and its function are set; an empty optional from it
// falls through to the localized label.
std::string Command::Text() const {
    if (DynamicLabel && *DynamicLabel)
        if (auto text = (*DynamicLabel)()) return std::move(*text);
    return std::string(Localizer::Text(Label));
}

const Shortcut* Command::FirstShortcut() const {
    return Shortcuts && !Shortcuts->empty() ? &Shortcuts->front() : nullptr;
}

std::string Command::ToString() const {
    // Shortcuts print by their display text, comma-separated, as in "[Ctrl+Z, Ctrl+Shift+Z]"; a
    // null list prints as "[]", like an empty one.
    std::string shortcuts = "[";
    if (Shortcuts)
        for (size_t i = 0; i < Shortcuts->size(); ++i) shortcuts += (i ? ", " : "") + (*Shortcuts)[i].Display();
    shortcuts += "]";
    return RecordPrinter("Command")
        .Field("Id", Id)
        .Field("Label", std::string(TextKeyName(Label)))
        .Field("Run", FunctionText(Run, "Action"))
        .Field("Enabled", FunctionText(Enabled, "Test"))
        .Field("Shortcuts", shortcuts)
        .Field("Interactive", Interactive)
        .Field("DynamicLabel", FunctionText(DynamicLabel, "Labeller"))
        .Field("Checked", FunctionText(Checked, "Test"))
        .Field("CanRun", CanRun())
        .Field("Text", Text())
        .Finish();
}

std::string ToString(const MenuEntry& entry) {
    struct Printer {
        std::string operator()(const MenuItem& item) const {
            return RecordPrinter("Item").Field("Command", item.Command).Finish();
        }
        std::string operator()(const MenuSeparator&) const { return RecordPrinter("Separator").Finish(); }
        std::string operator()(const MenuSubmenu& submenu) const {
            std::string entries = "[";
            // A null entry list prints as "[]", and each entry goes back through this same
            // function, so nested submenus print to any depth.
            if (submenu.Entries)
                for (size_t i = 0; i < submenu.Entries->size(); ++i)
                    entries += (i ? ", " : "") + shell::ToString((*submenu.Entries)[i]);
            entries += "]";
            return RecordPrinter("Submenu")
                .Field("Title", std::string(TextKeyName(submenu.Title)))
                .Field("Entries", entries)
                .Finish();
        }
    };
    return std::visit(Printer{}, entry);
}

}  // namespace ormolite::shell
