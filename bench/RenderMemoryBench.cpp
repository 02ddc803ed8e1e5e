// Peak memory of rendering a 100-megapixel document (10,000 x 10,000: a full-size backdrop, a layer
// over part of it and a folder of two layers), beyond what the document held before the render, per
// byte of the rendered pixels (400,000,000). The result itself is 1; what the renderer holds beside it
// (surfaces, copies) is the rest. Peak resident memory is read from /proc (VmHWM, reset through
// clear_refs before each render), so pixel memory counts whichever allocator made it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {
namespace {

// Kilobytes of the named line of /proc/self/status ("VmHWM", "VmRSS"), or -1 where there is none.
int64_t StatusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stoll(line.substr(name.size() + 1));
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

PixelBufferRef Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    PixelBufferRef image = PixelBuffer::Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image->Row(y).data();
        for (int32_t x = 0; x < w; ++x) {
            row[x * 4 + 0] = r;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = b;
            row[x * 4 + 3] = a;
        }
    }
    return image;
}

ImageLayer Placed(const PixelBufferPtr& image, double x, double y) {
    ImageLayer layer;
    layer.Image = image;
    layer.Transform = LayerTransform{{x, y}, {double(image->Width()), double(image->Height())}};
    return layer;
}

void BM_RenderPeakMemory100MP(benchmark::State& state) {
    constexpr int32_t kSide = 10000;
    PixelBufferSet buffers;
    std::vector<ImageLayer> layers;
    layers.push_back(Placed(buffers.Add(Solid(kSide, kSide, 30, 60, 90, 255)), 0, 0));
    layers.push_back(Placed(buffers.Add(Solid(3000, 2000, 100, 50, 25, 128)), 1000, 1000).WithBlendMode(LayerBlendMode::Multiply));
    ImageLayer folder;
    folder.IsGroup = true;
    folder.Opacity = 0.8;  // a folder that is not passed through composites on its own surface
    folder.Transform = LayerTransform{{0, 0}, {double(kSide), double(kSide)}};
    layers.push_back(folder);
    layers.push_back(Placed(buffers.Add(Solid(2000, 2000, 200, 0, 0, 255)), 5000, 5000).WithParentId(folder.Id));
    layers.push_back(Placed(buffers.Add(Solid(2000, 2000, 0, 90, 0, 90)), 6000, 6000).WithParentId(folder.Id).WithOpacity(0.5));
    std::vector<ImageLayerPtr> list;
    for (ImageLayer& l : layers) list.push_back(std::make_shared<const ImageLayer>(std::move(l)));
    CanvasDocument doc;
    doc.Width = doc.Height = kSide;
    doc.Layers = EquatableList<ImageLayerPtr>(std::move(list));

    const double pixelBytes = double(kSide) * kSide * 4;
    double peak = 0;
    for (auto _ : state) {
        SoftwareRenderBackend backend;
        const int64_t before = StatusKb("VmRSS");
        if (!ResetPeak() || before < 0) {
            state.SkipWithError("this system does not report peak memory");
            return;
        }
        PixelBufferRef out = LayerOrmolite::Render(doc, backend);
        benchmark::DoNotOptimize(out->Data());
        peak = double(StatusKb("VmHWM") - before) * 1024 / pixelBytes;
    }
    state.counters["peak_per_pixel_byte"] = peak;
}
BENCHMARK(BM_RenderPeakMemory100MP)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace ormolite
