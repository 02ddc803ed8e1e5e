/*
 * Tests the edit boxes that float over the main window, the one-line rename box over a layer row
 * and the multi-line text box, using a real Win32 window. The window's procedure forwards
 * WM_COMMAND to the EditBoxWindow, and a fixture pump offers each queued message to the boxes' key
 * filters before translating and dispatching it. The EditBoxCalls lambdas write into a Log, so
 * each test checks which renames, text updates and edit endings the boxes reported. Characters are
 * sent directly, while key presses are posted and then pumped so they pass through the filters.
 * g_boxes is shared by the fixture and the procedure, and it is cleared before the boxes are
 * destroyed.
 */
#include "shell/platform/windows/EditBoxWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {
namespace {

// A plain window standing in for the main window: it hands its WM_COMMAND to the boxes, and its
// message loop offers every message to the boxes' key filters before dispatching it, as the main
// window does.
EditBoxWindow* g_boxes = nullptr;

// Returns 0 only when the boxes claim the command. Everything else goes to default handling,
// including commands that arrive while g_boxes is null, before SetUp sets it or after TearDown
// clears it.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && g_boxes && g_boxes->Command(wParam, lParam)) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow() {
    // The class is registered once per process through static initialization. A zero atom means
    // registration failed, and every later call then returns null without trying again.
    static const ATOM registered = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = TestWindowProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"OrmoliteEditBoxTest";
        return RegisterClassExW(&type);
    }();
    if (!registered) return nullptr;
    // The window is 900 by 600, so boxes placed at client coordinates such as x 600 to 864 fit
    // inside it.
    HWND window = CreateWindowExW(0, L"OrmoliteEditBoxTest", L"edit boxes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                  900, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

// Holds the callbacks in the order they arrive. edited is what EditedText returns when a text box
// opens, with plain \n line breaks as the view keeps them.
struct Log {
    std::vector<std::pair<Guid, std::string>> renames;
    std::vector<std::string> updates;
    std::vector<bool> ends;
    std::string edited = "ab\ncd";
};

class EditBoxWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        if (!window_) GTEST_SKIP() << "no window can be made here (GetLastError = " << GetLastError() << ")";
        EditBoxCalls calls;
        // Only first_ and second_ have names, so any other id acts as a layer the document lacks.
        calls.LayerName = [this](const Guid& id) -> std::optional<std::string> {
            if (id == first_) return "Layer 1";
            if (id == second_) return "Background";
            return std::nullopt;
        };
        calls.Rename = [this](const Guid& id, const std::string& name) { log_.renames.emplace_back(id, name); };
        calls.EditedText = [this] { return log_.edited; };
        calls.UpdateEditedText = [this](const std::string& text) { log_.updates.push_back(text); };
        calls.EndTextEdit = [this](bool commit) { log_.ends.push_back(commit); };
        // hangul_ is handed to the boxes as their input-mode state, and the input-mode test
        // changes it between boxes.
        boxes_ = std::make_unique<EditBoxWindow>(window_, std::move(calls), hangul_);
        g_boxes = boxes_.get();
    }
    void TearDown() override {
        // g_boxes is cleared first so that commands raised while the boxes are torn down go to
        // default handling. The boxes are reset before their parent window is destroyed, and the
        // final pump drains what destruction queued.
        g_boxes = nullptr;
        boxes_.reset();
        if (window_) DestroyWindow(window_);
        Pump();
    }

    // Runs the window's loop until the queue is empty, offering each message to the key filters first.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The filters run before TranslateMessage, so a key they consume never turns into
            // WM_CHAR.
            if (boxes_ && (boxes_->TextBoxKey(message) || boxes_->RenameKey(message))) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    static void Type(HWND box, std::u16string_view text) {
        // Each char16_t is sent synchronously as its own WM_CHAR, so a surrogate pair arrives as
        // two messages. An lParam of 1 is a repeat count of one.
        for (const char16_t c : text) SendMessageW(box, WM_CHAR, c, 1);
    }
    void PressKey(HWND box, int key) {
        // The key is posted rather than sent so it travels through Pump and its filters, as a real
        // key would. 0xC0000001 sets the previous-state and transition bits of a key-up with a
        // repeat count of one.
        PostMessageW(box, WM_KEYDOWN, key, 1);
        PostMessageW(box, WM_KEYUP, key, 0xC0000001);
        Pump();
    }
    static std::u16string TextOf(HWND box) {
        // The extra element holds the terminator. A failed read returning 0 or less gives an empty
        // string.
        std::vector<wchar_t> buffer(size_t(GetWindowTextLengthW(box)) + 1);
        const int n = GetWindowTextW(box, buffer.data(), int(buffer.size()));
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), size_t(std::max(0, n)));
    }

    HWND window_ = nullptr;
    bool hangul_ = false;
    Guid first_ = Guid::NewGuid(), second_ = Guid::NewGuid();
    Log log_;
    std::unique_ptr<EditBoxWindow> boxes_;
};

