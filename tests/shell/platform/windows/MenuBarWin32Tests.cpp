/*
 * Drives the Win32 menu bar through a real window. The window procedure hands messages to the bar
 * under test, commands arrive as WM_COMMAND, and opening a menu arrives as WM_INITMENUPOPUP. SetUp
 * builds the app's command table over the canvas fixture's view and a fake host, then wraps it in
 * the Win32 bar, whose menu the window then shows. Read-back labels are compared with what the
 * portable bar produces on recording menus in the current language, so both sides follow a
 * language switch. TearDown's order matters: it first makes the bar unreachable from the
 * procedure, and it ends by restoring English.
 */
#include "shell/platform/windows/MenuBarWin32.h"

#include <gtest/gtest.h>

#include "shell/chrome/AppCommands.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell {
namespace {

using testing::CanvasFixture;
using testing::FakeCommandHost;
using testing::FakeMenus;
using testing::PixelLayer;

// A plain window whose procedure gives the menu messages to the bar under test, as the main window does.
class MenuBarWin32Test : public CanvasFixture {
protected:
    static constexpr const wchar_t* ClassName = L"OrmoliteMenuBarTest";
    // Static because the window procedure is a static callback with no object. SetUp points it at
    // the bar and TearDown clears it before the bar goes, so messages outside that span fall to
    // DefWindowProcW.
    static inline MenuBarWin32* current = nullptr;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Returning 0 marks a message the bar consumed; anything it declines gets default
        // handling.
        if (current != nullptr && current->HandleMessage(message, wParam, lParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window = nullptr;
    FakeCommandHost host;
    CommandTable table;
    std::unique_ptr<MenuBarWin32> menus;

    void SetUp() override {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = Procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = ClassName;
        RegisterClassExW(&type);  // the second test finds it registered
        window = CreateWindowExW(0, ClassName, L"menu bar test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // Built before the bar because the bar takes the table's commands and menus.
        table = AppCommands::Create(*View, host);
        menus = std::make_unique<MenuBarWin32>(window, table.Commands, table.Menus);
        current = menus.get();
    }

    void TearDown() override {
        // Cleared first so that no message sent while the bar is torn down reaches a
        // half-destroyed object.
        current = nullptr;
        menus.reset();
        if (window != nullptr) {
            // This check follows the reset because disposing the bar is what takes its menu off
            // the window.
            EXPECT_EQ(GetMenu(window), nullptr) << "a disposed bar leaves the window";
            DestroyWindow(window);
        }
        // A test that switched to Korean would otherwise leave later tests reading Korean labels.
        Localizer::SetCurrent(Language::English);
        CanvasFixture::TearDown();
    }

    static std::wstring TextAt(HMENU menu, int position) {
        wchar_t buffer[512] = {};
        // GetMenuStringW returns the copied length, or 0 when the position has no text; labels
        // longer than 511 characters are cut.
        const int length = GetMenuStringW(menu, static_cast<UINT>(position), buffer, 512, MF_BYPOSITION);
        return std::wstring(buffer, length > 0 ? length : 0);
    }
    HMENU Menu(int position) const { return GetSubMenu(GetMenu(window), position); }
    // What the portable bar shows in the current language, read from recording menus.
    std::vector<std::string> Expected() const {
        // Built fresh on each call so it follows the current language, over the same command table
        // as the Win32 bar, so any difference in labels lies in the Win32 side.
        FakeMenus fake;
        MenuBar portable(fake, table.Commands, table.Menus);
        return portable.Labels();
    }
    // A high word of 0 and an lParam of 0 are what a menu sends, which is how the bar tells its
    // own commands from control notifications.
    void Command(int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

TEST_F(MenuBarWin32Test, TheBarReadsBackInEnglishThenInKoreanAfterTheLanguageCommand) {
    const HMENU english = GetMenu(window);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english, menus->Handle());
    const wchar_t* titles[] = {L"&File", L"&Edit", L"&Image", L"&Layer", L"&Select", L"Fil&ter", L"&View", L"&Help"};
    ASSERT_EQ(GetMenuItemCount(english), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TextAt(english, i), titles[i]) << i;
    EXPECT_EQ(TextAt(Menu(0), 0), L"&New\u2026\tCtrl+N");
    EXPECT_EQ(TextAt(Menu(6), 0), L"Zoom &In\tCtrl++");
    EXPECT_EQ(GetMenuItemID(Menu(0), 3), 0u) << "a separator";
    EXPECT_EQ(menus->Bar().Labels(), Expected());

    // The next line shows that command 211 selects Korean; the bar answers by building a whole new
    // menu and destroying the old one.
    Command(211);
    EXPECT_EQ(Localizer::Current(), Language::Korean);
    const HMENU korean = GetMenu(window);
    EXPECT_NE(korean, english);
    EXPECT_EQ(korean, menus->Handle());
    EXPECT_FALSE(IsMenu(english)) << "the English bar was destroyed";
    EXPECT_EQ(TextAt(korean, 0), L"\uD30C\uC77C(&F)");  // 파일(&F)
    const std::vector<std::string> labels = menus->Bar().Labels();
    EXPECT_EQ(labels, Expected());
    EXPECT_EQ(labels.front(), "파일(&F)");

    // Edit > Preferences > Language, refreshed as it opens: 한국어 carries the check mark.
    const HMENU edit = Menu(1);
    // Relies on Preferences being the last item of Edit and Language its first submenu.
    const HMENU preferences = GetSubMenu(edit, GetMenuItemCount(edit) - 1);
    const HMENU language = GetSubMenu(preferences, 0);
    ASSERT_NE(language, nullptr);
    // Check marks are set only when a popup is refreshed, which this message triggers.
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(language), 0);
    EXPECT_TRUE(GetMenuState(language, 211, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(language, 210, MF_BYCOMMAND) & MF_CHECKED);

    // Switching back shows the rebuild works in both directions.
    Command(210);
    EXPECT_EQ(Localizer::Current(), Language::English);
    EXPECT_EQ(TextAt(GetMenu(window), 0), L"&File");
}

TEST_F(MenuBarWin32Test, AMenuCommandRunsAndAnOpeningMenuIsRefreshed) {
    // Two layers to start, so the count goes to 3 after New Layer, stays at 3 while busy, then
    // reaches 4.
    OpenDocument(32, 32, {PixelLayer("Bottom", 32, 32), PixelLayer("Top", 32, 32, Rgba{200, 0, 0, 255})});
    const HMENU edit = Menu(1);
    // Item states are computed as the popup opens, so each check of grayed flags is preceded by
    // this message.
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_TRUE(GetMenuState(edit, 200, MF_BYCOMMAND) & MF_GRAYED) << "nothing to undo";
    EXPECT_TRUE(GetMenuState(edit, 220, MF_BYCOMMAND) & MF_GRAYED) << "nothing selected to cut";
    EXPECT_FALSE(GetMenuState(edit, 223, MF_BYCOMMAND) & MF_GRAYED);

    Command(520);  // Layer > New Layer
    ASSERT_EQ(View->Document()->Layers.Count(), 3);
    EXPECT_EQ(View->UndoName(), "New Layer");
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_FALSE(GetMenuState(edit, 200, MF_BYCOMMAND) & MF_GRAYED);
    // The Undo label takes the view's undo name and keeps its shortcut after the tab.
    EXPECT_EQ(TextAt(edit, 0), L"&Undo New Layer\tCtrl+Z");

    // A notification from a control is not the bar's; a busy bar runs nothing.
    EXPECT_FALSE(menus->HandleMessage(WM_COMMAND, MAKEWPARAM(520, EN_CHANGE), reinterpret_cast<LPARAM>(window)));
    // While Busy returns true the bar runs no command and grays items, as the checks on 520 and
    // 223 show.
    menus->Bar().Busy = [] { return true; };
    Command(520);
    EXPECT_EQ(View->Document()->Layers.Count(), 3);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_TRUE(GetMenuState(edit, 223, MF_BYCOMMAND) & MF_GRAYED);
    menus->Bar().Busy = nullptr;
    // HandleCommand skips the message path and runs 520 directly once Busy is cleared.
    EXPECT_TRUE(menus->HandleCommand(520));
    EXPECT_EQ(View->Document()->Layers.Count(), 4);
}

}  // namespace
}  // namespace ormolite::shell
