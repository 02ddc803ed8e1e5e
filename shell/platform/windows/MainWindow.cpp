/*
 * The editor's main Win32 window: it creates itself with `this` as its creation parameter, and
 * Procedure routes every message to Handle. Handle turns messages into calls on WindowInput, on
 * the attached parts or on the live bridge. Frames go through the FrameScheduler into RenderFrame,
 * which draws the canvas, then the chrome, then presents; without a canvas it draws a fitted
 * image. A lost device is rebuilt by RecoverDevice. The static current_ and hangulMode_ are shared
 * with code outside the window, and Dispose tears everything down in a fixed order.
 */
#include "shell/platform/windows/MainWindow.h"

#include <windowsx.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <iostream>

#include "core/model/Localizer.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/DarkFrame.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/ImageCodecs.h"
#include "shell/platform/windows/OleImageDropTarget.h"
#include "shell/platform/windows/MemoryTrace.h"
#include "shell/platform/windows/StartupTrace.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

// The last instance that started creating its window; it is cleared by a failed creation or by
// Dispose, and only while it still points at that instance.
MainWindow* MainWindow::current_ = nullptr;
// Shared by the window and the edit boxes: seeded from the window's state in Create and flipped by
// each plain Hangul key-down in Handle.
bool MainWindow::hangulMode_ = false;

namespace {

constexpr UINT KeyHangul = 0x15;

// The high bit of GetKeyState's result is set while the key is down; the toggle bit is ignored.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The codes with which Direct2D and DXGI report that the device is gone and must be made anew.
bool DeviceLost(HRESULT code) {
    // RecoverDevice uses this to decide whether to rebuild, and RenderFrame uses it to let a loss
    // pass through its own catch of the canvas's failures.
    return code == static_cast<HRESULT>(0x8899000C)     // D2DERR_RECREATE_TARGET
           || code == static_cast<HRESULT>(0x887A0005)  // DXGI_ERROR_DEVICE_REMOVED
           || code == static_cast<HRESULT>(0x887A0007);  // DXGI_ERROR_DEVICE_RESET
}

}  // namespace

// Resize runs right after Create, so the swap chain is bound to the client area and frames are
// marked ready before the first WM_PAINT can render.
MainWindow::MainWindow(GraphicsDevice& device, DXGI_FORMAT format, int width, int height, bool show)
    : device_(&device), format_(format), painter_(std::make_unique<Direct2DOverlayPainter>(device)), log_(std::cerr),
      input_(*this, std::cerr) {
    Create(width, height, show);
    Resize();
}

// device_ and painter_ stay empty, so Render, Resize and RecoverDevice all return at their device
// checks.
MainWindow::MainWindow(int width, int height, bool show) : log_(std::cerr), input_(*this, std::cerr) {
    Create(width, height, show);
}

void MainWindow::Create(int width, int height, bool show) {
    // Current before the window exists, so that messages sent during creation already reach it.
    current_ = this;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    type.lpfnWndProc = &MainWindow::Procedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.lpszClassName = ClassName;
    // A second window in the same process gets ERROR_CLASS_ALREADY_EXISTS and reuses the class.
    if (!RegisterClassExW(&type)) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS) throw Win32Exception("RegisterClassExW failed", error);
    }
    const std::wstring title = Win32::Utf8ToWide(Localizer::Text(TextKey::AppTitle));
    // Procedure stores `this` in the window's user data on WM_NCCREATE, which is how every later
    // message finds this object.
    window_ = CreateWindowExW(0, ClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width,
                              height, nullptr, nullptr, instance, this);
    if (!window_) {
        const DWORD error = GetLastError();
        if (current_ == this) current_ = nullptr;
        throw Win32Exception("CreateWindowExW failed", error);
    }
    DarkFrame::Apply(window_);
    // An unreadable mode counts as off.
    hangulMode_ = Win32::ReadHangul(window_).value_or(false);
    // Keys reach the window untranslated by the input method; Korean text is typed in the edit boxes only.
    ImmAssociateContextEx(window_, nullptr, 0);
    ShowWindow(window_, show ? SW_SHOW : SW_HIDE);
    // Enables the shell's WM_DROPFILES; OLE drops need EnableOleDrops as well.
    DragAcceptFiles(window_, TRUE);
    // Messages only post from here: the language may change on another thread's request.
    HWND handle = window_;
    // The callback holds the handle, not the object; Dispose resets the subscription before it
    // destroys the window.
    retitle_ = Localizer::Subscription([handle] {
        SetWindowTextW(handle, Win32::Utf8ToWide(Localizer::Text(TextKey::AppTitle)).c_str());
    });
    if (show) UpdateWindow(window_);
}

