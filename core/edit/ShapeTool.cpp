#include "core/edit/ShapeTool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/edit/Painting.h"

namespace ormolite::ShapeTool {

namespace {

constexpr double Pi = std::numbers::pi;

PixelRect Grown(const Rect& box, double margin, int32_t width, int32_t height) {
    // By edges: an infinite margin must not turn the right edge into -inf + inf.
    return Rect::EnclosingWithin(box.X - margin, box.Y - margin, box.X + box.Width + margin,
                                 box.Y + box.Height + margin, {0, 0, width, height});
}

bool Finite(const Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

DocumentSelection LassoOf(std::vector<Point> points) {
    return DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(std::move(points)));
}

// The pixels [first, last) of one axis that a segment's band can touch, within the region; computed in
// doubles and clamped before any conversion, so far-away or huge segments cost nothing.
std::pair<int32_t, int32_t> Span(double a, double b, double h, int32_t lo, int32_t count) {
    const double first = std::max(double(lo), std::floor(std::min(a, b) - h - 1));
    const double last = std::min(double(lo) + count, std::ceil(std::max(a, b) + h + 1));
    if (!(first < last)) return {0, 0};
    return {int32_t(first), int32_t(last)};
}

double DistanceToSegment(double cx, double cy, const Point& p0, const Point& p1) {
    const double ex = p1.X - p0.X, ey = p1.Y - p0.Y;
    const double length2 = ex * ex + ey * ey;
    double t = length2 > 0 ? ((cx - p0.X) * ex + (cy - p0.Y) * ey) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = p0.X + t * ex - cx, qy = p0.Y + t * ey - cy;
    return std::sqrt(qx * qx + qy * qy);
}

// The largest distance from a pixel centre of the region to the segment. Distance to a segment is
// convex, so it is largest at a corner of the rectangle of centres.
double FarthestCentre(const Point& p0, const Point& p1, const PixelRect& region) {
    const double left = region.X + 0.5, top = region.Y + 0.5;
    const double right = double(region.X) + region.Width - 0.5, bottom = double(region.Y) + region.Height - 0.5;
    return std::max(std::max(DistanceToSegment(left, top, p0, p1), DistanceToSegment(right, top, p0, p1)),
                    std::max(DistanceToSegment(left, bottom, p0, p1), DistanceToSegment(right, bottom, p0, p1)));
}

// The pixel centres x + 0.5 of row centre cy, within [first, last), that lie within distance r of the
// segment (the union of the discs at its ends and the band between them, which is one interval since
// the whole is convex); every bound is pushed outwards by `slack` (inwards when it is negative) in the
// space where it is measured, so rounding in this arithmetic never moves a pixel across. Empty as {0, 0}.
std::pair<int32_t, int32_t> RowWithin(const Point& p0, const Point& p1, double cy, double r, double slack,
                                      int32_t first, int32_t last) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto join = [&](double a, double b) {
        if (!(a <= b)) return;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    };
    for (const Point& p : {p0, p1}) {
        const double dy = cy - p.Y, reach = r + slack;
        if (reach > 0 && std::fabs(dy) <= reach) {
            const double s = std::sqrt(reach * reach - dy * dy);
            join(p.X - s, p.X + s);
        }
    }
    const double ex = p1.X - p0.X, ey = p1.Y - p0.Y, length = std::sqrt(ex * ex + ey * ey);
    if (length > 0) {
        const double ux = ex / length, uy = ey / length;
        // Along the segment a = (x - p0.X) ux + (cy - p0.Y) uy in [0, length]; across
        // c = (x - p0.X) uy - (cy - p0.Y) ux in [-r, r]; each is linear in x.
        double a = -std::numeric_limits<double>::infinity(), b = -a;
        const auto limit = [&](double slope, double offset, double low, double high) {
            if (std::fabs(slope) < 1e-12) {
                if (!(offset >= low && offset <= high)) a = b = std::numeric_limits<double>::quiet_NaN();
                return;
            }
            double u = (low - offset) / slope, v = (high - offset) / slope;
            if (u > v) std::swap(u, v);
            a = std::max(a, u);
            b = std::min(b, v);
        };
        limit(ux, (cy - p0.Y) * uy, -slack, length + slack);
        limit(uy, -(cy - p0.Y) * ux, -(r + slack), r + slack);
        join(p0.X + a, p0.X + b);
    }
    if (!(lo <= hi)) return {0, 0};
    const double from = std::max(double(first), std::ceil(lo - 0.5)), to = std::min(double(last), std::floor(hi - 0.5) + 1);
    if (!(from < to)) return {0, 0};
    return {int32_t(from), int32_t(to)};
}

}  // namespace

std::vector<Point> Polygon(const Rect& box, int32_t sides) {
    const int32_t n = std::clamp(sides, 3, 64);
    std::vector<Point> points;
    points.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 2 * Pi / n - Pi / 2;
        points.push_back({box.X + box.Width / 2 + std::cos(a) * box.Width / 2,
                          box.Y + box.Height / 2 + std::sin(a) * box.Height / 2});
    }
    return points;
}

