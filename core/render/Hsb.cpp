/*
 * Converts between red, green and blue and the hexcone hue, saturation and brightness; FromRgb
 * picks the hue sector from the largest channel and ToRgb rebuilds the channels from the sector.
 */
#include "core/render/Hsb.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

Hsb Hsb::FromRgb(double r, double g, double b) {
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double d = max - min;
    double hue = 0;
    // A grey (d = 0) keeps hue 0, and black also gets saturation 0 below.
    if (d > 0) {
        if (max == r)
            hue = 60 * std::fmod((g - b) / d, 6.0);
        else if (max == g)
            hue = 60 * ((b - r) / d + 2);
        else
            hue = 60 * ((r - g) / d + 4);
        // Only the red branch can go negative: r = 1, g = 0, b = 0.5 gives 60 * -0.5 = -30, lifted
        // to 330.
        if (hue < 0) hue += 360;
    }
    return {hue, max > 0 ? d / max : 0, max};
}

std::array<double, 3> Hsb::ToRgb() const {
    // The double fmod maps negatives into 0..360: -30 becomes 330.
    const double h = std::fmod(std::fmod(Hue, 360.0) + 360, 360.0);
    const double c = Brightness * Saturation;
    const double x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    std::array<double, 3> rgb;
    switch (ToInt32(h / 60)) {
        case 0: rgb = {c, x, 0}; break;
        case 1: rgb = {x, c, 0}; break;
        case 2: rgb = {0, c, x}; break;
        case 3: rgb = {0, x, c}; break;
        case 4: rgb = {x, 0, c}; break;
        // Sector 5, and anything past it, lands here: hue 330 with full saturation and brightness
        // gives c = 1, x = 0.5, so {1, 0, 0.5}.
        default: rgb = {c, 0, x}; break;
    }
    const double m = Brightness - c;
    for (double& v : rgb) v += m;
    return rgb;
}

}  // namespace ormolite
