#include "core/render/DownsamplePyramid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

TEST(DownsamplePyramidTest, LevelForScales) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double scale;
        int32_t level;
    } cases[] = {{0.5, 0}, {0.49, 1}, {0.25, 2},  {0.2, 2}, {0.125, 3}, {0.001, 6}, {0, 0},
                 {-1, 0},  {NAN, 0},  {inf, 0},   {-inf, 0}, {2, 0},    {1e-300, 6}};
    for (const auto& c : cases) EXPECT_EQ(DownsamplePyramid::LevelFor(c.scale), c.level) << c.scale;
}

TEST(DownsamplePyramidTest, HalveSizesAndEdgeAveraging) {
    LiveBufferCheck live;
    const struct {
        int w, h, ow, oh;
    } sizes[] = {{1, 1, 1, 1}, {3, 3, 2, 2}, {1, 4, 1, 2}, {4, 1, 2, 1}, {5, 2, 3, 1}};
    for (const auto& s : sizes) {
        PixelBufferRef source = PixelBuffer::Allocate(s.w, s.h);
        PixelBufferRef half = DownsamplePyramid::Halve(source.Get());
        EXPECT_EQ(half->Width(), s.ow);
        EXPECT_EQ(half->Height(), s.oh);
        EXPECT_EQ(half->ReferenceCount(), 1);
    }

    // 3 x 3: the right column averages two pixels, the bottom row two, the corner one; each channel alone.
    PixelBufferRef source = PixelBuffer::Allocate(3, 3);
    const uint8_t v[3][3] = {{0, 1, 7}, {1, 1, 8}, {9, 20, 200}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(*source, x, y, v[y][x], uint8_t(255 - v[y][x]), 0, 255);
    PixelBufferRef half = DownsamplePyramid::Halve(source.Get());
    EXPECT_EQ(GetPixel(*half, 0, 0), (Rgba{1, 254, 0, 255}));    // (0+1+1+1+2)/4 = 1; (255+254*3+2)/4 = 254
    EXPECT_EQ(GetPixel(*half, 1, 0), (Rgba{8, 248, 0, 255}));    // (7+8+1)/2 = 8; (248+247+1)/2 = 248
    EXPECT_EQ(GetPixel(*half, 0, 1), (Rgba{15, 241, 0, 255}));   // (9+20+1)/2 = 15; (246+235+1)/2 = 241
    EXPECT_EQ(GetPixel(*half, 1, 1), (Rgba{200, 55, 0, 255}));   // copied

    // Averaging rounds half up in integers: 0,1 -> 1; 0,0,0,1 -> 0; 0,1,1,1 -> 1.
    PixelBufferRef small = PixelBuffer::Allocate(6, 2);
    const uint8_t cells[2][6] = {{0, 1, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) SetPixel(*small, x, y, cells[y][x], 0, 0, 0);
    PixelBufferRef avg = DownsamplePyramid::Halve(small.Get());
    EXPECT_EQ(GetPixel(*avg, 0, 0).R, 0);
    EXPECT_EQ(GetPixel(*avg, 1, 0).R, 0);
    EXPECT_EQ(GetPixel(*avg, 2, 0).R, 1);
    PixelBufferRef pair = Filled(1, 2, 0, 0, 0, 0);
    SetPixel(*pair, 0, 1, 1, 0, 0, 0);
    PixelBufferRef pairHalf = DownsamplePyramid::Halve(pair.Get());
    EXPECT_EQ(GetPixel(*pairHalf, 0, 0).R, 1);
}

TEST(DownsamplePyramidTest, HalveReadsDeferredBuffers) {
    LiveBufferCheck live;
    PixelBufferRef base = Filled(4, 4, 10, 10, 10, 10);
    PixelBufferRef tile = Filled(2, 2, 50, 50, 50, 50);
    const RasterPatch patch{{0, 0, 2, 2}, tile.Get()};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), {&patch, 1});
    ASSERT_TRUE(layered->IsDeferred());
    PixelBufferRef half = DownsamplePyramid::Halve(layered.Get());
    EXPECT_EQ(GetPixel(*half, 0, 0), (Rgba{50, 50, 50, 50}));
    EXPECT_EQ(GetPixel(*half, 1, 1), (Rgba{10, 10, 10, 10}));
}

