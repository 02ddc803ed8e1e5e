#pragma once
// The one entry point for fork-join parallel loops over rows or tiles. Workers must write disjoint
// memory. The calling thread takes part; a loop started from inside a worker runs inline (no nested
// fan-out, so no deadlock). The first exception thrown by the body is rethrown on the caller after
// every started chunk has finished.
#include <cstdint>
#include <functional>

namespace ormolite {

// Calls body(lo, hi) over disjoint chunks covering [begin, end); chunks hold at least `grain` indices.
void ParallelForRange(int64_t begin, int64_t end, int64_t grain, const std::function<void(int64_t, int64_t)>& body);

// Calls body(lo, hi) over chunks of `chunk` indices (the last may be shorter), each claimed on its own:
// for pieces of work that differ in cost, where the threads should run out of work at about the same
// time rather than wait on a thread still busy with a large share.
void ParallelForChunks(int64_t begin, int64_t end, int64_t chunk, const std::function<void(int64_t, int64_t)>& body);

// Calls body(i) for every i in [begin, end). One std::function call per chunk, not per index.
template <class F>
void ParallelFor(int64_t begin, int64_t end, F&& body) {
    ParallelForRange(begin, end, 1, [&body](int64_t lo, int64_t hi) {
        for (int64_t i = lo; i < hi; ++i) body(i);
    });
}

// Number of threads a loop may use (the pool's workers plus the caller).
int Parallelism();
// Limits loops to `threads` threads (1 runs everything on the caller); 0 restores the default.
// Results must never depend on it: kernels are written to give the same bytes at any thread count.
void SetParallelism(int threads);

}  // namespace ormolite
