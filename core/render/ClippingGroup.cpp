/*
 * Carries out the clipping-group alpha steps on a pixel buffer or a rectangle of it, and owns the
 * packed alpha planes they use. Each whole-buffer overload checks for null and forwards the
 * buffer's full rect. Each region overload checks that the region lies inside, materializes the
 * buffer, points at the region's top-left pixel and hands bands of rows to a kernel through
 * ForRows. Plane rows are packed at the region's width, while buffer rows step by the stride,
 * which is why each kernel gets both. ExtractAlpha and RestoreAlpha are meant to be used as a pair
 * on the same region.
 */
#include "core/render/ClippingGroup.h"

#include <algorithm>

#include "core/kernels/AlphaKernels.h"
#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"

namespace ormolite {

namespace {

// Throws ArgumentNullError before anything dereferences the pointer.
void Require(const PixelBufferPtr& pixels) {
    if (!pixels) throw ArgumentNullError("pixels");
}

// Row bands of a few tens of thousands of pixels each, run on the pool.
template <class F>
void ForRows(int32_t width, int32_t height, F&& body) {
    // Rows per band scale inversely with width. A 4000-pixel width gives 8 rows, any width from
    // 32768 up gives 1, and a zero width is treated as 1.
    const int64_t grain = std::max<int64_t>(1, 32768 / std::max<int32_t>(1, width));
    // The body gets the band's first row, relative to the region, and its row count.
    ParallelForRange(0, height, grain, [&](int64_t lo, int64_t hi) { body(lo, hi - lo); });
}

}  // namespace

ClippingGroup::Coverage::Coverage(int32_t width, int32_t height) : Coverage(width, height, true) {}

ClippingGroup::Coverage ClippingGroup::Coverage::Uncleared(int32_t width, int32_t height) {
    return Coverage(width, height, false);
}

ClippingGroup::Coverage::Coverage(int32_t width, int32_t height, bool clear) : width_(width), height_(height) {
    if (width < 0) throw ArgumentOutOfRangeError("width", "A coverage cannot have a negative width.");
    if (height < 0) throw ArgumentOutOfRangeError("height", "A coverage cannot have a negative height.");
    // The product is taken in 64 bits so the check sees it before it wraps: 50000 × 50000 = 2.5e9
    // throws.
    const int64_t count = int64_t(width) * height;
    if (count > INT32_MAX) throw OverflowError("Arithmetic operation resulted in an overflow.");
    // Zeroing a group's plane before the pass that writes it took nearly as long as that pass, on one
    // thread.
    plane_ = clear ? std::make_unique<uint8_t[]>(size_t(count))
                   : std::make_unique_for_overwrite<uint8_t[]>(size_t(count));
}

namespace {

PixelRect WholeOf(const PixelBuffer& b) { return PixelRect{0, 0, b.Width(), b.Height()}; }

void RequireInside(const PixelBuffer& b, const PixelRect& region) {
    // The far edges are summed in 64 bits so that a huge X plus Width cannot wrap into range.
    // Empty regions at the edge pass.
    if (region.X < 0 || region.Y < 0 || region.Width < 0 || region.Height < 0 ||
        int64_t(region.X) + region.Width > b.Width() || int64_t(region.Y) + region.Height > b.Height())
        throw ArgumentError("the region is not inside the pixels", "region");
}

}  // namespace

ClippingGroup::Coverage ClippingGroup::ExtractAlpha(const PixelBufferPtr& pixels) {
    Require(pixels);
    // The null check has to come first, because WholeOf dereferences the pointer.
    return ExtractAlpha(pixels, WholeOf(*pixels));
}

namespace {

// The region's alpha into a new plane, and, when asked, the region made opaque in the same pass over
// each band of rows.
ClippingGroup::Coverage TakeAlpha(const PixelBufferPtr& pixels, const PixelRect& region, bool opaque) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    RequireInside(b, region);
    // The raw Data pointer used below is only valid once the buffer is materialized.
    b.EnsureMaterialized();
    // Every byte is written below.
    ClippingGroup::Coverage plane = ClippingGroup::Coverage::Uncleared(region.Width, region.Height);
    const int64_t stride = b.Stride(), w = region.Width;
    // Four bytes per pixel: this is the region's top-left pixel, and each band then offsets from
    // it by row.
    uint8_t* data = b.Data() + int64_t(region.Y) * stride + int64_t(region.X) * 4;
    uint8_t* out = plane.Data();
    // The bands cover disjoint rows of both the buffer and the plane, so no two tasks write the
    // same byte.
    ForRows(region.Width, region.Height, [&](int64_t y, int64_t n) {
        if (opaque)
            ClippingGroup::ExtractAlphaAndMakeOpaqueRows(data + y * stride, stride, out + y * w, region.Width,
                                                         int32_t(n));
        else
            PixelKernels::ExtractAlpha(data + y * stride, uint64_t(stride), out + y * w, uint64_t(w), uint64_t(w),
                                       uint64_t(n));
    });
    return plane;
}

}  // namespace

