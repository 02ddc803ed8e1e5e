#include "core/base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/PoolPlatform.h"

namespace ormolite {

namespace {

thread_local bool insideLoop = false;

// A render is a train of short loops, one after another: waking a sleeping worker costs a system call
// on the caller and tens of microseconds before the worker runs, which at eight threads was a fifth of a
// 2048 x 2048 render. A worker that has just finished a loop therefore watches for the next one for a
// short while before it sleeps, and the caller waits for the last chunks the same way. The wait is
// bounded, so an idle program sleeps, and it pauses the core between looks.
constexpr auto kSpin = std::chrono::microseconds(150);

inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Pauses until done() holds, yielding the processor every 256 looks: for waits that are short unless
// the thread waited on was preempted.
template <class Done>
void SpinYieldUntil(Done&& done) {
    for (int spins = 0; !done(); ++spins) {
        if (spins < 256) {
            Relax();
        } else {
            std::this_thread::yield();
            spins = 0;
        }
    }
}

// Calls ready() between pauses until it holds or kSpin has passed; whether it held.
template <class Ready>
bool SpinUntil(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            Relax();
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

// One loop in flight, on its caller's stack: chunks are claimed with an atomic counter by the caller and
// the helpers. Nothing is allocated per loop: a block freed by a worker other than the thread that made
// it takes the maker's allocator lock, and at eight threads those locks were contended every loop.
struct Job {
    int64_t begin, end, chunk, chunks;
    const std::function<void(int64_t, int64_t)>* body;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> sleeping{false};  // the caller gave up spinning and waits on `finished`
    std::atomic<int> users{0};          // helpers that took the job from the queue and may still touch it
    std::mutex lock;
    std::condition_variable finished;
    std::exception_ptr error;

    void Work() {
        bool wasInside = insideLoop;
        insideLoop = true;
        for (;;) {
            int64_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= chunks) break;
            int64_t lo = begin + index * chunk;
            int64_t hi = std::min(end, lo + chunk);
            try {
                if (!failed.load(std::memory_order_relaxed)) (*body)(lo, hi);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!error) error = std::current_exception();
                failed = true;
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                // Taking the lock orders this against a caller that is about to sleep.
                std::lock_guard guard(lock);
                if (sleeping.load()) finished.notify_all();
            }
        }
        insideLoop = wasInside;
    }

    void Wait() {
        if (SpinUntil([&] { return done.load(std::memory_order_acquire) == chunks; })) return;
        std::unique_lock guard(lock);
        sleeping = true;
        finished.wait(guard, [&] { return done.load(std::memory_order_acquire) == chunks; });
    }
};

// Guards the queue of jobs, held only to push or pop: every worker takes it at the start of every loop,
// all at once, and a contended std::mutex puts the losers to sleep in the kernel and wakes them one system
// call at a time (about sixty calls a render at eight threads, a worker joining each loop tens of
// microseconds late).
class SpinLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire))
            SpinYieldUntil([this] { return !held_.load(std::memory_order_relaxed); });
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

class PortableWaits final : public IPoolPlatform {
public:
    unsigned UsableProcessors() const noexcept override { return std::thread::hardware_concurrency(); }
    void Wait(std::atomic<uint32_t>& word, uint32_t expected) const noexcept override {
        std::unique_lock guard(lock_);
        while (word.load(std::memory_order_relaxed) == expected) moved_.wait(guard);
    }
    void WakeAll(std::atomic<uint32_t>&) const noexcept override {
        // The word was changed before; taking the lock orders that against a sleeper between its look
        // and its wait, so the notification cannot pass it by.
        { std::lock_guard guard(lock_); }
        moved_.notify_all();
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable moved_;
};

std::atomic<const IPoolPlatform*> installedPlatform{nullptr};
std::atomic<bool> poolStarted{false};

const IPoolPlatform& PlatformOfPool() {
    poolStarted.store(true);
    const IPoolPlatform* installed = installedPlatform.load();
    return installed ? *installed : PortablePoolPlatform();
}

// Where idle workers sleep: on one word that every wake bumps, through the platform. On Linux the word is a
// futex, so a wake takes no lock on either side; with a mutex and a condition variable the seven workers
// woken together all reached for the mutex on their way out of the wait, slept on it again and were woken
// one after another, the last of them hundreds of microseconds into a render that came after idle.
class Parking {
public:
    explicit Parking(const IPoolPlatform& platform) : platform_(platform) {}

    uint32_t Ticket() const noexcept { return word_.load(std::memory_order_seq_cst); }

    // Sleeps unless the word has moved past `ticket` (a wake since the ticket was taken); may return early.
    void Wait(uint32_t ticket) noexcept { platform_.Wait(word_, ticket); }

