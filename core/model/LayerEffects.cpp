#include "core/model/LayerEffects.h"

#include <cmath>
#include <numbers>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

bool Effects::Unit(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

uint8_t Effects::Channel(double fraction) { return ClampToByte(RoundToInt32(fraction * 255)); }

Rgba Effects::Colour(double red, double green, double blue) {
    return {Channel(red), Channel(green), Channel(blue), 255};
}

namespace {
bool Finite(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
bool UnitColour(double r, double g, double b) { return Effects::Unit(r) && Effects::Unit(g) && Effects::Unit(b); }
}  // namespace

// ---- ShadowEffect

Point ShadowEffect::Offset() const {
    double a = Angle * std::numbers::pi / 180;
    return {-std::cos(a) * Distance, std::sin(a) * Distance};
}

bool ShadowEffect::IsValid() const {
    return UnitColour(Red, Green, Blue) && Effects::Unit(Opacity) && IsDefined(Blend) && std::isfinite(Angle) &&
           Finite(Distance, 0, 30000) && Finite(Size, 0, 250) && Effects::Unit(Spread);
}

bool operator==(const ShadowEffect& a, const ShadowEffect& b) {
    return a.Enabled == b.Enabled && DoubleEquals(a.Red, b.Red) && DoubleEquals(a.Green, b.Green) &&
           DoubleEquals(a.Blue, b.Blue) && DoubleEquals(a.Opacity, b.Opacity) && a.Blend == b.Blend &&
           DoubleEquals(a.Angle, b.Angle) && DoubleEquals(a.Distance, b.Distance) && DoubleEquals(a.Size, b.Size) &&
           DoubleEquals(a.Spread, b.Spread);
}

uint64_t ShadowEffect::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ShadowEffect");
    return HashOf(kind, Enabled, Red, Green, Blue, Opacity, Blend, Angle, Distance, Size, Spread);
}

std::string ShadowEffect::ToString() const {
    return RecordPrinter("ShadowEffect")
        .Field("Enabled", Enabled)
        .Field("Red", Red)
        .Field("Green", Green)
        .Field("Blue", Blue)
        .Field("Opacity", Opacity)
        .Field("Blend", Blend)
        .Field("Angle", Angle)
        .Field("Distance", Distance)
        .Field("Size", Size)
        .Field("Spread", Spread)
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

bool operator==(const GlowEffect& a, const GlowEffect& b) {
    return a.Enabled == b.Enabled && DoubleEquals(a.Red, b.Red) && DoubleEquals(a.Green, b.Green) &&
           DoubleEquals(a.Blue, b.Blue) && DoubleEquals(a.Opacity, b.Opacity) && a.Blend == b.Blend &&
           DoubleEquals(a.Size, b.Size) && DoubleEquals(a.Spread, b.Spread);
}

uint64_t GlowEffect::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("GlowEffect");
    return HashOf(kind, Enabled, Red, Green, Blue, Opacity, Blend, Size, Spread);
}

std::string GlowEffect::ToString() const {
    return RecordPrinter("GlowEffect")
        .Field("Enabled", Enabled)
        .Field("Red", Red)
        .Field("Green", Green)
        .Field("Blue", Blue)
        .Field("Opacity", Opacity)
        .Field("Blend", Blend)
        .Field("Size", Size)
        .Field("Spread", Spread)
        .Field("Colour", Colour())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- StrokeEffect

bool StrokeEffect::IsValid() const {
    return UnitColour(Red, Green, Blue) && Effects::Unit(Opacity) && std::isfinite(Size) && Size > 0 &&
           Size <= 250 && IsDefined(Position);
}

bool operator==(const StrokeEffect& a, const StrokeEffect& b) {
    return a.Enabled == b.Enabled && DoubleEquals(a.Red, b.Red) && DoubleEquals(a.Green, b.Green) &&
           DoubleEquals(a.Blue, b.Blue) && DoubleEquals(a.Opacity, b.Opacity) && DoubleEquals(a.Size, b.Size) &&
           a.Position == b.Position;
}

uint64_t StrokeEffect::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("StrokeEffect");
    return HashOf(kind, Enabled, Red, Green, Blue, Opacity, Size, Position);
}

std::string StrokeEffect::ToString() const {
    return RecordPrinter("StrokeEffect")
        .Field("Enabled", Enabled)
        .Field("Red", Red)
        .Field("Green", Green)
        .Field("Blue", Blue)
        .Field("Opacity", Opacity)
        .Field("Size", Size)
        .Field("Position", Position)
        .Field("Colour", Colour())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- LayerEffects

bool LayerEffects::IsVisible() const {
    return (Shadow && Shadow->Enabled && Shadow->Opacity > 0) || (Glow && Glow->Enabled && Glow->Opacity > 0) ||
           (Stroke && Stroke->Enabled && Stroke->Opacity > 0);
}

bool LayerEffects::IsValid() const {
    return (!Shadow || Shadow->IsValid()) && (!Glow || Glow->IsValid()) && (!Stroke || Stroke->IsValid());
}

uint64_t LayerEffects::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("LayerEffects");
    return HashOf(kind, Shadow, Glow, Stroke);
}

std::string LayerEffects::ToString() const {
    return RecordPrinter("LayerEffects")
        .Field("Shadow", Shadow)
        .Field("Glow", Glow)
        .Field("Stroke", Stroke)
        .Field("IsVisible", IsVisible())
        .Field("IsEmpty", IsEmpty())
        .Field("IsValid", IsValid())
        .Finish();
}

// ---- EffectDraw

uint64_t EffectDraw::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("EffectDraw");
    return HashOf(kind, Pixels, Placement, Opacity, Blend, Above);
}

std::string EffectDraw::ToString() const {
    return RecordPrinter("EffectDraw")
        .Field("Pixels", Pixels)
        .Field("Placement", Placement)
        .Field("Opacity", Opacity)
        .Field("Blend", Blend)
        .Field("Above", Above)
        .Finish();
}

}  // namespace ormolite
