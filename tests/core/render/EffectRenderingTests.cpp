#include "core/render/EffectRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/model/LayerAdjustment.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PixelBytes;
using testing::PixelLayer;
using testing::SetPixel;

class EffectRenderingTests : public testing::RenderFixture {};

// Releases what For handed out.
using Draws = EffectDraws;

LayerEffects OnlyStroke(double size, StrokePosition position) {
    return LayerEffects{}.WithStroke(StrokeEffect{}.WithSize(size).WithPosition(position));
}

// A 10 x 20 image whose six left columns are opaque.
PixelBufferPtr LeftColumns(PixelBufferSet& pool) {
    auto image = pool.Add(PixelBuffer::Allocate(10, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 6; ++x) SetPixel(*image, x, y, 255, 255, 255, 255);
    return image;
}

TEST_F(EffectRenderingTests, LayersWithoutDrawnEffectsGetNothingAndLeaveNoEntry) {
    PixelBufferSet pool;
    auto image = pool.Add(Filled(4, 4, 255, 0, 0, 255));
    const LayerEffects stroke = OnlyStroke(2, StrokePosition::Outside);
    const ImageLayer base = PixelLayer(image).WithEffects(stroke);
    const ImageLayer cases[] = {
        base.WithIsGroup(true),
        base.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels)),
        base.WithImage(nullptr),
        base.WithEffects(std::nullopt),
        base.WithEffects(stroke.WithStroke(stroke.Stroke->WithEnabled(false))),
        base.WithEffects(stroke.WithStroke(stroke.Stroke->WithOpacity(0))),
        base.WithEffects(LayerEffects{}),
    };
    for (const ImageLayer& layer : cases) {
        EXPECT_FALSE(EffectRendering::HasEffects(layer));
        EXPECT_TRUE(EffectRendering::For(layer).empty());
    }
    EXPECT_EQ(EffectRendering::CacheCount(), 0);
}

TEST_F(EffectRenderingTests, EnvelopeAndDistanceTransformAreExact) {
    std::mt19937 random(7);
    const int w = 23, h = 17;
    std::vector<float> field(w * h);
    for (auto& v : field) v = (random() % 5 == 0) ? 0.0f : 1e20f;
    std::vector<float> expected(field.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double best = 1e20;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    if (field[j * w + i] == 0) best = std::min(best, double((x - i) * (x - i) + (y - j) * (y - j)));
            expected[y * w + x] = float(best);
        }
    EffectRendering::DistanceTransform(field, w, h);
    for (size_t i = 0; i < field.size(); ++i) EXPECT_EQ(field[i], expected[i]) << i;

    // One line with arbitrary heights: the lower envelope of the parabolas.
    const float f[] = {4, 0, 9, 1, 1e20f, 2, 0.5f};
    float out[7];
    int32_t v[7];
    double z[8];
    EffectRendering::Envelope(f, 7, out, v, z);
    for (int q = 0; q < 7; ++q) {
        double best = 1e300;
        for (int p = 0; p < 7; ++p) best = std::min(best, double((q - p) * (q - p)) + f[p]);
        EXPECT_EQ(out[q], float(best)) << q;
    }
}

TEST_F(EffectRenderingTests, SignedDistanceIsHalfAPixelAtHardEdges) {
    // Beside a hard edge an outside sample is at +0.5; a sample of alpha exactly 0.5 counts as inside and
    // lies on the edge (0), so the inside samples before it are a whole pixel further in.
    const int w = 8, h = 1;
    std::vector<float> alpha = {1, 1, 1, 0.5f, 0, 0, 0, 0};
    const auto d = EffectRendering::SignedDistance(alpha, w, h);
    const float expected[] = {-3.5f, -2.5f, -1.5f, 0.0f, 0.5f, 1.5f, 2.5f, 3.5f};
    for (int i = 0; i < w; ++i) EXPECT_FLOAT_EQ(d[i], expected[i]) << i;
}

