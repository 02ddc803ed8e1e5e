// Appending a point to a brush stroke through the canvas view (a pointer move while the Brush tool
// paints), on a 1024 x 1024 layer and on a 10,000 x 10,000 layer, over the same area. A stroke works on
// the tiles it touches and the view makes no document per move, so the large layer should cost about
// what the small one does: the goal is at most max(0.5 ms, 4x the small layer's figure).
//
// Each iteration is one pointer move 3 pixels along a circle; every 2,000 moves the stroke is released
// and a new one pressed, outside the timing, so no stroke grows without end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "bench/CanvasBenchSupport.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {
namespace {

using bench::QuietPlatform;
using bench::NoGlyphs;

CanvasDocumentPtr Square(int32_t side) {
    ImageLayer layer;
    layer.Name = "Layer";
    layer.Transform = LayerTransform{Point{0, 0}, Size{double(side), double(side)}};
    layer.Image = PixelBuffer::Allocate(side, side).Detach();
    CanvasDocument document;
    document.Width = side;
    document.Height = side;
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(std::move(layer))};
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// A point on a circle of radius 300 about (512, 512), 3 pixels of arc apart.
Point OnCircle(int64_t i) {
    const double angle = double(i) * 3.0 / 300.0;
    return {512 + 300 * std::cos(angle), 512 + 300 * std::sin(angle)};
}

void BM_CanvasStrokeAppend(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    QuietPlatform platform;
    NoGlyphs glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    view.Resize(1280, 800, 1);
    view.Open(Square(side), std::nullopt, "bench", false);
    view.ActualPixels();
    view.SetTool(CanvasTool::Brush);
    view.ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(40).WithHardness(0.5); });
    const Size size = view.Document()->Size();
    const auto viewAt = [&](int64_t i) { return view.Viewport().ViewPoint(OnCircle(i), size); };
    int64_t i = 0;
    view.PointerDown(viewAt(i), false, false);
    for (auto _ : state) {
        ++i;
        view.PointerMoved(viewAt(i), false, false, false);
        if (i % 2000 == 0) {
            state.PauseTiming();
            view.PointerUp();
            view.PointerDown(viewAt(i), false, false);
            state.ResumeTiming();
        }
    }
    view.PointerUp();
    state.SetLabel(std::to_string(side) + " x " + std::to_string(side));
}
BENCHMARK(BM_CanvasStrokeAppend)->Arg(1024)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormolite::shell
