/*
 * Tests Histogram::Measure and its per-channel bins. Each pixel counts with weight alpha / 255 at
 * its unpremultiplied levels, and channel 0 gives a third of that weight to each of the pixel's
 * three colour levels. A deferred buffer is materialised before it is counted, and bad arguments
 * throw with their parameter names.
 */
#include "core/render/Histogram.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::LiveBufferCheck;
using testing::SetPixel;

double Sum(std::span<const double, 256> bins) { return std::accumulate(bins.begin(), bins.end(), 0.0); }

TEST(Histogram, TransparentBufferGivesZeroBins) {
    LiveBufferCheck check;
    PixelBufferRef buffer = PixelBuffer::Allocate(5, 3);
    Histogram histogram = Histogram::Measure(buffer.Get());
    for (int c = 0; c < 4; ++c)
        for (double bin : histogram.Channel(c)) EXPECT_EQ(bin, 0.0);
}

TEST(Histogram, CountsUnpremultipliedLevelsWeightedByAlpha) {
    LiveBufferCheck check;
    PixelBufferRef buffer = PixelBuffer::Allocate(2, 2);
    SetPixel(*buffer, 0, 0, 255, 0, 0, 255);
    SetPixel(*buffer, 1, 0, 0, 0, 0, 0);
    SetPixel(*buffer, 0, 1, 64, 64, 64, 128);
    SetPixel(*buffer, 1, 1, 0, 0, 0, 255);
    Histogram h = Histogram::Measure(buffer.Get());
    // This is the weight of the grey pixel, whose alpha is 128.
    const double half = 128 / 255.0;
    EXPECT_EQ(h.Channel(1)[255], 1.0);
    EXPECT_EQ(h.Channel(1)[0], 1.0);
    EXPECT_EQ(h.Channel(2)[0], 2.0);
    EXPECT_EQ(h.Channel(3)[0], 2.0);
    // Grey 64 at alpha 128 unpremultiplies to 127.5 and is counted in bin 128 of each colour
    // channel.
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(h.Channel(c)[128], half);
    // The red pixel puts 1/3 at 255 and 2/3 at 0 in channel 0, and the black pixel puts 1 at 0, so
    // bin 0 holds 2/3 + 1 = 5/3.
    EXPECT_DOUBLE_EQ(h.Channel(0)[255], 1.0 / 3);
    EXPECT_DOUBLE_EQ(h.Channel(0)[0], 5.0 / 3);
    EXPECT_DOUBLE_EQ(h.Channel(0)[128], half);
    // Every channel adds up to the summed alpha / 255; the second row of the buffer was counted.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(Sum(h.Channel(c)), 2.0 + half, 1e-12) << c;
}

TEST(Histogram, MaterialisesADeferredBuffer) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(4, 4);
    PixelBufferRef tile = testing::Filled(2, 2, 10, 20, 30, 255);
    const RasterPatch patch{{1, 1, 2, 2}, tile.Get()};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    ASSERT_TRUE(layered->IsDeferred());
    Histogram h = Histogram::Measure(layered.Get());
    EXPECT_FALSE(layered->IsDeferred());
    // Only the 2 x 2 patch, red 10 and blue 30, is counted; the transparent base adds nothing.
    EXPECT_EQ(h.Channel(1)[10], 4.0);
    EXPECT_EQ(h.Channel(3)[30], 4.0);
}

TEST(Histogram, RefusesAMissingBufferAndUnknownChannels) {
    EXPECT_EQ(ExpectThrow<ArgumentNullError>([] { Histogram::Measure(nullptr); }).ParamName(), "buffer");
    LiveBufferCheck check;
    PixelBufferRef buffer = PixelBuffer::Allocate(1, 1);
    Histogram h = Histogram::Measure(buffer.Get());
    // Channels run from 0 to 3, so both -1 and 4 are refused.
    for (int index : {-1, 4}) EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([&] { h.Channel(index); }).ParamName(), "channel");
}

}  // namespace
}  // namespace ormolite
