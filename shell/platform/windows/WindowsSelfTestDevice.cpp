#include "shell/platform/windows/WindowsSelfTestDevice.h"

#include <filesystem>
#include <system_error>

#include <psapi.h>

#include "core/project/DocumentFiles.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsCapabilities.h"
#include "shell/platform/windows/ImageCodecs.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

WindowsSelfTestDevice::WindowsSelfTestDevice() : device_(GraphicsDevice::Create()) {}

WindowsSelfTestDevice::~WindowsSelfTestDevice() = default;

std::string WindowsSelfTestDevice::FeatureLevel() const {
    const unsigned level = unsigned(device_->FeatureLevel());  // 0xb100 is 11.1
    return "Level_" + std::to_string(level >> 12) + "_" + std::to_string((level >> 8) & 0xF);
}

FormatSupport WindowsSelfTestDevice::Probe(SurfaceFormat format) {
    const FormatProbe::Support s = FormatProbe::Probe(device_->Device(), DXGI_FORMAT(format));
    return {s.Texture2D, s.RenderTarget, s.Display, s.SwapChain};
}

SurfaceFormat WindowsSelfTestDevice::Choose() {
    return FormatProbe::Choose(device_->Device()) == DXGI_FORMAT_R8G8B8A8_UNORM ? SurfaceFormat::R8G8B8A8
                                                                                 : SurfaceFormat::B8G8R8A8;
}

PixelBufferRef WindowsSelfTestDevice::Decode(const std::string& path, SurfaceFormat) {
    // The loader gives premultiplied R, G, B, A whatever the window's format: bitmaps are uploaded from
    // that order and Direct2D converts where the target is B8G8R8A8.
    ImageLoader loader;
    return loader.Load(DocumentFiles::PathOf(path));
}

std::optional<double> WindowsSelfTestDevice::PresentInWindow(const PixelBufferPtr& image, SurfaceFormat format) {
    constexpr int32_t width = 1280, height = 800;
    MainWindow window(width, height, false);
    struct Unbind {
        GraphicsDevice& device;
        ~Unbind() { device.ReleaseBackBuffer(); }
    } unbind{*device_};
    device_->BindWindow(window.Handle(), width, height, DXGI_FORMAT(format));
    {
        Direct2DBackend backend(*device_);
        SurfaceGuard surface(backend.CreateWindowSurface(width, height));
        surface->Clear();
        surface->Draw(LayerDraw{std::make_shared<BufferSource>(image, false),
                                LayerTransform{{0, 0}, {double(image->Width()), double(image->Height())}}});
    }
    CheckHResult(device_->SwapChain()->Present(1, 0), "IDXGISwapChain::Present");
    const int64_t uptime = Win32::ProcessUptime();  // 100-nanosecond units
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return double(uptime) / 10000.0;
}

std::unique_ptr<IRenderBackend> WindowsSelfTestDevice::MakeRenderBackend() {
    return std::make_unique<Direct2DBackend>(*device_);
}

std::string WindowsSelfTestDevice::MissingEffects() { return GraphicsCapabilities::Probe(*device_).Missing(); }

int64_t WindowsSelfTestDevice::PeakWorkingSet() const { return int64_t(Win32::PeakWorkingSet()); }

int64_t WindowsSelfTestDevice::HeapBytes() const {
    // The process's commit charge: the private memory its heaps have taken (what the memory manager
    // holds for the program's objects, and a little more), read without disturbing anything.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return int64_t(counters.PagefileUsage);
}

int64_t WindowsSelfTestDevice::ExecutableBytes() const {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size()) return 0;
    path.resize(length);
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), error);
    return error ? 0 : int64_t(size);
}

}  // namespace ormolite::shell
