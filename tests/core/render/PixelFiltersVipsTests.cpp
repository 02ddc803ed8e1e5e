// The blurs against libvips, an independent implementation, on the same premultiplied pixels. libvips
// replicates the border where ours reads transparent, so only pixels farther from the border than either
// filter reaches are compared. libvips is linked into the tests only, never into the core.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

constexpr int kSide = 160;

class Vips {
public:
    Vips() {
        static const bool started = [] {
            if (VIPS_INIT("ormolite_tests") != 0) return false;
            vips_cache_set_max(0);
            return true;
        }();
        EXPECT_TRUE(started) << vips_error_buffer();
    }

    // The image's bytes through a libvips operation, as four values a pixel, row by row: kept as floats
    // when the operation answers floats, so that our rounding is measured against the exact result.
    template <class Operation>
    std::vector<double> Run(const std::vector<uint8_t>& bytes, int width, int height, Operation&& operation) {
        VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        VipsImage* asDouble = nullptr;
        std::vector<double> result;
        if (in && operation(in, &out) == 0 && vips_image_get_bands(out) == 4 &&
            vips_cast(out, &asDouble, VIPS_FORMAT_DOUBLE, nullptr) == 0) {
            size_t size = 0;
            void* memory = vips_image_write_to_memory(asDouble, &size);
            const double* p = static_cast<const double*>(memory);
            if (memory && size == bytes.size() * sizeof(double)) result.assign(p, p + bytes.size());
            g_free(memory);
        }
        if (result.empty()) ADD_FAILURE() << "libvips failed: " << vips_error_buffer();
        for (VipsImage* image : {asDouble, out, in})
            if (image) g_object_unref(image);
        return result;
    }
};
struct Difference {
    double Max = 0;
    double Mean = 0;
};

// Over the pixels at least `inset` from every border.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<double>& b, int width, int height, int inset) {
    Difference d;
    double total = 0;
    int64_t count = 0;
    for (int y = inset; y < height - inset; ++y)
        for (int x = inset; x < width - inset; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * width + x) * 4 + c;
                const double diff = std::abs(double(a[i]) - b[i]);
                d.Max = std::max(d.Max, diff);
                total += diff;
                ++count;
            }
    d.Mean = double(total) / double(count);
    return d;
}

// The exact kernel below sigma 2 and the three boxes from 2, against libvips' Gaussian in float
// precision with its mask reaching out to an amplitude of 0.001, measured against libvips' unrounded
// result. Measured: the exact kernel (which stops at 3 sigma) within 1.12 levels (mean 0.28); the three
// boxes, which only approximate the bell, within 5.0 levels at sigma 2 (mean 0.72), 1.7 at 5 and 1.5 at
// 10 (means 0.32 and 0.36).
TEST(PixelFiltersVips, GaussianBlurAgreesWithVipsGaussblur) {
    LiveBufferCheck check;
    Vips vips;
    PixelBufferRef source = PatternImage(kSide, kSide, 21, -1);
    const std::vector<uint8_t> bytes = PixelBytes(*source);
    struct Case {
        double sigma;
        double max, mean;
    } cases[] = {{0.8, 1.25, 0.3}, {1.5, 1.25, 0.3}, {2.0, 6, 0.8}, {5.0, 2, 0.4}, {10.0, 2, 0.45}};
    for (const Case& c : cases) {
        PixelBufferRef ours = PixelFilters::GaussianBlur(source.Get(), c.sigma);
        const std::vector<double> theirs = vips.Run(bytes, kSide, kSide, [&](VipsImage* in, VipsImage** out) {
            return vips_gaussblur(in, out, c.sigma, "precision", VIPS_PRECISION_FLOAT, "min_ampl", 0.001, nullptr);
        });
        ASSERT_FALSE(theirs.empty());
        const Difference d = Compare(PixelBytes(*ours), theirs, kSide, kSide, int(std::ceil(4 * c.sigma)) + 2);
        std::printf("gaussian blur, sigma %.1f: largest difference %.3f, mean %.3f levels\n", c.sigma, d.Max, d.Mean);
        EXPECT_LE(d.Max, c.max) << c.sigma;
        EXPECT_LE(d.Mean, c.mean) << c.sigma;
    }
}

// The motion blur is a line of bilinear taps; libvips convolves with the same line spread into a mask
// (each tap's four bilinear weights), so the two differ only by our rounding of each tap to bytes:
// measured within 0.46 levels along the axes and 0.82 at an angle (means about 0.25).
TEST(PixelFiltersVips, MotionBlurAgreesWithVipsConvOverALineMask) {
    LiveBufferCheck check;
    Vips vips;
    PixelBufferRef source = PatternImage(kSide, kSide, 5, -1);
    const std::vector<uint8_t> bytes = PixelBytes(*source);
    struct Case {
        double distance, angle, max;
    } cases[] = {{10, 0, 0.5}, {10, 90, 0.5}, {9, 45, 1}, {14.5, 30, 1}, {25, -60, 1}};
    for (const Case& c : cases) {
        const double theta = c.angle * 3.141592653589793 / 180;
        const int n = int(std::ceil(c.distance));
        const int radius = int(std::ceil(c.distance / 2)) + 1, side = 2 * radius + 1;
        std::vector<double> weights(size_t(side * side), 0.0);
        for (int h = 0; h <= n; ++h) {
            const double t = h * (c.distance / n) - c.distance / 2;
            const double ox = t * std::cos(theta), oy = -t * std::sin(theta);
            const double fx = std::floor(ox), fy = std::floor(oy), tx = ox - fx, ty = oy - fy;
            const int i = int(fx) + radius, j = int(fy) + radius;
            weights[size_t(j * side + i)] += (1 - tx) * (1 - ty);
            weights[size_t(j * side + i + 1)] += tx * (1 - ty);
            weights[size_t((j + 1) * side + i)] += (1 - tx) * ty;
            weights[size_t((j + 1) * side + i + 1)] += tx * ty;
        }
        VipsImage* mask = vips_image_new_matrix_from_array(side, side, weights.data(), int(weights.size()));
        vips_image_set_double(mask, "scale", double(n + 1));
        vips_image_set_double(mask, "offset", 0);
        PixelBufferRef ours = PixelFilters::MotionBlur(source.Get(), c.distance, c.angle);
        const std::vector<double> theirs = vips.Run(bytes, kSide, kSide, [&](VipsImage* in, VipsImage** out) {
            return vips_conv(in, out, mask, "precision", VIPS_PRECISION_FLOAT, nullptr);
        });
        g_object_unref(mask);
        ASSERT_FALSE(theirs.empty());
        const Difference d = Compare(PixelBytes(*ours), theirs, kSide, kSide, radius + 2);
        std::printf("motion blur %.1f at %.0f degrees: largest difference %.3f, mean %.3f levels\n", c.distance, c.angle,
                    d.Max, d.Mean);
        EXPECT_LE(d.Max, c.max) << c.distance << " at " << c.angle;
    }
}

}  // namespace
}  // namespace ormolite
