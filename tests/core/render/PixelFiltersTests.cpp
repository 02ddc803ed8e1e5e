/*
 * Checks PixelFilters' Gaussian blur, box passes and box radii against reference filters written
 * straight from their definitions over a flat Plain byte array, which ToPlain fills from a buffer.
 * ReferenceGaussian follows the same split the filter is tested for: an exact, normalised kernel
 * below sigma 2 and three horizontal-then-vertical box passes from 2 upward, with pixels outside
 * the image read as transparent zeros. The other tests check that results are the same at any
 * thread count and over many bands, that non-positive or NaN sigma gives a fresh copy, that huge
 * sigma clears without overflow, that deferred sources blur like their whole image, and which
 * arguments are refused.
 */
#include "core/render/PixelFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

// A plain image of w x h pixels as a flat array, for the straightforward reference below.
struct Plain {
    // Four bytes a pixel, rows one after another; At widens to size_t before multiplying so large
    // images do not overflow int, e.g. w 3, (2, 1, channel 3) is (1 * 3 + 2) * 4 + 3 = 23.
    int w, h;
    std::vector<uint8_t> px;
    uint8_t At(int x, int y, int c) const { return px[(size_t(y) * w + x) * 4 + c]; }
    uint8_t& At(int x, int y, int c) { return px[(size_t(y) * w + x) * 4 + c]; }
};

// Straight from the definitions, pixel by pixel, with no running sums or shared accumulators.
Plain ReferenceBox(const Plain& in, int b, bool horizontal) {
    Plain out{in.w, in.h, std::vector<uint8_t>(in.px.size())};
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int c = 0; c < 4; ++c) {
                // A window can be wider than the image (radius 300 on 150 pixels), so the sum is
                // kept in 64 bits.
                int64_t sum = 0;
                for (int j = -b; j <= b; ++j) {
                    int sx = horizontal ? x + j : x, sy = horizontal ? y : y + j;
                    // Taps outside the image add nothing but still count in the divisor below,
                    // which is why opaque borders fade.
                    if (sx >= 0 && sx < in.w && sy >= 0 && sy < in.h) sum += in.At(sx, sy, c);
                }
                // Adding b before dividing by the odd window 2b + 1 rounds to nearest: b 1, sum 4
                // gives 5 / 3 = 1 and sum 5 gives 6 / 3 = 2.
                out.At(x, y, c) = uint8_t((sum + b) / (2 * b + 1));
            }
    return out;
}

Plain ReferenceConvolve(const Plain& in, const std::vector<double>& k, bool horizontal) {
    Plain out{in.w, in.h, std::vector<uint8_t>(in.px.size())};
    // The kernel is centred on k[half]; 13 taps give half 6, reaching 6 pixels each side.
    int half = int(k.size() / 2);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int j = -half; j <= half; ++j) {
                int sx = horizontal ? x + j : x, sy = horizontal ? y : y + j;
                if (sx < 0 || sx >= in.w || sy < 0 || sy >= in.h) continue;
                for (int c = 0; c < 4; ++c) acc[c] += in.At(sx, sy, c) * k[half + j];
            }
            // Alpha is capped at 255 and each colour at alpha, keeping the premultiplied rule R,
            // G, B <= A that BordersFadeAndColoursStayWithinAlpha asserts.
            double a = std::min(255.0, RoundHalfAway(acc[3]));
            for (int c = 0; c < 3; ++c) out.At(x, y, c) = uint8_t(std::min(a, RoundHalfAway(acc[c])));
            out.At(x, y, 3) = uint8_t(a);
        }
    return out;
}

Plain ReferenceGaussian(const Plain& in, double sigma) {
    // Written as !(sigma > 0) so NaN also takes the unchanged-copy path.
    if (!(sigma > 0)) return in;
    if (sigma < 2) {
        // Reach is ceil(3 sigma): sigma 1.99 gives ceil(5.97) = 6, the 13 taps
        // ExactKernelBelowTwoAndBoxesFromTwo looks for.
        int n = int(std::ceil(3 * sigma));
        std::vector<double> k;
        double total = 0;
        for (int i = -n; i <= n; ++i) {
            k.push_back(std::exp(-double(i * i) / (2 * (sigma * sigma))));
            total += k.back();
        }
        // Normalising makes the weights sum to 1, so a uniform area keeps its colour away from the
        // border.
        for (double& v : k) v /= total;
        return ReferenceConvolve(ReferenceConvolve(in, k, true), k, false);
    }
    Plain out = in;
    // Radius-0 boxes are skipped as they change nothing; sigma 2 gives radii 1, 1, 2, a total
    // reach of 4.
    for (int b : PixelFilters::BoxRadii(sigma, 3))
        if (b > 0) out = ReferenceBox(ReferenceBox(out, b, true), b, false);
    return out;
}

