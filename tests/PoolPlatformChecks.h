#pragma once
// The contract every pool platform keeps (core/base/PoolPlatform.h), checked the same way for each.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/base/PoolPlatform.h"

namespace ormolite::testing {

// Wait returns at once for a word that has moved; sleepers stay asleep until the word moves and all of
// them wake on one WakeAll; the processor count is at least one.
inline void ExpectPoolPlatformWaits(const IPoolPlatform& platform) {
    EXPECT_GE(platform.UsableProcessors(), 1u);
    std::atomic<uint32_t> word{5};
    platform.Wait(word, 4);  // a stale ticket: no sleep

    constexpr int Sleepers = 4;
    std::atomic<int> asleep{0}, woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Sleepers; ++i) {
        threads.emplace_back([&] {
            asleep.fetch_add(1);
            // Early returns are allowed; the pool looks at the word again, as this does.
            while (word.load() == 5) platform.Wait(word, 5);
            woken.fetch_add(1);
        });
    }
    while (asleep.load() < Sleepers) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them reach their sleep
    EXPECT_EQ(woken.load(), 0);
    word.fetch_add(1);
    platform.WakeAll(word);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(woken.load(), Sleepers);
}

}  // namespace ormolite::testing
