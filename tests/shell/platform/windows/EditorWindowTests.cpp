// The editor's whole window on a real device: the native menu bar in both languages, the chrome drawn
// over the canvas and read back from the swap chain, sheets opened by keys and menu commands, shell file
// drops into the flows, and the unsaved-changes question when the window closes.
#include "shell/platform/windows/EditorWindow.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/model/Localizer.h"
#include "core/project/Png.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/chrome/Sheet.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/FilterSheet.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/chrome/ToolRail.h"
#include "shell/chrome/Ui.h"
#include "shell/platform/windows/EditBoxWindow.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/ShellEditorServices.h"
#include "tests/shell/platform/windows/PendingQuit.h"
#include "shell/platform/windows/Win32.h"
#include "shell/platform/windows/WindowProgram.h"
#include "tests/TestSupport.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using testing::MakeDocument;
using testing::PixelLayer;

constexpr int32_t CommandNewLayer = 520, CommandEnglish = 210, CommandKorean = 211, CommandLevels = 300;

uint8_t Byte(float channel) { return static_cast<uint8_t>(channel * 255.0f + 0.5f); }
bool Near(const Rgba& pixel, const Colour& colour, int tolerance = 2) {
    return std::abs(int(pixel.R) - Byte(colour.R)) <= tolerance && std::abs(int(pixel.G) - Byte(colour.G)) <= tolerance &&
           std::abs(int(pixel.B) - Byte(colour.B)) <= tolerance;
}

std::wstring MenuText(HMENU menu, int position) {
    wchar_t buffer[512] = {};
    const int length = GetMenuStringW(menu, static_cast<UINT>(position), buffer, 512, MF_BYPOSITION);
    return std::wstring(buffer, length > 0 ? length : 0);
}

