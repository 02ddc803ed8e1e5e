// The layer renderer end to end. (The 20-layer document render beside pixman is DocumentRenderBench.)
//
// DrawViewFit: LayerOrmolite::DrawView of a document holding one 10000 x 10000 layer into a 1280 x 800
// view at fit zoom. The pyramid level a frame samples is made before timing (the first frame's cost);
// the counters report the view's pixels, the pixels of the level read per frame and their ratio, which
// must stay at most 4: a frame at fit zoom never reads the full-size image. The run fails otherwise.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {
namespace {

using bench::Placed;

void BM_DrawViewFit(benchmark::State& state) {
    constexpr int kSide = 10000, kViewW = 1280, kViewH = 800;
    PixelBufferRef image = bench::Ramps(kSide);
    CanvasDocument doc;
    doc.Width = doc.Height = kSide;
    doc.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(Placed(image.Get(), 0, 0))});
    const CanvasViewport viewport = CanvasViewport{}.WithViewSize({kViewW, kViewH}).Fit(doc.Size());

    SoftwareRenderBackend backend;
    SoftwareRenderBackend::Surface view(kViewW, kViewH, backend.Pyramid());
    LayerOrmolite::DrawView(doc, viewport, view, backend, std::nullopt, {0, 0}, std::nullopt);  // makes the level
    const CanvasProjection projection = viewport.DeviceProjection(doc.Size());
    const LayerTransform drawn = projection.Apply(doc.Layers[0]->Transform);
    const int32_t level = LayerGeometry::LevelFor(drawn, kSide);
    const auto [levelBuffer, used] = backend.Pyramid().Reduced(image.Get(), level);
    const double read = double(levelBuffer->Width()) * levelBuffer->Height();
    const double viewPixels = double(kViewW) * kViewH;
    for (auto _ : state) {
        view.Clear();
        LayerOrmolite::DrawView(doc, viewport, view, backend, std::nullopt, {0, 0}, std::nullopt);
        benchmark::ClobberMemory();
    }
    state.counters["zoom"] = viewport.Zoom;
    state.counters["level"] = used;
    state.counters["view_pixels"] = viewPixels;
    state.counters["pixels_read"] = read;
    state.counters["read_per_view_pixel"] = read / viewPixels;
    if (read > 4 * viewPixels) state.SkipWithError("a frame at fit zoom reads more than 4 x the view's pixels");
    view.Dispose();
    backend.Dispose();
}
BENCHMARK(BM_DrawViewFit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
