#pragma once
// Hue, saturation and brightness in the hexcone model (not the HSL model of the hue/saturation filter):
// what the hue eyedropper and the colour picker work in.
#include <array>
#include <cstdint>
#include <string>

#include "core/base/Numeric.h"

namespace ormolite {

struct Hsb {
    double Hue = 0;         // degrees
    double Saturation = 0;  // 0..1
    double Brightness = 0;  // 0..1

    // From red, green and blue in 0..1.
    static Hsb FromRgb(double red, double green, double blue);
    // Red, green and blue in 0..1; the hue is wrapped first, nothing is clamped.
    std::array<double, 3> ToRgb() const;

    friend bool operator==(const Hsb& a, const Hsb& b) {
        return DoubleEquals(a.Hue, b.Hue) && DoubleEquals(a.Saturation, b.Saturation) &&
               DoubleEquals(a.Brightness, b.Brightness);
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