std::vector<Point> Star(const Rect& box, int32_t arms, double inset, bool curved) {
    const double in = std::isnan(inset) ? 0.5 : std::clamp(inset, 0.05, 0.95);
    const int32_t n = std::clamp(arms, 3, 64);
    const auto at = [&box](double a, double s) {
        return Point{box.X + box.Width / 2 + std::cos(a) * box.Width / 2 * s,
                     box.Y + box.Height / 2 + std::sin(a) * box.Height / 2 * s};
    };
    std::vector<Point> points;
    points.reserve(curved ? 24 * n : 2 * n);
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 2 * Pi / n - Pi / 2;
        const Point outer = at(a, 1), inner = at(a + Pi / n, in);
        if (!curved) {
            points.push_back(outer);
            points.push_back(inner);
            continue;
        }
        const Point next = at(a + 2 * Pi / n, 1);
        for (int32_t j = 0; j < 24; ++j) {
            const double m = j / 24.0;
            const double u = (1 - m) * (1 - m), v = 2 * (1 - m) * m, w = m * m;
            points.push_back({u * outer.X + v * inner.X + w * next.X, u * outer.Y + v * inner.Y + w * next.Y});
        }
    }
    return points;
}

std::vector<Point> LineBand(const Point& from, const Point& to, double width) {
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 1e-9) return {from, from, from};
    const double s = width / 2 / length;
    const Point n{-dy * s, dx * s};
    return {{from.X + n.X, from.Y + n.Y}, {to.X + n.X, to.Y + n.Y}, {to.X - n.X, to.Y - n.Y}, {from.X - n.X, from.Y - n.Y}};
}

DocumentSelection Rounded(const Rect& box, double radius) {
    const double r = std::min(radius, std::max(0.0, std::min(box.Width, box.Height) / 2));
    if (!(r > 0)) return DocumentSelection::Rectangle(box);
    const double x0 = box.X + r, y0 = box.Y + r, x1 = box.X + box.Width - r, y1 = box.Y + box.Height - r;
    const struct {
        double Cx, Cy, From;
    } arcs[4] = {{x0, y0, Pi}, {x1, y0, 3 * Pi / 2}, {x1, y1, 0}, {x0, y1, Pi / 2}};
    std::vector<Point> points;
    points.reserve(68);
    for (const auto& arc : arcs) {
        for (int32_t i = 0; i <= 16; ++i) {
            const double a = arc.From + (Pi / 2) * i / 16;
            points.push_back({arc.Cx + std::cos(a) * r, arc.Cy + std::sin(a) * r});
        }
    }
    return LassoOf(std::move(points));
}

DocumentSelection Outline(const Rect& box, const ShapeSettings& settings) {
    switch (settings.Kind) {
        case ShapeKind::Ellipse: return DocumentSelection::Ellipse(box, 96);
        case ShapeKind::Polygon: return LassoOf(Polygon(box, settings.Sides));
        case ShapeKind::Star: return LassoOf(Star(box, settings.Sides, settings.Inset, settings.Curved));
        case ShapeKind::Line:
            return LassoOf(LineBand({box.X, box.Y}, {box.X + box.Width, box.Y + box.Height}, settings.LineWidth));
        case ShapeKind::Rectangle: break;
    }
    return settings.CornerRadius > 0 ? Rounded(box, settings.CornerRadius) : DocumentSelection::Rectangle(box);
}

