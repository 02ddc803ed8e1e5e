/*
 * Tests MenuBar against a fake native menu layer that records menus by handle, redraws, tracked
 * popups and their answers. A fixture builds a small command table whose actions record their ids
 * and whose enabled, label and check callbacks read switchable fields, plus a two-menu tree and a
 * Busy callback that counts how often it is asked. The tests check that the bar is built on
 * construction, rebuilt on a language change and torn down by Dispose, and that Refresh updates
 * one menu while RefreshAll also reaches submenus. They also check how Busy and each enabled test
 * gate Run and Popup, and that shortcuts are dispatched by ascending id.
 */
#include "shell/chrome/MenuBar.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeMenus;

// Wraps a shortcut list in a shared const vector, as Command takes it.
std::shared_ptr<const std::vector<Shortcut>> Keys(std::vector<Shortcut> keys) {
    return std::make_shared<const std::vector<Shortcut>>(std::move(keys));
}
// Wraps entries in the shared const vector that MenuEntries holds, so submenus can nest lists.
MenuEntries List(std::vector<MenuEntry> entries) { return std::make_shared<const std::vector<MenuEntry>>(std::move(entries)); }

// A small table whose commands record what ran, with switches for their tests and labels.
class MenuBarTest : public ::testing::Test {
protected:
    // The ids of the actions that ran, in the order they ran.
    std::vector<int32_t> ran;
    // The enabled test of both Save (101) and Clear (232) reads this field.
    bool saveEnabled = true;
    bool busy = false;
    // Counts the calls to Busy, so a test can see when the bar asks it.
    int32_t busyQuestions = 0;
    // When this is empty, the undo command's dynamic label gives no text.
    std::optional<std::string> undoLabel;
    bool gridOn = false;
    FakeMenus native;

    // Returns an action that appends id to ran.
    Command::Action Record(int32_t id) {
        return MakeCommandFunction<void()>([this, id] { ran.push_back(id); });
    }

    std::vector<Command> Commands() {
        std::vector<Command> commands;
        // Deliberately not in id order: shortcuts are tried by ascending id whatever the table's order.
        commands.emplace_back(521, TextKey::CommandDeleteLayer, Record(521), nullptr, Keys({{0x2E}}));
        commands.emplace_back(101, TextKey::CommandSave, Record(101),
                              MakeCommandFunction<bool()>([this] { return saveEnabled; }), Keys({{'S', true}}));
        commands.emplace_back(232, TextKey::CommandClear, Record(232),
                              MakeCommandFunction<bool()>([this] { return saveEnabled; }), Keys({{0x2E}, {0x08}}));
        Command undo(200, TextKey::CommandUndo, Record(200), nullptr, Keys({{'Z', true}}));
        undo.DynamicLabel = MakeCommandFunction<std::optional<std::string>()>([this] { return undoLabel; });
        commands.push_back(undo);
        // Pixel Grid has no shortcut; its check mark follows gridOn.
        Command grid(706, TextKey::CommandPixelGrid, Record(706));
        grid.Checked = MakeCommandFunction<bool()>([this] { return gridOn; });
        commands.push_back(grid);
        return commands;
    }

    std::vector<MenuSubmenu> Menus() {
        // File holds an item for 4242, which no command has, to check that such items are dropped.
        return {MenuSubmenu{TextKey::MenuFile, List({MenuItem{101}, MenuSeparator{}, MenuItem{4242}})},
                MenuSubmenu{TextKey::MenuEdit,
                            List({MenuItem{200}, MenuItem{232},
                                  MenuSubmenu{TextKey::MenuLayerMask, List({MenuItem{521}, MenuItem{706}})}})}};
    }

    std::unique_ptr<MenuBar> Make() {
        auto bar = std::make_unique<MenuBar>(native, Commands(), Menus());
        // Busy is set after construction, so building the bar never asks it.
        bar->Busy = [this] {
            ++busyQuestions;
            return busy;
        };
        return bar;
    }

    // The language is process-wide state, so it is reset here for tests that change it.
    void TearDown() override { Localizer::SetCurrent(Language::English); }
};

TEST_F(MenuBarTest, BuildsTheBarAtOnceWithLabelsAndShortcuts) {
    auto bar = Make();
    ASSERT_NE(bar->Handle(), 0u);
    EXPECT_EQ(native.Bar, bar->Handle());
    EXPECT_TRUE(native.Menus.at(bar->Handle()).IsBar);
    // Building the bar redraws it once.
    EXPECT_EQ(native.Redraws, 1);
    // An item whose id no command has is left out; the separator stays.
    EXPECT_EQ(bar->Labels(), (std::vector<std::string>{"&File", "&Save\tCtrl+S", "&Edit", "&Undo\tCtrl+Z",
                                                       "Cl&ear\tDel", "Layer &Mask", "De&lete Layer\tDel",
                                                       "&Pixel Grid (800% and above)"}));
    const auto& file = native.Menus.at(native.Menus.at(bar->Handle()).Items[0].Submenu).Items;
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].Id, 101);
    // The File menu keeps Save and the separator, which has id 0; the item for 4242 is gone.
    EXPECT_EQ(file[1].Id, 0);
    EXPECT_EQ(MenuBar::Label(*bar->Find(232)), "Cl&ear\tDel");
    EXPECT_EQ(MenuBar::Label(*bar->Find(706)), "&Pixel Grid (800% and above)");
}

