// Allocation, region copies and materialisation of a 4096 x 4096 buffer made of 64 tiles.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite {
namespace {

// The 4096-pixel side splits evenly into 512-pixel tiles, so the grid below has no partial tiles
// at the right or bottom edge.
constexpr int kSide = 4096;
constexpr int kTile = 512;  // 8 x 8 = 64 tiles

void BM_Allocate4096(benchmark::State& state) {
    for (auto _ : state) {
        PixelBufferRef b = PixelBuffer::Allocate(kSide, kSide);
        benchmark::DoNotOptimize(b->Data());
    }
    // Each iteration counts as 4096 x 4096 pixels at 4 bytes, 67,108,864 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_Allocate4096)->Unit(benchmark::kMillisecond);

// A full-size base with 64 tile buffers laid over it by patches in row-major order; the patch for
// tile (tx, ty) covers x from tx * 512 and y from ty * 512, so (2, 1) covers x 1024 to 1535 and y
// 512 to 1023.
struct Tiled {
    PixelBufferRef base;
    std::vector<PixelBufferRef> tiles;
    std::vector<RasterPatch> patches;
    Tiled() : base(PixelBuffer::Allocate(kSide, kSide)) {
        for (int ty = 0; ty < kSide / kTile; ++ty)
            for (int tx = 0; tx < kSide / kTile; ++tx) {
                tiles.push_back(PixelBuffer::Allocate(kTile, kTile));
                // Gives tiles different content: tile (tx, ty) gets tx + ty, from 0 to 14, in its
                // first byte.
                tiles.back()->Row(0)[0] = static_cast<uint8_t>(tx + ty);
                patches.push_back({{tx * kTile, ty * kTile, kTile, kTile}, tiles.back().Get()});
            }
    }
};

void BM_CopyRegionOfDeferred(benchmark::State& state) {
    Tiled t;
    // Built once, outside the timing, so only the copy is measured; the region's x and y run from
    // 1000 to 2023, across tile columns and rows 1 to 3, nine tiles in all.
    PixelBufferRef layered = PixelBuffer::Layered(t.base.Get(), t.patches);
    for (auto _ : state) {
        PixelBufferRef part = layered->CopyRegion({1000, 1000, 1024, 1024});
        benchmark::DoNotOptimize(part->Data());
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_CopyRegionOfDeferred)->Unit(benchmark::kMicrosecond);

void BM_Materialize64Tiles(benchmark::State& state) {
    Tiled t;
    for (auto _ : state) {
        // Rebuilt every iteration so each materialisation starts from a layered buffer that has
        // not been materialised yet.
        PixelBufferRef layered = PixelBuffer::Layered(t.base.Get(), t.patches);
        layered->EnsureMaterialized();
        benchmark::DoNotOptimize(layered->Data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_Materialize64Tiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
