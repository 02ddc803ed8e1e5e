#pragma once
// WorkProgress: how far a long computation has come and whether the person asked it to stop, shared by
// the thread that asked for the work and the threads that do it. A kernel that takes one reports the
// share it has done and looks at the stop request between rows, tiles, bands or levels, never per pixel;
// one that sees the request stops early, and its caller throws OperationCancelledError, so a cancelled
// computation never hands out a result. A computation given none (the tools, the tests) runs as it
// always did: the same functions, the same bytes.
#include <atomic>
#include <cstdint>

#include "core/base/Errors.h"

namespace ormolite {

// The work was stopped on request; whatever it had made is gone.
class OperationCancelledError : public Error {
public:
    OperationCancelledError() : Error("The operation was cancelled.") {}
    const char* KindName() const noexcept override { return "OperationCanceledException"; }
};

class WorkProgress {
public:
    WorkProgress() noexcept = default;
    virtual ~WorkProgress() = default;
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // Asks the work to stop; it stops at its next look.
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // The share done, 0 to 1; it never goes back.
    double Fraction() const noexcept { return double(millionths_.load(std::memory_order_relaxed)) / kWhole; }
    // Raises the share done to `fraction` (held to 0..1; a smaller or NaN value changes nothing).
    void Report(double fraction) noexcept;

    // For callers holding a progress that may be none: false without one.
    static bool Stopped(const WorkProgress* progress) noexcept { return progress && progress->Cancelled(); }
    // Throws OperationCancelledError when the progress exists and was cancelled.
    static void ThrowIfCancelled(const WorkProgress* progress);
    static void Report(WorkProgress* progress, double fraction) noexcept {
        if (progress) progress->Report(fraction);
    }

protected:
    // Called on the reporting thread after each raise, for a holder that acts on reports (a test that
    // cancels after the first one).
    virtual void Reported(double /*fraction*/) noexcept {}

private:
    static constexpr uint32_t kWhole = 1000000;
    std::atomic<bool> cancelled_{false};
    std::atomic<uint32_t> millionths_{0};
};

// The units of one stretch of work (tiles, bands, levels), counted as they finish on any thread and
// reported to a progress as the share [from, to] of the whole. Without a progress it counts nothing.
class WorkCounter {
public:
    WorkCounter(WorkProgress* progress, int64_t total, double from = 0, double to = 1) noexcept
        : progress_(progress), total_(total > 0 ? total : 1), from_(from), to_(to) {}
    WorkCounter(const WorkCounter&) = delete;
    WorkCounter& operator=(const WorkCounter&) = delete;

    // False once the work was cancelled: the caller leaves its remaining units undone.
    bool Continue() const noexcept { return !WorkProgress::Stopped(progress_); }
    void Done(int64_t units = 1) noexcept;

private:
    WorkProgress* progress_;
    std::atomic<int64_t> done_{0};
    int64_t total_;
    double from_, to_;
};

}  // namespace ormolite
