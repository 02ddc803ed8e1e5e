#pragma once
// The editor's one top-level window: its class, creation, activation of a running instance, the window
// procedure and the frames.
//
// The window procedure only converts messages: the input policy (which part sees a key or a press first,
// capture, the context-menu rule, brush adjusting, Alt-clicks) is WindowInput's, the frame's content is
// the canvas view's. Every entry of the procedure runs inside a guard: an exception never leaves it (it
// would end the process and lose the person's work); it is written to standard error and the message
// gets its usual answer.
//
// Frames are drawn on demand: on WM_PAINT after an invalidation, on a resize, once at start-up, and at
// once after a pointer move when the last frame is older than 15 ms. A render request during a frame
// (a message dispatched while drawing) becomes one more frame afterwards, never a nested one. A lost
// device (removed or reset) is made anew with its caches, and the next frame is drawn on it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "core/model/Localizer.h"
#include "shell/program/FrameScheduler.h"
#include "shell/program/WindowInput.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/OverlayPainter.h"

namespace ormolite::shell {

class CanvasView;
class LiveBridge;
class OleImageDropTarget;

// What the window asks of the parts around its canvas (the chrome, the menu bar, the edit boxes, the
// file flows). They come as one object, attached whole: a window has every one of them or none, so a
// window cannot be wired with some left out. A bare window (none attached) lets the canvas fill the
// client area, skips those steps for keys, closes without asking and ignores drops.
class IWindowAttachments {
public:
    virtual ~IWindowAttachments() = default;
    // Draws the chrome over the canvas's frame on the device context: client width, height, scale.
    virtual void DrawChrome(int32_t width, int32_t height, double scale) = 0;
    // The canvas rectangle of the client area; none: the whole client area.
    virtual std::optional<Rect> CanvasArea(int32_t width, int32_t height, double scale) = 0;
    // Offers a message to the in-place edit boxes before it is dispatched; true when they took it.
    virtual bool PreTranslate(const MSG& message) = 0;
    // Runs a menu command by id (WM_COMMAND).
    virtual bool RunCommand(int32_t id) = 0;
    // The in-place text box's change notification (WM_COMMAND from that control); true when it was it.
    virtual bool TextBoxCommand(HWND control, int32_t code) = 0;
    // Brings a popup menu's entries up to date before it opens (WM_INITMENUPOPUP).
    virtual void RefreshMenu(HMENU menu) = 0;
    // The canvas context menu at a screen point; true when a command ran.
    virtual bool CanvasMenu(int32_t x, int32_t y) = 0;
    // WM_CLOSE: whether the window may close (asking about unsaved work).
    virtual bool ConfirmClose() = 0;
    // Shell drops (WM_DROPFILES), which carry no point.
    virtual void DropFiles(const std::vector<std::string>& paths) = 0;
    // OLE drops at a client point: file lists, and image data (bytes, encoded or a packed DIB, a virtual
    // file's name).
    virtual void DropFilesAt(const std::vector<std::string>& paths, const Point& client) = 0;
    virtual void DropImageAt(const std::vector<uint8_t>& bytes, bool encoded, const std::optional<std::string>& name,
                             const Point& client) = 0;
};

class MainWindow final : private IInputWindow {
public:
    static constexpr const wchar_t* ClassName = L"OrmoliteRodediRovMain";
    static constexpr UINT WakeMessage = WM_APP + 0x41;
    static constexpr UINT_PTR RetryTimer = 7;
    static constexpr UINT RetryMilliseconds = 100;

    // Registers the class and creates the window (outer size width x height, shown when asked), then
    // binds the swap chain to its client area; Win32Exception "RegisterClassExW failed" /
    // "CreateWindowExW failed" with the error number.
    MainWindow(GraphicsDevice& device, DXGI_FORMAT format, int width, int height, bool show);
    // A bare window with no device (the checks bind one themselves): no frames, no swap chain.
    MainWindow(int width, int height, bool show);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const noexcept { return window_; }
    // The window the procedure acts on; none when there is none.
    static MainWindow* Current() noexcept { return current_; }

    // Finds the running instance's window, restores it when minimised and brings it to the front;
    // false when there is none.
    static bool ActivateExisting();