Plain ToPlain(PixelBuffer& b) { return {b.Width(), b.Height(), PixelBytes(b)}; }

TEST(PixelFilters, BoxRadiiApproximateTheGaussian) {
    struct Case {
        double sigma;
        std::vector<int32_t> radii;
    };
    // Sigma 0 gives three zero radii rather than an empty list; only a count of 0 gives no radii.
    for (const Case& c : {Case{2, {1, 1, 2}}, Case{10, {9, 9, 10}}, Case{0, {0, 0, 0}}, Case{1, {0, 0, 1}},
                          Case{3.5, {3, 3, 3}}}) {
        EXPECT_EQ(PixelFilters::BoxRadii(c.sigma, 3), c.radii) << c.sigma;
    }
    EXPECT_TRUE(PixelFilters::BoxRadii(5, 0).empty());
    // Sizes beyond any buffer stay representable instead of overflowing.
    for (double sigma : {1e12, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        for (int32_t b : PixelFilters::BoxRadii(sigma, 3)) {
            EXPECT_GE(b, 0) << sigma;
            EXPECT_LE(b, 1 << 29) << sigma;
        }
    }
}

// The parallel, running-sum implementation against the definitions, over odd sizes (partial strips,
// windows wider than the buffer) and both methods.
TEST(PixelFilters, GaussianBlurMatchesTheDefinition) {
    LiveBufferCheck check;
    struct Size {
        int w, h;
    };
    // Sizes include a single pixel, a 3-wide column and a 9-row strip, so windows exceed the image
    // and strips end partly filled.
    for (Size size : {Size{37, 23}, Size{1, 1}, Size{3, 70}, Size{130, 9}}) {
        PixelBufferRef source = PatternImage(size.w, size.h, 7, -1);
        Plain plain = ToPlain(*source);
        // Sigmas straddle 2 (1.99 and 2.0) so both methods are compared against their own
        // reference.
        for (double sigma : {0.3, 1.0, 1.5, 1.99, 2.0, 3.7, 10.0, 40.0}) {
            PixelBufferRef blurred = PixelFilters::GaussianBlur(source.Get(), sigma);
            ASSERT_EQ(blurred->Width(), size.w);
            ASSERT_EQ(blurred->Height(), size.h);
            EXPECT_EQ(PixelBytes(*blurred), ReferenceGaussian(plain, sigma).px) << size.w << "x" << size.h << " " << sigma;
        }
    }
}

// Each box pass on its own against the definition, for radii on both sides of the 16-bit sums (windows
// of up to 128 pixels) and wider than the image.
TEST(PixelFilters, BoxPassesMatchTheDefinition) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(150, 90, 17, -1);
    const Plain plain = ToPlain(*source);
    PixelBufferRef target = PixelBuffer::Allocate(150, 90);
    // Radii 63/64 and 127 sit on either side of the 16-bit sum limit; 300 is wider than both sides
    // of the image.
    for (int b : {1, 7, 63, 64, 127, 300}) {
        // The same target is reused for every pass, so each pass must overwrite every byte, not
        // just add to earlier contents.
        PixelFilters::BoxHorizontal(*source, *target, b);
        EXPECT_EQ(PixelBytes(*target), ReferenceBox(plain, b, true).px) << b;
        PixelFilters::BoxVertical(*source, *target, b);
        EXPECT_EQ(PixelBytes(*target), ReferenceBox(plain, b, false).px) << b;
    }
}