std::vector<uint8_t> Stroke(std::span<const Point> points, bool closed, double width, const PixelRect& region) {
    std::vector<uint8_t> coverage(region.IsEmpty() ? 0 : size_t(int64_t(region.Width) * region.Height), 0);
    const size_t count = points.size();
    if (coverage.empty() || count < 2 || !(width > 0)) return coverage;
    const double h = width / 2;
    const size_t segments = closed ? count : count - 1;
    std::vector<std::pair<int32_t, int32_t>> solid(size_t(region.Height), {0, 0});
    for (size_t g = 0; g < segments; ++g) {
        const Point p0 = points[g], p1 = points[(g + 1) % count];
        if (!Finite(p0) || !Finite(p1)) continue;
        const auto [xa, xb] = Span(p0.X, p1.X, h, region.X, region.Width);
        const auto [ya, yb] = Span(p0.Y, p1.Y, h, region.Y, region.Height);
        if (h - FarthestCentre(p0, p1, region) >= 1) {
            // The band covers every pixel centre of the region by more than a pixel: all 255, and no later
            // segment can add to that. Keeps huge widths from visiting the region once per segment.
            std::fill(coverage.begin(), coverage.end(), uint8_t(255));
            return coverage;
        }
        // Work only where the band reaches on each row, and fill its solid middle without measuring: a wide
        // outline otherwise measures every pixel of its box once per segment. The slack is far above the
        // rounding of these doubles, so the pixels it leaves out or fills are exactly those the
        // measurement would have left at 0 or made 255.
        const double slack = 1e-6 * (1 + h + std::max({std::fabs(p0.X), std::fabs(p0.Y), std::fabs(p1.X), std::fabs(p1.Y)}));
        const auto value = [&](int32_t x, double cy) {
            return uint8_t(RoundToInt32(std::clamp(h - DistanceToSegment(x + 0.5, cy, p0, p1) + 0.5, 0.0, 1.0) * 255));
        };
        for (int32_t y = ya; y < yb; ++y) {
            uint8_t* row = coverage.data() + int64_t(y - region.Y) * region.Width;
            const double cy = y + 0.5;
            const auto [oa, ob] = RowWithin(p0, p1, cy, h + 0.5, 1, xa, xb);
            auto [ia, ib] = h - 0.5 > 2 * slack ? RowWithin(p0, p1, cy, h - 0.5, -slack, oa, ob) : std::pair{0, 0};
            // Both ends measured solid with room to spare, and the distance is convex along the row: the
            // middle is solid too.
            const auto deep = [&](int32_t x) { return h - DistanceToSegment(x + 0.5, cy, p0, p1) - 0.5 >= slack / 2; };
            if (ia < ib && !(deep(ia) && deep(ib - 1))) ia = ib = 0;
            const int32_t solidA = ia < ib ? ia : ob, solidB = ia < ib ? ib : ob;
            // The row's longest run known to be 255 already, in region columns: nothing there can grow.
            std::pair<int32_t, int32_t>& run = solid[size_t(y - region.Y)];
            const auto measure = [&](int32_t from, int32_t to) {
                for (int32_t x = from; x < to; ++x) {
                    if (x - region.X >= run.first && x - region.X < run.second) continue;
                    uint8_t& v = row[x - region.X];
                    v = std::max(v, value(x, cy));
                }
            };
            measure(oa, solidA);
            measure(solidB, ob);
            if (solidA < solidB) {
                const int32_t a = solidA - region.X, b = solidB - region.X;
                if (a <= run.second && b >= run.first) {
                    std::fill(row + a, row + std::max(a, std::min(b, run.first)), uint8_t(255));
                    std::fill(row + std::min(b, std::max(a, run.second)), row + b, uint8_t(255));
                    run = {std::min(a, run.first), std::max(b, run.second)};
                } else {
                    std::fill(row + a, row + b, uint8_t(255));
                    if (b - a > run.second - run.first) run = {a, b};
                }
            }
        }
    }
    return coverage;
}

void Restrict(std::span<uint8_t> coverage, const PixelRect& region, const DocumentSelection* selection) {
    Painting::Restrict(coverage, region, selection);
}

PixelBufferRef Draw(const PixelBufferPtr& target, int32_t width, int32_t height, const Point& start, const Point& end,
                    const ShapeSettings& settings, const DocumentSelection* selection) {
    PixelBufferRef result =
        target ? target->CopyRegion({0, 0, width, height}) : PixelBuffer::Allocate(width, height);
    if (!Finite(start) || !Finite(end)) return result;
    const double x = std::min(start.X, end.X), y = std::min(start.Y, end.Y);
    const Rect box{x, y, std::max(0.0, std::max(start.X, end.X) - x), std::max(0.0, std::max(start.Y, end.Y) - y)};

    if (settings.Kind == ShapeKind::Line) {
        const PixelRect region = Grown(box, std::max(0.5, settings.LineWidth / 2) + 1, width, height);
        if (region.IsEmpty()) return result;
        const Point ends[2] = {start, end};
        std::vector<uint8_t> coverage = Stroke(ends, false, settings.LineWidth, region);
        Restrict(coverage, region, selection);
        Painting::Fill(*result, region, coverage, settings.Color, settings.Opacity);
        return result;
    }

    const DocumentSelection outline = Outline(box, settings);
    if (settings.Filled) {
        const PixelRect region = Grown(box, 1, width, height);
        if (!region.IsEmpty())
            Painting::Fill(*result, region, Painting::CoverageFor(outline, region, selection), settings.Color,
                           settings.Opacity);
    }
    if (settings.StrokeWidth > 0) {
        const PixelRect region = Grown(box, settings.StrokeWidth / 2 + 1, width, height);
        if (region.IsEmpty()) return result;
        std::vector<uint8_t> coverage(size_t(int64_t(region.Width) * region.Height), 0);
        for (const SelectionShape& shape : outline.Shapes ? *outline.Shapes : std::vector<SelectionShape>{}) {
            if (!shape.Loops) continue;
            for (const SelectionLoop& loop : *shape.Loops) {
                if (!loop.Points) continue;
                const std::vector<uint8_t> ring = Stroke(*loop.Points, true, settings.StrokeWidth, region);
                for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = std::max(coverage[i], ring[i]);
            }
        }
        Restrict(coverage, region, selection);
        Painting::Fill(*result, region, coverage, settings.StrokeColor, settings.Opacity);
    }
    return result;
}

}  // namespace ormolite::ShapeTool