// Answers the first message box this process shows with `button`, from a thread of its own (the box runs
// its modal loop on the window's thread), and keeps the box's text.
class BoxAnswerer {
public:
    // `ready`, when given, must hold before the box is answered (it is asked on this helper's thread).
    explicit BoxAnswerer(int button, std::function<bool()> ready = {})
        : thread_([this, button, ready] {
              for (int i = 0; i < 1000 && !stop_; ++i) {
                  if (HWND box = FindBox(); box && (!ready || ready())) {
                      wchar_t text[1024] = {};
                      GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the box's message
                      text_ = Win32::WideToUtf8(text);
                      seen_ = true;
                      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                      return;
                  }
                  Sleep(10);
              }
          }) {}
    ~BoxAnswerer() { Join(); }
    void Join() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Seen() const { return seen_; }
    const std::string& Text() const { return text_; }

private:
    static HWND FindBox() {
        HWND found = nullptr;
        EnumWindows(
            [](HWND window, LPARAM out) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t type[32] = {};
                GetClassNameW(window, type, 32);
                if (process != GetCurrentProcessId() || std::wcscmp(type, L"#32770") != 0 || !IsWindowVisible(window))
                    return TRUE;
                *reinterpret_cast<HWND*>(out) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    std::atomic<bool> stop_{false}, seen_{false};
    std::string text_;
    std::thread thread_;
};

// What the bridge answered when asked from inside a message box's modal loop (-1: not asked yet).
std::atomic<int> busyInModal{-1};
LiveBridge* bridgeInModal = nullptr;
void CALLBACK AskBridgeBusy(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    busyInModal = bridgeInModal->Busy() ? 1 : 0;
}

class EditorWindowTest : public ::testing::Test {
protected:

    void SetUp() override {
        REQUIRE_CAPABILITY(SwapChain);
        Localizer::SetCurrent(Language::English);
        testing::TakePendingQuit();
        device_ = GraphicsDevice::Create();
        format_ = FormatProbe::Choose(device_->Device());
        folder_ = std::filesystem::temp_directory_path() / ("ormolite-editor-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override {
        editor_.reset();
        if (device_) device_->Dispose();
        testing::TakePendingQuit();
        Localizer::SetCurrent(Language::English);
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }

    void Make(CanvasDocumentPtr document, bool chrome = true) {
        EditorWindow::Options options;
        options.Document = std::move(document);
        options.WithChrome = chrome;
        // Hidden: frames are drawn and read back all the same, and Wine keeps much memory per shown window
        // with a swap chain until the process ends.
        options.Show = false;
        options.Parts.Rules = AiRules({}, [] { return std::string("rules"); });
        options.Parts.Quit = [] {};
        options.Parts.CheckForUpdates = [] {};
        options.Parts.OpenInEditor = [](const std::filesystem::path&) {};
        options.Parts.Quiet = true;
        editor_ = std::make_unique<EditorWindow>(*device_, format_, std::move(options));
        testing::TakePendingQuit();
    }

    HWND Handle() const { return editor_->Handle(); }
    RECT Client() const {
        RECT client{};
        GetClientRect(Handle(), &client);
        return client;
    }
    Chrome& TheChrome() const { return editor_->Parts().TheChrome(); }

    // One frame kept on the back buffer and read back; written as a PNG when ORMOLITE_FRAMES names a
    // folder, for a person to look at.
    PixelBufferRef Frame(const std::string& name) {
        editor_->Render(false);
        PixelBufferRef frame = editor_->CaptureBackBuffer();
        if (const char* keep = std::getenv("ORMOLITE_FRAMES"); keep && frame) {
            const std::vector<uint8_t> bytes = Png::Encode(*frame);
            std::ofstream(std::filesystem::path(keep) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return frame;
    }

    // Posts a key with Ctrl held (the window reads the keys held from the thread's key state) and
    // dispatches it.
    void PostCtrlKey(int32_t key) {
        BYTE saved[256], held[256];
        ASSERT_TRUE(GetKeyboardState(saved));
        std::memcpy(held, saved, sizeof held);
        held[VK_CONTROL] |= 0x80;
        held[VK_LCONTROL] |= 0x80;
        SetKeyboardState(held);
        PostMessageW(Handle(), WM_KEYDOWN, WPARAM(key), 1);
        MainWindow::PumpMessages();
        SetKeyboardState(saved);
    }

    // The program's message loop: the edit boxes are offered each message before it is dispatched.
    void PumpAsTheProgram() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            if (editor_->Window().PreTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::filesystem::path WritePng(const std::string& stem, int32_t w, int32_t h) {
        PixelBufferRef image = Filled(w, h, 20, 200, 40, 255);
        const std::vector<uint8_t> bytes = Png::Encode(*image);
        const std::filesystem::path path = folder_ / (stem + ".png");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    static CanvasDocumentPtr OneLayer() { return MakeDocument(64, 48, {PixelLayer("Ink", 64, 48, Rgba{200, 30, 30, 255})}); }

    std::unique_ptr<GraphicsDevice> device_;
    DXGI_FORMAT format_ = DXGI_FORMAT_R8G8B8A8_UNORM;
    std::unique_ptr<EditorWindow> editor_;
    std::filesystem::path folder_;
};

TEST_F(EditorWindowTest, TheMenuBarReadsBackInEnglishThenInKoreanAfterTheLanguageCommand) {
    Make(OneLayer());
    HMENU bar = GetMenu(Handle());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 8);
    EXPECT_EQ(MenuText(bar, 0), L"&File");
    EXPECT_EQ(MenuText(bar, 7), L"&Help");
    EXPECT_EQ(MenuText(GetSubMenu(bar, 0), 0), L"&New\u2026\tCtrl+N");

    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandKorean, 0), 0);
    EXPECT_EQ(Localizer::Current(), Language::Korean);
    bar = GetMenu(Handle());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 8);
    EXPECT_EQ(Win32::WideToUtf8(MenuText(bar, 0)), "파일(&F)");
    // The window's title and the chrome follow the language too (the frame is kept for a person to see).
    wchar_t title[256] = {};
    GetWindowTextW(Handle(), title, 256);
    EXPECT_EQ(Win32::WideToUtf8(title), Localizer::Text(TextKey::AppTitle));
    ASSERT_TRUE(Frame("korean"));
    // The menus stay live: a command chosen in Korean runs as in English.
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandNewLayer, 0), 0);
    EXPECT_EQ(editor_->View().Document()->Layers.Count(), 2u);

    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandEnglish, 0), 0);
    EXPECT_EQ(MenuText(GetMenu(Handle()), 0), L"&File");
}