TEST_F(EffectRenderingTests, StrokeBandsCoverTheExpectedColumns) {
    PixelBufferSet pool;
    auto image = LeftColumns(pool);
    struct Case {
        StrokePosition position;
        double size;
        // alpha of field columns m - 3 .. m + 8 on a middle row; the shape is columns m .. m + 5
        std::vector<int> alphas;
    };
    const Case cases[] = {
        {StrokePosition::Outside, 2, {0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0}},
        {StrokePosition::Inside, 2, {0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0}},
        {StrokePosition::Center, 2, {0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0}},
        // Half of the second sample's interval lies in the band: 127.5 rounds to even.
        {StrokePosition::Outside, 1.5, {0, 128, 255, 0, 0, 0, 0, 0, 0, 255, 128, 0}},
        {StrokePosition::Inside, 1.5, {0, 0, 0, 255, 128, 0, 0, 128, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto images = EffectRendering::Build(image, nullptr, OnlyStroke(c.size, c.position), 1);
        ASSERT_EQ(images.size(), 1u);
        PixelBufferRef pixels = std::move(images[0].Pixels);
        const int m = images[0].Margin;
        EXPECT_EQ(m, int(std::ceil(c.size)) + 2);
        EXPECT_TRUE(images[0].Above);
        EXPECT_EQ(images[0].Blend, LayerBlendMode::Normal);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(GetPixel(*pixels, m - 3 + i, m + 10).A, c.alphas[i])
                << ToString(c.position) << " " << c.size << " column " << i;
    }
}

TEST_F(EffectRenderingTests, ShadowOfSizeZeroIsTheLayersAlphaMovedByItsOffset) {
    PixelBufferSet pool;
    auto image = pool.Add(testing::PatternImage(9, 7, 3, -1));
    const ShadowEffect shadow = ShadowEffect{}.WithSize(0).WithAngle(0).WithDistance(4).WithRed(1);
    ImageLayer layer = PixelLayer(image, 10, 20).WithEffects(LayerEffects{}.WithShadow(shadow));
    Draws draws = EffectRendering::For(layer);
    ASSERT_EQ(draws.List.size(), 1u);
    const EffectDraw& d = draws.List[0];
    EXPECT_EQ(d.Pixels->Width(), 13);
    EXPECT_EQ(d.Pixels->Height(), 11);
    EXPECT_DOUBLE_EQ(d.Placement.Origin.X, 10 - 2 - 4);
    EXPECT_DOUBLE_EQ(d.Placement.Origin.Y, 20 - 2);
    EXPECT_DOUBLE_EQ(d.Placement.Size.Width, 13);
    EXPECT_DOUBLE_EQ(d.Placement.Size.Height, 11);
    EXPECT_FALSE(d.Above);
    EXPECT_EQ(d.Blend, LayerBlendMode::Multiply);
    EXPECT_DOUBLE_EQ(d.Opacity, 0.75);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool inside = x >= 2 && x < 11 && y >= 2 && y < 9;
            const uint8_t a = inside ? GetPixel(*image, x - 2, y - 2).A : 0;
            EXPECT_EQ(GetPixel(*d.Pixels, x, y), (Rgba{a, 0, 0, a})) << x << "," << y;
        }
}

TEST_F(EffectRenderingTests, FullSpreadIsAHardGrownShapeAndPartialSpreadIsBlurred) {
    PixelBufferSet pool;
    auto image = LeftColumns(pool);
    {
        // Spread 1: sigma 0, so the grown shape itself with its one-pixel edge: grown by 3, the samples
        // at distance 0.5 .. 2.5 are full and 3.5 gets clamp(3 - 3.5 + 0.5) = 0.
        auto images = EffectRendering::Build(image, nullptr, LayerEffects{}.WithGlow(GlowEffect{}.WithSize(3).WithSpread(1)), 1);
        ASSERT_EQ(images.size(), 1u);
        PixelBufferRef pixels = std::move(images[0].Pixels);
        const int m = images[0].Margin;
        EXPECT_EQ(m, 7);  // ceil(3 x 1.5) + 2
        const int row = m + 10;
        EXPECT_EQ(GetPixel(*pixels, m + 6, row), (Rgba{255, 255, 191, 255}));
        EXPECT_EQ(GetPixel(*pixels, m + 8, row).A, 255);
        EXPECT_EQ(GetPixel(*pixels, m + 9, row).A, 0);
    }
    {
        // No spread: the alpha painted in the colour and blurred with sigma = size / 2.5.
        const GlowEffect glow = GlowEffect{}.WithSize(5);
        auto images = EffectRendering::Build(image, nullptr, LayerEffects{}.WithGlow(glow), 1);
        ASSERT_EQ(images.size(), 1u);
        PixelBufferRef pixels = std::move(images[0].Pixels);
        const int m = images[0].Margin;
        const int w2 = 10 + 2 * m, h2 = 20 + 2 * m;
        std::vector<float> alpha(size_t(w2) * h2, 0.0f);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 6; ++x) alpha[size_t(m + y) * w2 + m + x] = 1;
        PixelBufferRef painted = EffectRendering::Painted(alpha, w2, h2, glow.Colour());
        PixelBufferRef blurred = PixelFilters::GaussianBlur(painted.Get(), 2.0);
        EXPECT_EQ(PixelBytes(*pixels), PixelBytes(*blurred));
    }
}

