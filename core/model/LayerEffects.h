#pragma once
// Layer effects: a drop shadow and an outer glow drawn below the layer, a stroke drawn above it, and
// EffectDraw, one rendered effect image on its way to compositing.
//
// Units shared by the settings records: Red, Green, Blue are straight colour fractions 0..1; Opacity is
// 0..1 (0 is not drawn); Size and Distance are document pixels (effect rendering converts them with the
// layer's scale); Angle is degrees; Spread is a fraction 0..1 of Size. Nothing validates on
// construction: IsValid is the test where data enters the program. The printed forms list the stored
// fields and then the computed members.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/base/Record.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerBlendMode.h"
#include "core/base/EnumNames.h"

namespace ormolite {

namespace Effects {
// Finite and 0 <= value <= 1.
bool Unit(double value);
// fraction * 255 rounded half away from zero, clamped to 0..255; NaN gives 0.
uint8_t Channel(double fraction);
// (Channel(red), Channel(green), Channel(blue), 255).
Rgba Colour(double red, double green, double blue);
}  // namespace Effects

// Drop shadow, drawn below the layer and displaced by Offset.
struct ShadowEffect {
    // A shadow falls no farther than the widest canvas.
    static constexpr double MaxDistance = Limits::MaxSide;

    bool Enabled = true;
    double Red = 0, Green = 0, Blue = 0;
    double Opacity = 0.75;
    LayerBlendMode Blend = LayerBlendMode::Multiply;
    double Angle = 120;     // any finite value
    double Distance = 10;   // 0..MaxDistance
    double Size = 10;       // 0..250
    double Spread = 0;      // 0..1

    Rgba Colour() const { return Effects::Colour(Red, Green, Blue); }
    // Angle is counter-clockwise from the positive x axis as seen on screen and the shadow falls the
    // opposite way: (-cos(a) * Distance, sin(a) * Distance) with y downwards; 120 degrees is about (5, 8.66).
    Point Offset() const;
    // Every field in its range (Enabled is not tested).
    bool IsValid() const;

    ShadowEffect WithEnabled(bool v) const { auto c = *this; c.Enabled = v; return c; }
    ShadowEffect WithRed(double v) const { auto c = *this; c.Red = v; return c; }
    ShadowEffect WithGreen(double v) const { auto c = *this; c.Green = v; return c; }
    ShadowEffect WithBlue(double v) const { auto c = *this; c.Blue = v; return c; }
    ShadowEffect WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    ShadowEffect WithBlend(LayerBlendMode v) const { auto c = *this; c.Blend = v; return c; }
    ShadowEffect WithAngle(double v) const { auto c = *this; c.Angle = v; return c; }
    ShadowEffect WithDistance(double v) const { auto c = *this; c.Distance = v; return c; }
    ShadowEffect WithSize(double v) const { auto c = *this; c.Size = v; return c; }
    ShadowEffect WithSpread(double v) const { auto c = *this; c.Spread = v; return c; }

    static constexpr std::string_view TypeName = "ShadowEffect";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Enabled", &ShadowEffect::Enabled, "enabled"),
                          RecordMember("Red", &ShadowEffect::Red, "red"),
                          RecordMember("Green", &ShadowEffect::Green, "green"),
                          RecordMember("Blue", &ShadowEffect::Blue, "blue"),
                          RecordMember("Opacity", &ShadowEffect::Opacity, "opacity"),
                          RecordMember("Blend", &ShadowEffect::Blend, "blendMode"),
                          RecordMember("Angle", &ShadowEffect::Angle, "angle"),
                          RecordMember("Distance", &ShadowEffect::Distance, "distance"),
                          RecordMember("Size", &ShadowEffect::Size, "size"),
                          RecordMember("Spread", &ShadowEffect::Spread, "spread")};
    }
    friend bool operator==(const ShadowEffect& a, const ShadowEffect& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then Colour, Offset, IsValid
};

// Outer glow, drawn below the layer, not offset. The default is a pale yellow (255, 255, 191).
struct GlowEffect {
    bool Enabled = true;
    double Red = 1, Green = 1, Blue = 0.75;
    double Opacity = 0.75;
    LayerBlendMode Blend = LayerBlendMode::Screen;
    double Size = 10;   // 0..250
    double Spread = 0;  // 0..1

    Rgba Colour() const { return Effects::Colour(Red, Green, Blue); }
    bool IsValid() const;

    GlowEffect WithEnabled(bool v) const { auto c = *this; c.Enabled = v; return c; }
    GlowEffect WithRed(double v) const { auto c = *this; c.Red = v; return c; }
    GlowEffect WithGreen(double v) const { auto c = *this; c.Green = v; return c; }
    GlowEffect WithBlue(double v) const { auto c = *this; c.Blue = v; return c; }
    GlowEffect WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    GlowEffect WithBlend(LayerBlendMode v) const { auto c = *this; c.Blend = v; return c; }
    GlowEffect WithSize(double v) const { auto c = *this; c.Size = v; return c; }
    GlowEffect WithSpread(double v) const { auto c = *this; c.Spread = v; return c; }

