/*
 * Validates and repairs the three exposure numbers and computes their per-level curve, using the
 * sRGB transfer functions around a linear-light scale, offset and gamma bend.
 */
#include "core/model/ExposureSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

bool ExposureSettings::IsValid() const {
    return WithinRange(Exposure, -20, 20) && WithinRange(Offset, -0.5, 0.5) && WithinRange(Gamma, 0.01, 9.99);
}

ExposureSettings ExposureSettings::Normalized() const {
    return {ClampOr(Exposure, -20, 20, 0), ClampOr(Offset, -0.5, 0.5, 0), ClampOr(Gamma, 0.01, 9.99, 1)};
}

std::array<float, 256> ExposureSettings::Table() const {
    std::array<float, 256> table{};
    const double m = std::pow(2.0, Exposure);
    for (int i = 0; i < 256; ++i) {
        const double v = i / 255.0;
        // This is the sRGB decode: a linear segment up to 0.04045 and the 2.4 power above it.
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        double x = linear * m + Offset;
        // A negative Offset can push the sum below zero, and it is held at 0 because pow with a
        // negative base and a fractional exponent gives NaN.
        if (x < 0) x = 0;
        const double y = std::pow(x, 1 / Gamma);
        double out = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
        // A positive Exposure or Offset can push the re-encoded value past 1; for example,
        // Exposure 1 doubles level 255 in linear light.
        out = out < 0 ? 0 : (out > 1 ? 1 : out);
        table[i] = static_cast<float>(out);
    }
    return table;
}

std::string ExposureSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
