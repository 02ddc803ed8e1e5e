/*
 * Implements the range checks, colour conversion, shadow offset and printed forms of the
 * layer-effect records. Each IsValid is a chain of per-field range tests built from the Unit and
 * Finite helpers. LayerEffects combines its three optional members, treating an absent effect as
 * valid and not visible. ToString adds computed values after the stored fields through
 * PrintMembers.
 */
#include "core/model/LayerEffects.h"

#include <cmath>
#include <numbers>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

bool Effects::Unit(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// Example: 0.5 * 255 = 127.5 rounds to 128, and -0.1 gives -25.5, which rounds to -26 and clamps
// to 0.
uint8_t Effects::Channel(double fraction) { return ClampToByte(RoundToInt32(fraction * 255)); }

Rgba Effects::Colour(double red, double green, double blue) {
    return {Channel(red), Channel(green), Channel(blue), 255};
}

namespace {
// Effects::Unit with arbitrary bounds, both inclusive.
bool Finite(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
bool UnitColour(double r, double g, double b) { return Effects::Unit(r) && Effects::Unit(g) && Effects::Unit(b); }
}  // namespace

// ---- ShadowEffect

Point ShadowEffect::Offset() const {
    // Converts degrees to radians. Angle 0 gives (-Distance, 0), so the shadow falls to the left;
    // Angle 90 gives roughly (0, Distance), so it falls downwards.
    double a = Angle * std::numbers::pi / 180;
    return {-std::cos(a) * Distance, std::sin(a) * Distance};
}

bool ShadowEffect::IsValid() const {
    // Angle only needs to be finite because cos and sin accept any value; Size is capped at 250,
    // while Distance is capped at MaxDistance.
    return UnitColour(Red, Green, Blue) && Effects::Unit(Opacity) && IsDefined(Blend) && std::isfinite(Angle) &&
           Finite(Distance, 0, MaxDistance) && Finite(Size, 0, 250) && Effects::Unit(Spread);
}

std::string ShadowEffect::ToString() const {
    return PrintMembers(*this)
        .Field("Colour", Colour())
        .Field("Offset", Offset())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- GlowEffect

bool GlowEffect::IsValid() const {
    return UnitColour(Red, Green, Blue) && Effects::Unit(Opacity) && IsDefined(Blend) && Finite(Size, 0, 250) &&
           Effects::Unit(Spread);
}

std::string GlowEffect::ToString() const {
    return PrintMembers(*this)
        .Field("Colour", Colour())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- StrokeEffect

bool StrokeEffect::IsValid() const {
    // Here Size must be strictly greater than 0, unlike shadow and glow, and there is no Blend
    // field to check.
    return UnitColour(Red, Green, Blue) && Effects::Unit(Opacity) && std::isfinite(Size) && Size > 0 &&
           Size <= 250 && IsDefined(Position);
}

std::string StrokeEffect::ToString() const {
    return PrintMembers(*this)
        .Field("Colour", Colour())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- LayerEffects

bool LayerEffects::IsVisible() const {
    // Opacity > 0 is false for NaN, so a NaN opacity counts as not visible, the same as 0.
    return (Shadow && Shadow->Enabled && Shadow->Opacity > 0) || (Glow && Glow->Enabled && Glow->Opacity > 0) ||
           (Stroke && Stroke->Enabled && Stroke->Opacity > 0);
}

bool LayerEffects::IsValid() const {
    // An absent effect passes; only present effects are validated.
    return (!Shadow || Shadow->IsValid()) && (!Glow || Glow->IsValid()) && (!Stroke || Stroke->IsValid());
}

std::string LayerEffects::ToString() const {
    return PrintMembers(*this)
        .Field("IsVisible", IsVisible())
        .Field("IsEmpty", IsEmpty())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- EffectDraw

std::string EffectDraw::ToString() const {
    // Only the stored fields are printed, because EffectDraw has no computed members.
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