    // The view's repaint requests invalidate this window; the view is laid out at once. `recreate` makes
    // the view's backend anew over a device made anew (after a lost device); without it a lost device
    // ends the frame with its error.
    void AttachCanvas(CanvasView& view, std::function<void()> recreate = {});
    CanvasView* Canvas() const noexcept { return canvas_; }
    void SetBridge(LiveBridge* bridge) noexcept { bridge_ = bridge; }
    // The names of a shell drop (WM_DROPFILES) in drop order, each whole whatever its length; empty
    // names are left out. The drop handle stays the caller's to finish.
    static std::vector<std::string> DroppedFiles(HDROP drop);
    // Registers the window as an OLE drop target; without OLE the window goes on with shell drops only.
    void EnableOleDrops();
    bool OleDropsRegistered() const noexcept { return dropRegistered_; }
    WindowInput& Input() noexcept { return input_; }
    // The parts around the canvas (borrowed; null: none, before they go). Their input goes through
    // Input().Attach and SetShortcuts.
    void Attach(IWindowAttachments* parts) noexcept { parts_ = parts; }
    // For the message loop: the edit boxes' keys, then invalidation; false when the message is to be
    // dispatched as usual.
    bool PreTranslate(const MSG& message);
    // The Korean input mode the edit boxes start in; the Hangul key toggles it.
    static bool HangulMode() noexcept { return hangulMode_; }
    static void SetHangulMode(bool on) noexcept { hangulMode_ = on; }
    // The flag itself, for the edit boxes, which read it when they open and write it back when they close.
    static bool& HangulModeFlag() noexcept { return hangulMode_; }
    GraphicsDevice* Device() const noexcept { return device_; }

    // ---- Frames ----
    void Render(bool present = true);
    void Resize();
    void LayOut();
    // Device pixels per DIP: the window's DPI / 96, 1 when it cannot be read.
    double BackingScale() const;
    // A DPI the window lays out with instead of its own; none: its own. The layout at another DPI can
    // then be checked on a system whose DPI is fixed for the whole process (a test seam).
    void SetDpiOverride(std::optional<uint32_t> dpi);
    // Shows a buffer in a window without a view (one reference taken), fitted without enlarging.
    void SetImage(const PixelBufferPtr& pixels);
    // Dispatches the waiting messages without blocking; false when the quit message was among them.
    static bool PumpMessages();
    // From the process's creation to the end of the first frame, in 100 ns units; 0 when unknown.
    int64_t TimeToFirstFrame() const noexcept { return timeToFirstFrame_; }
    bool FirstFrameShown() const noexcept { return firstFrameShown_; }
    uint64_t FramesDrawn() const noexcept { return framesDrawn_; }
    // The devices made anew after a loss.
    int32_t DeviceRecoveries() const noexcept { return recoveries_; }
    // A frame failed with `code`: when it says the device is lost (removed, reset, or a target to be
    // made anew), the device and everything made on it are made anew and a frame is asked for; true then.
    bool RecoverDevice(HRESULT code);
    // The last frame's pixels, owned by the caller (R, G, B, A; alpha 255).
    PixelBufferRef CaptureBackBuffer() { return device_ ? device_->CaptureBackBuffer() : PixelBufferRef{}; }

    void Dispose();

private:
    void Create(int width, int height, bool show);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RenderFrame(bool present);
    void DrawImageFrame();
    HeldKeys Held() const;
    static Point ClientPoint(LPARAM lParam);

    // IInputWindow
    void Invalidate() override;
    void Capture() override;
    void ReleaseCapture() override;
    void StartTimer(int32_t id, uint32_t milliseconds) override;
    void KillTimer(int32_t id) override;
    bool TrackLeave() override;
    void PaintNow() override;
    uint64_t Ticks() const override;
    uint64_t LastFrameTick() const override { return lastFrameTick_; }
    void ShowCanvasMenu() override;

    static MainWindow* current_;
    static bool hangulMode_;

    HWND window_ = nullptr;
    GraphicsDevice* device_ = nullptr;
    DXGI_FORMAT format_ = DXGI_FORMAT_R8G8B8A8_UNORM;
    std::unique_ptr<Direct2DOverlayPainter> painter_;
    std::ostream& log_;
    WindowInput input_;
    std::unique_ptr<ViewInput> viewInput_;
    CanvasView* canvas_ = nullptr;
    std::function<void()> recreate_;
    LiveBridge* bridge_ = nullptr;
    IWindowAttachments* parts_ = nullptr;
    OleImageDropTarget* dropTarget_ = nullptr;
    bool oleInitialized_ = false;
    bool dropRegistered_ = false;
    Localizer::Subscription retitle_;

    // Frames.
    FrameScheduler frames_;
    uint64_t lastFrameTick_ = 0;
    bool firstFrameShown_ = false;
    int64_t timeToFirstFrame_ = 0;
    int64_t canvasFrames_ = 0;
    uint64_t framesDrawn_ = 0;
    int32_t recoveries_ = 0;
    std::optional<uint32_t> dpiOverride_;
    PixelBufferPtr shownImage_;
    ComPtr<ID2D1Bitmap1> shownBitmap_;
};

}  // namespace ormolite::shell
