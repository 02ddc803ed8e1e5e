#pragma once
// The rasteriser's coverage as it was before it merged equal edges and kept its crossings in order from one
// sample line to the next: every sample line lists the crossings of every active edge and sorts them anew.
// Kept unchanged (same operations, same order) as the reference the sweep must match byte for byte, and as
// the "before" of its benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/base/Numeric.h"
#include "core/text/OutlineRaster.h"

namespace ormolite::testing {

inline std::vector<uint8_t> ReferenceCoverage(std::span<const std::vector<Point>> loops, const PixelRect& rect,
                                              int32_t subRows) {
    using Edge = OutlineRaster::Edge;
    int64_t pixels = int64_t(rect.Width) * int64_t(rect.Height);
    if (rect.Width < 1 || rect.Height < 1 || pixels < 1) return {};
    const int32_t width = rect.Width, height = rect.Height;
    std::vector<uint8_t> mask(size_t(pixels), 0);

    std::vector<Edge> edges;
    for (const std::vector<Point>& loop : loops) {
        size_t n = loop.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            Point a = loop[i], b = loop[(i + 1) % n];
            if (a.Y == b.Y || !std::isfinite(a.X + a.Y + b.X + b.Y)) continue;
            a = {a.X - rect.X, a.Y - rect.Y};
            b = {b.X - rect.X, b.Y - rect.Y};
            if (!std::isfinite(b.X - a.X) || !std::isfinite(b.Y - a.Y)) continue;
            if (a.Y < b.Y)
                edges.push_back({a.X, a.Y, b.X, b.Y, +1});
            else
                edges.push_back({b.X, b.Y, a.X, a.Y, -1});
        }
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.Y0 < q.Y0; });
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
                    OutlineRaster::AddSpan(row, crossings[i].first, crossings[i + 1].first, weight);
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

}  // namespace ormolite::testing
