#pragma once
// WindowInput: the main window's input policy, kept apart from the window procedure so that it runs and is
// tested without Windows. The window procedure turns each message into one call here with plain values
// (client pixels, the keys held when the message is handled, the key code) and acts on nothing itself.
//
// The policy in one place:
//  - Keys go to the first taker of seven steps: the top dialog sheet; the toolkit's focused field when
//    no sheet is open; the view while a filter preview is open; the view's draft keys (strokes, polygon
//    corners); the shortcuts, where a key bound only to disabled commands is consumed all the same; with
//    Alt held nobody (the menu bar's access keys follow in the default processing); last the view.
//  - A press the widget toolkit takes holds the pointer until its release; the view never sees it.
//  - A right press outside the panels notes a pending context menu, which a move of more than 4 pixels
//    along either axis drops; the release opens the menu only when it is still pending. With a brush tool
//    the same press starts a brush adjustment: a click puts the brush back, a drag keeps the change.
//  - A press with Alt held marks an Alt-click, so that releasing Alt afterwards does not open the menu bar.
//  - Handlers whose failure must not end the program run guarded: the exception is written to the log and
//    the message is handled as if the body had finished.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/base/Geometry.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/VirtualKeys.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Command.h"

namespace ormolite::shell {

// The keys held when a message is handled.
struct HeldKeys {
    bool Shift = false;
    bool Control = false;
    bool Alt = false;
    bool Space = false;
};

// What the router asks of the canvas view (view points; Windows virtual-key codes).
class IInputCanvas {
public:
    virtual ~IInputCanvas() = default;
    virtual bool HasDocument() const = 0;
    virtual Point ToView(const Point& client) const = 0;
    virtual bool IsFiltering() const = 0;
    virtual bool Key(int32_t key, bool ctrl, bool shift, bool alt) = 0;
    virtual bool DraftKey(int32_t key) = 0;
    virtual void PointerDown(const Point& view, bool pan, bool doubleClick) = 0;
    virtual void PointerMoved(const Point& view, bool shift, bool alt, bool ctrl) = 0;
    virtual void PointerUp() = 0;
    virtual void Wheel(const Point& view, double notches, bool shift, bool ctrl) = 0;
    virtual void BeginZoomClick(const Point& view, bool zoomOut) = 0;
    virtual bool BeginBrushAdjust(const Point& view) = 0;
    virtual void DragBrushAdjust(const Point& view, bool shift) = 0;
    virtual void EndBrushAdjust() = 0;
    virtual void CancelBrushAdjust() = 0;
    virtual bool WantsAutoScroll() const = 0;
    virtual bool AutoScrollTick(bool shift, bool alt, bool ctrl) = 0;
    virtual void PointerOverCanvas(bool inside) = 0;
    virtual bool NeedsRedraw() const = 0;
};

// What the router asks of the chrome (client pixels).
class IInputChrome {
public:
    virtual ~IInputChrome() = default;
    virtual bool HasSheet() = 0;
    virtual bool SheetKey(int32_t key, bool ctrl, bool shift, bool alt) = 0;
    virtual bool UiKey(int32_t key, bool shift) = 0;
    virtual bool Char(char16_t unit) = 0;
    virtual bool OverPanels(const Point& client) const = 0;
    virtual bool UiPointerDown(const Point& client, bool doubleClick) = 0;
    virtual bool UiPointerMoved(const Point& client) = 0;
    virtual bool UiPointerUp(const Point& client) = 0;
    virtual bool TooltipPending() const = 0;
    // A layer-rename box is committed by any press.
    virtual void FinishRename(bool commit) = 0;
    // Whether a press at the point leaves the text box open (a press inside it).
    virtual bool KeepsTextBox(const Point& client) const = 0;
    // Commits and closes the text box; true when one was open.
    virtual bool FinishTextBox(bool commit) = 0;
    // A layer's context menu at the point; true when one was shown.
    virtual bool ContextMenu(const Point& client) = 0;
    // Scrolls the panel under the point; true when one scrolled.
    virtual bool Scroll(const Point& client, double notches) = 0;
};

// What the router asks of the window around it.
class IInputWindow {
public:
    virtual ~IInputWindow() = default;
    // The whole client area, without erasing.
    virtual void Invalidate() = 0;
    virtual void Capture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual void StartTimer(int32_t id, uint32_t milliseconds) = 0;
    virtual void KillTimer(int32_t id) = 0;
    // Asks for a notification when the pointer leaves; whether it was granted.
    virtual bool TrackLeave() = 0;
    // Paints a pending repaint now.
    virtual void PaintNow() = 0;
    // Milliseconds on the tick counter, and the tick at which the last frame ended.
    virtual uint64_t Ticks() const = 0;
    virtual uint64_t LastFrameTick() const = 0;
    // The canvas context menu at the pointer (only with a document and a menu bar).
    virtual void ShowCanvasMenu() = 0;
};

// The canvas view as the router sees it.
class ViewInput final : public IInputCanvas {
public:
    explicit ViewInput(CanvasView& view) : view_(view) {}
    bool HasDocument() const override { return view_.Document() != nullptr; }
    Point ToView(const Point& client) const override { return view_.ToView(client.X, client.Y); }
    bool IsFiltering() const override { return view_.IsFiltering(); }
    bool Key(int32_t key, bool ctrl, bool shift, bool alt) override { return view_.Key(key, ctrl, shift, alt); }
    bool DraftKey(int32_t key) override { return view_.DraftKey(key); }
    void PointerDown(const Point& view, bool pan, bool doubleClick) override { view_.PointerDown(view, pan, doubleClick); }
    void PointerMoved(const Point& view, bool shift, bool alt, bool ctrl) override {
        view_.PointerMoved(view, shift, alt, ctrl);
    }
    void PointerUp() override { view_.PointerUp(); }
    void Wheel(const Point& view, double notches, bool shift, bool ctrl) override {
        view_.Wheel(view, notches, shift, ctrl);
    }
    void BeginZoomClick(const Point& view, bool zoomOut) override { view_.BeginZoomClick(view, zoomOut); }
    bool BeginBrushAdjust(const Point& view) override { return view_.BeginBrushAdjust(view); }
    void DragBrushAdjust(const Point& view, bool shift) override { view_.DragBrushAdjust(view, shift); }
    void EndBrushAdjust() override { view_.EndBrushAdjust(); }
    void CancelBrushAdjust() override { view_.CancelBrushAdjust(); }
    bool WantsAutoScroll() const override { return view_.WantsAutoScroll(); }
    bool AutoScrollTick(bool shift, bool alt, bool ctrl) override { return view_.AutoScrollTick(shift, alt, ctrl); }
    void PointerOverCanvas(bool inside) override { view_.PointerOverCanvas(inside); }
    bool NeedsRedraw() const override { return view_.NeedsRedraw(); }

private:
    CanvasView& view_;
};

// The chrome as the router sees it. What the chrome does not hold yet (the layer-rename and text boxes,
// layers' context menus, scrolling panels) answers "nothing happened" until it does.
class ChromeInput final : public IInputChrome {
public:
    explicit ChromeInput(Chrome& chrome) : chrome_(chrome) {}
    bool HasSheet() override { return chrome_.HasSheet(); }
    bool SheetKey(int32_t key, bool ctrl, bool shift, bool alt) override { return chrome_.SheetKey(key, ctrl, shift, alt); }
    bool UiKey(int32_t key, bool shift) override { return chrome_.Toolkit().Key(key, shift); }
    bool Char(char16_t unit) override { return chrome_.Char(unit); }
    bool OverPanels(const Point& client) const override { return chrome_.OverPanels(client); }
    bool UiPointerDown(const Point& client, bool doubleClick) override { return chrome_.PointerDown(client, doubleClick); }
    bool UiPointerMoved(const Point& client) override { return chrome_.Toolkit().PointerMoved(client); }
    bool UiPointerUp(const Point& client) override { return chrome_.PointerUp(client); }
    bool TooltipPending() const override { return chrome_.Toolkit().TooltipPending(); }
    void FinishRename(bool) override {}
    bool KeepsTextBox(const Point&) const override { return false; }
    bool FinishTextBox(bool) override { return false; }
    bool ContextMenu(const Point&) override { return false; }
    bool Scroll(const Point&, double) override { return false; }

private:
    Chrome& chrome_;
};

enum class PointerButton { Left, Middle };

class WindowInput {
public:
    static constexpr int32_t TooltipTimer = 1;
    static constexpr uint32_t TooltipMilliseconds = 550;
    static constexpr int32_t AutoScrollTimer = 2;
    static constexpr uint32_t AutoScrollMilliseconds = 16;
    // How far the pointer may move from a right press before it is a drag rather than a click.
    static constexpr double ContextMenuSlop = 4.0;
    // The age of the last frame past which a pointer move paints at once.
    static constexpr uint64_t FrameInterval = 15;

