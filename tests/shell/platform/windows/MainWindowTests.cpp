// The window mode on a real window and device: the first document from the command line, frames read
// back from the swap chain, resizing, the bare image window, and input by posted window messages.
#include "shell/platform/windows/MainWindow.h"
#include "tests/shell/platform/windows/PendingQuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <shellapi.h>
#include <shlobj.h>

#include "core/base/Numeric.h"
#include "core/model/Localizer.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/bridge/LiveClient.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"
#include "shell/platform/windows/WindowProgram.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using ormolite::testing::SetPixel;

constexpr uint8_t Background = 31;  // 0.12 of 255, rounded
constexpr uint8_t Light = 204, Dark = 153;

// A 64 x 48 PNG: the left half opaque red, the right half transparent; in a folder of this process, as
// test shards run side by side.
std::filesystem::path WriteTestPng() {
    PixelBufferRef image = Filled(64, 48, 0, 0, 0, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) SetPixel(*image, x, y, 255, 0, 0, 255);
    const std::vector<uint8_t> bytes = Png::Encode(*image);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ormolite-window-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "ormolite-window-test.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

bool Near(uint8_t a, int b, int tolerance) { return std::abs(int(a) - b) <= tolerance; }

// Windows are hidden unless a test needs a shown one (minimising, restoring): hidden ones draw and read
// back the same, and Wine keeps much memory per shown window with a swap chain until the process ends.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CAPABILITY(SwapChain);
        testing::TakePendingQuit();
        path_ = WriteTestPng();
    }
    void TearDown() override {
        testing::TakePendingQuit();
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_.parent_path(), error);
    }
    std::filesystem::path path_;
};

TEST_F(MainWindowTest, OpensThePngFromTheCommandLineAndDrawsCheckerboardDocumentAndGrid) {
    WindowProgram::Session session(path_.string(), false, WindowProgram::Session::Automation::None);
    CanvasView& view = session.View();
    ASSERT_TRUE(view.Document());
    EXPECT_EQ(64, view.Document()->Width);
    EXPECT_EQ(48, view.Document()->Height);
    ASSERT_EQ(1u, view.Document()->Layers.Count());
    EXPECT_EQ("ormolite-window-test", view.Document()->Layers[0]->Name);
    EXPECT_TRUE(session.Window().FirstFrameShown());
    std::cout << "TimeToFirstFrame: " << double(session.Window().TimeToFirstFrame()) / 10000.0 << " ms" << std::endl;

    // A canvas area of the document's size times 8 plus the fitting margin shows it at zoom 8 exactly; it
    // stands where the chrome's layout puts the canvas, so the panels around it cover none of it.
    RECT client{};
    GetClientRect(session.Window().Handle(), &client);
    const Rect area = Chrome::CanvasArea(client.right, client.bottom, 1);
    ASSERT_EQ(area, view.CanvasArea());
    view.Resize(Rect{area.X, area.Y, 64 * 8 + 96, 48 * 8 + 96}, client.right, client.bottom, 1);
    view.FitOnScreen();
    ASSERT_EQ(8, view.Viewport().Zoom);
    session.Window().Render(false);
    PixelBufferRef frame = session.Window().CaptureBackBuffer();
    ASSERT_TRUE(frame);
    const Rect r = view.Projection(*view.Document()).Apply(Rect{0, 0, 64, 48});
    const int left = int(RoundHalfEven(r.X)), top = int(RoundHalfEven(r.Y));

    // The background outside the document, inside the canvas area.
    const Rgba outside = GetPixel(*frame, int(area.X) + 5, int(area.Y) + 5);
    EXPECT_TRUE(Near(outside.R, Background, 1) && Near(outside.G, Background, 1)) << outside.ToString();

    // Inside document pixels, away from the grid lines: red on the left, the checkerboard on the right,
    // its cells 8 device pixels anchored at the document's corner.
    auto inside = [&](int column, int row, int dx, int dy) { return GetPixel(*frame, left + column * 8 + dx, top + row * 8 + dy); };
    const Rgba red = inside(3, 3, 4, 4);
    EXPECT_EQ(255, red.R);
    EXPECT_EQ(0, red.G);
    for (int column : {40, 41, 50}) {
        for (int row : {2, 3}) {
            const Rgba cell = inside(column, row, 4, 4);
            const uint8_t expected = (column + row) % 2 == 0 ? Light : Dark;
            EXPECT_EQ(expected, cell.G) << column << "," << row;
        }
    }
    // The grid: one device column at each pixel boundary is tinted grey, the next one is not.
    for (int column : {4, 5, 20}) {
        const int x = int(RoundHalfEven(r.X + 8 * column));
        const Rgba line = GetPixel(*frame, x, top + 8 * 5 + 4);
        const Rgba beside = GetPixel(*frame, x + 2, top + 8 * 5 + 4);
        EXPECT_TRUE(Near(line.G, 45, 3)) << "grid column " << column << ": " << line.ToString();
        EXPECT_EQ(0, beside.G);
    }
    // One grid row, likewise.
    const int y = int(RoundHalfEven(r.Y + 8 * 10));
    EXPECT_TRUE(Near(GetPixel(*frame, left + 8 * 2 + 4, y).G, 45, 3));

    // Without the grid, the same pixel is plain red.
    view.TogglePixelGrid();
    session.Window().Render(false);
    frame = session.Window().CaptureBackBuffer();
    EXPECT_EQ(0, GetPixel(*frame, int(RoundHalfEven(r.X + 8 * 4)), top + 8 * 5 + 4).G);
}

