// Image size of a document holding one 4096 x 4096 photo-like layer: to half (resampled from a halved
// copy) and to double, on one thread and on all of them.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"

#include "core/kernels/PixelKernels.h"
#include "core/edit/DocumentCommands.h"
#include "core/base/ParallelFor.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

using bench::PhotoLike;

// Arguments: target side, threads (0 = all).
void BM_ResizeImage4096(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    SetParallelism(int(state.range(1)));
    PixelBufferRef image = PhotoLike(kSide, kSide);
    ImageLayer layer;
    layer.Name = "Photo";
    layer.Transform.Size = {double(kSide), double(kSide)};
    layer.Image = image.Get();
    CanvasDocument document;
    document.Width = kSide;
    document.Height = kSide;
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(layer)};
    const CanvasDocumentPtr original = std::make_shared<const CanvasDocument>(document);
    for (auto _ : state) {
        CanvasDocumentPtr resized = DocumentCommands::ResizeImage(original, side, side, 72);
        benchmark::DoNotOptimize(resized.get());
        state.PauseTiming();
        resized->Layers[0]->Image->Release();
        state.ResumeTiming();
    }
    SetParallelism(0);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ResizeImage4096)
    ->Args({kSide / 2, 1})
    ->Args({kSide / 2, 0})
    ->Args({kSide * 2, 1})
    ->Args({kSide * 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ormolite
