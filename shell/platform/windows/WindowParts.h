#pragma once
// WindowParts: everything the main window puts around its canvas view, made in start-up order with one
// constructor: the dialogs and boxes, the document-file flows, the clipboard, the command host, the
// command table with its native menu bar, then the chrome with its panels. The window then only routes
// its messages here: menu messages, shortcuts, drops, and the close guard.
//
// The chrome runs commands through the menu bar, and the menu bar counts as busy while the chrome holds
// a dialog sheet or the flows hold a modal dialog. Destruction runs in reverse: the chrome goes before
// the menu bar, the menu bar before the flows it runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "core/automation/AiRules.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Panels.h"
#include "shell/platform/windows/ClipboardAdapter.h"
#include "shell/platform/windows/MenuBarWin32.h"
#include "shell/platform/windows/WindowsDialogs.h"
#include "shell/program/CanvasChromeView.h"
#include "shell/program/DocumentFlows.h"
#include "shell/program/ProgramCommandHost.h"

namespace ormolite {
class BasicEditorServices;
}

namespace ormolite::shell {

class CanvasView;
class OleImageDropTarget;

class WindowParts {
public:
    struct Options {
        // The person's rules for assistants; none: the process's rules file.
        std::optional<AiRules> Rules;
        // Exit ends the message loop; none: PostQuitMessage(0).
        std::function<void()> Quit;
        // The Help menu's update check; none: Updates::Check over the window.
        std::function<void()> CheckForUpdates;
        // Opens a text file in an editor; none: Notepad.
        std::function<void(const std::filesystem::path&)> OpenInEditor;
        // Unattended runs: the flows show no boxes.
        bool Quiet = false;
    };

    // The window, view, services, chrome host and text measure are borrowed and must outlive the parts.
    // The menu bar is on the window when this returns.
    WindowParts(HWND window, CanvasView& view, const BasicEditorServices& services, IChromeHost& chromeHost,
                ITextMeasure& measure, Options options);
    WindowParts(HWND window, CanvasView& view, const BasicEditorServices& services, IChromeHost& chromeHost,
                ITextMeasure& measure)
        : WindowParts(window, view, services, chromeHost, measure, Options{}) {}
    ~WindowParts();
    WindowParts(const WindowParts&) = delete;
    WindowParts& operator=(const WindowParts&) = delete;

    WindowsDialogs& Dialogs() noexcept { return dialogs_; }
    DocumentFlows& Files() noexcept { return files_; }
    ClipboardAdapter& Clipboard() noexcept { return clipboard_; }
    ProgramCommandHost& Host() noexcept { return *host_; }
    const CommandTable& Commands() const noexcept { return table_; }
    MenuBarWin32& Menu() noexcept { return *menu_; }
    Chrome& TheChrome() noexcept { return *chrome_; }
    Panels& ThePanels() noexcept { return *panels_; }

    // The window procedure's share of the menu messages (WM_INITMENUPOPUP, WM_COMMAND from a menu).
    bool HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return menu_->HandleMessage(message, wParam, lParam);
    }
    // A key the chrome did not take; true when a command's shortcut consumed it.
    bool TryShortcut(const Shortcut& key) { return menu_->Bar().TryShortcut(key); }
    // A dialog sheet or a modal dialog of the flows is open: the menus run nothing.
    bool Busy();
    // The canvas's right-click menu at a screen point; false when dismissed, busy or refused.
    bool ShowCanvasMenu(POINT screen);

    // The place a screen point lands: the panels' answer at the window point.
    DropDestination DropDestinationAt(POINTL screen) const;
    // The window's OLE drop target (one reference, for RegisterDragDrop).
    OleImageDropTarget* CreateDropTarget();
    // WM_CLOSE: whether the window may close, asking about every unsaved tab.
    bool ConfirmDiscardAll() { return files_.ConfirmDiscardAll(); }

private:
    HWND window_;
    CanvasView& view_;
    WindowsDialogs dialogs_;
    DocumentFlows files_;
    ClipboardAdapter clipboard_;
    std::unique_ptr<ProgramCommandHost> host_;
    CommandTable table_;
    std::unique_ptr<MenuBarWin32> menu_;
    CanvasChromeView chromeView_;
    std::unique_ptr<Chrome> chrome_;
    std::unique_ptr<Panels> panels_;
};

}  // namespace ormolite::shell