TEST_F(MainWindowTest, ResizingTheWindowLaysOutAgain) {
    WindowProgram::Session session(path_.string(), true, WindowProgram::Session::Automation::None);
    const uint64_t before = session.Window().FramesDrawn();
    ASSERT_TRUE(SetWindowPos(session.Window().Handle(), nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(MainWindow::PumpMessages());
    RECT client{};
    GetClientRect(session.Window().Handle(), &client);
    EXPECT_EQ(client.right, session.View().SurfaceWidth());
    EXPECT_EQ(client.bottom, session.View().SurfaceHeight());
    // The canvas takes what the chrome leaves at the new size.
    EXPECT_EQ(Chrome::CanvasArea(client.right, client.bottom, session.Window().BackingScale()),
              session.View().CanvasArea());
    EXPECT_GT(session.Window().FramesDrawn(), before);
    PixelBufferRef frame = session.Window().CaptureBackBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(client.right, frame->Width());
    EXPECT_EQ(client.bottom, frame->Height());
    // Minimised: the view is laid out at 1 x 1 and nothing fails.
    ShowWindow(session.Window().Handle(), SW_MINIMIZE);
    EXPECT_TRUE(MainWindow::PumpMessages());
    EXPECT_GE(session.View().SurfaceWidth(), 1);
    ShowWindow(session.Window().Handle(), SW_RESTORE);
    EXPECT_TRUE(MainWindow::PumpMessages());
    EXPECT_EQ(client.right, session.View().SurfaceWidth());
}

// A device that is removed or reset is made anew with what was made on it, and the next frame draws.
TEST_F(MainWindowTest, ALostDeviceIsMadeAnewAndTheNextFrameDraws) {
    WindowProgram::Session session(path_.string(), false, WindowProgram::Session::Automation::None);
    MainWindow& window = session.Window();
    CanvasView& view = session.View();
    if (view.Settings().ShowPixelGrid) view.TogglePixelGrid();
    auto centreOfRed = [&] {
        window.Render(false);
        PixelBufferRef frame = window.CaptureBackBuffer();
        const Point p = view.Projection(*view.Document()).Apply(Point{8.5, 24.5});
        return GetPixel(*frame, int(p.X), int(p.Y));
    };
    EXPECT_EQ(255, centreOfRed().R);
    EXPECT_FALSE(window.RecoverDevice(E_FAIL));  // any other failure is not a loss
    EXPECT_TRUE(window.RecoverDevice(static_cast<HRESULT>(0x887A0005)));  // DXGI_ERROR_DEVICE_REMOVED
    EXPECT_TRUE(window.RecoverDevice(static_cast<HRESULT>(0x8899000C)));  // D2DERR_RECREATE_TARGET
    EXPECT_EQ(2, window.DeviceRecoveries());
    const Rgba after = centreOfRed();
    EXPECT_EQ(255, after.R);
    EXPECT_EQ(0, after.G);
}

TEST_F(MainWindowTest, WithoutAnImageTheWindowOpensABlankDocument) {
    WindowProgram::Session session(std::nullopt, false, WindowProgram::Session::Automation::None);
    EXPECT_TRUE(session.Window().OleDropsRegistered());
    ASSERT_TRUE(session.View().Document());
    EXPECT_EQ(1600, session.View().Document()->Width);
    EXPECT_EQ(1000, session.View().Document()->Height);
    // At 72 pixels per inch and without layers (a painting press on it says that a layer is wanted).
    const CanvasDocument& blank = *session.View().Document();
    EXPECT_EQ(72, blank.Resolution);
    EXPECT_EQ(0, blank.Layers.Count());
    EXPECT_FALSE(session.View().ActiveLayer());
    EXPECT_FALSE(session.View().History().IsModified());
}

TEST_F(MainWindowTest, ChangingTheLanguageRetitlesTheWindowAtOnce) {
    const Language before = Localizer::Current();
    WindowProgram::Session session(std::nullopt, false, WindowProgram::Session::Automation::None);
    auto title = [&] {
        wchar_t text[128] = {};
        GetWindowTextW(session.Window().Handle(), text, 128);
        return Win32::WideToUtf8(text);
    };
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ("Ormolite 한국어판", title());
    Localizer::SetCurrent(Language::English);
    EXPECT_EQ("Ormolite", title());
    Localizer::SetCurrent(before);
}

TEST_F(MainWindowTest, APostedQuitEndsThePump) {
    WindowProgram::Session session(std::nullopt, false, WindowProgram::Session::Automation::None);
    PostQuitMessage(0);
    EXPECT_FALSE(MainWindow::PumpMessages());
}

// A DROPFILES block as Explorer hands it to WM_DROPFILES: the header, then the wide names, each ended, and
// the list ended once more.
HDROP ShellDrop(const std::vector<std::wstring>& names) {
    std::wstring list;
    for (const std::wstring& name : names) list += name + L'\0';
    list += L'\0';
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

// A name as long as asked: folders of 200 letters under C:\, then "<length>.png" at the very end, so a
// name cut anywhere loses its file name.
std::wstring NameOfLength(size_t length) {
    std::wstring name = L"C:";
    const std::wstring file = L"\\" + std::to_wstring(length) + L".png";
    while (name.size() + file.size() < length) name += L"\\" + std::wstring(std::min<size_t>(200, length - name.size() - file.size() - 1), L'd');
    return name + file;
}

TEST(MainWindowDropTest, EveryDroppedNameIsReadWholeWhateverItsLength) {
    const std::vector<size_t> lengths = {20, 4095, 4096, 5000, 32000};
    std::vector<std::wstring> names = {L"C:\\\uC0AC\uC9C4\\\uAF43.png"};
    for (const size_t length : lengths) names.push_back(NameOfLength(length));
    for (size_t i = 1; i < names.size(); ++i) ASSERT_EQ(names[i].size(), lengths[i - 1]);
    const HDROP drop = ShellDrop(names);
    const std::vector<std::string> read = MainWindow::DroppedFiles(drop);
    DragFinish(drop);
    ASSERT_EQ(read.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read[i], Win32::WideToUtf8(names[i])) << i;
}

// The window class carries the program's icon group 32512, all five of its 32-bit sizes, instead of the
// system's generic icon.
TEST(MainWindowIconTest, TheClassIconIsTheProgramsIconGroup) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(found, nullptr) << "no icon group 32512";
    auto* group = static_cast<BYTE*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(group, nullptr);
    // A group directory: reserved, type 1, count; then 14-byte entries (width, height, colours, reserved,
    // planes, bit count, bytes, id), a width of 0 meaning 256.
    uint16_t header[3];
    std::memcpy(header, group, sizeof header);
    ASSERT_EQ(header[1], 1);
    ASSERT_EQ(header[2], 5);
    std::vector<int> sides;
    for (int i = 0; i < header[2]; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        uint16_t bits = 0;
        std::memcpy(&bits, entry + 6, 2);
        EXPECT_EQ(bits, 32);
        sides.push_back(entry[0] == 0 ? 256 : entry[0]);
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<int>{16, 32, 64, 128, 256}));
    // Each size is found in the group and makes an icon of that size whose middle is opaque.
    for (const int side : sides) {
        SCOPED_TRACE(side);
        const int id = LookupIconIdFromDirectoryEx(group, TRUE, side, side, LR_DEFAULTCOLOR);
        HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
        ASSERT_NE(image, nullptr);
        auto* bits = static_cast<BYTE*>(LockResource(LoadResource(nullptr, image)));
        HICON icon = CreateIconFromResourceEx(bits, SizeofResource(nullptr, image), TRUE, 0x00030000, side, side,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, side);
        EXPECT_EQ(colour.bmHeight, side);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }

    MainWindow window(320, 200, false);
    const auto classIcon = reinterpret_cast<HICON>(GetClassLongPtrW(window.Handle(), GCLP_HICON));
    ASSERT_NE(classIcon, nullptr);
    EXPECT_NE(classIcon, LoadIconW(nullptr, IDI_APPLICATION));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(classIcon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmBitsPixel, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    window.Dispose();
}

// A bare image (a window without a view) is centred and never enlarged.
TEST_F(MainWindowTest, TheImageWindowFitsWithoutEnlarging) {
    auto device = GraphicsDevice::Create();
    MainWindow window(*device, DXGI_FORMAT_B8G8R8A8_UNORM, 400, 300, false);
    RECT client{};
    GetClientRect(window.Handle(), &client);
    const int w = client.right, h = client.bottom;
    {
        PixelBufferRef small = Filled(20, 10, 0, 0, 255, 255);
        window.SetImage(small.Get());
        window.Render(false);
        PixelBufferRef frame = window.CaptureBackBuffer();
        const int x0 = (w - 20) / 2, y0 = (h - 10) / 2;
        EXPECT_EQ(255, GetPixel(*frame, x0 + 1, y0 + 1).B);
        EXPECT_EQ(255, GetPixel(*frame, x0 + 18, y0 + 8).B);
        EXPECT_TRUE(Near(GetPixel(*frame, x0 - 2, y0 + 5).B, 41, 1));  // 0.16 of 255 around it
        EXPECT_TRUE(Near(GetPixel(*frame, x0 + 22, y0 + 5).B, 41, 1));
    }
    {
        // Twice as wide as tall and wider than the window: it fills the width, centred vertically.
        PixelBufferRef large = Filled(2 * w * 2, w * 2, 0, 255, 0, 255);
        window.SetImage(large.Get());
        window.Render(false);
        PixelBufferRef frame = window.CaptureBackBuffer();
        EXPECT_EQ(255, GetPixel(*frame, 2, h / 2).G);
        EXPECT_EQ(255, GetPixel(*frame, w - 3, h / 2).G);
        const int band = w / 2;  // the image's height on screen
        EXPECT_TRUE(Near(GetPixel(*frame, w / 2, (h - band) / 2 - 3).G, 38, 1));
    }
    window.Dispose();
    device->Dispose();
}

// A brush stroke made of posted mouse messages changes the document as the same stroke given to the view.
TEST_F(MainWindowTest, APostedBrushStrokeMatchesTheSameStrokeThroughTheView) {
    WindowProgram::Session session(path_.string(), false, WindowProgram::Session::Automation::None);
    CanvasView& view = session.View();
    view.ChooseTopImageLayer();
    view.SetTool(CanvasTool::Brush);
    const CanvasDocumentPtr original = view.Document();
    HWND handle = session.Window().Handle();
    const Rect r = view.Projection(*view.Document()).Apply(Rect{0, 0, 64, 48});
    const std::vector<POINT> path{{LONG(r.X + r.Width * 0.6), LONG(r.Y + r.Height * 0.3)},
                                  {LONG(r.X + r.Width * 0.7), LONG(r.Y + r.Height * 0.5)},
                                  {LONG(r.X + r.Width * 0.8), LONG(r.Y + r.Height * 0.6)}};
    auto at = [](const POINT& p) { return MAKELPARAM(p.x, p.y); };
    PostMessageW(handle, WM_MOUSEMOVE, 0, at(path[0]));
    PostMessageW(handle, WM_LBUTTONDOWN, MK_LBUTTON, at(path[0]));
    for (size_t i = 1; i < path.size(); ++i) PostMessageW(handle, WM_MOUSEMOVE, MK_LBUTTON, at(path[i]));
    PostMessageW(handle, WM_LBUTTONUP, 0, at(path.back()));
    EXPECT_TRUE(MainWindow::PumpMessages());
    const CanvasDocumentPtr byMessages = view.Document();
    ASSERT_NE(original, byMessages) << "the posted stroke changed nothing";
    // The pixels are copied out: the stroke made below replaces the undone one, whose buffers the
    // history then releases.
    const PixelBufferPtr painted = byMessages->Layers[0]->Image;
    ASSERT_TRUE(painted);
    const int32_t width = painted->Width(), height = painted->Height();
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < height; ++y) {
        const auto row = painted->Row(y);
        rows.emplace_back(row.begin(), row.end());
    }

    view.Undo();
    ASSERT_EQ(original, view.Document());
    view.PointerDown(view.ToView(double(path[0].x), double(path[0].y)), false, false);
    for (size_t i = 1; i < path.size(); ++i)
        view.PointerMoved(view.ToView(double(path[i].x), double(path[i].y)), false, false, false);
    view.PointerUp();
    ASSERT_NE(original, view.Document());
    const ImageLayer& b = *view.Document()->Layers[0];
    ASSERT_TRUE(b.Image);
    ASSERT_EQ(width, b.Image->Width());
    ASSERT_EQ(height, b.Image->Height());
    for (int32_t y = 0; y < height; ++y) {
        const auto row = b.Image->Row(y);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), rows[y].begin(), rows[y].end())) << "row " << y;
    }
}

