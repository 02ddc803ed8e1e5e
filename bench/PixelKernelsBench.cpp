// The heavy pixel kernels on a 4096 x 4096 photo-like area: single-threaded, and split into row bands
// run with ParallelFor (the way adjustment rendering calls them; the bytes are the same either way).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/kernels/AdjustmentKernels.h"
#include "core/kernels/WandKernels.h"
#include "core/base/ParallelFor.h"

namespace ormolite {
namespace {

// Rows carry no padding: the stride is the width times 4 bytes, 16,384.
constexpr uint64_t kSide = 4096;
constexpr uint64_t kStride = kSide * 4;
// Parallel runs split the 4096 rows into 64 bands of 64 rows; 4096 divides evenly, so no rows are
// left over.
constexpr int64_t kBand = 64;

// Smooth gradients with hashed speckle and a soft-edged transparent corner: opaque mostly, like a layer.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> image(kStride * kSide);
    for (uint64_t y = 0; y < kSide; ++y)
        for (uint64_t x = 0; x < kSide; ++x) {
            uint8_t* p = image.data() + y * kStride + x * 4;
            // Speckle from 0 to 15, from the hashed pixel index.
            const uint32_t speckle = PixelKernels::HashMix(uint32_t(y * kSide + x)) & 15;
            const uint64_t d = x + y;
            // Alpha ramps up near the top-left corner: x + y = 100 gives 50, and from x + y = 512
            // on every pixel is opaque.
            const uint8_t a = d < 512 ? uint8_t(d / 2) : 255;
            // The colour channels are premultiplied by that alpha.
            p[0] = PixelKernels::PremultiplyByte(uint32_t((x / 16 + speckle) & 255), a);
            p[1] = PixelKernels::PremultiplyByte(uint32_t((y / 16 + speckle) & 255), a);
            p[2] = PixelKernels::PremultiplyByte(uint32_t(((x + y) / 32) & 255), a);
            p[3] = a;
        }
    return image;
}

const std::vector<uint8_t>& Source() {
    // Built on first use and shared; the benchmarks that hand a kernel a writable pointer work on
    // their own copy, so later benchmarks see the same source.
    static const std::vector<uint8_t> image = MakeImage();
    return image;
}

// Runs `kernel(firstRow, rowCount)` over the area, on one thread or in bands.
template <class Kernel>
void OverRows(bool parallel, Kernel&& kernel) {
    if (!parallel) {
        kernel(0, int64_t(kSide));
        return;
    }
    // Splits over band indices 0 to 64 with a grain of 1 and turns each band range back into rows:
    // bands [3, 5) become rows 192 to 319.
    ParallelForRange(0, int64_t(kSide) / kBand, 1, [&](int64_t lo, int64_t hi) {
        kernel(lo * kBand, (hi - lo) * kBand);
    });
}

void Report(benchmark::State& state) {
    // Megapixels per iteration (about 16.78) times the iterations, divided by the elapsed time
    // because of kIsRate.
    state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void BM_GradientMap(benchmark::State& state) {
    std::vector<uint8_t> table(768);
    // Three bytes per level: v, 255 - v and v / 2.
    for (int v = 0; v < 256; ++v) table[v * 3] = uint8_t(v), table[v * 3 + 1] = uint8_t(255 - v), table[v * 3 + 2] = uint8_t(v / 2);
    std::vector<uint8_t> work = Source();
    for (auto _ : state) {
        OverRows(state.range(0) != 0, [&](int64_t row, int64_t rows) {
            PixelKernels::GradientMap(work.data() + row * kStride, kSide, uint64_t(rows), kStride, table.data());
        });
        // Keeps the kernel's writes into work from being treated as unused.
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_GradientMap)->Arg(0)->Arg(1)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Grain(benchmark::State& state) {
    std::vector<uint8_t> work = Source();
    for (auto _ : state) {
        OverRows(state.range(0) != 0, [&](int64_t row, int64_t rows) {
            PixelKernels::Grain(work.data() + row * kStride, kSide, uint64_t(rows), kStride, 25, 3, 40, 7u, 0, double(row), 1);
        });
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_Grain)->Arg(0)->Arg(1)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyLookup(benchmark::State& state) {
    std::vector<float> curves(768);
    for (int k = 0; k < 768; ++k) {
        const float v = float(k % 256) / 255.0f;
        // The same smoothstep curve, v * v * (3 - 2v), for each of the three 256-entry blocks: k =
        // 383 gives v = 127 / 255 and an output of about 0.497.
        curves[k] = v * v * (3 - 2 * v);
    }
    std::vector<uint8_t> work = Source();
    for (auto _ : state) {
        OverRows(state.range(0) != 0, [&](int64_t row, int64_t rows) {
            for (int64_t y = row; y < row + rows; ++y) PixelKernels::ApplyLookup(work.data() + y * kStride, kSide, curves.data());
        });
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_ApplyLookup)->Arg(0)->Arg(1)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Histogram(benchmark::State& state) {
    const std::vector<uint8_t>& image = Source();
    std::vector<double> bins(1024);
    for (auto _ : state) {
        // One thread, a row at a time, with no mask.
        for (uint64_t y = 0; y < kSide; ++y) PixelKernels::Histogram(image.data() + y * kStride, nullptr, kSide, bins.data());
        benchmark::DoNotOptimize(bins.data());
    }
    Report(state);
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

// Contiguous (flood fill) and global selection with a tolerance that takes in most of the image.
void BM_WandSelect(benchmark::State& state) {
    const std::vector<uint8_t>& image = Source();
    std::vector<uint8_t> mask(kSide * kSide);
    int32_t marked = 0;
    for (auto _ : state) {
        // Seeds at the centre pixel (2048, 2048); the argument chooses the flood fill (1) or the
        // global selection (0).
        marked = PixelKernels::WandSelect(image.data(), kSide, kSide, kStride, 2048, 2048, 2, 120, int32_t(state.range(0)),
                                          mask.data());
        benchmark::DoNotOptimize(marked);
    }
    // The count comes from the last iteration.
    state.counters["marked"] = marked;
    Report(state);
}
BENCHMARK(BM_WandSelect)->Arg(1)->Arg(0)->ArgName("contiguous")->Unit(benchmark::kMillisecond);

// The outline of a wand selection with a ragged edge.
void BM_TraceOutline(benchmark::State& state) {
    const std::vector<uint8_t>& image = Source();
    std::vector<uint8_t> mask(kSide * kSide);
    // The mask is made once, untimed, by a contiguous selection; only the trace is measured.
    PixelKernels::WandSelect(image.data(), kSide, kSide, kStride, 2048, 2048, 0, 40, 1, mask.data());
    size_t points = 0;
    for (auto _ : state) {
        PixelKernels::OutlinePoint* corners = nullptr;
        int32_t* loops = nullptr;
        size_t loopCount = 0;
        // The trace allocates corners and loops, and they are freed with Kernels::Free in the same
        // iteration so allocations do not pile up across iterations.
        const int32_t status = Kernels::WandTrace(mask.data(), kSide, kSide, &corners, &points, &loops, &loopCount);
        benchmark::DoNotOptimize(status);
        Kernels::Free(corners);
        Kernels::Free(loops);
    }
    state.counters["points"] = double(points);
    Report(state);
}
BENCHMARK(BM_TraceOutline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