TEST_F(MenuBarTest, TwoCommandsWithOneIdAreRefused) {
    std::vector<Command> commands = Commands();
    commands.push_back(commands.front());
    // A copy of the first command gives a duplicate id, and the constructor throws ArgumentError.
    EXPECT_THROW(MenuBar(native, commands, Menus()), ArgumentError);
}

TEST_F(MenuBarTest, ALanguageChangeRebuildsTheBarAndDisposeLetsGo) {
    auto bar = Make();
    const NativeMenu english = bar->Handle();
    // Changing the language makes the bar replace itself with a newly built one under a new
    // handle.
    Localizer::SetCurrent(Language::Korean);
    EXPECT_NE(bar->Handle(), english);
    EXPECT_EQ(native.Bar, bar->Handle());
    EXPECT_EQ(native.Menus.count(english), 0u) << "the old bar and its submenus are destroyed";
    EXPECT_EQ(bar->Labels().front(), "파일(&F)");
    EXPECT_EQ(bar->Labels()[1], std::string(Localizer::Text(TextKey::CommandSave)) + "\tCtrl+S");

    bar->Dispose();
    EXPECT_EQ(bar->Handle(), 0u);
    EXPECT_EQ(native.Bar, 0u);
    EXPECT_TRUE(native.Menus.empty()) << "every menu of the bar is destroyed";
    Localizer::SetCurrent(Language::English);
    EXPECT_TRUE(native.Menus.empty()) << "a disposed bar no longer follows the language";
    bar->Dispose();  // twice is harmless
}

TEST_F(MenuBarTest, RefreshUpdatesDynamicLabelsEnabledStatesAndCheckMarksOfOneMenu) {
    auto bar = Make();
    const NativeMenu edit = native.Menus.at(bar->Handle()).Items[1].Submenu;
    const NativeMenu mask = native.SubmenuTitled(edit, "Layer &Mask");

    undoLabel = "&Undo Brush";
    saveEnabled = false;
    gridOn = true;
    // Refresh(edit) updates only the Edit menu's own items; the nested Layer Mask submenu keeps
    // its old check.
    bar->Refresh(edit);
    EXPECT_EQ(native.Menus.at(edit).Items[0].Text, "&Undo Brush\tCtrl+Z");
    EXPECT_FALSE(native.Menus.at(edit).Items[1].Enabled);
    EXPECT_FALSE(native.ById(mask, 706)->Checked) << "submenus are refreshed when they open";
    // A dynamic label that gives no text falls back to the label key.
    undoLabel.reset();
    bar->Refresh(edit);
    EXPECT_EQ(native.Menus.at(edit).Items[0].Text, "&Undo\tCtrl+Z");

    // RefreshAll also refreshes nested submenus, so the grid check now shows.
    bar->RefreshAll(native.Menus.at(bar->Handle()).Items[1].Submenu);
    EXPECT_TRUE(native.ById(mask, 706)->Checked);
    gridOn = false;
    bar->Refresh(mask);
    EXPECT_FALSE(native.ById(mask, 706)->Checked);
}

TEST_F(MenuBarTest, BusyGreysEverythingAndIsAskedOnlyWhenTheEnabledTestPassed) {
    auto bar = Make();
    const NativeMenu edit = native.Menus.at(bar->Handle()).Items[1].Submenu;
    saveEnabled = false;  // 232 fails its own test
    busy = true;
    busyQuestions = 0;
    bar->RefreshAll(edit);
    for (int32_t id : {200, 232, 521, 706}) EXPECT_FALSE(native.ById(edit, id)->Enabled) << id;
    // Edit reaches four commands; 232 fails its own test, so Busy is asked for the other three.
    EXPECT_EQ(busyQuestions, 3) << "Busy is not asked for the command whose own test failed";
    busy = false;
    bar->RefreshAll(edit);
    EXPECT_TRUE(native.ById(edit, 200)->Enabled);
    // With Busy false, 232 stays grey because of its own test.
    EXPECT_FALSE(native.ById(edit, 232)->Enabled);
}

TEST_F(MenuBarTest, RunRefusesWhenBusyUnknownOrDisabled) {
    auto bar = Make();
    EXPECT_TRUE(bar->Run(200));
    // An id with no command returns false, and nothing runs.
    EXPECT_FALSE(bar->Run(9999));
    saveEnabled = false;
    EXPECT_FALSE(bar->Run(101));
    busy = true;
    EXPECT_FALSE(bar->Run(200));
    // Only the first Run succeeded; the disabled and busy calls ran nothing.
    EXPECT_EQ(ran, std::vector<int32_t>{200});
}

