// The renderer's golden scenes, drawn through every backend: a table of scene x backend. A scene builds
// a document and draws it (a whole render, or a view with a zoom and a live edit over a backdrop); a
// backend joins by adding a row to Backends() with the largest byte difference it may show against the
// goldens, which the software backend (the reference, difference 0) made.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "core/render/CanvasViewport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/core/render/GoldenScenes.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectGolden;
using testing::SetPixel;

struct GoldenScene {
    const char* Name;
    CanvasDocument (*Build)(PixelBufferSet& pool);
    PixelBufferRef (*Draw)(const CanvasDocument& document, IRenderBackend& backend, PixelBufferSet& pool);
};

struct GoldenBackend {
    const char* Name;
    std::unique_ptr<IRenderBackend> (*Make)();
    int Tolerance;
};

void PrintTo(const GoldenScene& scene, std::ostream* out) { *out << scene.Name; }
void PrintTo(const GoldenBackend& backend, std::ostream* out) { *out << backend.Name; }

PixelBufferRef Whole(const CanvasDocument& document, IRenderBackend& backend, PixelBufferSet&) {
    return LayerOrmolite::Render(document, backend);
}

// Zoom 2 of the document in an 80 x 60 view moved by (1, 0) over a checkered backdrop: the document fills
// (9, 6)..(73, 54). The fourth layer is being dragged to (20, 10).
PixelBufferRef ViewWithLiveEdit(const CanvasDocument& document, IRenderBackend& backend, PixelBufferSet& pool) {
    const CanvasViewport viewport = CanvasViewport{}.WithViewSize({80, 60}).WithZoom(2).WithFollowsFit(false);
    const ImageLayerPtr moving = document.Layers[3];
    const LiveEdit live = LiveEdit{}.WithLayerId(moving->Id).WithPlacement(moving->Transform.WithOrigin({20, 10}));
    auto checker = pool.Add(PixelBuffer::Allocate(80, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) SetPixel(*checker, x, y, 90, ((x / 4 + y / 4) % 2) ? 90 : 160, 90, 255);
    SurfaceGuard view(backend.CreateSurface(80, 60));
    view->Write(checker);
    LayerOrmolite::DrawView(document, viewport, *view, backend, live, {1, 0}, std::nullopt);
    return view->Read();
}

const GoldenScene kScenes[] = {
    {"folders_masks", &testing::FoldersAndMasks, &Whole},
    {"clipping_groups", &testing::ClippingGroups, &Whole},
    {"effects", &testing::Effects, &Whole},
    {"adjustments", &testing::Adjustments, &Whole},
    {"effects_view_live", &testing::Effects, &ViewWithLiveEdit},
};

const GoldenBackend kBackends[] = {
    {"software", [] { return std::unique_ptr<IRenderBackend>(std::make_unique<SoftwareRenderBackend>()); }, 0},
};

class GoldenScenes : public testing::RenderFixture,
                     public ::testing::WithParamInterface<std::tuple<GoldenScene, GoldenBackend>> {};

TEST_P(GoldenScenes, MatchTheirGoldenImage) {
    const auto& [scene, made] = GetParam();
    PixelBufferSet pool;
    const CanvasDocument document = scene.Build(pool);
    std::unique_ptr<IRenderBackend> backend = made.Make();
    {
        PixelBufferRef pixels = scene.Draw(document, *backend, pool);
        ExpectGolden(*pixels, scene.Name, made.Tolerance);
    }
    backend->Dispose();
}

INSTANTIATE_TEST_SUITE_P(SceneByBackend, GoldenScenes,
                         ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::ValuesIn(kBackends)),
                         [](const ::testing::TestParamInfo<GoldenScenes::ParamType>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

}  // namespace
}  // namespace ormolite
