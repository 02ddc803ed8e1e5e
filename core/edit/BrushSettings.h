#pragma once
// The settings every brush-like tool shares (paint, erase, heal, clone stamp, blur; smudge and push read
// the same record), with the two enumerations it names.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"

namespace ormolite {

class CloneSource;

// What one dab of a brush stroke does.
ORMOLITE_ENUM(BrushMode, int32_t,
              Paint = 0,  // lays Color
              Erase = 1,  // removes coverage from all four channels
              Heal = 2,   // lays Color as a marker; the stroke's Heal later replaces the covered area with healed pixels
              Clone = 3,  // copies pixels from CloneFrom at its offset
              Blur = 4)   // mixes in a blurred copy of the layer's pixels

// The healing strategy, handed to the healing kernel as its integer value.
ORMOLITE_ENUM(SpotHealingMode, int32_t, ContentAware = 0, CreateTexture = 1, ProximityMatch = 2)

// An immutable value. The record clamps nothing: callers keep Opacity within 0..1 and Diameter positive
// (the strokes themselves hold out-of-range and non-finite values to safe ones). CloneFrom compares by
// identity; the stroke that receives it disposes it.
struct BrushSettings {
    double Diameter = 40;          // in the stroke's pixels
    double Hardness = 1;           // 1 or more: a hard anti-aliased disc; below 1 a soft edge
    Rgba Color = Rgba::Black();    // straight, not premultiplied
    double Opacity = 1;            // the most one stroke can change a pixel
    BrushMode Mode = BrushMode::Paint;
    SpotHealingMode HealingMode = SpotHealingMode::ContentAware;  // heal strokes only
    std::shared_ptr<CloneSource> CloneFrom;                       // clone strokes only; may be absent
    double BlurRadius = 4;                                        // box-blur radius of blur strokes

    // The larger of 0.5 and Diameter / 2 (NaN Diameter gives NaN, as the formula does; strokes mend it).
    double Radius() const;

    BrushSettings WithDiameter(double v) const { auto c = *this; c.Diameter = v; return c; }
    BrushSettings WithHardness(double v) const { auto c = *this; c.Hardness = v; return c; }
    BrushSettings WithColor(Rgba v) const { auto c = *this; c.Color = v; return c; }
    BrushSettings WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    BrushSettings WithMode(BrushMode v) const { auto c = *this; c.Mode = v; return c; }
    BrushSettings WithHealingMode(SpotHealingMode v) const { auto c = *this; c.HealingMode = v; return c; }
    BrushSettings WithCloneFrom(std::shared_ptr<CloneSource> v) const { auto c = *this; c.CloneFrom = std::move(v); return c; }
    BrushSettings WithBlurRadius(double v) const { auto c = *this; c.BlurRadius = v; return c; }

    static constexpr std::string_view TypeName = "BrushSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Diameter", &BrushSettings::Diameter),
                          RecordMember("Hardness", &BrushSettings::Hardness),
                          RecordMember("Color", &BrushSettings::Color),
                          RecordMember("Opacity", &BrushSettings::Opacity), RecordMember("Mode", &BrushSettings::Mode),
                          RecordMember("HealingMode", &BrushSettings::HealingMode),
                          RecordMember("CloneFrom", &BrushSettings::CloneFrom),
                          RecordMember("BlurRadius", &BrushSettings::BlurRadius)};
    }
    friend bool operator==(const BrushSettings& a, const BrushSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