TEST_F(MenuBarTest, PopupRunsTheChoiceAndAlwaysDestroysItsMenu) {
    auto bar = Make();
    const size_t menus = native.Menus.size();
    const MenuEntries entries = List({MenuItem{200}, MenuSeparator{}, MenuSubmenu{TextKey::MenuEdit, List({MenuItem{101}})}});

    // Dismissed: nothing runs.
    native.TrackAnswer = 0;
    // A track answer of 0 means dismissed; the popup is tracked at the given coordinates.
    EXPECT_FALSE(bar->Popup(*entries, 10, 20));
    EXPECT_EQ(native.Tracks, 1);
    EXPECT_EQ(native.TrackedAt, (std::pair<int32_t, int32_t>{10, 20}));
    EXPECT_TRUE(ran.empty());
    // The menu count returns to its value before the popup, so the popup menu was destroyed.
    EXPECT_EQ(native.Menus.size(), menus);

    // Shown refreshed (a submenu too), then the choice runs.
    saveEnabled = false;
    native.TrackAnswer = 200;
    EXPECT_TRUE(bar->Popup(*entries, 0, 0));
    EXPECT_EQ(ran, std::vector<int32_t>{200});
    // The tracked popup holds three items: the Undo item, the separator and the submenu.
    ASSERT_EQ(native.TrackedItems.size(), 3u);
    EXPECT_EQ(native.Menus.size(), menus);

    // A disabled choice is refused by Run.
    native.TrackAnswer = 101;
    // Save is disabled now, so Run refuses the choice and Popup returns false.
    EXPECT_FALSE(bar->Popup(*entries, 0, 0));

    // Busy: no menu is shown at all.
    busy = true;
    EXPECT_FALSE(bar->Popup(*entries, 0, 0));
    // Tracks stays at 3 because a busy bar shows no popup.
    EXPECT_EQ(native.Tracks, 3);
    busy = false;

    // A command that fails leaves no menu behind and the failure reaches the caller.
    std::vector<Command> commands = Commands();
    commands.emplace_back(900, TextKey::CommandAbout,
                          MakeCommandFunction<void()>([] { throw std::runtime_error("about failed"); }));
    bar.reset();
    MenuBar failing(native, commands, Menus());
    const size_t before = native.Menus.size();
    native.TrackAnswer = 900;
    // The action's exception propagates out of Popup.
    EXPECT_THROW(failing.Popup(*List({MenuItem{900}}), 0, 0), std::runtime_error);
    // The popup's menus are still destroyed when the command throws.
    EXPECT_EQ(native.Menus.size(), before);
}

TEST_F(MenuBarTest, ShortcutsAreTriedInAscendingIdAndABoundKeyIsConsumed) {
    auto bar = Make();
    // Delete is bound to 232 (Clear) and 521 (Delete Layer): the lower id runs first when it can.
    EXPECT_TRUE(bar->TryShortcut({0x2E}));
    EXPECT_EQ(ran, std::vector<int32_t>{232});
    saveEnabled = false;
    // With 232 disabled, Delete falls through to 521.
    EXPECT_TRUE(bar->TryShortcut({0x2E}));
    EXPECT_EQ(ran, (std::vector<int32_t>{232, 521}));
    // Backspace is bound only to the disabled 232: consumed, nothing runs.
    EXPECT_TRUE(bar->TryShortcut({0x08}));
    EXPECT_EQ(ran.size(), 2u);
    // Modifiers must match exactly; an unbound key is not consumed.
    EXPECT_FALSE(bar->TryShortcut({'Z', true, true}));
    EXPECT_FALSE(bar->TryShortcut({'K', true}));
    // Busy is not consulted: the chrome has already filtered the keys.
    busy = true;
    // Busy is true, yet the shortcut still runs Undo.
    EXPECT_TRUE(bar->TryShortcut({'Z', true}));
    EXPECT_EQ(ran.back(), 200);
}

TEST_F(MenuBarTest, LabelsReadBackAtMost511Units) {
    std::vector<Command> commands;
    Command longer(1, TextKey::MenuFile, MakeCommandFunction<void()>([] {}));
    // A dynamic label of 600 characters, longer than what is read back.
    longer.DynamicLabel = MakeCommandFunction<std::optional<std::string>()>([] { return std::string(600, 'x'); });
    commands.push_back(longer);
    MenuBar bar(native, commands, {MenuSubmenu{TextKey::MenuFile, List({MenuItem{1}})}});
    const auto labels = bar.Labels();
    ASSERT_EQ(labels.size(), 2u);
    // The first label is the File menu's title; the item's label reads back cut to 511 characters.
    EXPECT_EQ(labels[1], std::string(511, 'x'));
}

}  // namespace
}  // namespace ormolite::shell
