#pragma once
// The canvas view as the automation bridge sees it: its tabs, history and edit gate. Tabs are known by
// ids handed out once and never again, kept for as long as the tab object lives in the view. What
// belongs to a window (its mouse capture, retry timer and repaint) does nothing here; the window's own
// adapter answers it. Whether a sheet or dialog is open is the window's one answer to that question (the
// same its menus ask), so a new kind of sheet holds requests as every other does.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/LiveWindow.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

class CanvasLiveWindow : public ILiveWindow {
public:
    explicit CanvasLiveWindow(CanvasView& view) : view_(view) {}

    bool HasDocument() const override { return view_.Document() != nullptr; }
    bool CanEdit() const override { return view_.CanEdit() && !view_.HoldsShownTab(); }
    bool HoldsMouseCapture() const override { return false; }
    bool HasDialog() const override { return dialogs_ && dialogs_(); }
    // Whether a sheet or modal dialog of the window is open; none: never.
    void SetDialogs(std::function<bool()> open) { dialogs_ = std::move(open); }
    bool CanUndo() const override { return view_.CanUndo(); }
    void Undo() override { view_.Undo(); }
    bool CanRedo() const override { return view_.CanRedo(); }
    void Redo() override { view_.Redo(); }
    void Stash() override { view_.Stash(); }
    std::vector<LiveTab> Tabs() const override;
    int32_t ActiveTab() const override { return view_.ActiveTab(); }
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::string title, bool psd,
              bool saved) override;
    void SwitchTo(int32_t index) override { view_.SwitchTo(index); }
    void Close() override { view_.Close(); }
    void SetSelection(LiveTabId tab, std::shared_ptr<const DocumentSelection> selection) override;
    bool ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> activeLayer) override {
        return view_.ApplyAutomation(name, std::move(document), activeLayer);
    }
    void NoteSaved(LiveTabId tab, const std::string& path, bool unchanged, const LiveNotCarried& notCarried) override;
    void NoteReplaced(LiveTabId tab) override;
    void NoteStamp(LiveTabId tab, const std::optional<FileStamp>& stamp) override;
    void SetRetryTimer() override {}
    void SetTurnTimer() override {}
    void KillRetryTimer() override {}
    void Invalidate() override {}

private:
    LiveTabId IdOf(const DocumentTabPtr& tab) const;

    CanvasView& view_;
    std::function<bool()> dialogs_;
    // Holding the tab keeps its address from passing to a new tab while the id is in use.
    mutable std::map<const DocumentTab*, std::pair<DocumentTabPtr, LiveTabId>> ids_;
    mutable LiveTabId next_ = 1;
};

}  // namespace ormolite::shell
