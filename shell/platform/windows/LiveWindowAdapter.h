#pragma once
// The open window as the automation bridge sees it: the canvas view's tabs, history and edit gate (the
// portable part), with the window's mouse capture, retry timer and repaint.
#include <windows.h>

#include "shell/canvas/CanvasLiveWindow.h"

namespace ormolite::shell {

class LiveWindowAdapter final : public CanvasLiveWindow {
public:
    static constexpr UINT_PTR RetryTimer = 7;
    static constexpr UINT RetryMilliseconds = 100;

    LiveWindowAdapter(CanvasView& view, HWND window) : CanvasLiveWindow(view), window_(window) {}

    bool HoldsMouseCapture() const override { return GetCapture() == window_; }
    void SetRetryTimer() override { SetTimer(window_, RetryTimer, RetryMilliseconds, nullptr); }
    void SetTurnTimer() override { SetTimer(window_, RetryTimer, USER_TIMER_MINIMUM, nullptr); }
    void KillRetryTimer() override { KillTimer(window_, RetryTimer); }
    void Invalidate() override { InvalidateRect(window_, nullptr, FALSE); }

private:
    HWND window_;
};

}  // namespace ormolite::shell