    static constexpr int32_t KeySpace = VirtualKey::Space;
    static constexpr int32_t KeyMenu = VirtualKey::Alt;

    // `log` receives the description of an exception a guarded handler stopped.
    WindowInput(IInputWindow& window, std::ostream& log);

    // The view, the chrome and the shortcuts join as they are made; none of each is allowed. The
    // shortcut step answers true as soon as a command is bound to the combination, enabled or not.
    void Attach(IInputCanvas* canvas) noexcept { canvas_ = canvas; }
    void Attach(IInputChrome* chrome) noexcept { chrome_ = chrome; }
    void SetShortcuts(std::function<bool(const Shortcut&)> tryShortcut) { shortcuts_ = std::move(tryShortcut); }

    // ---- Keys ----
    // WM_KEYDOWN (any key but the Hangul key): true when a step took it (the message then answers 0).
    bool KeyDown(int32_t key, const HeldKeys& held);
    // WM_SYSKEYDOWN; `repeat` is bit 30 of lParam. True when handled (Alt+Space swallowed, a key taken).
    bool SysKeyDown(int32_t key, bool repeat, const HeldKeys& held);
    // WM_SYSKEYUP: true when it is swallowed (the Alt release after an Alt-click).
    bool SysKeyUp(int32_t key);
    // WM_CHAR: true when the toolkit took the character.
    bool Char(char16_t unit);

