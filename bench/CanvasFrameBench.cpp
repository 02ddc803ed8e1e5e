// The canvas view's frame (CanvasView::Render: background, checkerboard, the document, the overlays) of a
// document holding one 10000 x 10000 layer in a 1280 x 800 view, fitted and at 100 %, on the software
// backend. The pyramid level a frame samples is made before timing. The counters report the level, the
// view's pixels and the source pixels a frame reads; the run fails when a frame reads more than 4 x the
// view's pixels. (The same frame on the Direct2D backend: bench/windows/WindowFrameBench.cpp.)
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"
#include "bench/CanvasBenchSupport.h"
#include "core/model/LayerTransform.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "tests/FakeGlyphSource.h"

namespace ormolite {
namespace {

using shell::bench::QuietPlatform;

using shell::CanvasView;

class NoPainter final : public shell::IOverlayPainter {
public:
    void Paint(const shell::OverlayList& list) override { benchmark::DoNotOptimize(list.Items.data()); }
};

void BM_CanvasFrame(benchmark::State& state) {
    constexpr int kSide = 10000, kViewW = 1280, kViewH = 800;
    const bool actualPixels = state.range(0) == 1;
    PixelBufferRef image = bench::Ramps(kSide);
    CanvasDocument doc;
    doc.Width = doc.Height = kSide;
    doc.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(bench::Placed(image.Detach(), 0, 0))});

    testing::FakeGlyphSource glyphs;
    QuietPlatform platform;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    view.Resize(kViewW, kViewH, 1);
    view.Open(std::make_shared<const CanvasDocument>(std::move(doc)), std::nullopt, std::nullopt, false);
    if (actualPixels) view.ActualPixels();
    NoPainter painter;
    std::unique_ptr<IRenderSurface> surface = view.Backend().CreateSurface(kViewW, kViewH);
    view.Render(painter, surface.get());  // makes the level
    const CanvasDocument& shown = *view.Document();
    const LayerTransform drawn = view.Projection(shown).Apply(shown.Layers[0]->Transform);
    const double read = double(view.Viewport().PixelsToRead(shown.Size()));
    const double viewPixels = double(kViewW) * kViewH;
    for (auto _ : state) {
        surface->Clear();
        view.Render(painter, surface.get());
        benchmark::ClobberMemory();
    }
    state.counters["zoom"] = view.Viewport().Zoom;
    state.counters["level"] = LayerGeometry::LevelFor(drawn, kSide);
    state.counters["view_pixels"] = viewPixels;
    state.counters["pixels_read"] = read;
    state.counters["read_per_view_pixel"] = read / viewPixels;
    if (read > 4 * viewPixels) state.SkipWithError("a frame reads more than 4 x the view's pixels");
    surface->Dispose();
    view.Dispose();
}
// 0: fitted; 1: at 100 %.
BENCHMARK(BM_CanvasFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
