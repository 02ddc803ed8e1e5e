// A part of a document rendered alone holds exactly the pixels a whole render holds there, for every
// golden document (folders and masks, clipping groups, effects, adjustment layers) and every shape of
// part: the whole, bands of rows, a column, a single pixel, a part crossing a layer's edge.
#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/core/render/GoldenScenes.h"
#include "tests/TestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

TEST(RenderPartsTest, APartHoldsTheWholeRendersPixels) {
    struct Scene {
        const char* name;
        CanvasDocument (*build)(PixelBufferSet& pool);
        bool byParts;
    };
    const Scene scenes[] = {
        {"folders and masks", &testing::FoldersAndMasks, true},
        {"clipping groups", &testing::ClippingGroups, false},
        {"effects", &testing::Effects, true},
        {"adjustments", &testing::Adjustments, false},
    };
    for (const Scene& scene : scenes) {
        PixelBufferSet pool;
        const CanvasDocument document = scene.build(pool);
        EXPECT_EQ(LayerOrmolite::RendersByParts(document), scene.byParts) << scene.name;
        SoftwareRenderBackend backend;
        PixelBufferRef whole = LayerOrmolite::Render(document, backend);
        const int32_t w = document.Width, h = document.Height;
        std::vector<PixelRect> parts = {{0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {w / 3, 1, 1, h - 2},
                                        {2, h / 2 - 3, w - 5, 7}};
        for (int32_t top = 0; top < h; top += 3) parts.push_back({0, top, w, std::min(3, h - top)});
        for (const PixelRect& part : parts) {
            PixelBufferRef pixels = LayerOrmolite::RenderPart(document, backend, part);
            ASSERT_EQ(pixels->Width(), part.Width);
            ASSERT_EQ(pixels->Height(), part.Height);
            bool same = true;
            for (int32_t y = 0; y < part.Height && same; ++y) {
                const auto got = pixels->Row(y), want = whole->Row(part.Y + y);
                same = std::equal(got.begin(), got.begin() + part.Width * 4, want.begin() + part.X * 4);
            }
            EXPECT_TRUE(same) << scene.name << ": part " << part.X << "," << part.Y << " " << part.Width << "x" << part.Height;
        }
        for (const PixelRect& outside : {PixelRect{-1, 0, 2, 2}, PixelRect{0, 0, w + 1, h}, PixelRect{0, h, w, 1}, PixelRect{0, 0, 0, 1}})
            ExpectThrow<ArgumentError>([&] { LayerOrmolite::RenderPart(document, backend, outside); });
        backend.Dispose();
    }
}

}  // namespace
}  // namespace ormolite
