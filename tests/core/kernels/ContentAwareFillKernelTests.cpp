#include "core/kernels/ContentAwareFillKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <set>
#include <vector>

#include "core/base/ParallelFor.h"
#include "tests/PixelPatterns.h"
#include "tests/core/kernels/ContentAwareFillReference.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

// A mask with its own stride; the padding bytes are non-zero, so a kernel that ignored the stride
// would fill the wrong pixels.
struct Mask {
    int w, h, stride;
    std::vector<uint8_t> bytes;
    Mask(int width, int height) : w(width), h(height), stride(width + 3), bytes(size_t(stride) * height, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = w; x < stride; ++x) bytes[size_t(y) * stride + x] = 0xEE;
    }
    void Rect(int x0, int y0, int rw, int rh) {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x) bytes[size_t(y) * stride + x] = 255;
    }
    bool At(int x, int y) const { return bytes[size_t(y) * stride + x] != 0; }
};

// The editing tools' way of running the levels: over the worker pool.
void Spread(void*, int64_t count, PixelKernels::FillWork work, void* job) noexcept {
    ParallelForRange(0, count, 1, [&](int64_t lo, int64_t hi) { work(job, lo, hi); });
}

int32_t Fill(PixelBuffer& image, const Mask& mask) {
    return PixelKernels::ContentAwareFill(image.Data(), uint64_t(image.Stride()), mask.bytes.data(),
                                          uint64_t(mask.stride), image.Width(), image.Height(), Spread);
}

uint32_t Key(Rgba p) { return uint32_t(p.Hash()); }

// Every masked pixel is opaque and an exact copy of an original opaque pixel outside the mask (sources
// never change, so "as it stood" is the original); every unmasked pixel is untouched.
void ExpectFilledFromKnownPixels(PixelBuffer& before, PixelBuffer& after, const Mask& mask) {
    std::set<uint32_t> known;
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x)
            if (!mask.At(x, y) && GetPixel(before, x, y).A == 255) known.insert(Key(GetPixel(before, x, y)));
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) {
            Rgba p = GetPixel(after, x, y);
            if (!mask.At(x, y)) {
                ASSERT_EQ(p, GetPixel(before, x, y)) << "unmasked pixel changed at " << x << "," << y;
            } else {
                ASSERT_EQ(p.A, 255) << "transparent fill at " << x << "," << y;
                ASSERT_TRUE(known.count(Key(p))) << "not a copy of a known pixel at " << x << "," << y;
            }
        }
}

TEST(ContentAwareFill, FillsHolesWithCopiesOfKnownPixels) {
    LiveBufferCheck check;
    struct Case {
        const char* name;
        int w, h;
        int hx, hy, hw, hh;
    };
    for (Case c : {Case{"middle", 64, 48, 20, 15, 12, 9}, Case{"touching the corner", 40, 40, 0, 0, 9, 7},
                   Case{"whole rows", 30, 30, 0, 10, 30, 4}, Case{"one pixel", 12, 12, 5, 5, 1, 1}}) {
        PixelBufferRef original = PatternImage(c.w, c.h, 21);
        PixelBufferRef image = original->CopyRegion({0, 0, c.w, c.h});
        Mask mask(c.w, c.h);
        mask.Rect(c.hx, c.hy, c.hw, c.hh);
        EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone) << c.name;
        ExpectFilledFromKnownPixels(*original, *image, mask);
    }
}

TEST(ContentAwareFill, EmptyMaskChangesNothing) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(20, 20, 2);
    std::vector<uint8_t> before = PixelBytes(*image);
    Mask mask(20, 20);
    EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone);
    EXPECT_EQ(PixelBytes(*image), before);
}

// Opaque pixels only in a band 4 rows high: no complete 5 x 5 known neighbourhood anywhere.
TEST(ContentAwareFill, NoSourceNeighbourhoodChangesNothing) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(30, 20, 4, 100);
    PixelBufferRef band = PatternImage(30, 4, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x) {
            Rgba p = GetPixel(*band, x, y);
            SetPixel(*image, x, 8 + y, p.R, p.G, p.B, p.A);
        }
    std::vector<uint8_t> before = PixelBytes(*image);
    Mask mask(30, 20);
    mask.Rect(10, 9, 5, 2);
    EXPECT_EQ(Fill(*image, mask), PixelKernels::FillNoSource);
    EXPECT_EQ(PixelBytes(*image), before);
}