TEST_F(EditBoxWindowTest, RenameCommitsOnEnterAndCancelsOnEscape) {
    struct Case {
        int Key;
        bool Renames;
    };
    for (const Case c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        SCOPED_TRACE(c.Key);
        log_.renames.clear();
        boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
        HWND box = boxes_->RenameBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(box), u"Layer 1");
        // The whole name starts selected, so typing replaces it.
        Type(box, u"Sky \uD558\uB298");
        EXPECT_EQ(TextOf(box), u"Sky \uD558\uB298");
        PressKey(box, c.Key);
        EXPECT_EQ(boxes_->RenameBox(), nullptr);
        EXPECT_FALSE(IsWindow(box));
        if (c.Renames) {
            ASSERT_EQ(log_.renames.size(), 1u);
            EXPECT_EQ(log_.renames[0].first, first_);
            // The name is reported in UTF-8, where each of the two Hangul syllables takes three
            // bytes.
            EXPECT_EQ(log_.renames[0].second, "Sky \xED\x95\x98\xEB\x8A\x98");
        } else {
            EXPECT_TRUE(log_.renames.empty());
        }
    }
}

TEST_F(EditBoxWindowTest, RenameBoxLiesOverTheRowsNameAndOtherKeysStayInIt) {
    boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
    HWND box = boxes_->RenameBox();
    ASSERT_NE(box, nullptr);
    RECT placed{};
    GetWindowRect(box, &placed);
    // A row at {600, 120, 264, 40} puts the box at client (664, 126), sized 192 by 28. That is 64
    // in from the row's left and 6 down, 72 narrower and 12 shorter.
    POINT corner{664, 126};
    ClientToScreen(window_, &corner);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    EXPECT_EQ(placed.right - placed.left, 192);
    EXPECT_EQ(placed.bottom - placed.top, 28);
    // Arrow and letter keys pass the filter without closing or committing the box.
    PressKey(box, VK_LEFT);
    PressKey(box, 'A');
    EXPECT_EQ(boxes_->RenameBox(), box);
    EXPECT_TRUE(log_.renames.empty());
}

TEST_F(EditBoxWindowTest, ANewRenameCommitsTheOpenOneAndUnknownLayersOpenNothing) {
    boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
    Type(boxes_->RenameBox(), u"Renamed");
    boxes_->StartRename(second_, {600, 160, 264, 40}, 1);
    ASSERT_EQ(log_.renames.size(), 1u);
    EXPECT_EQ(log_.renames[0], std::make_pair(first_, std::string("Renamed")));
    ASSERT_NE(boxes_->RenameBox(), nullptr);
    EXPECT_EQ(TextOf(boxes_->RenameBox()), u"Background");
    EXPECT_EQ(boxes_->RenamedLayer(), second_);

    // A layer the document does not have: the open box is committed (unchanged name) and none opens.
    boxes_->StartRename(Guid::NewGuid(), {600, 200, 264, 40}, 1);
    EXPECT_EQ(boxes_->RenameBox(), nullptr);
    ASSERT_EQ(log_.renames.size(), 2u);
    EXPECT_EQ(log_.renames[1], std::make_pair(second_, std::string("Background")));
}