TEST_F(EditorWindowTest, TheChromeIsDrawnAroundTheCanvasWhereTheLayoutSays) {
    Make(nullptr);
    const RECT client = Client();
    const double s = editor_->Window().BackingScale();
    const Chrome::Layout layout = Chrome::LayoutOf(client.right, client.bottom, s);
    EXPECT_EQ(editor_->View().CanvasArea(), layout.Canvas);
    PixelBufferRef frame = Frame("welcome");
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->Width(), client.right);

    // The status bar and the panels are the panel colour; the canvas area between them is not.
    EXPECT_TRUE(Near(GetPixel(*frame, client.right - 20, client.bottom - 4), Ui::Panel))
        << GetPixel(*frame, client.right - 20, client.bottom - 4).ToString();
    EXPECT_TRUE(Near(GetPixel(*frame, int(layout.LayersPanel.X + layout.LayersPanel.Width) - 4,
                              int(layout.LayersPanel.Y + layout.LayersPanel.Height) - 4),
                     Ui::Panel));
    const Rect& canvas = layout.Canvas;
    EXPECT_FALSE(Near(GetPixel(*frame, int(canvas.X) + 4, int(canvas.Y) + 4), Ui::Panel));

    // Without a document the welcome panel stands in the middle of the canvas: its title in muted ink
    // and below it the Open button, a control-coloured box.
    const int middle = int(canvas.X + canvas.Width / 2);
    const int titleTop = int(canvas.Y + canvas.Height / 2 - 40 * s);
    int inked = 0;
    for (int y = titleTop; y < titleTop + int(30 * s); ++y)
        for (int x = int(canvas.X); x < int(canvas.X + canvas.Width); ++x)
            if (GetPixel(*frame, x, y).G > 100) ++inked;
    EXPECT_GT(inked, 20) << "the welcome title is drawn";
    EXPECT_TRUE(Near(GetPixel(*frame, middle, titleTop + int(30 * s + 8 * s) + 2), Ui::Control))
        << GetPixel(*frame, middle, titleTop + int(30 * s + 8 * s) + 2).ToString();
}

TEST_F(EditorWindowTest, CtrlNPostedToTheWindowOpensTheNewSheetAndTheFrameShowsIt) {
    Make(OneLayer());
    PixelBufferRef before = Frame("before-new");
    PostCtrlKey('N');
    ASSERT_EQ(TheChrome().OpenSheets().size(), 1u);
    EXPECT_NE(dynamic_cast<NewCanvasSheet*>(TheChrome().OpenSheets().front().get()), nullptr);
    EXPECT_TRUE(editor_->Parts().Busy());

    PixelBufferRef frame = Frame("new-sheet");
    ASSERT_EQ(TheChrome().SheetRects().size(), 1u);
    const Rect sheet = TheChrome().SheetRects().front();
    // With a document the sheet stands at the canvas area's top right corner, 16 DIPs in.
    const Rect& area = editor_->View().CanvasArea();
    const double s = editor_->Window().BackingScale();
    EXPECT_NEAR(sheet.X + sheet.Width, area.X + area.Width - 16 * s, 0.5);
    EXPECT_NEAR(sheet.Y, area.Y + 16 * s, 0.5);
    const int x = int(sheet.X) + 4, y = int(sheet.Y) + 4;
    EXPECT_TRUE(Near(GetPixel(*frame, x, y), Ui::Panel)) << GetPixel(*frame, x, y).ToString();
    EXPECT_FALSE(Near(GetPixel(*before, x, y), Ui::Panel)) << "the canvas showed there before";

    // Escape closes it, and the next frame shows the canvas again.
    PostMessageW(Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    MainWindow::PumpMessages();
    EXPECT_TRUE(TheChrome().OpenSheets().empty());
    frame = Frame("after-new");
    EXPECT_EQ(GetPixel(*frame, x, y), GetPixel(*before, x, y));
}

TEST_F(EditorWindowTest, TheLevelsMenuCommandOpensItsSheetAndTheFrameShowsIt) {
    Make(OneLayer());
    editor_->View().ChooseTopImageLayer();
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandLevels, 0), 0);
    EXPECT_TRUE(editor_->View().IsFiltering());
    ASSERT_TRUE(TheChrome().HasSheet());
    ASSERT_EQ(TheChrome().OpenSheets().size(), 1u);
    EXPECT_TRUE(TheChrome().OpenSheets().front()->FollowsFilterSession());

    PixelBufferRef frame = Frame("levels-sheet");
    ASSERT_EQ(TheChrome().SheetRects().size(), 1u);
    const Rect sheet = TheChrome().SheetRects().front();
    EXPECT_TRUE(Near(GetPixel(*frame, int(sheet.X) + 4, int(sheet.Y) + 4), Ui::Panel));
    // Its title is written at the top in ink.
    int inked = 0;
    for (int y = int(sheet.Y + 18); y < int(sheet.Y + 40); ++y)
        for (int x = int(sheet.X + 18); x < int(sheet.X + 120); ++x)
            if (GetPixel(*frame, x, y).G > 150) ++inked;
    EXPECT_GT(inked, 10) << "the sheet's title is drawn";
    // While it is open the menus run nothing.
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandNewLayer, 0), 0);
    EXPECT_EQ(editor_->View().Document()->Layers.Count(), 1u);
}