ClippingGroup::Coverage ClippingGroup::ExtractAlpha(const PixelBufferPtr& pixels, const PixelRect& region) {
    return TakeAlpha(pixels, region, false);
}

ClippingGroup::Coverage ClippingGroup::ExtractAlphaAndMakeOpaque(const PixelBufferPtr& pixels,
                                                                 const PixelRect& region) {
    return TakeAlpha(pixels, region, true);
}

void ClippingGroup::MakeOpaque(const PixelBufferPtr& pixels) {
    Require(pixels);
    MakeOpaque(pixels, WholeOf(*pixels));
}

void ClippingGroup::MakeOpaque(const PixelBufferPtr& pixels, const PixelRect& region) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    RequireInside(b, region);
    b.EnsureMaterialized();
    const int64_t stride = b.Stride();
    uint8_t* data = b.Data() + int64_t(region.Y) * stride + int64_t(region.X) * 4;
    ForRows(region.Width, region.Height, [&](int64_t y, int64_t n) {
        PixelKernels::MakeOpaque(data + y * stride, uint64_t(stride), uint64_t(region.Width), uint64_t(n));
    });
}

void ClippingGroup::RestoreAlpha(const PixelBufferPtr& pixels, const Coverage& coverage) {
    Require(pixels);
    RestoreAlpha(pixels, coverage, WholeOf(*pixels));
}

void ClippingGroup::RestoreAlpha(const PixelBufferPtr& pixels, const Coverage& coverage, const PixelRect& region) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    RequireInside(b, region);
    // The sizes are checked before the buffer is materialized or written, so a mismatched call
    // leaves it as it was.
    if (coverage.Width() != region.Width || coverage.Height() != region.Height)
        throw ArgumentError("coverage is not the same size as the pixels", "coverage");
    b.EnsureMaterialized();
    const int64_t stride = b.Stride(), w = region.Width;
    uint8_t* data = b.Data() + int64_t(region.Y) * stride + int64_t(region.X) * 4;
    const uint8_t* plane = coverage.Data();
    // Plane rows step by the region width w, and buffer rows step by the stride.
    ForRows(region.Width, region.Height, [&](int64_t y, int64_t n) {
        ClippingGroup::RestoreAlphaRows(data + y * stride, stride, plane + y * w, region.Width, int32_t(n));
    });
}

void ClippingGroup::ExtractAlphaAndMakeOpaqueRows(uint8_t* pixels, int64_t stride, uint8_t* plane, int32_t width,
                                                 int32_t count) {
    // The alpha must be copied out first, because MakeOpaque overwrites it.
    PixelKernels::ExtractAlpha(pixels, uint64_t(stride), plane, uint64_t(width), uint64_t(width), uint64_t(count));
    PixelKernels::MakeOpaque(pixels, uint64_t(stride), uint64_t(width), uint64_t(count));
}

void ClippingGroup::RestoreAlphaRows(uint8_t* pixels, int64_t stride, const uint8_t* plane, int32_t width,
                                     int32_t count) {
    PixelKernels::RestoreAlpha(pixels, uint64_t(stride), plane, uint64_t(width), uint64_t(width), uint64_t(count));
}

PixelBufferRef ClippingGroup::AsMask(const Coverage& coverage) {
    // AsMask has its own buffer, sized to the plane, whose stride can exceed four bytes per pixel.
    PixelBufferRef mask = PixelBuffer::Allocate(coverage.Width(), coverage.Height());
    PixelBuffer& b = *mask;
    b.EnsureMaterialized();
    uint8_t* data = b.Data();
    const uint8_t* plane = coverage.Data();
    const int64_t stride = b.Stride(), w = b.Width();
    ForRows(b.Width(), b.Height(), [&](int64_t y0, int64_t n) {
        for (int64_t y = y0; y < y0 + n; ++y) {
            uint8_t* row = data + y * stride;
            const uint8_t* a = plane + y * w;
            for (int64_t x = 0; x < w; ++x) {
                // Each alpha byte becomes a grey level in all three colour channels with full
                // alpha, so 0 gives opaque black.
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = a[x];
                row[x * 4 + 3] = 255;
            }
        }
    });
    return mask;
}

}  // namespace ormolite