TEST_F(EditBoxWindowTest, LongNamesAreCutTo255Characters) {
    boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
    const std::wstring longName(300, L'n');
    // The text is set directly rather than typed, so the cut from 300 characters to 255 happens
    // when the name is committed.
    SetWindowTextW(boxes_->RenameBox(), longName.c_str());
    PressKey(boxes_->RenameBox(), VK_RETURN);
    ASSERT_EQ(log_.renames.size(), 1u);
    EXPECT_EQ(log_.renames[0].second, std::string(255, 'n'));
}

TEST_F(EditBoxWindowTest, TypedTextReachesTheViewWithLineFeeds) {
    boxes_->StartTextBox(1);
    HWND box = boxes_->TextBox();
    ASSERT_NE(box, nullptr);
    // The box shows CRLF, and the selection is reported in the view's indices: (0, 5) covers the
    // five characters of "ab\ncd".
    EXPECT_EQ(TextOf(box), u"ab\r\ncd");
    EXPECT_EQ(boxes_->TextBoxSelection(), std::make_pair(0, 5));
    log_.updates.clear();

    // Box index 6 is the end of "ab\r\ncd", which is 6 units long.
    SendMessageW(box, EM_SETSEL, 6, 6);
    Type(box, u"x\ry");  // Enter in the box is a line break
    Pump();
    EXPECT_EQ(TextOf(box), u"ab\r\ncdx\r\ny");
    ASSERT_FALSE(log_.updates.empty());
    EXPECT_EQ(log_.updates.back(), "ab\ncdx\ny");
    for (const std::string& update : log_.updates) EXPECT_EQ(update.find('\r'), std::string::npos) << update;
    EXPECT_EQ(boxes_->TextBoxWords(), "ab\ncdx\ny");

    // Selecting "cd" (box indices 4 to 6).
    SendMessageW(box, EM_SETSEL, 4, 6);
    // One CRLF lies before box index 4, so both ends drop by one: 4 to 6 becomes 3 to 5.
    EXPECT_EQ(boxes_->TextBoxSelection(), std::make_pair(3, 5));

    // A plain Enter stays in the box; Escape cancels the edit.
    PressKey(box, VK_RETURN);
    EXPECT_EQ(boxes_->TextBox(), box);
    PressKey(box, VK_ESCAPE);
    EXPECT_EQ(boxes_->TextBox(), nullptr);
    EXPECT_EQ(log_.ends, std::vector<bool>{false});
    EXPECT_FALSE(boxes_->TextBoxSelection().has_value());
    EXPECT_FALSE(boxes_->FinishTextBox(true));
}

TEST_F(EditBoxWindowTest, CtrlEnterAndCommittingHandTheFinalTextToTheView) {
    boxes_->StartTextBox(1);
    HWND box = boxes_->TextBox();
    ASSERT_NE(box, nullptr);
    // A second start keeps the open box.
    boxes_->StartTextBox(1);
    EXPECT_EQ(boxes_->TextBox(), box);
    SetWindowTextW(box, L"one\r\ntwo");
    log_.updates.clear();

    // Ctrl is faked by setting the thread's keyboard state. A non-negative GetKeyState means the
    // state did not take, so the saved state is restored and the box is committed directly. The
    // state is also restored after the press, so Ctrl does not stay held.
    BYTE keys[256]{};
    ASSERT_TRUE(GetKeyboardState(keys));
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), held);
    held[VK_CONTROL] = 0x80;
    SetKeyboardState(held);
    if (GetKeyState(VK_CONTROL) >= 0) {
        SetKeyboardState(keys);
        // Without a settable key state, commit as a press elsewhere would.
        EXPECT_TRUE(boxes_->FinishTextBox(true));
    } else {
        PressKey(box, VK_RETURN);
        SetKeyboardState(keys);
    }
    EXPECT_EQ(boxes_->TextBox(), nullptr);
    ASSERT_FALSE(log_.updates.empty());
    EXPECT_EQ(log_.updates.back(), "one\ntwo");
    EXPECT_EQ(log_.ends, std::vector<bool>{true});
}