MainWindow::~MainWindow() { Dispose(); }

void MainWindow::EnableOleDrops() {
    // A repeat call, or a call with no window, does nothing; if OleInitialize fails, no flag is
    // set, so Dispose has nothing to undo.
    if (oleInitialized_ || !window_) return;
    if (FAILED(OleInitialize(nullptr))) return;
    oleInitialized_ = true;
    // OLE gives screen coordinates. For example, a drop at screen (500, 300) on a client area
    // whose origin is at (100, 50) reaches the parts at (400, 250).
    auto client = [this](POINTL at) {
        POINT p{at.x, at.y};
        if (window_) ScreenToClient(window_, &p);
        return Point{double(p.x), double(p.y)};
    };
    dropTarget_ = OleImageDropTarget::Create(
        [this, client](std::vector<std::string> paths, POINTL at) {
            // OLE drops arrive outside the window procedure, so each runs in its own input guard;
            // without parts they are ignored.
            input_.Guarded([&] {
                if (parts_) parts_->DropFilesAt(paths, client(at));
            });
        },
        [this, client](std::vector<uint8_t> bytes, bool encoded, std::optional<std::string> name, POINTL at) {
            input_.Guarded([&] {
                if (parts_) parts_->DropImageAt(bytes, encoded, name, client(at));
            });
        });
    // After a failed registration Dispose skips the revoke but still releases the target.
    dropRegistered_ = SUCCEEDED(RegisterDragDrop(window_, dropTarget_));
}

