#pragma once
// CanvasPlatform: the little the canvas view asks of the window around it.
//
// The view is portable: it never calls the system for the state of the keys, the time or chance. The
// window supplies them through this seam (GetKeyState, the tick counter and a random generator on
// Windows), and tests supply a scripted one, so a script of input events gives the same document on
// Linux and under Wine. Input handlers that are given modifiers as arguments use those; the press
// handlers read them here at the moment of the call, as the window's own key state would answer.
#include <cstdint>
#include <string>

namespace ormolite::shell {

// The modifier keys held at one moment.
struct ModifierKeys {
    bool Shift = false;
    bool Control = false;
    bool Alt = false;

    friend bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
    std::string ToString() const;
};

class ICanvasPlatform {
public:
    virtual ~ICanvasPlatform() = default;

    // The modifier keys held now.
    virtual ModifierKeys Modifiers() const = 0;
    // Whether the space bar is held now (it turns any tool into the hand while held).
    virtual bool SpaceHeld() const = 0;
    // A monotonic millisecond clock; only differences between its readings mean anything.
    virtual int64_t Milliseconds() const = 0;
    // A uniformly random non-negative 31-bit integer (heal strokes, filter sessions: a seed only has
    // to differ between uses).
    virtual int32_t RandomSeed() = 0;
    // Asks the window for a frame. May be called from any thread (background work reports through it);
    // it only marks the window for repainting and never draws.
    virtual void Invalidate() = 0;
    // Draws a frame of the window at once, on the UI thread, and returns when it is drawn: for what must be
    // on screen before the thread waits in a modal box (the tab a question is about).
    virtual void DrawNow() = 0;
};

}  // namespace ormolite::shell
