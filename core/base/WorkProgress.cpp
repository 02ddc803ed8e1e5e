/*
 * Implements the raise-only progress share and the counter that maps finished units onto part of
 * it.
 */
#include "core/base/WorkProgress.h"

#include <algorithm>
#include <cmath>

namespace ormolite {

void WorkProgress::Report(double fraction) noexcept {
    if (!(fraction > 0)) return;
    const auto value = static_cast<uint32_t>(std::min(1.0, fraction) * kWhole);
    uint32_t seen = millionths_.load(std::memory_order_relaxed);
    // A failed exchange reloads seen; once another thread has stored as much or more, nothing is
    // reported.
    while (seen < value) {
        if (millionths_.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
            Reported(double(value) / kWhole);
            return;
        }
    }
}

void WorkProgress::ThrowIfCancelled(const WorkProgress* progress) {
    if (Stopped(progress)) throw OperationCancelledError();
}

void WorkCounter::Done(int64_t units) noexcept {
    if (!progress_) return;
    const int64_t done = done_.fetch_add(units, std::memory_order_relaxed) + units;
    // From 0.5 to 1 with total 4, two finished units report 0.75.
    progress_->Report(from_ + (to_ - from_) * std::min(1.0, double(done) / double(total_)));
}

}  // namespace ormolite
