#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/base/Record.h"

namespace ormolite {

// An unpremultiplied colour, each channel 0 to 1.
struct AdjustmentColor {
    double Red = 0;
    double Green = 0;
    double Blue = 0;

    // Each channel finite and within 0..1.
    bool IsValid() const;
    // Each channel: non-finite -> 0, else clamped to 0..1.
    AdjustmentColor Clamped() const;

    AdjustmentColor WithRed(double v) const { return {v, Green, Blue}; }
    AdjustmentColor WithGreen(double v) const { return {Red, v, Blue}; }
    AdjustmentColor WithBlue(double v) const { return {Red, Green, v}; }

    static constexpr std::string_view TypeName = "AdjustmentColor";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Red", &AdjustmentColor::Red, "red"),
                          RecordMember("Green", &AdjustmentColor::Green, "green"),
                          RecordMember("Blue", &AdjustmentColor::Blue, "blue")};
    }
    friend bool operator==(const AdjustmentColor& a, const AdjustmentColor& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

struct GradientMapSettings {
    AdjustmentColor Shadows{0, 0, 0};     // colour of luminance 0
    AdjustmentColor Highlights{1, 1, 1};  // colour of luminance 1
    bool Reversed = false;                // swaps the two ends

    bool IsValid() const { return Shadows.IsValid() && Highlights.IsValid(); }
    // Both colours clamped, Reversed kept.
    GradientMapSettings Normalized() const { return {Shadows.Clamped(), Highlights.Clamped(), Reversed}; }
    // (start, end): (Shadows, Highlights), or (Highlights, Shadows) when Reversed.
    std::pair<AdjustmentColor, AdjustmentColor> Ends() const {
        return Reversed ? std::pair{Highlights, Shadows} : std::pair{Shadows, Highlights};
    }

    // The 256-colour table the gradient-map kernel indexes by luminance, called on normalised settings:
    // entry i (768 bytes, red, green, blue, not premultiplied) is the colour at i / 255 between the two
    // Ends, rounded half away from zero.
    std::array<uint8_t, 768> Table() const;

    GradientMapSettings WithShadows(AdjustmentColor v) const { return {v, Highlights, Reversed}; }
    GradientMapSettings WithHighlights(AdjustmentColor v) const { return {Shadows, v, Reversed}; }
    GradientMapSettings WithReversed(bool v) const { return {Shadows, Highlights, v}; }

    static constexpr std::string_view TypeName = "GradientMapSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Shadows", &GradientMapSettings::Shadows, "shadows",
                                       "a gradient map without shadows"),
                          RecordMember("Highlights", &GradientMapSettings::Highlights, "highlights",
                                       "a gradient map without highlights"),
                          RecordMember("Reversed", &GradientMapSettings::Reversed, "reversed")};
    }
    friend bool operator==(const GradientMapSettings& a, const GradientMapSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
