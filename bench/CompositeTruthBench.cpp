// The software backend against pixman on the cases that matter, in one run and on one thread each
// (SetParallelism(1), as pixman runs): 4096 x 4096 premultiplied layers with photo-like colours and
// varying alpha (about 13 % transparent, 13 % opaque, the rest partial) over a backdrop of the same kind,
// drawn 1:1. Beside them: a layer whose size is not a power of two (4000 x 4000 and 3840 x 2160, drawn
// 1:1), opacity below 1 and a mask, and the bandwidth ceiling, a plain pass that reads two buffers and
// writes one (what any composite of two images must at least move). The target is restored from a
// pristine copy before each iteration, outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base/ParallelFor.h"
#include "bench/PixmanScene.h"
#include "core/render/SoftwareBackend.h"
#include "core/render/SoftwareComposite.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

// Smooth colour fields with noise, alpha in three kinds: 0, 255 or partial, in patches of a few pixels.
PixelBufferRef PhotoLike(int w, int h, uint32_t seed) {
    PixelBufferRef b = PixelBuffer::Allocate(w, h);
    std::mt19937 rng(seed);
    std::vector<uint8_t> alphaOfCell(size_t((w + 7) / 8) * size_t((h + 7) / 8));
    for (uint8_t& a : alphaOfCell) {
        const uint32_t pick = rng() % 100;
        a = pick < 13 ? 0 : pick < 26 ? 255 : uint8_t(1 + rng() % 254);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b->Row(y).data();
        for (int x = 0; x < w; ++x) {
            uint32_t a = alphaOfCell[size_t(y / 8) * size_t((w + 7) / 8) + size_t(x / 8)];
            if (a != 0 && a != 255) a = std::clamp<int>(int(a) + int(rng() % 9) - 4, 1, 254);
            const uint32_t noise = rng();
            const uint32_t r = (x * 255 / w + (noise & 15)) & 255, g = (y * 255 / h + ((noise >> 4) & 15)) & 255,
                           bl = ((x + y) * 127 / (w + h) + ((noise >> 8) & 31)) & 255;
            row[x * 4 + 0] = uint8_t((r * a + 127) / 255);
            row[x * 4 + 1] = uint8_t((g * a + 127) / 255);
            row[x * 4 + 2] = uint8_t((bl * a + 127) / 255);
            row[x * 4 + 3] = uint8_t(a);
        }
    }
    return b;
}

PixelBufferRef Opaque(int w, int h, uint32_t seed) {
    PixelBufferRef b = PhotoLike(w, h, seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b->Row(y).data();
        for (int x = 0; x < w; ++x)
            if (row[x * 4 + 3] != 255) row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = 255;
    }
    return b;
}

