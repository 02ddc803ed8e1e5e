/*
 * Builds the Windows side of the main window and hands it to the portable WindowGraph. The Windows
 * side covers the menus, dialogs, clipboard, system fonts and the program's outward actions. Those
 * members are constructed first, and the graph borrows them. The Win32 menu bar is then built over
 * the graph's menus, so construction order matters and is reversed on destruction. The options
 * supply callbacks, and Windows defaults replace any that are empty.
 */
#include "shell/platform/windows/WindowParts.h"

#include <utility>

#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/RulesLocation.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/Updates.h"

namespace ormolite::shell {
namespace {

// Moves each supplied callback out of options and uses a Windows default for each empty one. Exit
// defaults to posting quit, the update check to Updates::Check, and the editor to Notepad. options
// is taken by reference so the moves leave the caller's copy emptied.
ProgramCommandHost::Actions ActionsFor(HWND window, const BasicEditorServices& services,
                                       WindowParts::Options& options) {
    ProgramCommandHost::Actions actions;
    actions.Quit = options.Quit ? std::move(options.Quit) : std::function<void()>([] { PostQuitMessage(0); });
    actions.CheckForUpdates = options.CheckForUpdates ? std::move(options.CheckForUpdates)
                                                      : std::function<void()>([window] { Updates::Check(window); });
    actions.OpenInEditor = options.OpenInEditor
                               ? std::move(options.OpenInEditor)
                               : std::function<void(const std::filesystem::path&)>([window](const std::filesystem::path& file) {
                                     // The file goes as one quoted argument, so a path with spaces is not split
                                     // into several.
                                     const std::wstring argument = L"\"" + file.wstring() + L"\"";
                                     ShellExecuteW(window, L"open", L"notepad.exe", argument.c_str(), nullptr,
                                                   SW_SHOWNORMAL);
                                 });
    // Only a pointer to services is captured, so services must outlive the actions. Background
    // removal is offered when the services give no reason against it.
    const BasicEditorServices* model = &services;
    actions.BackgroundRemovalAvailable = [model] { return model->BackgroundRemovalReason().empty(); };
    return actions;
}

}  // namespace

WindowParts::WindowParts(HWND window, CanvasView& view, const BasicEditorServices& services, IChromeHost& chromeHost,
                         ITextMeasure& measure, Options options)
    : window_(window),
      view_(view),
      native_(window),
      dialogs_(window),
      clipboard_(window),
      actions_(ActionsFor(window, services, options)) {
    // Rules supplied through the options win; otherwise the process's rules file is used.
    AiRules rules = options.Rules ? std::move(*options.Rules) : ProcessRules();
    // The graph borrows the members listed here, which is why they are declared and built before
    // graph_.
    graph_ = std::make_unique<WindowGraph>(WindowNeeds{.View = view,
                                                       .Services = services,
                                                       .Dialogs = dialogs_,
                                                       .Messages = dialogs_,
                                                       .Clipboard = clipboard_,
                                                       .Menus = native_,
                                                       .Actions = actions_,
                                                       .Rules = std::move(rules),
                                                       .Quiet = options.Quiet},
                                           ChromeNeeds{.Host = chromeHost, .Measure = measure, .Fonts = fonts_});
    // Built last, because it wraps the menus the graph has just created.
    menu_ = std::make_unique<MenuBarWin32>(graph_->Menus());
}

// Releases the menu bar before the graph, because the bar uses the graph's menus. It also releases
// the graph before the members it borrows are destroyed.
WindowParts::~WindowParts() {
    menu_.reset();
    graph_.reset();
}

std::vector<FontFamilyName> WindowParts::SystemFonts::Families(bool korean) {
    return *DirectWriteGlyphs::Shared().Families(korean);
}

bool WindowParts::ShowCanvasMenu(POINT screen) {
    // The canvas menu's entries depend on whether anything is selected.
    return menu_->Popup(AppCommands::CanvasMenu(view_.Selection() != nullptr), screen);
}

}  // namespace ormolite::shell
