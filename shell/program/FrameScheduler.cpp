/*
 * Draws frames at once but never nested; a request made during a frame becomes one invalidation
 * after it.
 */
#include "shell/program/FrameScheduler.h"

namespace ormolite::shell {

void FrameScheduler::Render(const std::function<void()>& frame, const std::function<void()>& invalidate) {
    if (!ready_) return;
    if (rendering_) {
        pending_ = true;
        return;
    }
    rendering_ = true;
    // Clears the flag even when frame throws, and pending then stays set.
    struct Done {
        bool& rendering;
        ~Done() { rendering = false; }
    } done{rendering_};
    frame();
    rendering_ = false;
    if (pending_) {
        pending_ = false;
        invalidate();
    }
}

}  // namespace ormolite::shell
