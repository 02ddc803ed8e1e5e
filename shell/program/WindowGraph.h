#pragma once
// WindowGraph: the parts every editor window puts around its canvas view, made in one place and in
// start-up order: the document-file flows, the command host, the command table with its menu bar, then,
// for a window with chrome, the chrome and its panels. The program's window, the self-test's windows and
// the tests' stand-in all make theirs here, so they cannot be wired differently.
//
// What the graph needs from its platform is a part, not an option: `WindowNeeds` and `ChromeNeeds` hold
// references with no default, so a window that leaves one out does not compile (a reference member
// that is not initialised is an error), where an empty callback used to do nothing at run time.
//
// The wiring between the parts is fixed here: the chrome's welcome panel opens files through the flows
// and runs commands through the menu bar; the tabs close through the flows; the flows and the host put
// their sheets and notices on the chrome; the menu bar is busy while a sheet or a flow's modal dialog is
// open; the options bar lists the platform's font families.
//
// Destruction runs in reverse: the flows, the host and the menu bar forget the chrome, the chrome is
// disposed and goes with its panels, then the menu bar leaves the window before the flows it runs go.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/automation/AiRules.h"
#include "shell/chrome/AppCommands.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/MenuBar.h"
#include "shell/chrome/Panels.h"
#include "shell/platform/FontFamilyName.h"
#include "shell/program/CanvasChromeView.h"
#include "shell/program/DocumentFlows.h"
#include "shell/program/ProgramCommandHost.h"

namespace ormolite {
class BasicEditorServices;
}

namespace ormolite::shell {

class CanvasView;

// The font families installed on the system, for the text tool's list.
class IFontFamilies {
public:
    virtual ~IFontFamilies() = default;
    // The families with names in the interface language (`korean`).
    virtual std::vector<FontFamilyName> Families(bool korean) = 0;
};

// What every window's graph is made of. Everything is borrowed and must outlive the graph.
struct WindowNeeds {
    CanvasView& View;
    const BasicEditorServices& Services;
    ICanvasDialogs& Dialogs;
    ICanvasMessages& Messages;
    ICanvasClipboard& Clipboard;
    // The system's menus under the menu bar.
    INativeMenus& Menus;
    IProgramActions& Actions;
    // The person's rules for assistants.
    AiRules Rules;
    // Unattended runs: the flows show no boxes.
    bool Quiet = false;
};

// What the chrome needs besides. Borrowed, like the window's needs.
struct ChromeNeeds {
    IChromeHost& Host;
    ITextMeasure& Measure;
    IFontFamilies& Fonts;
};

class WindowGraph {
public:
    // A window without chrome: the flows, the host, the command table and the menu bar.
    explicit WindowGraph(WindowNeeds needs);
    // A window with chrome: the same, then the chrome and its panels.
    WindowGraph(WindowNeeds needs, ChromeNeeds chrome);
    ~WindowGraph();
    WindowGraph(const WindowGraph&) = delete;
    WindowGraph& operator=(const WindowGraph&) = delete;

    CanvasView& View() noexcept { return view_; }
    DocumentFlows& Files() noexcept { return files_; }
    ProgramCommandHost& Host() noexcept { return host_; }
    const CommandTable& Commands() const noexcept { return table_; }
    MenuBar& Menus() noexcept { return menus_; }
    // None without chrome.
    Chrome* TheChrome() noexcept { return chrome_.get(); }
    Panels* ThePanels() noexcept { return panels_.get(); }

    // A dialog sheet or a modal dialog of the flows is open: the menus run nothing and automation waits.
    bool Busy();

private:
    void AttachChrome(ChromeNeeds needs);

    CanvasView& view_;
    DocumentFlows files_;
    ProgramCommandHost host_;
    CommandTable table_;
    MenuBar menus_;
    std::unique_ptr<CanvasChromeView> chromeView_;
    std::unique_ptr<Chrome> chrome_;
    std::unique_ptr<Panels> panels_;
};

}  // namespace ormolite::shell
