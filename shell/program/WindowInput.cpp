/*
 * Routes a window's keys, pointer, wheel and timers to the chrome first and the canvas view after,
 * using IInputWindow for repaints, capture and timers. Handlers run their work inside Guarded, so
 * an exception is logged and dropped, and AfterInput then asks for a repaint when the view needs
 * one. Between messages it remembers whether the UI holds the pointer, a right-drag brush
 * adjustment, a right press that may become a context menu, an Alt click and leave tracking.
 */
#include "shell/program/WindowInput.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>

#include "core/base/Errors.h"

namespace ormolite::shell {

WindowInput::WindowInput(IInputWindow& window, std::ostream& log) : window_(window), log_(log) {}

// Swallows every exception: a std::exception is logged with its kind name and message, and
// anything else is logged as an unknown failure. A log write that fails is ignored too, which lets
// this be noexcept.
void WindowInput::Guarded(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (const std::exception& error) {
        try {
            log_ << KindNameOf(error) << ": " << error.what() << std::endl;
        } catch (...) {
            // A log that cannot be written to has nothing left to tell.
        }
    } catch (...) {
        try {
            log_ << "Exception: an unknown failure" << std::endl;
        } catch (...) {
        }
    }
}

void WindowInput::AfterInput() {
    if (canvas_ && canvas_->NeedsRedraw()) window_.Invalidate();
}

// ---- Keys ----

bool WindowInput::Route(int32_t key, const HeldKeys& held) {
    const bool ctrl = held.Control, shift = held.Shift, alt = held.Alt;
    // Precedence is an open sheet, then UI keys when no sheet is open, then a filtering canvas, a
    // draft, the shortcuts and last the canvas; the first taker ends the search.
    if (chrome_ && chrome_->SheetKey(key, ctrl, shift, alt)) {
        window_.Invalidate();
        return true;
    }
    if (chrome_ && !chrome_->HasSheet() && chrome_->UiKey(key, shift)) {
        window_.Invalidate();
        return true;
    }
    if (canvas_->IsFiltering() && canvas_->Key(key, ctrl, shift, alt)) return true;
    if (canvas_->DraftKey(key)) return true;
    if (shortcuts_ && shortcuts_(Shortcut{key, ctrl, shift, alt})) return true;
    // Alt keys nobody took are returned untaken, so the canvas never gets a key with Alt held.
    if (alt) return false;
    return canvas_->Key(key, ctrl, shift, false);
}

bool WindowInput::KeyPath(int32_t key, const HeldKeys& held) {
    bool taken = false;
    // taken is set only when Route returns, so a throw leaves the key untaken and skips
    // AfterInput.
    Guarded([&] { taken = Route(key, held); });
    if (taken) AfterInput();
    return taken;
}

bool WindowInput::KeyDown(int32_t key, const HeldKeys& held) {
    if (!canvas_) return false;
    return KeyPath(key, held);
}

bool WindowInput::SysKeyDown(int32_t key, bool repeat, const HeldKeys& held) {
    if (!canvas_) return false;
    // Alt+Space over a document opens no system menu; without one it does.
    if (key == KeySpace && canvas_->HasDocument()) return true;
    // A fresh Alt press clears altClick_ and goes to the system untaken. A repeating Alt takes the
    // normal path.
    if (key == KeyMenu && !repeat) {
        altClick_ = false;
        return false;
    }
    return KeyPath(key, held);
}

bool WindowInput::SysKeyUp(int32_t key) {
    // The Alt release is swallowed only when a button went down while Alt was held. Clearing the
    // flag lets the next release pass.
    if (key != KeyMenu || !altClick_) return false;
    altClick_ = false;
    return true;
}

bool WindowInput::Char(char16_t unit) {
    // Characters go only to the chrome; the canvas never sees them here.
    if (!chrome_ || !chrome_->Char(unit)) return false;
    window_.Invalidate();
    return true;
}

// ---- Pointer ----

void WindowInput::PointerMoved(const Point& client, const HeldKeys& held) {
    if (!canvas_) return;
    if (pendingContextMenu_) {
        // Measured on the larger axis: a move 3 across and 5 down counts as 5 against
        // ContextMenuSlop, and past it the pending menu is dropped.
        const double dx = std::abs(client.X - pendingContextMenu_->X), dy = std::abs(client.Y - pendingContextMenu_->Y);
        if (std::max(dx, dy) > ContextMenuSlop) pendingContextMenu_.reset();
    }
    Guarded([&] {
        const Point view = canvas_->ToView(client);
        if (brushAdjusting_) {
            canvas_->DragBrushAdjust(view, held.Shift);
            return;
        }
        if (chrome_ && chrome_->UiPointerMoved(client)) {
            window_.Invalidate();
            if (chrome_->TooltipPending()) window_.StartTimer(TooltipTimer, TooltipMilliseconds);
        }
        // TrackLeave's result is kept, so a request that failed is tried again on the next move.
        if (!trackingLeave_) trackingLeave_ = window_.TrackLeave();
        canvas_->PointerOverCanvas(!chrome_ || !chrome_->OverPanels(client));
        // After a press the UI took, the canvas still learns whether the pointer is over it but
        // gets no move.
        if (uiHoldsPointer_) return;
        canvas_->PointerMoved(view, held.Shift, held.Alt, held.Control);
        if (canvas_->WantsAutoScroll()) window_.StartTimer(AutoScrollTimer, AutoScrollMilliseconds);
    });
    AfterInput();
    // A repaint waits for an empty queue, which a moving pointer keeps from coming: paint now when the
    // last frame is older than a frame interval.
    if (window_.Ticks() - window_.LastFrameTick() > FrameInterval) window_.PaintNow();
}

void WindowInput::ButtonDown(PointerButton button, const Point& client, const HeldKeys& held, bool doubleClick) {
    if (!canvas_) return;
    if (held.Alt) altClick_ = true;
    // Captured before anything else, so the release comes back here.
    window_.Capture();
    const bool middle = button == PointerButton::Middle;
    Guarded([&] {
        const Point view = canvas_->ToView(client);
        if (chrome_) chrome_->FinishRename(true);
        if (!chrome_ || !chrome_->KeepsTextBox(client)) {
            // A press on the canvas that closes the text box does only that; over a panel it acts too.
            if (chrome_ && chrome_->FinishTextBox(true) && !middle && !chrome_->OverPanels(client)) {
                window_.Invalidate();
                return;
            }
        }
        // A middle press never goes to the UI. It reaches the canvas with the same flag a Space
        // press sets.
        if (!middle && chrome_ && chrome_->UiPointerDown(client, doubleClick)) {
            uiHoldsPointer_ = true;
            window_.Invalidate();
            return;
        }
        // Space with Control or Alt begins a zoom click, and the view is told whether Alt is held.
        if (!middle && held.Space && (held.Control || held.Alt)) {
            canvas_->BeginZoomClick(view, held.Alt);
            return;
        }
        canvas_->PointerDown(view, middle || held.Space, doubleClick);
        if (canvas_->WantsAutoScroll()) window_.StartTimer(AutoScrollTimer, AutoScrollMilliseconds);
    });
    AfterInput();
}

void WindowInput::ButtonUp(const Point& client) {
    window_.KillTimer(AutoScrollTimer);
    if (!canvas_) return;
    // Releasing the capture ends the view's drag at once (CaptureChanged); the view's PointerUp below then
    // finds no press and does nothing.
    window_.ReleaseCapture();
    Guarded([&] {
        if (uiHoldsPointer_) {
            uiHoldsPointer_ = false;
            if (chrome_) chrome_->UiPointerUp(client);
            window_.Invalidate();
        } else {
            canvas_->PointerUp();
        }
    });
    AfterInput();
}

void WindowInput::RightDown(const Point& client, const HeldKeys& held, bool leftDown) {
    if (held.Alt) altClick_ = true;
    pendingContextMenu_.reset();
    if (!canvas_) return;
    if (chrome_ && chrome_->OverPanels(client)) return;
    // A right press during a left drag never becomes a context menu.
    if (!leftDown) pendingContextMenu_ = client;
    // Guarded here although the window's first design left it bare: a failing brush tool must not end the
    // program with unsaved work.
    Guarded([&] {
        brushAdjusting_ = canvas_->BeginBrushAdjust(canvas_->ToView(client));
        // Captured only when the view begins an adjustment.
        if (brushAdjusting_) window_.Capture();
    });
}

void WindowInput::RightUp(const Point& client) {
    // A click is a right press that no move beyond the slop cancelled.
    const bool click = pendingContextMenu_.has_value();
    pendingContextMenu_.reset();
    if (brushAdjusting_ && canvas_) {
        Guarded([&] {
            // A click restores the brush; a drag keeps what it set.
            if (click) canvas_->CancelBrushAdjust();
        });
        // Cleared before releasing capture, so the CaptureChanged this causes does not end the
        // adjustment a second time.
        brushAdjusting_ = false;
        window_.ReleaseCapture();
        // Each step is guarded on its own, so a failing cancel still ends the adjustment and still
        // shows the menu.
        Guarded([&] { canvas_->EndBrushAdjust(); });
        if (click) Guarded([&] { window_.ShowCanvasMenu(); });
        AfterInput();
        return;
    }
    if (!chrome_ || !canvas_) return;
    Guarded([&] {
        // The chrome's own menu wins; the canvas menu shows only for a click the chrome did not
        // take.
        if (chrome_->ContextMenu(client))
            window_.Invalidate();
        else if (click)
            window_.ShowCanvasMenu();
    });
    AfterInput();
}

void WindowInput::Wheel(const Point& client, double notches, const HeldKeys& held) {
    if (!canvas_) return;
    Guarded([&] {
        // The canvas gets the wheel only when the chrome did not scroll and the pointer is off the
        // panels.
        if (chrome_ && chrome_->Scroll(client, notches)) {
            window_.Invalidate();
        } else if (!chrome_ || !chrome_->OverPanels(client)) {
            canvas_->Wheel(canvas_->ToView(client), notches, held.Shift, held.Control);
        }
    });
    AfterInput();
}

void WindowInput::CaptureChanged() {
    window_.KillTimer(AutoScrollTimer);
    if (!canvas_) return;
    Guarded([&] {
        if (brushAdjusting_) {
            brushAdjusting_ = false;
            canvas_->EndBrushAdjust();
        } else {
            // Another window took the mouse: the drag ends.
            canvas_->PointerUp();
        }
    });
}

void WindowInput::PointerLeft() {
    trackingLeave_ = false;
    if (!canvas_) return;
    Guarded([&] { canvas_->PointerOverCanvas(false); });
    AfterInput();
}

bool WindowInput::Timer(int32_t id, const HeldKeys& held) {
    if (id == TooltipTimer) {
        window_.KillTimer(TooltipTimer);
        window_.Invalidate();
        return true;
    }
    if (id != AutoScrollTimer) return false;
    // Without a canvas the timer is stopped rather than left firing.
    if (!canvas_) {
        window_.KillTimer(AutoScrollTimer);
        return true;
    }
    Guarded([&] {
        // A false tick ends the timer. A throw is swallowed by Guarded and leaves the timer
        // running.
        if (!canvas_->AutoScrollTick(held.Shift, held.Alt, held.Control)) window_.KillTimer(AutoScrollTimer);
    });
    AfterInput();
    return true;
}

}  // namespace ormolite::shell
