#include "core/text/OutlineRaster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

// An edge as the sweep keeps it: its points, the two differences XAt divides (so that a crossing is the same
// double expression), and its winding: its direction times the times its loop is counted, summed over
// every edge with exactly the same points.
struct SweepEdge {
    double X0, Y0, X1, Y1, Dx, Dy;
    int64_t Winding;

    double XAt(double y) const { return X0 + (y - Y0) * Dx / Dy; }
};

// Edges of all loops translated into the rect's space, sorted by their top. Edges that no sample line of the
// rect meets are left out (every sample line lies strictly between 0 and the rect's height, and an edge is
// met by y when Y0 <= y < Y1). Edges with the same points are one edge whose winding is their sum: they
// cross every sample line at the same x, and the walk below adds nothing between equal crossings, so the
// spans it lays are the same.
// `chosen`, when given, names the loops to take; otherwise all are taken.
std::vector<SweepEdge> BuildEdges(std::span<const std::vector<Point>> loops, std::span<const int32_t> counts,
                                  const std::span<const uint32_t>* chosen, const PixelRect& rect) {
    std::vector<SweepEdge> edges;
    const double height = rect.Height;
    const size_t taken = chosen ? chosen->size() : loops.size();
    for (size_t i = 0; i < taken; ++i) {
        const size_t k = chosen ? (*chosen)[i] : i;
        const std::vector<Point>& loop = loops[k];
        const int64_t count = counts.empty() ? 1 : counts[k];
        size_t n = loop.size();
        if (n < 3 || count == 0) continue;
        for (size_t j = 0; j < n; ++j) {
            Point a = loop[j], b = loop[(j + 1) % n];
            if (a.Y == b.Y || !std::isfinite(a.X + a.Y + b.X + b.Y)) continue;
            a = {a.X - rect.X, a.Y - rect.Y};
            b = {b.X - rect.X, b.Y - rect.Y};
            // Far-flung finite points can still differ by more than a double holds; such an edge would
            // make crossings NaN, so it is dropped with the non-finite ones.
            if (!std::isfinite(b.X - a.X) || !std::isfinite(b.Y - a.Y)) continue;
            int64_t direction = +1;
            if (!(a.Y < b.Y)) std::swap(a, b), direction = -1;
            if (!(a.Y < b.Y) || !(b.Y > 0) || !(a.Y < height)) continue;
            edges.push_back({a.X, a.Y, b.X, b.Y, b.X - a.X, b.Y - a.Y, direction * count});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const SweepEdge& p, const SweepEdge& q) {
        return std::tie(p.Y0, p.Y1, p.X0, p.X1) < std::tie(q.Y0, q.Y1, q.X0, q.X1);
    });
    const auto same = [](const SweepEdge& p, const SweepEdge& q) {
        return std::memcmp(&p, &q, offsetof(SweepEdge, Dx)) == 0;
    };
    size_t kept = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        if (kept > 0 && same(edges[kept - 1], edges[i]))
            edges[kept - 1].Winding += edges[i].Winding;
        else
            edges[kept++] = edges[i];
    }
    edges.resize(kept);
    return edges;
}

struct Crossing {
    double X;
    uint32_t Edge;
};

// Puts the crossings in order of x. They come in the order of the previous sample line, where edges
// cross one another rarely, so an insertion sort has little to do; when it has much (many edges crossing
// at once), the rest is sorted outright. Equal crossings may end in any order: the walk adds nothing
// between them.
void SortCrossings(std::vector<Crossing>& crossings) {
    const size_t n = crossings.size();
    size_t moves = 0;
    const size_t most = 8 * n + 64;
    for (size_t i = 1; i < n; ++i) {
        Crossing c = crossings[i];
        size_t j = i;
        while (j > 0 && c.X < crossings[j - 1].X) {
            crossings[j] = crossings[j - 1];
            --j;
        }
        crossings[j] = c;
        if ((moves += i - j) > most) {
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.X < q.X; });
            return;
        }
    }
}

