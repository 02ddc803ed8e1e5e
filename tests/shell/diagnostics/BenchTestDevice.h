/*
 * Gives the benchmark tests an ISelfTestDevice whose only live parts are two. MakeRenderBackend
 * hands out a new SoftwareRenderBackend on each call and counts the calls in backendsMade.
 * PeakWorkingSet returns the settable peakWorkingSet field. A test runs a benchmark against the
 * device and then checks both fields: one backend was made, and the reported peak equals the
 * field.
 */
#pragma once
// A self-test device for the benchmarks' tests: the software backend stands for the GPU one, and the
// process counters answer fixed figures. It makes no windows.
#include <memory>
#include <string>

#include "core/base/Errors.h"
#include "core/render/SoftwareBackend.h"
#include "shell/diagnostics/SelfTestDevice.h"

namespace ormolite::shell::testing {

struct BenchTestDevice final : ISelfTestDevice {
    int64_t peakWorkingSet = 987654321;
    int32_t backendsMade = 0;

    bool IsWarp() const override { return false; }
    std::string Adapter() const override { return "software"; }
    std::string FeatureLevel() const override { return "Level_11_0"; }
    FormatSupport Probe(SurfaceFormat) override { return {true, true, true, true}; }
    SurfaceFormat Choose() override { return SurfaceFormat::R8G8B8A8; }
    // Throws instead of returning an empty image, so any path that tries to decode through this
    // device fails at once.
    PixelBufferRef Decode(const std::string&, SurfaceFormat) override { throw FormatError("no decoder here"); }
    std::optional<double> PresentInWindow(const PixelBufferPtr&, SurfaceFormat) override { return std::nullopt; }
    std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat, int32_t, int32_t, bool) override { return nullptr; }
    std::unique_ptr<IRenderBackend> MakeRenderBackend() override {
        ++backendsMade;
        return std::make_unique<SoftwareRenderBackend>();
    }
    std::string MissingEffects() override { return {}; }
    int64_t PeakWorkingSet() const override { return peakWorkingSet; }
    int64_t HeapBytes() const override { return 0; }
    int64_t ExecutableBytes() const override { return 0; }
};

}  // namespace ormolite::shell::testing
