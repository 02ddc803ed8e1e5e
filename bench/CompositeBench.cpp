// Blending::Composite over a 4096 x 4096 pair of layers, beside pixman_image_composite32 with the PDF
// operator of the same mode on the same bytes, in one run so the ratio can be read off directly.
//
// Both sides run on one thread over every pixel at full coverage (pixman has no parallel path); the
// ParallelRows variants show what the row loop gains from ParallelFor. The target is restored from a
// pristine copy before each iteration, outside the timing. Pixels are valid premultiplied values with
// a realistic mix: a quarter opaque, a few transparent, the rest random alpha.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/render/Blending.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

struct Layers {
    std::vector<uint8_t> source, pristine, target;
    Layers() : source(kBytes), pristine(kBytes), target(kBytes) {
        std::mt19937 rng(42);
        for (std::vector<uint8_t>* layer : {&source, &pristine}) {
            for (size_t i = 0; i < kBytes; i += 4) {
                uint32_t pick = rng() % 8;
                int a = pick < 2 ? 255 : (pick == 2 ? 0 : int(rng() % 256));
                (*layer)[i + 3] = uint8_t(a);
                for (int c = 0; c < 3; ++c) (*layer)[i + c] = uint8_t(a == 0 ? 0 : rng() % (a + 1));
            }
        }
    }
    void Reset() { std::memcpy(target.data(), pristine.data(), kBytes); }
};

Layers& Shared() {
    static Layers layers;
    return layers;
}

void Ormolite(benchmark::State& state, LayerBlendMode mode, bool parallel) {
    Layers& layers = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        layers.Reset();
        state.ResumeTiming();
        uint8_t* target = layers.target.data();
        const uint8_t* source = layers.source.data();
        if (parallel) {
            ParallelFor(0, kSide, [&](int64_t y) {
                Blending::CompositeRow(mode, target + y * kSide * 4, source + y * kSide * 4, kSide, 1.0);
            });
        } else {
            for (int y = 0; y < kSide; ++y)
                Blending::CompositeRow(mode, target + size_t(y) * kSide * 4, source + size_t(y) * kSide * 4, kSide, 1.0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Pixman(benchmark::State& state, pixman_op_t op) {
    Layers& layers = Shared();
    // a8b8g8r8 is R, G, B, A in memory on a little-endian machine: the same pixels with the same meaning.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide,
                                                   reinterpret_cast<uint32_t*>(layers.source.data()), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide,
                                                   reinterpret_cast<uint32_t*>(layers.target.data()), kSide * 4);
    for (auto _ : state) {
        state.PauseTiming();
        layers.Reset();
        state.ResumeTiming();
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

BENCHMARK_CAPTURE(Ormolite, Normal, LayerBlendMode::Normal, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, Normal_OVER, PIXMAN_OP_OVER)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ormolite, Multiply, LayerBlendMode::Multiply, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, Multiply, PIXMAN_OP_MULTIPLY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ormolite, Hue, LayerBlendMode::Hue, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, Hue, PIXMAN_OP_HSL_HUE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ormolite, Normal_ParallelRows, LayerBlendMode::Normal, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ormolite, Multiply_ParallelRows, LayerBlendMode::Multiply, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ormolite, Hue_ParallelRows, LayerBlendMode::Hue, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