TEST(DownsamplePyramidTest, ReducedCachesAndStopsAtOnePixel) {
    LiveBufferCheck live;
    DownsamplePyramid pyramid;
    PixelBufferRef source = Filled(4, 4, 40, 30, 20, 255);

    const int32_t before = PixelBuffer::LiveCount();
    auto [first, level] = pyramid.Reduced(source.Get(), 3);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(first->Width(), 1);
    EXPECT_EQ(first->Height(), 1);
    EXPECT_EQ(GetPixel(*first, 0, 0), (Rgba{40, 30, 20, 255}));
    EXPECT_EQ(PixelBuffer::LiveCount(), before + 2);

    auto [again, levelAgain] = pyramid.Reduced(source.Get(), 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(levelAgain, 2);
    EXPECT_EQ(PixelBuffer::LiveCount(), before + 2) << "the second call must not halve again";

    // Only width and height both <= 1 stop halving.
    PixelBufferRef tall = Filled(1, 2, 1, 1, 1, 1);
    auto [tallHalf, tallLevel] = pyramid.Reduced(tall.Get(), 1);
    EXPECT_EQ(tallLevel, 1);
    EXPECT_EQ(tallHalf->Width(), 1);
    EXPECT_EQ(tallHalf->Height(), 1);

    // Level 0 and 1 x 1 sources give the source itself and store nothing.
    const size_t entries = pyramid.EntryCount();
    PixelBufferRef dot = Filled(1, 1, 1, 1, 1, 1);
    EXPECT_EQ(pyramid.Reduced(source.Get(), 0), std::make_pair(source.Get(), 0));
    EXPECT_EQ(pyramid.Reduced(source.Get(), -3), std::make_pair(source.Get(), 0));
    EXPECT_EQ(pyramid.Reduced(dot.Get(), 4), std::make_pair(dot.Get(), 0));
    EXPECT_EQ(pyramid.EntryCount(), entries);

    const int32_t cached = PixelBuffer::LiveCount();
    pyramid.Dispose();
    EXPECT_EQ(PixelBuffer::LiveCount(), cached - 3) << "every cached level released exactly once";
    EXPECT_EQ(pyramid.EntryCount(), 0u);
    // Still usable after Dispose.
    EXPECT_EQ(pyramid.Reduced(source.Get(), 1).second, 1);
}

// Extending an entry keeps the levels it already had: they are the same buffers and stay alive.
TEST(DownsamplePyramidTest, ExtendingAnEntryKeepsItsEarlierLevelsAlive) {
    LiveBufferCheck live;
    DownsamplePyramid pyramid;
    PixelBufferRef source = Filled(16, 16, 8, 8, 8, 8);
    const PixelBufferPtr level1 = pyramid.Reduced(source.Get(), 1).first;
    const int32_t afterFirst = PixelBuffer::LiveCount();

    auto [level3, used] = pyramid.Reduced(source.Get(), 3);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(level3->Width(), 2);
    EXPECT_FALSE(level1->IsReleased()) << "the extension released a level the new entry still holds";
    EXPECT_EQ(level1->ReferenceCount(), 1);
    EXPECT_EQ(PixelBuffer::LiveCount(), afterFirst + 2);
    EXPECT_EQ(GetPixel(*level1, 7, 7), (Rgba{8, 8, 8, 8}));

    // Asking for level 1 again is a use of the same first level, without halving.
    EXPECT_EQ(pyramid.Reduced(source.Get(), 1), std::make_pair(level1, 1));
    EXPECT_EQ(PixelBuffer::LiveCount(), afterFirst + 2);
    EXPECT_EQ(pyramid.EntryCount(), 1u);
    EXPECT_EQ(pyramid.PixelCount(), 64 + 16 + 4);
}

// A closed document's image is finally released: its levels can never be asked for again, so they go
// at once when asked (a tab closing) and when levels are next built otherwise, far below the budget;
// a use of levels already built drops nothing, and the levels of images still held stay.
TEST(DownsamplePyramidTest, LevelsOfReleasedSourcesGoAtReleaseUnheldAndAtTheNextBuild) {
    LiveBufferCheck live;
    for (bool build : {false, true}) {
        SCOPED_TRACE(build ? "the next build" : "ReleaseUnheld");
        DownsamplePyramid pyramid;
        PixelBufferRef closed = Filled(16, 16, 1, 2, 3, 255), shown = Filled(16, 16, 4, 5, 6, 255);
        pyramid.Reduced(closed.Get(), 2);
        pyramid.Reduced(shown.Get(), 1);
        const int32_t before = PixelBuffer::LiveCount();
        closed.Reset();  // the source itself and, below, its two levels
        pyramid.Reduced(shown.Get(), 1);
        EXPECT_EQ(pyramid.EntryCount(), 2u) << "a use builds nothing and drops nothing";
        if (build)
            pyramid.Reduced(shown.Get(), 2);
        else
            pyramid.ReleaseUnheld();
        EXPECT_EQ(pyramid.EntryCount(), 1u);
        EXPECT_EQ(PixelBuffer::LiveCount(), before - 3 + (build ? 1 : 0));
        EXPECT_EQ(pyramid.PixelCount(), build ? 64 + 16 : 64);
    }
}

TEST(DownsamplePyramidTest, BudgetEvictsLeastRecentlyUsedFirstButNeverTheRequestedEntry) {
    LiveBufferCheck live;
    EXPECT_EQ(DownsamplePyramid::PixelBudget, 100000000);
    // Each 8 x 8 source's level 1 holds 16 pixels: a budget of 40 keeps two of them.
    DownsamplePyramid pyramid(40);
    std::vector<PixelBufferRef> sources;
    for (int i = 0; i < 4; ++i) sources.push_back(Filled(8, 8, uint8_t(i), 0, 0, 255));
    const PixelBufferPtr a1 = pyramid.Reduced(sources[0].Get(), 1).first;
    pyramid.Reduced(sources[1].Get(), 1);
    pyramid.Reduced(sources[0].Get(), 1);  // a is now more recent than b
    EXPECT_EQ(pyramid.EntryCount(), 2u);
    const int32_t live2 = PixelBuffer::LiveCount();

    pyramid.Reduced(sources[2].Get(), 1);  // 48 > 40: b goes, a stays
    EXPECT_EQ(pyramid.EntryCount(), 2u);
    EXPECT_EQ(PixelBuffer::LiveCount(), live2);
    EXPECT_FALSE(a1->IsReleased());
    EXPECT_EQ(pyramid.Reduced(sources[0].Get(), 1).first, a1) << "a was evicted instead of the older b";

    // An entry that alone exceeds the budget is kept while it is the one being requested.
    PixelBufferRef big = Filled(32, 32, 1, 1, 1, 1);
    auto [bigHalf, bigLevel] = pyramid.Reduced(big.Get(), 1);
    EXPECT_EQ(bigLevel, 1);
    EXPECT_FALSE(bigHalf->IsReleased());
    EXPECT_EQ(pyramid.EntryCount(), 1u);
    EXPECT_EQ(pyramid.PixelCount(), 256);
    // The next request puts it first in line.
    pyramid.Reduced(sources[3].Get(), 1);
    EXPECT_EQ(pyramid.EntryCount(), 1u);
    EXPECT_EQ(pyramid.PixelCount(), 16);
}

// Many threads share one pyramid with a budget small enough that entries are evicted and rebuilt while
// others read them. Each reader holds its own reference (ReducedRetained), checks the content and
// releases it; AddressSanitizer reports any level freed under a reader, and the live counters any leak.
TEST(DownsamplePyramidTest, ConcurrentReadersWithEviction) {
    LiveBufferCheck live;
    std::vector<PixelBufferRef> sources;
    for (int i = 0; i < 6; ++i) sources.push_back(Filled(64, 48, uint8_t(i * 10), 7, 9, 255));
    {
        DownsamplePyramid pyramid(2000);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 300; ++i) {
                    const int s = (i + t) % 6;
                    const int want = 1 + (i * 7 + t) % 6;
                    auto [level, used] = pyramid.ReducedRetained(sources[s].Get(), want);
                    int32_t expectW = 64, expectH = 48;
                    for (int k = 0; k < used; ++k) expectW = std::max(1, (expectW + 1) / 2), expectH = std::max(1, (expectH + 1) / 2);
                    if (used != std::min(want, 6) || level->Width() != expectW || level->Height() != expectH ||
                        GetPixel(*level, expectW - 1, expectH - 1) != Rgba{uint8_t(s * 10), 7, 9, 255})
                        ++failures;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_LE(pyramid.PixelCount(), 2000 + 64 * 48);
    }
}

// A part halved in bands gives the bytes of the part copied and halved level after level: odd and even
// sizes and corners, parts one pixel wide or tall, levels that run into 1 x 1 before the count asked, and
// parts tall enough for many bands.
TEST(DownsamplePyramidTest, HalvedPartGivesTheBytesOfCopyingAndHalving) {
    LiveBufferCheck check;
    PixelBufferRef image = testing::PatternImage(301, 1100, 7, -1);
    struct Case {
        PixelRect part;
        int32_t levels;
    } cases[] = {
        {{0, 0, 301, 1100}, 1},   {{0, 0, 301, 1100}, 3},  {{5, 7, 200, 999}, 2},  {{13, 1, 77, 1037}, 5},
        {{100, 200, 1, 700}, 4},  {{3, 1099, 250, 1}, 6},  {{0, 0, 301, 1100}, 11}, {{40, 60, 9, 9}, 8},
        {{1, 2, 255, 513}, 7},    {{17, 0, 64, 128}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part.ToString() + " level " + std::to_string(c.levels));
        PixelBufferRef expected = image->CopyRegion(c.part);
        int32_t made = 0;
        while (made < c.levels && (expected->Width() > 1 || expected->Height() > 1)) {
            expected = DownsamplePyramid::Halve(expected.Get());
            ++made;
        }
        int32_t levels = c.levels;
        PixelBufferRef banded = DownsamplePyramid::HalvedPart(*image, c.part, levels);
        EXPECT_EQ(levels, made);
        ASSERT_EQ(banded->Width(), expected->Width());
        ASSERT_EQ(banded->Height(), expected->Height());
        EXPECT_EQ(testing::PixelBytes(*banded), testing::PixelBytes(*expected));
    }
}

}  // namespace
}  // namespace ormolite