// A client connection in memory: one request line, then it waits for the answer line (a client that
// ended its input at once would drop its request). The named pipe itself is LivePipe's; its name is one
// per session, which test shards running side by side would share.
class ScriptedConnection final : public IPipeConnection {
public:
    explicit ScriptedConnection(std::string request) : request_(std::move(request)) {}
    size_t Read(char* buffer, size_t capacity) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (sent_ < request_.size()) {
            const size_t n = std::min(capacity, request_.size() - sent_);
            std::memcpy(buffer, request_.data() + sent_, n);
            sent_ += n;
            return n;
        }
        changed_.wait(lock, [&] { return cancelled_ || answer_.find('\n') != std::string::npos; });
        return 0;
    }
    void Write(std::string_view bytes) override {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_.append(bytes);
        changed_.notify_all();
    }
    void Cancel() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    std::string Answer() {
        std::lock_guard<std::mutex> lock(mutex_);
        return answer_;
    }

private:
    std::string request_;
    size_t sent_ = 0;
    std::string answer_;
    bool cancelled_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A request queued for the window wakes it, runs on its UI thread and lands as one undo step; while the
// window holds the mouse it waits, and the retry timer runs it afterwards.
TEST_F(MainWindowTest, APipeRequestRunsInTheWindowAsOneUndoStep) {
    using namespace std::chrono_literals;
    WindowProgram::Session session(path_.string(), false, WindowProgram::Session::Automation::Bridge);
    ASSERT_TRUE(session.Bridge());
    CanvasView& view = session.View();
    const size_t layers = view.Document()->Layers.Count();
    HWND handle = session.Window().Handle();
    SetCapture(handle);
    const bool captured = GetCapture() == handle;

    std::atomic<bool> done = false;
    ScriptedConnection connection(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"add_layer\",\"arguments\":{}}}\n");
    std::thread client([&] {
        LiveClient::Serve(connection, session.Bridge()->Shared());
        done = true;
    });
    auto pumpFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!done && std::chrono::steady_clock::now() < until) {
            MainWindow::PumpMessages();
            Sleep(5);
        }
    };
    if (captured) {
        pumpFor(400ms);
        EXPECT_FALSE(done) << "a request ran while the window held the mouse";
        EXPECT_EQ(layers, view.Document()->Layers.Count());
    }
    ReleaseCapture();
    pumpFor(20s);
    client.join();
    const std::string answer = connection.Answer();
    ASSERT_NE(std::string::npos, answer.find("\"id\":1")) << answer;
    EXPECT_EQ(std::string::npos, answer.find("\"error\"")) << answer;
    EXPECT_EQ(layers + 1, view.Document()->Layers.Count());
    EXPECT_EQ("AI: add_layer", view.UndoName());
    view.Undo();
    EXPECT_EQ(layers, view.Document()->Layers.Count());
}