TEST_F(EditorWindowTest, AShellFileDropOpensThroughTheFlows) {
    Make(OneLayer());
    const std::filesystem::path png = WritePng("dropped leaf", 16, 12);
    // WM_DROPFILES' block: a DROPFILES header and the wide paths, each ended, the list ended once more.
    const std::wstring path = png.wstring();
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    ASSERT_NE(block, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    SendMessageW(Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);  // the window finishes the drop

    // An image dropped on an open document becomes its layer, in one step.
    const CanvasDocumentPtr& document = editor_->View().Document();
    ASSERT_EQ(document->Layers.Count(), 2u);
    EXPECT_EQ(document->Layers[1]->Name, "dropped leaf");
    ASSERT_TRUE(document->Layers[1]->Image);
    EXPECT_EQ(document->Layers[1]->Image->Width(), 16);
    editor_->View().Undo();
    EXPECT_EQ(editor_->View().Document()->Layers.Count(), 1u);
}

// A shell drop of a name longer than 4,095 units reaches the flows whole: where the system lets such a
// file be made it opens as a layer, elsewhere it is refused by its whole name; the short name dropped
// after it opens either way.
TEST_F(EditorWindowTest, AShellDropOfANameLongerThan4095UnitsOpensOrIsRefusedByItsWholeName) {
    Make(OneLayer());
    const std::filesystem::path shortPng = WritePng("short leaf", 8, 6);
    std::filesystem::path folder = folder_;
    while (folder.wstring().size() < 4200) folder /= std::wstring(200, L'd');
    const std::filesystem::path longPng = folder / L"long leaf.png";
    ASSERT_GT(longPng.wstring().size(), 4095u);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) std::filesystem::copy_file(shortPng, longPng, error);
    const bool made = !error && std::filesystem::exists(longPng, error);

    std::wstring list = longPng.wstring() + L'\0' + shortPng.wstring() + L'\0' + L'\0';
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    ::testing::internal::CaptureStderr();
    SendMessageW(Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();

    std::vector<std::string> names;
    for (const ImageLayerPtr& layer : editor_->View().Document()->Layers) names.push_back(layer->Name);
    if (made) {
        EXPECT_EQ(names, (std::vector<std::string>{"Ink", "long leaf", "short leaf"})) << said;
    } else {
        EXPECT_EQ(names, (std::vector<std::string>{"Ink", "short leaf"})) << said;
        EXPECT_NE(said.find("could not open " + Win32::WideToUtf8(longPng.wstring()) + ":"), std::string::npos) << said;
    }
}

TEST_F(EditorWindowTest, ClosingWithUnsavedWorkAsksAndCancelLosesNothing) {
    Make(OneLayer());
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandNewLayer, 0), 0);
    ASSERT_EQ(editor_->View().Document()->Layers.Count(), 2u);
    HWND window = Handle();
    {
        BoxAnswerer cancel(IDCANCEL);
        SendMessageW(window, WM_CLOSE, 0, 0);
        cancel.Join();
        ASSERT_TRUE(cancel.Seen()) << "no question was asked";
        EXPECT_NE(cancel.Text().find(editor_->View().Title()), std::string::npos) << cancel.Text();
    }
    ASSERT_TRUE(IsWindow(window)) << "cancel kept the window";
    EXPECT_EQ(editor_->View().Document()->Layers.Count(), 2u);
    EXPECT_TRUE(editor_->View().History().IsModified());
    {
        BoxAnswerer discard(IDNO);
        SendMessageW(window, WM_CLOSE, 0, 0);
        discard.Join();
        EXPECT_TRUE(discard.Seen());
    }
    EXPECT_FALSE(IsWindow(window)) << "discarding closed the window";
}

