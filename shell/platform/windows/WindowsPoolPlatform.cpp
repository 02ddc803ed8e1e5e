#include "shell/platform/windows/WindowsPoolPlatform.h"

#include <windows.h>

#include <thread>

namespace ormolite::shell {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the sleepers wait on the atomic word itself");

class AddressPoolPlatform final : public IPoolPlatform {
public:
    unsigned UsableProcessors() const noexcept override {
        DWORD_PTR process = 0, system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
            return unsigned(__builtin_popcountll(uint64_t(process)));
        return std::thread::hardware_concurrency();
    }

    // WaitOnAddress compares the word with `expected` as it queues the sleeper, so a change made before
    // the wake is never slept through.
    void Wait(std::atomic<uint32_t>& word, uint32_t expected) const noexcept override {
        WaitOnAddress(&word, &expected, sizeof expected, INFINITE);
    }
    void WakeAll(std::atomic<uint32_t>& word) const noexcept override { WakeByAddressAll(&word); }
};

}  // namespace

const IPoolPlatform& WindowsPoolPlatform() noexcept {
    static const AddressPoolPlatform platform;
    return platform;
}

}  // namespace ormolite::shell
