#pragma once
// ProgramCommandHost: the command table's host for one window, put together from the pieces the window
// already owns (its file flows, clipboard and boxes) and from the few actions that leave the program
// (quitting, the update check, opening a file in an editor), given as an interface so that the whole
// host runs without a window.
//
// The chrome comes later than the host (the chrome runs commands, so the table is built first): until
// SetChrome names it, SheetHost answers none and commands that open a sheet do nothing.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/automation/AiRules.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/chrome/CommandHost.h"

namespace ormolite::shell {

class CanvasView;

// The actions that leave the program. The window's graph takes one as a part it cannot do without, so
// a window cannot be put together whose Exit or update check silently does nothing.
class IProgramActions {
public:
    virtual ~IProgramActions() = default;
    // Ends the message loop.
    virtual void Quit() = 0;
    virtual void CheckForUpdates() = 0;
    // Opens a text file in the person's editor.
    virtual void OpenInEditor(const std::filesystem::path& file) = 0;
    // Whether background removal can run here.
    virtual bool BackgroundRemovalAvailable() = 0;
};

class ProgramCommandHost final : public ICommandHost {
public:
    // The actions as functions, for stand-ins that give only some of them; each one left empty does
    // nothing (and background removal is then unavailable).
    struct Actions {
        // Ends the message loop; none: Exit only confirms.
        std::function<void()> Quit;
        std::function<void()> CheckForUpdates;
        // Opens a text file in the person's editor; none: nothing opens.
        std::function<void(const std::filesystem::path&)> OpenInEditor;
        // Whether background removal can run here; none: it cannot.
        std::function<bool()> BackgroundRemovalAvailable;
    };

    // Everything borrowed must outlive the host.
    ProgramCommandHost(CanvasView& view, IDocumentFlows& files, ICanvasClipboard& clipboard,
                       ICanvasMessages& messages, AiRules rules, IProgramActions& actions);
    ProgramCommandHost(CanvasView& view, IDocumentFlows& files, ICanvasClipboard& clipboard,
                       ICanvasMessages& messages, AiRules rules, Actions actions);
    ProgramCommandHost(const ProgramCommandHost&) = delete;
    ProgramCommandHost& operator=(const ProgramCommandHost&) = delete;

    void SetChrome(Chrome* chrome) noexcept { chrome_ = chrome; }

    IDocumentFlows& Files() override { return files_; }
    ICanvasClipboard& Clipboard() override { return clipboard_; }
    ICanvasMessages& Messages() override { return messages_; }
    Chrome* SheetHost() override { return chrome_; }
    std::shared_ptr<Sheet> MakeLayerStyleSheet(Chrome& chrome) override;
    void Quit() override;
    void CheckForUpdates() override;
    const AiRules& Rules() override { return rules_; }
    void OpenInNotepad(const std::filesystem::path& file) override;
    bool BackgroundRemovalAvailable() override;

private:
    CanvasView& view_;
    IDocumentFlows& files_;
    ICanvasClipboard& clipboard_;
    ICanvasMessages& messages_;
    AiRules rules_;
    std::unique_ptr<IProgramActions> ownActions_;  // the functions' stand-in, when given as functions
    IProgramActions& actions_;
    Chrome* chrome_ = nullptr;
};

// IProgramActions over the functions of ProgramCommandHost::Actions.
class FunctionProgramActions final : public IProgramActions {
public:
    explicit FunctionProgramActions(ProgramCommandHost::Actions actions) : actions_(std::move(actions)) {}
    void Quit() override;
    void CheckForUpdates() override;
    void OpenInEditor(const std::filesystem::path& file) override;
    bool BackgroundRemovalAvailable() override;

private:
    ProgramCommandHost::Actions actions_;
};

}  // namespace ormolite::shell
