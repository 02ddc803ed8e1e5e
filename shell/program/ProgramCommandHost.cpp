/*
 * Builds a window's command host from borrowed parts and forwards each action that leaves the
 * program to an IProgramActions. That is either one the caller lends or an adapter made here over
 * plain functions. The host's other answers (files, clipboard, messages, rules, sheet host) come
 * straight from its members.
 */
#include "shell/program/ProgramCommandHost.h"

#include <utility>

#include "shell/canvas/CanvasView.h"
#include "shell/chrome/LayerStyleSheet.h"

namespace ormolite::shell {

// The caller's actions are borrowed, and ownActions_ stays empty.
ProgramCommandHost::ProgramCommandHost(CanvasView& view, IDocumentFlows& files, ICanvasClipboard& clipboard,
                                       ICanvasMessages& messages, AiRules rules, IProgramActions& actions)
    : view_(view),
      files_(files),
      clipboard_(clipboard),
      messages_(messages),
      rules_(std::move(rules)),
      actions_(actions) {}

// actions_ can bind to *ownActions_ in this list because ownActions_ is declared first and so is
// built first. The host keeps that adapter for its whole life.
ProgramCommandHost::ProgramCommandHost(CanvasView& view, IDocumentFlows& files, ICanvasClipboard& clipboard,
                                       ICanvasMessages& messages, AiRules rules, Actions actions)
    : view_(view),
      files_(files),
      clipboard_(clipboard),
      messages_(messages),
      rules_(std::move(rules)),
      ownActions_(std::make_unique<FunctionProgramActions>(std::move(actions))),
      actions_(*ownActions_) {}

std::shared_ptr<Sheet> ProgramCommandHost::MakeLayerStyleSheet(Chrome& chrome) {
    // The sheet opens a session on the view at once, so it is made only when a layer can take effects.
    if (!view_.CanStyleLayers()) return nullptr;
    return std::make_shared<LayerStyleSheet>(view_, chrome);
}

void ProgramCommandHost::Quit() { actions_.Quit(); }

void ProgramCommandHost::CheckForUpdates() { actions_.CheckForUpdates(); }

void ProgramCommandHost::OpenInNotepad(const std::filesystem::path& file) { actions_.OpenInEditor(file); }

bool ProgramCommandHost::BackgroundRemovalAvailable() { return actions_.BackgroundRemovalAvailable(); }

void FunctionProgramActions::Quit() {
    if (actions_.Quit) actions_.Quit();
}

void FunctionProgramActions::CheckForUpdates() {
    if (actions_.CheckForUpdates) actions_.CheckForUpdates();
}

void FunctionProgramActions::OpenInEditor(const std::filesystem::path& file) {
    if (actions_.OpenInEditor) actions_.OpenInEditor(file);
}

bool FunctionProgramActions::BackgroundRemovalAvailable() {
    // An empty function reads as unavailable; the && keeps it from being called.
    return actions_.BackgroundRemovalAvailable && actions_.BackgroundRemovalAvailable();
}

}  // namespace ormolite::shell