// The blur works down the image in bands, each pass in place; against the separate passes it is made
// of, over images cut into many bands, odd widths and radii from 1 to beyond the image.
TEST(PixelFilters, GaussianBlurEqualsItsSeparatePassesOverManyBands) {
    LiveBufferCheck check;
    struct Size {
        int w, h;
    };
    for (Size size : {Size{300, 700}, Size{33, 1500}, Size{1, 400}, Size{517, 3}}) {
        PixelBufferRef source = PatternImage(size.w, size.h, 13, -1);
        for (double sigma : {2.0, 6.0, 30.0, 80.0, 300.0}) {
            PixelBufferRef blurred = PixelFilters::GaussianBlur(source.Get(), sigma);
            PixelBufferRef expected = PixelFilters::Copy(source.Get());
            PixelBufferRef scratch = PixelBuffer::Allocate(size.w, size.h);
            // The expected result alternates horizontal into scratch and vertical back into
            // expected, the same pass order ReferenceGaussian uses.
            for (int32_t b : PixelFilters::BoxRadii(sigma, 3)) {
                if (b <= 0) continue;
                PixelFilters::BoxHorizontal(*expected, *scratch, b);
                PixelFilters::BoxVertical(*scratch, *expected, b);
            }
            EXPECT_EQ(PixelBytes(*blurred), PixelBytes(*expected)) << size.w << "x" << size.h << " " << sigma;
        }
    }
}

TEST(PixelFilters, GaussianBlurIsTheSameAtEveryThreadCount) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(700, 530, 3, -1);
    for (double sigma : {1.5, 10.0, 40.0}) {
        std::vector<std::vector<uint8_t>> results;
        // Results at 1 and 3 threads and at setting 0 must match byte for byte, so the work split
        // cannot change any rounding.
        for (int threads : {1, 3, 0}) {
            SetParallelism(threads);
            PixelBufferRef blurred = PixelFilters::GaussianBlur(source.Get(), sigma);
            results.push_back(PixelBytes(*blurred));
        }
        SetParallelism(0);
        EXPECT_EQ(results[0], results[1]) << sigma;
        EXPECT_EQ(results[0], results[2]) << sigma;
    }
}

TEST(PixelFilters, NonPositiveSigmaGivesAnUnchangedCopy) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(9, 6, 1, -1);
    for (double sigma : {0.0, -0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                         -std::numeric_limits<double>::infinity()}) {
        PixelBufferRef copy = PixelFilters::GaussianBlur(source.Get(), sigma);
        // The blur must hand back a new buffer held only by the caller, and leave the source's
        // count at 1, checked after the loop.
        EXPECT_NE(copy.Get(), source.Get());
        EXPECT_EQ(copy->ReferenceCount(), 1);
        EXPECT_EQ(PixelBytes(*copy), PixelBytes(*source)) << sigma;
    }
    EXPECT_EQ(source->ReferenceCount(), 1);
}

// The reach of each method shows which one ran: the exact kernel of sigma 1.99 has 13 taps (6 a side);
// the boxes of sigma 2 (radii 1, 1, 2) reach 4.
TEST(PixelFilters, ExactKernelBelowTwoAndBoxesFromTwo) {
    LiveBufferCheck check;
    struct Case {
        double sigma;
        int reach;
    };
    for (Case c : {Case{1.99, 6}, Case{2.0, 4}}) {
        PixelBufferRef line = PixelBuffer::Allocate(41, 9);
        // A one-pixel white column at x 20; row 4 is then scanned for the farthest nonzero alpha.
        for (int y = 0; y < 9; ++y) SetPixel(*line, 20, y, 255, 255, 255, 255);
        PixelBufferRef blurred = PixelFilters::GaussianBlur(line.Get(), c.sigma);
        int reached = 0;
        for (int x = 0; x < 41; ++x)
            if (GetPixel(*blurred, x, 4).A != 0) reached = std::max(reached, std::abs(x - 20));
        EXPECT_EQ(reached, c.reach) << c.sigma;
    }
}