// The varying layer, the backdrop and the mask are 4096 x 4096.
struct Scene : bench::PixmanScene {
    Scene() : PixmanScene(kSide, PhotoLike(kSide, kSide, 2), PhotoLike(kSide, kSide, 7)) {}
    PixelBufferRef layer = PhotoLike(kSide, kSide, 1);
    PixelBufferRef opaque = Opaque(kSide, kSide, 3);
    PixelBufferRef odd = Opaque(4000, 4000, 4);
    PixelBufferRef uhd = Opaque(3840, 2160, 5);
    PixelBufferRef oddVarying = PhotoLike(4000, 4000, 6);
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

enum class Layer { Varying, Opaque, Odd, Uhd, OddVarying };

const PixelBufferPtr& LayerOf(Scene& s, Layer which) {
    switch (which) {
        case Layer::Opaque: return s.opaque;
        case Layer::Odd: return s.odd;
        case Layer::Uhd: return s.uhd;
        case Layer::OddVarying: return s.oddVarying;
        default: return s.layer;
    }
}

void Ours(benchmark::State& state, LayerBlendMode mode, Layer which, double opacity, bool masked) {
    Scene& scene = Shared();
    const PixelBufferPtr& image = LayerOf(scene, which);
    LayerDraw draw;
    draw.Source = std::make_shared<BufferSource>(image, true);
    draw.Placement = LayerTransform{{0, 0}, {double(image->Width()), double(image->Height())}};
    draw.Placement.Sampling = LayerSampling::Smooth;
    draw.Blend = mode;
    draw.Opacity = opacity;
    if (masked) draw.Mask = scene.Mask;
    SetParallelism(1);
    bench::DrawEachIteration(state, scene, draw);
    SetParallelism(0);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(image->Width()) * image->Height(),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void Pixman_(benchmark::State& state, pixman_op_t op, Layer which, double opacity, bool masked) {
    Scene& scene = Shared();
    const PixelBufferPtr& image = LayerOf(scene, which);
    bench::PixmanEachIteration(state, scene, image, op, masked, opacity);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(image->Width()) * image->Height(),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// The ceiling: read two 4096 x 4096 buffers and write one, byte-wise OR, as plain as a loop can be.
void Bandwidth(benchmark::State& state) {
    Scene& scene = Shared();
    PixelBuffer& target = *scene.Surface.Pixels();
    const PixelBuffer& a = *scene.layer;
    const PixelBuffer& b = *scene.Backdrop;
    const size_t bytes = size_t(target.Stride()) * kSide;
    scene.Reset();  // the target's pages are touched before the timing
    for (auto _ : state) {
        const uint64_t* pa = reinterpret_cast<const uint64_t*>(a.Data());
        const uint64_t* pb = reinterpret_cast<const uint64_t*>(b.Data());
        uint64_t* out = reinterpret_cast<uint64_t*>(target.Data());
        for (size_t i = 0; i < bytes / 8; ++i) out[i] = pa[i] | pb[i];
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}

using M = LayerBlendMode;
#define ORMOLITE_PAIR(name, mode, op, layer, opacity, masked)                                            \
    BENCHMARK_CAPTURE(Ours, name, mode, layer, opacity, masked)->Unit(benchmark::kMillisecond);          \
    BENCHMARK_CAPTURE(Pixman_, name, op, layer, opacity, masked)->Unit(benchmark::kMillisecond);

BENCHMARK(Bandwidth)->Unit(benchmark::kMillisecond);
ORMOLITE_PAIR(Normal_Varying, M::Normal, PIXMAN_OP_OVER, Layer::Varying, 1.0, false)
ORMOLITE_PAIR(Multiply_Varying, M::Multiply, PIXMAN_OP_MULTIPLY, Layer::Varying, 1.0, false)
ORMOLITE_PAIR(Screen_Varying, M::Screen, PIXMAN_OP_SCREEN, Layer::Varying, 1.0, false)
ORMOLITE_PAIR(Hue_Varying, M::Hue, PIXMAN_OP_HSL_HUE, Layer::Varying, 1.0, false)
ORMOLITE_PAIR(Normal_Opaque4096, M::Normal, PIXMAN_OP_OVER, Layer::Opaque, 1.0, false)
ORMOLITE_PAIR(Normal_Opaque4000, M::Normal, PIXMAN_OP_OVER, Layer::Odd, 1.0, false)
ORMOLITE_PAIR(Normal_Opaque3840x2160, M::Normal, PIXMAN_OP_OVER, Layer::Uhd, 1.0, false)
ORMOLITE_PAIR(Normal_Varying4000, M::Normal, PIXMAN_OP_OVER, Layer::OddVarying, 1.0, false)
ORMOLITE_PAIR(Normal_Varying_Opacity60, M::Normal, PIXMAN_OP_OVER, Layer::Varying, 0.6, false)
ORMOLITE_PAIR(Normal_Varying_Masked, M::Normal, PIXMAN_OP_OVER, Layer::Varying, 1.0, true)
// An opaque layer at half opacity lands every colour exactly on a rounding half.
ORMOLITE_PAIR(Normal_Opaque_Opacity50, M::Normal, PIXMAN_OP_OVER, Layer::Opaque, 0.5, false)

// Each path Normal below full coverage, Multiply or Screen can take, on its own over the varying layer,
// row by row as a 1:1 draw hands them its samples, over the backdrop or over an opaque one: what the
// dispatch among them is read against (a wide path is to be no slower than the narrow one on any of
// them). Named <kind>/<path>/<opacity in percent>[/OverOpaque]; not paired with pixman.
void SpanPath(benchmark::State& state, SoftwareComposite::SpanFunction span, double opacity, bool overOpaque) {
    Scene& scene = Shared();
    PixelBuffer& layer = *scene.layer;
    layer.EnsureMaterialized();
    for (auto _ : state) {
        state.PauseTiming();
        if (overOpaque) {
            scene.Surface.Write(scene.opaque);
        } else {
            scene.Reset();
        }
        PixelBuffer& target = *scene.Surface.Pixels();
        target.EnsureMaterialized();
        state.ResumeTiming();
        for (int y = 0; y < kSide; ++y)
            span(target.Data() + size_t(y) * size_t(target.Stride()), layer.Data() + size_t(y) * size_t(layer.Stride()),
                 nullptr, opacity, kSide, true);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}

void RegisterSpanPaths(const std::string& kind, const std::vector<SoftwareComposite::SpanPath>& paths,
                       std::initializer_list<int> percents) {
    for (const SoftwareComposite::SpanPath& path : paths)
        for (const int percent : percents)
            for (const bool overOpaque : {false, true})
                benchmark::RegisterBenchmark(
                    (kind + "/" + path.Name + "/" + std::to_string(percent) + (overOpaque ? "/OverOpaque" : "")).c_str(),
                    SpanPath, path.Function, percent / 100.0, overOpaque)
                    ->Unit(benchmark::kMillisecond);
}

const bool kSpanPaths = [] {
    RegisterSpanPaths("NormalPath", SoftwareComposite::NormalCoveragePaths(), {60, 50, 90});
    RegisterSpanPaths("MultiplyPath", SoftwareComposite::SeparablePaths(LayerBlendMode::Multiply), {100, 60});
    RegisterSpanPaths("ScreenPath", SoftwareComposite::SeparablePaths(LayerBlendMode::Screen), {100, 60});
    return true;
}();

}  // namespace
}  // namespace ormolite