// Each step checks its own flag or pointer, so a second call, such as the destructor after an
// explicit Dispose, finds nothing left to do. The drag-drop is revoked while the window exists and
// before OLE is uninitialised.
void MainWindow::Dispose() {
    retitle_.Reset();
    if (dropRegistered_ && window_) RevokeDragDrop(window_);
    dropRegistered_ = false;
    if (dropTarget_) {
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    if (oleInitialized_) {
        OleUninitialize();
        oleInitialized_ = false;
    }
    shownBitmap_.Reset();
    if (shownImage_) {
        shownImage_->Release();
        shownImage_.reset();
    }
    if (window_) {
        HWND window = window_;
        // window_ is cleared before DestroyWindow, so the messages sent while the window is
        // destroyed find no window, and Resize and Render return at once.
        window_ = nullptr;
        DestroyWindow(window);
    }
    canvas_ = nullptr;
    viewInput_.reset();
    if (current_ == this) current_ = nullptr;
}

bool MainWindow::ActivateExisting() {
    // The search is by class name only, so any top-level window of this class counts, including
    // one in this process.
    HWND other = FindWindowW(ClassName, nullptr);
    if (!other) return false;
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
    return true;
}

void MainWindow::AttachCanvas(CanvasView& view, std::function<void()> recreate) {
    canvas_ = &view;
    recreate_ = std::move(recreate);
    // A new view input is made on each attach and handed to the router; laying out at once gives
    // the canvas a size before its first frame.
    viewInput_ = std::make_unique<ViewInput>(view);
    input_.Attach(viewInput_.get());
    LayOut();
}

// ---- Frames ----

double MainWindow::BackingScale() const {
    // The override wins. With no window, or when GetDpiForWindow returns 0, the scale is 1; for
    // example, 144 DPI gives 1.5.
    const UINT dpi = dpiOverride_ ? *dpiOverride_ : window_ ? GetDpiForWindow(window_) : 0;
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

void MainWindow::SetDpiOverride(std::optional<uint32_t> dpi) {
    dpiOverride_ = dpi;
    LayOut();
    Invalidate();
}

void MainWindow::Resize() {
    if (!window_ || !device_) return;
    RECT client{};
    GetClientRect(window_, &client);
    if (canvas_) canvas_->DropWindowSurface();  // it stands over the back buffer being replaced
    // The surface is dropped first, then the swap chain is rebound at the new client size, then
    // the canvas is laid out.
    device_->BindWindow(window_, client.right - client.left, client.bottom - client.top, format_);
    LayOut();
    // WM_PAINT renders only after this, so no paint draws before the swap chain is first bound.
    frames_.MarkReady();
}

void MainWindow::LayOut() {
    if (!canvas_ || !window_) return;
    RECT client{};
    GetClientRect(window_, &client);
    // The size is clamped to 1, so a minimised window whose client size is 0 never lays out at
    // zero.
    const int32_t w = std::max<int32_t>(1, client.right - client.left);
    const int32_t h = std::max<int32_t>(1, client.bottom - client.top);
    const double s = BackingScale();
    // The parts choose the canvas rectangle; a bare window, or a null answer, lets the canvas take
    // the whole client area.
    const std::optional<Rect> area = parts_ ? parts_->CanvasArea(w, h, s) : std::nullopt;
    if (area)
        canvas_->Resize(*area, w, h, s);
    else
        canvas_->Resize(w, h, s);
}

bool MainWindow::PreTranslate(const MSG& message) {
    // A message the edit boxes take is not dispatched and the window is invalidated; a bare window
    // takes none.
    if (!parts_ || !parts_->PreTranslate(message)) return false;
    Invalidate();
    return true;
}

void MainWindow::Render(bool present) {
    if (!device_ || !window_) return;
    // The second callback is how the scheduler asks for a further frame: by invalidating, which
    // brings a WM_PAINT.
    frames_.Render(
        [&] {
            try {
                RenderFrame(present);
            } catch (const HResultException& error) {
                // A lost device costs this frame only; the next one draws on a new device.
                if (!RecoverDevice(error.Code())) throw;
            }
        },
        [&] { Invalidate(); });
}

void MainWindow::RenderFrame(bool present) {
    if (canvas_) {
        canvas_->Tick();
        // A canvas that fails to draw must not take the chrome with it: an open sheet holds the keys and
        // greys Exit, so it has to be seen and answerable whatever the canvas does. The chrome is drawn and
        // the frame presented, then the canvas's failure goes on to the caller. A lost device is the
        // exception: nothing more can be drawn on it, and the caller makes it anew.
        std::exception_ptr canvasFailure;
        try {
            canvas_->Render(*painter_);
            // Start-up marks are written for the first two canvas frames only (canvasFrames_ 0 and
            // 1).
            if (canvasFrames_ < 2) StartupTrace::Mark("canvas drawn");
        } catch (const HResultException& error) {
            if (DeviceLost(error.Code())) throw;
            canvasFailure = std::current_exception();
        } catch (const std::exception&) {
            canvasFailure = std::current_exception();
        }
        if (parts_) {
            RECT client{};
            GetClientRect(window_, &client);
            parts_->DrawChrome(std::max<int32_t>(1, client.right - client.left), std::max<int32_t>(1, client.bottom - client.top),
                         BackingScale());
            if (canvasFrames_ < 2) StartupTrace::Mark("chrome drawn");
        }
        // Present(1, 0) waits for one vertical blank; a failed HRESULT becomes an exception that
        // Render may treat as a lost device.
        if (present && device_->SwapChain())
            CheckHResult(device_->SwapChain()->Present(1, 0), "IDXGISwapChain::Present");
        if (canvasFrames_ < 2) StartupTrace::Mark("presented");
        ++canvasFrames_;
        lastFrameTick_ = GetTickCount64();
        MemoryTrace::AfterFrame(*canvas_);
        // The failure is rethrown only after the frame was presented and counted, so the chrome is
        // on screen even when the canvas failed.
        if (canvasFailure) std::rethrow_exception(canvasFailure);
    } else {
        DrawImageFrame();
        // A frame kept on the back buffer (present false) can still be read back, as the view's frame.
        if (present && device_->SwapChain())
            CheckHResult(device_->SwapChain()->Present(1, 0), "IDXGISwapChain::Present");
    }
    // A rethrown canvas failure skips this count and the first-frame time.
    ++framesDrawn_;
    if (!firstFrameShown_) {
        timeToFirstFrame_ = Win32::ProcessUptime();
        firstFrameShown_ = true;
    }
}

void MainWindow::DrawImageFrame() {
    ID2D1DeviceContext* context = device_->Context();
    context->SetTarget(device_->BackBuffer());
    context->BeginDraw();
    // The client area is cleared to dark grey, which is the frame shown when there is no image and
    // the margin around a fitted one.
    context->Clear(D2D1::ColorF(0.15f, 0.15f, 0.16f, 1.0f));
    if (shownBitmap_ && shownImage_) {
        RECT client{};
        GetClientRect(window_, &client);
        const double w = client.right - client.left, h = client.bottom - client.top;
        const double iw = shownImage_->Width(), ih = shownImage_->Height();
        // Never enlarged: a small image is shown at 100 %, pixel for pixel; a large one fits.
        const double s = std::min({1.0, w / iw, h / ih});
        context->SetTransform(D2D1::Matrix3x2F::Scale(float(s), float(s)) *
                              D2D1::Matrix3x2F::Translation(float((w - iw * s) / 2), float((h - ih * s) / 2)));
        const D2D1_RECT_F whole = D2D1::RectF(0, 0, float(iw), float(ih));
        // Shrunk images use cubic filtering; at scale 1 nearest neighbour keeps every pixel exact.
        context->DrawBitmap(shownBitmap_.Get(), &whole, 1.0f,
                            s < 1 ? D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC : D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                            &whole, nullptr);
        // The transform is reset so later drawing on the shared context is not scaled.
        context->SetTransform(D2D1::Matrix3x2F::Identity());
    }
    CheckHResult(context->EndDraw(), "ID2D1RenderTarget::EndDraw");
}

void MainWindow::SetImage(const PixelBufferPtr& pixels) {
    // The old buffer's reference is released before one is taken on the new buffer; a null buffer
    // only clears, leaving the grey frame.
    shownBitmap_.Reset();
    if (shownImage_) {
        shownImage_->Release();
        shownImage_.reset();
    }
    if (!pixels) return;
    pixels->Retain();
    shownImage_ = pixels;
    // Without a device the buffer is kept but nothing is uploaded; RecoverDevice uploads again
    // from shownImage_.
    if (device_) shownBitmap_ = ImageLoader::Upload(device_->Context(), *pixels);
}

bool MainWindow::RecoverDevice(HRESULT code) {
    if (!DeviceLost(code) || !device_ || !window_) return false;
    // The device and everything made on it go: the back buffer, the painter's brushes, the view's window
    // surface and the backend's uploaded bitmaps. The next frame draws on the new device.
    if (canvas_) canvas_->DropWindowSurface();
    painter_->Reset();
    shownBitmap_.Reset();
    // Everything bound to the old device is dropped before Recreate; the backend is told and the
    // image is uploaded again after it, and Resize then binds the new swap chain.
    device_->Recreate();
    if (canvas_)
        if (auto* backend = dynamic_cast<Direct2DBackend*>(&canvas_->Backend())) backend->DeviceChanged();
    if (shownImage_) shownBitmap_ = ImageLoader::Upload(device_->Context(), *shownImage_);
    ++recoveries_;
    Resize();
    InvalidateRect(window_, nullptr, FALSE);
    return true;
}

bool MainWindow::PumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The pump returns at WM_QUIT, and any messages queued after it are left in the queue.
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// ---- What the input router asks of the window ----

void MainWindow::Invalidate() {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}
void MainWindow::Capture() { SetCapture(window_); }
void MainWindow::ReleaseCapture() { ::ReleaseCapture(); }
// WM_TIMER passes this id back to the input router, unless it equals RetryTimer.
void MainWindow::StartTimer(int32_t id, uint32_t milliseconds) { SetTimer(window_, UINT_PTR(id), milliseconds, nullptr); }
void MainWindow::KillTimer(int32_t id) { ::KillTimer(window_, UINT_PTR(id)); }
// TME_LEAVE yields one WM_MOUSELEAVE and must be asked for again after each.
bool MainWindow::TrackLeave() {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window_;
    track.dwHoverTime = 0;
    return TrackMouseEvent(&track) != FALSE;
}
void MainWindow::PaintNow() { UpdateWindow(window_); }
uint64_t MainWindow::Ticks() const { return GetTickCount64(); }
void MainWindow::ShowCanvasMenu() {
    // The context menu needs a canvas with an open document and attached parts; it opens at the
    // cursor's current screen position.
    if (!canvas_ || !canvas_->Document() || !parts_) return;
    POINT screen{};
    GetCursorPos(&screen);
    if (parts_->CanvasMenu(screen.x, screen.y)) Invalidate();
}

HeldKeys MainWindow::Held() const {
    return HeldKeys{KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU), KeyHeld(VK_SPACE)};
}

Point MainWindow::ClientPoint(LPARAM lParam) {
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a captured pointer left of or above the
    // client area gives negative coordinates.
    return Point{double(GET_X_LPARAM(lParam)), double(GET_Y_LPARAM(lParam))};
}

std::vector<std::string> MainWindow::DroppedFiles(HDROP drop) {
    std::vector<std::string> names;
    // The index 0xFFFFFFFF asks for the number of files, not a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring buffer;
    for (UINT i = 0; i < count; ++i) {
        // Each name's own length first, so no name is cut at a fixed buffer's end (long-path names run
        // to 32,767 units).
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The length excludes the terminator, so the buffer holds one unit more.
        buffer.assign(size_t(length) + 1, L'\0');
        const UINT read = DragQueryFileW(drop, i, buffer.data(), length + 1);
        if (read == 0) continue;
        // The copy never runs past the reported length, even if read is larger.
        names.push_back(Win32::WideToUtf8(std::wstring_view(buffer.data(), std::min<size_t>(read, length))));
    }
    return names;
}

// ---- The window procedure ----

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the creation parameter; messages sent before
    // it find no object and get default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The object may outlive its window (closed by the person); it must not destroy it again.
        if (self && self->window_ == window) self->window_ = nullptr;
        // The user data is cleared so nothing later reaches an object through a dead handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // Nothing leaves a window procedure by an exception: it would end the process with the person's work.
    try {
        return self->Handle(window, message, wParam, lParam);
    } catch (...) {
        // Written to the log as every guarded handler writes its failure.
        self->input_.Guarded([] { throw; });
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // DarkFrame sees every message first and may answer it outright with its own result.
    if (DarkFrame::Handle(window, message, wParam, lParam, result)) return result;
    auto fallback = [&] { return DefWindowProcW(window, message, wParam, lParam); };
    switch (message) {
        case WM_DESTROY:
            // Destroying the window posts WM_QUIT, which makes PumpMessages return false.
            PostQuitMessage(0);
            return fallback();
        case WM_SIZE:
            // Another window of the class, or a window without a device, only gets default
            // handling.
            if (window != window_ || !device_) return fallback();
            input_.Guarded([&] {
                Resize();
                Render(true);
            });
            return fallback();
        case WM_PAINT:
            // A paint before the first Resize gets default handling only.
            if (device_ && frames_.Ready()) input_.Guarded([&] { Render(true); });
            return fallback();
        case WM_CLOSE:
            if (parts_) {
                // Closed only on the pass's word: a failure that escapes it keeps the window and its tabs.
                bool allowed = false;
                input_.Guarded([&] { allowed = parts_->ConfirmClose(); });
                // Returning 0 without DefWindowProcW keeps the window open, because DefWindowProcW
                // would destroy it.
                if (!allowed) return 0;
            }
            return fallback();
        case WM_ERASEBKGND:
            // A nonzero answer says the background is erased, so no GDI fill shows between
            // Direct2D frames.
            return 1;
        case WM_DPICHANGED: {
            // Moved to a display of another DPI: the window takes the size Windows suggests for it, and the
            // WM_SIZE that follows lays the canvas and the chrome out at the new scale. When the size stays
            // the same no WM_SIZE comes, so the layout is renewed here as well.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            if (suggested)
                SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            input_.Guarded([&] {
                LayOut();
                Invalidate();
            });
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            UINT key = UINT(wParam);
            // The key is swallowed and reaches neither the input router nor the default handler.
            if (message == WM_KEYDOWN && key == KeyHangul) {
                hangulMode_ = !hangulMode_;
                return 0;
            }
            if (key == VK_PROCESSKEY) {
                // While the input method holds a key, the key actually pressed replaces
                // VK_PROCESSKEY, so shortcuts still match.
                const UINT real = ImmGetVirtualKey(window);
                if (real != 0 && real != VK_PROCESSKEY) key = real;
            }
            const bool taken = message == WM_KEYDOWN
                                   ? input_.KeyDown(int32_t(key), Held())
                                   : input_.SysKeyDown(int32_t(key), (lParam & (LPARAM(1) << 30)) != 0, Held());
            return taken ? 0 : fallback();
        }
        case WM_SYSKEYUP:
            return input_.SysKeyUp(int32_t(wParam)) ? 0 : fallback();
        case WM_CHAR:
            return input_.Char(char16_t(LOWORD(wParam))) ? 0 : fallback();
        case WM_COMMAND: {
            bool handled = false;
            input_.Guarded([&] {
                // A control's notification carries its handle in lParam; a menu command has lParam
                // 0 and notification code 0, while accelerators (code 1) go to default handling.
                if (lParam != 0 && parts_ &&
                    parts_->TextBoxCommand(reinterpret_cast<HWND>(lParam), int32_t(HIWORD(wParam)))) {
                    handled = true;
                } else if (HIWORD(wParam) == 0 && parts_) {
                    parts_->RunCommand(int32_t(LOWORD(wParam)));
                    handled = true;
                    input_.AfterInput();
                }
            });
            return handled ? 0 : fallback();
        }
        case WM_INITMENUPOPUP:
            if (parts_) input_.Guarded([&] { parts_->RefreshMenu(reinterpret_cast<HMENU>(wParam)); });
            return fallback();
        case WM_TIMER:
            // The retry timer drains the bridge; without a bridge the timer is killed so it stops
            // firing.
            if (wParam == RetryTimer) {
                if (bridge_)
                    input_.Guarded([&] { bridge_->Drain(LiveBridge::Wake::Timer); });
                else
                    ::KillTimer(window_, RetryTimer);
            } else {
                input_.Timer(int32_t(wParam), Held());
            }
            return fallback();
        case WM_MOUSEMOVE:
            input_.PointerMoved(ClientPoint(lParam), Held());
            return fallback();
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
            // Double clicks arrive because the class has CS_DBLCLKS; only the left button reports
            // them as such.
            input_.ButtonDown(message == WM_MBUTTONDOWN ? PointerButton::Middle : PointerButton::Left,
                              ClientPoint(lParam), Held(), message == WM_LBUTTONDBLCLK);
            return fallback();
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
            input_.ButtonUp(ClientPoint(lParam));
            return fallback();
        case WM_RBUTTONDOWN:
            input_.RightDown(ClientPoint(lParam), Held(), (wParam & MK_LBUTTON) != 0);
            return fallback();
        case WM_RBUTTONUP:
            input_.RightUp(ClientPoint(lParam));
            return fallback();
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike the other mouse messages here.
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &screen);
            // One notch of 120 units becomes 1.0; for example, -240 gives -2.0.
            input_.Wheel(Point{double(screen.x), double(screen.y)}, GET_WHEEL_DELTA_WPARAM(wParam) / 120.0, Held());
            return fallback();
        }
        case WM_CAPTURECHANGED:
            input_.CaptureChanged();
            return fallback();
        case WM_MOUSELEAVE:
            input_.PointerLeft();
            return fallback();
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> names = DroppedFiles(drop);
            // The names are copied out first, because the handle is not used after DragFinish.
            DragFinish(drop);
            // A bare window, or one without a canvas, still finishes the drop but ignores its
            // files.
            if (parts_ && canvas_) {
                input_.Guarded([&] { parts_->DropFiles(names); });
                input_.AfterInput();
                Invalidate();
            }
            return 0;
        }
        case WakeMessage:
            // A posted WakeMessage drains the bridge with its default wake reason; the timer
            // passes Wake::Timer instead.
            if (bridge_) input_.Guarded([&] { bridge_->Drain(); });
            return fallback();
        default:
            return fallback();
    }
}

}  // namespace ormolite::shell
