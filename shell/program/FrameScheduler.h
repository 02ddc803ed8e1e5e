#pragma once
// FrameScheduler: when the window may draw a frame. There is no render loop: frames are asked for (a
// paint, a resize, start-up, a pointer move) and drawn at once, but never before the window is first laid
// out, and never inside another frame: a request that arrives while a frame is drawn (a message
// dispatched during it) is remembered and becomes one invalidation after it, so exactly one more frame
// follows from the message queue. Guards re-entrancy on the UI thread, not threads.
#include <functional>

namespace ormolite::shell {

class FrameScheduler {
public:
    bool Ready() const noexcept { return ready_; }
    bool Rendering() const noexcept { return rendering_; }
    bool Pending() const noexcept { return pending_; }
    // The window has been laid out once: frames may be drawn from now on.
    void MarkReady() noexcept { ready_ = true; }

    // Draws with `frame` unless not ready or already drawing. A frame that raises leaves Rendering false
    // and the error goes to the caller; a request remembered during it stays remembered until a frame
    // completes. After a completed frame a remembered request calls `invalidate`.
    void Render(const std::function<void()>& frame, const std::function<void()>& invalidate);

private:
    bool ready_ = false;
    bool rendering_ = false;
    bool pending_ = false;
};

}  // namespace ormolite::shell
