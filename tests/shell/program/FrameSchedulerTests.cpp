/*
 * Checks the frame scheduler's gate and guard. No frame is drawn until MarkReady. A Render call
 * made while a frame is drawing is not run nested; it becomes one pending request, which turns
 * into exactly one invalidation once a frame completes. A frame that throws leaves Rendering
 * cleared and the request still pending, so the next completed frame invalidates for it.
 */
#include "shell/program/FrameScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ormolite::shell {
namespace {

struct Counts {
    int frames = 0;
    int invalidations = 0;
};

TEST(FrameScheduler, NothingIsDrawnBeforeTheFirstLayOut) {
    FrameScheduler scheduler;
    Counts counts;
    // Before MarkReady this request draws nothing, and the zero invalidation count after the later
    // frame shows it leaves nothing behind either.
    scheduler.Render([&] { ++counts.frames; }, [&] { ++counts.invalidations; });
    EXPECT_EQ(0, counts.frames);
    scheduler.MarkReady();
    scheduler.Render([&] { ++counts.frames; }, [&] { ++counts.invalidations; });
    EXPECT_EQ(1, counts.frames);
    EXPECT_EQ(0, counts.invalidations);
}

TEST(FrameScheduler, RequestsDuringAFrameBecomeOneLaterFrameNotANestedOne) {
    FrameScheduler scheduler;
    scheduler.MarkReady();
    Counts counts;
    int depth = 0, deepest = 0;
    std::function<void()> frame = [&] {
        ++counts.frames;
        ++depth;
        deepest = std::max(deepest, depth);
        // Messages dispatched while drawing ask for frames twice.
        scheduler.Render(frame, [&] { ++counts.invalidations; });
        scheduler.Render(frame, [&] { ++counts.invalidations; });
        --depth;
    };
    // Both inner requests collapse: one frame is drawn at depth one, one invalidation follows, and
    // nothing stays pending.
    scheduler.Render(frame, [&] { ++counts.invalidations; });
    EXPECT_EQ(1, counts.frames);
    EXPECT_EQ(1, deepest);
    EXPECT_EQ(1, counts.invalidations);
    EXPECT_FALSE(scheduler.Pending());
    EXPECT_FALSE(scheduler.Rendering());
}

TEST(FrameScheduler, AFailingFrameKeepsTheRequestForTheNextCompletedFrame) {
    FrameScheduler scheduler;
    scheduler.MarkReady();
    Counts counts;
    auto failing = [&] {
        scheduler.Render([] {}, [&] { ++counts.invalidations; });  // remembered
        throw std::runtime_error("device gone");
    };
    EXPECT_THROW(scheduler.Render(failing, [&] { ++counts.invalidations; }), std::runtime_error);
    EXPECT_FALSE(scheduler.Rendering());
    EXPECT_TRUE(scheduler.Pending());
    EXPECT_EQ(0, counts.invalidations);
    // This frame makes no request of its own; its one invalidation comes from the request kept
    // across the failure.
    scheduler.Render([&] { ++counts.frames; }, [&] { ++counts.invalidations; });
    EXPECT_EQ(1, counts.frames);
    EXPECT_EQ(1, counts.invalidations);
}

}  // namespace
}  // namespace ormolite::shell