// The span's coverage for the columns [first, first + row.size()) of a row `n` columns wide: the span is
// clipped to the whole row and split into columns as over the whole row, and the columns outside the
// window are skipped, so each column of a window gets the same additions in the same order as in the
// whole row (AddSpan is the whole row's case). Written so that a NaN bound adds nothing.
void AddSpanIn(std::span<double> row, size_t first, size_t n, double from, double to, double weight) {
    if (!(from < to)) return;
    const double whole = double(n);
    if (!(from > 0)) from = 0;
    if (!(to < whole)) to = whole;
    if (!(from < to)) return;
    const size_t end = first + row.size();
    size_t c0 = size_t(std::floor(from));
    size_t c1 = std::min(size_t(std::ceil(to)) - 1, n - 1);
    if (c1 < first || c0 >= end) return;
    if (c0 == c1) {
        row[c1 - first] += (to - from) * weight;
        return;
    }
    if (c0 >= first) row[c0 - first] += (double(c0) + 1 - from) * weight;
    for (size_t c = std::max(c0 + 1, first), last = std::min(c1, end); c < last; ++c) row[c - first] += weight;
    if (c1 < end) row[c1 - first] += (to - double(c1)) * weight;
}

// The sweep: edges join the active list in order of their tops and leave it below their bottoms; on each
// sample line the crossings of the active edges, in order of x, are walked with the non-zero rule. The
// active list is kept in the order of the last line's crossings, so that the next line's are nearly in
// order already. Every crossing is walked, wherever it lies; only the window's columns are summed and its
// rows written.
std::vector<uint8_t> Sweep(const std::vector<SweepEdge>& edges, int32_t width, const PixelRect& window, int32_t subRows) {
    std::vector<uint8_t> mask(size_t(window.Width) * size_t(window.Height), 0);
    if (edges.empty() || subRows < 1) return mask;
    size_t next = 0;
    std::vector<uint32_t> active;
    std::vector<Crossing> crossings;
    std::vector<double> row(size_t(window.Width), 0.0);
    const size_t first = size_t(window.X);
    const double weight = 1.0 / subRows;

    for (int32_t r = window.Y; r < window.Bottom(); ++r) {
        if (active.empty() && (next >= edges.size() || edges[next].Y0 >= r + 1.0)) continue;
        std::fill(row.begin(), row.end(), 0.0);
        bool painted = false;
        for (int32_t s = 0; s < subRows; ++s) {
            double y = r + (s + 0.5) / subRows;
            std::erase_if(active, [&](uint32_t e) { return y >= edges[e].Y1; });
            while (next < edges.size() && edges[next].Y0 <= y) {
                if (y < edges[next].Y1) active.push_back(uint32_t(next));
                ++next;
            }
            if (active.size() < 2) continue;
            crossings.resize(active.size());
            for (size_t i = 0; i < active.size(); ++i) crossings[i] = {edges[active[i]].XAt(y), active[i]};
            SortCrossings(crossings);
            for (size_t i = 0; i < crossings.size(); ++i) active[i] = crossings[i].Edge;
            int64_t winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += edges[crossings[i].Edge].Winding;
                if (winding != 0 && crossings[i].X < crossings[i + 1].X) {
                    AddSpanIn(row, first, size_t(width), crossings[i].X, crossings[i + 1].X, weight);
                    painted = true;
                }
            }
        }
        if (!painted) continue;
        uint8_t* out = mask.data() + size_t(r - window.Y) * size_t(window.Width);
        for (int32_t c = 0; c < window.Width; ++c) {
            double v = std::clamp(row[size_t(c)], 0.0, 1.0);
            out[c] = uint8_t(RoundHalfAway(v * 255));
        }
    }
    return mask;
}

}  // namespace

std::vector<uint8_t> OutlineRaster::Coverage(std::span<const std::vector<Point>> loops, const PixelRect& rect,
                                             int32_t subRows, std::span<const int32_t> counts) {
    int64_t pixels = int64_t(rect.Width) * int64_t(rect.Height);
    if (rect.Width < 1 || rect.Height < 1 || pixels < 1) return {};
    if (pixels > MaxMaskPixels)
        throw ArgumentOutOfRangeError("rect", "The area to rasterise is larger than " + FormatGrouped(MaxMaskPixels) + " pixels.");
    if (!counts.empty() && counts.size() != loops.size())
        throw ArgumentError("There must be one count for each loop.", "counts");
    return Sweep(BuildEdges(loops, counts, nullptr, rect), rect.Width, {0, 0, rect.Width, rect.Height}, subRows);
}

