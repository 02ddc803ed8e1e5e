#pragma once
// What the worker pool of ParallelFor needs from the system, declared here so that the core includes no
// system header: how many processors the process may run on, and a word its idle workers sleep on.
//
// A platform installs its own (futexes and the affinity mask on Linux, WaitOnAddress and the process
// affinity mask on Windows) before the first parallel loop; the program, the headless server and the
// tests all do at start. Without one the pool uses the portable default (PortablePoolPlatform): the machine's processor
// count, and a mutex with a condition variable to sleep on, which wakes seven sleepers one after
// another where a futex wakes them together. The pool reads the platform once, when it starts, so an
// installation after the first loop changes nothing.
#include <atomic>
#include <cstdint>

namespace ormolite {

class IPoolPlatform {
public:
    virtual ~IPoolPlatform() = default;
    // Processors this process may run on (its affinity, not the machine's count); 0 when unknown.
    virtual unsigned UsableProcessors() const noexcept = 0;
    // Sleeps unless `word` no longer holds `expected`; may return early for no reason.
    virtual void Wait(std::atomic<uint32_t>& word, uint32_t expected) const noexcept = 0;
    // Wakes every thread sleeping in Wait on `word`, after the caller has changed it.
    virtual void WakeAll(std::atomic<uint32_t>& word) const noexcept = 0;
};

// The default: std::thread::hardware_concurrency, and a mutex with a condition variable.
const IPoolPlatform& PortablePoolPlatform() noexcept;

// Makes `platform` (which must live as long as the process) the pool's; false when the pool has already
// started and keeps the one it started with.
bool InstallPoolPlatform(const IPoolPlatform& platform) noexcept;

}  // namespace ormolite
