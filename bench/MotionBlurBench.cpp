// Motion blur at the longest distance the filter sheet offers, on an opaque photo-like layer: the blur as it
// runs now beside the per-pixel form it replaced (the same bytes; kept in the tests as their reference), at
// 0 degrees (the sheet's default, where the taps share one row of samples), 90 degrees (where they share
// columns away from the left edge) and 30 and 33 degrees (no sharing: one sample per tap and pixel). The
// tiled form runs on the widest inner loops the processor has; BM_MotionBlurNarrow holds it to two doubles
// a step, as it ran before those loops were added. The 4000 x 4000 cases of the per-pixel form take
// minutes; they run once each.
//   build/release/bench/ormolite_bench --benchmark_filter=MotionBlur
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"

#include "core/render/PixelFilters.h"
#include "tests/core/render/MotionBlurReference.h"

namespace ormolite {
namespace {

// Arguments: side, distance, angle in degrees.
void MotionCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "distance", "angle"});
    for (int64_t angle : {0, 90, 30, 33}) {
        b->Args({1000, 500, angle});
        b->Args({4000, 2000, angle});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

void BM_MotionBlur(benchmark::State& state) {
    const int side = int(state.range(0));
    PixelBufferRef source = bench::PhotoLike(side, side);
    for (auto _ : state) {
        PixelBufferRef blurred = PixelFilters::MotionBlur(source.Get(), double(state.range(1)), double(state.range(2)));
        benchmark::DoNotOptimize(blurred->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_MotionBlur)->Apply(MotionCases);

// The window's background job runs the same blur with a progress it reports to and may be stopped by
// (a look per tile): beside BM_MotionBlur, what those looks cost.
void BM_MotionBlurWithProgress(benchmark::State& state) {
    const int side = int(state.range(0));
    PixelBufferRef source = bench::PhotoLike(side, side);
    for (auto _ : state) {
        WorkProgress progress;
        PixelBufferRef blurred =
            PixelFilters::MotionBlur(source.Get(), double(state.range(1)), double(state.range(2)), &progress);
        benchmark::DoNotOptimize(blurred->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_MotionBlurWithProgress)->Apply(MotionCases);

void BM_MotionBlurNarrow(benchmark::State& state) {
    const int side = int(state.range(0));
    PixelBufferRef source = bench::PhotoLike(side, side);
    for (auto _ : state) {
        PixelBufferRef blurred =
            PixelFilters::MotionBlurOnPath(source.Get(), double(state.range(1)), double(state.range(2)), "narrow");
        benchmark::DoNotOptimize(blurred->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_MotionBlurNarrow)->Apply(MotionCases);

void BM_MotionBlurPerPixelForm(benchmark::State& state) {
    const int side = int(state.range(0));
    PixelBufferRef source = bench::PhotoLike(side, side);
    for (auto _ : state) {
        PixelBufferRef blurred = testing::ReferenceMotionBlur(*source, double(state.range(1)), double(state.range(2)));
        benchmark::DoNotOptimize(blurred->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_MotionBlurPerPixelForm)->Apply(MotionCases);

}  // namespace
}  // namespace ormolite