// Closing a tab gives back what the window made of it: a large picture with a shadow, a glow and a stroke
// set through the bridge, drawn fitted, smaller still, after a pan and at actual pixels, leaves pyramid
// levels, uploaded bitmaps and effect pictures behind its frames; once the tab is closed the window
// counts the pixel buffers and device bitmaps it counted with only the blank canvas open.
// Opens "photo", 2000 x 1500: an opaque disc on transparency (so each effect has an edge to follow) with a
// drop shadow, an outer glow and a stroke set through the bridge.
void OpenEffectedDisc(WindowProgram::Session& session) {
    constexpr int W = 2000, H = 1500;
    PixelBufferRef pixels = PixelBuffer::Allocate(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x - W / 2) * (x - W / 2) + (y - H / 2) * (y - H / 2) < 600 * 600)
                SetPixel(*pixels, x, y, uint8_t(x), uint8_t(y), 120, 255);
    ImageLayer layer;
    layer.Name = "photo";
    layer.Transform = LayerTransform{Point{0, 0}, ormolite::Size{double(W), double(H)}};
    layer.Image = pixels.Detach();
    CanvasDocument document;
    document.Width = W;
    document.Height = H;
    document.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(std::move(layer))});
    ASSERT_TRUE(
        session.View().Open(std::make_shared<const CanvasDocument>(std::move(document)), std::nullopt, "photo", false));
    const std::string answer = session.Bridge()->Run(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"set_effects","arguments":{"document":"photo",)"
        R"("layer":"photo","drop_shadow":{"distance":12,"size":10},"outer_glow":{"size":14},"stroke":{"size":4}}}})");
    ASSERT_EQ(answer.find("\"isError\":true"), std::string::npos) << answer;
}

