/*
 * Gives the inverse mapping for each distortion and a Run that dispatches on the filter kind. Run
 * normalizes the settings, measures the buffer's geometry and turns the settings into each
 * mapping's parameters. It returns a plain copy when nothing would move, and otherwise hands Remap
 * a lambda that calls the mapping for every destination pixel.
 */
#include "core/render/DistortFilters.h"

#include <algorithm>
#include <limits>

#include "core/render/PixelFilters.h"

namespace ormolite::DistortFilters {

namespace {
constexpr double kPi = 3.141592653589793;
// Remap skips a pixel whose source is NaN, which leaves it transparent.
constexpr double kNoSource = std::numeric_limits<double>::quiet_NaN();
}  // namespace

Point PinchSource(const Geometry& g, double s, double x, double y) {
    // Dividing by the radii turns the ellipse into the unit circle.
    const double u = (x - g.Cx) / g.Rx, v = (y - g.Cy) / g.Ry;
    const double l = std::sqrt(u * u + v * v);
    // Points outside the ellipse stay put. At the centre, sin(0)^(-s) would be infinite and 0 ×
    // inf would give NaN.
    if (l >= 1 || l == 0) return {x, y};
    // With l = 0.5 and s = 1, f ≈ 1.414, so the pixel samples from l ≈ 0.707 and pulls outer
    // content inward. At l → 1, f → 1, so the edge stays continuous.
    const double f = std::pow(std::sin(l * kPi / 2), -s);
    return {g.Cx + u * f * g.Rx, g.Cy + v * f * g.Ry};
}

Point SpherizeSource(const Geometry& g, double s, double x, double y) {
    const double u = (x - g.Cx) / g.Rx, v = (y - g.Cy) / g.Ry;
    const double l = std::sqrt(u * u + v * v);
    if (l >= 1 || l == 0) return {x, y};
    // For s > 0 at l = 0.5, gl ≈ 0.134, so the pixel samples nearer the centre and magnifies it.
    // For s < 0, gl ≈ 0.866, which pushes the other way; |s| blends between l and gl.
    const double gl = s > 0 ? 1 - std::sqrt(1 - l * l) : std::sqrt(1 - (1 - l) * (1 - l));
    const double m = l + std::abs(s) * (gl - l);
    return {g.Cx + (u / l) * m * g.Rx, g.Cy + (v / l) * m * g.Ry};
}

Point TwirlSource(const Geometry& g, double alpha, double x, double y) {
    const double r = std::min(g.Rx, g.Ry);
    const double dx = x - g.Cx, dy = y - g.Cy;
    const double d = std::sqrt(dx * dx + dy * dy) / r;
    if (d >= 1) return {x, y};
    // The rotation is -alpha at the centre and fades quadratically to 0 at the circle's edge; at d
    // = 0.5 it is a quarter of -alpha.
    const double theta = -alpha * ((1 - d) * (1 - d));
    const double c = std::cos(theta), n = std::sin(theta);
    return {g.Cx + dx * c - dy * n, g.Cy + dx * n + dy * c};
}

// Each coordinate is shifted by a sine of the other coordinate.
Point WaveSource(double a, double k, double x, double y) { return {x + a * std::sin(k * y), y + a * std::sin(k * x)}; }

Point PolarSource(const Geometry& g, bool toPolar, double x, double y) {
    if (toPolar) {
        const double u = (x - g.Cx) / g.Rx, v = (y - g.Cy) / g.Ry;
        const double r = std::sqrt(u * u + v * v);
        if (r > 1) return {kNoSource, kNoSource};
        // atan2(u, -v) is 0 straight above the centre and π/2 to the right, so the angle turns
        // clockwise on screen from the top.
        double a = std::atan2(u, -v);
        if (a < 0) a += 2 * kPi;
        // The angle's fraction of a turn picks the source column, and the radius picks the row.
        return {a / (2 * kPi) * g.Width, r * g.Height};
    }
    // The inverse mapping: the column gives the angle and the row gives the radius, with angle 0
    // pointing up because the y term subtracts.
    const double a = x / g.Width * 2 * kPi, r = y / g.Height;
    return {g.Cx + r * g.Rx * std::sin(a), g.Cy - r * g.Ry * std::cos(a)};
}

PixelBufferRef Run(const PixelBufferPtr& pixels, FilterKind kind, const FilterSettings& settings, double scale) {
    if (!pixels) throw ArgumentNullError("pixels");
    const FilterSettings s = settings.Normalized();
    if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
    const Geometry g = Geometry::Of(pixels->Width(), pixels->Height());
    // Strength is divided by 100, so a setting of 100 gives 1.
    const double strength = s.Strength / 100;
    switch (kind) {
        case FilterKind::Pinch:
            if (strength == 0) return PixelFilters::Copy(pixels);
            return Remap(pixels, [&](double x, double y) { return PinchSource(g, strength, x, y); });
        case FilterKind::Spherize:
            if (strength == 0) return PixelFilters::Copy(pixels);
            return Remap(pixels, [&](double x, double y) { return SpherizeSource(g, strength, x, y); });
        case FilterKind::Twirl: {
            // The setting is in degrees; the mapping works in radians.
            const double alpha = s.TwirlAngle * kPi / 180;
            if (alpha == 0) return PixelFilters::Copy(pixels);
            return Remap(pixels, [&](double x, double y) { return TwirlSource(g, alpha, x, y); });
        }
        case FilterKind::Wave: {
            const double a = scale * s.Amplitude;
            if (a == 0) return PixelFilters::Copy(pixels);
            // Wavelength 20 at scale 1 gives k ≈ 0.314. The floor keeps a zero wavelength from
            // dividing by zero.
            const double k = 2 * kPi / std::max(0.000001, scale * s.Wavelength);
            return Remap(pixels, [&](double x, double y) { return WaveSource(a, k, x, y); });
        }
        case FilterKind::PolarCoordinates:
            // There is no copy shortcut here, since both directions always move pixels.
            return Remap(pixels, [&](double x, double y) { return PolarSource(g, s.ToPolar, x, y); });
        default: break;
    }
    // Every kind that is not one of the five distortions ends here.
    throw ArgumentError(ToString(kind) + " is not a distortion", "kind");
}

}  // namespace ormolite::DistortFilters
