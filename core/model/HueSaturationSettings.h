#pragma once
// Hue/saturation: a change per colour range and the hue band each colour range covers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/ColorRangeMap.h"
#include "core/base/Record.h"

namespace ormolite {

// The hue/saturation change for one colour range; all zero means no change.
struct RangeAdjustment {
    double Hue = 0;         // degrees
    double Saturation = 0;  // percent
    double Lightness = 0;   // percent

    RangeAdjustment WithHue(double v) const { return {v, Saturation, Lightness}; }
    RangeAdjustment WithSaturation(double v) const { return {Hue, v, Lightness}; }
    RangeAdjustment WithLightness(double v) const { return {Hue, Saturation, v}; }

    static constexpr std::string_view TypeName = "RangeAdjustment";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Hue", &RangeAdjustment::Hue, "hue"),
                          RecordMember("Saturation", &RangeAdjustment::Saturation, "saturation"),
                          RecordMember("Lightness", &RangeAdjustment::Lightness, "lightness")};
    }
    friend bool operator==(const RangeAdjustment& a, const RangeAdjustment& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

// The hues a colour range covers, in degrees. Positions are read going forward (increasing hue, wrapping
// at 360) from FalloffStart: the weight rises from 0 at FalloffStart to 1 at RangeStart, stays 1 up to
// RangeEnd and falls back to 0 at FalloffEnd.
struct HueBand {
    double FalloffStart = 0;
    double RangeStart = 0;
    double RangeEnd = 0;
    double FalloffEnd = 0;

    // [FalloffStart, RangeStart, RangeEnd, FalloffEnd]: handle indices 0 to 3.
    std::array<double, 4> Handles() const { return {FalloffStart, RangeStart, RangeEnd, FalloffEnd}; }

    // The forward distance from hue a to hue b: (b - a) modulo 360, a negative remainder plus 360.
    static double Forward(double a, double b);
    // 0..1: linear falloffs on both sides of a core of weight 1, all read forward from FalloffStart. A
    // band whose falloff ends coincide covers the whole circle (the master band).
    double Weight(double hue) const;
    // The band moved so that its core is centred on `hue`, keeping the core and both falloff widths.
    HueBand CenteredOn(double hue) const;

    HueBand WithFalloffStart(double v) const { return {v, RangeStart, RangeEnd, FalloffEnd}; }
    HueBand WithRangeStart(double v) const { return {FalloffStart, v, RangeEnd, FalloffEnd}; }
    HueBand WithRangeEnd(double v) const { return {FalloffStart, RangeStart, v, FalloffEnd}; }
    HueBand WithFalloffEnd(double v) const { return {FalloffStart, RangeStart, RangeEnd, v}; }

    static constexpr std::string_view TypeName = "HueBand";
    static constexpr auto Members() {
        return std::tuple{RecordMember("FalloffStart", &HueBand::FalloffStart, "falloffStart"),
                          RecordMember("RangeStart", &HueBand::RangeStart, "rangeStart"),
                          RecordMember("RangeEnd", &HueBand::RangeEnd, "rangeEnd"),
                          RecordMember("FalloffEnd", &HueBand::FalloffEnd, "falloffEnd")};
    }
    friend bool operator==(const HueBand& a, const HueBand& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

struct ColorRanges {
    // The seven ranges in enumeration order, Master first.
    static constexpr std::array<ColorRange, 7> All{ColorRange::Master, ColorRange::Reds,  ColorRange::Yellows,
                                                   ColorRange::Greens, ColorRange::Cyans, ColorRange::Blues,
                                                   ColorRange::Magentas};
    // The six colour ranges, Reds to Magentas.
    static constexpr std::array<ColorRange, 6> Hues{ColorRange::Reds,  ColorRange::Yellows, ColorRange::Greens,
                                                    ColorRange::Cyans, ColorRange::Blues,   ColorRange::Magentas};
    // A 30-degree core with two 30-degree falloffs; the falling falloff of one colour range coincides with
    // the rising falloff of the next, so the six default weights add up to 1 at every hue. Master, and any
    // value outside the six colour ranges, covers the whole circle (0, 0, 360, 360).
    static HueBand DefaultBand(ColorRange range);
};

struct HueSaturationSettings {
    // The colour range being edited; also the range that InvertRange and colorizing refer to.
    ColorRange Range = ColorRange::Master;
    bool Colorize = false;
    // The band of Range selects the hues outside it.
    bool InvertRange = false;
    ColorRangeMap<RangeAdjustment> Adjustments;
    ColorRangeMap<HueBand> Bands = DefaultBands();

    // The value of Adjustments for Range, or no change.
    RangeAdjustment Current() const;
    double Hue() const { return Current().Hue; }
    double Saturation() const { return Current().Saturation; }
    double Lightness() const { return Current().Lightness; }
    // The value of Bands for Range, or the range's default band.
    HueBand Band() const;

    // Each of the seven ranges with its default band.
    static const ColorRangeMap<HueBand>& DefaultBands();
    // The defaults with Range and Colorize set and the one change stored for range.
    static HueSaturationSettings From(double hue, double saturation, double lightness, bool colorize, ColorRange range);
    // What the dialog switches to when colorize is turned on.
    static HueSaturationSettings ColorizePreset();

    HueSaturationSettings WithRange(ColorRange v) const { auto c = *this; c.Range = v; return c; }
    HueSaturationSettings WithColorize(bool v) const { auto c = *this; c.Colorize = v; return c; }
    HueSaturationSettings WithInvertRange(bool v) const { auto c = *this; c.InvertRange = v; return c; }
    HueSaturationSettings WithAdjustments(ColorRangeMap<RangeAdjustment> v) const { auto c = *this; c.Adjustments = std::move(v); return c; }
    HueSaturationSettings WithBands(ColorRangeMap<HueBand> v) const { auto c = *this; c.Bands = std::move(v); return c; }

    static constexpr std::string_view TypeName = "HueSaturationSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Range", &HueSaturationSettings::Range, "range"),
                          RecordMember("Colorize", &HueSaturationSettings::Colorize, "colorize"),
                          RecordMember("InvertRange", &HueSaturationSettings::InvertRange, "invertRange"),
                          RecordMember("Adjustments", &HueSaturationSettings::Adjustments, "adjustments"),
                          RecordMember("Bands", &HueSaturationSettings::Bands, "bands")};
    }
    friend bool operator==(const HueSaturationSettings& a, const HueSaturationSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
