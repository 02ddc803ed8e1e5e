#pragma once
// TaskLink: what a view's worker task may call on the view: the platform's repaint request, until the
// view cuts the link when it is disposed. A task that outlives its view holds the link, not the view, so
// it reaches nobody then.
#include <mutex>

#include "shell/canvas/CanvasPlatform.h"

namespace ormolite::shell {

struct TaskLink {
    std::mutex Lock;
    ICanvasPlatform* Platform = nullptr;

    explicit TaskLink(ICanvasPlatform* platform) noexcept : Platform(platform) {}
    void Invalidate() {
        std::lock_guard guard(Lock);
        if (Platform) Platform->Invalidate();
    }
    void Cut() {
        std::lock_guard guard(Lock);
        Platform = nullptr;
    }
};

}  // namespace ormolite::shell
