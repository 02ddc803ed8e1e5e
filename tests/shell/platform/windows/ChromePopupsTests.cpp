/*
 * Tests popup menus built from PopupItem lists and shown modally. Build gives each item the
 * command ID index plus one, sets its check mark from the item's flag, and adds a separator after
 * every listed index. CoveringRect turns a fractional anchor into the smallest whole-pixel RECT
 * around it. Show blocks in the menu's own loop, so each Show test first stores keys or a dismiss
 * flag in the globals and then arms a one-shot thread timer whose callback acts inside that loop;
 * the answer is the chosen index or -1.
 */
#include "shell/platform/windows/ChromePopups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormolite::shell {
namespace {

// Two items are checked and two are not, and the last label is non-ASCII, so both check states and
// the wide-text conversion are seen.
const std::vector<PopupItem> Items = {{"Normal", true}, {"Multiply", false}, {"Screen", false}, {"\uD654\uBA74", true}};

// Reads a label by position into a zeroed 64-character buffer, so a failed read gives an empty
// string and a longer label comes back cut short.
std::wstring MenuText(HMENU menu, UINT position) {
    wchar_t buffer[64]{};
    GetMenuStringW(menu, position, buffer, 64, MF_BYPOSITION);
    return buffer;
}

TEST(ChromePopupsTest, ItemsCarryTheirIndexChecksAndSeparators) {
    // Each index names the item a separator follows: 0 puts one after the first item, 2 after the
    // third, and 3, the last item, a trailing one.
    const std::vector<int32_t> separators = {0, 2, 3};
    HMENU menu = ChromePopups::Build(Items, separators);
    ASSERT_NE(menu, nullptr);
    // Normal, ---, Multiply, Screen, ---, 화면, ---
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    struct Entry {
        UINT Id;
        const wchar_t* Text;
        bool Checked;
        bool Separator;
    };
    const std::vector<Entry> expected = {
        {1, L"Normal", true, false},  {0, L"", false, true},  {2, L"Multiply", false, false},
        {3, L"Screen", false, false}, {0, L"", false, true},  {4, L"\xD654\xBA74", true, false},
        {0, L"", false, true},
    };
    for (UINT i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        EXPECT_EQ((state & MF_SEPARATOR) != 0, expected[i].Separator);
        // Separators have no text or check mark to compare, so only their flag is checked.
        if (expected[i].Separator) continue;
        EXPECT_EQ(GetMenuItemID(menu, int(i)), expected[i].Id);
        EXPECT_EQ(MenuText(menu, i), expected[i].Text);
        EXPECT_EQ((state & MF_CHECKED) != 0, expected[i].Checked);
    }
    DestroyMenu(menu);
}

TEST(ChromePopupsTest, AnAnchorIsCoveredByWholePixels) {
    // Edges go outward: left 10.5 and top 20.7 floor to 10 and 20, right 10.5 + 30.2 = 40.7 ceils
    // to 41, and bottom 20.7 + 10.1 = 30.8 ceils to 31.
    const RECT r = ChromePopups::CoveringRect({10.5, 20.7, 30.2, 10.1});
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 41);
    EXPECT_EQ(r.bottom, 31);
    // Whole-number edges stay put: 8 + 120 = 128 and 42 + 26 = 68, with no extra pixel added.
    const RECT exact = ChromePopups::CoveringRect({8, 42, 120, 26});
    EXPECT_EQ(exact.right, 128);
    EXPECT_EQ(exact.bottom, 68);
}

// The menu is modal: a thread timer running inside its loop plays the person.
std::vector<int> g_keys;
bool g_dismiss = false;

// Kills its own timer first so that it acts once, then either ends the menu or posts each stored
// key as a key-down to the window that owns the open menu, falling back to the active window.
void CALLBACK Person(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (g_dismiss) {
        EndMenu();
        return;
    }
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    GetGUIThreadInfo(GetCurrentThreadId(), &gui);
    HWND to = gui.hwndMenuOwner ? gui.hwndMenuOwner : GetActiveWindow();
    for (const int key : g_keys) PostMessageW(to, WM_KEYDOWN, key, 1);
}

class ChromePopupsShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExW(0, L"STATIC", L"popup owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window_) GTEST_SKIP() << "no window can be made here (GetLastError = " << GetLastError() << ")";
        SetForegroundWindow(window_);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }
    int32_t Show(std::vector<int> keys, bool dismiss, const std::optional<Rect>& anchor) {
        g_keys = std::move(keys);
        g_dismiss = dismiss;
        // A null window makes a thread timer, which is dispatched by whatever message loop runs on
        // this thread, here the menu's own, about 200 ms later.
        SetTimer(nullptr, 0, 200, Person);
        return ChromePopups::Show(window_, Items, std::vector<int32_t>{0}, anchor);
    }
    HWND window_ = nullptr;
};

TEST_F(ChromePopupsShowTest, AChoiceAnswersItsIndexAndDismissingAnswersMinusOne) {
    EXPECT_EQ(Show({}, true, Rect{20, 10, 80, 24}), -1);
    EXPECT_EQ(Show({VK_ESCAPE}, false, std::nullopt), -1);
    // Down to the first item, down past the separator to the second, Enter.
    const int32_t chosen = Show({VK_DOWN, VK_DOWN, VK_RETURN}, false, Rect{20, 10, 80, 24});
    // The answer is the item's index, not its command ID of index plus one.
    EXPECT_EQ(chosen, 1);
}

TEST_F(ChromePopupsShowTest, WindowHostShowsTheSameList) {
    WindowChromeHost host(window_);
    g_keys = {VK_DOWN, VK_RETURN};
    g_dismiss = false;
    SetTimer(nullptr, 0, 200, Person);
    // There are no separators here, so one Down lands on the first item and Enter answers index 0.
    EXPECT_EQ(host.Popup(Items, {}, std::nullopt), 0);
    EXPECT_GT(host.Milliseconds(), 0);
}

}  // namespace
}  // namespace ormolite::shell
