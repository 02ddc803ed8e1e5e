// The effect cache across frames: what one picture of a viewer drew (every band of it) is built once and
// stays for the viewer's next picture, past the cache's bounds in bytes and in entries; what no frame
// holds is trimmed to the bounds, and the pictures of a closed document go.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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
// entries it built. `drawn` is what the picture shows of the viewer's document (some of its layers, some
// hidden), the document itself when none.
int64_t RenderInBands(const CanvasDocument& document, const EffectRendering::Viewer& viewer,
                      const CanvasDocument* drawn = nullptr) {
    const int64_t before = EffectRendering::BuildCount();
    const EffectRendering::Frame frame(viewer, std::make_shared<const CanvasDocument>(document));
    const CanvasDocument& shown = drawn ? *drawn : document;
    SoftwareRenderBackend backend;
    for (int32_t top = 0; top < shown.Height; top += 16)
        static_cast<void>(LayerOrmolite::RenderPart(shown, backend, {0, top, shown.Width, 16}));
    return EffectRendering::BuildCount() - before;
}

// The document with layer `index` changed by `change`; none removes it.
template <class Change>
CanvasDocument Changed(const CanvasDocument& document, size_t index, Change&& change) {
    std::vector<ImageLayerPtr> layers(document.Layers.begin(), document.Layers.end());
    std::optional<ImageLayer> changed = change(*layers[index]);
    if (changed)
        layers[index] = std::make_shared<const ImageLayer>(std::move(*changed));
    else
        layers.erase(layers.begin() + ptrdiff_t(index));
    return document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers)));
}

// Only layer `index` of the document.
CanvasDocument OnlyLayer(const CanvasDocument& document, size_t index) {
    return document.WithLayers(EquatableList<ImageLayerPtr>(std::vector<ImageLayerPtr>{document.Layers[index]}));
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

// Past the bound in bytes and past the bound in entries, what each layer last drew stays for the viewer
// whatever the pictures in between drew: a picture of one layer, of the document with a layer hidden (by
// the picture or by the document), or of a layer scaled to another size and back builds nothing for the
// next whole picture. An edited layer alone is built again and its old pictures go, at every scale; a
// removed layer's pictures go, and so do those of a hidden layer edited.
TEST_F(EffectFramesTests, WhatEachLayerDrewStaysWhicheverLayersTheFramesBetweenDraw) {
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
        const EffectRendering::Viewer viewer;
        const CanvasDocument document = Effected(pool, c.Layers);
        ASSERT_EQ(RenderInBands(document, viewer), c.Layers);

        // A picture of one layer, then the whole.
        const CanvasDocument one = OnlyLayer(document, 1);
        EXPECT_EQ(RenderInBands(document, viewer, &one), 0);
        EXPECT_EQ(RenderInBands(document, viewer), 0);

        // A layer hidden by the picture only, then by the document, and shown again.
        auto visible = [](bool shown) {
            return [shown](const ImageLayer& layer) { return std::optional(layer.WithIsVisible(shown)); };
        };
        const CanvasDocument hidden = Changed(document, 0, visible(false));
        EXPECT_EQ(RenderInBands(document, viewer, &hidden), 0);
        EXPECT_EQ(RenderInBands(document, viewer), 0);
        EXPECT_EQ(RenderInBands(hidden, viewer), 0);
        EXPECT_EQ(RenderInBands(hidden, viewer), 0);
        EXPECT_EQ(RenderInBands(Changed(hidden, 0, visible(true)), viewer), 0);

        // Layer 0 drawn at twice its size and back, twice: only the new size's first picture builds.
        const CanvasDocument scaled = Changed(document, 0, [](const ImageLayer& layer) {
            return std::optional(layer.WithTransform(layer.Transform.WithSize({24, 24})));
        });
        EXPECT_EQ(RenderInBands(scaled, viewer), 1);
        EXPECT_EQ(RenderInBands(document, viewer), 0);
        EXPECT_EQ(RenderInBands(scaled, viewer), 0);
        EXPECT_EQ(RenderInBands(document, viewer), 0);
        EXPECT_EQ(RenderInBands(document, viewer, &one), 0);
        EXPECT_EQ(RenderInBands(scaled, viewer), 0);
        EXPECT_EQ(EffectRendering::CacheCount(), c.Layers + 1);  // the layers, and layer 0 at two sizes

        // Layer 1 edited: it alone builds, and its old picture goes.
        auto repainted = [&](const ImageLayer& layer) {
            return std::optional(layer.WithImage(pool.Add(Filled(12, 12, 200, 0, 0, 255))));
        };
        const CanvasDocument edited = Changed(scaled, 1, repainted);
        EXPECT_EQ(RenderInBands(edited, viewer), 1);
        EXPECT_EQ(RenderInBands(edited, viewer), 0);
        EXPECT_EQ(EffectRendering::CacheCount(), c.Layers + 1);
        // Layer 0, kept at two sizes, edited and drawn at one: its pictures at both go.
        const CanvasDocument edited0 = Changed(edited, 0, repainted);
        EXPECT_EQ(RenderInBands(edited0, viewer), 1);
        EXPECT_EQ(EffectRendering::CacheCount(), c.Layers);
        // Layer 2 removed: its pictures go, and the rest build nothing.
        const CanvasDocument removed = Changed(edited0, 2, [](const ImageLayer&) { return std::optional<ImageLayer>(); });
        EXPECT_EQ(RenderInBands(removed, viewer), 0);
        EXPECT_EQ(EffectRendering::CacheCount(), c.Layers - 1);
        // The next layer hidden and then edited: the pictures it no longer draws go.
        const CanvasDocument hiddenEdited = Changed(Changed(removed, 2, visible(false)), 2, repainted);
        EXPECT_EQ(RenderInBands(hiddenEdited, viewer), 0);
        EXPECT_EQ(EffectRendering::CacheCount(), c.Layers - 2);
        // Shown again, it alone builds its new picture.
        EXPECT_EQ(RenderInBands(Changed(hiddenEdited, 2, visible(true)), viewer), 1);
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
                  const EffectRendering::Frame outer(one, std::make_shared<const CanvasDocument>(third));
                  ask(third);
                  EXPECT_EQ(RenderInBands(first, one), 0);
                  ask(third);
              }),
              3);
    EXPECT_EQ(RenderInBands(third, one), 0);  // the outer frame's picture became `one`'s

    // A frame that fails keeps the viewer's last picture, and holds nothing after.
    EXPECT_THROW(
        {
            const EffectRendering::Frame failing(one, std::make_shared<const CanvasDocument>(fourth));
            ask(fourth);
            throw std::runtime_error("failed mid-way");
        },
        std::runtime_error);
    EXPECT_EQ(RenderInBands(third, one), 0);
    EXPECT_EQ(EffectRendering::CacheCount(), 6);  // `one`'s and `two`'s pictures, each past the bound

    // Another thread, outside any frame, builds past the bound without taking what an open frame holds,
    // and its entries are not the frame's.
    EXPECT_EQ(built([&] {
                  const EffectRendering::Frame frame(one, std::make_shared<const CanvasDocument>(third));
                  ask(third);
                  std::thread([&] { ask(fourth); }).join();
                  ask(third);
              }),
              3);
    EXPECT_EQ(EffectRendering::CacheCount(), 6);
}

}  // namespace
}  // namespace ormolite
