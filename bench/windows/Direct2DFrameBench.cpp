// One frame of a 2048 x 2048 document of 20 layers composed by the Direct2D backend and, in the same run,
// by the software backend: the whole document into a 2048 x 2048 surface (LayerOrmolite::Draw), and the
// canvas view's frame of it at fit zoom into a 1280 x 800 surface (DrawView). Every layer is one the
// Direct2D of the machine can draw without the Blend and Alpha Mask effects (Normal layers with opacity,
// translucent pixels, moved, scaled, rotated and flipped layers, layer masks), so the run also works
// under Wine, whose GPU is a CPU rasteriser: there the figures are a baseline, not a goal.
//
// Google Benchmark is not cross-built, so this is a plain program: it warms each case up (uploads,
// pyramid levels), then times frames until a second has passed and prints the mean per frame.
//   ormolite_frame_bench.exe
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/windows/FrameTiming.h"
#include "core/render/CanvasViewport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "tests/PixelPatterns.h"

namespace ormolite {
namespace {

using bench::MillisecondsPerFrame;

using shell::Direct2DBackend;
using shell::GraphicsDevice;
using bench::Placed;
using testing::PatternImage;

struct Scene {
    std::vector<PixelBufferRef> buffers;
    CanvasDocument doc;

    template <class Buffer>
    PixelBufferPtr Keep(Buffer b) {
        buffers.push_back(std::move(b));
        return buffers.back().Get();
    }
    Scene() {
        std::vector<ImageLayer> layers;
        layers.push_back(Placed(Keep(PatternImage(2048, 2048, 1)), 0, 0));
        for (int i = 0; i < 8; ++i)  // half of them with translucent pixels
            layers.push_back(Placed(Keep(PatternImage(768, 768, 10 + i, i % 2 ? -1 : 255)), 100 + i * 150, 80 + i * 130));
        for (int i = 0; i < 4; ++i)
            layers.push_back(Placed(Keep(PatternImage(1024, 1024, 30 + i)), 200 + i * 250, 900).WithOpacity(0.7));
        ImageLayer rotated = Placed(Keep(PatternImage(900, 700, 40)), 600, 400);
        rotated.Transform.Rotation = 15;
        layers.push_back(rotated);
        layers.push_back(Placed(Keep(PatternImage(1600, 1600, 41)), 300, 300, 0.6));
        ImageLayer flipped = Placed(Keep(PatternImage(800, 600, 42, -1)), 1100, 1300);
        flipped.Transform.FlipX = true;
        layers.push_back(flipped);
        for (int i = 0; i < 2; ++i)
            layers.push_back(Placed(Keep(PatternImage(1024, 768, 50 + i)), 900 - i * 700, 1200)
                                 .WithMask(LayerMask{}.WithCoverage(Keep(PatternImage(512, 384, 60 + i)))));
        for (int i = 0; i < 2; ++i)
            layers.push_back(Placed(Keep(PatternImage(512, 512, 70 + i)), 1400, 100 + i * 600));
        std::vector<ImageLayerPtr> list;
        for (auto& l : layers) list.push_back(std::make_shared<const ImageLayer>(std::move(l)));
        doc.Width = doc.Height = 2048;
        doc.Layers = EquatableList<ImageLayerPtr>(std::move(list));
    }
};

int Run() {
    Scene scene;
    auto device = GraphicsDevice::Create();
    std::printf("device: %s, feature level 0x%04X%s\n", device->AdapterName().c_str(), unsigned(device->FeatureLevel()),
                device->IsWarp() ? " (WARP)" : "");
    std::printf("document: %d x %d, %d layers\n", int(scene.doc.Width), int(scene.doc.Height), int(scene.doc.Layers.Count()));
    const CanvasViewport viewport = CanvasViewport{}.WithViewSize({1280, 800}).Fit(scene.doc.Size());
    const CanvasProjection whole = CanvasViewport{}.WithViewSize({2048, 2048}).WithZoom(1).DeviceProjection(scene.doc.Size());

    struct Case {
        const char* name;
        std::unique_ptr<IRenderBackend> backend;
    };
    Case cases[] = {{"direct2d", std::make_unique<Direct2DBackend>(*device)},
                    {"software", std::make_unique<SoftwareRenderBackend>()}};
    for (Case& c : cases) {
        IRenderBackend& backend = *c.backend;
        auto full = backend.CreateSurface(2048, 2048);
        const double draw = MillisecondsPerFrame([&] {
            full->Clear();
            LayerOrmolite::Draw(scene.doc, *full, backend, whole, std::nullopt, std::nullopt);
        });
        const double drawRead = MillisecondsPerFrame([&] {
            full->Clear();
            LayerOrmolite::Draw(scene.doc, *full, backend, whole, std::nullopt, std::nullopt);
            full->Read().Reset();
        });
        auto view = backend.CreateSurface(1280, 800);
        const double fit = MillisecondsPerFrame([&] {
            view->Clear();
            LayerOrmolite::DrawView(scene.doc, viewport, *view, backend, std::nullopt, {0, 0}, std::nullopt);
            view->Read().Reset();
        });
        std::printf("%-9s full frame %8.1f ms   full frame + read back %8.1f ms   fit view 1280 x 800 + read %8.1f ms\n",
                    c.name, draw, drawRead, fit);
        view->Dispose();
        full->Dispose();
        backend.Dispose();
    }
    return 0;
}

}  // namespace
}  // namespace ormolite

int main() {
    try {
        return ormolite::Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame benchmark failed: %s\n", error.what());
        return 1;
    }
}