TEST_F(EditorWindowTest, WithoutTheChromeTheCanvasFillsTheWindowAndTheMenusStillRun) {
    Make(OneLayer(), false);
    const RECT client = Client();
    EXPECT_EQ(editor_->View().CanvasArea(), (Rect{0, 0, double(client.right), double(client.bottom)}));
    ASSERT_NE(GetMenu(Handle()), nullptr);
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(CommandNewLayer, 0), 0);
    EXPECT_EQ(editor_->View().Document()->Layers.Count(), 2u);
    // Ctrl+N opens no sheet nobody would see.
    PostCtrlKey('N');
    EXPECT_FALSE(editor_->Parts().Busy());
    PixelBufferRef frame = Frame("without-chrome");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(Near(GetPixel(*frame, client.right - 20, client.bottom - 4), Ui::Panel));
}

// At 144 DPI (1.5 device pixels per DIP) the canvas area, the drawn chrome and its hit regions all scale.
TEST_F(EditorWindowTest, At144DpiTheLayoutTheFrameAndTheHitsScale) {
    Make(OneLayer());
    const RECT client = Client();
    editor_->Window().SetDpiOverride(144);
    ASSERT_EQ(editor_->Window().BackingScale(), 1.5);
    const Chrome::Layout layout = Chrome::LayoutOf(client.right, client.bottom, 1.5);
    EXPECT_EQ(editor_->View().CanvasArea(), layout.Canvas);
    EXPECT_EQ(layout.Canvas.X, 72);
    EXPECT_EQ(layout.Canvas.Y, 108);

    PixelBufferRef frame = Frame("dpi-144");
    // The status bar is 39 pixels high now: 30 pixels above the bottom is inside it.
    EXPECT_TRUE(Near(GetPixel(*frame, client.right / 2, client.bottom - 30), Ui::Panel))
        << GetPixel(*frame, client.right / 2, client.bottom - 30).ToString();
    // The tool rail is 72 pixels wide: its edge line stands at x 71, the canvas begins at 72.
    EXPECT_TRUE(Near(GetPixel(*frame, 60, client.bottom / 2 + 200), Ui::Panel));
    EXPECT_FALSE(Near(GetPixel(*frame, 80, int(layout.Canvas.Y) + 4), Ui::Panel));

    // A click on the rail's third button, where it stands at this scale (8 DIPs in, 38 DIPs apart, 36
    // wide), picks its tool; at 96 DPI the same point would be the fifth button.
    const int x = 36, y = int(layout.ToolRail.Y + (8 + 2 * 38 + 18) * 1.5);
    ASSERT_NE(editor_->View().Tool(), RailTools[2].Tool);
    PostMessageW(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    MainWindow::PumpMessages();
    EXPECT_EQ(editor_->View().Tool(), RailTools[2].Tool);

    // Back at the window's own DPI the layout follows.
    editor_->Window().SetDpiOverride(std::nullopt);
    EXPECT_EQ(editor_->View().CanvasArea(), Chrome::CanvasArea(client.right, client.bottom, 1));
}

// Moved to a display of another DPI, the window takes the size Windows suggests and lays out again.
TEST_F(EditorWindowTest, ADpiChangeTakesTheSuggestedSizeAndLaysOutAgain) {
    Make(OneLayer());
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    RECT suggested{outer.left, outer.top, outer.left + 1000, outer.top + 700};
    SendMessageW(Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    MainWindow::PumpMessages();
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 1000);
    EXPECT_EQ(outer.bottom - outer.top, 700);
    const RECT client = Client();
    EXPECT_EQ(editor_->View().CanvasArea(), Chrome::CanvasArea(client.right, client.bottom, 1));
    PixelBufferRef frame = Frame("dpi-changed");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), client.right);
}

