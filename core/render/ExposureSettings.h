#pragma once
#include <cstdint>
#include <string>

namespace ormolite {

struct ExposureSettings {
    double Exposure = 0;  // stops, -20..20
    double Offset = 0;    // added in linear light, -0.5..0.5
    double Gamma = 1;     // 0.01..9.99

    // Every field within its range; NaN and the infinities are not.
    bool IsValid() const;
    // Non-finite fields become the defaults, the rest are clamped to their ranges.
    ExposureSettings Normalized() const;

    ExposureSettings WithExposure(double v) const { return {v, Offset, Gamma}; }
    ExposureSettings WithOffset(double v) const { return {Exposure, v, Gamma}; }
    ExposureSettings WithGamma(double v) const { return {Exposure, Offset, v}; }

    friend bool operator==(const ExposureSettings& a, const ExposureSettings& b);
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
