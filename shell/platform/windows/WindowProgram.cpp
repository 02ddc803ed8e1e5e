#include "shell/platform/windows/WindowProgram.h"
#include "shell/program/WindowSize.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/base/Errors.h"
#include "core/project/DocumentFiles.h"
#include "core/project/ProjectException.h"
#include "core/workspace/SessionFiles.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/bridge/RulesLocation.h"
#include "shell/canvas/CanvasView.h"
#include "shell/program/AppSettings.h"
#include "shell/program/DocumentFlows.h"
#include "shell/platform/windows/EditorWindow.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/LivePipe.h"
#include "shell/platform/windows/LiveWindowAdapter.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/ShellEditorServices.h"
#include "shell/platform/windows/StartupTrace.h"
#include "shell/platform/windows/WindowParts.h"

namespace ormolite::shell {

namespace {

// The named mutex of the window mode. It is never released explicitly: closing the handle (here, or
// at process end) frees the name.
class InstanceMutex {
public:
    InstanceMutex() : handle_(CreateMutexW(nullptr, TRUE, WindowProgram::MutexName)) {
        existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
    }
    ~InstanceMutex() {
        if (handle_) CloseHandle(handle_);
    }
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    bool Existed() const { return existed_; }

private:
    HANDLE handle_;
    bool existed_ = false;
};

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// ---- The canvas view's platform ----

ModifierKeys WindowCanvasPlatform::Modifiers() const {
    return ModifierKeys{KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU)};
}
bool WindowCanvasPlatform::SpaceHeld() const { return KeyHeld(VK_SPACE); }
int64_t WindowCanvasPlatform::Milliseconds() const { return int64_t(GetTickCount64()); }
int32_t WindowCanvasPlatform::RandomSeed() {
    // A seed only has to differ between uses: a xorshift over the tick count at first use.
    if (state_ == 0x2545F491u) state_ ^= uint32_t(GetTickCount64());
    if (state_ == 0) state_ = 0x2545F491u;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return int32_t(state_ & 0x7FFFFFFFu);
}
void WindowCanvasPlatform::Invalidate() {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}
void WindowCanvasPlatform::DrawNow() {
    if (!window_) return;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

// ---- The first document ----

CanvasDocumentPtr WindowProgram::Open(const std::optional<std::string>& imagePath) {
    std::error_code error;
    if (imagePath && std::filesystem::is_regular_file(DocumentFiles::PathOf(*imagePath), error)) {
        ShellEditorServices services;
        std::vector<uint8_t> bytes;
        try {
            bytes = DocumentFiles::ReadImage(DocumentFiles::PathOf(*imagePath));
        } catch (const ProjectException& refused) {
            // Bytes of no image kind are refused before they are read whole, in the project reader's words
            // ("an image inside the project"); the start-up opened a picture, so the picture reader says it.
            if (refused.Kind() != ProjectErrorKind::MissingImage) throw;
            throw FormatError(std::string(ShellEditorServices::NotAnImage()));
        }
        PixelBufferRef image = services.DecodeImage(bytes);
        CanvasDocumentPtr document = SessionFiles::FromImage(image.Get(), DocumentFiles::Stem(*imagePath));
        static_cast<void>(image.Detach());  // the document holds it now
        return document;
    }
    // Blank and without layers: a painting press on it says in the status bar that a layer is wanted.
    CanvasDocument blank;
    blank.Id = Guid::NewGuid();
    blank.Width = 1600;
    blank.Height = 1000;
    blank.Resolution = 72;
    return std::make_shared<const CanvasDocument>(std::move(blank));
}

// ---- The session ----

WindowProgram::Session::Session(const std::optional<std::string>& imagePath, bool show, Automation automation,
                                bool quiet) {
    try {
        device_ = GraphicsDevice::Create();
        const DXGI_FORMAT format = FormatProbe::Choose(device_->Device());
        StartupTrace::Mark("graphics device");
        EditorWindow::Options options;
        options.Show = show;
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{};
        const WindowSize size = WindowSize::For(GetDpiForSystem(), work.right - work.left, work.bottom - work.top);
        options.Width = size.Width;
        options.Height = size.Height;
        // An image that cannot be read ends the start-up here, before any window is made: the decoder's
        // error reaches the entry, which writes it to standard error and ends with exit code 1.
        options.Document = Open(imagePath);
        options.Parts.Quiet = quiet;
        StartupTrace::Mark("first document");
        // The window, the view with the first document, the flows, the commands and menu bar, the chrome
        // and the drops, in this order.
        editor_ = std::make_unique<EditorWindow>(*device_, format, std::move(options));
        StartupTrace::Mark("editor window");
        MainWindow& window = editor_->Window();
        if (automation != Automation::None) {
            live_ = std::make_unique<LiveWindowAdapter>(editor_->View(), window.Handle());
            // An open sheet or a modal dialog holds requests back, as it holds back the menus.
            WindowParts& parts = editor_->Parts();
            live_->SetDialogs([&parts] { return parts.Busy(); });
            HANDLE first = INVALID_HANDLE_VALUE;
            if (automation == Automation::Pipe) {
                try {
                    first = LivePipe::Create(true);
                } catch (const std::exception& error) {
                    // The window runs without automation when its pipe cannot be opened.
                    std::cerr << "automation pipe not opened: " << error.what() << std::endl;
                }
            }
            if (first != INVALID_HANDLE_VALUE || automation == Automation::Bridge) {
                bridge_ = std::make_unique<LiveBridge>(*live_, std::make_unique<ShellEditorServices>(), &ProcessRules(),
                                                       std::filesystem::temp_directory_path() / "ormolite-ai",
                                                       &std::cerr);
                HWND handle = window.Handle();
                bridge_->Shared()->Wake = [handle] { PostMessageW(handle, MainWindow::WakeMessage, 0, 0); };
                if (first != INVALID_HANDLE_VALUE)
                    LivePipe::Listen(first, bridge_->Shared(),
                                     [](const std::string& text) { std::cerr << text << std::endl; });
                window.SetBridge(bridge_.get());
            }
        }
        StartupTrace::Mark("automation");
        editor_->Render(true);
        StartupTrace::Mark("first whole frame");
    } catch (...) {
        Teardown();
        throw;
    }
}

WindowProgram::Session::~Session() { Teardown(); }

MainWindow& WindowProgram::Session::Window() const noexcept { return editor_->Window(); }
CanvasView& WindowProgram::Session::View() const noexcept { return editor_->View(); }

void WindowProgram::Session::Teardown() noexcept {
    if (editor_) editor_->Window().SetBridge(nullptr);
    if (bridge_) {
        try {
            bridge_->Dispose();
        } catch (...) {
        }
        bridge_.reset();
    }
    live_.reset();
    editor_.reset();
    if (device_) device_->Dispose();
    device_.reset();
}

// ---- The mode ----

int WindowProgram::Run(const std::optional<std::string>& imagePath) {
    StartupTrace::Mark("window mode");
    InstanceMutex mutex;
    if (mutex.Existed()) {
        // Another window runs in this logon session: it comes to the front; nothing is handed over.
        MainWindow::ActivateExisting();
        return 0;
    }
    AppSettings::Apply();
    StartupTrace::Mark("settings");
    Session session(imagePath);
    if (StartupTrace::ExitAfterFirstFrame()) return 0;
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (session.Window().PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace ormolite::shell
