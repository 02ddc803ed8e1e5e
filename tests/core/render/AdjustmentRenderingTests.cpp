/*
 * Checks AdjustmentRendering across every adjustment kind. It covers which settings count as
 * identity, how Apply clips a region and counts pixels, that transparent pixels stay, and that the
 * cached lookup path matches PixelKernels::ApplyLookup. It also covers the LRU lookup cache under
 * sequential and concurrent use, results that do not depend on the parallelism setting, grain
 * fixed to document positions, and Mix. AllPairs and Photo build deterministic buffers, and Bytes
 * flattens a buffer so that whole images can be compared. AdjustedPixels and LookupBuilds are
 * process-wide counters, so the tests read them as differences from a value taken just before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/kernels/AdjustmentKernels.h"
#include "core/base/ParallelFor.h"
#include "core/render/AdjustmentRendering.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

// Local shorthand for testing::Filled, a buffer of one colour.
PixelBufferRef Fill(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return testing::Filled(w, h, r, g, b, a);
}

// Every (value, alpha) pair once, plus malformed pixels whose colour exceeds alpha: 256 x 256, pixel
// (v, a) = (v, 255 - v, v / 2 + a / 2, a).
PixelBufferRef AllPairs() {
    PixelBufferRef buffer = PixelBuffer::Allocate(256, 256);
    // Row index is the alpha and column index the value, so each row holds all 256 values at one
    // alpha and can be handed to the kernel as a single 256-pixel row.
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            SetPixel(*buffer, v, a, uint8_t(v), uint8_t(255 - v), uint8_t(v / 2 + a / 2), uint8_t(a));
    return buffer;
}

// A photo-like buffer: gradients, speckle and a transparent corner.
PixelBufferRef Photo(int w, int h) {
    PixelBufferRef buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Speckle is 0 to 31, taken from a hash of the pixel index, so the same size always
            // gives the same image.
            const uint32_t speckle = PixelKernels::HashMix(uint32_t(y * w + x)) & 31;
            // Alpha rises by 4 per step of x + y, from 0 at the corner to 236 at x + y = 59, and
            // is 255 beyond that. The top-left triangle is therefore transparent or faint.
            const int a = x + y < 60 ? (x + y) * 4 : 255;
            // Each colour goes through PremultiplyByte with the pixel's own alpha.
            SetPixel(*buffer, x, y, PixelKernels::PremultiplyByte((x + speckle) & 255, a),
                     PixelKernels::PremultiplyByte((y * 2 + speckle) & 255, a),
                     PixelKernels::PremultiplyByte(((x + y) / 3) & 255, a), uint8_t(a));
        }
    return buffer;
}

// Rows are appended top to bottom, so equal vectors mean equal pixels at every position.
std::vector<uint8_t> Bytes(PixelBuffer& buffer) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < buffer.Height(); ++y) {
        auto row = buffer.Row(y);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// A default levels adjustment with only the range at this index replaced.
LayerAdjustment LevelsWith(int index, LevelRange range) {
    LayerAdjustment adjustment(AdjustmentKind::Levels);
    return adjustment.WithLevels(adjustment.Levels.WithRanges(adjustment.Levels.Ranges.With(index, range)));
}

// A default curves adjustment with only the channel at this index replaced.
LayerAdjustment CurvesWith(int index, CurvePoints points) {
    LayerAdjustment adjustment(AdjustmentKind::Curves);
    return adjustment.WithCurves(adjustment.Curves.WithChannels(adjustment.Curves.Channels.With(index, std::move(points))));
}

// A family of levels adjustments no other test uses, so their lookup tables start uncached.
LayerAdjustment UniqueLevels(double gamma) { return LevelsWith(2, LevelRange{3, gamma, 251, 1, 254}); }

// The document placement, used where a test does not depend on where the buffer sits.
const PixelPlacement Doc = PixelPlacement::Document();

TEST(AdjustmentRendering, IsIdentityByKind) {
    CurvePoints forty;
    std::vector<CurvePoint> points;
    // Forty evenly spaced points from (0, 255) to (255, 0): an inverting line that IsIdentity is
    // still expected to report as identity, because that many points is rejected.
    for (int i = 0; i < 40; ++i) points.push_back({i * 255.0 / 39, 255 - i * 255.0 / 39});
    forty = CurvePoints(points);

    struct Case { const char* name; LayerAdjustment adjustment; bool identity; };
    const Case cases[] = {
        {"default hue/saturation", LayerAdjustment(), true},
        {"simple hue", LayerAdjustment().WithHue(10), false},
        {"colorize", LayerAdjustment().WithColorize(true), false},
        {"full settings replace the simple form",
         LayerAdjustment().WithHue(10).WithHsvSettings(HueSaturationSettings()), true},
        {"default levels", LayerAdjustment(AdjustmentKind::Levels), true},
        {"levels normalising to identity", LevelsWith(1, LevelRange{-5, std::nan(""), 900, -1, 300}), true},
        {"levels gamma", LevelsWith(0, LevelRange{0, 2, 255, 0, 255}), false},
        {"default curves", LayerAdjustment(AdjustmentKind::Curves), true},
        {"curves of 40 points are invalid and skipped", CurvesWith(1, forty), true},
        {"curves with a bend", CurvesWith(3, {{0, 0}, {100, 120}, {255, 255}}), false},
        {"diagonal with three points", CurvesWith(3, {{0, 0}, {100, 100}, {255, 255}}), true},
        {"default exposure", LayerAdjustment(AdjustmentKind::Exposure), true},
        {"exposure NaN normalises to 0",
         LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{std::nan(""), 0, 1}), true},
        {"exposure one stop", LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{1, 0, 1}), false},
        {"gradient map always changes", LayerAdjustment(AdjustmentKind::GradientMap), false},
        {"default grain", LayerAdjustment(AdjustmentKind::Grain), false},
        {"grain amount 0", LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{0, 1.5, 50, 0}), true},
        {"grain amount -5", LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{-5, 1.5, 50, 0}), true},
        {"unknown kind", LayerAdjustment(static_cast<AdjustmentKind>(9)), true},
    };
    // The case name is streamed so that a failure shows which setting went wrong.
    for (const Case& c : cases) EXPECT_EQ(AdjustmentRendering::IsIdentity(c.adjustment), c.identity) << c.name;
}

TEST(AdjustmentRendering, IdentityAndEmptyRegionsChangeAndCountNothing) {
    LiveBufferCheck live;
    PixelBufferRef buffer = Photo(16, 16);
    const auto before = Bytes(*buffer);
    // Read before the calls, since other tests also advance this counter.
    const uint64_t counted = AdjustmentRendering::AdjustedPixels();
    AdjustmentRendering::Apply(LayerAdjustment(AdjustmentKind::Levels), buffer.Get(), Doc);
    AdjustmentRendering::Apply(LayerAdjustment(AdjustmentKind::Curves), buffer.Get(), Doc);
    AdjustmentRendering::Apply(LayerAdjustment(static_cast<AdjustmentKind>(9)), buffer.Get(), Doc);
    // A changing adjustment over a region wholly outside the buffer.
    AdjustmentRendering::Apply(LayerAdjustment(AdjustmentKind::GradientMap), buffer.Get(), {16, 0, 5, 5}, Doc);
    AdjustmentRendering::Apply(LayerAdjustment(AdjustmentKind::GradientMap), buffer.Get(), {-10, -10, 10, 30}, Doc);
    EXPECT_EQ(Bytes(*buffer), before);
    EXPECT_EQ(AdjustmentRendering::AdjustedPixels(), counted);
    // A null buffer throws ArgumentNullError instead of being skipped.
    testing::ExpectThrow<ArgumentNullError>([] { AdjustmentRendering::Apply(LayerAdjustment(), nullptr, Doc); });
}

TEST(AdjustmentRendering, RegionIsCutToTheBufferAndCounted) {
    LiveBufferCheck live;
    PixelBufferRef buffer = Fill(4, 4, 100, 50, 25, 255);
    const uint64_t counted = AdjustmentRendering::AdjustedPixels();
    // Output levels 255 down to 0 on the master invert every channel: 100 becomes 155, 50 becomes
    // 205, 25 becomes 230.
    const LayerAdjustment invert = LevelsWith(0, LevelRange{0, 1, 255, 255, 0});
    // The region -2..3 on both axes is cut to 0..3, so 3 × 3 = 9 pixels change and are counted.
    AdjustmentRendering::Apply(invert, buffer.Get(), {-2, -2, 5, 5}, Doc);
    EXPECT_EQ(AdjustmentRendering::AdjustedPixels() - counted, 9u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(*buffer, x, y), x < 3 && y < 3 ? (Rgba{155, 205, 230, 255}) : (Rgba{100, 50, 25, 255}))
                << x << "," << y;
}

TEST(AdjustmentRendering, TransparentPixelsNeverChange) {
    LiveBufferCheck live;
    // One adjustment of each kind, each set so that it visibly changes a partly opaque pixel.
    const LayerAdjustment adjustments[] = {
        LevelsWith(0, LevelRange{0, 1, 255, 255, 0}),
        CurvesWith(0, {{0, 255}, {255, 0}}),
        LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{0, 0.5, 1}),
        LayerAdjustment().WithLightness(100),
        LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(GradientMapSettings{{1, 1, 0}, {0, 1, 1}, false}),
        LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{100, 1, 100, 3}),
    };
    for (const LayerAdjustment& adjustment : adjustments) {
        PixelBufferRef buffer = PixelBuffer::Allocate(3, 1);
        SetPixel(*buffer, 0, 0, 0, 0, 0, 0);
        // Colour above an alpha of 0 must still survive untouched, so transparency is judged by
        // alpha alone.
        SetPixel(*buffer, 1, 0, 40, 50, 60, 0);  // malformed but transparent
        SetPixel(*buffer, 2, 0, 40, 50, 60, 200);
        AdjustmentRendering::Apply(adjustment, buffer.Get(), Doc);
        EXPECT_EQ(GetPixel(*buffer, 0, 0), (Rgba{0, 0, 0, 0})) << adjustment.ToString();
        EXPECT_EQ(GetPixel(*buffer, 1, 0), (Rgba{40, 50, 60, 0})) << adjustment.ToString();
        // The partly opaque pixel must change, which proves that the adjustment did run.
        EXPECT_NE(GetPixel(*buffer, 2, 0), (Rgba{40, 50, 60, 200})) << adjustment.ToString();
        // Alpha is kept by every kind here.
        EXPECT_EQ(GetPixel(*buffer, 2, 0).A, 200);
    }
}

TEST(AdjustmentRendering, LookupMatchesTheKernelAtEveryValueAndAlpha) {
    LiveBufferCheck live;
    // Only red changes: (0, 0), (255, 128).
    const LayerAdjustment redOnly = CurvesWith(1, {{0, 0}, {255, 128}});
    PixelBufferRef buffer = AllPairs();
    PixelBufferRef reference = AllPairs();
    AdjustmentRendering::Apply(redOnly, buffer.Get(), Doc);
    const CurveTables tables = redOnly.Curves.Table();
    // The reference runs the kernel directly, one row (one alpha) at a time, over the same tables.
    for (int a = 0; a < 256; ++a) PixelKernels::ApplyLookup(reference->Row(a).data(), 256, tables.data());
    EXPECT_EQ(Bytes(*buffer), Bytes(*reference));

    // Alpha 0 is skipped because that row's bounds would allow only 0. Every other row checks that
    // each channel ends at or below alpha.
    for (int a = 1; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const Rgba p = GetPixel(*buffer, v, a);
            ASSERT_LE(p.R, a);
            const uint8_t g = uint8_t(255 - v), b = uint8_t(v / 2 + a / 2);
            // Identity curves leave well-formed channels alone and bring a channel above alpha down to it.
            ASSERT_EQ(p.G, g <= a ? g : a) << v << "," << a;
            ASSERT_EQ(p.B, b <= a ? b : a) << v << "," << a;
        }
    // White at 4 % alpha reads input level 255 of each curve: red 128 / 255 of 10, rounded.
    PixelBufferRef faint = Fill(1, 1, 10, 10, 10, 10);
    AdjustmentRendering::Apply(redOnly, faint.Get(), Doc);
    EXPECT_EQ(GetPixel(*faint, 0, 0), (Rgba{5, 10, 10, 10}));
}

TEST(AdjustmentRendering, KindsOnAnOpaquePixel) {
    LiveBufferCheck live;
    struct Case { const char* name; LayerAdjustment adjustment; Rgba in, expected; };
    const Case cases[] = {
        {"levels invert", LevelsWith(0, LevelRange{0, 1, 255, 255, 0}), {100, 50, 25, 255}, {155, 205, 230, 255}},
        {"levels stretch red", LevelsWith(1, LevelRange{20, 1, 235, 0, 255}), {20, 235, 127, 255}, {0, 235, 127, 255}},
        {"levels half-transparent", LevelsWith(0, LevelRange{0, 1, 255, 255, 0}), {50, 0, 100, 100}, {50, 100, 0, 100}},
        {"curves invert master", CurvesWith(0, {{0, 255}, {255, 0}}), {100, 50, 25, 255}, {155, 205, 230, 255}},
        {"exposure +1 on level 128",
         LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{1, 0, 1}),
         {128, 0, 255, 255}, {176, 0, 255, 255}},
        {"gradient map default greys by luminance", LayerAdjustment(AdjustmentKind::GradientMap), {255, 0, 0, 255}, {54, 54, 54, 255}},
        {"gradient map half-transparent red", LayerAdjustment(AdjustmentKind::GradientMap), {128, 0, 0, 128}, {27, 27, 27, 128}},
        {"hue 120", LayerAdjustment().WithHue(120), {255, 0, 0, 255}, {0, 255, 0, 255}},
        {"full settings win over the simple form",
         LayerAdjustment().WithHue(120).WithHsvSettings(HueSaturationSettings::From(-120, 0, 0, false, ColorRange::Master)),
         {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        PixelBufferRef buffer = Fill(2, 2, c.in.R, c.in.G, c.in.B, c.in.A);
        AdjustmentRendering::Apply(c.adjustment, buffer.Get(), Doc);
        // Pixel (1, 1) of the 2×2 fill is checked, an interior pixel like the others.
        EXPECT_EQ(GetPixel(*buffer, 1, 1), c.expected) << c.name;
    }
}

TEST(AdjustmentRendering, LevelsTablesRunTheColourRangeThenTheMaster) {
    // Range index 1 stretches red so that 20 maps to 0 and 235 to 255. Index 0, the master, then
    // halves every output.
    LayerAdjustment adjustment = LevelsWith(1, LevelRange{20, 1, 235, 0, 255});
    adjustment = adjustment.WithLevels(
        adjustment.Levels.WithRanges(adjustment.Levels.Ranges.With(0, LevelRange{0, 1, 255, 0, 127.5})));
    const CurveTables tables = AdjustmentRendering::LevelsTables(adjustment.Levels);
    // Tables hold floats in 0..1 in three 256-entry blocks, red first. Red 235 is stretched to
    // 255, and the master takes it to 127.5 / 255 = 0.5.
    EXPECT_EQ(tables[235], 0.5f);
    EXPECT_EQ(tables[20], 0.0f);
    // Green has no range of its own, so only the master acts: 255 gives 0.5.
    EXPECT_EQ(tables[256 + 255], 0.5f);
    EXPECT_FLOAT_EQ(tables[512 + 100], static_cast<float>(100 / 255.0 * 0.5));
}

TEST(AdjustmentRendering, DeferredBuffersAreMaterialised) {
    LiveBufferCheck live;
    PixelBufferRef base = Fill(4, 4, 100, 50, 25, 255);
    PixelBufferRef tile = Fill(2, 2, 10, 20, 30, 255);
    const RasterPatch patch{{0, 0, 2, 2}, tile.Get()};
    // A layered buffer defers its pixels: the 2×2 patch over the base is not yet merged.
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    ASSERT_TRUE(layered->IsDeferred());
    AdjustmentRendering::Apply(LevelsWith(0, LevelRange{0, 1, 255, 255, 0}), layered.Get(), Doc);
    EXPECT_FALSE(layered->IsDeferred());
    // The patch pixel (10, 20, 30) inverts to (245, 235, 225), and a base pixel inverts to (155,
    // 205, 230).
    EXPECT_EQ(GetPixel(*layered, 0, 0), (Rgba{245, 235, 225, 255}));
    EXPECT_EQ(GetPixel(*layered, 3, 3), (Rgba{155, 205, 230, 255}));
    // The base stays unchanged, so materialising gives the layered buffer pixels of its own before
    // adjusting.
    EXPECT_EQ(GetPixel(*base, 3, 3), (Rgba{100, 50, 25, 255}));
}

// The cache keeps several tables: two settings that alternate (two adjustment layers, or a dialog
// toggling its preview) build each table once instead of on every call.
TEST(AdjustmentRendering, LookupCacheDoesNotRebuildAlternatingSettings) {
    LiveBufferCheck live;
    PixelBufferRef buffer = Photo(8, 8);
    // Gammas used by no other test, so both tables are built here for the first time.
    const LayerAdjustment first = UniqueLevels(1.37), second = UniqueLevels(2.71);
    const uint64_t builds = AdjustmentRendering::LookupBuilds();
    for (int i = 0; i < 6; ++i) AdjustmentRendering::Apply(i % 2 ? second : first, buffer.Get(), Doc);
    // Six alternating applies build exactly two tables, one per setting.
    EXPECT_EQ(AdjustmentRendering::LookupBuilds() - builds, 2u);

    // The same table comes back for the same curve tables.
    const CurveTables tables = AdjustmentRendering::LevelsTables(first.Levels);
    // Equal curve tables give back the same cached object.
    EXPECT_EQ(AdjustmentRendering::Lookup(tables), AdjustmentRendering::Lookup(tables));
}

TEST(AdjustmentRendering, LookupCacheKeepsTheMostRecentlyUsed) {
    // LookupCacheEntries is the capacity; the test makes one table more than that.
    const int n = AdjustmentRendering::LookupCacheEntries;
    std::vector<CurveTables> tables;
    for (int i = 0; i <= n; ++i) tables.push_back(AdjustmentRendering::LevelsTables(UniqueLevels(3.1 + i * 0.01).Levels));
    const uint64_t builds = AdjustmentRendering::LookupBuilds();
    const auto kept = AdjustmentRendering::Lookup(tables[0]);
    // Tables 0 to n − 1 now fill the cache, after n builds.
    for (int i = 1; i < n; ++i) AdjustmentRendering::Lookup(tables[i]);
    AdjustmentRendering::Lookup(tables[0]);  // used again: now the most recent
    AdjustmentRendering::Lookup(tables[n]);  // evicts tables[1], the least recently used
    // Only table n was built after the cache filled, so the count is n + 1.
    EXPECT_EQ(AdjustmentRendering::LookupBuilds() - builds, uint64_t(n + 1));
    AdjustmentRendering::Lookup(tables[0]);
    // Table 0 survived the eviction, so asking again builds nothing.
    EXPECT_EQ(AdjustmentRendering::LookupBuilds() - builds, uint64_t(n + 1));
    AdjustmentRendering::Lookup(tables[1]);
    // Table 1 was evicted and is rebuilt: n + 2.
    EXPECT_EQ(AdjustmentRendering::LookupBuilds() - builds, uint64_t(n + 2));
    // A table handed out stays valid whatever the cache does afterwards.
    for (int i = 0; i <= n; ++i) AdjustmentRendering::Lookup(AdjustmentRendering::LevelsTables(UniqueLevels(4.2 + i * 0.01).Levels));
    // The pointer taken first still reads the same contents as a fresh lookup of table 0.
    EXPECT_EQ(*kept, *AdjustmentRendering::Lookup(tables[0]));
}

TEST(AdjustmentRendering, LookupCacheIsCorrectUnderConcurrentRenders) {
    LiveBufferCheck live;
    const LayerAdjustment settings[] = {UniqueLevels(0.71), UniqueLevels(0.83), CurvesWith(2, {{0, 30}, {90, 200}, {255, 240}}),
                                        LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{0.7, -0.02, 1.3})};
    // Must match the number of entries in settings.
    constexpr int kinds = 4;
    // The expected pixels, straight from the kernel.
    std::vector<std::vector<uint8_t>> expected;
    for (const LayerAdjustment& adjustment : settings) {
        PixelBufferRef reference = AllPairs();
        CurveTables tables;
        if (adjustment.Kind == AdjustmentKind::Levels) tables = AdjustmentRendering::LevelsTables(adjustment.Levels);
        if (adjustment.Kind == AdjustmentKind::Curves) tables = adjustment.Curves.Table();
        if (adjustment.Kind == AdjustmentKind::Exposure) {
            const auto curve = adjustment.Exposure().Normalized().Table();
            // Exposure uses one curve for all three colour blocks, copied at offsets 0, 256 and
            // 512.
            for (int c = 0; c < 3; ++c) std::copy(curve.begin(), curve.end(), tables.begin() + c * 256);
        }
        for (int a = 0; a < 256; ++a) PixelKernels::ApplyLookup(reference->Row(a).data(), 256, tables.data());
        expected.push_back(Bytes(*reference));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Eight threads each render 12 times, choosing k = (t + i) % 4. At any moment the threads are
    // spread over all four settings, so the lookups and any builds interleave.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                const int k = (t + i) % kinds;
                PixelBufferRef buffer = AllPairs();
                AdjustmentRendering::Apply(settings[k], buffer.Get(), Doc);
                // Mismatches are counted atomically and checked only after all threads join.
                if (Bytes(*buffer) != expected[k]) ++mismatches;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(AdjustmentRendering, ThreadCountNeverShowsInThePixels) {
    LiveBufferCheck live;
    const LayerAdjustment adjustments[] = {
        LayerAdjustment().WithHue(40).WithSaturation(-30),
        LevelsWith(0, LevelRange{10, 1.4, 240, 5, 250}),
        CurvesWith(0, {{0, 0}, {64, 90}, {255, 255}}),
        LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{-0.5, 0.01, 1.2}),
        LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(GradientMapSettings{{0.1, 0, 0.3}, {1, 0.9, 0.2}, false}),
        LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{60, 2.5, 40, 7}),
    };
    // Scale 1 / 3 has inexact multiples: grain must still not depend on how the rows were split.
    const PixelPlacement placements[] = {{-31, 17, 1}, {5.5, -2.25, 1.0 / 3}};
    for (const LayerAdjustment& adjustment : adjustments)
        for (const PixelPlacement& placement : placements) {
            PixelBufferRef one = Photo(300, 700);
            PixelBufferRef many = Photo(300, 700);
            // One buffer is rendered with parallelism 1 and the other with 0, over the same region
            // and placement, and the bytes must be identical.
            SetParallelism(1);
            AdjustmentRendering::Apply(adjustment, one.Get(), {3, 2, 290, 690}, placement);
            // Left at 0 after the test.
            SetParallelism(0);
            AdjustmentRendering::Apply(adjustment, many.Get(), {3, 2, 290, 690}, placement);
            EXPECT_EQ(Bytes(*one), Bytes(*many)) << adjustment.ToString() << " " << placement.ToString();
        }
}

TEST(AdjustmentRendering, GrainIsFixedToTheDocument) {
    LiveBufferCheck live;
    const LayerAdjustment grain = LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{80, 3, 30, 11});
    const PixelPlacement placement{40, -8, 1};

    PixelBufferRef whole = Photo(64, 48);
    AdjustmentRendering::Apply(grain, whole.Get(), placement);
    // The grain must change the photo at all, or the comparisons below would pass trivially.
    EXPECT_NE(Bytes(*whole), Bytes(*Photo(64, 48)));

    // Left and right halves in two calls, or top and bottom, equal one call over the whole buffer.
    PixelBufferRef halves = Photo(64, 48);
    // Region widths 27 + 37 = 64 and heights 13 + 35 = 48 cover the buffer exactly once.
    AdjustmentRendering::Apply(grain, halves.Get(), {0, 0, 27, 48}, placement);
    AdjustmentRendering::Apply(grain, halves.Get(), {27, 0, 37, 48}, placement);
    EXPECT_EQ(Bytes(*halves), Bytes(*whole));
    PixelBufferRef rows = Photo(64, 48);
    AdjustmentRendering::Apply(grain, rows.Get(), {0, 0, 64, 13}, placement);
    AdjustmentRendering::Apply(grain, rows.Get(), {0, 13, 64, 35}, placement);
    EXPECT_EQ(Bytes(*rows), Bytes(*whole));

    // A buffer placed elsewhere over the same document pixels draws the same grain there.
    PixelBufferRef flat = Fill(64, 48, 90, 120, 60, 255);
    AdjustmentRendering::Apply(grain, flat.Get(), placement);
    PixelBufferRef tile = Fill(20, 10, 90, 120, 60, 255);
    // The first two placement values are the document position of the buffer's origin. The tile at
    // (50, 0) sits over the flat buffer's pixel (50 − 40, 0 − (−8)) = (10, 8), hence the offsets
    // below.
    AdjustmentRendering::Apply(grain, tile.Get(), PixelPlacement{50, 0, 1});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(GetPixel(*tile, x, y), GetPixel(*flat, x + 10, y + 8)) << x << "," << y;

    // Another seed draws other grain.
    PixelBufferRef reseeded = Fill(64, 48, 90, 120, 60, 255);
    // Only the last grain setting changes, from 11 to 12.
    AdjustmentRendering::Apply(grain.WithGrainSettings(GrainSettings{80, 3, 30, 12}), reseeded.Get(), placement);
    EXPECT_NE(Bytes(*reseeded), Bytes(*flat));
}

TEST(AdjustmentRendering, MixWorkedExamples) {
    LiveBufferCheck live;
    struct Case { const char* name; double amount; int weightAlpha; Rgba expected; };
    // Source (200, 100, 0, 255), adjusted (0, 100, 200, 255).
    const Case cases[] = {
        {"amount 1 keeps adjusted", 1, -1, {0, 100, 200, 255}},
        {"amount 0 restores source", 0, -1, {200, 100, 0, 255}},
        // 0.5 x 255 = 127.5 rounds to 128: (s x 127 + a x 128 + 127) / 255.
        {"amount 0.5", 0.5, -1, {(200 * 127 + 127) / 255, 100, (200 * 128 + 127) / 255, 255}},
        {"amount above 1 is 1", 7, -1, {0, 100, 200, 255}},
        {"negative amount is 0", -2, -1, {200, 100, 0, 255}},
        {"NaN amount restores source", std::nan(""), -1, {200, 100, 0, 255}},
        {"weight alpha 0 restores source", 1, 0, {200, 100, 0, 255}},
        {"weight alpha 255 keeps adjusted", 1, 255, {0, 100, 200, 255}},
        // w = (255 x 128 + 127) / 255 = 128.
        {"weight alpha 128", 1, 128, {(200 * 127 + 127) / 255, 100, (200 * 128 + 127) / 255, 255}},
        // w = (128 x 128 + 127) / 255 = 64.
        {"weight alpha 128 at amount 0.5", 0.5, 128, {(200 * 191 + 127) / 255, 100, (200 * 64 + 127) / 255, 255}},
    };
    for (const Case& c : cases) {
        PixelBufferRef source = Fill(3, 2, 200, 100, 0, 255);
        PixelBufferRef adjusted = Fill(3, 2, 0, 100, 200, 255);
        PixelBufferRef weights;
        // A negative weightAlpha leaves the weights null, so the amount alone decides.
        if (c.weightAlpha >= 0) weights = Fill(3, 2, 0, 0, 0, uint8_t(c.weightAlpha));
        AdjustmentRendering::Mix(source.Get(), adjusted.Get(), weights.Get(), c.amount);
        // Mix writes its result into the adjusted buffer, and the next check shows that source is
        // only read.
        EXPECT_EQ(GetPixel(*adjusted, 2, 1), c.expected) << c.name;
        EXPECT_EQ(GetPixel(*source, 2, 1), (Rgba{200, 100, 0, 255})) << c.name;
    }

    // Alpha is mixed like the colours; weights vary per pixel.
    PixelBufferRef source = Fill(2, 1, 0, 0, 0, 0);
    PixelBufferRef adjusted = Fill(2, 1, 255, 255, 255, 255);
    PixelBufferRef weights = PixelBuffer::Allocate(2, 1);
    // Pixel 0 keeps all-zero weights, and pixel 1 gets a weight alpha of 51.
    SetPixel(*weights, 1, 0, 0, 0, 0, 51);
    AdjustmentRendering::Mix(source.Get(), adjusted.Get(), weights.Get(), 1);
    // A weight of 0 gives back the transparent black source, alpha included.
    EXPECT_EQ(GetPixel(*adjusted, 0, 0), (Rgba{0, 0, 0, 0}));
    // A weight of 51 moves every channel, alpha too, 51 / 255 of the way from 0 to 255, giving 51.
    EXPECT_EQ(GetPixel(*adjusted, 1, 0), (Rgba{51, 51, 51, 51}));
}

TEST(AdjustmentRendering, MixRefusesFramesOfOtherSizes) {
    LiveBufferCheck live;
    PixelBufferRef a = Fill(3, 2, 1, 2, 3, 4);
    PixelBufferRef b = Fill(2, 3, 1, 2, 3, 4);
    PixelBufferRef c = Fill(3, 2, 1, 2, 3, 4);
    // A 3×2 against a 2×3 frame fails with the parameter "adjusted" before any pixel is touched.
    const auto frames = testing::ExpectThrow<ArgumentError>([&] { AdjustmentRendering::Mix(a.Get(), b.Get(), nullptr, 1); });
    EXPECT_EQ(frames.Message(), "the two frames differ in size");
    EXPECT_EQ(frames.ParamName(), "adjusted");
    // Matching frames with weights of another size name "weights" instead.
    const auto weights = testing::ExpectThrow<ArgumentError>([&] { AdjustmentRendering::Mix(a.Get(), c.Get(), b.Get(), 1); });
    EXPECT_EQ(weights.Message(), "the weights differ in size");
    EXPECT_EQ(weights.ParamName(), "weights");
    // A null source or adjusted frame throws ArgumentNullError, while null weights are allowed.
    testing::ExpectThrow<ArgumentNullError>([&] { AdjustmentRendering::Mix(nullptr, c.Get(), nullptr, 1); });
    testing::ExpectThrow<ArgumentNullError>([&] { AdjustmentRendering::Mix(a.Get(), nullptr, nullptr, 1); });
}

}  // namespace
}  // namespace ormolite
