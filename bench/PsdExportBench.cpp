// Saving a 20-layer 2048 x 2048 document as a PSD file, beside ag-psd (npm) writing the same layers and
// composite to a file in the same run: BM_AgPsdWrite20Layers hands it the straight pixels through a
// temporary file and reports the median of its own timed runs (node and ag-psd installed with npm ci in
// tests/psd-readers; the benchmark says so and skips when they are missing). Read it against the median
// of BM_PsdExport20Layers's repetitions (--benchmark_repetitions=5), not its mean or its best.
//
// Half the layers are opaque photographs; the other half a photograph inside a soft round shape, so the
// planes hold both long runs and noise. Every layer covers the canvas at its own place (no resampling).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchImages.h"
#include "core/base/Guid.h"
#include "core/psd/PsdExport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
constexpr int kSide = 2048;
constexpr int kLayers = 20;

PixelBufferRef LayerImage(int index) {
    PixelBufferRef image = PixelBuffer::Allocate(kSide, kSide);
    const double c = kSide / 2.0, radius = kSide * 0.45;
    for (int y = 0; y < kSide; ++y) {
        auto row = image->Row(y);
        for (int x = 0; x < kSide; ++x) {
            const uint32_t n = PixelKernels::HashMix(uint32_t(y * kSide + x) ^ uint32_t(index * 7919));
            uint32_t a = 255;
            if (index % 2) {
                const double edge = radius - std::hypot(x + 0.5 - c, y + 0.5 - c);
                a = static_cast<uint32_t>(std::lround(std::clamp(edge / 8, 0.0, 1.0) * 255));
            }
            const uint32_t r = (x / 7 + index * 13 + (n & 15)) & 255, g = (y / 5 + (n >> 4 & 15)) & 255,
                           b = ((x + y) / 9 + (n >> 8 & 15)) & 255;
            row[x * 4 + 0] = PixelKernels::PremultiplyByte(r, a);
            row[x * 4 + 1] = PixelKernels::PremultiplyByte(g, a);
            row[x * 4 + 2] = PixelKernels::PremultiplyByte(b, a);
            row[x * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    return image;
}

struct Scene {
    std::vector<PixelBufferRef> Images;
    CanvasDocument Document;
};

const Scene& TwentyLayers() {
    static const Scene* scene = [] {
        auto* s = new Scene;
        std::vector<ImageLayerPtr> layers;
        for (int i = 0; i < kLayers; ++i) {
            s->Images.push_back(LayerImage(i));
            ImageLayer layer;
            layer.Name = "Layer " + std::to_string(i + 1);
            layer.Image = s->Images.back().Get();
            layer.Transform.Size = {double(kSide), double(kSide)};
            layer.Opacity = i % 3 == 2 ? 0.8 : 1.0;
            layers.push_back(std::make_shared<const ImageLayer>(layer));
        }
        s->Document.Width = kSide;
        s->Document.Height = kSide;
        s->Document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        return s;
    }();
    return *scene;
}

void BM_PsdExport20Layers(benchmark::State& state) {
    const Scene& scene = TwentyLayers();
    const fs::path path = fs::temp_directory_path() / ("psd-export-bench-" + Guid::NewGuid().ToString() + ".psd");
    for (auto _ : state) PsdExport::Save(scene.Document, path);
    state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
    fs::remove(path);
}
BENCHMARK(BM_PsdExport20Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The straight pixels of every layer and of the composite, as ag-psd takes them: the count, width and
// height (4-byte little-endian each), then per image its opacity byte and straight RGBA rows.
void WriteStraight(const fs::path& path, const Scene& scene) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    u32(kLayers + 1);
    u32(kSide);
    u32(kSide);
    std::vector<uint8_t> row(size_t(kSide) * 4);
    auto put = [&](PixelBuffer& image, uint8_t opacity) {
        out.put(static_cast<char>(opacity));
        for (int y = 0; y < kSide; ++y) {
            auto px = image.Row(y);
            for (int x = 0; x < kSide * 4; x += 4) {
                const uint8_t a = px[x + 3];
                for (int c = 0; c < 3; ++c) row[x + c] = a ? PixelKernels::UnpremultiplyByte(px[x + c], a) : 0;
                row[x + 3] = a;
            }
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    };
    for (const ImageLayerPtr& layer : scene.Document.Layers) put(*layer->Image, PsdExport::OpacityByte(layer->Opacity));
    SoftwareRenderBackend backend;
    PixelBufferRef composite = LayerOrmolite::Render(scene.Document, backend);
    put(*composite, 255);
}

void BM_AgPsdWrite20Layers(benchmark::State& state) {
    const fs::path folder = fs::path(ORMOLITE_SOURCE_DIR) / "tests" / "psd-readers";
    if (!fs::exists(folder / "node_modules" / "ag-psd")) {
        state.SkipWithError("ag-psd is not installed: run npm ci in tests/psd-readers");
        return;
    }
    const fs::path input = fs::temp_directory_path() / ("ag-psd-layers-" + Guid::NewGuid().ToString() + ".raw");
    WriteStraight(input, TwentyLayers());
    const fs::path output = fs::temp_directory_path() / ("ag-psd-bench-" + Guid::NewGuid().ToString() + ".psd");
    const std::string command = "node \"" + (folder / "ag-psd-write.mjs").string() + "\" \"" + input.string() +
                                "\" \"" + output.string() + "\"";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double ms = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
            pclose(pipe);
        }
        if (ms < 0) {
            state.SkipWithError("ag-psd did not run (is node installed?)");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    fs::remove(input);
    fs::remove(output);
}
BENCHMARK(BM_AgPsdWrite20Layers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace ormolite
