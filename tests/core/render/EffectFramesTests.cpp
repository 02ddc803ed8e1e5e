// The effect cache across frames: what one picture of a viewer drew (every band of it) is built once and
// stays for the viewer's next picture, past the cache's bounds in bytes and in entries; what no frame
// holds is trimmed to the bounds, and the pictures of a closed document go.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "core/render/EffectRendering.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::PixelLayer;

class EffectFramesTests : public testing::RenderFixture {};

// The bound on the bytes of effect images for one test.
class Bound {
public:
    explicit Bound(int64_t bytes) : previous_(EffectRendering::SetCacheBound(bytes)) {}
    ~Bound() { EffectRendering::SetCacheBound(previous_); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

private:
    int64_t previous_;
};

const LayerEffects kEffects = LayerEffects{}
                                  .WithShadow(ShadowEffect{}.WithSize(3))
                                  .WithGlow(GlowEffect{}.WithSize(2))
                                  .WithStroke(StrokeEffect{}.WithSize(1));

// `count` layers of new 12 x 12 opaque squares with a shadow, a glow and a stroke, spread over a 64 x 64
// document; `shift` moves the first layer.
CanvasDocument Effected(PixelBufferSet& pool, int count, double shift = 0) {
    std::vector<ImageLayer> layers;
    for (int i = 0; i < count; ++i) {
        const double x = (i * 7) % 48 + (i == 0 ? shift : 0), y = (i * 5) % 48;
        layers.push_back(PixelLayer(pool.Add(Filled(12, 12, 0, 0, 200, 255)), x, y).WithEffects(kEffects));
    }
    return testing::Document(64, 64, std::move(layers));
}

// One picture of the viewer, rendered band by band as the render tool and export do; answers how many
// entries it built.
int64_t RenderInBands(const CanvasDocument& document, const EffectRendering::Viewer& viewer) {
    const int64_t before = EffectRendering::BuildCount();
    const EffectRendering::Frame frame(viewer);
    SoftwareRenderBackend backend;
    for (int32_t top = 0; top < document.Height; top += 16)
        static_cast<void>(LayerOrmolite::RenderPart(document, backend, {0, top, document.Width, 16}));
    return EffectRendering::BuildCount() - before;
}

// One layer's effect images in bytes.
int64_t EntryBytes() {
    PixelBufferSet pool;
    const CanvasDocument one = Effected(pool, 1);
    int64_t bytes = 0;
    for (const EffectDraw& draw : EffectRendering::For(*one.Layers[0]).List)
        bytes += int64_t(draw.Pixels->Stride()) * draw.Pixels->Height();
    EffectRendering::ClearCache();
    return bytes;
}

// Past the bound in bytes (four layers, a bound of one and a half) and past the bound in entries (40 > 32):
// a picture builds each layer once whatever its bands, the next picture and a move build nothing, an
// edited document builds its layers again and leaves only them once its frame is over, and when the
// viewer goes the cache keeps to its bounds; the pictures go with the document.
TEST_F(EffectFramesTests, APictureBuildsEachLayerOnceAndTheNextBuildsNothing) {
    const int64_t entry = EntryBytes();
    const struct {
        const char* Name;
        int Layers;
        int64_t Bytes;
    } cases[] = {{"past the bytes", 4, entry * 3 / 2}, {"past the entries", 40, EffectRendering::CacheBytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EffectRendering::ClearCache();
        const Bound bound(c.Bytes);
        PixelBufferSet pool;
        {
            const EffectRendering::Viewer viewer;
            const CanvasDocument document = Effected(pool, c.Layers);
            EXPECT_EQ(RenderInBands(document, viewer), c.Layers);
            EXPECT_EQ(RenderInBands(document, viewer), 0);
            CanvasDocument moved = document;
            std::vector<ImageLayerPtr> layers(moved.Layers.begin(), moved.Layers.end());
            layers[0] = std::make_shared<const ImageLayer>(
                layers[0]->WithTransform(layers[0]->Transform.WithOrigin({30, 17})));
            moved.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
            EXPECT_EQ(RenderInBands(moved, viewer), 0);

            // Every layer's pixels changed (the old ones still held, as by a history): the old entries are
            // held by nothing once the frame that replaced them is over, and go past the bounds.
            const CanvasDocument edited = Effected(pool, c.Layers);
            EXPECT_EQ(RenderInBands(edited, viewer), c.Layers);
            EXPECT_EQ(EffectRendering::CacheCount(), c.Layers);
            EXPECT_EQ(RenderInBands(edited, viewer), 0);
        }
        // The viewer gone, nothing holds its entries any more.
        EXPECT_LE(EffectRendering::CacheCount(), EffectRendering::CacheEntries);
        EXPECT_LE(EffectRendering::CachedBytes(), c.Bytes);
        EXPECT_GT(EffectRendering::CacheCount(), 0);
        pool.Clear();
        EffectRendering::ReleaseUnheld();
        EXPECT_EQ(EffectRendering::CacheCount(), 0);
        EXPECT_EQ(EffectRendering::CachedBytes(), 0);
    }
}

// A viewer's last picture stays while it lives, whatever other pictures are drawn in between; frames nest
// (what an inner frame's end lets go the outer frame still holds); a frame left by an exception leaves the
// viewer's last picture as it was; a frame holds only what its own thread asks for, and what it holds
// survives the evictions of other threads.
TEST_F(EffectFramesTests, FramesNestFailWithoutLosingTheLastPictureAndHoldOnlyTheirThread) {
    const Bound bound(1);  // every entry is past it
    PixelBufferSet pool;
    const CanvasDocument first = Effected(pool, 3), second = Effected(pool, 3), third = Effected(pool, 3),
                         fourth = Effected(pool, 3);
    const EffectRendering::Viewer one, two;
    auto built = [](auto&& draw) {
        const int64_t before = EffectRendering::BuildCount();
        draw();
        return EffectRendering::BuildCount() - before;
    };
    auto ask = [](const CanvasDocument& document) {
        for (const ImageLayerPtr& layer : document.Layers) static_cast<void>(EffectRendering::For(*layer));
    };

    EXPECT_EQ(RenderInBands(first, one), 3);
    EXPECT_EQ(RenderInBands(second, two), 3);
    EXPECT_EQ(RenderInBands(first, one), 0);  // `two`'s picture did not push out `one`'s

    // An inner frame of the same viewer ends in the middle of an outer one: what only the outer frame
    // asked for stays through the inner frame's end.
    EXPECT_EQ(built([&] {
                  const EffectRendering::Frame outer(one);
                  ask(third);
                  EXPECT_EQ(RenderInBands(first, one), 0);
                  ask(third);
              }),
              3);
    EXPECT_EQ(RenderInBands(third, one), 0);  // the outer frame's picture became `one`'s

    // A frame that fails keeps the viewer's last picture, and holds nothing after.
    EXPECT_THROW(
        {
            const EffectRendering::Frame failing(one);
            ask(fourth);
            throw std::runtime_error("failed mid-way");
        },
        std::runtime_error);
    EXPECT_EQ(RenderInBands(third, one), 0);
    EXPECT_EQ(EffectRendering::CacheCount(), 6);  // `one`'s and `two`'s pictures, each past the bound

    // Another thread, outside any frame, builds past the bound without taking what an open frame holds,
    // and its entries are not the frame's.
    EXPECT_EQ(built([&] {
                  const EffectRendering::Frame frame(one);
                  ask(third);
                  std::thread([&] { ask(fourth); }).join();
                  ask(third);
              }),
              3);
    EXPECT_EQ(EffectRendering::CacheCount(), 6);
}

}  // namespace
}  // namespace ormolite