TEST_F(EditBoxWindowTest, SelectionsPastSixteenBitsAreReadWhole) {
    // 1,000 lines of 69 characters: 70,000 in the view's form, 71,000 in the box.
    log_.edited.clear();
    for (int line = 0; line < 1000; ++line) log_.edited += std::string(69, 'y') + "\n";
    boxes_->StartTextBox(1);
    HWND box = boxes_->TextBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(GetWindowTextLengthW(box), 71000);
    // Box index 66,000 is line 929, column 41; 70,500 is line 992, column 68. Packed in 16 bits they
    // would read 464 and 4,964.
    SendMessageW(box, EM_SETSEL, 66000, 70500);
    EXPECT_EQ(boxes_->TextBoxSelection(), std::make_pair(929 * 70 + 41, 992 * 70 + 68));
    // In a reversed selection the box end of 71000 is 1000 lines of 71 units, which is 70000 in
    // the view. The pair comes back ordered, with the smaller index first.
    SendMessageW(box, EM_SETSEL, 71000, 3);
    EXPECT_EQ(boxes_->TextBoxSelection(), std::make_pair(3, 70000));
}

TEST_F(EditBoxWindowTest, PressesKeepTheTextBoxOnlyOnTheBarOrASheet) {
    // With no text box open, no press keeps one.
    EXPECT_FALSE(boxes_->KeepsTextBox({100, 10}, 1, false, {}));
    boxes_->StartTextBox(1);
    const std::vector<Rect> sheets = {{300, 100, 200, 100}};
    EXPECT_TRUE(boxes_->KeepsTextBox({100, 10}, 1, false, {}));
    EXPECT_FALSE(boxes_->KeepsTextBox({100, 300}, 1, false, {}));
    // With the third argument true and one sheet given, the press at (100, 10) that was kept just
    // before is no longer kept. (350, 150), which falls inside the sheet rectangle, is kept.
    EXPECT_FALSE(boxes_->KeepsTextBox({100, 10}, 1, true, sheets));
    EXPECT_TRUE(boxes_->KeepsTextBox({350, 150}, 1, true, sheets));
}

TEST_F(EditBoxWindowTest, OpeningTheTextBoxCommitsARenameAndDisposeSettlesBoth) {
    boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
    Type(boxes_->RenameBox(), u"Title");
    boxes_->StartTextBox(1);
    EXPECT_EQ(boxes_->RenameBox(), nullptr);
    EXPECT_EQ(log_.renames.size(), 1u);
    ASSERT_NE(boxes_->TextBox(), nullptr);

    boxes_->StartRename(second_, {600, 160, 264, 40}, 1);
    Type(boxes_->RenameBox(), u"Ignored");
    // Dispose with both boxes open cancels the rename and commits the text.
    boxes_->Dispose();
    EXPECT_EQ(boxes_->RenameBox(), nullptr);
    EXPECT_EQ(boxes_->TextBox(), nullptr);
    EXPECT_EQ(log_.renames.size(), 1u);  // the rename is cancelled
    EXPECT_EQ(log_.ends, std::vector<bool>{true});  // the text is committed
}

TEST_F(EditBoxWindowTest, TheInputModeCarriesFromBoxToBox) {
    for (const bool mode : {true, false}) {
        // The mode is set before the box opens. ReadHangul gives nullopt when the box's mode
        // cannot be read, and then only the check after FinishRename runs.
        hangul_ = mode;
        boxes_->StartRename(first_, {600, 120, 264, 40}, 1);
        const std::optional<bool> inBox = Win32::ReadHangul(boxes_->RenameBox());
        if (inBox) {
            EXPECT_EQ(*inBox, mode);
        }
        boxes_->FinishRename(false);
        // Read back from the box when it can be read, else kept as it was: the same either way.
        EXPECT_EQ(hangul_, mode);
    }
}

}  // namespace
}  // namespace ormolite::shell
