// Each adjustment kind applied through AdjustmentRendering to a 4096 x 4096 photo-like buffer, on one
// thread (SetParallelism(1)) and with the default pool. Reported in megapixels per second; the copy
// that restores the source before each run is not timed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/kernels/PixelKernels.h"
#include "core/base/ParallelFor.h"
#include "core/render/AdjustmentRendering.h"

namespace ormolite {
namespace {

constexpr int32_t kSide = 4096;

// Smooth gradients with hashed speckle and a soft-edged transparent corner: opaque mostly, like a layer.
PixelBufferRef MakeSource() {
    PixelBufferRef buffer = PixelBuffer::Allocate(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* row = buffer->Row(y).data();
        for (int32_t x = 0; x < kSide; ++x) {
            uint8_t* p = row + x * 4;
            // The speckle is 0 to 15, hashed from the pixel's index (y * 4096 + x), so
            // neighbouring pixels differ a little.
            const uint32_t speckle = PixelKernels::HashMix(uint32_t(y) * kSide + uint32_t(x)) & 15;
            const int32_t d = x + y;
            // Alpha ramps along the diagonal d = x + y: d = 100 gives 50 and d = 511 gives 255, so
            // only the top left corner is translucent.
            const uint32_t a = d < 512 ? uint32_t(d / 2) : 255;
            // Colour bytes are premultiplied by that alpha before they are stored.
            p[0] = PixelKernels::PremultiplyByte((uint32_t(x) / 16 + speckle) & 255, a);
            p[1] = PixelKernels::PremultiplyByte((uint32_t(y) / 16 + speckle) & 255, a);
            p[2] = PixelKernels::PremultiplyByte((uint32_t(d) / 32) & 255, a);
            p[3] = uint8_t(a);
        }
    }
    return buffer;
}

const PixelBufferPtr& Source() {
    // Detach hands the reference to a function-local static, so the one source is built once and
    // shared by every run.
    static const PixelBufferPtr source = MakeSource().Detach();  // lives as long as the process
    return source;
}

// Builds one fixed set of settings per kind; Levels changes only range 0 and Curves only channel
// 0.
LayerAdjustment Adjustment(AdjustmentKind kind) {
    LayerAdjustment adjustment(kind);
    switch (kind) {
        case AdjustmentKind::Hsv:
            return adjustment.WithHsvSettings(HueSaturationSettings::From(25, -20, 5, false, ColorRange::Master)
                                                  .WithAdjustments(ColorRangeMap<RangeAdjustment>::FromPairs(
                                                      {{ColorRange::Master, RangeAdjustment{25, -20, 5}},
                                                       {ColorRange::Blues, RangeAdjustment{-15, 30, 0}}})));
        case AdjustmentKind::Levels:
            return adjustment.WithLevels(
                adjustment.Levels.WithRanges(adjustment.Levels.Ranges.With(0, LevelRange{12, 1.3, 240, 4, 250})));
        case AdjustmentKind::Curves:
            return adjustment.WithCurves(adjustment.Curves.WithChannels(
                adjustment.Curves.Channels.With(0, CurvePoints{{0, 0}, {70, 50}, {180, 205}, {255, 255}})));
        case AdjustmentKind::Exposure: return adjustment.WithExposureSettings(ExposureSettings{0.6, -0.01, 1.1});
        case AdjustmentKind::GradientMap:
            return adjustment.WithGradientMapSettings(GradientMapSettings{{0.1, 0.05, 0.3}, {1, 0.9, 0.6}, false});
        case AdjustmentKind::Grain: return adjustment.WithGrainSettings(GrainSettings{35, 2, 50, 9});
    }
    // Reached only by a kind value outside the switch, which keeps the plain LayerAdjustment.
    return adjustment;
}

void BM_Adjustment(benchmark::State& state) {
    // The registration's first argument (0 to 5) is cast straight to AdjustmentKind.
    const auto kind = static_cast<AdjustmentKind>(state.range(0));
    const bool parallel = state.range(1) != 0;
    const LayerAdjustment adjustment = Adjustment(kind);
    PixelBufferRef work = PixelBuffer::Allocate(kSide, kSide);
    // Stride times rows covers the whole buffer, padding included, so the copy restores every
    // byte.
    const size_t bytes = size_t(Source()->Stride()) * kSide;
    // Both buffers are materialized before the loop, so that work stays outside the timed runs.
    work->EnsureMaterialized();
    Source()->EnsureMaterialized();
    // 1 holds the loops to one thread; 0 returns to the default pool.
    SetParallelism(parallel ? 0 : 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Each run starts from the untouched source rather than from the previous run's result.
        std::memcpy(work->Data(), Source()->Data(), bytes);
        state.ResumeTiming();
        AdjustmentRendering::Apply(adjustment, work.Get(), PixelPlacement::Document());
        benchmark::ClobberMemory();
    }
    // Resets to the default pool so later benchmarks do not inherit a single thread.
    SetParallelism(0);
    state.SetLabel(ToString(kind));
    // Each iteration is 4096 * 4096 = 16,777,216 pixels, about 16.78 megapixels, turned into a
    // rate over the measured time.
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

// Six kinds times two parallel settings make twelve runs; real time is used because the pool's
// threads do the work off the timing thread.
BENCHMARK(BM_Adjustment)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"kind", "parallel"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ormolite