    static constexpr std::string_view TypeName = "GlowEffect";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Enabled", &GlowEffect::Enabled, "enabled"),
                          RecordMember("Red", &GlowEffect::Red, "red"),
                          RecordMember("Green", &GlowEffect::Green, "green"),
                          RecordMember("Blue", &GlowEffect::Blue, "blue"),
                          RecordMember("Opacity", &GlowEffect::Opacity, "opacity"),
                          RecordMember("Blend", &GlowEffect::Blend, "blendMode"),
                          RecordMember("Size", &GlowEffect::Size, "size"),
                          RecordMember("Spread", &GlowEffect::Spread, "spread")};
    }
    friend bool operator==(const GlowEffect& a, const GlowEffect& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then Colour, IsValid
};

ORMOLITE_ENUM(StrokePosition, int32_t,
              Outside = 0,  // the band lies outside the layer's shape
              Inside = 1,   // inside it
              Center = 2)   // half on each side of the edge

// Stroke, drawn above the layer, always with Normal blending. Unlike shadow and glow, Size 0 is invalid.
struct StrokeEffect {
    bool Enabled = true;
    double Red = 0, Green = 0, Blue = 0;
    double Opacity = 1;
    double Size = 3;  // greater than 0, at most 250
    StrokePosition Position = StrokePosition::Outside;

    Rgba Colour() const { return Effects::Colour(Red, Green, Blue); }
    bool IsValid() const;

    StrokeEffect WithEnabled(bool v) const { auto c = *this; c.Enabled = v; return c; }
    StrokeEffect WithRed(double v) const { auto c = *this; c.Red = v; return c; }
    StrokeEffect WithGreen(double v) const { auto c = *this; c.Green = v; return c; }
    StrokeEffect WithBlue(double v) const { auto c = *this; c.Blue = v; return c; }
    StrokeEffect WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    StrokeEffect WithSize(double v) const { auto c = *this; c.Size = v; return c; }
    StrokeEffect WithPosition(StrokePosition v) const { auto c = *this; c.Position = v; return c; }

    static constexpr std::string_view TypeName = "StrokeEffect";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Enabled", &StrokeEffect::Enabled, "enabled"),
                          RecordMember("Red", &StrokeEffect::Red, "red"),
                          RecordMember("Green", &StrokeEffect::Green, "green"),
                          RecordMember("Blue", &StrokeEffect::Blue, "blue"),
                          RecordMember("Opacity", &StrokeEffect::Opacity, "opacity"),
                          RecordMember("Size", &StrokeEffect::Size, "size"),
                          RecordMember("Position", &StrokeEffect::Position, "position")};
    }
    friend bool operator==(const StrokeEffect& a, const StrokeEffect& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then Colour, IsValid
};

// A layer's effects, each optional. Equal settings built separately are equal, which is what lets effect
// rendering reuse cached images for them.
struct LayerEffects {
    std::optional<ShadowEffect> Shadow;
    std::optional<GlowEffect> Glow;
    std::optional<StrokeEffect> Stroke;

    // At least one present effect is Enabled with Opacity > 0.
    bool IsVisible() const;
    // All three absent; a present but disabled effect still makes the set non-empty.
    bool IsEmpty() const { return !Shadow && !Glow && !Stroke; }
    // Every present effect is valid.
    bool IsValid() const;

    LayerEffects WithShadow(std::optional<ShadowEffect> v) const { return {v, Glow, Stroke}; }
    LayerEffects WithGlow(std::optional<GlowEffect> v) const { return {Shadow, v, Stroke}; }
    LayerEffects WithStroke(std::optional<StrokeEffect> v) const { return {Shadow, Glow, v}; }

    static constexpr std::string_view TypeName = "LayerEffects";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Shadow", &LayerEffects::Shadow, "shadow"),
                          RecordMember("Glow", &LayerEffects::Glow, "glow"),
                          RecordMember("Stroke", &LayerEffects::Stroke, "stroke")};
    }
    friend bool operator==(const LayerEffects& a, const LayerEffects& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then IsVisible, IsEmpty, IsValid
};

// One effect image ready to composite; made only by effect rendering. The receiver owns one reference to
// Pixels. Equal when they hold the same buffer (identity) and equal placement, opacity, blend and Above.
struct EffectDraw {
    PixelBufferPtr Pixels;      // premultiplied RGBA
    LayerTransform Placement;   // the layer's transform widened to the image's margin (and moved, for a shadow)
    double Opacity = 1;
    LayerBlendMode Blend = LayerBlendMode::Normal;  // Normal for a stroke
    bool Above = false;         // true for the stroke (drawn after the layer)

    EffectDraw WithPixels(PixelBufferPtr v) const { auto c = *this; c.Pixels = std::move(v); return c; }
    EffectDraw WithPlacement(const LayerTransform& v) const { auto c = *this; c.Placement = v; return c; }
    EffectDraw WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    EffectDraw WithBlend(LayerBlendMode v) const { auto c = *this; c.Blend = v; return c; }
    EffectDraw WithAbove(bool v) const { auto c = *this; c.Above = v; return c; }

    static constexpr std::string_view TypeName = "EffectDraw";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Pixels", &EffectDraw::Pixels),
                          RecordMember("Placement", &EffectDraw::Placement),
                          RecordMember("Opacity", &EffectDraw::Opacity),
                          RecordMember("Blend", &EffectDraw::Blend),
                          RecordMember("Above", &EffectDraw::Above)};
    }
    friend bool operator==(const EffectDraw& a, const EffectDraw& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
