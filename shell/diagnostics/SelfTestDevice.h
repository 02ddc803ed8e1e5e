#pragma once
// ISelfTestDevice: what the self-test asks of the graphics device and the system around it. Windows
// answers with Direct3D, DXGI, WIC and its window; the tests answer with a fake, so the driver and its
// report are checked on every platform.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/base/PixelBuffer.h"
#include "core/render/RenderBackend.h"
#include "shell/diagnostics/SelfTestReport.h"
#include "shell/diagnostics/SelfTestWindow.h"

namespace ormolite::shell {

// The two pixel formats the window may use, by their DXGI values.
enum class SurfaceFormat : int32_t { R8G8B8A8 = 28, B8G8R8A8 = 87 };

class ISelfTestDevice {
public:
    virtual ~ISelfTestDevice() = default;

    // Whether the device runs on the WARP software rasteriser.
    virtual bool IsWarp() const = 0;
    // The adapter's description ("unknown" when it has none).
    virtual std::string Adapter() const = 0;
    // The Direct3D feature level as "Level_<major>_<minor>".
    virtual std::string FeatureLevel() const = 0;

    virtual FormatSupport Probe(SurfaceFormat format) = 0;
    // The format every later step uses.
    virtual SurfaceFormat Choose() = 0;

    // The image file decoded by the platform's imaging component for a window of `format`, as a new
    // premultiplied R, G, B, A buffer owned by the caller; raises when the file cannot be decoded.
    virtual PixelBufferRef Decode(const std::string& path, SurfaceFormat format) = 0;
    // Shows the image in a main window that is never made visible, draws and presents one frame,
    // dispatches the waiting window messages once and disposes the window. Answers the window's time to
    // its first frame in milliseconds (process uptime), none when it recorded none; raises on failure.
    virtual std::optional<double> PresentInWindow(const PixelBufferPtr& image, SurfaceFormat format) = 0;

    // A main window of `width` x `height` device pixels for one check, never shown, with the chrome when
    // `withChrome`; null when this device makes no windows.
    virtual std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat format, int32_t width, int32_t height,
                                                        bool withChrome) = 0;

    // The GPU render backend on this device, the candidate of the render comparison.
    virtual std::unique_ptr<IRenderBackend> MakeRenderBackend() = 0;
    // Why this device cannot draw blend modes and clips on the GPU, as the capability probe found it;
    // empty when it can.
    virtual std::string MissingEffects() = 0;

    // The process's peak working set in bytes (0 when unknown).
    virtual int64_t PeakWorkingSet() const = 0;
    // The bytes the process's heap holds now (0 when unknown).
    virtual int64_t HeapBytes() const = 0;
    // The size of the running executable in bytes (0 when unknown).
    virtual int64_t ExecutableBytes() const = 0;

    // ---- Canvas, stroke and adjustment benchmarks ----
    // The side of the benchmarks' square document and their view: the self-test's 10000 and 1280 x 800.
    // A device standing in for the real one in tests answers smaller ones, so that a whole run stays short.
    struct BenchSize {
        int32_t Side = 10000;
        int32_t ViewWidth = 1280;
        int32_t ViewHeight = 800;
    };
    virtual BenchSize BenchSizes() const { return {}; }
};

}  // namespace ormolite::shell