// An image 4 pixels high compares single pixels, so it still has sources.
TEST(ContentAwareFill, ImagesBelowFivePixelsUseSinglePixels) {
    LiveBufferCheck check;
    for (auto [w, h] : {std::pair{30, 4}, std::pair{4, 30}, std::pair{1, 3}}) {
        PixelBufferRef original = PatternImage(w, h, 8);
        PixelBufferRef image = original->CopyRegion({0, 0, w, h});
        Mask mask(w, h);
        mask.Rect(w / 2, h / 2, 1, 1);
        EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone) << w << "x" << h;
        ExpectFilledFromKnownPixels(*original, *image, mask);
    }
}

// Semi-transparent pixels outside the mask are neither sources nor filled; a mask island surrounded
// only by them (no known neighbour at all) is still filled once the front runs dry.
TEST(ContentAwareFill, SemiTransparentPixelsAreNotSourcesAndIslandsStillFill) {
    LiveBufferCheck check;
    PixelBufferRef original = PatternImage(60, 40, 13);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x) SetPixel(*original, x, y, 10, 20, 30, 128);
    PixelBufferRef image = original->CopyRegion({0, 0, 60, 40});
    Mask mask(60, 40);
    mask.Rect(10, 10, 6, 6);  // in the opaque half
    mask.Rect(44, 18, 5, 4);  // an island among semi-transparent pixels
    EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone);
    ExpectFilledFromKnownPixels(*original, *image, mask);
    for (int y = 18; y < 22; ++y)
        for (int x = 44; x < 49; ++x) EXPECT_NE(GetPixel(*image, x, y), (Rgba{10, 20, 30, 128}));
}

// A hole well inside one flat colour matches that colour perfectly, so it is filled with it.
TEST(ContentAwareFill, FlatAreasStayFlat) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(64, 32, 200, 0, 0, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) SetPixel(*image, x, y, 0, 0, 200, 255);
    Mask mask(64, 32);
    mask.Rect(8, 8, 12, 12);
    EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone);
    for (int y = 8; y < 20; ++y)
        for (int x = 8; x < 20; ++x) ASSERT_EQ(GetPixel(*image, x, y), (Rgba{200, 0, 0, 255})) << x << "," << y;
}

TEST(ContentAwareFill, SameBytesOnEveryRunAndThreadCount) {
    LiveBufferCheck check;
    PixelBufferRef original = PatternImage(120, 90, 17);
    Mask mask(120, 90);
    mask.Rect(40, 30, 30, 25);
    mask.Rect(100, 5, 8, 8);
    std::vector<std::vector<uint8_t>> results;
    for (int threads : {1, 4, 0, 0}) {
        SetParallelism(threads);
        PixelBufferRef image = original->CopyRegion({0, 0, 120, 90});
        EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone);
        results.push_back(PixelBytes(*image));
    }
    SetParallelism(0);
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << i;
}

