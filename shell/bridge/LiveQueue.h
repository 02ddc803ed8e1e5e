#pragma once
// What the window's pipe side shares with its UI thread: the queue of requests, each request's answer
// slot and state, and the stop signal.
//
// The pipe side runs one serving thread and one reading thread per client (LiveClient.h); the UI
// thread takes requests from the queue, runs them and sets their answers. Nothing else is shared. A
// request's state moves from Waiting to Running (the UI thread took it) or to Dropped (its client left
// first) by one compare-and-exchange from Waiting, so exactly one of the two happens: a request never
// runs after its client has gone, and one that started always runs to its end.
//
// Memory: a queued request holds its line, at most LiveClient::LongestLine bytes (the bound of the
// standard-input server), and a client has at most one request in the queue at a time. A dropped
// request gives its line back at once, so the entries of clients that left cost a few bytes each until
// the UI thread skips them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ormolite::shell {

// A point one thread waits at until a condition holds; whoever changes the condition notifies it. The
// condition is always read under the waker's lock, and Notify takes the lock, so no wake-up is lost.
class LiveWaker {
public:
    void Notify() {
        { std::lock_guard<std::mutex> guard(mutex_); }
        changed_.notify_all();
    }
    // Waits until `done()` holds, then runs `then()` under the same lock and returns its result.
    template <class Done, class Then>
    auto WaitThen(Done done, Then then) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, done);
        return then();
    }
    template <class Done>
    void Wait(Done done) {
        WaitThen(done, [] {});
    }
    // Waits until `done()` holds or `span` has passed; whether it holds.
    template <class Done>
    bool WaitFor(std::chrono::milliseconds span, Done done) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, span, done);
    }
    // Runs `change()` under the lock, then wakes the waiters.
    template <class F>
    auto Change(F change) {
        struct Notifier {
            LiveWaker& waker;
            ~Notifier() { waker.changed_.notify_all(); }
        } notifier{*this};
        std::lock_guard<std::mutex> guard(mutex_);
        return change();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The stop signal of every pipe task. Raising it runs the hooks that waits registered (wakers to
// notify, the platform's cancellation of a read or write in progress), outside its lock.
class LiveStop : public std::enable_shared_from_this<LiveStop> {
public:
    class Hook {
    public:
        Hook() = default;
        Hook(Hook&& other) noexcept : stop_(std::move(other.stop_)), id_(other.id_) { other.stop_.reset(); }
        Hook& operator=(Hook&&) = delete;
        ~Hook();

    private:
        friend class LiveStop;
        Hook(std::shared_ptr<LiveStop> stop, uint64_t id) : stop_(std::move(stop)), id_(id) {}
        std::shared_ptr<LiveStop> stop_;
        uint64_t id_ = 0;
    };

    static std::shared_ptr<LiveStop> Make() { return std::shared_ptr<LiveStop>(new LiveStop()); }

    bool Raised() const noexcept { return raised_.load(std::memory_order_acquire); }
    // Sets the signal and runs every registered hook once; later calls do nothing.
    void Raise();
    // Runs `hook` when the signal is raised (at once, on this thread, when it already is) unless the
    // returned Hook has been dropped before. A hook may run on any thread; it must not throw.
    [[nodiscard]] Hook OnRaise(std::function<void()> hook);

private:
    LiveStop() = default;
    void Remove(uint64_t id);

    std::atomic<bool> raised_{false};
    // Held while Raise runs the hooks: removing a hook waits for it, so a hook never runs after its
    // Hook is gone (it may reach objects that its registrant owns).
    std::mutex running_;
    std::mutex mutex_;
    std::map<uint64_t, std::function<void()>> hooks_;
    uint64_t nextId_ = 1;
};

// One queued request.
class LivePending {
public:
    enum class State : int32_t { Waiting = 0, Running = 1, Dropped = 2 };

    // `waker` is notified when the answer is set or cancelled (the serving thread waits there).
    LivePending(std::string line, std::shared_ptr<LiveWaker> waker);

    // The request line. Read by the UI thread only after TryRun succeeded.
    const std::string& Line() const noexcept { return line_; }
    // Hands the line over to the UI thread, which reads it once into the request it runs; only after
    // TryRun succeeded. Line() is empty afterwards.
    std::string TakeLine() noexcept { return std::exchange(line_, std::string()); }
    State CurrentState() const noexcept { return State(state_.load(std::memory_order_acquire)); }
    // Waiting → Running; false when the request was dropped (or already taken).
    bool TryRun() noexcept;
    // Waiting → Dropped, and the line is given back; false when the UI thread took it first.
    bool TryDrop() noexcept;

    // Sets the answer; the first of Complete and Cancel wins, later calls do nothing.
    void Complete(std::string answer);
    // The answer will never come (the bridge is stopping).
    void Cancel();
    // Answered or cancelled.
    bool Settled() const;
    // Hands the answer over (it may be many megabytes); none while unsettled, when cancelled, or when
    // it was taken already.
    std::optional<std::string> TakeAnswer();

private:
    std::string line_;
    std::shared_ptr<LiveWaker> waker_;
    std::atomic<int32_t> state_{int32_t(State::Waiting)};
    mutable std::mutex mutex_;
    bool settled_ = false;
    std::optional<std::string> answer_;
};

// The requests waiting for the UI thread, first in first out; any number of producers, one consumer.
class LiveQueue {
public:
    void Push(std::shared_ptr<LivePending> pending);
    // The oldest request, or none.
    std::shared_ptr<LivePending> TryPop();
    bool Empty() const;
    // Takes every request (for cancelling them when the bridge stops).
    std::vector<std::shared_ptr<LivePending>> TakeAll();

private:
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<LivePending>> items_;
};

// How long the pipe side waits on a client before it lets the client go. The window uses the stated
// times; tests shorten them.
struct LiveTimes {
    // A client that completes no line for this long, while none of its requests waits or runs, is let go
    // (bytes of a line that has not ended do not count): its connection closes and its place goes to a
    // client waiting in the system's queue. A client that keeps its connection (the standard-input
    // host's relay) connects again when it has a line to send.
    static constexpr std::chrono::milliseconds IdleTime{60'000};
    // A client that takes no byte of its answer for this long is let go, and the answer with it.
    static constexpr std::chrono::milliseconds UnreadTime{60'000};

    std::chrono::milliseconds Idle = IdleTime;
    std::chrono::milliseconds Unread = UnreadTime;
};

// What the pipe side and the UI side share: the queue, the stop signal and the wake-up call, which
// posts the window's wake-up message (from any thread; several posts for one request are harmless).
struct LiveShared {
    LiveQueue Queue;
    std::shared_ptr<LiveStop> Stopping = LiveStop::Make();
    std::function<void()> Wake;
    LiveTimes Times;
};

}  // namespace ormolite::shell
