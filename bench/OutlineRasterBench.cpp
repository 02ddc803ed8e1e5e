// Rasterising text-like outlines: rings (a glyph with a hole) laid out in lines, as a paragraph of
// about 500 characters at 72 px gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/text/OutlineRaster.h"
#include "tests/core/text/OutlineRasterReference.h"

namespace ormolite {
namespace {

std::vector<Point> Circle(double cx, double cy, double r, int pieces, bool reverse) {
    std::vector<Point> loop;
    for (int i = 0; i < pieces; ++i) {
        double t = 2 * std::numbers::pi * i / pieces * (reverse ? -1 : 1);
        loop.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return loop;
}

void OutlineRasterCoverageBench(benchmark::State& state) {
    const int characters = 500, perLine = 50;
    std::vector<std::vector<Point>> loops;
    for (int i = 0; i < characters; ++i) {
        double cx = 20 + (i % perLine) * 40.0, cy = 40 + (i / perLine) * 86.4;
        loops.push_back(Circle(cx, cy, 18, 40, false));
        loops.push_back(Circle(cx, cy, 10, 24, true));
    }
    const PixelRect rect{0, 0, perLine * 40 + 4, int32_t(characters / perLine * 86.4) + 4};
    for (auto _ : state) benchmark::DoNotOptimize(OutlineRaster::Coverage(loops, rect, 16));
    state.SetItemsProcessed(state.iterations() * int64_t(rect.Width) * rect.Height);
}
BENCHMARK(OutlineRasterCoverageBench)->Unit(benchmark::kMillisecond);

// Glyph-like rings 2,000 px across (a loop of 256 points with a hole of 160), piled: every copy in one spot
// (as tracking that cancels the advance lays them), or each a third of a pixel right of the last, so that
// their edges cross one another all the way down. The sweep beside the per-line sort it replaced (kept in
// the tests as their reference). Arguments: copies, 1 for the exact pile.
std::vector<std::vector<Point>> PiledRings(int64_t copies, bool exact) {
    std::vector<std::vector<Point>> loops;
    for (int64_t i = 0; i < copies; ++i) {
        const double cx = 1010 + (exact ? 0 : double(i) / 3);
        loops.push_back(Circle(cx, 1010, 1000, 256, false));
        loops.push_back(Circle(cx, 1010, 600, 160, true));
    }
    return loops;
}

void PileCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"copies", "exact"})->Args({10, 1})->Args({10, 0})->Args({100, 1})->Args({100, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void OutlineRasterPileBench(benchmark::State& state) {
    const auto loops = PiledRings(state.range(0), state.range(1) != 0);
    const PixelRect rect{0, 0, 2020 + int32_t(state.range(0) / 3), 2020};
    for (auto _ : state) benchmark::DoNotOptimize(OutlineRaster::Coverage(loops, rect, 16));
}
BENCHMARK(OutlineRasterPileBench)->Apply(PileCases);

void OutlineRasterPilePerLineSortBench(benchmark::State& state) {
    const auto loops = PiledRings(state.range(0), state.range(1) != 0);
    const PixelRect rect{0, 0, 2020 + int32_t(state.range(0) / 3), 2020};
    for (auto _ : state) benchmark::DoNotOptimize(testing::ReferenceCoverage(loops, rect, 16));
}
BENCHMARK(OutlineRasterPilePerLineSortBench)->Apply(PileCases);

}  // namespace
}  // namespace ormolite