    // ---- Pointer ----
    void PointerMoved(const Point& client, const HeldKeys& held);
    void ButtonDown(PointerButton button, const Point& client, const HeldKeys& held, bool doubleClick);
    void ButtonUp(const Point& client);
    // `leftDown` is MK_LBUTTON of the message.
    void RightDown(const Point& client, const HeldKeys& held, bool leftDown);
    void RightUp(const Point& client);
    void Wheel(const Point& client, double notches, const HeldKeys& held);
    void CaptureChanged();
    void PointerLeft();
    // WM_TIMER for the router's timers (1 and 2); false for any other id.
    bool Timer(int32_t id, const HeldKeys& held);

    // Runs `action`; an exception leaving it is written to the log and dropped.
    void Guarded(const std::function<void()>& action) noexcept;
    // Invalidates when the view asks for a frame.
    void AfterInput();

    // ---- State ----
    bool BrushAdjusting() const noexcept { return brushAdjusting_; }
    bool AltClick() const noexcept { return altClick_; }
    bool TrackingLeave() const noexcept { return trackingLeave_; }
    bool UiHoldsPointer() const noexcept { return uiHoldsPointer_; }
    const std::optional<Point>& PendingContextMenu() const noexcept { return pendingContextMenu_; }

private:
    // The seven steps; true when one took the key.
    bool Route(int32_t key, const HeldKeys& held);
    bool KeyPath(int32_t key, const HeldKeys& held);

    IInputWindow& window_;
    std::ostream& log_;
    IInputCanvas* canvas_ = nullptr;
    IInputChrome* chrome_ = nullptr;
    std::function<bool(const Shortcut&)> shortcuts_;

    bool brushAdjusting_ = false;
    bool altClick_ = false;
    bool trackingLeave_ = false;
    bool uiHoldsPointer_ = false;
    std::optional<Point> pendingContextMenu_;
};

}  // namespace ormolite::shell
