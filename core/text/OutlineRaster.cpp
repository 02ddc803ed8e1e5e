#include "core/text/OutlineRaster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

// Edges of all loops translated into the rect's space, sorted by their top.
std::vector<OutlineRaster::Edge> BuildEdges(std::span<const std::vector<Point>> loops, const PixelRect& rect) {
    std::vector<OutlineRaster::Edge> edges;
    for (const std::vector<Point>& loop : loops) {
        size_t n = loop.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            Point a = loop[i], b = loop[(i + 1) % n];
            if (a.Y == b.Y || !std::isfinite(a.X + a.Y + b.X + b.Y)) continue;
            a = {a.X - rect.X, a.Y - rect.Y};
            b = {b.X - rect.X, b.Y - rect.Y};
            // Far-flung finite points can still differ by more than a double holds; such an edge would
            // make crossings NaN, so it is dropped with the non-finite ones.
            if (!std::isfinite(b.X - a.X) || !std::isfinite(b.Y - a.Y)) continue;
            if (a.Y < b.Y)
                edges.push_back({a.X, a.Y, b.X, b.Y, +1});
            else
                edges.push_back({b.X, b.Y, a.X, a.Y, -1});
        }
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const OutlineRaster::Edge& p, const OutlineRaster::Edge& q) { return p.Y0 < q.Y0; });
    return edges;
}

}  // namespace

std::vector<uint8_t> OutlineRaster::Coverage(std::span<const std::vector<Point>> loops, const PixelRect& rect,
                                             int32_t subRows) {
    int64_t pixels = int64_t(rect.Width) * int64_t(rect.Height);
    if (rect.Width < 1 || rect.Height < 1 || pixels < 1) return {};
    if (pixels > MaxMaskPixels)
        throw ArgumentOutOfRangeError("rect", "The area to rasterise is larger than " + FormatGrouped(MaxMaskPixels) + " pixels.");
    const int32_t width = rect.Width, height = rect.Height;
    std::vector<uint8_t> mask(size_t(pixels), 0);

    std::vector<Edge> edges = BuildEdges(loops, rect);
    if (edges.empty() || subRows < 1) return mask;

    size_t next = 0;
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int32_t>> crossings;
    std::vector<double> row(size_t(width), 0.0);
    const double weight = 1.0 / subRows;

    for (int32_t r = 0; r < height; ++r) {
        if (active.empty() && (next >= edges.size() || edges[next].Y0 >= r + 1.0)) continue;
        std::fill(row.begin(), row.end(), 0.0);
        bool painted = false;
        for (int32_t s = 0; s < subRows; ++s) {
            double y = r + (s + 0.5) / subRows;
            while (next < edges.size() && edges[next].Y0 <= y) active.push_back(&edges[next++]);
            std::erase_if(active, [y](const Edge* e) { return y >= e->Y1; });
            if (active.size() < 2) continue;
            crossings.clear();
            for (const Edge* e : active) crossings.emplace_back(e->XAt(y), e->Direction);
            std::sort(crossings.begin(), crossings.end());
            int32_t winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                if (winding != 0) {
                    AddSpan(row, crossings[i].first, crossings[i + 1].first, weight);
                    painted = true;
                }
            }
        }
        if (!painted) continue;
        uint8_t* out = mask.data() + size_t(r) * size_t(width);
        for (int32_t c = 0; c < width; ++c) {
            double v = std::clamp(row[size_t(c)], 0.0, 1.0);
            out[c] = uint8_t(RoundHalfAway(v * 255));
        }
    }
    return mask;
}

void OutlineRaster::AddSpan(std::span<double> row, double from, double to, double weight) {
    // Written so that a NaN bound adds nothing.
    if (!(from < to)) return;
    const double n = double(row.size());
    if (!(from > 0)) from = 0;
    if (!(to < n)) to = n;
    if (!(from < to)) return;
    size_t c0 = size_t(std::floor(from));
    size_t c1 = std::min(size_t(std::ceil(to)) - 1, row.size() - 1);
    if (c0 == c1) {
        row[c1] += (to - from) * weight;
        return;
    }
    row[c0] += (double(c0) + 1 - from) * weight;
    for (size_t c = c0 + 1; c < c1; ++c) row[c] += weight;
    row[c1] += (to - double(c1)) * weight;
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

void OutlineRaster::PaintOver(PixelBuffer& buffer, std::span<const uint8_t> mask, Rgba colour) {
    const int32_t width = buffer.Width(), height = buffer.Height();
    if (int64_t(mask.size()) != int64_t(width) * height)
        throw ArgumentError("The mask does not have the image's size.", "mask");
    buffer.EnsureMaterialized();
    uint8_t* data = buffer.Data();
    const int64_t stride = buffer.Stride();
    ParallelForRange(0, height, 64, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* m = mask.data() + size_t(y) * size_t(width);
            uint8_t* p = data + y * stride;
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
    });
}

}  // namespace ormolite
