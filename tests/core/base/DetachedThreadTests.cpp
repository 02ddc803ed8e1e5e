// Threads nobody joins: started in pairs back to back as a background job starts its computation and its
// ticker, the first of each pair ending at once, every body runs once, its own, off the starting thread,
// and what it captured (move-only) goes when it ends.
#include "core/base/DetachedThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ormolite {
namespace {

struct Runs {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<int> Count;
    std::vector<std::thread::id> Thread;
    int Ended = 0;  // bodies whose captures are gone
    bool Release = false;
};

// Counts a body's capture going away.
struct EndMark {
    explicit EndMark(std::shared_ptr<Runs> state) : State(std::move(state)) {}
    EndMark(const EndMark&) = delete;
    EndMark& operator=(const EndMark&) = delete;
    std::shared_ptr<Runs> State;
    ~EndMark() {
        std::lock_guard guard(State->Lock);
        ++State->Ended;
        State->Changed.notify_all();
    }
};

TEST(DetachedThread, PairsStartedBackToBackEachRunTheirOwnBodyOnceAndLetGoOfTheirCaptures) {
    constexpr int Pairs = 200;
    auto runs = std::make_shared<Runs>();
    runs->Count.assign(2 * Pairs, 0);
    runs->Thread.resize(2 * Pairs);
    const auto record = [runs](int index) {
        std::lock_guard guard(runs->Lock);
        ++runs->Count[size_t(index)];
        runs->Thread[size_t(index)] = std::this_thread::get_id();
        runs->Changed.notify_all();
    };
    for (int pair = 0; pair < Pairs; ++pair) {
        RunDetached([record, index = 2 * pair, mark = std::make_unique<EndMark>(runs)] { record(index); });
        RunDetached([record, runs, index = 2 * pair + 1, mark = std::make_unique<EndMark>(runs)] {
            record(index);
            std::unique_lock guard(runs->Lock);
            runs->Changed.wait(guard, [&] { return runs->Release; });
        });
    }
    {
        std::unique_lock guard(runs->Lock);
        runs->Release = true;
        runs->Changed.notify_all();
        // Bounded so that a body that never runs fails the test instead of hanging it.
        runs->Changed.wait_for(guard, std::chrono::minutes(2), [&] { return runs->Ended == 2 * Pairs; });
    }
    std::lock_guard guard(runs->Lock);
    EXPECT_EQ(runs->Ended, 2 * Pairs);
    for (int index = 0; index < 2 * Pairs; ++index) {
        EXPECT_EQ(runs->Count[size_t(index)], 1) << "body " << index;
        EXPECT_NE(runs->Thread[size_t(index)], std::this_thread::get_id()) << "body " << index;
    }
}

}  // namespace
}  // namespace ormolite
