// The document render beside pixman, one thread each, on the same CPUs when run through
// bench/pixman_compare.sh (which takes medians of interleaved repetitions).
//
// Render2048: LayerOrmolite::Render of a 2048 x 2048 document of 20 layers: an opaque backdrop, normal,
// multiply and screen layers, a clipping group (a base and two members), a masked folder of three layers
// and one layer with a drop shadow and a stroke. Run on one thread (SetParallelism(1)) and with the
// default pool (_Parallel, real time, labelled as all threads: it has no pixman counterpart, pixman has
// no parallel path). The effect images are built once before timing, as the canvas reuses them frame
// after frame from the effect cache; both sides composite into a target that is already in memory.
//
// Render2048_Pixman composites the same layers' images with pixman on one thread, in sequence, each at
// its place and opacity: /AllOver with every layer OVER, the floor the one-thread render is read
// against, and /PerMode with its own blend mode beside it (pixman's Multiply, Screen and Overlay take its
// generic path, which is slower than its OVER and flatters a comparison). Both leave out what pixman has
// no notion of (the clipping group's alpha, the folder's mask, the effects), so the renderer's work is
// strictly more.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/RenderScene2048.h"
#include "core/base/ParallelFor.h"
#include "core/render/EffectRendering.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"

namespace ormolite {
namespace {

using bench::Placed;
using bench::Scene2048;
using bench::Shared2048;
using testing::PatternImage;

void RunRender(benchmark::State& state, int threads) {
    Scene2048& scene = Shared2048();
    SetParallelism(threads);
    SoftwareRenderBackend backend;
    LayerOrmolite::Render(scene.doc, backend).Reset();  // builds the effect images
    for (auto _ : state) {
        PixelBufferRef out = LayerOrmolite::Render(scene.doc, backend);
        benchmark::DoNotOptimize(out->Data());
    }
    SetParallelism(0);
    state.counters["layers"] = double(scene.doc.Layers.Count() - 1);  // the folder is no layer
    state.counters["MPix/s"] = benchmark::Counter(double(scene.doc.Width) * scene.doc.Height * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_Render2048(benchmark::State& state) { RunRender(state, 1); }
void BM_Render2048_Parallel(benchmark::State& state) { RunRender(state, 0); }
BENCHMARK(BM_Render2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render2048_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages the program touched for the first time so far (first-touch faults are part of a render's cost).
double PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// One render after the program sat idle, as a person's frame or an assistant's render comes: the
// workers have gone to sleep and their cores may have dropped into idle states. Each iteration sleeps
// (untimed) and then times one render by the clock. Arguments: threads (at most the machine's), idle
// milliseconds. Read /threads:8 against /threads:1 at the same idle for the speed-up of one render; on a
// shared machine read the median_ms counter, which a preempted render or two does not move.
void BM_Render2048_AfterIdle(benchmark::State& state) {
    Scene2048& scene = Shared2048();
    const auto idle = std::chrono::milliseconds(state.range(1));
    SetParallelism(int(state.range(0)));
    SoftwareRenderBackend backend;
    LayerOrmolite::Render(scene.doc, backend).Reset();  // builds the effect images
    std::vector<double> times;
    double faults = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(idle);
        const double faultsBefore = PageFaults();
        const auto start = std::chrono::steady_clock::now();
        PixelBufferRef out = LayerOrmolite::Render(scene.doc, backend);
        const auto stop = std::chrono::steady_clock::now();
        faults += PageFaults() - faultsBefore;
        benchmark::DoNotOptimize(out->Data());
        out.Reset();
        times.push_back(std::chrono::duration<double>(stop - start).count());
        state.SetIterationTime(times.back());
    }
    SetParallelism(0);
    std::sort(times.begin(), times.end());
    if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Render2048_AfterIdle)
    ->ArgNames({"threads", "idle_ms"})
    ->ArgsProduct({{1, 8}, {30, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

pixman_op_t PixmanOp(LayerBlendMode mode) {
    switch (mode) {
        case LayerBlendMode::Multiply: return PIXMAN_OP_MULTIPLY;
        case LayerBlendMode::Screen: return PIXMAN_OP_SCREEN;
        case LayerBlendMode::Overlay: return PIXMAN_OP_OVERLAY;
        default: return PIXMAN_OP_OVER;
    }
}

void BM_Render2048_Pixman(benchmark::State& state, bool allOver) {
    Scene2048& scene = Shared2048();
    const int32_t side = scene.doc.Width;
    PixelBufferRef target = PixelBuffer::Allocate(side, side);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, side, side,
                                                   reinterpret_cast<uint32_t*>(target->Data()), target->Stride());
    struct Step {
        pixman_image_t* Source;
        pixman_image_t* Mask;
        pixman_op_t Op;
        int32_t X, Y, Width, Height;
    };
    std::vector<Step> steps;
    for (const ImageLayerPtr& layer : scene.doc.Layers) {
        if (layer->IsGroup || !layer->Image) continue;
        const PixelBufferPtr& image = layer->Image;
        image->EnsureMaterialized();
        Step step{pixman_image_create_bits(PIXMAN_a8b8g8r8, image->Width(), image->Height(),
                                           reinterpret_cast<uint32_t*>(image->Data()), image->Stride()),
                  nullptr, allOver ? PIXMAN_OP_OVER : PixmanOp(layer->BlendMode), int32_t(layer->Transform.Origin.X),
                  int32_t(layer->Transform.Origin.Y), image->Width(), image->Height()};
        if (layer->Opacity < 1) {
            const pixman_color_t level{0, 0, 0, uint16_t(layer->Opacity * 65535)};
            step.Mask = pixman_image_create_solid_fill(&level);
        }
        steps.push_back(step);
    }
    for (auto _ : state) {
        std::memset(target->Data(), 0, size_t(target->Stride()) * size_t(side));
        for (const Step& s : steps)
            pixman_image_composite32(s.Op, s.Source, s.Mask, dst, 0, 0, 0, 0, s.X, s.Y, s.Width, s.Height);
        benchmark::ClobberMemory();
    }
    for (const Step& s : steps) {
        pixman_image_unref(s.Source);
        if (s.Mask) pixman_image_unref(s.Mask);
    }
    pixman_image_unref(dst);
    state.counters["layers"] = double(steps.size());
}
BENCHMARK_CAPTURE(BM_Render2048_Pixman, PerMode, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render2048_Pixman, AllOver, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
