/*
 * Implements the shared stop signal, each request's state and answer slot, and the request queue.
 * A stop keeps its hooks in a map keyed by increasing ids. Raise swaps that map out under mutex_
 * and runs the hooks with only running_ held. Remove takes running_ first, so dropping a Hook
 * waits for any Raise that is running hooks. A request leaves Waiting by one compare-and-exchange,
 * so TryRun and TryDrop cannot both succeed. Its answer is set once under its own mutex, and the
 * waker is notified after the lock is released.
 */
#include "shell/bridge/LiveQueue.h"

#include <iterator>
#include <utility>

namespace ormolite::shell {

// A default or moved-from Hook has no stop, so only the Hook that OnRaise registered removes
// anything.
LiveStop::Hook::~Hook() {
    if (stop_) stop_->Remove(id_);
}

void LiveStop::Remove(uint64_t id) {
    // running_ is taken before mutex_, in the same order as Raise; waiting on running_ is what
    // keeps a hook from running after its Hook's destructor returns.
    std::lock_guard<std::mutex> running(running_);
    std::lock_guard<std::mutex> guard(mutex_);
    hooks_.erase(id);
}

void LiveStop::Raise() {
    std::lock_guard<std::mutex> running(running_);
    std::map<uint64_t, std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The exchange lets only the first call take the hooks; every later call returns here with
        // nothing to run.
        if (raised_.exchange(true, std::memory_order_acq_rel)) return;
        hooks.swap(hooks_);
    }
    // Hooks run in id order, which is registration order, and without mutex_ held, so a hook may
    // read Raised or register another hook.
    for (auto& [id, hook] : hooks) hook();
}

LiveStop::Hook LiveStop::OnRaise(std::function<void()> hook) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The flag is read under mutex_, which Raise also holds while it sets the flag and takes
        // the map, so a hook either lands in the map Raise takes or runs at once below.
        if (!raised_.load(std::memory_order_acquire)) {
            const uint64_t id = nextId_++;
            hooks_.emplace(id, std::move(hook));
            return Hook(shared_from_this(), id);
        }
    }
    hook();
    return Hook();
}

LivePending::LivePending(std::string line, std::shared_ptr<LiveWaker> waker)
    : line_(std::move(line)), waker_(std::move(waker)) {}

bool LivePending::TryRun() noexcept {
    int32_t expected = int32_t(State::Waiting);
    // This succeeds only from Waiting, so it fails after TryDrop or after an earlier TryRun.
    return state_.compare_exchange_strong(expected, int32_t(State::Running), std::memory_order_acq_rel);
}

bool LivePending::TryDrop() noexcept {
    int32_t expected = int32_t(State::Waiting);
    if (!state_.compare_exchange_strong(expected, int32_t(State::Dropped), std::memory_order_acq_rel)) return false;
    // The UI thread reads the line only after taking the request, which can no longer happen.
    std::string().swap(line_);
    return true;
}

void LivePending::Complete(std::string answer) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (settled_) return;
        settled_ = true;
        answer_ = std::move(answer);
    }
    // The notification comes after the lock is released; the serving thread rechecks Settled under
    // the waker's own lock, so the wake-up is not lost.
    if (waker_) waker_->Notify();
}

void LivePending::Cancel() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (settled_) return;
        settled_ = true;
    }
    if (waker_) waker_->Notify();
}

bool LivePending::Settled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return settled_;
}

std::optional<std::string> LivePending::TakeAnswer() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Nothing is left behind, so a second call returns none.
    return std::exchange(answer_, std::nullopt);
}

void LiveQueue::Push(std::shared_ptr<LivePending> pending) {
    std::lock_guard<std::mutex> guard(mutex_);
    items_.push_back(std::move(pending));
}

std::shared_ptr<LivePending> LiveQueue::TryPop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (items_.empty()) return nullptr;
    std::shared_ptr<LivePending> next = std::move(items_.front());
    items_.pop_front();
    return next;
}

bool LiveQueue::Empty() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.empty();
}

std::vector<std::shared_ptr<LivePending>> LiveQueue::TakeAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::shared_ptr<LivePending>> all(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_.clear();
    return all;
}

}  // namespace ormolite::shell
