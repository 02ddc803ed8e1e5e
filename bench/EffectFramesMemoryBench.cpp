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
//
// BM_EffectedLayersPartlyDrawn: the same four layers (named G1 to G4), whole renders after renders that
// draw only some of them, as an assistant drives them. Each step is timed in CPU seconds of the child (all
// its threads, getrusage) and counts the effect entries it built: "first" the first whole render, "again"
// the same render again, "layer" render {"layer": "G2"} and then the whole, "hide" render {"hide":
// ["G1"]} and then the whole, "eye" update_layer G1 visible false, a render, visible true and a render
// (the layer's eye clicked twice in the window). "<step>_whole_cpu_s" is the step's last whole render
// alone. Past the byte bound each step after the first should build nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>

#include <sys/resource.h>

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

struct PartlyFigures {
    double FirstCpu = 0, AgainCpu = 0, LayerCpu = 0, LayerWholeCpu = 0, HideCpu = 0, HideWholeCpu = 0, EyeCpu = 0,
           EyeWholeCpu = 0;
    double FirstBuilds = 0, AgainBuilds = 0, LayerBuilds = 0, HideBuilds = 0, EyeBuilds = 0, PeakLiveMb = 0;
    bool Succeeded = false;
};

// The CPU seconds of this process so far, every thread's.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs in the child.
PartlyFigures PartlyDrawn() {
    PartlyFigures figures;
    bench::ToolSession session;
    if (session.Call("new_document", R"({"width": 3000, "height": 3000})").IsError) return figures;
    for (int i = 1; i <= 4; ++i) {
        if (session.Call("add_gradient", R"({"start": [0, 0], "end": [3000, 3000]})").IsError) return figures;
        const std::string name = "\"G" + std::to_string(i) + "\"";
        if (session.Call("update_layer", R"({"layer": "Gradient", "name": )" + name + "}").IsError ||
            session.Call("set_effects", R"({"layer": )" + name + R"(, "drop_shadow": {}, "outer_glow": {}, "stroke": {}})")
                .IsError)
            return figures;
    }
    // Runs the calls; adds their CPU seconds to `cpu`, the last call's alone to `last` and the entries they
    // built to `builds`. False when one failed.
    using Calls = std::initializer_list<std::pair<const char*, const char*>>;
    auto step = [&](Calls calls, double& cpu, double* last, double& builds) {
        const int64_t built = EffectRendering::BuildCount();
        for (const auto& [name, arguments] : calls) {
            const double start = CpuSeconds();
            const bool failed = session.Call(name, arguments).IsError;
            const double spent = CpuSeconds() - start;
            cpu += spent;
            if (last) *last = spent;
            figures.PeakLiveMb = std::max(figures.PeakLiveMb, double(PixelBuffer::LiveBytes()) / (1 << 20));
            if (failed) return false;
        }
        builds = double(EffectRendering::BuildCount() - built);
        return true;
    };
    const bool ran =
        step({{"render", "{}"}}, figures.FirstCpu, nullptr, figures.FirstBuilds) &&
        step({{"render", "{}"}}, figures.AgainCpu, nullptr, figures.AgainBuilds) &&
        step({{"render", R"({"layer": "G2"})"}, {"render", "{}"}}, figures.LayerCpu, &figures.LayerWholeCpu,
             figures.LayerBuilds) &&
        step({{"render", R"({"hide": ["G1"]})"}, {"render", "{}"}}, figures.HideCpu, &figures.HideWholeCpu,
             figures.HideBuilds) &&
        step({{"update_layer", R"({"layer": "G1", "visible": false})"},
              {"render", "{}"},
              {"update_layer", R"({"layer": "G1", "visible": true})"},
              {"render", "{}"}},
             figures.EyeCpu, &figures.EyeWholeCpu, figures.EyeBuilds);
    figures.Succeeded = ran;
    return figures;
}

void BM_EffectedLayersPartlyDrawn(benchmark::State& state) {
    PartlyFigures figures;
    double peakRss = 0;
    for (auto _ : state)
        if (!bench::RunInChild(state, [] { return PartlyDrawn(); }, figures, peakRss)) return;
    state.counters["first_cpu_s"] = figures.FirstCpu;
    state.counters["first_builds"] = figures.FirstBuilds;
    state.counters["again_cpu_s"] = figures.AgainCpu;
    state.counters["again_builds"] = figures.AgainBuilds;
    state.counters["layer_cpu_s"] = figures.LayerCpu;
    state.counters["layer_whole_cpu_s"] = figures.LayerWholeCpu;
    state.counters["layer_builds"] = figures.LayerBuilds;
    state.counters["hide_cpu_s"] = figures.HideCpu;
    state.counters["hide_whole_cpu_s"] = figures.HideWholeCpu;
    state.counters["hide_builds"] = figures.HideBuilds;
    state.counters["eye_cpu_s"] = figures.EyeCpu;
    state.counters["eye_whole_cpu_s"] = figures.EyeWholeCpu;
    state.counters["eye_builds"] = figures.EyeBuilds;
    state.counters["peak_live_MB"] = figures.PeakLiveMb;
    state.counters["peak_rss_MB"] = peakRss;
}

BENCHMARK(BM_EffectedLayersPartlyDrawn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
