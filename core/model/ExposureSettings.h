#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Record.h"

namespace ormolite {

struct ExposureSettings {
    double Exposure = 0;  // stops, -20..20
    double Offset = 0;    // added in linear light, -0.5..0.5
    double Gamma = 1;     // 0.01..9.99

    // Every field within its range; NaN and the infinities are not.
    bool IsValid() const;
    // Non-finite fields become the defaults, the rest are clamped to their ranges.
    ExposureSettings Normalized() const;
    // The exposure curve, called on normalised settings: entry i is the output level (0..1 of full
    // scale) of input level i, the same for red, green and blue. Works in linear light: decode sRGB,
    // scale by 2^Exposure, add Offset (negative values crush the shadows), bend by 1 / Gamma, re-encode.
    // The defaults reproduce every level up to rounding.
    std::array<float, 256> Table() const;

    ExposureSettings WithExposure(double v) const { return {v, Offset, Gamma}; }
    ExposureSettings WithOffset(double v) const { return {Exposure, v, Gamma}; }
    ExposureSettings WithGamma(double v) const { return {Exposure, Offset, v}; }

    static constexpr std::string_view TypeName = "ExposureSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Exposure", &ExposureSettings::Exposure, "exposure"),
                          RecordMember("Offset", &ExposureSettings::Offset, "offset"),
                          RecordMember("Gamma", &ExposureSettings::Gamma, "gamma")};
    }
    friend bool operator==(const ExposureSettings& a, const ExposureSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
