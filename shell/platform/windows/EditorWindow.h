#pragma once
// EditorWindow: the editor's main window with everything attached to it — the canvas view, the file
// flows, the command table and native menu bar, the chrome with its panels and the in-place edit boxes —
// built in start-up order and torn down in the reverse order, also when a step of the constructor throws.
//
// The window itself only converts messages (MainWindow); this class is what it asks of its parts:
//  - each frame, after the view has drawn the canvas, the chrome is drawn over it on the same back buffer
//    by a Direct2D painter, and the canvas area is the chrome's layout;
//  - keys and presses reach the chrome first through the input router (sheets, fields, panels), then the
//    shortcuts of the command table, then the view; messages for the edit boxes are taken before dispatch;
//  - menu choices and the canvas's context menu run through the menu bar, which refuses while a sheet or
//    a modal dialog is open;
//  - shell and OLE drops go to the file flows, with the destination the chrome's tabs give for the point;
//  - closing asks about unsaved tabs through the flows.
// Without the chrome (Options::WithChrome false) the canvas fills the client area and only the menus,
// shortcuts, flows and drops are attached.
//
// Everything runs on the UI thread. The device and the format are the caller's and outlive the window.
#include <cstdint>
#include <memory>

#include <windows.h>
#include <d2d1_1.h>

#include "core/model/CanvasDocument.h"
#include "shell/platform/windows/WindowParts.h"
#include "shell/platform/windows/WindowProgram.h"

namespace ormolite::shell {

class CanvasView;
class Direct2DChromePainter;
class DirectWriteTextMeasure;
class EditBoxWindow;
class GraphicsDevice;
class MainWindow;
class ShellEditorServices;
class WindowChromeHost;

class EditorWindow {
public:
    struct Options {
        // The window's outer size in pixels, and whether it is shown.
        int32_t Width = 1280;
        int32_t Height = 800;
        bool Show = true;
        // The chrome drawn over the canvas (panels, status bar, sheets) and its input; false: menus, flows
        // and drops only.
        bool WithChrome = true;
        // The first document, opened as the first tab before the flows and menus are made; none: no tab.
        CanvasDocumentPtr Document;
        // Rules, quit, update check, editor, Quiet.
        WindowParts::Options Parts;
    };

    EditorWindow(GraphicsDevice& device, DXGI_FORMAT format, Options options);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    MainWindow& Window() const noexcept { return *window_; }
    HWND Handle() const noexcept;
    CanvasView& View() const noexcept { return *view_; }
    WindowParts& Parts() const noexcept { return *parts_; }
    EditBoxWindow& EditBoxes() const noexcept { return *boxes_; }
    bool WithChrome() const noexcept { return withChrome_; }

    // Draws one frame of canvas and chrome; presented when asked, else kept on the back buffer.
    void Render(bool present = true);
    // The last frame's pixels (R, G, B, A), owned by the caller.
    PixelBufferRef CaptureBackBuffer();

    // Takes everything apart in the reverse order of making; further calls do nothing.
    void Dispose() noexcept;

private:
    class ChromeInputAdapter;
    class Attachments;

    void Attach();
    void DrawChrome(int32_t width, int32_t height, double scale);

    GraphicsDevice& device_;
    bool withChrome_;
    WindowCanvasPlatform platform_;
    std::unique_ptr<ShellEditorServices> services_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<CanvasView> view_;
    std::unique_ptr<WindowChromeHost> chromeHost_;
    std::unique_ptr<DirectWriteTextMeasure> measure_;
    std::unique_ptr<WindowParts> parts_;
    std::unique_ptr<EditBoxWindow> boxes_;
    std::unique_ptr<ChromeInputAdapter> chromeInput_;
    std::unique_ptr<Attachments> attachments_;
    // Bound to one device context: made anew when the device was (a lost device makes a new context).
    std::unique_ptr<Direct2DChromePainter> painter_;
    ID2D1DeviceContext* painterContext_ = nullptr;
    int32_t painterRecoveries_ = 0;
};

}  // namespace ormolite::shell
