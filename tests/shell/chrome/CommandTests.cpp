/*
 * Checks the shortcut, command and menu-entry records the chrome builds its menus from. It covers
 * how a shortcut spells itself, with a fixed modifier order and named keys. It checks how equality
 * treats keys, modifiers and shared function objects, and how a command's text and runnability
 * come from its optional callbacks. It also checks how menu entries print and compare. The command
 * tests switch the localizer's language, so their fixture puts it back to English after each test.
 */
#include "shell/chrome/Command.h"

#include <gtest/gtest.h>

#include "core/model/Localizer.h"

namespace ormolite::shell {
namespace {

TEST(ShortcutTest, DisplaySpellsModifiersInFixedOrderAndNamedKeys) {
    struct Case {
        Shortcut shortcut;
        const char* display;
    };
    // Whatever modifiers are set, they are spelled Ctrl, Shift, Alt in that order. A key with no
    // spelling of its own still keeps its modifier prefix and shows "?" in place of the key.
    const Case cases[] = {
        {{0x53, true, true, false}, "Ctrl+Shift+S"},
        {{0x53, true, true, true}, "Ctrl+Shift+Alt+S"},
        {{0x2E, false, false, true}, "Alt+Del"},
        {{0x08, false, false, false}, "Backspace"},
        {{0x30, true, false, false}, "Ctrl+0"},
        {{0x5A, false, true, false}, "Shift+Z"},
        {{0xBB, true, false, false}, "Ctrl++"},
        {{0xBD, true, false, false}, "Ctrl+-"},
        {{0xDB, false, false, false}, "["},
        {{0xDD, true, false, false}, "Ctrl+]"},
        {{0x09, true, false, false}, "Ctrl+?"},  // Tab has no spelling of its own
        {{0x6B, true, false, false}, "Ctrl+?"},  // nor the keypad's + and -
        {{0x6D, true, false, false}, "Ctrl+?"},
        {{0x40, false, false, false}, "?"},      // just below A
        {{0x5B, false, false, false}, "?"},      // just past Z
    };
    // The full ToString record goes into the failure message, so a wrong case shows its key and
    // every modifier, not only the bad spelling.
    for (const auto& c : cases) EXPECT_EQ(c.shortcut.Display(), c.display) << c.shortcut.ToString();
}

TEST(ShortcutTest, EqualOnlyWithTheSameKeyAndModifiers) {
    EXPECT_EQ((Shortcut{0x5A, true}), (Shortcut{0x5A, true}));
    EXPECT_NE((Shortcut{0x5A, true}), (Shortcut{0x5A, true, true}));
    EXPECT_NE((Shortcut{0x5A, true}), (Shortcut{0x59, true}));
    // ToString prints the key in decimal (0x53 as 83), prints the flags as True/False, and ends
    // with the Display spelling.
    EXPECT_EQ((Shortcut{0x53, true, true}).ToString(),
              "Shortcut { Key = 83, Control = True, Shift = True, Alt = False, Display = Ctrl+Shift+S }");
}

class CommandTest : public ::testing::Test {
protected:
    // One test sets the current language to Korean; without this reset, later tests that compare
    // against English labels would read Korean text.
    void TearDown() override { Localizer::SetCurrent(Language::English); }
};

TEST_F(CommandTest, CanRunFollowsTheEnabledTest) {
    const auto run = MakeCommandFunction<void()>([] {});
    EXPECT_TRUE(Command(101, TextKey::MenuFile, run).CanRun());
    bool enabled = false;
    // The enabled test captures the local flag by reference, so CanRun asks it again on every call
    // rather than once at construction.
    const Command gated(102, TextKey::MenuFile, run, MakeCommandFunction<bool()>([&] { return enabled; }));
    EXPECT_FALSE(gated.CanRun());
    enabled = true;
    EXPECT_TRUE(gated.CanRun());
}

TEST_F(CommandTest, TextIsTheDynamicLabelWhenItGivesOneElseTheLabelInTheCurrentLanguage) {
    Command command(201, TextKey::MenuEdit, MakeCommandFunction<void()>([] {}));
    EXPECT_EQ(command.Text(), Localizer::Text(TextKey::MenuEdit, Language::English));
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ(command.Text(), Localizer::Text(TextKey::MenuEdit, Language::Korean));

    std::optional<std::string> dynamic;
    // DynamicLabel is asked on every Text call; an empty optional means "no text", and the
    // localized label is used instead.
    command.DynamicLabel = MakeCommandFunction<std::optional<std::string>()>([&] { return dynamic; });
    EXPECT_EQ(command.Text(), Localizer::Text(TextKey::MenuEdit, Language::Korean));  // no text: the label
    dynamic = "Undo Brush";
    EXPECT_EQ(command.Text(), "Undo Brush");
}

TEST_F(CommandTest, EqualityComparesFunctionsByIdentity) {
    const auto run = MakeCommandFunction<void()>([] {});
    const auto shortcuts = std::make_shared<const std::vector<Shortcut>>(std::vector<Shortcut>{{0x5A, true}});
    const Command a(201, TextKey::CommandUndo, run, nullptr, shortcuts);
    // A copy shares the same function objects, so it compares equal.
    Command b = a;
    EXPECT_EQ(a, b);
    // Two separately made run functions differ even though both lambdas do nothing: functions
    // compare by identity, not by behaviour.
    EXPECT_NE(a, Command(201, TextKey::CommandUndo, MakeCommandFunction<void()>([] {}), nullptr, shortcuts));
    // Giving the copy its own Checked function is enough to make it unequal.
    b.Checked = MakeCommandFunction<bool()>([] { return true; });
    EXPECT_NE(a, b);
    ASSERT_NE(a.FirstShortcut(), nullptr);
    EXPECT_EQ(a.FirstShortcut()->Display(), "Ctrl+Z");
    // Without a shortcut list, FirstShortcut is null rather than pointing at an empty entry.
    EXPECT_EQ(Command(202, TextKey::CommandUndo, run).FirstShortcut(), nullptr);
}

TEST(MenuEntryTest, PrintsAndComparesAsRecords) {
    const auto entries = std::make_shared<const std::vector<MenuEntry>>(
        std::vector<MenuEntry>{MenuItem{501}, MenuSeparator{}, MenuItem{502}});
    // The submenu holds its entries through a shared pointer, and equality compares that pointer,
    // as the next assertions show.
    const MenuEntry submenu = MenuSubmenu{TextKey::MenuLayerMask, entries};
    EXPECT_EQ(ToString(submenu),
              "Submenu { Title = MenuLayerMask, Entries = [Item { Command = 501 }, Separator { }, Item { Command = 502 }] }");
    EXPECT_EQ(submenu, (MenuEntry{MenuSubmenu{TextKey::MenuLayerMask, entries}}));
    // The same entries in another list are another submenu.
    EXPECT_NE(submenu, (MenuEntry{MenuSubmenu{TextKey::MenuLayerMask,
                                              std::make_shared<const std::vector<MenuEntry>>(*entries)}}));
    EXPECT_EQ(MenuEntry{MenuSeparator{}}, MenuEntry{MenuSeparator{}});
    EXPECT_NE(MenuEntry{MenuItem{1}}, MenuEntry{MenuSeparator{}});
}

}  // namespace
}  // namespace ormolite::shell
