#include "shell/platform/linux/LinuxPoolPlatform.h"

#include <climits>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace ormolite::shell {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is the atomic word itself");

class FutexPoolPlatform final : public IPoolPlatform {
public:
    unsigned UsableProcessors() const noexcept override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
        return std::thread::hardware_concurrency();
    }

    // A wake takes no lock on either side: the kernel compares the word with `expected` as it queues the
    // sleeper, so a change made before the wake is never slept through.
    void Wait(std::atomic<uint32_t>& word, uint32_t expected) const noexcept override {
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    }
    void WakeAll(std::atomic<uint32_t>& word) const noexcept override {
        syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
};

}  // namespace

const IPoolPlatform& LinuxPoolPlatform() noexcept {
    static const FutexPoolPlatform platform;
    return platform;
}

}  // namespace ormolite::shell
