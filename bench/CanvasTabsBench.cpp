// Switching between two tabs of 10,000 x 10,000 documents and running a layer command on each: the view
// shares documents, histories and buffers between tabs and steps, so a round costs no pixel. The
// counters report the buffers made and the pixel bytes that came or went per round (both 0).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/CanvasBenchSupport.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {
namespace {

using bench::QuietPlatform;
using bench::NoGlyphs;

CanvasDocumentPtr Large() {
    ImageLayer layer;
    layer.Name = "Large";
    layer.Transform = LayerTransform{Point{0, 0}, Size{10000, 10000}};
    layer.Image = PixelBuffer::Allocate(10000, 10000).Detach();  // never written: the pages stay untouched
    CanvasDocument document;
    document.Width = 10000;
    document.Height = 10000;
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(std::move(layer))};
    return std::make_shared<const CanvasDocument>(std::move(document));
}

uint64_t NextSerial() { return PixelBuffer::Allocate(1, 1)->SerialNumber(); }

void BM_CanvasSwitchLargeTabs(benchmark::State& state) {
    QuietPlatform platform;
    NoGlyphs glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    view.Resize(1280, 800, 1);
    view.Open(Large(), std::nullopt, "first", false);
    view.Open(Large(), std::nullopt, "second", false);
    const int64_t bytes = PixelBuffer::LiveBytes();
    const uint64_t serial = NextSerial();
    int64_t rounds = 0;
    for (auto _ : state) {
        view.SwitchTo(0);
        view.ToggleVisibility();
        view.SwitchTo(1);
        view.ToggleVisibility();
        ++rounds;
    }
    // One probe buffer is made by each NextSerial call; the rest would be copies.
    state.counters["buffers_made_per_round"] = double(NextSerial() - serial - 1) / double(rounds);
    state.counters["bytes_changed_per_round"] = double(PixelBuffer::LiveBytes() - bytes) / double(rounds);
}
BENCHMARK(BM_CanvasSwitchLargeTabs);

}  // namespace
}  // namespace ormolite::shell
