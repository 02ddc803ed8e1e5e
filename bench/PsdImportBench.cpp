// Opening a PSD as a document, file reading included: the largest layered fixture (cmyk-blend-modes.psd,
// 2.3 MB, 164 layers) and a generated 2048 x 2048 file of 17 pixel layers written by ag-psd
// (bench/psd-peers/make-17-layers.js). The references are ag-psd (bench/psd-peers/agpsd-open.js: the
// structure, every layer's pixels and the composite) and psd-tools (bench/psd_tools_open.py: open and
// composite); bench/psd_open_compare.sh runs all three on both files and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "core/base/ParallelFor.h"
#include "core/project/DocumentFiles.h"
#include "core/psd/PsdImport.h"
#include "core/render/EffectRendering.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;

void Open(benchmark::State& state, const fs::path& path) {
    if (!fs::exists(path)) {
        state.SkipWithError(("missing " + path.string() + " (bench/psd_open_compare.sh makes it)").c_str());
        return;
    }
    int64_t layers = 0;
    for (auto _ : state) {
        PsdImportResult result = PsdImport::Read(DocumentFiles::ReadPsd(path), std::nullopt);
        layers = result.Document->Layers.Count();
        for (const ImageLayerPtr& layer : result.Document->Layers) {
            if (layer->Image) layer->Image->Release();
            if (layer->Mask && layer->Mask->Coverage) layer->Mask->Coverage->Release();
        }
        EffectRendering::ClearCache();
    }
    state.counters["layers"] = static_cast<double>(layers);
}

void BM_PsdOpenLargestFixture(benchmark::State& state) {
    Open(state, fs::path(ORMOLITE_FIXTURES_DIR) / "psd/blend-modes/cmyk-blend-modes.psd");
}
BENCHMARK(BM_PsdOpenLargestFixture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdOpenGenerated17Layers(benchmark::State& state) {
    const char* given = std::getenv("ORMOLITE_PSD_GENERATED");
    Open(state, given ? fs::path(given) : fs::path(ORMOLITE_BENCH_OUTPUT_DIR) / "generated-17-layers.psd");
}
BENCHMARK(BM_PsdOpenGenerated17Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the calling thread alone (SetParallelism(1)): the import's own work, without the worker
// pool's hand-offs, which on a loaded or single-processor machine can cost more than they share.
void BM_PsdOpenGenerated17Layers_OneThread(benchmark::State& state) {
    SetParallelism(1);
    BM_PsdOpenGenerated17Layers(state);
    SetParallelism(0);
}
BENCHMARK(BM_PsdOpenGenerated17Layers_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
