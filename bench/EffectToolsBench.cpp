// apply_filter's Gaussian blur of a 4096 x 4096 layer through the whole tool (argument reading, the
// layer filter with its margin and trim, the history step) beside the filter alone on the same pixels:
// the tool's answer time should be the filter's plus little. The layer filter alone (margin, blur, trim) sits
// between the two, so what the tool adds and what the layer filter adds can be told apart.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/McpTools.h"
#include "core/edit/LayerFilters.h"
#include "core/project/JsonValue.h"
#include "core/render/PixelFilters.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

void BM_ApplyFilterGaussianBlur4096(benchmark::State& state) {
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    PixelBufferRef photo = bench::PhotoLike(kSide, kSide);
    session.Add(SessionFiles::FromImage(photo.Get()->Retain(), "Photo"), "Photo", std::nullopt);
    const JsonValue arguments = JsonValue::Parse(R"({"layer": "Photo", "filter": "gaussian_blur", "radius": 10})");
    for (auto _ : state) {
        ToolResult result = tools.Call("apply_filter", ToolArguments(&arguments));
        benchmark::DoNotOptimize(result.Content.data());
        state.PauseTiming();
        tools.Call("undo", ToolArguments());
        state.ResumeTiming();
    }
    session.Dispose();
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ApplyFilterGaussianBlur4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer filter alone: the margin, the blur of the grown image and the trim, without the tool.
void BM_LayerFilterGaussianBlur4096(benchmark::State& state) {
    PixelBufferRef photo = bench::PhotoLike(kSide, kSide);
    ImageLayer layer;
    layer.Image = photo.Get();
    layer.Transform.Size = {double(kSide), double(kSide)};
    for (auto _ : state) {
        ImageLayer filtered = LayerFilters::Apply(layer, FilterKind::GaussianBlur, FilterSettings{}.WithRadius(10), std::nullopt);
        PixelBufferRef image = PixelBufferRef::Adopt(filtered.Image);
        benchmark::DoNotOptimize(image->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_LayerFilterGaussianBlur4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlurAlone4096(benchmark::State& state) {
    PixelBufferRef photo = bench::PhotoLike(kSide, kSide);
    for (auto _ : state) {
        PixelBufferRef blurred = PixelFilters::GaussianBlur(photo.Get(), 10);
        benchmark::DoNotOptimize(blurred->Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_GaussianBlurAlone4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
