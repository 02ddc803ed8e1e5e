#pragma once
// The open window as the automation bridge sees it: the canvas view's tabs, history and edit gate (the
// portable part), with the window's mouse capture, modal dialogs, retry timer and repaint.
#include <functional>

#include <windows.h>

#include "shell/canvas/CanvasLiveWindow.h"

namespace ormolite::shell {

class LiveWindowAdapter final : public CanvasLiveWindow {
public:
    static constexpr UINT_PTR RetryTimer = 7;
    static constexpr UINT RetryMilliseconds = 100;

    LiveWindowAdapter(CanvasView& view, HWND window) : CanvasLiveWindow(view), window_(window) {}

    // A modal dialog or message box of the window holds its input as a capture does: its loop dispatches
    // the wake-up message, and a request run then would change the tabs under the dialog's question.
    bool HoldsMouseCapture() const override { return GetCapture() == window_ || (modal_ && modal_()); }
    // Whether a modal dialog of the window is open; none: never.
    void SetModal(std::function<bool()> modal) { modal_ = std::move(modal); }
    void SetRetryTimer() override { SetTimer(window_, RetryTimer, RetryMilliseconds, nullptr); }
    void KillRetryTimer() override { KillTimer(window_, RetryTimer); }
    void Invalidate() override { InvalidateRect(window_, nullptr, FALSE); }

private:
    HWND window_;
    std::function<bool()> modal_;
};

}  // namespace ormolite::shell
