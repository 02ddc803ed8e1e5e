/*
 * Checks small Win32 helpers: the Win32Exception message and error number, the process counters,
 * and the UTF-8 and UTF-16 conversions. On a hidden MainWindow that WindowTest builds for each
 * test, it also checks the Hangul input state, DarkFrame's message handling and menu bar
 * rectangle, and finding a running instance.
 */
#include "shell/platform/windows/Win32.h"

#include <gtest/gtest.h>

#include <imm.h>

#include "shell/platform/windows/DarkFrame.h"
#include "shell/platform/windows/MainWindow.h"

namespace ormolite::shell {
namespace {

TEST(Win32Test, ExceptionCarriesTheErrorNumber) {
    Win32Exception error("RegisterClassExW failed", 5);
    // The message is the given text followed by the error number in parentheses.
    EXPECT_STREQ(error.what(), "RegisterClassExW failed (GetLastError = 5)");
    EXPECT_EQ(error.ErrorNumber(), 5u);
    EXPECT_STREQ(error.KindName(), "Win32Exception");
}

TEST(Win32Test, ProcessCountersAnswer) {
    EXPECT_GT(Win32::ProcessUptime(), 0);
    EXPECT_GT(Win32::PeakWorkingSet(), 0u);
}

TEST(Win32Test, WideTextRoundTripsThroughUtf8) {
    // The text includes a character outside the basic plane, which must become two UTF-16 units
    // and then come back byte for byte.
    const std::string text = "\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80 photo";
    EXPECT_EQ(Win32::Utf8ToWide(text), std::wstring(L"\uD55C\uAE00 \U0001F600 photo"));
    EXPECT_EQ(Win32::WideToUtf8(Win32::Utf8ToWide(text)), text);
}

// A hidden main window for the tests that need one.
class WindowTest : public ::testing::Test {
protected:
    MainWindow window_{320, 200, false};
};

TEST_F(WindowTest, HangulOfAWindowWithoutInputContextHasNoValue) {
    // Detaching the input context leaves nothing to read or write. The previous context is kept so
    // it can be reassociated at the end.
    HIMC previous = ImmAssociateContext(window_.Handle(), nullptr);
    EXPECT_EQ(Win32::ReadHangul(window_.Handle()), std::nullopt);
    Win32::WriteHangul(window_.Handle(), true);  // nothing to write to: no effect, no failure
    EXPECT_EQ(Win32::ReadHangul(window_.Handle()), std::nullopt);
    ImmAssociateContext(window_.Handle(), previous);
}

TEST_F(WindowTest, DarkFrameLeavesOtherMessagesToTheWindow) {
    DarkFrame::Apply(window_.Handle());  // best effort: never fails
    // 42 is a sentinel: a message that DarkFrame does not take must leave result untouched.
    LRESULT result = 42;
    EXPECT_FALSE(DarkFrame::Handle(window_.Handle(), WM_MOUSEMOVE, 0, 0, result));
    EXPECT_FALSE(DarkFrame::Handle(window_.Handle(), WM_THEMECHANGED, 0, 0, result));
    EXPECT_EQ(result, 42);
    // Without a menu there is no bar to paint: the paint message goes back to the default processing.
    EXPECT_EQ(DarkFrame::BarRect(window_.Handle()), std::nullopt);
    unsigned char paint[24] = {};
    EXPECT_FALSE(DarkFrame::Handle(window_.Handle(), DarkFrame::MenuBarPaint, 0, reinterpret_cast<LPARAM>(paint), result));
}

TEST_F(WindowTest, MenuBarRectangleIsRelativeToTheWindow) {
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 1, L"&File");
    ASSERT_TRUE(SetMenu(window_.Handle(), bar));
    auto rect = DarkFrame::BarRect(window_.Handle());
    ASSERT_TRUE(rect.has_value());
    EXPECT_GE(rect->left, 0);
    EXPECT_GT(rect->top, 0);  // below the caption
    EXPECT_GT(rect->right, rect->left);
    EXPECT_GT(rect->bottom, rect->top);
    // The bar is detached before DestroyMenu, so the window never holds a destroyed menu.
    SetMenu(window_.Handle(), nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowTest, AnotherInstanceIsFoundAndActivated) {
    // With the fixture's window open in this process, ActivateExisting reports that it found one.
    EXPECT_TRUE(MainWindow::ActivateExisting());
}

}  // namespace
}  // namespace ormolite::shell