// The planned, level-by-level fill gives the bytes of the pixel-by-pixel fill it replaced, on one thread
// and on many: holes at the borders and corners, islands that touch nothing known, semi-transparent
// surroundings, thin strips, single-pixel patches.
TEST(ContentAwareFill, SameBytesAsOnePixelAfterAnother) {
    LiveBufferCheck check;
    struct Case {
        const char* name;
        int w, h;
        std::vector<std::array<int, 4>> rects;
        bool clearBand;  // columns 50..54 semi-transparent, so an island inside them touches nothing known
    };
    const Case cases[] = {
        {"centre", 96, 80, {{30, 20, 40, 35}}, false},
        {"borders and corners", 96, 80, {{0, 0, 20, 12}, {80, 60, 16, 20}, {0, 40, 96, 3}}, false},
        {"island in a clear band", 96, 80, {{51, 10, 3, 50}, {10, 10, 8, 8}}, true},
        {"thin strips", 200, 40, {{0, 18, 200, 2}, {100, 0, 1, 40}}, false},
        {"four pixels high", 60, 4, {{10, 1, 30, 2}}, false},
    };
    for (const Case& c : cases) {
        PixelBufferRef original = PatternImage(c.w, c.h, 29);
        if (c.clearBand)
            for (int y = 0; y < c.h; ++y)
                for (int x = 50; x < 55; ++x) SetPixel(*original, x, y, 10, 10, 10, 128);
        Mask mask(c.w, c.h);
        for (const auto& r : c.rects) mask.Rect(r[0], r[1], r[2], r[3]);
        PixelBufferRef expected = original->CopyRegion({0, 0, c.w, c.h});
        ASSERT_EQ(testing::ReferenceContentAwareFill(expected->Data(), uint64_t(expected->Stride()), mask.bytes.data(),
                                                     uint64_t(mask.stride), c.w, c.h),
                  PixelKernels::FillDone)
            << c.name;
        for (int threads : {1, 0}) {
            SetParallelism(threads);
            PixelBufferRef image = original->CopyRegion({0, 0, c.w, c.h});
            EXPECT_EQ(Fill(*image, mask), PixelKernels::FillDone) << c.name;
            EXPECT_EQ(PixelBytes(*image), PixelBytes(*expected)) << c.name << " on " << threads << " threads";
        }
        SetParallelism(0);
    }
}

// Sizes whose pixel count does not fit the kernel's 32-bit indices are refused before any memory is read.
TEST(ContentAwareFill, RefusesImagesBeyondItsIndices) {
    uint8_t pixel[4] = {1, 2, 3, 4};
    uint8_t mask[1] = {1};
    EXPECT_EQ(PixelKernels::ContentAwareFill(pixel, 1 << 20, mask, 1 << 16, 65536, 65536),
              PixelKernels::StatusLimitExceeded);
    EXPECT_EQ(PixelKernels::ContentAwareFill(pixel, 4, mask, 1, 0, 5), PixelKernels::FillDone);
    EXPECT_EQ(pixel[0], 1);
}

TEST(ContentAwareFill, PatchDistanceComparesKnownTargetPixelsInsideTheImage) {
    LiveBufferCheck check;
    // 6 x 6: the left three columns grey 10, the right three grey 20 (alpha 255).
    PixelBufferRef image = Filled(6, 6, 10, 10, 10, 255);
    for (int y = 0; y < 6; ++y)
        for (int x = 3; x < 6; ++x) SetPixel(*image, x, y, 20, 20, 20, 255);
    std::vector<uint8_t> allKnown(36, 1), noneKnown(36, 0), leftKnown(36, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) leftKnown[y * 6 + x] = 1;
    auto distance = [&](const std::vector<uint8_t>& known, int tx, int ty, int sx, int sy, int radius) {
        return PixelKernels::PatchDistance(image->Data(), uint64_t(image->Stride()), known.data(), 6, 6, ty * 6 + tx,
                                           sy * 6 + sx, radius);
    };
    EXPECT_EQ(distance(allKnown, 0, 0, 5, 5, 0), 300.0);   // 3 channels x 10^2
    EXPECT_EQ(distance(allKnown, 1, 1, 1, 4, 1), 0.0);     // same columns
    // Target (2, 2), source (3, 2), radius 1: target columns 1..3 against source columns 2..4; only
    // target column 2 (grey 10) meets grey 20 (source column 3).
    EXPECT_DOUBLE_EQ(distance(allKnown, 2, 2, 3, 2, 1), 3 * 300.0 / 9.0);
    // Only known target pixels count: with the right half unknown, target column 3 drops out.
    EXPECT_DOUBLE_EQ(distance(leftKnown, 2, 2, 3, 2, 1), 3 * 300.0 / 6.0);
    // Pairs whose source side leaves the image are skipped: source (5, 5) radius 1 keeps 4 pairs.
    EXPECT_DOUBLE_EQ(distance(allKnown, 1, 1, 5, 5, 1), 4 * 300.0 / 4.0);
    EXPECT_EQ(distance(noneKnown, 2, 2, 3, 3, 2), DBL_MAX);
}

}  // namespace
}  // namespace ormolite