TEST_F(MainWindowTest, PansAndZoomsOfAnUnchangedEffectedPictureMakeNothingOnTheDevice) {
    WindowProgram::Session session(std::nullopt, false, WindowProgram::Session::Automation::Bridge, true);
    ASSERT_TRUE(session.Bridge());
    MainWindow& window = session.Window();
    CanvasView& view = session.View();
    auto& backend = dynamic_cast<Direct2DBackend&>(view.Backend());
    ASSERT_NO_FATAL_FAILURE(OpenEffectedDisc(session));
    // Pans up, down, left and right at 100 %, to fit and back: each round comes back to where it began,
    // so every frame after the first round shows a place and scale already seen.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"pan down", [&] { view.Wheel(Point{300, 300}, -3, true, false); }},
        {"pan up", [&] { view.Wheel(Point{300, 300}, 3, true, false); }},
        {"pan right", [&] { view.Wheel(Point{300, 300}, -3, false, true); }},
        {"pan left", [&] { view.Wheel(Point{300, 300}, 3, false, true); }},
        {"fit", [&] { view.FitOnScreen(); }},
        {"100 %", [&] { view.ActualPixels(); }},
    };
    view.ActualPixels();
    window.Render(false);
    for (const auto& [name, step] : steps) {
        step();
        window.Render(false);
    }
    const GraphicsCreations first = backend.Created();
    EXPECT_GT(first.Resources(), 0);
    for (int round = 1; round <= 3; ++round) {
        for (const auto& [name, step] : steps) {
            const GraphicsCreations before = backend.Created();
            step();
            window.Render(false);
            const GraphicsCreations made = backend.Created() - before;
            EXPECT_EQ(made.Resources(), 0) << "round " << round << ", " << name << ": " << made.ToString();
        }
    }
    // Closing gives back the pool as well.
    view.Close();
    window.Render(false);
    EXPECT_EQ(backend.Gpu().Pool().Count(), 0u);
}