// While the close question is on screen its loop dispatches the window's messages, the bridge's wake-up
// among them: requests wait until it is answered, so none changes the tabs being asked about.
TEST_F(EditorWindowTest, AutomationWaitsWhileTheCloseQuestionIsOpen) {
    const std::filesystem::path png = WritePng("asked", 16, 12);
    WindowProgram::Session session(png.string(), false, WindowProgram::Session::Automation::Bridge, true);
    ASSERT_TRUE(session.Bridge());
    SendMessageW(session.Window().Handle(), WM_COMMAND, MAKEWPARAM(CommandNewLayer, 0), 0);
    EXPECT_FALSE(session.Bridge()->Busy());

    bridgeInModal = session.Bridge();
    busyInModal = -1;
    SetTimer(nullptr, 0, 20, AskBridgeBusy);
    {
        BoxAnswerer cancel(IDCANCEL, [] { return busyInModal != -1; });
        SendMessageW(session.Window().Handle(), WM_CLOSE, 0, 0);
        cancel.Join();
        ASSERT_TRUE(cancel.Seen());
    }
    bridgeInModal = nullptr;
    EXPECT_EQ(busyInModal, 1) << "the bridge ran requests under the open question";
    EXPECT_FALSE(session.Bridge()->Busy());
    EXPECT_EQ(session.View().Document()->Layers.Count(), 2u);
}

// An image named at start that exists but cannot be read ends the start-up with the decoder's error, and
// no window is left.
TEST_F(EditorWindowTest, AStartImageThatCannotBeReadEndsTheStartUpWithTheDecodersError) {
    const std::filesystem::path notes = folder_ / "notes.png";
    std::ofstream(notes, std::ios::binary) << "not an image";
    std::string said;
    try {
        WindowProgram::Session session(notes.string(), false, WindowProgram::Session::Automation::None, false);
        ADD_FAILURE() << "the window started";
    } catch (const std::exception& error) {
        said = error.what();
    }
    // The picture reader's own sentence, whichever reader took the file: no project was opened.
    EXPECT_NE(said.find("not an image"), std::string::npos) << said;
    EXPECT_EQ(said.find("project"), std::string::npos) << said;
    bool left = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring_view(name) == MainWindow::ClassName) *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&left));
    EXPECT_FALSE(left) << "a window is left";
}

