// Content-aware fill of a square hole in a photo-like image (128 in 1024, 256 and 512 in 2048), beside the
// fill as it was, and spot healing of a 64-pixel spot, in each mode. Each iteration restores the image first
// (not timed).
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"

#include <cstring>
#include <vector>

#include "core/kernels/ContentAwareFillKernel.h"
#include "core/kernels/HealKernel.h"
#include "core/kernels/PixelKernels.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/SpotHeal.h"
#include "tests/core/kernels/ContentAwareFillReference.h"

namespace ormolite {
namespace {

using bench::PhotoLike;

std::vector<uint8_t> CentredSquare(int w, int h, int side) {
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    for (int y = (h - side) / 2; y < (h + side) / 2; ++y)
        std::memset(mask.data() + size_t(y) * w + (w - side) / 2, 255, size_t(side));
    return mask;
}

// Arguments: image side, hole side. Each iteration restores the image (not timed) and fills it.
template <class Fill>
void FillSquareHole(benchmark::State& state, Fill&& fill) {
    const int side = int(state.range(0)), hole = int(state.range(1));
    PixelBufferRef original = PhotoLike(side, side);
    PixelBufferRef image = PixelBuffer::Allocate(side, side);
    std::vector<uint8_t> mask = CentredSquare(side, side, hole);
    const size_t bytes = size_t(original->Stride()) * side;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image->Data(), original->Data(), bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fill(*image, mask));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(hole) * hole);
}

// The image side and the square hole's side, for the fill and its "before".
void FillCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "hole"})->Args({1024, 128})->Args({2048, 256})->Args({2048, 512});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The fill as the editing tools run it: planned, each level spread over the worker pool.
void BM_ContentAwareFill(benchmark::State& state) {
    FillSquareHole(state, [](PixelBuffer& image, const std::vector<uint8_t>& mask) {
        return SpotHeal::ContentAwareFill(image, mask);
    });
}
BENCHMARK(BM_ContentAwareFill)->Apply(FillCases);

// The same fills one pixel after another on the calling thread, as before the fill was planned: the
// "before" beside the fill above, same bytes.
void BM_ContentAwareFillBefore(benchmark::State& state) {
    FillSquareHole(state, [](PixelBuffer& image, const std::vector<uint8_t>& mask) {
        return testing::ReferenceContentAwareFill(image.Data(), uint64_t(image.Stride()), mask.data(),
                                                  uint64_t(image.Width()), image.Width(), image.Height());
    });
}
BENCHMARK(BM_ContentAwareFillBefore)->Apply(FillCases);

// Argument: mode (0 content-aware, 1 texture, 2 proximity). A 64 x 64 spot in a 1024 x 1024 image.
void BM_HealSpot64(benchmark::State& state) {
    const int side = 1024;
    PixelBufferRef original = PhotoLike(side, side);
    PixelBufferRef image = PixelBuffer::Allocate(side, side);
    std::vector<uint8_t> mask = CentredSquare(side, side, 64);
    const size_t bytes = size_t(original->Stride()) * side;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image->Data(), original->Data(), bytes);
        state.ResumeTiming();
        int32_t status = PixelKernels::Heal(image->Data(), mask.data(), side, side, uint64_t(image->Stride()), 1.0f,
                                            int32_t(state.range(0)), 7);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_HealSpot64)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
