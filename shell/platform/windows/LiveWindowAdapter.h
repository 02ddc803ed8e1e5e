#pragma once
// The open window as the automation bridge sees it: the canvas view's tabs, history and edit gate, the
// window's mouse capture and its retry timer. Tabs are known by ids this adapter hands out once and never
// again, kept for as long as the tab object lives in the view.
#include <functional>
#include <map>
#include <memory>

#include <windows.h>

#include "shell/bridge/LiveWindow.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

class LiveWindowAdapter final : public ILiveWindow {
public:
    static constexpr UINT_PTR RetryTimer = 7;
    static constexpr UINT RetryMilliseconds = 100;

    LiveWindowAdapter(CanvasView& view, HWND window) : view_(view), window_(window) {}

    bool HasDocument() const override { return view_.Document() != nullptr; }
    bool CanEdit() const override { return view_.CanEdit(); }
    // A modal dialog or message box of the window holds its input as a capture does: its loop dispatches
    // the wake-up message, and a request run then would change the tabs under the dialog's question.
    bool HoldsMouseCapture() const override { return GetCapture() == window_ || (modal_ && modal_()); }
    // Whether a modal dialog of the window is open; none: never.
    void SetModal(std::function<bool()> modal) { modal_ = std::move(modal); }
    bool CanUndo() const override { return view_.CanUndo(); }
    void Undo() override { view_.Undo(); }
    bool CanRedo() const override { return view_.CanRedo(); }
    void Redo() override { view_.Redo(); }
    void Stash() override { view_.Stash(); }
    std::vector<LiveTab> Tabs() const override;
    int32_t ActiveTab() const override { return view_.ActiveTab(); }
    void Open(CanvasDocumentPtr document, std::optional<std::string> path, std::string title, bool psd) override;
    void SwitchTo(int32_t index) override { view_.SwitchTo(index); }
    void Close() override { view_.Close(); }
    void SetSelection(LiveTabId tab, std::shared_ptr<const DocumentSelection> selection) override;
    void ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> activeLayer) override {
        view_.ApplyAutomation(name, std::move(document), activeLayer);
    }
    void SetRetryTimer() override { SetTimer(window_, RetryTimer, RetryMilliseconds, nullptr); }
    void KillRetryTimer() override { KillTimer(window_, RetryTimer); }
    void Invalidate() override { InvalidateRect(window_, nullptr, FALSE); }

private:
    LiveTabId IdOf(const DocumentTabPtr& tab) const;

    CanvasView& view_;
    HWND window_;
    std::function<bool()> modal_;
    // Holding the tab keeps its address from passing to a new tab while the id is in use.
    mutable std::map<const DocumentTab*, std::pair<DocumentTabPtr, LiveTabId>> ids_;
    mutable LiveTabId next_ = 1;
};

}  // namespace ormolite::shell