TEST(PixelFilters, BordersFadeAndColoursStayWithinAlpha) {
    LiveBufferCheck check;
    PixelBufferRef opaque = Filled(30, 30, 200, 100, 50, 255);
    for (double sigma : {1.2, 3.0}) {
        PixelBufferRef blurred = PixelFilters::GaussianBlur(opaque.Get(), sigma);
        // With the outside read as transparent, corner and edge lose alpha while the centre, whose
        // taps all fall inside, keeps its exact colour.
        EXPECT_LT(GetPixel(*blurred, 0, 0).A, 255) << sigma;
        EXPECT_LT(GetPixel(*blurred, 29, 15).A, 255) << sigma;
        EXPECT_EQ(GetPixel(*blurred, 15, 15), (Rgba{200, 100, 50, 255})) << sigma;
    }
    PixelBufferRef mixed = PatternImage(50, 40, 11, -1);
    for (double sigma : {0.7, 1.6, 2.5, 12.0}) {
        PixelBufferRef blurred = PixelFilters::GaussianBlur(mixed.Get(), sigma);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                Rgba p = GetPixel(*blurred, x, y);
                ASSERT_TRUE(p.R <= p.A && p.G <= p.A && p.B <= p.A) << sigma << " at " << x << "," << y;
            }
    }
}

TEST(PixelFilters, HugeSigmaClearsWithoutOverflow) {
    LiveBufferCheck check;
    PixelBufferRef opaque = Filled(8, 5, 255, 255, 255, 255);
    // Every box is then far wider than the 8 x 5 image, so each rounded mean is 0 and every byte
    // clears.
    for (double sigma : {1e6, 1e15, std::numeric_limits<double>::infinity()}) {
        PixelBufferRef blurred = PixelFilters::GaussianBlur(opaque.Get(), sigma);
        for (uint8_t v : PixelBytes(*blurred)) ASSERT_EQ(v, 0) << sigma;
    }
}

// A deferred layer buffer is blurred like its whole image, and stays deferred.
TEST(PixelFilters, DeferredSourceIsReadWithoutBeingMadeWhole) {
    LiveBufferCheck check;
    PixelBufferRef base = PatternImage(40, 30, 5);
    PixelBufferRef tile = Filled(10, 10, 0, 0, 255, 255);
    // A blue 10 x 10 tile placed at (10, 10) over the base; whole is the same picture flattened by
    // CopyRegion.
    RasterPatch patch{{10, 10, 10, 10}, tile.Get()};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    PixelBufferRef whole = layered->CopyRegion({0, 0, 40, 30});
    for (double sigma : {1.0, 4.0}) {
        PixelBufferRef fromDeferred = PixelFilters::GaussianBlur(layered.Get(), sigma);
        PixelBufferRef fromWhole = PixelFilters::GaussianBlur(whole.Get(), sigma);
        // Blurring only reads the layered buffer, so it is still deferred afterwards.
        EXPECT_TRUE(layered->IsDeferred()) << sigma;
        EXPECT_EQ(PixelBytes(*fromDeferred), PixelBytes(*fromWhole)) << sigma;
    }
}

TEST(PixelFilters, RefusesMissingReleasedAndMismatchedBuffers) {
    LiveBufferCheck check;
    // Null is refused at both sigmas, i.e. on both the exact-kernel and the box path.
    ExpectThrow<ArgumentNullError>([] { PixelFilters::GaussianBlur(nullptr, 1.0); });
    ExpectThrow<ArgumentNullError>([] { PixelFilters::GaussianBlur(nullptr, 5.0); });
    PixelBufferPtr released = PixelBuffer::Allocate(4, 4).Detach();
    released->Release();
    // A released buffer is refused even at sigma 0, where no blurring would happen.
    for (double sigma : {0.0, 1.0, 5.0})
        ExpectThrow<ObjectDisposedError>([&] { PixelFilters::GaussianBlur(released, sigma); });

    PixelBufferRef a = PixelBuffer::Allocate(4, 4);
    PixelBufferRef b = PixelBuffer::Allocate(5, 4);
    const double k[3] = {0.25, 0.5, 0.25};
    // Mismatched sizes, the same buffer as source and target, mismatched sizes with a two-tap
    // kernel, and TrueGaussian with sigma 0.
    ExpectThrow<ArgumentError>([&] { PixelFilters::BoxHorizontal(*a, *b, 1); });
    ExpectThrow<ArgumentError>([&] { PixelFilters::BoxVertical(*a, *a, 1); });
    ExpectThrow<ArgumentError>([&] { PixelFilters::Convolve(*a, *a, k, true); });
    ExpectThrow<ArgumentError>([&] { PixelFilters::Convolve(*a, *b, std::span(k, 2), true); });
    ExpectThrow<ArgumentOutOfRangeError>([&] { PixelFilters::TrueGaussian(a.Get(), 0.0); });
}

}  // namespace
}  // namespace ormolite
