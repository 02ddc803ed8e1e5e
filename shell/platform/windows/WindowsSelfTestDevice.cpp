#include "shell/platform/windows/WindowsSelfTestDevice.h"

#include <filesystem>
#include <system_error>

#include <psapi.h>

#include "core/automation/AiRules.h"
#include "core/project/DocumentFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/EditorWindow.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsCapabilities.h"
#include "shell/platform/windows/ImageCodecs.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/MenuBarWin32.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {

// The self-test's view of an editor window: every road is the window's own (its flows, its menu bar,
// its procedure), only the native menus are read through a second, stateless reader of the same bar.
class EditorSelfTestWindow final : public ISelfTestWindow {
public:
    EditorSelfTestWindow(GraphicsDevice& device, DXGI_FORMAT format, EditorWindow::Options options)
        : editor_(device, format, std::move(options)), menus_(editor_.Handle()) {}

    CanvasView& View() override { return editor_.View(); }
    ICommandHost& Host() override { return editor_.Parts().Host(); }
    MenuBar& Menus() override { return editor_.Parts().Menu().Bar(); }
    INativeMenus& NativeMenus() override { return menus_; }
    Chrome* TheChrome() override { return editor_.WithChrome() ? &editor_.Parts().TheChrome() : nullptr; }
    void Render(bool present) override { editor_.Render(present); }
    PixelBufferRef CaptureBackBuffer() override { return editor_.CaptureBackBuffer(); }
    void SendCommand(int32_t id) override { SendMessageW(editor_.Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    bool WriteProject(const std::string& path) override { return editor_.Parts().Files().Write(path); }
    bool OpenPath(const std::string& path) override { return editor_.Parts().Files().OpenPath(path); }
    void Drop(const std::vector<std::string>& paths) override { editor_.Parts().Files().Drop(paths); }
    void DropImage(std::span<const uint8_t> png) override {
        editor_.Parts().Files().DropImage(png, true, DropDestination{}.WithNewTab(true), std::string("Image"));
    }
    bool WriteJpeg(PixelBuffer& pixels, const std::string& path) override {
        ImageWriter::WriteJpeg(pixels, DocumentFiles::PathOf(path));
        return true;
    }
    PixelBufferRef ReadImage(const std::string& path) override {
        // A loader with a factory of its own, gone right after the decode (premultiplied R, G, B, A for
        // either window format, as the window uploads its bitmaps).
        ImageLoader loader;
        return loader.Load(DocumentFiles::PathOf(path));
    }

private:
    EditorWindow editor_;
    Win32Menus menus_;
};

}  // namespace

std::unique_ptr<ISelfTestWindow> WindowsSelfTestDevice::OpenWindow(SurfaceFormat format, int32_t width, int32_t height,
                                                                   bool withChrome) {
    EditorWindow::Options options;
    options.Width = width;
    options.Height = height;
    options.Show = false;
    options.WithChrome = withChrome;
    options.Parts.Quiet = true;
    // Nothing of the person's: no rules file, no quitting the run, no network, no editor started.
    options.Parts.Rules = AiRules({}, [] { return std::string(); });
    options.Parts.Quit = [] {};
    options.Parts.CheckForUpdates = [] {};
    options.Parts.OpenInEditor = [](const std::filesystem::path&) {};
    return std::make_unique<EditorSelfTestWindow>(*device_, DXGI_FORMAT(format), std::move(options));
}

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
    // The program's own window and frame: the time measured is the one a person waits for.
    struct Unbind {
        GraphicsDevice& device;
        ~Unbind() { device.ReleaseBackBuffer(); }
    } unbind{*device_};
    MainWindow window(*device_, DXGI_FORMAT(format), 1280, 800, false);
    window.SetImage(image);
    window.Render(true);
    MainWindow::PumpMessages();
    // 100-nanosecond units; none when no frame was drawn or the process's times could not be read.
    if (!window.FirstFrameShown() || window.TimeToFirstFrame() <= 0) return std::nullopt;
    return double(window.TimeToFirstFrame()) / 10000.0;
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
