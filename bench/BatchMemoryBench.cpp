// Peak memory of 32 filter calls (add_noise) on a 4000 x 4000 gradient layer, sent one by one and as one
// batch. One by one, the history keeps what its bounds allow (100 steps, 268,435,456 bytes) and lets the
// rest go; a batch gives back, after every call, the buffers its documents no longer hold, so its peak
// follows what it keeps (the layer as it started, the latest result and the call at work) and should stay
// under 1.25 times the one-by-one peak, however many calls it runs.
//
// Each variant runs in a child process of its own, and its peak is that child's peak resident size
// (wait4's ru_maxrss), so the two peaks never mix and pixel memory counts whichever allocator made it.
// The counter "peak_MB" is that peak in MiB, the program itself included. The parent makes no pixels
// before it forks: the worker pool's threads do not survive a fork (a child of a parent whose pool has
// started runs its loops on its own thread, slower, with the same buffers).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/ToolSession.h"

namespace ormolite {
namespace {

constexpr int kCalls = 32;
const std::string kFilter = R"({"layer": "Gradient", "filter": "add_noise", "amount": 10})";

// Runs in the child: the document, then the calls; true when every call succeeded.
bool FilterCalls(bool batched) {
    bench::ToolSession session;
    if (session.Call("new_document", R"({"width": 4000, "height": 4000})").IsError) return false;
    if (session.Call("add_gradient", R"({"start": [0, 0], "end": [4000, 4000]})").IsError) return false;
    if (!batched) {
        for (int i = 0; i < kCalls; ++i)
            if (session.Call("apply_filter", kFilter).IsError) return false;
        return true;
    }
    std::string calls;
    for (int i = 0; i < kCalls; ++i)
        calls += (i ? "," : "") + std::string(R"({"tool": "apply_filter", "arguments": )") + kFilter + "}";
    return !session.Call("batch", R"({"calls": [)" + calls + "]}").IsError;
}

void FilterCallsPeakMemory(benchmark::State& state, bool batched) {
    double peak = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child < 0) {
            state.SkipWithError("fork failed");
            return;
        }
        if (child == 0) {
            bool succeeded = false;
            try {
                succeeded = FilterCalls(batched);
            } catch (...) {
            }
            _exit(succeeded ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the calls failed");
            return;
        }
        peak = double(usage.ru_maxrss) / 1024;  // kilobytes
    }
    state.counters["peak_MB"] = peak;
}

void BM_FilterCallsOneByOnePeakMemory(benchmark::State& state) { FilterCallsPeakMemory(state, false); }
void BM_FilterCallsInOneBatchPeakMemory(benchmark::State& state) { FilterCallsPeakMemory(state, true); }

BENCHMARK(BM_FilterCallsOneByOnePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterCallsInOneBatchPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
