// Rasterising text-like outlines: rings (a glyph with a hole) laid out in lines, as a paragraph of
// about 500 characters at 72 px gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/text/OutlineRaster.h"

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

}  // namespace
}  // namespace ormolite
