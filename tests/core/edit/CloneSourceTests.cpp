/*
 * Tests CloneSource, which answers single-pixel reads from an IPixelSource by cutting it into
 * tiles of at most 256 by 256 that are materialized once and cached, and
 * CloneSampling::DocumentSource, which renders a document's composite as seen through a layer
 * transform. CountingSource records every region it is asked for, so a test can tell how many
 * tiles were made. The local Read helper turns the 4-byte destination into an Rgba and reports
 * whether the point was inside. Buffer leaks are checked through LiveBufferCheck and
 * PixelBuffer::LiveCount around disposal and failed renders.
 */
#include "core/edit/CloneSource.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base/Errors.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// Wraps a buffer and logs each Materialize region before copying it, so the tile requests
// CloneSource makes can be compared exactly.
class CountingSource final : public IPixelSource {
public:
    explicit CountingSource(PixelBufferPtr pixels) : pixels_(std::move(pixels)) {}
    int32_t Width() const override { return pixels_->Width(); }
    int32_t Height() const override { return pixels_->Height(); }
    PixelBufferRef Materialize(const PixelRect& region) const override {
        regions.push_back(region);
        return pixels_->CopyRegion(region);
    }
    std::string_view PrintedName() const override { return "CountingSource"; }
    // Mutable because Materialize is const; it has no lock, and only the single-threaded test uses
    // it.
    mutable std::vector<PixelRect> regions;

private:
    PixelBufferPtr pixels_;
};

// px starts zeroed, so if source.Read writes nothing the result is {0, 0, 0, 0}.
Rgba Read(CloneSource& source, int x, int y, bool* inside = nullptr) {
    std::array<uint8_t, 4> px{};
    const bool found = source.Read(x, y, px);
    if (inside) *inside = found;
    return {px[0], px[1], px[2], px[3]};
}

TEST(CloneSourceTest, ReadsInsideTheSourceThroughTilesMadeOnce) {
    LiveBufferCheck live;
    auto pixels = PatternImage(300, 270, 4);
    auto counting = std::make_shared<CountingSource>(pixels.Get());
    CloneSource source(counting, {0, 0});
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{-1, 0, false}, {300, 0, false}, {0, -1, false}, {0, 270, false}, {0, 0, true}, {299, 269, true}};
    for (const auto& c : cases) {
        bool inside = false;
        const Rgba got = Read(source, c.x, c.y, &inside);
        EXPECT_EQ(inside, c.inside) << c.x << "," << c.y;
        if (c.inside) { EXPECT_EQ(got, GetPixel(*pixels, c.x, c.y)); }
    }
    // The last pixel came from a tile narrower and shorter than 256.
    EXPECT_EQ(counting->regions, (std::vector<PixelRect>{{0, 0, 256, 256}, {256, 256, 44, 14}}));
    // Pixel (299,269) lies in tile column 1 and row 1, so its region starts at 256,256 and is
    // clipped to 300-256=44 by 270-256=14. Points (0,0) and (10,200) both fall in the cached tile
    // at 0,0, so no new region is requested.
    Read(source, 0, 0);
    Read(source, 10, 200);
    EXPECT_EQ(counting->regions.size(), 2u);
    EXPECT_EQ(source.CachedTiles(), 2u);
    // One pixel needs four bytes, so a three-byte destination is rejected.
    std::array<uint8_t, 3> shortDestination{};
    ExpectThrow<ArgumentError>([&] { source.Read(1, 1, shortDestination); });
}

TEST(CloneSourceTest, DisposeReleasesTilesAndTheOwnerOnceAndReadsFailAfterwards) {
    LiveBufferCheck live;
    auto pixels = PatternImage(20, 20, 4);
    int ownerCalls = 0;
    // The third argument is called on Dispose; the counter shows how many times.
    CloneSource source(std::make_shared<BufferSource>(pixels.Get(), false), {2, 3}, [&] { ++ownerCalls; });
    EXPECT_EQ(source.Offset(), (Point{2, 3}));
    // Taken after construction, so the single read below should add exactly one tile buffer.
    const int32_t before = PixelBuffer::LiveCount();
    Read(source, 5, 5);
    EXPECT_EQ(PixelBuffer::LiveCount(), before + 1);
    source.Dispose();
    // A second Dispose must not call the owner again or free anything twice.
    source.Dispose();
    EXPECT_EQ(ownerCalls, 1);
    EXPECT_EQ(PixelBuffer::LiveCount(), before);
    const auto error = ExpectThrow<ObjectDisposedError>([&] { Read(source, 5, 5); });
    EXPECT_EQ(error.ObjectName(), "CloneSource");
    // Outside the source nothing is looked up, so no error.
    std::array<uint8_t, 4> px{};
    EXPECT_FALSE(source.Read(-1, 0, px));
}

