#pragma once
// The self-test's device on Windows: the Direct3D 11 and Direct2D device, DXGI's format support, WIC
// for the test image, a hidden main window for the first frame, the Direct2D render backend and the
// process counters.
#include <memory>

#include "shell/diagnostics/SelfTestDevice.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

class WindowsSelfTestDevice final : public ISelfTestDevice {
public:
    // Creates the graphics device (hardware, else WARP); raises when neither can be made.
    WindowsSelfTestDevice();
    ~WindowsSelfTestDevice() override;

    bool IsWarp() const override { return device_->IsWarp(); }
    std::string Adapter() const override { return device_->AdapterName(); }
    std::string FeatureLevel() const override;
    FormatSupport Probe(SurfaceFormat format) override;
    SurfaceFormat Choose() override;
    PixelBufferRef Decode(const std::string& path, SurfaceFormat format) override;
    std::optional<double> PresentInWindow(const PixelBufferPtr& image, SurfaceFormat format) override;
    // The editor's own window (EditorWindow), never shown, with quiet flows and no way out of the process:
    // Exit, the update check and the rules editor do nothing in it.
    std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat format, int32_t width, int32_t height,
                                                bool withChrome) override;
    std::unique_ptr<IRenderBackend> MakeRenderBackend() override;
    std::string MissingEffects() override;
    int64_t PeakWorkingSet() const override;
    int64_t HeapBytes() const override;
    int64_t ExecutableBytes() const override;

private:
    std::unique_ptr<GraphicsDevice> device_;
};

}  // namespace ormolite::shell
