#include "shell/platform/windows/WindowParts.h"

#include <utility>

#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/RulesLocation.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/Updates.h"

namespace ormolite::shell {
namespace {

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
    const BasicEditorServices* model = &services;
    actions.BackgroundRemovalAvailable = [model] { return model->BackgroundRemovalReason().empty(); };
    return actions;
}

}  // namespace

WindowParts::WindowParts(HWND window, CanvasView& view, const BasicEditorServices& services, IChromeHost& chromeHost,
                         ITextMeasure& measure, Options options)
    : window_(window),
      view_(view),
      dialogs_(window),
      files_(view, services, dialogs_, dialogs_, options.Quiet),
      clipboard_(window),
      chromeView_(view) {
    AiRules rules = options.Rules ? std::move(*options.Rules) : ProcessRules();
    host_ = std::make_unique<ProgramCommandHost>(view, files_, clipboard_, dialogs_, std::move(rules),
                                                 ActionsFor(window, services, options));
    table_ = AppCommands::Create(view, *host_);
    menu_ = std::make_unique<MenuBarWin32>(window, table_.Commands, table_.Menus);

    chrome_ = std::make_unique<Chrome>(
        chromeView_, chromeHost, measure, [this] { files_.Open(); },
        [this](int32_t id) { return menu_->Bar().Run(id); });
    panels_ = std::make_unique<Panels>(view, *chrome_);
    chrome_->SetPanels(panels_->Callbacks());
    // The text tool's font list: the system's families, named in the interface's language.
    OptionsBarServices optionsServices;
    optionsServices.Families = [](bool korean) { return *DirectWriteGlyphs::Shared().Families(korean); };
    panels_->Options().SetServices(std::move(optionsServices));
    panels_->Tabs().SetCloseTab([this](int32_t index) { files_.CloseTab(index); });

    files_.SetChrome(chrome_.get());
    host_->SetChrome(chrome_.get());
    menu_->Bar().Busy = [this] { return Busy(); };
}

WindowParts::~WindowParts() {
    // Nothing may reach the chrome while it goes: the flows and the host forget it first.
    files_.SetChrome(nullptr);
    host_->SetChrome(nullptr);
    menu_->Bar().Busy = nullptr;
    chrome_->Dispose();
    panels_.reset();
    chrome_.reset();
    menu_->Bar().Dispose();
}

bool WindowParts::Busy() { return chrome_->HasSheet() || files_.InModal(); }

bool WindowParts::ShowCanvasMenu(POINT screen) {
    return menu_->Popup(AppCommands::CanvasMenu(view_.Selection() != nullptr), screen);
}

DropDestination WindowParts::DropDestinationAt(POINTL screen) const {
    POINT client{screen.x, screen.y};
    ScreenToClient(window_, &client);
    return panels_->DropDestinationAt(Point{static_cast<double>(client.x), static_cast<double>(client.y)});
}

OleImageDropTarget* WindowParts::CreateDropTarget() {
    return shell::CreateDropTarget(files_, [this](POINTL screen) { return DropDestinationAt(screen); });
}

}  // namespace ormolite::shell