    // Wakes every sleeper.
    void WakeAll() noexcept {
        word_.fetch_add(1, std::memory_order_seq_cst);
        platform_.WakeAll(word_);
    }

private:
    const IPoolPlatform& platform_;
    std::atomic<uint32_t> word_{0};
};

class Pool {
public:
    explicit Pool(const IPoolPlatform& platform) : parking_(platform) {
        // Processors this process may run on. hardware_concurrency counts the machine's, and a program held
        // to fewer (taskset, a job object, a container's CPU set) then ran more threads than processors: the
        // workers' waits for work took the processor from the thread whose work they waited for, and one
        // processor opened a PSD a tenth slower than the loops run inline.
        unsigned hw = platform.UsableProcessors();
        defaultThreads_ = static_cast<int>(hw == 0 ? 1 : std::min(hw, 64u));
        limit_ = defaultThreads_;
        for (int i = 1; i < defaultThreads_; ++i) workers_.emplace_back([this] { Run(); });
    }
    ~Pool() {
        stopping_.store(true, std::memory_order_seq_cst);
        parking_.WakeAll();
        for (auto& worker : workers_) worker.join();
    }

    void Submit(Job& job, int helpers) {
        {
            std::lock_guard guard(queueLock_);
            for (int i = 0; i < helpers; ++i) queue_.push_back(&job);
        }
        // Sequentially consistent with the sleeper's count and look in Run: either this sees the sleeper
        // counted, or the sleeper sees the job.
        queued_.fetch_add(helpers, std::memory_order_seq_cst);
        // Every sleeper at once: woken one by one (the first up waking the rest), a render after idle
        // took longer.
        if (sleepers_.load(std::memory_order_seq_cst) > 0) parking_.WakeAll();
    }

    // After the job's last chunk: its places no helper took leave the queue, and the job outlives every
    // helper that did (they are past their last chunk, so this is a short wait).
    void Withdraw(Job& job) {
        {
            std::lock_guard guard(queueLock_);
            const auto kept = std::remove(queue_.begin(), queue_.end(), &job);
            queued_.fetch_sub(queue_.end() - kept, std::memory_order_relaxed);
            queue_.erase(kept, queue_.end());
        }
        SpinYieldUntil([&job] { return job.users.load(std::memory_order_acquire) == 0; });
    }

    int Limit() const { return limit_.load(); }
    void SetLimit(int threads) { limit_ = threads <= 0 ? defaultThreads_ : std::min(threads, defaultThreads_); }

private:
    void Run() {
        for (;;) {
            if (!SpinUntil([this] { return queued_.load(std::memory_order_acquire) > 0; })) {
                const uint32_t ticket = parking_.Ticket();
                sleepers_.fetch_add(1, std::memory_order_seq_cst);
                if (queued_.load(std::memory_order_seq_cst) <= 0 && !stopping_.load(std::memory_order_seq_cst))
                    parking_.Wait(ticket);
                sleepers_.fetch_sub(1, std::memory_order_seq_cst);
                if (stopping_.load(std::memory_order_relaxed)) return;
                // Woken: loops are coming. The worker watches for work again before it sleeps, as the loop
                // it was woken for may be over (a render after idle opens with a loop of a few tiny chunks).
                continue;
            }
            Job* job;
            {
                std::lock_guard guard(queueLock_);
                if (queue_.empty()) continue;  // another worker took it
                job = queue_.front();
                queue_.pop_front();
                queued_.fetch_sub(1, std::memory_order_relaxed);
                job->users.fetch_add(1, std::memory_order_relaxed);  // before its caller can withdraw it
            }
            // A job whose chunks are all claimed is passed over without touching its body.
            if (job->next.load(std::memory_order_relaxed) < job->chunks) job->Work();
            job->users.fetch_sub(1, std::memory_order_release);  // the job's last use here
        }
    }

    int defaultThreads_;
    std::atomic<int> limit_;
    SpinLock queueLock_;
    std::deque<Job*> queue_;
    std::atomic<int64_t> queued_{0};
    Parking parking_;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

Pool& ThePool() {
    static Pool pool(PlatformOfPool());
    return pool;
}

}  // namespace

namespace {

void Run(int64_t begin, int64_t end, int64_t chunk, int threads, const std::function<void(int64_t, int64_t)>& body) {
    Job job;
    job.begin = begin;
    job.end = end;
    job.chunk = chunk;
    job.chunks = (end - begin + chunk - 1) / chunk;
    job.body = &body;
    int helpers = static_cast<int>(std::min<int64_t>(threads - 1, job.chunks - 1));
    ThePool().Submit(job, helpers);
    job.Work();
    job.Wait();
    ThePool().Withdraw(job);
    if (job.error) std::rethrow_exception(job.error);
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
    Run(begin, end, std::max(grain, (count + threads * 4 - 1) / (threads * 4)), threads, body);
}

void ParallelForChunks(int64_t begin, int64_t end, int64_t chunk, const std::function<void(int64_t, int64_t)>& body) {
    if (end <= begin) return;
    if (chunk < 1) chunk = 1;
    int threads = insideLoop ? 1 : ThePool().Limit();
    if (threads <= 1 || end - begin <= chunk) {
        for (int64_t lo = begin; lo < end; lo += std::min(chunk, end - lo)) body(lo, std::min(end, lo + chunk));
        return;
    }
    Run(begin, end, chunk, threads, body);
}

const IPoolPlatform& PortablePoolPlatform() noexcept {
    static const PortableWaits platform;
    return platform;
}

bool InstallPoolPlatform(const IPoolPlatform& platform) noexcept {
    if (poolStarted.load()) return false;
    installedPlatform.store(&platform);
    return true;
}

int Parallelism() { return ThePool().Limit(); }
void SetParallelism(int threads) { ThePool().SetLimit(threads); }

}  // namespace ormolite
