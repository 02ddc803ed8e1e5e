#include "core/render/PreviewPictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/Errors.h"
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

namespace {

// The box of source rows and columns behind each output pixel: output x averages source columns
// [X0[x], X1[x]), output y source rows [RowStart(y), RowEnd(y)). When the output is not larger than the
// source, each row's box ends where the next begins, so consecutive output rows read consecutive
// source rows.
struct Boxes {
    int64_t SourceWidth, SourceHeight, Width, Height;
    std::vector<int32_t> X0, X1;

    Boxes(int64_t sw, int64_t sh, int32_t width, int32_t height)
        : SourceWidth(sw), SourceHeight(sh), Width(width), Height(height),
          X0(static_cast<size_t>(width)), X1(static_cast<size_t>(width)) {
        for (int64_t x = 0; x < width; ++x) {
            X0[x] = static_cast<int32_t>(x * sw / width);
            X1[x] = static_cast<int32_t>(std::max<int64_t>(X0[x] + 1, (x + 1) * sw / width));
        }
    }
    int64_t RowStart(int64_t y) const { return y * SourceHeight / Height; }
    int64_t RowEnd(int64_t y) const { return std::max<int64_t>(RowStart(y) + 1, (y + 1) * SourceHeight / Height); }

    // Output rows [first, end) into `result`, reading source row sy at `source + (sy - top) * stride`.
    // Adds one source row to every output column's box sums.
    void AddRow(const uint8_t* row, std::vector<uint64_t>& sums) const {
        const int32_t width = static_cast<int32_t>(Width);
        for (int32_t x = 0; x < width; ++x) {
            uint64_t r = 0, g = 0, b = 0, a = 0;
            for (const uint8_t* p = row + int64_t(X0[x]) * 4, *e = row + int64_t(X1[x]) * 4; p < e; p += 4) {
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
    void Rows(const uint8_t* source, int64_t stride, int64_t top, PixelBuffer& result, int64_t first, int64_t end) const {
        const int32_t width = static_cast<int32_t>(Width);
        ParallelForRange(first, end, 1, [&](int64_t lo, int64_t hi) {
            std::vector<uint64_t> sums(static_cast<size_t>(width) * 4);
            for (int64_t y = lo; y < hi; ++y) {
                const int64_t y0 = RowStart(y), y1 = RowEnd(y);
                std::fill(sums.begin(), sums.end(), 0);
                for (int64_t sy = y0; sy < y1; ++sy) {
                    const uint8_t* row = source + (sy - top) * stride;
                    AddRow(row, sums);
                }
                Write(sums, y0, y1, result, y);
            }
        });
    }
    // Output row y: each pixel the truncated mean of its box, from the box's sums.
    void Write(const std::vector<uint64_t>& sums, int64_t y0, int64_t y1, PixelBuffer& result, int64_t y) const {
        uint8_t* target = result.Data() + y * result.Stride();
        for (int32_t x = 0; x < int32_t(Width); ++x) {
            const uint64_t count = uint64_t(X1[x] - X0[x]) * uint64_t(y1 - y0);
            for (int c = 0; c < 4; ++c) target[x * 4 + c] = static_cast<uint8_t>(sums[size_t(x) * 4 + c] / count);
        }
    }
};

}  // namespace

PixelBufferRef PreviewPictures::Downscaled(PixelBuffer& image, int32_t width, int32_t height) {
    const int64_t sw = image.Width(), sh = image.Height();
    if (width == sw && height == sh) return image.CopyRegion({0, 0, image.Width(), image.Height()});
    image.EnsureMaterialized();
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    Boxes(sw, sh, width, height).Rows(image.Data(), image.Stride(), 0, *result, 0, height);
    return result;
}

struct PreviewPictures::Reduction::State {
    Boxes Box;
    int64_t BandRows;
    SourceRows Source;
    int64_t NextSource = 0;   // the top of the next source band
    int64_t Handed = 0;       // output rows handed out so far
    PixelBufferRef Ready;     // finished output rows from ReadyTop on, not yet handed out
    int64_t ReadyTop = 0;
    std::vector<uint64_t> CarriedIn, CarriedOut;

    State(int32_t sw, int32_t sh, int32_t width, int32_t height, int64_t bandBytes, SourceRows rows)
        : Box(sw, sh, width, height), BandRows(std::max<int64_t>(1, bandBytes / (int64_t(sw) * 4))),
          Source(std::move(rows)), CarriedIn(size_t(width) * 4, 0), CarriedOut(size_t(width) * 4, 0) {}

    // The output row whose box holds source row sy.
    int64_t RowOf(int64_t sy) const {
        int64_t y = std::min<int64_t>(Box.Height - 1, sy * Box.Height / Box.SourceHeight);
        while (y + 1 < Box.Height && Box.RowStart(y + 1) <= sy) ++y;
        while (y > 0 && Box.RowStart(y) > sy) --y;
        return y;
    }

    // Reads the next source band; the output rows it finishes become Ready.
    void NextBand() {
        const int64_t top = NextSource, count = std::min<int64_t>(BandRows, Box.SourceHeight - top), bottom = top + count;
        NextSource = bottom;
        PixelBufferRef band = Source(static_cast<int32_t>(top), static_cast<int32_t>(count));
        if (!band || band->Width() != Box.SourceWidth || band->Height() != count)
            throw InvalidOperationError("a band of source rows has the wrong size");
        band->EnsureMaterialized();
        const int64_t first = RowOf(top), last = RowOf(bottom - 1);
        // The rows this band finishes: all but a last one whose box goes on below it.
        const int64_t finishedEnd = Box.RowEnd(last) <= bottom ? last + 1 : last;
        PixelBufferRef ready = finishedEnd > first ? PixelBuffer::Allocate(int32_t(Box.Width), int32_t(finishedEnd - first))
                                                   : PixelBufferRef();
        const uint8_t* source = band->Data();
        const int64_t stride = band->Stride();
        const size_t sumCount = CarriedIn.size();
        ParallelForRange(first, last + 1, 1, [&](int64_t lo, int64_t hi) {
            std::vector<uint64_t> own(sumCount);
            for (int64_t y = lo; y < hi; ++y) {
                const int64_t y0 = Box.RowStart(y), y1 = Box.RowEnd(y);
                // The first row may have begun in an earlier band; the last may go on in the next.
                std::vector<uint64_t>& sums = y0 < top ? CarriedIn : own;
                if (y0 >= top) std::fill(sums.begin(), sums.end(), 0);
                for (int64_t sy = std::max(y0, top); sy < std::min(y1, bottom); ++sy) {
                    const uint8_t* row = source + (sy - top) * stride;
                    Box.AddRow(row, sums);
                }
                if (y1 <= bottom) Box.Write(sums, y0, y1, *ready, y - first);
                else CarriedOut = sums;
            }
        });
        std::swap(CarriedIn, CarriedOut);
        Ready = std::move(ready);
        ReadyTop = first;
    }
};

PreviewPictures::Reduction::Reduction(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                                      int64_t bandBytes, SourceRows rows) {
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
        throw ArgumentError("the picture is empty or larger than its source", "width");
    state_ = std::make_unique<State>(sourceWidth, sourceHeight, width, height, bandBytes, std::move(rows));
}

PreviewPictures::Reduction::~Reduction() = default;

PixelBufferRef PreviewPictures::Reduction::Rows(int32_t top, int32_t count) {
    State& s = *state_;
    if (top != s.Handed || count < 1 || top + int64_t(count) > s.Box.Height)
        throw ArgumentError("rows are asked for in order, each once, inside the picture", "top");
    PixelBufferRef out = PixelBuffer::Allocate(int32_t(s.Box.Width), count);
    const size_t rowBytes = size_t(s.Box.Width) * 4;
    for (int64_t y = top; y < top + count;) {
        const int64_t readyEnd = s.Ready ? s.ReadyTop + s.Ready->Height() : s.ReadyTop;
        if (y >= readyEnd) {
            s.Ready.Reset();
            s.NextBand();
            continue;
        }
        for (; y < std::min<int64_t>(readyEnd, top + count); ++y)
            std::memcpy(out->Data() + (y - top) * out->Stride(), s.Ready->Data() + (y - s.ReadyTop) * s.Ready->Stride(), rowBytes);
    }
    s.Handed = top + count;
    return out;
}

PixelBufferRef PreviewPictures::Downscaled(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                                           int64_t bandBytes, const SourceRows& rows) {
    Reduction reduction(sourceWidth, sourceHeight, width, height, bandBytes, rows);
    return reduction.Rows(0, height);
}

void PreviewPictures::LayOnBackdrop(PixelBuffer& image, int level, int32_t firstRow) {
    image.EnsureMaterialized();
    const int32_t width = image.Width();
    ParallelForRange(0, image.Height(), kRowsPerTask, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* p = image.Data() + y * image.Stride();
            const int64_t row = firstRow + y;
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const int b = level >= 0 ? level : ((x / 8 + row / 8) % 2 == 1 ? 214 : 255);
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
