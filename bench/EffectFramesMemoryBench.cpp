// A document whose effect pictures together pass the effect cache's bound in bytes, drawn again: 3000 x 3000,
// full-canvas layers each with a drop shadow, an outer glow and a stroke (about 117 MB of effect pictures a
// layer), four of them (468 MB, past the 256 MiB bound) beside one. Through the tools as an assistant drives
// them: the first render (max_size 1024, the default, band by band), the same render again, one layer moved
// and rendered, and an 800 x 600 region at zoom 1. Drawn again, nothing of the document's effects changed,
// so only the first render should build them.
//
// It runs in a child process of its own, which sends its figures back through a pipe: "first_s",
// "again_s", "moved_s" and "region_s" the wall time of each call in seconds, "builds_again" the effect
// entries built by the three calls after the first, "peak_live_MB" the most pixel memory live after any
// call (PixelBuffer::LiveBytes, in MiB) and "peak_rss_MB" the child's peak resident size (wait4's
// ru_maxrss), the program itself included. The parent makes no pixels before it forks: the worker pool's
// threads do not survive a fork.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/ChildRun.h"
#include "bench/ToolSession.h"
#include "core/base/PixelBuffer.h"
#include "core/render/EffectRendering.h"

namespace ormolite {
namespace {

struct Figures {
    double First = 0, Again = 0, Moved = 0, Region = 0, BuildsAgain = 0, PeakLiveMb = 0;
    bool Succeeded = false;
};

// Runs in the child.
Figures DrawnAgain(int layers) {
    Figures figures;
    bench::ToolSession session;
    if (session.Call("new_document", R"({"width": 3000, "height": 3000})").IsError) return figures;
    for (int i = 0; i < layers; ++i) {
        if (session.Call("add_gradient", R"({"start": [0, 0], "end": [3000, 3000]})").IsError) return figures;
        if (session.Call("set_effects", R"({"layer": "Gradient", "drop_shadow": {}, "outer_glow": {}, "stroke": {}})").IsError)
            return figures;
    }
    // The wall time of one call; false when it failed.
    auto timed = [&](const char* name, const char* arguments, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const bool failed = session.Call(name, arguments).IsError;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.PeakLiveMb = std::max(figures.PeakLiveMb, double(PixelBuffer::LiveBytes()) / (1 << 20));
        return !failed;
    };
    if (!timed("render", "{}", figures.First)) return figures;
    const int64_t built = EffectRendering::BuildCount();
    if (!timed("render", "{}", figures.Again)) return figures;
    double move = 0, render = 0;
    if (!timed("update_layer", R"({"layer": "Gradient", "x": 25, "y": 10})", move) || !timed("render", "{}", render)) return figures;
    figures.Moved = move + render;
    if (!timed("render", R"({"region": {"x": 1100, "y": 1200, "width": 800, "height": 600}, "zoom": 1})",
               figures.Region))
        return figures;
    figures.BuildsAgain = double(EffectRendering::BuildCount() - built);
    figures.Succeeded = true;
    return figures;
}

void BM_EffectedLayersDrawnAgain(benchmark::State& state) {
    Figures figures;
    double peakRss = 0;
    for (auto _ : state)
        if (!bench::RunInChild(state, [&] { return DrawnAgain(int(state.range(0))); }, figures, peakRss)) return;
    state.counters["first_s"] = figures.First;
    state.counters["again_s"] = figures.Again;
    state.counters["moved_s"] = figures.Moved;
    state.counters["region_s"] = figures.Region;
    state.counters["builds_again"] = figures.BuildsAgain;
    state.counters["peak_live_MB"] = figures.PeakLiveMb;
    state.counters["peak_rss_MB"] = peakRss;
}

BENCHMARK(BM_EffectedLayersDrawnAgain)
    ->ArgName("layers")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ormolite