TEST_F(EffectRenderingTests, HalfScaleDoublesMarginsInImagePixels) {
    PixelBufferSet pool;
    auto image = pool.Add(Filled(20, 20, 0, 0, 255, 255));
    const LayerEffects effects = LayerEffects{}.WithShadow(ShadowEffect{}.WithSize(4));
    ImageLayer full = PixelLayer(image).WithEffects(effects);
    ImageLayer half = full.WithTransform(full.Transform.WithSize({10, 10}));
    EXPECT_DOUBLE_EQ(EffectRendering::Scale(half.Transform, *image), 0.5);
    Draws a = EffectRendering::For(full), b = EffectRendering::For(half);
    EXPECT_EQ(a.List[0].Pixels->Width(), 20 + 2 * 8);   // ceil(4 x 1.5) + 2
    EXPECT_EQ(b.List[0].Pixels->Width(), 20 + 2 * 14);  // ceil(8 x 1.5) + 2
    // Placed back through the layer's transform, both reach the same document distance beyond the layer.
    EXPECT_DOUBLE_EQ(a.List[0].Placement.Size.Width, 36);
    EXPECT_DOUBLE_EQ(b.List[0].Placement.Size.Width, 24);
    EXPECT_EQ(EffectRendering::CacheCount(), 2);
}

TEST_F(EffectRenderingTests, TheCacheReusesEntriesEvictsTheOldestAndReleasesOnClear) {
    PixelBufferSet pool;
    const LayerEffects effects = OnlyStroke(2, StrokePosition::Outside);
    std::vector<ImageLayer> layers;
    for (int i = 0; i < 33; ++i) layers.push_back(PixelLayer(pool.Add(Filled(3, 3, 0, 0, 0, 255))).WithEffects(effects));

    PixelBufferPtr first;
    {
        Draws a = EffectRendering::For(layers[0]);
        // Equal settings made separately, and a scale that differs below the sixth decimal, hit the entry.
        ImageLayer same = layers[0].WithEffects(OnlyStroke(2, StrokePosition::Outside));
        same.Transform.Size.Width += 1e-9;
        Draws b = EffectRendering::For(same);
        EXPECT_EQ(a.List[0].Pixels, b.List[0].Pixels);
        first = a.List[0].Pixels;
        EXPECT_EQ(first->ReferenceCount(), 3);  // the cache's and the two callers'
    }
    EXPECT_EQ(EffectRendering::CacheCount(), 1);
    // Another image, another mask or other effects are other entries.
    ImageLayer masked = layers[0].WithMask(LayerMask{}.WithCoverage(pool.Add(Filled(3, 3, 255, 255, 255, 255))));
    Draws c = EffectRendering::For(masked);
    Draws d = EffectRendering::For(layers[0].WithEffects(OnlyStroke(3, StrokePosition::Outside)));
    EXPECT_NE(c.List[0].Pixels, first);
    EXPECT_NE(d.List[0].Pixels, first);
    EffectRendering::ClearCache();
    EXPECT_FALSE(c.List[0].Pixels->IsReleased());  // still the caller's

    Draws keep = EffectRendering::For(layers[0]);
    first = keep.List[0].Pixels;
    for (int i = 1; i < 32; ++i) static_cast<void>(EffectRendering::For(layers[i]));
    EXPECT_EQ(EffectRendering::CacheCount(), 32);
    static_cast<void>(EffectRendering::For(layers[0]));  // used again: now the newest
    static_cast<void>(EffectRendering::For(layers[32]));  // evicts layers[1], not layers[0]
    EXPECT_EQ(EffectRendering::CacheCount(), 32);
    Draws again = EffectRendering::For(layers[0]);
    EXPECT_EQ(again.List[0].Pixels, first);

    keep = {};
    // 32 more layers push layers[0] out; its image goes once nobody holds it.
    std::vector<ImageLayer> more;
    for (int i = 0; i < 32; ++i) more.push_back(PixelLayer(pool.Add(Filled(2, 2, 0, 0, 0, 255))).WithEffects(effects));
    for (const auto& layer : more) static_cast<void>(EffectRendering::For(layer));
    EXPECT_FALSE(first->IsReleased());  // `again` still holds it
    again = {};
    EXPECT_TRUE(first->IsReleased());
}

