#include "shell/platform/windows/EditorWindow.h"

#include <utility>

#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/ChromePopups.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/Direct2DChromePainter.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/DirectWriteTextMeasure.h"
#include "shell/platform/windows/EditBoxWindow.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/ShellEditorServices.h"
#include "shell/platform/windows/StartupTrace.h"

namespace ormolite::shell {

// The chrome as the input router sees it, with the parts the portable adapter cannot reach: the edit
// boxes (native windows) and the panels' context menu and scrolling.
class EditorWindow::ChromeInputAdapter final : public IInputChrome {
public:
    ChromeInputAdapter(Chrome& chrome, Panels& panels, EditBoxWindow& boxes, MainWindow& window)
        : chrome_(chrome), plain_(chrome), panels_(panels), boxes_(boxes), window_(window) {}

    bool HasSheet() override { return plain_.HasSheet(); }
    bool SheetKey(int32_t key, bool ctrl, bool shift, bool alt) override { return plain_.SheetKey(key, ctrl, shift, alt); }
    bool UiKey(int32_t key, bool shift) override { return plain_.UiKey(key, shift); }
    bool Char(char16_t unit) override { return plain_.Char(unit); }
    bool OverPanels(const Point& client) const override { return plain_.OverPanels(client); }
    bool UiPointerDown(const Point& client, bool doubleClick) override { return plain_.UiPointerDown(client, doubleClick); }
    bool UiPointerMoved(const Point& client) override { return plain_.UiPointerMoved(client); }
    bool UiPointerUp(const Point& client) override { return plain_.UiPointerUp(client); }
    bool TooltipPending() const override { return plain_.TooltipPending(); }
    void FinishRename(bool commit) override { boxes_.FinishRename(commit); }
    bool KeepsTextBox(const Point& client) const override {
        return boxes_.KeepsTextBox(client, window_.BackingScale(), !chrome_.OpenSheets().empty(), chrome_.SheetRects());
    }
    bool FinishTextBox(bool commit) override { return boxes_.FinishTextBox(commit); }
    bool ContextMenu(const Point& client) override { return panels_.ContextMenu(client); }
    bool Scroll(const Point& client, double notches) override { return panels_.Scroll(client, notches); }

private:
    Chrome& chrome_;
    ChromeInput plain_;
    Panels& panels_;
    EditBoxWindow& boxes_;
    MainWindow& window_;
};

// What the window asks of the parts around its canvas: the chrome when the window has one, the menu bar,
// the edit boxes and the file flows.
class EditorWindow::Attachments final : public IWindowAttachments {
public:
    explicit Attachments(EditorWindow& editor) : editor_(editor) {}

