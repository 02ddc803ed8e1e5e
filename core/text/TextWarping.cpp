#include "core/text/TextWarping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/Numeric.h"

namespace ormolite {

namespace {
constexpr double Pi = std::numbers::pi;
}

Point TextWarping::Arc(Point point, Point centre, double width, double bend) {
    if (std::fabs(bend) < 0.000001) return point;
    // The radius at which the box's width spans |bend| x pi: half a circle at full bend.
    double r = width / (std::fabs(bend) * Pi);
    double s = bend < 0 ? -1.0 : 1.0;
    double theta = (point.X - centre.X) / r;
    // Points above the centre line lie on larger circles.
    double o = r - (point.Y - centre.Y) * s;
    return {centre.X + std::sin(theta) * o, centre.Y + (r - std::cos(theta) * o) * s};
}

Point TextWarping::Map(Point point, const Rect& box, const TextWarp& warp) {
    if (warp.IsIdentity() || !(box.Width > 0) || !(box.Height > 0)) return point;
    const double hw = box.Width * 0.5, hh = box.Height * 0.5;
    const double cx = box.X + hw, cy = box.Y + hh;
    const double b = warp.Bend / 100, h = warp.Horizontal / 100, v = warp.Vertical / 100;
    const double a = hh * b;  // the bend amplitude: half the box height at full bend
    double x = point.X, y = point.Y;

    // Distortions, both from the unmoved point: horizontal distortion makes one side of the text taller
    // than the other, vertical distortion makes the top wider than the bottom or the reverse.
    const double nx = (x - cx) / hw, ny = (y - cy) / hh;
    if (h != 0) y = cy + (y - cy) * (1 + nx * h * 0.5);
    if (v != 0) x = cx + (x - cx) * (1 + ny * v * 0.5);

    const double dx = x - cx, dy = y - cy;
    const double u = dx / hw, w = dy / hh;  // -1 .. 1 across the box
    double ox = 0, oy = 0;
    switch (warp.Style) {
        case TextWarpStyle::Arc:
            return Arc({x, y}, {cx, cy}, box.Width, b);
        case TextWarpStyle::ArcLower:
            oy = a * (1 - u * u) * (1 + w) * 0.5;
            break;
        case TextWarpStyle::ArcUpper:
            oy = -a * (1 - u * u) * (1 - w) * 0.5;
            break;
        case TextWarpStyle::Arch:
            oy = -a * (1 - u * u);
            break;
        case TextWarpStyle::Bulge:
            oy = a * (1 - u * u) * w;
            break;
        case TextWarpStyle::ShellLower:
            oy = -a * (u * u) * (1 + w) * 0.5;
            break;
        case TextWarpStyle::ShellUpper:
            oy = a * (u * u) * (1 - w) * 0.5;
            break;
        case TextWarpStyle::Flag:
            oy = -a * 0.5 * std::sin(Pi * u);
            break;
        case TextWarpStyle::Wave:
            oy = -a * 0.5 * std::sin(Pi * (u + w * 0.5));
            break;
        case TextWarpStyle::Fish:
            oy = a * w * std::sin(Pi * (u + 1) * 0.5) * (1 - u) / 1.2;
            break;
        case TextWarpStyle::Rise:
            oy = -a * std::sin(Pi * u * 0.5);
            break;
        case TextWarpStyle::Fisheye: {
            double k = b * 0.5 * (1 - std::min(1.0, (u * u + w * w) * 0.5));
            ox = dx * k;
            oy = dy * k;
            break;
        }
        case TextWarpStyle::Inflate:
            ox = box.Width * 0.12 * b * u * (1 - w * w);
            oy = a * w * (1 - u * u);
            break;
        case TextWarpStyle::Squeeze:
            ox = box.Width * 0.08 * b * u * (1 - w * w);
            oy = -a * 0.7 * w * (1 - u * u);
            break;
        case TextWarpStyle::Twist: {
            double theta = (1 - std::min(1.0, std::sqrt((u * u + w * w) * 0.5))) * b * Pi * 0.5;
            return {cx + dx * std::cos(theta) - dy * std::sin(theta), cy + dx * std::sin(theta) + dy * std::cos(theta)};
        }
        case TextWarpStyle::None:
        default:
            break;
    }
    return {x + ox, y + oy};
}

std::vector<Point> TextWarping::Densify(std::span<const Point> loop, double maxStep) {
    const size_t n = loop.size();
    std::vector<int32_t> pieces(n);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        Point a = loop[i], b = loop[(i + 1) % n];
        double dx = b.X - a.X, dy = b.Y - a.Y;
        double length = std::sqrt(dx * dx + dy * dy);
        // A NaN length (a NaN point, or a step of 0 on a zero-length edge) adds nothing; an infinite one
        // is capped like any other long edge.
        double k = std::ceil(length / maxStep);
        pieces[i] = k >= MaxPiecesPerEdge ? MaxPiecesPerEdge : std::max(ToInt32(k), 1);
        total += size_t(pieces[i]);
    }
    std::vector<Point> result;
    result.reserve(total);
    for (size_t i = 0; i < n; ++i) {
        Point a = loop[i], b = loop[(i + 1) % n];
        result.push_back(a);
        const int32_t k = pieces[i];
        for (int32_t j = 1; j < k; ++j)
            result.push_back({a.X + (b.X - a.X) * j / k, a.Y + (b.Y - a.Y) * j / k});
    }
    return result;
}

}  // namespace ormolite
