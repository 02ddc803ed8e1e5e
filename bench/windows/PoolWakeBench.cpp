// One render of the 2048 x 2048 scene after the program sat idle, as BM_Render2048_AfterIdle measures it
// on Linux, with the worker pool sleeping either through WaitOnAddress (the Windows platform's waits, what
// the program installs) or through the pool's portable default (a mutex and a condition variable). The
// pool takes its platform once, so each run measures one:
//   ormolite_pool_wake_bench.exe address|portable
// For each thread count (1 and 8) it renders once to warm up, then 40 times, each after 30 ms of idle,
// and prints the median and the mean in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/RenderScene2048.h"
#include "core/base/ParallelFor.h"
#include "core/base/PoolPlatform.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/platform/windows/WindowsPoolPlatform.h"

int main(int argc, char** argv) {
    using namespace ormolite;
    const bool address = argc < 2 || std::strcmp(argv[1], "portable") != 0;
    InstallPoolPlatform(address ? shell::WindowsPoolPlatform() : PortablePoolPlatform());
    bench::Scene2048& scene = bench::Shared2048();
    for (const int threads : {1, 8}) {
        SetParallelism(threads);
        SoftwareRenderBackend backend;
        LayerOrmolite::Render(scene.doc, backend).Reset();  // builds the effect images
        std::vector<double> times;
        double total = 0;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const auto start = std::chrono::steady_clock::now();
            PixelBufferRef out = LayerOrmolite::Render(scene.doc, backend);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            total += times.back();
        }
        std::sort(times.begin(), times.end());
        std::printf("%s threads:%d after 30 ms idle: median %.2f ms, mean %.2f ms\n", address ? "WaitOnAddress" : "portable",
                    threads, times[times.size() / 2], total / double(times.size()));
    }
    SetParallelism(0);
    return 0;
}