// A 512 by 256 image splits into exactly two full tiles; expecting two cached tiles after
// concurrent reads means racing misses on one tile do not leave extra tiles in the cache.
TEST(CloneSourceTest, ManyThreadsReadingAtOnceKeepOneTileEach) {
    LiveBufferCheck live;
    auto pixels = PatternImage(512, 256, 9);
    CloneSource source(std::make_shared<BufferSource>(pixels.Get(), false), {0, 0});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // The strides 37 and 13, offset per thread, spread the reads over both tiles.
                const int x = (i * 37 + t * 101) % 512, y = (i * 13 + t) % 256;
                if (Read(source, x, y) != GetPixel(*pixels, x, y)) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(source.CachedTiles(), 2u);
}

class DocumentSourceTest : public testing::RenderFixture {};

TEST_F(DocumentSourceTest, ALayerCoveringTheDocumentSeesTheCompositeExactly) {
    PixelBufferSet pool;
    auto bottom = pool.Add(PatternImage(90, 70, 1));
    auto top = pool.Add(PatternImage(40, 30, 2, -1));
    ImageLayer over = testing::PixelLayer(top, 13, 21);
    over.Opacity = 0.6;
    auto document = std::make_shared<const CanvasDocument>(
        testing::Document(90, 70, {testing::PixelLayer(bottom), std::move(over)}));
    SoftwareRenderBackend backend;
    PixelBufferRef composite = LayerOrmolite::Render(*document, backend);
    // Using the bottom layer's transform at the document's own 90 by 70 size means the source
    // should reproduce the renderer's composite byte for byte.
    CloneSampling::DocumentSource source(document, document->Layers[0]->Transform, 90, 70);
    EXPECT_EQ(source.Width(), 90);
    PixelBufferRef whole = source.Materialize({0, 0, 90, 70});
    EXPECT_EQ(PixelBytes(*whole), PixelBytes(*composite));
    // A part of it: the same pixels.
    PixelBufferRef part = source.Materialize({30, 20, 25, 17});
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 25; ++x) ASSERT_EQ(GetPixel(*part, x, y), GetPixel(*composite, x + 30, y + 20));
}

TEST_F(DocumentSourceTest, PixelsThatMapOutsideTheDocumentAreTransparent) {
    PixelBufferSet pool;
    auto image = pool.Add(testing::Filled(40, 40, 50, 100, 150, 255));
    // The painted layer sits half outside the document's right edge, and is drawn twice as large.
    ImageLayer layer = testing::PixelLayer(image, 60, 10);
    // The 40 by 40 image is drawn from document x 60 to 140, so each source pixel covers two
    // document pixels and only source x 0 to 19 land inside the 100-wide document.
    layer.Transform.Size = {80, 80};
    auto document = std::make_shared<const CanvasDocument>(testing::Document(100, 100, {layer}));
    CloneSampling::DocumentSource source(document, layer.Transform, 40, 40);
    PixelBufferRef got = source.Materialize({0, 0, 40, 40});
    EXPECT_EQ(GetPixel(*got, 5, 5), (Rgba{50, 100, 150, 255}));
    EXPECT_EQ(GetPixel(*got, 19, 5), (Rgba{50, 100, 150, 255}));
    // Source x 20 maps to document x 100, the first column past the right edge.
    EXPECT_EQ(GetPixel(*got, 20, 5), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*got, 39, 39), (Rgba{0, 0, 0, 0}));

    // A region partly outside the source still yields a buffer of the requested 7 by 9 size, all
    // transparent.
    PixelBufferRef outside = source.Materialize({50, -20, 7, 9});
    EXPECT_EQ(outside->Width(), 7);
    EXPECT_EQ(PixelBytes(*outside), std::vector<uint8_t>(7 * 9 * 4, 0));
    const auto error = ExpectThrow<ArgumentError>([&] { source.Materialize({0, 0, 0, 5}); });
    EXPECT_STREQ(error.what(), "an empty region");
    EXPECT_EQ(error.ParamName(), "region");
}

TEST_F(DocumentSourceTest, AFailingRenderReleasesEverything) {
    PixelBufferSet pool;
    auto image = pool.Add(PatternImage(30, 30, 3));
    // Two layers with one id: the renderer refuses the document after the surface was made.
    ImageLayer a = testing::PixelLayer(image);
    ImageLayer b = a;
    auto document = std::make_shared<const CanvasDocument>(testing::Document(30, 30, {a, b}));
    CloneSampling::DocumentSource source(document, a.Transform, 30, 30);
    // Counted before the CloneSource exists, so any buffer left by the failed read would raise the
    // count.
    const int32_t before = PixelBuffer::LiveCount();
    CloneSource clone(std::make_shared<CloneSampling::DocumentSource>(source), {0, 0});
    // The render error surfaces from the tile fetch inside Read; afterwards neither a surface nor
    // a cached tile may remain.
    ExpectThrow<ArgumentError>([&] { Read(clone, 3, 3); });
    EXPECT_EQ(PixelBuffer::LiveCount(), before);
    EXPECT_EQ(clone.CachedTiles(), 0u);
}

}  // namespace
}  // namespace ormolite
