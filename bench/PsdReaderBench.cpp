// Reading the largest PSD fixture (cmyk-blend-modes.psd, 2.3 MB, 540 layer planes): the structure, then
// every layer plane at its full size decoded to 8 bits, single-threaded. The reference is psd-tools on
// the same planes: bench/psd_tools_planes.py prints its time for the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/psd/PsdFile.h"

namespace ormolite {
namespace {

const std::vector<uint8_t>& LargestFixture() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(std::filesystem::path(ORMOLITE_FIXTURES_DIR) / "psd/blend-modes/cmyk-blend-modes.psd",
                         std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

int64_t DecodeEveryPlane(const PsdFile& file, int64_t* planes = nullptr) {
    int64_t bytes = 0;
    for (const auto& layer : file.Layers)
        for (const auto& channel : layer.Channels) {
            PsdRect rect = layer.Rect;
            if (channel.Id == -2 && layer.Mask) rect = layer.Mask->Rect;
            if (channel.Id == -3 && layer.Mask) rect = layer.Mask->RealRect;
            if (rect.Empty()) continue;
            auto plane = file.Plane(&channel, rect.Width(), rect.Height(), channel.Id >= 0);
            bytes += plane ? static_cast<int64_t>(plane->size()) : 0;
            if (planes) ++*planes;
        }
    return bytes;
}

void BM_PsdEveryLayerPlane(benchmark::State& state) {
    const auto& bytes = LargestFixture();
    if (bytes.empty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    for (auto _ : state) {
        PsdFile file = PsdFile::Read(bytes);
        benchmark::DoNotOptimize(DecodeEveryPlane(file));
    }
}
BENCHMARK(BM_PsdEveryLayerPlane)->Unit(benchmark::kMillisecond);

// The planes alone, on a file parsed once.
void BM_PsdEveryLayerPlaneDecodeOnly(benchmark::State& state) {
    const auto& bytes = LargestFixture();
    if (bytes.empty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    const PsdFile file = PsdFile::Read(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeEveryPlane(file));
    int64_t planes = 0;
    state.counters["pixels"] = static_cast<double>(DecodeEveryPlane(file, &planes));
    state.counters["planes"] = static_cast<double>(planes);
}
BENCHMARK(BM_PsdEveryLayerPlaneDecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