// A double click on a layer's row opens the rename box over it; Enter in the box, taken before dispatch
// as the program's loop does, renames the layer in one step.
TEST_F(EditorWindowTest, ADoubleClickOnALayerRowRenamesItThroughTheEditBox) {
    Make(OneLayer());
    Frame("rename-before");  // the hit regions are those of the last frame
    const RECT client = Client();
    const Chrome::Layout layout = Chrome::LayoutOf(client.right, client.bottom, 1);
    const int x = int(layout.LayersPanel.X) + 120, y = int(layout.LayersPanel.Y) + 81;
    PostMessageW(Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PumpAsTheProgram();
    const HWND box = editor_->EditBoxes().RenameBox();
    ASSERT_NE(box, nullptr) << "no rename box opened";
    SetWindowTextW(box, L"Leaf");
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    PumpAsTheProgram();
    EXPECT_EQ(editor_->EditBoxes().RenameBox(), nullptr);
    EXPECT_EQ(editor_->View().Document()->Layers[0]->Name, "Leaf");
    EXPECT_EQ(editor_->View().UndoName(), "Rename Layer");
}

// The text tool's click opens the text box beside the pointer; what is typed there reaches the layer as
// it changes (the box's change notification through the window), and Ctrl+Enter commits it.
TEST_F(EditorWindowTest, TheTextToolTypesThroughTheTextBox) {
    Make(OneLayer());
    editor_->View().SetTool(CanvasTool::Text);
    Frame("text-before");
    const Rect& area = editor_->View().CanvasArea();
    const int x = int(area.X + area.Width / 2), y = int(area.Y + area.Height / 2);
    PostMessageW(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PumpAsTheProgram();
    const HWND box = editor_->EditBoxes().TextBox();
    ASSERT_NE(box, nullptr) << "no text box opened";
    // Typed, not set: a multi-line box reports no change for text set from outside.
    for (const wchar_t unit : std::wstring(L"Hello")) PostMessageW(box, WM_CHAR, WPARAM(unit), 1);
    PumpAsTheProgram();
    EXPECT_EQ(editor_->View().EditedText(), "Hello");

    BYTE saved[256], held[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    std::memcpy(held, saved, sizeof held);
    held[VK_CONTROL] |= 0x80;
    SetKeyboardState(held);
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    PumpAsTheProgram();
    SetKeyboardState(saved);
    EXPECT_EQ(editor_->EditBoxes().TextBox(), nullptr);
    const CanvasDocumentPtr& document = editor_->View().Document();
    ASSERT_EQ(document->Layers.Count(), 2u);
    ASSERT_TRUE(document->Layers[1]->Text);
    EXPECT_EQ(document->Layers[1]->Text->Text, "Hello");
    Frame("text-after");
}

// After a lost device the chrome draws on the new one, its layer thumbnails uploaded anew.
TEST_F(EditorWindowTest, AfterALostDeviceTheChromeAndItsThumbnailsDrawAgain) {
    Make(OneLayer());
    const RECT client = Client();
    const Chrome::Layout layout = Chrome::LayoutOf(client.right, client.bottom, 1);
    // The first row's thumbnail, the red layer in small.
    const int x = int(layout.LayersPanel.X) + 42, y = int(layout.LayersPanel.Y) + 80;
    PixelBufferRef frame = Frame("thumbnail-before");
    const Rgba before = GetPixel(*frame, x, y);
    ASSERT_GT(before.R, 150);
    ASSERT_LT(before.G, 80);

    ASSERT_TRUE(editor_->Window().RecoverDevice(static_cast<HRESULT>(0x887A0005)));  // DXGI_ERROR_DEVICE_REMOVED
    frame = Frame("thumbnail-after");
    ASSERT_TRUE(frame);
    EXPECT_EQ(GetPixel(*frame, x, y), before);
    EXPECT_TRUE(Near(GetPixel(*frame, client.right - 20, client.bottom - 4), Ui::Panel));
}

// Multiply layers and a clipping group need Direct2D's Blend and Alpha Mask effects, which Wine lacks:
// there the window draws those layers in software. Either way the frame shows the composite.
TEST_F(EditorWindowTest, AFrameWithMultiplyAndAClippingGroupShowsTheComposite) {
    const ImageLayerPtr base = PixelLayer("Base", 120, 80, Rgba{40, 120, 200, 255}, {20, 20});
    ImageLayer clipped = PixelLayer("Clipped", 120, 80, Rgba{250, 200, 40, 255}, {80, 50})->WithMaskSourceId(base->Id);
    clipped.BlendMode = LayerBlendMode::Multiply;
    ImageLayer ink = *PixelLayer("Ink", 100, 60, Rgba{100, 150, 250, 255}, {120, 90});
    ink.BlendMode = LayerBlendMode::Multiply;
    const CanvasDocumentPtr document =
        MakeDocument(240, 160, {PixelLayer("Paper", 240, 160, Rgba{220, 210, 190, 255}), base,
                                std::make_shared<const ImageLayer>(std::move(clipped)),
                                std::make_shared<const ImageLayer>(std::move(ink))});
    Make(document);
    editor_->View().ActualPixels();
    editor_->View().SetTool(CanvasTool::Hand);  // no handles of the chosen layer over the composite
    PixelBufferRef frame = Frame("multiply-and-clipping-group");
    ASSERT_TRUE(frame);

    // The same view drawn by the software backend, the reference for every pixel.
    const RECT client = Client();
    const CanvasView& view = editor_->View();
    SoftwareRenderBackend software;
    PixelBufferRef reference;
    {
        SurfaceGuard surface(software.CreateSurface(client.right, client.bottom));
        LayerOrmolite::DrawView(*view.Document(), view.Viewport(), *surface, software, std::nullopt,
                                view.CanvasArea().Origin(), view.CanvasArea());
        reference = surface->Read();
    }
    software.Dispose();
    const Rect shown = view.Projection(*view.Document())
                           .Apply(Rect{0, 0, 240, 160})
                           .Intersect(view.CanvasArea());
    ASSERT_GT(shown.Width, 100);
    ASSERT_GT(shown.Height, 100);
    int worst = 0;
    int64_t sum = 0, count = 0;
    for (int y = int(std::ceil(shown.Y)); y < int(shown.Y + shown.Height); ++y)
        for (int x = int(std::ceil(shown.X)); x < int(shown.X + shown.Width); ++x) {
            const Rgba a = GetPixel(*frame, x, y), b = GetPixel(*reference, x, y);
            for (const int e : {std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)}) {
                worst = std::max(worst, e);
                sum += e;
                ++count;
            }
        }
    EXPECT_LE(worst, 8);
    EXPECT_LE(double(sum) / double(count), 0.2);

    // And the reference is the composite: the clipped layer multiplies the base only where the base is,
    // the ink multiplies whatever lies below it.
    const CanvasProjection projection = view.Projection(*view.Document());
    const auto at = [&](double x, double y) {
        const Point p = projection.Apply(Point{x, y});
        return GetPixel(*frame, int(p.X), int(p.Y));
    };
    const auto within3 = [](const Rgba& pixel, int r, int g, int b) {
        return std::abs(pixel.R - r) <= 3 && std::abs(pixel.G - g) <= 3 && std::abs(pixel.B - b) <= 3;
    };
    EXPECT_TRUE(within3(at(30.5, 30.5), 40, 120, 200)) << at(30.5, 30.5).ToString();    // the base alone
    EXPECT_TRUE(within3(at(100.5, 60.5), 39, 94, 31)) << at(100.5, 60.5).ToString();    // clipped over the base
    EXPECT_TRUE(within3(at(170.5, 60.5), 220, 210, 190)) << at(170.5, 60.5).ToString(); // clipped, no base: paper
    EXPECT_TRUE(within3(at(200.5, 140.5), 86, 124, 186)) << at(200.5, 140.5).ToString(); // ink over paper
}

// A canvas that fails to draw still leaves the chrome drawn and the frame presented: a notice sheet
// holds the keys and greys Exit, so it must be seen, or the person could not close it.
TEST_F(EditorWindowTest, WhenTheCanvasFailsTheOpenSheetIsStillDrawn) {
    Make(OneLayer());
    TheChrome().Open(std::make_shared<NoticeSheet>("Notes on the file", "Read this"));
    // Two layers of one id: the renderer refuses the document before it draws anything.
    const ImageLayerPtr twin = PixelLayer("Twin", 64, 48, Rgba{20, 200, 30, 255});
    editor_->View().Open(MakeDocument(64, 48, {twin, twin}), std::nullopt, "twins", false);
    EXPECT_ANY_THROW(editor_->Render(false));
    const std::vector<std::string>& texts = TheChrome().Toolkit().Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Notes on the file"), texts.end());
    // What that failed frame left in the back buffer (drawing again would only fail again).
    PixelBufferRef frame = editor_->CaptureBackBuffer();
    ASSERT_TRUE(frame);
    // The sheet's Enter closes it, and the window draws on.
    EXPECT_TRUE(TheChrome().SheetKey(0x0D, false, false, false));
    EXPECT_FALSE(TheChrome().HasSheet());
}

}  // namespace
}  // namespace ormolite::shell
