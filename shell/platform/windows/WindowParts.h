#pragma once
// WindowParts: everything the main window puts around its canvas view. The Windows parts (the dialogs
// and boxes, the system clipboard, the Win32 menus, the system's font families and the actions that
// leave the program) are made here; the window's graph of parts over them (flows, host, command table
// and menu bar, chrome and panels, and how they reach each other) is the portable WindowGraph, the same
// the self-test's stand-in makes. The window then only routes its messages here: menu messages,
// shortcuts, drops, and the close guard.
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
#include "shell/program/WindowGraph.h"

namespace ormolite {
class BasicEditorServices;
}

namespace ormolite::shell {

class CanvasView;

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
    DocumentFlows& Files() noexcept { return graph_->Files(); }
    ClipboardAdapter& Clipboard() noexcept { return clipboard_; }
    ProgramCommandHost& Host() noexcept { return graph_->Host(); }
    const CommandTable& Commands() const noexcept { return graph_->Commands(); }
    MenuBarWin32& Menu() noexcept { return *menu_; }
    Chrome& TheChrome() noexcept { return *graph_->TheChrome(); }
    Panels& ThePanels() noexcept { return *graph_->ThePanels(); }
    WindowGraph& Graph() noexcept { return *graph_; }

    // The window procedure's share of the menu messages (WM_INITMENUPOPUP, WM_COMMAND from a menu).
    bool HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return menu_->HandleMessage(message, wParam, lParam);
    }
    // A key the chrome did not take; true when a command's shortcut consumed it.
    bool TryShortcut(const Shortcut& key) { return menu_->Bar().TryShortcut(key); }
    // A dialog sheet or a modal dialog of the flows is open: the menus run nothing.
    bool Busy() { return graph_->Busy(); }
    // The canvas's right-click menu at a screen point; false when dismissed, busy or refused.
    bool ShowCanvasMenu(POINT screen);

    // WM_CLOSE: whether the window may close, asking about every unsaved tab.
    bool ConfirmDiscardAll() { return Files().ConfirmDiscardAll(); }

private:
    // The system's families (DirectWrite's), named in the interface's language.
    class SystemFonts final : public IFontFamilies {
    public:
        std::vector<FontFamilyName> Families(bool korean) override;
    };

    HWND window_;
    CanvasView& view_;
    // Outlive the graph, which borrows them.
    Win32Menus native_;
    WindowsDialogs dialogs_;
    ClipboardAdapter clipboard_;
    FunctionProgramActions actions_;
    SystemFonts fonts_;
    std::unique_ptr<WindowGraph> graph_;
    // The window's messages for the graph's menu bar.
    std::unique_ptr<MenuBarWin32> menu_;
};

}  // namespace ormolite::shell