    void DrawChrome(int32_t width, int32_t height, double scale) override {
        if (editor_.withChrome_) editor_.DrawChrome(width, height, scale);
    }
    std::optional<Rect> CanvasArea(int32_t width, int32_t height, double scale) override {
        if (!editor_.withChrome_) return std::nullopt;
        return Chrome::CanvasArea(width, height, scale);
    }
    bool PreTranslate(const MSG& message) override {
        return editor_.boxes_->RenameKey(message) || editor_.boxes_->TextBoxKey(message);
    }
    bool RunCommand(int32_t id) override { return editor_.parts_->Menu().HandleCommand(id); }
    bool TextBoxCommand(HWND control, int32_t code) override {
        return editor_.boxes_->Command(MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(control));
    }
    void RefreshMenu(HMENU menu) override {
        editor_.parts_->HandleMenuMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    bool CanvasMenu(int32_t x, int32_t y) override { return editor_.parts_->ShowCanvasMenu(POINT{x, y}); }
    bool ConfirmClose() override { return editor_.parts_->ConfirmDiscardAll(); }
    // Shell drops carry no point; OLE drops land where the chrome's tabs say for their point.
    void DropFiles(const std::vector<std::string>& paths) override { editor_.parts_->Files().Drop(paths); }
    void DropFilesAt(const std::vector<std::string>& paths, const Point& client) override {
        editor_.parts_->Files().Drop(paths, Destination(client));
    }
    void DropImageAt(const std::vector<uint8_t>& bytes, bool encoded, const std::optional<std::string>& name,
                     const Point& client) override {
        editor_.parts_->Files().DropImage(bytes, encoded, Destination(client), name);
    }

private:
    DropDestination Destination(const Point& client) const {
        return editor_.withChrome_ ? editor_.parts_->ThePanels().DropDestinationAt(client) : DropDestination{};
    }

    EditorWindow& editor_;
};

EditorWindow::EditorWindow(GraphicsDevice& device, DXGI_FORMAT format, Options options)
    : device_(device), withChrome_(options.WithChrome) {
    try {
        window_ = std::make_unique<MainWindow>(device, format, options.Width, options.Height, options.Show);
        StartupTrace::Mark("main window");
        // OLE first: it needs the thread in a single-threaded apartment, which the imaging services would
        // otherwise enter as a multi-threaded one. The handlers join below; until then a drop does nothing.
        window_->EnableOleDrops();
        services_ = std::make_unique<ShellEditorServices>();
        platform_.SetWindow(window_->Handle());
        // What the device cannot draw (Wine has no Blend or Alpha Mask effect) is drawn in software, so
        // no frame fails for a blend mode or a clipping group.
        view_ = std::make_unique<CanvasView>(std::make_unique<Direct2DBackend>(device, MissingEffects::DrawInSoftware),
                                             DirectWriteGlyphs::Shared(), platform_);
        window_->AttachCanvas(*view_);
        if (options.Document) view_->Open(std::move(options.Document), std::nullopt, std::nullopt, false);
        StartupTrace::Mark("canvas view");
        chromeHost_ = std::make_unique<WindowChromeHost>(window_->Handle());
        measure_ = std::make_unique<DirectWriteTextMeasure>();
        parts_ = std::make_unique<WindowParts>(window_->Handle(), *view_, *services_, *chromeHost_, *measure_,
                                               std::move(options.Parts));
        StartupTrace::Mark("chrome and menus");
        boxes_ = std::make_unique<EditBoxWindow>(window_->Handle(), EditBoxCalls::Through(*view_),
                                                 MainWindow::HangulModeFlag());
        Attach();
    } catch (...) {
        Dispose();
        throw;
    }
}

EditorWindow::~EditorWindow() { Dispose(); }

HWND EditorWindow::Handle() const noexcept { return window_ ? window_->Handle() : nullptr; }

void EditorWindow::Attach() {
    MainWindow& window = *window_;
    WindowParts& parts = *parts_;
    EditBoxWindow& boxes = *boxes_;

    if (withChrome_) {
        chromeInput_ = std::make_unique<ChromeInputAdapter>(parts.TheChrome(), parts.ThePanels(), boxes, window);
        window.Input().Attach(chromeInput_.get());
        // The edit boxes open where the chrome asks: over a layer row, and beside the pointer for text.
        parts.ThePanels().Drags().SetStartRename(
            [&boxes, &window](const Guid& layer, const Rect& row) { boxes.StartRename(layer, row, window.BackingScale()); });
        view_->SetTextEditRequested([&boxes, &window](const Guid&) { boxes.StartTextBox(window.BackingScale()); });
        view_->SetTextSelection([&boxes] { return boxes.TextBoxSelection(); });
    } else {
        // Without a chrome to hold them, notices are message boxes and no sheet opens that nobody sees.
        parts.Files().SetChrome(nullptr);
        parts.Host().SetChrome(nullptr);
    }
    attachments_ = std::make_unique<Attachments>(*this);
    window.Attach(attachments_.get());
    window.Input().SetShortcuts([&parts](const Shortcut& key) { return parts.TryShortcut(key); });

    // The canvas area follows the chrome's layout from the first frame on.
    window.LayOut();
}

void EditorWindow::DrawChrome(int32_t width, int32_t height, double scale) {
    ID2D1DeviceContext* context = device_.Context();
    if (!context || !device_.BackBuffer() || !parts_) return;
    // A lost device was made anew with a new context: the painter's brush belonged to the old one.
    if (!painter_ || painterContext_ != context || painterRecoveries_ != window_->DeviceRecoveries()) {
        // The thumbnails were uploaded to the old device too; drawing them on the new one would fail.
        if (painter_) parts_->ThePanels().Pictures().Clear();
        painter_ = std::make_unique<Direct2DChromePainter>(context, *measure_);
        painterContext_ = context;
        painterRecoveries_ = window_->DeviceRecoveries();
    }
    context->SetTarget(device_.BackBuffer());
    context->BeginDraw();
    context->SetTransform(D2D1::Matrix3x2F::Identity());
    try {
        parts_->TheChrome().Draw(*painter_, width, height, scale);
    } catch (...) {
        // The drawing is closed on every path, so the next frame can open one.
        context->EndDraw();
        throw;
    }
    CheckHResult(context->EndDraw(), "ID2D1RenderTarget::EndDraw");
}

void EditorWindow::Render(bool present) {
    if (window_) window_->Render(present);
}

PixelBufferRef EditorWindow::CaptureBackBuffer() { return window_ ? window_->CaptureBackBuffer() : PixelBufferRef{}; }

void EditorWindow::Dispose() noexcept {
    // The window forgets its hooks first: a message dispatched while the parts go must not reach them.
    if (window_) {
        window_->Attach(nullptr);
        window_->Input().Attach(static_cast<IInputChrome*>(nullptr));
        window_->Input().SetShortcuts({});
    }
    attachments_.reset();
    if (view_) {
        view_->SetTextEditRequested({});
        view_->SetTextSelection({});
    }
    if (boxes_) {
        // An open rename is dropped and typed text is kept, as when the chrome goes away.
        try {
            boxes_->Dispose();
        } catch (...) {
        }
        boxes_.reset();
    }
    chromeInput_.reset();
    painter_.reset();
    painterContext_ = nullptr;
    // The chrome, then the menu bar, then the flows (WindowParts' own order).
    parts_.reset();
    measure_.reset();
    chromeHost_.reset();
    if (view_) {
        try {
            view_->Dispose();
        } catch (...) {
        }
    }
    if (window_) window_->Dispose();
    view_.reset();
    window_.reset();
    platform_.SetWindow(nullptr);
    services_.reset();
}

}  // namespace ormolite::shell
