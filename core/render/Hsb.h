#pragma once
// Hue, saturation and brightness in the hexcone model (not the HSL model of the hue/saturation filter):
// what the hue eyedropper and the colour picker work in.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Numeric.h"
#include "core/base/Record.h"

namespace ormolite {

struct Hsb {
    double Hue = 0;         // degrees
    double Saturation = 0;  // 0..1
    double Brightness = 0;  // 0..1

    // From red, green and blue in 0..1.
    static Hsb FromRgb(double red, double green, double blue);
    // Red, green and blue in 0..1; the hue is wrapped first, nothing is clamped.
    std::array<double, 3> ToRgb() const;

    static constexpr std::string_view TypeName = "Hsb";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Hue", &Hsb::Hue), RecordMember("Saturation", &Hsb::Saturation),
                          RecordMember("Brightness", &Hsb::Brightness)};
    }
    friend bool operator==(const Hsb& a, const Hsb& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
