#include "core/base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ormolite {

namespace {

thread_local bool insideLoop = false;

// One loop in flight: chunks are claimed with an atomic counter by the caller and the helpers.
struct Job {
    int64_t begin, end, chunk, chunks;
    const std::function<void(int64_t, int64_t)>* body;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::exception_ptr error;

    void Work() {
        bool wasInside = insideLoop;
        insideLoop = true;
        for (;;) {
            int64_t index = next.fetch_add(1);
            if (index >= chunks) break;
            int64_t lo = begin + index * chunk;
            int64_t hi = std::min(end, lo + chunk);
            try {
                if (!HasError()) (*body)(lo, hi);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!error) error = std::current_exception();
            }
            if (done.fetch_add(1) + 1 == chunks) {
                std::lock_guard guard(lock);
                finished.notify_all();
            }
        }
        insideLoop = wasInside;
    }
    bool HasError() {
        std::lock_guard guard(lock);
        return error != nullptr;
    }
};

class Pool {
public:
    Pool() {
        unsigned hw = std::thread::hardware_concurrency();
        defaultThreads_ = static_cast<int>(hw == 0 ? 1 : std::min(hw, 64u));
        limit_ = defaultThreads_;
        for (int i = 1; i < defaultThreads_; ++i) workers_.emplace_back([this] { Run(); });
    }
    ~Pool() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_) worker.join();
    }

    void Submit(const std::shared_ptr<Job>& job, int helpers) {
        {
            std::lock_guard guard(lock_);
            for (int i = 0; i < helpers; ++i) queue_.push_back(job);
        }
        wake_.notify_all();
    }

    int Limit() const { return limit_.load(); }
    void SetLimit(int threads) { limit_ = threads <= 0 ? defaultThreads_ : std::min(threads, defaultThreads_); }

private:
    void Run() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_ && queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->Work();
        }
    }

    int defaultThreads_;
    std::atomic<int> limit_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void ParallelForRange(int64_t begin, int64_t end, int64_t grain, const std::function<void(int64_t, int64_t)>& body) {
    if (end <= begin) return;
    int64_t count = end - begin;
    if (grain < 1) grain = 1;
    int threads = insideLoop ? 1 : ThePool().Limit();
    if (threads <= 1 || count <= grain) {
        body(begin, end);
        return;
    }
    // About four chunks per thread balances uneven rows without much claiming traffic.
    int64_t chunk = std::max(grain, (count + threads * 4 - 1) / (threads * 4));
    auto job = std::make_shared<Job>();
    job->begin = begin;
    job->end = end;
    job->chunk = chunk;
    job->chunks = (count + chunk - 1) / chunk;
    job->body = &body;
    int helpers = static_cast<int>(std::min<int64_t>(threads - 1, job->chunks - 1));
    ThePool().Submit(job, helpers);
    job->Work();
    {
        std::unique_lock guard(job->lock);
        job->finished.wait(guard, [&] { return job->done.load() == job->chunks; });
    }
    if (job->error) std::rethrow_exception(job->error);
}

int Parallelism() { return ThePool().Limit(); }
void SetParallelism(int threads) { ThePool().SetLimit(threads); }

}  // namespace ormolite
