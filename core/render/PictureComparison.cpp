/*
 * Measures how two pictures differ. Compare walks a region of two buffers. It sums the mean colour
 * difference per pixel, both overall and per cell of a columns-by-rows grid, and counts the pixels
 * whose largest channel difference exceeds a threshold. It also paints a difference picture: a
 * pale grey taken from our luminance, tinted red as the difference grows. CompareChannels compares
 * all four bytes of two buffers of equal size, keeping separate figures for edge pixels, as judged
 * by OnAnEdge on the reference, and flat pixels. Stretched resamples a picture bilinearly to a new
 * size.
 */
#include "core/render/PictureComparison.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/Errors.h"
#include "core/kernels/PixelKernels.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

PictureComparison::Result PictureComparison::Compare(PixelBuffer& ours, PixelBuffer& theirs,
                                                     const PixelRect& region, int32_t threshold, int32_t columns,
                                                     int32_t rows) {
    const int64_t rw = region.Width, rh = region.Height;
    Result result;
    // One sum and one count per cell, stored row by row, `columns` cells wide.
    result.CellSums.assign(size_t(columns) * size_t(rows), 0.0);
    result.CellCounts.assign(result.CellSums.size(), 0);
    double& sum = result.Sum;
    int64_t& differing = result.Differing;
    std::vector<double>& cellSums = result.CellSums;
    std::vector<int64_t>& cellCounts = result.CellCounts;
    result.Differences = PixelBuffer::Allocate(region.Width, region.Height);
    PixelBuffer& differences = *result.Differences.Get();
    // The region is read at the same place in both buffers, so it must lie inside each of them.
    for (int32_t y = 0; y < region.Height; ++y) {
        const uint8_t* ourRow = ours.Row(region.Y + y).data() + size_t(region.X) * 4;
        const uint8_t* theirRow = theirs.Row(region.Y + y).data() + size_t(region.X) * 4;
        uint8_t* shown = differences.Row(y).data();
        // Example: rh 100, rows 3 and y 50 give 150 / 100 = row 1; the min keeps the result below
        // `rows`.
        const int64_t row = std::min<int64_t>(rows - 1, y * int64_t(rows) / rh);
        for (int32_t x = 0; x < region.Width; ++x) {
            const uint8_t* a = ourRow + size_t(x) * 4;
            const uint8_t* b = theirRow + size_t(x) * 4;
            // Only the three colour bytes are compared; alpha takes no part here.
            const int dr = std::abs(a[0] - b[0]), dg = std::abs(a[1] - b[1]), db = std::abs(a[2] - b[2]);
            const double mean = (dr + dg + db) / 3.0;
            const int largest = std::max({dr, dg, db});
            sum += mean;
            // The count tests the largest channel difference, while the sums use the mean of the
            // three.
            if (largest > threshold) ++differing;
            const int64_t column = std::min<int64_t>(columns - 1, x * int64_t(columns) / rw);
            cellSums[size_t(row * columns + column)] += mean;
            ++cellCounts[size_t(row * columns + column)];
            const int lum = static_cast<int>(PixelKernels::Lightness709(a[0], a[1], a[2]));
            // Halves the luminance and lifts it by 128, keeping the backdrop pale so that red
            // differences stand out.
            const int grey = lum / 2 + 128;
            // t reaches 1 at a difference of 64. Example: largest 32 gives t 0.5, and with grey
            // 200 the pixel becomes (227, 100, 100).
            const double t = std::min(1.0, largest / 64.0);
            uint8_t* pixel = shown + size_t(x) * 4;
            pixel[0] = static_cast<uint8_t>((255 - grey) * t + grey);
            pixel[1] = pixel[2] = static_cast<uint8_t>((1 - t) * grey);
            pixel[3] = 255;
        }
    }
    return result;
}

PictureComparison::ChannelDifference PictureComparison::CompareChannels(PixelBuffer& reference,
                                                                       PixelBuffer& candidate) {
    if (reference.Width() != candidate.Width() || reference.Height() != candidate.Height())
        throw ArgumentError("the candidate is not the reference's size", "candidate");
    reference.EnsureMaterialized();
    candidate.EnsureMaterialized();
    ChannelDifference result;
    // Integer sums: the means come out the same whatever the order of the bytes.
    int64_t sum = 0, edgeSum = 0, edgeBytes = 0;
    for (int32_t y = 0; y < reference.Height(); ++y) {
        const uint8_t* a = reference.Row(y).data();
        const uint8_t* b = candidate.Row(y).data();
        for (int32_t x = 0; x < reference.Width(); ++x) {
            // Edges are judged on the reference alone, so the edge and flat split of pixels is the
            // same whichever candidate is compared.
            const bool edge = OnAnEdge(reference, x, y);
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int(a[size_t(x) * 4 + c]) - int(b[size_t(x) * 4 + c]));
                result.Max = std::max(result.Max, d);
                sum += d;
                if (edge) {
                    edgeSum += d;
                    ++edgeBytes;
                } else {
                    result.FlatMax = std::max(result.FlatMax, d);
                }
            }
        }
    }
    result.Pixels = int64_t(reference.Width()) * reference.Height();
    // The mean runs over all bytes, alpha included. An empty picture leaves Mean and the other
    // figures at their defaults.
    if (result.Pixels > 0) result.Mean = double(sum) / double(result.Pixels * 4);
    if (edgeBytes > 0) result.EdgeMean = double(edgeSum) / double(edgeBytes);
    return result;
}

bool PictureComparison::OnAnEdge(PixelBuffer& picture, int32_t x, int32_t y) {
    int lowest = 255, highest = 0;
    // The 3×3 neighbourhood, cut short at the picture's borders.
    for (int32_t ny = std::max(0, y - 1); ny <= std::min(picture.Height() - 1, y + 1); ++ny) {
        const uint8_t* row = picture.Row(ny).data();
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(picture.Width() - 1, x + 1); ++nx)
            for (int c = 0; c < 4; ++c) {
                lowest = std::min<int>(lowest, row[size_t(nx) * 4 + c]);
                highest = std::max<int>(highest, row[size_t(nx) * 4 + c]);
            }
    }
    // Every byte of the neighbourhood, across all four channels together, enters one lowest and
    // one highest. A spread above 24 counts as an edge, so a flat but strongly coloured area also
    // counts.
    return highest - lowest > 24;
}

PixelBufferRef PictureComparison::Stretched(const PixelBufferPtr& picture, int32_t width, int32_t height) {
    PixelBufferRef stretched = PixelBuffer::Allocate(width, height);
    PixelBuffer& source = *picture;
    source.EnsureMaterialized();
    // Target pixel x samples the source at (x + 0.5) × sx. Example: a source 100 wide stretched to
    // 50 gives sx 2, so x 0 samples 1.0 and x 1 samples 3.0.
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
