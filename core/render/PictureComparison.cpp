#include "core/render/PictureComparison.h"

#include <algorithm>
#include <cstdlib>

#include "core/kernels/PixelKernels.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

PictureComparison::Result PictureComparison::Compare(PixelBuffer& ours, PixelBuffer& theirs,
                                                     const PixelRect& region, int32_t threshold, int32_t columns,
                                                     int32_t rows) {
    const int64_t rw = region.Width, rh = region.Height;
    Result result;
    result.CellSums.assign(size_t(columns) * size_t(rows), 0.0);
    result.CellCounts.assign(result.CellSums.size(), 0);
    double& sum = result.Sum;
    int64_t& differing = result.Differing;
    std::vector<double>& cellSums = result.CellSums;
    std::vector<int64_t>& cellCounts = result.CellCounts;
    result.Differences = PixelBuffer::Allocate(region.Width, region.Height);
    PixelBuffer& differences = *result.Differences.Get();
    for (int32_t y = 0; y < region.Height; ++y) {
        const uint8_t* ourRow = ours.Row(region.Y + y).data() + size_t(region.X) * 4;
        const uint8_t* theirRow = theirs.Row(region.Y + y).data() + size_t(region.X) * 4;
        uint8_t* shown = differences.Row(y).data();
        const int64_t row = std::min<int64_t>(rows - 1, y * int64_t(rows) / rh);
        for (int32_t x = 0; x < region.Width; ++x) {
            const uint8_t* a = ourRow + size_t(x) * 4;
            const uint8_t* b = theirRow + size_t(x) * 4;
            const int dr = std::abs(a[0] - b[0]), dg = std::abs(a[1] - b[1]), db = std::abs(a[2] - b[2]);
            const double mean = (dr + dg + db) / 3.0;
            const int largest = std::max({dr, dg, db});
            sum += mean;
            if (largest > threshold) ++differing;
            const int64_t column = std::min<int64_t>(columns - 1, x * int64_t(columns) / rw);
            cellSums[size_t(row * columns + column)] += mean;
            ++cellCounts[size_t(row * columns + column)];
            const int lum = static_cast<int>(PixelKernels::Lightness709(a[0], a[1], a[2]));
            const int grey = lum / 2 + 128;
            const double t = std::min(1.0, largest / 64.0);
            uint8_t* pixel = shown + size_t(x) * 4;
            pixel[0] = static_cast<uint8_t>((255 - grey) * t + grey);
            pixel[1] = pixel[2] = static_cast<uint8_t>((1 - t) * grey);
            pixel[3] = 255;
        }
    }
    return result;
}

PixelBufferRef PictureComparison::Stretched(const PixelBufferPtr& picture, int32_t width, int32_t height) {
    PixelBufferRef stretched = PixelBuffer::Allocate(width, height);
    PixelBuffer& source = *picture;
    source.EnsureMaterialized();
    const double sx = double(source.Width()) / width, sy = double(source.Height()) / height;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = stretched.Get()->Row(y).data();
        for (int32_t x = 0; x < width; ++x)
            PixelSampling::Bilinear(source.Data(), source.Stride(), source.Width(), source.Height(), (x + 0.5) * sx,
                                    (y + 0.5) * sy, row + size_t(x) * 4);
    }
    return stretched;
}

}  // namespace ormolite
