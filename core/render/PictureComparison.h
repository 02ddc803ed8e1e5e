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
    // How far a candidate render lies from a reference of the same size, channel byte by channel byte
    // (R, G, B and A pooled). Edges are told apart because resampling and antialiasing may move them by a
    // fraction of a pixel on another renderer, while flat areas must agree.
    struct ChannelDifference {
        int32_t Max = 0;        // the largest absolute difference of one byte
        double Mean = 0;        // over every byte; 0 for an empty picture
        int32_t FlatMax = 0;    // the largest over the bytes of pixels not on an edge
        double EdgeMean = 0;    // the mean over the bytes of pixels on an edge; 0 when there are none
        int64_t Pixels = 0;     // width x height

        friend bool operator==(const ChannelDifference&, const ChannelDifference&) = default;
    };
    // A size mismatch is an argument error naming "candidate".
    static ChannelDifference CompareChannels(PixelBuffer& reference, PixelBuffer& candidate);
    // Whether the pixel lies on an edge of the picture's content: across its 3 x 3 neighbourhood (the
    // part inside the picture), all four channels pooled, the bytes span more than 24 levels. A flat
    // area of one strongly saturated colour counts too, since its channels differ from each other.
    static bool OnAnEdge(PixelBuffer& picture, int32_t x, int32_t y);

    // The picture resampled to width x height: each pixel the bilinear sample at its centre's place.
    static PixelBufferRef Stretched(const PixelBufferPtr& picture, int32_t width, int32_t height);
};

}  // namespace ormolite
