// The window's frame (MainWindow::Render: the canvas view's background, checkerboard, document and
// overlays, drawn with Direct2D into the swap chain's back buffer) of a document holding one 10000 x 10000
// layer in a 1280 x 800 canvas, fitted and at 100 %, beside the same view's frame on the software backend.
// For each it prints the pyramid level the frame samples, the source pixels a frame reads per view pixel
// (at most 4, or the run fails) and the mean frame time. Under Wine the GPU is a CPU rasteriser: the
// figures are a baseline there, not a goal.
//   ormolite_window_frame_bench.exe
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/BenchImages.h"
#include "bench/windows/FrameTiming.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/platform/windows/WindowProgram.h"

namespace ormolite {
namespace {

using bench::MillisecondsPerFrame;

using namespace shell;

class NoPainter final : public IOverlayPainter {
public:
    void Paint(const OverlayList&) override {}
};

CanvasDocumentPtr LargeDocument() {
    constexpr int kSide = 10000;
    PixelBufferRef image = bench::Ramps(kSide);
    auto doc = std::make_shared<CanvasDocument>();
    doc->Width = doc->Height = kSide;
    doc->Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(bench::Placed(image.Detach(), 0, 0))});
    return doc;
}

// Level, read ratio and frame time of one view state; false when the frame reads too much.
bool Report(const char* backend, const char* state, CanvasView& view, const std::function<void()>& frame) {
    const CanvasDocument& doc = *view.Document();
    const LayerTransform drawn = view.Projection(doc).Apply(doc.Layers[0]->Transform);
    const int32_t level = LayerGeometry::LevelFor(drawn, doc.Width);
    const double ratio = double(view.Viewport().PixelsToRead(doc.Size())) / (1280.0 * 800.0);
    const double ms = MillisecondsPerFrame(frame);
    std::printf("%-9s %-7s zoom %.4f  level %d  read per view pixel %.3f  frame %8.2f ms\n", backend, state,
                view.Viewport().Zoom, level, ratio, ms);
    return ratio <= 4;
}

int Run() {
    bool ok = true;
    WindowCanvasPlatform platform;
    {
        auto device = GraphicsDevice::Create();
        std::printf("device: %s%s\n", device->AdapterName().c_str(), device->IsWarp() ? " (WARP)" : "");
        MainWindow window(*device, FormatProbe::Choose(device->Device()), 1400, 900, false);
        CanvasView view(std::make_unique<Direct2DBackend>(*device, MissingEffects::DrawInSoftware),
                        DirectWriteGlyphs::Shared(), platform);
        window.AttachCanvas(view);
        view.Resize(1280, 800, 1);
        view.Open(LargeDocument(), std::nullopt, std::nullopt, false);
        ok &= Report("direct2d", "fitted", view, [&] { window.Render(false); });
        view.ActualPixels();
        ok &= Report("direct2d", "100 %", view, [&] { window.Render(false); });
        view.Dispose();
        window.Dispose();
        device->Dispose();
    }
    {
        CanvasView view(std::make_unique<SoftwareRenderBackend>(), DirectWriteGlyphs::Shared(), platform);
        NoPainter painter;
        std::unique_ptr<IRenderSurface> surface = view.Backend().CreateSurface(1280, 800);
        view.Resize(1280, 800, 1);
        view.Open(LargeDocument(), std::nullopt, std::nullopt, false);
        auto frame = [&] {
            surface->Clear();
            view.Render(painter, surface.get());
        };
        ok &= Report("software", "fitted", view, frame);
        view.ActualPixels();
        ok &= Report("software", "100 %", view, frame);
        surface->Dispose();
        view.Dispose();
    }
    if (!ok) std::fprintf(stderr, "a frame reads more than 4 x the view's pixels\n");
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace ormolite

int main() {
    try {
        return ormolite::Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window frame benchmark failed: %s\n", error.what());
        return 1;
    }
}
