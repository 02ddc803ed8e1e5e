// Gaussian blur of a 4096 x 4096 photo-like buffer: the exact kernel (sigma 1.5) and the box passes
// (sigma 10), on one thread and on all of them.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"

#include "core/kernels/PixelKernels.h"
#include "core/base/ParallelFor.h"
#include "core/render/PixelFilters.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

using bench::PhotoLike;

// Arguments: sigma x 10, threads (0 = all).
void BM_GaussianBlur4096(benchmark::State& state) {
    const double sigma = double(state.range(0)) / 10.0;
    SetParallelism(int(state.range(1)));
    PixelBufferRef source = PhotoLike(kSide, kSide);
    for (auto _ : state) {
        PixelBufferRef blurred = PixelFilters::GaussianBlur(source.Get(), sigma);
        benchmark::DoNotOptimize(blurred->Data());
    }
    SetParallelism(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_GaussianBlur4096)
    ->ArgNames({"sigmaX10", "threads"})
    ->Args({15, 1})
    ->Args({15, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ormolite
