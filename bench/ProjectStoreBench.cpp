// Saving and opening a 4096 x 4096 project of 10 photo-like layers (see Layer for their sizes), in
// seconds (real time). Saving encodes the layers' PNGs in parallel: a large image spreads its own
// encoding over the worker pool, small ones are encoded side by side. EncodeOneByOne encodes the same
// PNGs one after the other (each still using the pool inside) and EncodeSideBySide one layer per
// thread, to show why large images go one at a time. Save reports the counter "save_vs_one_by_one"
// (save seconds / one-by-one encoding seconds); the rest of a save is mostly the single-threaded DEFLATE
// of the ZIP entries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/base/Guid.h"
#include "core/base/ParallelFor.h"
#include "core/project/Png.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 10;

// The first layer covers the canvas; the nine above it are 4096 x 2048, which keeps the images within
// the 100,000,000-pixel limit of a project (92 megapixels in all).
int LayerHeight(int index) { return index == 0 ? kSide : kSide / 2; }

// Each layer: smooth shading with a little noise, shifted per layer; layers above the first are
// partly transparent (a soft disc), as painted layers are.
PixelBufferRef Layer(int index) {
    const int height = LayerHeight(index);
    PixelBufferRef b = PixelBuffer::Allocate(kSide, height);
    ParallelForRange(0, height, 16, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* row = b->Data() + y * b->Stride();
            uint32_t state = uint32_t(y * 2654435761u) ^ uint32_t(index * 40503u);
            for (int x = 0; x < kSide; ++x) {
                state = state * 1664525u + 1013904223u;
                int noise = int((state >> 24) % 7) - 3;
                double u = x / double(kSide), v = y / double(height);
                double shade = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v + index) * std::cos(4.0 * v - 2.0 * u);
                double du = u - 0.5, dv = v - 0.5;
                int alpha = index == 0 ? 255 : std::clamp(int(255 * (1.6 - 4.0 * (du * du + dv * dv) * 4)), 0, 255);
                auto premultiply = [&](int c) { return uint8_t((std::clamp(c + noise, 0, 255) * alpha + 127) / 255); };
                row[x * 4 + 0] = premultiply(int(255 * shade));
                row[x * 4 + 1] = premultiply(int(200 * u * shade + 30 + 5 * index));
                row[x * 4 + 2] = premultiply(int(180 * (1 - v)));
                row[x * 4 + 3] = uint8_t(alpha);
            }
        }
    });
    return b;
}

const CanvasDocument& Document() {
    static const CanvasDocument document = [] {
        std::vector<ImageLayerPtr> layers;
        for (int i = 0; i < kLayers; ++i)
            layers.push_back(std::make_shared<const ImageLayer>(
                ImageLayer{}
                    .WithName("Layer " + std::to_string(i + 1))
                    .WithTransform({{0, double(i % 3) * 1024}, {double(kSide), double(LayerHeight(i))}})
                    .WithImage(Layer(i).Detach())));  // the document lives as long as the process
        CanvasDocument d;
        d.Width = d.Height = kSide;
        d.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        return d;
    }();
    return document;
}

// The saved file, removed when the benchmarks end.
const std::filesystem::path& BenchFile() {
    static const struct Holder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("ormolite-store-bench-" + Guid::NewGuid().ToString() + ".orml");
        ~Holder() {
            std::error_code error;
            std::filesystem::remove(path, error);
        }
    } holder;
    return holder.path;
}

double SecondsOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void EncodeOneByOne() {
    for (const ImageLayerPtr& layer : Document().Layers) benchmark::DoNotOptimize(Png::Encode(*layer->Image));
}

void EncodeSideBySide() {
    const auto& layers = Document().Layers;
    std::vector<std::vector<uint8_t>> pngs(size_t(layers.Count()));
    ParallelFor(0, layers.Count(), [&](int64_t i) { pngs[size_t(i)] = Png::Encode(*layers[int32_t(i)]->Image); });
    benchmark::DoNotOptimize(pngs);
}

void BM_ProjectSave(benchmark::State& state) {
    ProjectSnapshot snapshot = ProjectMapping::ToSnapshot(Document(), std::nullopt, 7);
    double saving = 0;
    for (auto _ : state) saving += SecondsOf([&] { ProjectStore::Save(snapshot, BenchFile()); });
    saving /= double(state.iterations());
    const double oneByOne = SecondsOf(EncodeOneByOne);
    state.counters["file_MB"] = double(std::filesystem::file_size(BenchFile())) / 1e6;
    state.counters["one_by_one_s"] = oneByOne;
    state.counters["save_vs_one_by_one"] = saving / oneByOne;
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_ProjectOpen(benchmark::State& state) {
    if (!std::filesystem::exists(BenchFile())) ProjectStore::Save(ProjectMapping::ToSnapshot(Document(), std::nullopt, 7), BenchFile());
    for (auto _ : state) {
        ProjectSnapshot snapshot = ProjectStore::Load(BenchFile());
        CanvasDocumentPtr document = ProjectMapping::ToDocument(snapshot);
        benchmark::DoNotOptimize(document);
        for (const auto& [id, buffer] : *snapshot.Images) buffer->Release();
    }
}
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_ProjectEncodeOneByOne(benchmark::State& state) {
    for (auto _ : state) EncodeOneByOne();
}
BENCHMARK(BM_ProjectEncodeOneByOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_ProjectEncodeSideBySide(benchmark::State& state) {
    for (auto _ : state) EncodeSideBySide();
}
BENCHMARK(BM_ProjectEncodeSideBySide)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ormolite