std::vector<uint8_t> OutlineRaster::CoverageWindow(std::span<const std::vector<Point>> loops, std::span<const int32_t> counts,
                                                   std::span<const uint32_t> chosen, const PixelRect& rect,
                                                   const PixelRect& window, int32_t subRows) {
    if (window.X < 0 || window.Y < 0 || window.Width < 0 || window.Height < 0 ||
        int64_t(window.X) + window.Width > rect.Width || int64_t(window.Y) + window.Height > rect.Height)
        throw ArgumentOutOfRangeError("window", "The window must lie inside the area to rasterise.");
    if (window.IsEmpty()) return {};
    if (int64_t(window.Width) * window.Height > MaxMaskPixels)
        throw ArgumentOutOfRangeError("window", "The area to rasterise is larger than " + FormatGrouped(MaxMaskPixels) + " pixels.");
    if (!counts.empty() && counts.size() != loops.size())
        throw ArgumentError("There must be one count for each loop.", "counts");
    for (uint32_t k : chosen)
        if (k >= loops.size()) throw ArgumentOutOfRangeError("chosen", "A chosen loop is not among the loops.");
    return Sweep(BuildEdges(loops, counts, &chosen, rect), rect.Width, window, subRows);
}

void OutlineRaster::AddSpan(std::span<double> row, double from, double to, double weight) {
    AddSpanIn(row, 0, row.size(), from, to, weight);
}

PixelBufferRef OutlineRaster::Paint(std::span<const uint8_t> mask, int32_t width, int32_t height, Rgba colour) {
    if (width > 0 && height > 0 && int64_t(mask.size()) < int64_t(width) * height)
        throw ArgumentError("The mask is smaller than the image.", "mask");
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    PixelBuffer& target = *buffer;
    ParallelForRange(0, height, 64, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* m = mask.data() + size_t(y) * size_t(width);
            uint8_t* p = target.Data() + y * target.Stride();
            for (int32_t x = 0; x < width; ++x, p += 4) {
                uint32_t a = m[x];
                if (a == 0) continue;
                p[0] = uint8_t((colour.R * a + 127) / 255);
                p[1] = uint8_t((colour.G * a + 127) / 255);
                p[2] = uint8_t((colour.B * a + 127) / 255);
                p[3] = uint8_t(a);
            }
        }
    });
    return buffer;
}

namespace {

// Source over, in place, for rows [lo, hi) of a mask `width` bytes wide laid on the pixels at `origin`.
void PaintRows(uint8_t* origin, int64_t stride, std::span<const uint8_t> mask, int32_t width, int64_t lo, int64_t hi,
               Rgba colour) {
    for (int64_t y = lo; y < hi; ++y) {
        const uint8_t* m = mask.data() + size_t(y) * size_t(width);
        uint8_t* p = origin + y * stride;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            uint32_t a = m[x];
            if (a == 0) continue;
            uint32_t k = 255 - a;
            p[0] = uint8_t((colour.R * a + p[0] * k + 127) / 255);
            p[1] = uint8_t((colour.G * a + p[1] * k + 127) / 255);
            p[2] = uint8_t((colour.B * a + p[2] * k + 127) / 255);
            p[3] = uint8_t((p[3] * k + a * 255 + 127) / 255);
        }
    }
}

}  // namespace

void OutlineRaster::PaintOver(PixelBuffer& buffer, std::span<const uint8_t> mask, Rgba colour) {
    const int32_t width = buffer.Width(), height = buffer.Height();
    if (int64_t(mask.size()) != int64_t(width) * height)
        throw ArgumentError("The mask does not have the image's size.", "mask");
    buffer.EnsureMaterialized();
    uint8_t* data = buffer.Data();
    const int64_t stride = buffer.Stride();
    ParallelForRange(0, height, 64, [&](int64_t lo, int64_t hi) { PaintRows(data, stride, mask, width, lo, hi, colour); });
}

void OutlineRaster::PaintOver(PixelBuffer& buffer, const PixelRect& at, std::span<const uint8_t> mask, Rgba colour) {
    if (at.X < 0 || at.Y < 0 || at.Width < 0 || at.Height < 0 ||
        int64_t(at.X) + at.Width > buffer.Width() || int64_t(at.Y) + at.Height > buffer.Height())
        throw ArgumentOutOfRangeError("at", "The place to paint must lie inside the image.");
    if (int64_t(mask.size()) != int64_t(at.Width) * at.Height)
        throw ArgumentError("The mask does not have the size of the place to paint.", "mask");
    if (at.IsEmpty()) return;
    buffer.EnsureMaterialized();
    const int64_t stride = buffer.Stride();
    PaintRows(buffer.Data() + at.Y * stride + int64_t(at.X) * 4, stride, mask, at.Width, 0, at.Height, colour);
}

}  // namespace ormolite