// Once no document holds a layer's image or its mask (their last reference went with the last document
// showing them), the cache gives back that layer's effect images at its next use, whatever layer that
// use is for; a layer still held keeps its entry.
TEST_F(EffectRenderingTests, TheCacheGivesBackTheEffectsOfLayersNoDocumentHolds) {
    const LayerEffects effects = OnlyStroke(2, StrokePosition::Outside);
    const struct {
        const char* Name;
        bool ImageGoes, MaskGoes;
    } cases[] = {{"the image goes", true, false}, {"the mask goes", false, true}, {"both go", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EffectRendering::ClearCache();
        const int32_t count = PixelBuffer::LiveCount();
        PixelBufferSet pool;
        PixelBufferRef image = Filled(6, 6, 0, 0, 0, 255), coverage = Filled(6, 6, 255, 255, 255, 255);
        const ImageLayer closed = PixelLayer(image).WithMask(LayerMask{}.WithCoverage(coverage)).WithEffects(effects);
        const ImageLayer kept = PixelLayer(pool.Add(Filled(5, 5, 0, 0, 0, 255))).WithEffects(effects);
        PixelBufferPtr closedPixels, keptPixels;
        {
            Draws a = EffectRendering::For(closed), b = EffectRendering::For(kept);
            closedPixels = a.List[0].Pixels;
            keptPixels = b.List[0].Pixels;
        }
        ASSERT_EQ(EffectRendering::CacheCount(), 2);
        if (c.ImageGoes) image = {};
        if (c.MaskGoes) coverage = {};
        EXPECT_FALSE(closedPixels->IsReleased());  // until the cache is used again

        Draws again = EffectRendering::For(kept);
        EXPECT_EQ(again.List[0].Pixels, keptPixels);  // still the entry it made
        EXPECT_TRUE(closedPixels->IsReleased());
        EXPECT_EQ(EffectRendering::CacheCount(), 1);
        EXPECT_EQ(EffectRendering::CachedBytes(), int64_t(keptPixels->Stride()) * keptPixels->Height());
        // Left: the kept layer's image and effect image, and whichever of the closed layer's the test holds.
        EXPECT_EQ(PixelBuffer::LiveCount(), count + 2 + (c.ImageGoes ? 0 : 1) + (c.MaskGoes ? 0 : 1));
    }
}

// The cache never holds more bytes of effect images than its bound: past it the least recently used
// entries go, whatever the count, and an entry that alone is past the bound stays only while it is the
// one just made (and a frame drawing that layer again finds it).
TEST_F(EffectRenderingTests, TheCacheKeepsToItsBoundInBytes) {
    struct Bound {
        int64_t previous;
        explicit Bound(int64_t bytes) : previous(EffectRendering::SetCacheBound(bytes)) {}
        ~Bound() { EffectRendering::SetCacheBound(previous); }
    };
    PixelBufferSet pool;
    const PixelBufferPtr image = pool.Add(Filled(16, 16, 0, 0, 0, 255));
    const ImageLayer layer = PixelLayer(image).WithEffects(
        LayerEffects{}.WithShadow(ShadowEffect{}.WithSize(3)).WithStroke(StrokeEffect{}.WithSize(2)));
    // Every new scale is an entry of its own, a little larger than the one before.
    auto scaled = [&](int i) { return layer.WithTransform(layer.Transform.WithSize({16.0 - i * 0.5, 16.0 - i * 0.5})); };
    int64_t entry = 0;
    {
        Draws first = EffectRendering::For(scaled(0));
        for (const EffectDraw& draw : first.List) entry += int64_t(draw.Pixels->Stride()) * draw.Pixels->Height();
    }
    EffectRendering::ClearCache();

    for (const int64_t bound : {entry * 5 / 2, entry * 4, entry / 2}) {
        SCOPED_TRACE(bound);
        EffectRendering::ClearCache();
        Bound scope(bound);
        PixelBufferPtr newest;
        for (int i = 0; i < 12; ++i) {
            Draws draws = EffectRendering::For(scaled(i));
            newest = draws.List[0].Pixels;
            EXPECT_TRUE(EffectRendering::CachedBytes() <= bound || EffectRendering::CacheCount() == 1)
                << EffectRendering::CachedBytes() << " bytes in " << EffectRendering::CacheCount() << " entries";
        }
        EXPECT_GE(EffectRendering::CacheCount(), 1);
        EXPECT_LT(EffectRendering::CacheCount(), 12);
        Draws again = EffectRendering::For(scaled(11));
        EXPECT_EQ(again.List[0].Pixels, newest);  // the newest is kept, even alone past the bound
        if (bound < entry) {
            EXPECT_EQ(EffectRendering::CacheCount(), 1);
        }
    }
}

TEST_F(EffectRenderingTests, OnlyAnEnabledMaskThatFollowsTheLayerShapesTheEffects) {
    PixelBufferSet pool;
    auto image = pool.Add(Filled(8, 8, 0, 0, 0, 255));
    // Black left half, white right half.
    auto coverage = pool.Add(PixelBuffer::Allocate(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(*coverage, x, y, x < 2 ? 0 : 255, 0, 0, 255);
    const ImageLayer plain = PixelLayer(image).WithEffects(OnlyStroke(1, StrokePosition::Inside));
    auto strokeAlpha = [&](const ImageLayer& layer, int x) {
        Draws d = EffectRendering::For(layer);
        return int(GetPixel(*d.List[0].Pixels, x + 3, 4 + 3).A);
    };
    const LayerMask mask = LayerMask{}.WithCoverage(coverage);
    // Column 3 of the image: inside, not at the edge without a mask; at the masked edge with one.
    EXPECT_EQ(strokeAlpha(plain, 3), 0);
    EXPECT_EQ(strokeAlpha(plain.WithMask(mask), 4), 255);
    EXPECT_EQ(strokeAlpha(plain.WithMask(mask), 3), 0);
    EXPECT_EQ(strokeAlpha(plain.WithMask(mask.WithIsEnabled(false)), 4), 0);
    EXPECT_EQ(strokeAlpha(plain.WithMask(mask.WithPlacement(plain.Transform.WithOrigin({1, 0}))), 4), 0);
}

TEST_F(EffectRenderingTests, FieldsAbove120MillionSamplesGetNoEffects) {
    PixelBufferSet pool;
    // Fresh calloc pages: the check comes before any pixel is read.
    auto big = pool.Add(PixelBuffer::Allocate(12000, 10000));
    EXPECT_TRUE(EffectRendering::Build(big, nullptr, OnlyStroke(3, StrokePosition::Outside), 1).empty());
    // An invalid size far beyond any field gives nothing either, without overflowing.
    auto small = pool.Add(Filled(2, 2, 0, 0, 0, 255));
    EXPECT_TRUE(EffectRendering::Build(small, nullptr, OnlyStroke(1e300, StrokePosition::Outside), 1).empty());
    EXPECT_TRUE(EffectRendering::Build(small, nullptr, OnlyStroke(1e12, StrokePosition::Outside), 1).empty());
}

}  // namespace
}  // namespace ormolite
