// Gaussian blur of a 4096 x 4096 photo-like buffer: the exact kernel (sigma 1.5) and the box passes
// (sigma 2, 10, 50), on one thread and on all of them, each beside libvips' vips_gaussblur on the same
// pixels with the same number of threads (libvips is the reference for speed only; it never links into
// the core).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <thread>
#include <vector>

#include "bench/BenchImages.h"

#include "core/kernels/PixelKernels.h"
#include "core/base/ParallelFor.h"
#include "core/render/PixelFilters.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

using bench::PhotoLike;

int ThreadsFor(int64_t argument) {
    return argument > 0 ? int(argument) : int(std::max(1u, std::thread::hardware_concurrency()));
}

// Arguments: sigma x 10 (the exact kernel at 1.5, the boxes from 2), threads (0 = all).
void BlurCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sigmaX10", "threads"});
    for (int64_t sigma : {15, 20, 100, 500})
        for (int64_t threads : {1, 0}) b->Args({sigma, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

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
    ->Apply(BlurCases);

// libvips over the same bytes, computed into a fresh memory block (as our blur makes a new buffer).
struct VipsSession {
    VipsSession() {
        static const bool started = [] {
            VIPS_INIT("ormolite_bench");
            vips_cache_set_max(0);
            return true;
        }();
        (void)started;
    }
};

template <class Operation>
void RunVips(benchmark::State& state, int threads, Operation&& operation) {
    VipsSession session;
    vips_concurrency_set(threads);
    PixelBufferRef source = PhotoLike(kSide, kSide);
    // The rows of a PixelBuffer are padded to 32 bytes; 4096 RGBA pixels need no padding.
    VipsImage* in = vips_image_new_from_memory(source->Data(), size_t(source->Stride()) * kSide, kSide, kSide, 4,
                                               VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (operation(in, &out) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t bytes = 0;
        void* memory = vips_image_write_to_memory(out, &bytes);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
    }
    g_object_unref(in);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// vips_gaussblur with its defaults (integer precision,
// minimum amplitude 0.2).
void BM_VipsGaussBlur4096(benchmark::State& state) {
    const double sigma = double(state.range(0)) / 10.0;
    RunVips(state, ThreadsFor(state.range(1)),
            [&](VipsImage* in, VipsImage** out) { return vips_gaussblur(in, out, sigma, nullptr); });
}
BENCHMARK(BM_VipsGaussBlur4096)
    ->Apply(BlurCases);

}  // namespace
}  // namespace ormolite

