// Mesh warp and liquify on a 4096 x 4096 layer, at 1, 2, 4 and all threads (the results are the same
// bytes at any count; only the time changes). The liquify preview update is what a frame pays after one
// dab: the field's change re-rendered in place in the reduced preview of a 1280 x 800 view.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/WarpMesh.h"

namespace ormolite {
namespace {

constexpr int Side = 4096;

LayerTransform Square() { return LayerTransform{{0, 0}, {double(Side), double(Side)}, 0, false, false, LayerSampling::High}; }

void ThreadArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("threads");
    for (int64_t threads : {1, 2, 4, 0}) b->Arg(threads);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

const PixelBufferRef& Image() {
    static PixelBufferRef image = bench::PhotoLike(Side, Side);
    return image;
}

void BM_MeshWarp4096(benchmark::State& state) {
    SetParallelism(int(state.range(0)));
    ImageLayer layer;
    layer.Image = Image().Get();
    layer.Transform = Square();
    const WarpMesh mesh = WarpMesh::Preset(layer.Transform, TextWarp{TextWarpStyle::Bulge, 40, 0, 0});
    for (auto _ : state) {
        std::optional<ImageLayer> warped = WarpMesh::Warp(layer, mesh);
        benchmark::DoNotOptimize(warped);
        if (warped) warped->Image->Release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
    SetParallelism(0);
}
BENCHMARK(BM_MeshWarp4096)->Apply(ThreadArgs);

void BM_LiquifyDabRadius200(benchmark::State& state) {
    SetParallelism(int(state.range(0)));
    LiquifyField field(Side, Side);
    field.BeginStroke();
    double x = 1000;
    for (auto _ : state) {
        field.Dab(LiquifyTool::Forward, {x, 2048}, 200, 0.5, {50, 0}, false);
        x = x < 3000 ? x + 50 : 1000;
    }
    field.EndStroke();
    SetParallelism(0);
}
BENCHMARK(BM_LiquifyDabRadius200)->Apply(ThreadArgs);

// A dab over most of the image (about 500,000 nodes): the size at which the rows run in parallel.
void BM_LiquifyDabRadius2000(benchmark::State& state) {
    SetParallelism(int(state.range(0)));
    LiquifyField field(Side, Side);
    field.BeginStroke();
    double x = 1900;
    for (auto _ : state) {
        field.Dab(LiquifyTool::Twirl, {x, 2048}, 2000, 0.5, {0, 0}, false);
        x = x < 2200 ? x + 50 : 1900;
    }
    field.EndStroke();
    SetParallelism(0);
}
BENCHMARK(BM_LiquifyDabRadius2000)->Apply(ThreadArgs);

// One dab and the preview frame after it, at 25 % (pyramid level 2) and 100 % zoom in a 1280 x 800 view.
void BM_LiquifyPreviewAfterDab(benchmark::State& state) {
    SetParallelism(int(state.range(0)));
    const double zoom = state.range(1) / 100.0;
    ImageLayer layer;
    layer.Image = Image().Get();
    layer.Transform = Square();
    LiquifyField field(Side, Side);
    LiquifyPreview preview(layer);
    const CanvasProjection projection{zoom, {640 - 2048 * zoom, 400 - 2048 * zoom}};
    preview.Frame(field, projection, 1280, 800);
    double x = 1700;
    for (auto _ : state) {
        field.Dab(LiquifyTool::Forward, {x, 2048}, 200, 0.5, {50, 0}, false);
        benchmark::DoNotOptimize(preview.Frame(field, projection, 1280, 800));
        x = x < 2400 ? x + 50 : 1700;
    }
    preview.Dispose();
    SetParallelism(0);
}
BENCHMARK(BM_LiquifyPreviewAfterDab)
    ->ArgNames({"threads", "zoomPercent"})
    ->Args({1, 25})
    ->Args({0, 25})
    ->Args({1, 100})
    ->Args({0, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LiquifyApply4096(benchmark::State& state) {
    SetParallelism(int(state.range(0)));
    ImageLayer layer;
    layer.Image = Image().Get();
    layer.Transform = Square();
    LiquifyField field(Side, Side);
    field.Dab(LiquifyTool::Twirl, {2048, 2048}, 1500, 1, {0, 0}, false);
    for (auto _ : state) {
        ImageLayer applied = field.Apply(layer);
        benchmark::DoNotOptimize(applied);
        applied.Image->Release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
    SetParallelism(0);
}
BENCHMARK(BM_LiquifyApply4096)->Apply(ThreadArgs);

}  // namespace
}  // namespace ormolite
