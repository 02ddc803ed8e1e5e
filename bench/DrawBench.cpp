// SoftwareRenderBackend::Surface::Draw of one 4096 x 4096 opaque layer onto an opaque surface of the
// same size, beside pixman_image_composite32 of the same pixels in the same run, so the ratio can be read
// off directly.
//
// Each case runs on one thread (SetParallelism(1), as pixman does) and with the default pool
// (_Parallel, real time). The surface is restored from a pristine copy before each iteration, outside
// the timing. The layer is opaque with random colours, the backdrop a random opaque image; the mask is
// a random coverage plane stretched over the layer's box.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/base/ParallelFor.h"
#include "bench/PixmanScene.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

PixelBufferRef RandomOpaque(uint32_t seed) {
    PixelBufferRef b = PixelBuffer::Allocate(kSide, kSide);
    std::mt19937 rng(seed);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = b->Row(y).data();
        for (int x = 0; x < kSide; ++x) {
            const uint32_t v = rng();
            row[x * 4 + 0] = uint8_t(v);
            row[x * 4 + 1] = uint8_t(v >> 8);
            row[x * 4 + 2] = uint8_t(v >> 16);
            row[x * 4 + 3] = 255;
        }
    }
    return b;
}

// The layer, the backdrop and the mask are random opaque images.
struct Scene : bench::PixmanScene {
    Scene() : PixmanScene(kSide, RandomOpaque(2), RandomOpaque(3)) {}
    PixelBufferRef layer = RandomOpaque(1);
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

enum class Variant { Plain, Rotated, Masked };

void Draw(benchmark::State& state, LayerBlendMode mode, Variant variant, bool parallel) {
    Scene& scene = Shared();
    LayerDraw draw;
    draw.Source = std::make_shared<BufferSource>(scene.layer, true);
    LayerTransform placement;
    placement.Origin = {0, 0};
    placement.Size = {double(kSide), double(kSide)};
    placement.Sampling = LayerSampling::Smooth;
    if (variant == Variant::Rotated) placement.Rotation = 30;
    draw.Placement = placement;
    draw.Blend = mode;
    if (variant == Variant::Masked) draw.Mask = scene.Mask;
    SetParallelism(parallel ? 0 : 1);
    bench::DrawEachIteration(state, scene, draw);
    SetParallelism(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Pixman(benchmark::State& state, pixman_op_t op, bool masked) {
    Scene& scene = Shared();
    bench::PixmanEachIteration(state, scene, scene.layer, op, masked);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

using M = LayerBlendMode;
BENCHMARK_CAPTURE(Draw, Normal, M::Normal, Variant::Plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Normal_Parallel, M::Normal, Variant::Plain, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pixman, OVER, PIXMAN_OP_OVER, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Multiply, M::Multiply, Variant::Plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Multiply_Parallel, M::Multiply, Variant::Plain, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pixman, MULTIPLY, PIXMAN_OP_MULTIPLY, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Normal_Rotated_Smooth, M::Normal, Variant::Rotated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Normal_Rotated_Smooth_Parallel, M::Normal, Variant::Rotated, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Draw, Multiply_Rotated_Smooth, M::Multiply, Variant::Rotated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Multiply_Rotated_Smooth_Parallel, M::Multiply, Variant::Rotated, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Draw, Normal_Masked, M::Normal, Variant::Masked, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, Normal_Masked_Parallel, M::Normal, Variant::Masked, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pixman, OVER_Masked, PIXMAN_OP_OVER, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
