// Filling a 4096 x 4096 layer with a linear and a radial gradient under a soft selection, beside pixman
// compositing its own linear and radial gradient images OVER the same kind of layer through the same
// coverage as an a8 mask, in one run so the ratios can be read off directly.
//
// The selection is soft: a feathered ellipse (full inside, a 600-pixel ramp to nothing outside), so
// most pixels take the general source-over path. Both sides paint straight black-to-white-transparent
// ramps with the same end points. pixman runs on one thread; Threads:1 is the fair comparison, Threads:0
// shows what the row bands gain on all of the machine's threads. The layer is painted over again each
// iteration (both sides), which keeps the work identical from one iteration to the next.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "bench/BenchImages.h"
#include "core/base/ParallelFor.h"
#include "core/edit/GradientTool.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

const std::vector<uint8_t>& SoftSelection() {
    static const std::vector<uint8_t> coverage = [] {
        std::vector<uint8_t> c(size_t(kSide) * kSide);
        const double cx = kSide / 2.0, cy = kSide / 2.0, r = kSide * 0.35, feather = 600;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double d = std::hypot((x + 0.5 - cx) / 1.2, y + 0.5 - cy) - r;
                const double v = d <= 0 ? 1 : (d >= feather ? 0 : 1 - d / feather);
                c[size_t(y) * kSide + x] = uint8_t(std::lround(v * 255));
            }
        return c;
    }();
    return coverage;
}

const Point kFrom{512, 700}, kTo{3600, 3300};

void OrmoliteGradient(benchmark::State& state, GradientKind kind) {
    SetParallelism(int(state.range(0)));
    PixelBufferRef layer = bench::PhotoLike(kSide, kSide);
    const std::vector<uint8_t>& coverage = SoftSelection();
    const GradientSettings settings = GradientSettings{}.WithKind(kind).WithFrom({20, 40, 200, 255});
    for (auto _ : state) {
        GradientTool::Paint(*layer, {0, 0, kSide, kSide}, coverage, kFrom, kTo, settings);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    SetParallelism(0);
}

void PixmanGradient(benchmark::State& state, GradientKind kind) {
    PixelBufferRef layer = bench::PhotoLike(kSide, kSide);
    std::vector<uint8_t> coverage = SoftSelection();  // pixman wants a mutable pointer
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                      reinterpret_cast<uint32_t*>(layer->Data()), layer->Stride());
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                                    reinterpret_cast<uint32_t*>(coverage.data()), kSide);
    // Premultiplied stops: (20, 40, 200) opaque to transparent.
    const pixman_gradient_stop_t stops[2] = {
        {pixman_double_to_fixed(0), {uint16_t(20 * 257), uint16_t(40 * 257), uint16_t(200 * 257), 0xFFFF}},
        {pixman_double_to_fixed(1), {0, 0, 0, 0}}};
    const pixman_point_fixed_t p1{pixman_double_to_fixed(kFrom.X), pixman_double_to_fixed(kFrom.Y)};
    const pixman_point_fixed_t p2{pixman_double_to_fixed(kTo.X), pixman_double_to_fixed(kTo.Y)};
    const double radius = std::hypot(kTo.X - kFrom.X, kTo.Y - kFrom.Y);
    pixman_image_t* gradient =
        kind == GradientKind::Linear
            ? pixman_image_create_linear_gradient(&p1, &p2, stops, 2)
            : pixman_image_create_radial_gradient(&p1, &p1, 0, pixman_double_to_fixed(radius), stops, 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, gradient, mask, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pixman_image_unref(gradient);
    pixman_image_unref(mask);
    pixman_image_unref(target);
}

void BM_GradientLinear(benchmark::State& state) { OrmoliteGradient(state, GradientKind::Linear); }
void BM_GradientRadial(benchmark::State& state) { OrmoliteGradient(state, GradientKind::Radial); }
void BM_PixmanGradientLinear(benchmark::State& state) { PixmanGradient(state, GradientKind::Linear); }
void BM_PixmanGradientRadial(benchmark::State& state) { PixmanGradient(state, GradientKind::Radial); }

BENCHMARK(BM_GradientLinear)->ArgName("Threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanGradientLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradientRadial)->ArgName("Threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanGradientRadial)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
