/*
 * Checks curve point lists, evaluates one channel's curve at any input level, and bakes the colour
 * and master curves into the 768-entry tables that rendering reads. Value finds the segment that
 * holds x, builds tangents from neighbouring secants and evaluates a cubic Hermite on that
 * segment. Table calls Value twice per entry, so its results match Value exactly. Diagonal and
 * DefaultChannels build their lists once, on first call, and hand out references to them.
 */
#include "core/model/CurvesSettings.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/base/Errors.h"

#include "core/base/RecordKind.h"

namespace ormolite {

std::string CurvePoint::ToString() const { return PrintMembers(*this).Finish(); }

const CurvePoints& CurvesSettings::Diagonal() {
    // Built on first call and returned by reference; DefaultChannels is four of this curve.
    static const CurvePoints diagonal{CurvePoint{0, 0}, CurvePoint{255, 255}};
    return diagonal;
}

const EquatableList<CurvePoints>& CurvesSettings::DefaultChannels() {
    static const EquatableList<CurvePoints> channels{Diagonal(), Diagonal(), Diagonal(), Diagonal()};
    return channels;
}

namespace {
bool InLevels(double v) { return std::isfinite(v) && v >= 0 && v <= 255; }

bool IsValidCurve(const CurvePoints& points) {
    // Every curve is pinned at both ends: its first point has X = 0 and its last X = 255.
    if (points.Count() < 2 || points.Count() > 32) return false;
    if (points[0].X != 0 || points[points.Count() - 1].X != 255) return false;
    for (int32_t i = 0; i < points.Count(); ++i) {
        const CurvePoint& p = points[i];
        if (!InLevels(p.X) || !InLevels(p.Y)) return false;
        // Written as a negated greater-than so that equal X values are rejected as well; two
        // points with the same X would make the secant in Value divide by zero.
        if (i > 0 && !(p.X > points[i - 1].X)) return false;
    }
    return true;
}
}  // namespace

bool CurvesSettings::IsValid() const {
    if (Channels.Count() != 4) return false;
    for (const CurvePoints& curve : Channels)
        if (!IsValidCurve(curve)) return false;
    return true;
}

double CurvesSettings::Value(double x, int channel) const {
    if (channel < 0 || channel >= Channels.Count()) throw ArgumentOutOfRangeError("channel");
    const std::span<const CurvePoint> p = Channels[channel].AsSpan();
    const int n = static_cast<int>(p.size());
    if (n < 2) throw ArgumentOutOfRangeError("channel", "A curve needs at least two points.");

    // k ends as the last point with X <= x. Example with X = 0, 128, 255: x = 200 gives k = 1, and
    // x = 255 gives k = 2, which the clamp lowers to 1 so the last segment is used.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (p[i].X <= x) k = i;
    k = std::min(std::max(k, 0), n - 2);

    // Secant of segment i; recomputed per call, which costs at most 31 divisions.
    const auto secant = [&](int i) { return (p[i + 1].Y - p[i].Y) / (p[i + 1].X - p[i].X); };
    // Tangent at point j: the end secants at the ends, 0 where the curve turns or is flat (so it never
    // overshoots a point), else the harmonic mean of the two secants, which keeps the curve monotone.
    const auto tangent = [&](int j) {
        if (j == 0) return secant(0);
        if (j == n - 1) return secant(n - 2);
        const double before = secant(j - 1), after = secant(j);
        // A zero secant also lands here, which keeps the harmonic mean below from dividing by
        // zero.
        if (before * after <= 0) return 0.0;
        return 2 / (1 / before + 1 / after);
    };

    const double h = p[k + 1].X - p[k].X;
    double t = (x - p[k].X) / h;
    // Clamping t makes inputs outside the end points return the end values instead of extending
    // the cubic; x = -10 gives t = 0 and returns p[0].Y.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double m0 = tangent(k), m1 = tangent(k + 1);
    const double t2 = t * t, t3 = t * t * t;
    // Hermite basis: t = 0 gives exactly p[k].Y and t = 1 gives exactly p[k + 1].Y, so the curve
    // passes through every point.
    double y = (2 * t3 - 3 * t2 + 1) * p[k].Y + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * p[k + 1].Y +
               (t3 - t2) * h * m1;
    y = y < 0 ? 0 : (y > 255 ? 255 : y);
    return y;
}

CurveTables CurvesSettings::Table() const {
    CurveTables tables{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) tables[c * 256 + i] = static_cast<float>(Value(Value(i, c + 1), 0) / 255);
    return tables;
}

std::string CurvesSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