TEST_F(MainWindowTest, ClosingAnEffectedPictureGivesBackItsBuffersAndDeviceBitmaps) {
    WindowProgram::Session session(std::nullopt, false, WindowProgram::Session::Automation::Bridge, true);
    ASSERT_TRUE(session.Bridge());
    MainWindow& window = session.Window();
    CanvasView& view = session.View();
    auto& backend = dynamic_cast<Direct2DBackend&>(view.Backend());
    window.Render(false);
    EffectRendering::ReleaseUnheld();
    const int32_t buffers = PixelBuffer::LiveCount();
    const int64_t bytes = PixelBuffer::LiveBytes();
    const Direct2DBackend::HeldBitmaps held = backend.Held();
    const size_t levels = backend.Pyramid().EntryCount();

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_NO_FATAL_FAILURE(OpenEffectedDisc(session));

        view.FitOnScreen();
        window.Render(false);
        view.SetZoomPercent(12.5);
        window.Render(false);
        view.Wheel(Point{200, 200}, -3, false, false);
        window.Render(false);
        view.ActualPixels();
        window.Render(false);
        view.FitOnScreen();
        window.Render(false);
        EXPECT_GT(EffectRendering::CacheCount(), 0);
        EXPECT_GT(backend.Pyramid().EntryCount(), levels) << "the frames halved the picture and its effects";
        EXPECT_GT(backend.Held().Count, held.Count) << "the frames uploaded the picture and its effects";

        view.Close();
        window.Render(false);
        EXPECT_EQ(PixelBuffer::LiveCount(), buffers);
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
        EXPECT_EQ(backend.Pyramid().EntryCount(), levels);
        EXPECT_EQ(backend.Held(), held) << backend.Held().Count << " bitmaps of " << backend.Held().Pixels
                                        << " pixels, " << held.Count << " of " << held.Pixels << " before";
    }
}

}  // namespace
}  // namespace ormolite::shell
