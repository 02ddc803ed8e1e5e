#include "core/render/ClippingGroup.h"

#include <algorithm>

#include "core/kernels/AlphaKernels.h"
#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"

namespace ormolite {

namespace {

void Require(const PixelBufferPtr& pixels) {
    if (!pixels) throw ArgumentNullError("pixels");
}

// Row bands of a few tens of thousands of pixels each, run on the pool.
template <class F>
void ForRows(int32_t width, int32_t height, F&& body) {
    const int64_t grain = std::max<int64_t>(1, 32768 / std::max<int32_t>(1, width));
    ParallelForRange(0, height, grain, [&](int64_t lo, int64_t hi) { body(lo, hi - lo); });
}

}  // namespace

ClippingGroup::Coverage::Coverage(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width < 0) throw ArgumentOutOfRangeError("width", "A coverage cannot have a negative width.");
    if (height < 0) throw ArgumentOutOfRangeError("height", "A coverage cannot have a negative height.");
    const int64_t count = int64_t(width) * height;
    if (count > INT32_MAX) throw OverflowError("Arithmetic operation resulted in an overflow.");
    plane_.assign(size_t(count), 0);
}

ClippingGroup::Coverage ClippingGroup::ExtractAlpha(const PixelBufferPtr& pixels) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    b.EnsureMaterialized();
    Coverage plane(b.Width(), b.Height());
    const uint8_t* data = b.Data();
    uint8_t* out = plane.Data();
    const int64_t stride = b.Stride(), w = b.Width();
    ForRows(b.Width(), b.Height(), [&](int64_t y, int64_t n) {
        PixelKernels::ExtractAlpha(data + y * stride, uint64_t(stride), out + y * w, uint64_t(w), uint64_t(w),
                                   uint64_t(n));
    });
    return plane;
}

void ClippingGroup::MakeOpaque(const PixelBufferPtr& pixels) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    b.EnsureMaterialized();
    uint8_t* data = b.Data();
    const int64_t stride = b.Stride();
    ForRows(b.Width(), b.Height(), [&](int64_t y, int64_t n) {
        PixelKernels::MakeOpaque(data + y * stride, uint64_t(stride), uint64_t(b.Width()), uint64_t(n));
    });
}

void ClippingGroup::RestoreAlpha(const PixelBufferPtr& pixels, const Coverage& coverage) {
    Require(pixels);
    PixelBuffer& b = *pixels;
    if (coverage.Width() != b.Width() || coverage.Height() != b.Height())
        throw ArgumentError("coverage is not the same size as the pixels", "coverage");
    b.EnsureMaterialized();
    uint8_t* data = b.Data();
    const uint8_t* plane = coverage.Data();
    const int64_t stride = b.Stride(), w = b.Width();
    ForRows(b.Width(), b.Height(), [&](int64_t y, int64_t n) {
        PixelKernels::RestoreAlpha(data + y * stride, uint64_t(stride), plane + y * w, uint64_t(w), uint64_t(w),
                                   uint64_t(n));
    });
}

PixelBufferRef ClippingGroup::AsMask(const Coverage& coverage) {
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
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = a[x];
                row[x * 4 + 3] = 255;
            }
        }
    });
    return mask;
}

}  // namespace ormolite
