#pragma once
// Threads nobody joins (a background job's computation and its ticker, a pipe client's server): started
// here so that a thread cannot end before it has been detached.
//
// MinGW-w64's threads library (winpthreads 10) loses track of a thread that ends while pthread_detach is
// still at work on it: under load the next threads started could then run one another's functions. In
// the window a background job's computation never ran while its ticker ran twice, and the job waited
// for ever. The new thread waits here until its detach has returned, which costs nothing measurable
// beside the thread's own start.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ormolite {

namespace detail {

// Opened by the starting thread once the new thread is detached.
class StartGate {
public:
    void Wait() {
        std::unique_lock guard(lock_);
        opened_.wait(guard, [this] { return open_; });
    }
    void Open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        opened_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace detail

// Runs `body` (which may be move-only) on a new thread that nobody joins. When no thread can be made this
// throws std::system_error and `body` is not run.
template <class Body>
void RunDetached(Body&& body) {
    auto gate = std::make_shared<detail::StartGate>();
    std::thread thread([gate, body = std::forward<Body>(body)]() mutable {
        gate->Wait();
        body();
    });
    thread.detach();
    gate->Open();
}

}  // namespace ormolite
