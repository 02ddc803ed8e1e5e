#pragma once
// The settings record every filter of the editor reads, and the filter kinds. Nothing validates on
// construction: the filters read `Normalized`, never the raw record, so any stored or typed value is
// usable (a NaN or infinite number takes the field's default, anything else is clamped into range).
//
// Each pixel filter is described once, in the filter table below: its title and its numbers with their
// ranges, steps and units. The record's normalisation, the filter sheet's sliders, the menus' titles and
// the automation tool's argument sentences are all read from it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EnumNames.h"
#include "core/base/Record.h"
#include "core/model/BackgroundSettings.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/TextKey.h"

namespace ormolite {

ORMOLITE_ENUM(FilterKind, int32_t,
    Adjustment = 0,
    GaussianBlur = 1,
    MotionBlur = 2,
    AddNoise = 3,
    LensCorrection = 4,
    Pinch = 5,
    Spherize = 6,
    Twirl = 7,
    Wave = 8,
    PolarCoordinates = 9)

// The numbers' ranges and units are the filter table's (below); a number's default is also what a
// non-finite value becomes.
struct FilterSettings {
    double Radius = 1;         // GaussianBlur
    double Angle = 0;          // MotionBlur
    double Distance = 10;      // MotionBlur
    double Amount = 10;        // AddNoise
    bool Gaussian = true;      // AddNoise: normal rather than uniform noise
    bool Monochromatic = false;  // AddNoise: the same noise in R, G and B
    double Distortion = 0;     // LensCorrection
    double Strength = 50;      // Pinch, Spherize
    double TwirlAngle = 50;    // Twirl
    double Wavelength = 120;   // Wave
    double Amplitude = 10;     // Wave (-0 becomes 0)
    bool ToPolar = false;      // PolarCoordinates: rectangular to polar when true
    std::optional<LayerAdjustment> Adjustment;  // Adjustment
    uint32_t Seed = 0;         // AddNoise and the grain adjustment
    BackgroundSettings Background;  // background removal

    // A copy with every number made usable (see the header comment); the other members are kept.
    FilterSettings Normalized() const;

    FilterSettings WithRadius(double v) const { auto c = *this; c.Radius = v; return c; }
    FilterSettings WithAngle(double v) const { auto c = *this; c.Angle = v; return c; }
    FilterSettings WithDistance(double v) const { auto c = *this; c.Distance = v; return c; }
    FilterSettings WithAmount(double v) const { auto c = *this; c.Amount = v; return c; }
    FilterSettings WithGaussian(bool v) const { auto c = *this; c.Gaussian = v; return c; }
    FilterSettings WithMonochromatic(bool v) const { auto c = *this; c.Monochromatic = v; return c; }
    FilterSettings WithDistortion(double v) const { auto c = *this; c.Distortion = v; return c; }
    FilterSettings WithStrength(double v) const { auto c = *this; c.Strength = v; return c; }
    FilterSettings WithTwirlAngle(double v) const { auto c = *this; c.TwirlAngle = v; return c; }
    FilterSettings WithWavelength(double v) const { auto c = *this; c.Wavelength = v; return c; }
    FilterSettings WithAmplitude(double v) const { auto c = *this; c.Amplitude = v; return c; }
    FilterSettings WithToPolar(bool v) const { auto c = *this; c.ToPolar = v; return c; }
    FilterSettings WithAdjustment(std::optional<LayerAdjustment> v) const { auto c = *this; c.Adjustment = std::move(v); return c; }
    FilterSettings WithSeed(uint32_t v) const { auto c = *this; c.Seed = v; return c; }
    FilterSettings WithBackground(const BackgroundSettings& v) const { auto c = *this; c.Background = v; return c; }

    static constexpr std::string_view TypeName = "FilterSettings";
    static constexpr auto Members() {
        using F = FilterSettings;
        return std::tuple{RecordMember("Radius", &F::Radius), RecordMember("Angle", &F::Angle),
                          RecordMember("Distance", &F::Distance), RecordMember("Amount", &F::Amount),
                          RecordMember("Gaussian", &F::Gaussian), RecordMember("Monochromatic", &F::Monochromatic),
                          RecordMember("Distortion", &F::Distortion), RecordMember("Strength", &F::Strength),
                          RecordMember("TwirlAngle", &F::TwirlAngle), RecordMember("Wavelength", &F::Wavelength),
                          RecordMember("Amplitude", &F::Amplitude), RecordMember("ToPolar", &F::ToPolar),
                          RecordMember("Adjustment", &F::Adjustment), RecordMember("Seed", &F::Seed),
                          RecordMember("Background", &F::Background)};
    }
    friend bool operator==(const FilterSettings& a, const FilterSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// What follows a number on the filter sheet: nothing, the pixel unit's text, "°" or "%".
enum class FilterUnit : uint8_t { None, Pixels, Degrees, Percent };

// One number a pixel filter reads. Normalized holds it to [Low, High]; the filter sheet shows it as a
// slider labelled Label with Decimals digits after the point, in Unit, on a logarithmic track when
// Logarithmic; the automation tool sets it through the argument Argument, described by Words in which
// "{range}" stands for the ends, written as whole numbers ("-90–90").
struct FilterParameter {
    double FilterSettings::* Field;
    double Low, High;
    TextKey Label;
    int32_t Decimals;
    FilterUnit Unit;
    bool Logarithmic;
    std::string_view Argument;
    std::string_view Words;
};

// One pixel filter: its kind, the title of its menu entry, sheet and history step, and its numbers in the
// order the sheet shows them. Its switches (noise kind, polar direction) are the sheet's own rows.
struct FilterDescription {
    FilterKind Kind;
    TextKey Title;
    std::span<const FilterParameter> Parameters;
};

// The filter table: a row per pixel filter, in FilterKind order (Adjustment, which runs no pixel filter
// of its own, has none).
std::span<const FilterDescription> FilterTable() noexcept;
// The row of a kind, or none for Adjustment and values outside the enumeration.
const FilterDescription* DescriptionOf(FilterKind kind) noexcept;

}  // namespace ormolite
