#pragma once
// PictureComparison: how far a rendered document is from a reference picture of the canvas's size, as the
// reference comparison reports it: the mean difference per channel over a region, the pixels that differ by
// more than a threshold, the mean difference of each cell of a grid over the region, and a picture of the
// differences (the rendered pixel's lightness in grey, turning red as the difference grows).
//
// Both pictures are read as they are (premultiplied, as laid on a backdrop by the caller); the sums run
// row by row, left to right, so the doubles come out the same on every run.
#include <cstdint>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"

namespace ormolite {

class PictureComparison {
public:
    struct Result {
        double Sum = 0;          // the sum over the region's pixels of their mean channel difference
        int64_t Differing = 0;   // pixels whose largest channel difference is above the threshold
        std::vector<double> CellSums;     // per grid cell, row by row: the sum of the mean differences
        std::vector<int64_t> CellCounts;  // per grid cell: how many pixels fell in it
        PixelBufferRef Differences;       // the region's size, opaque
    };

    // Compares `ours` with `theirs` over `region` (inside both), on a grid of columns x rows cells.
    static Result Compare(PixelBuffer& ours, PixelBuffer& theirs, const PixelRect& region,
                          int32_t threshold, int32_t columns, int32_t rows);
    // The picture resampled to width x height: each pixel the bilinear sample at its centre's place.
    static PixelBufferRef Stretched(const PixelBufferPtr& picture, int32_t width, int32_t height);
};

}  // namespace ormolite
