#include "shell/program/WindowGraph.h"

#include <utility>

#include "core/workspace/BasicEditorServices.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

WindowGraph::WindowGraph(WindowNeeds needs)
    : view_(needs.View),
      files_(needs.View, needs.Services, needs.Dialogs, needs.Messages, needs.Quiet),
      host_(needs.View, files_, needs.Clipboard, needs.Messages, std::move(needs.Rules), needs.Actions),
      table_(AppCommands::Create(needs.View, host_)),
      menus_(needs.Menus, table_.Commands, table_.Menus) {
    menus_.Busy = [this] { return Busy(); };
}

WindowGraph::WindowGraph(WindowNeeds needs, ChromeNeeds chrome) : WindowGraph(std::move(needs)) {
    // The delegated constructor has finished, so the destructor runs if this part throws.
    AttachChrome(chrome);
}

void WindowGraph::AttachChrome(ChromeNeeds needs) {
    chromeView_ = std::make_unique<CanvasChromeView>(view_);
    chrome_ = std::make_unique<Chrome>(
        *chromeView_, needs.Host, needs.Measure, [this] { files_.Open(); },
        [this](int32_t id) { return menus_.Run(id); });
    panels_ = std::make_unique<Panels>(view_, *chrome_);
    chrome_->SetPanels(panels_->Callbacks());
    // The text tool's font list. The text style controls keep the view's own operations.
    OptionsBarServices options;
    IFontFamilies& fonts = needs.Fonts;
    options.Families = [&fonts](bool korean) { return fonts.Families(korean); };
    panels_->Options().SetServices(std::move(options));
    panels_->Tabs().SetCloseTab([this](int32_t index) { files_.CloseTab(index); });
    files_.SetChrome(chrome_.get());
    host_.SetChrome(chrome_.get());
}

WindowGraph::~WindowGraph() {
    // Nothing may reach the chrome while it goes: the flows, the host and the menu bar forget it first.
    files_.SetChrome(nullptr);
    host_.SetChrome(nullptr);
    menus_.Busy = nullptr;
    if (chrome_) chrome_->Dispose();
    panels_.reset();
    chrome_.reset();
    chromeView_.reset();
    menus_.Dispose();
}

bool WindowGraph::Busy() { return (chrome_ && chrome_->HasSheet()) || files_.InModal(); }

}  // namespace ormolite::shell
