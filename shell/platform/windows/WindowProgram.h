#pragma once
// The window mode of the program: one instance per logon session, built up in a fixed order on the UI
// thread, torn down in the reverse order on every path.
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

#include "core/model/CanvasDocument.h"
#include "shell/canvas/CanvasPlatform.h"

namespace ormolite::shell {

class CanvasView;
class EditorWindow;
class GraphicsDevice;
class LiveBridge;
class LiveWindowAdapter;
class MainWindow;

// Keys, time, chance and repaints for the canvas view, from Windows.
class WindowCanvasPlatform final : public ICanvasPlatform {
public:
    ModifierKeys Modifiers() const override;
    bool SpaceHeld() const override;
    int64_t Milliseconds() const override;
    int32_t RandomSeed() override;
    // Only marks the window for repainting, which Windows allows from any thread.
    void Invalidate() override;
    // Paints the window before returning (its paint message is sent, not posted).
    void DrawNow() override;
    void SetWindow(HWND window) noexcept { window_ = window; }

private:
    HWND window_ = nullptr;
    uint32_t state_ = 0x2545F491u;
};

class WindowProgram {
public:
    static constexpr const wchar_t* MutexName = L"Local\\Ormolite_rodedi_rov.MainWindow";

    // Runs the window until it closes; 0. A second start activates the first window and returns 0.
    static int Run(const std::optional<std::string>& imagePath);
    // The first document: the image at the path when a file is there (the decoder's error when it cannot
    // be read), otherwise a blank 1600 x 1000 document at 72 pixels per inch with no layers.
    static CanvasDocumentPtr Open(const std::optional<std::string>& imagePath);

    // Everything the window mode builds, in start-up order, torn down in the reverse order also when a
    // later step fails. The first frame is drawn; the message loop is the caller's.
    class Session {
    public:
        // How requests reach the window: not at all, through the bridge only (its queue, served by a
        // caller's connection), or also on the named pipe, as the program does.
        enum class Automation { None, Bridge, Pipe };
        // `quiet`: the file flows show no boxes or notices (unattended runs). An image that exists but
        // cannot be read raises the decoder's error, and nothing is left built.
        explicit Session(const std::optional<std::string>& imagePath, bool show = true,
                         Automation automation = Automation::Pipe, bool quiet = false);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        EditorWindow& Editor() const noexcept { return *editor_; }
        MainWindow& Window() const noexcept;
        CanvasView& View() const noexcept;
        GraphicsDevice& Device() const noexcept { return *device_; }
        LiveBridge* Bridge() const noexcept { return bridge_.get(); }

    private:
        void Teardown() noexcept;

        std::unique_ptr<GraphicsDevice> device_;
        std::unique_ptr<EditorWindow> editor_;
        std::unique_ptr<LiveWindowAdapter> live_;
        std::unique_ptr<LiveBridge> bridge_;
    };
};

}  // namespace ormolite::shell
