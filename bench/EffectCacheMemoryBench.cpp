// The layer-effect cache's memory on a 3000 x 3000 layer with a drop shadow, an outer glow and a stroke,
// scaled and rendered small 40 times (each scale is an entry of the cache of its own, three effect images
// of about the layer's size), then its only document closed. The cache should keep to its bound in bytes
// (268,435,456, beside the entry just made) while the calls go, and hold nothing of the layer once the
// document is closed.
//
// It runs in a child process of its own, which sends its figures back through a pipe: "peak_live_MB" and
// "peak_live_buffers" are the most pixel memory (PixelBuffer::LiveBytes, in MiB) and buffers live after any
// render, "closed_live_MB" and "closed_live_buffers" those left after close_document, "peak_rss_MB" the
// child's peak resident size (wait4's ru_maxrss) and "closed_rss_MB" its resident size after closing,
// the program itself included. The parent makes no pixels before it forks: the worker pool's threads do
// not survive a fork.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "bench/ChildRun.h"
#include "bench/ToolSession.h"
#include "core/base/PixelBuffer.h"

namespace ormolite {
namespace {

constexpr int kScales = 40;

struct Figures {
    double PeakLiveMb = 0, PeakLiveBuffers = 0, ClosedLiveMb = 0, ClosedLiveBuffers = 0, ClosedRssMb = 0;
    bool Succeeded = false;
};

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;  // kilobytes
    return -1;
}

// Runs in the child.
Figures ScaledRenders() {
    Figures figures;
    bench::ToolSession session;
    if (session.Call("new_document", R"({"width": 3000, "height": 3000})").IsError) return figures;
    if (session.Call("add_gradient", R"({"start": [0, 0], "end": [3000, 3000]})").IsError) return figures;
    if (session.Call("set_effects", R"({"layer": "Gradient", "drop_shadow": {}, "outer_glow": {}, "stroke": {}})").IsError)
        return figures;
    for (int i = 0; i < kScales; ++i) {
        if (session.Call("update_layer", R"({"layer": "Gradient", "scale": 1.01})").IsError) return figures;
        if (session.Call("render", R"({"max_size": 64})").IsError) return figures;
        figures.PeakLiveMb = std::max(figures.PeakLiveMb, double(PixelBuffer::LiveBytes()) / (1 << 20));
        figures.PeakLiveBuffers = std::max(figures.PeakLiveBuffers, double(PixelBuffer::LiveCount()));
    }
    if (session.Call("close_document", "{}").IsError) return figures;
    figures.ClosedLiveMb = double(PixelBuffer::LiveBytes()) / (1 << 20);
    figures.ClosedLiveBuffers = PixelBuffer::LiveCount();
    figures.ClosedRssMb = ResidentMb();
    figures.Succeeded = true;
    return figures;
}

void BM_EffectCacheScaledRendersMemory(benchmark::State& state) {
    Figures figures;
    double peakRss = 0;
    for (auto _ : state)
        if (!bench::RunInChild(state, [] { return ScaledRenders(); }, figures, peakRss)) return;
    state.counters["peak_live_MB"] = figures.PeakLiveMb;
    state.counters["peak_live_buffers"] = figures.PeakLiveBuffers;
    state.counters["peak_rss_MB"] = peakRss;
    state.counters["closed_live_MB"] = figures.ClosedLiveMb;
    state.counters["closed_live_buffers"] = figures.ClosedLiveBuffers;
    state.counters["closed_rss_MB"] = figures.ClosedRssMb;
}

BENCHMARK(BM_EffectCacheScaledRendersMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
