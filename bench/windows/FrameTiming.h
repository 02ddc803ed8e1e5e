#pragma once
// Time per frame for the Windows frame benchmarks, which are plain programs (Google Benchmark is not
// cross-built): two frames to warm the caches, then frames for at least a second and at least three.
#include <chrono>
#include <functional>

namespace ormolite::bench {

inline double MillisecondsPerFrame(const std::function<void()>& frame) {
    for (int i = 0; i < 2; ++i) frame();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int frames = 0;
    do {
        frame();
        ++frames;
    } while (Clock::now() - start < std::chrono::seconds(1) || frames < 3);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace ormolite::bench
