#include "core/render/PreviewPictures.h"

#include <algorithm>
#include <vector>

#include "core/base/ParallelFor.h"

namespace ormolite {

namespace {

// Rows of one output image are independent; a band of rows per task keeps the bytes the same at any
// thread count.
constexpr int64_t kRowsPerTask = 16;

}  // namespace

PixelBufferRef PreviewPictures::Enlarged(PixelBuffer& image, int32_t width, int32_t height) {
    image.EnsureMaterialized();
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    const int64_t sw = image.Width(), sh = image.Height();
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int64_t j = 0; j < width; ++j) columns[j] = static_cast<int32_t>(std::min(j * sw / width, sw - 1));
    ParallelForRange(0, height, kRowsPerTask, [&](int64_t lo, int64_t hi) {
        for (int64_t i = lo; i < hi; ++i) {
            const int64_t sy = std::min(i * sh / height, sh - 1);
            const uint8_t* source = image.Data() + sy * image.Stride();
            uint8_t* target = result->Data() + i * result->Stride();
            for (int32_t j = 0; j < width; ++j)
                std::copy_n(source + int64_t(columns[j]) * 4, 4, target + int64_t(j) * 4);
        }
    });
    return result;
}

PixelBufferRef PreviewPictures::Downscaled(PixelBuffer& image, int32_t width, int32_t height) {
    const int64_t sw = image.Width(), sh = image.Height();
    if (width == sw && height == sh) return image.CopyRegion({0, 0, image.Width(), image.Height()});
    image.EnsureMaterialized();
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    // Source column span of every output column, computed once.
    std::vector<int32_t> x0(static_cast<size_t>(width)), x1(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) {
        x0[x] = static_cast<int32_t>(x * sw / width);
        x1[x] = static_cast<int32_t>(std::max<int64_t>(x0[x] + 1, (x + 1) * sw / width));
    }
    ParallelForRange(0, height, 1, [&](int64_t lo, int64_t hi) {
        std::vector<uint64_t> sums(static_cast<size_t>(width) * 4);
        for (int64_t y = lo; y < hi; ++y) {
            const int64_t y0 = y * sh / height;
            const int64_t y1 = std::max<int64_t>(y0 + 1, (y + 1) * sh / height);
            std::fill(sums.begin(), sums.end(), 0);
            for (int64_t sy = y0; sy < y1; ++sy) {
                const uint8_t* row = image.Data() + sy * image.Stride();
                for (int32_t x = 0; x < width; ++x) {
                    uint64_t r = 0, g = 0, b = 0, a = 0;
                    for (const uint8_t* p = row + int64_t(x0[x]) * 4, *end = row + int64_t(x1[x]) * 4; p < end; p += 4) {
                        r += p[0];
                        g += p[1];
                        b += p[2];
                        a += p[3];
                    }
                    uint64_t* sum = &sums[size_t(x) * 4];
                    sum[0] += r;
                    sum[1] += g;
                    sum[2] += b;
                    sum[3] += a;
                }
            }
            uint8_t* target = result->Data() + y * result->Stride();
            for (int32_t x = 0; x < width; ++x) {
                const uint64_t count = uint64_t(x1[x] - x0[x]) * uint64_t(y1 - y0);
                for (int c = 0; c < 4; ++c) target[x * 4 + c] = static_cast<uint8_t>(sums[size_t(x) * 4 + c] / count);
            }
        }
    });
    return result;
}

void PreviewPictures::LayOnBackdrop(PixelBuffer& image, int level) {
    image.EnsureMaterialized();
    const int32_t width = image.Width();
    ParallelForRange(0, image.Height(), kRowsPerTask, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* p = image.Data() + y * image.Stride();
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const int b = level >= 0 ? level : ((x / 8 + y / 8) % 2 == 1 ? 214 : 255);
                const int f = b * (255 - p[3]) / 255;
                p[0] = static_cast<uint8_t>(std::min(255, p[0] + f));
                p[1] = static_cast<uint8_t>(std::min(255, p[1] + f));
                p[2] = static_cast<uint8_t>(std::min(255, p[2] + f));
                p[3] = 255;
            }
        }
    });
}

}  // namespace ormolite
