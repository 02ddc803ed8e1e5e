#pragma once
// Compositing arithmetic: every pixel a layer contributes passes through Blending::Composite.
//
// The formulas are W3C Compositing and Blending Level 1: source-over with the blend function mixed in,
// evaluated in double precision. The operand order of every expression below is part of the contract
// (the software backend is the reference other backends are measured against, and tiles must agree
// with whole renders bit for bit), so do not reassociate, factor or "simplify" them; -ffp-contract=off
// keeps the compiler from fusing them.
//
// Conventions: pixels are 4 bytes R, G, B, A with colour premultiplied by alpha. Inside this file a
// colour is a triple of doubles in 0..1; "straight" means not premultiplied; B(Cb, Cs) blend functions
// take the backdrop first.
//
// Everything is inline and table-free: Composite runs once per covered target pixel. Loops that draw
// many pixels with one mode should dispatch on the mode once (WithMode / CompositeAs<Mode>) instead of
// paying the switch per pixel; CompositeRow does that for a row at a constant coverage.
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/model/LayerBlendMode.h"

namespace ormolite::Blending {

struct ColorTriple {
    double R = 0, G = 0, B = 0;
    friend bool operator==(const ColorTriple&, const ColorTriple&) = default;
};

// v * 255 rounded half away from zero (the largest double below one half, with v * 255's sign, then
// truncation), clamped to 0..255. NaN gives 0.
inline uint8_t ToByte(double v) noexcept {
    const double x = v * 255;
    const double r = std::trunc(x + std::copysign(0.49999999999999994, x));
    if (!(r > 0)) return 0;
    if (r >= 255) return 255;
    return static_cast<uint8_t>(r);
}

// The straight colour of a premultiplied pixel whose alpha (0..1) is `alpha`; black when alpha <= 0.
inline ColorTriple Straight(const uint8_t* pixel, double alpha) noexcept {
    if (alpha <= 0) return {0, 0, 0};
    // Dividing by 1 changes nothing, so opaque pixels (most of a real image) skip three divisions.
    if (alpha == 1) return {pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0};
    return {(pixel[0] / 255.0) / alpha, (pixel[1] / 255.0) / alpha, (pixel[2] / 255.0) / alpha};
}

// Hard light with x the "source" and y the "backdrop"; Overlay calls it with the operands exchanged.
//   y <= 0.5: multiply by 2y          -> x * (y + y)
//   y >  0.5: screen with 2y - 1      -> (t + x) - t * x, t = (y + y) - 1
inline double HardLight(double x, double y) noexcept {
    if (y <= 0.5) return x * (y + y);
    const double t = (y + y) - 1;
    return (t + x) - t * x;
}

// Brightens the backdrop: Cb / (1 - Cs), capped at 1. A black backdrop stays black even under a white
// source (the W3C order of the tests).
inline double ColorDodge(double cb, double cs) noexcept {
    if (cb <= 0) return 0;
    if (cs >= 1) return 1;
    const double v = cb / (1 - cs);
    return v < 1 ? v : 1;
}

// Darkens the backdrop: 1 - (1 - Cb) / Cs, floored at 0. A white backdrop stays white even under a
// black source.
inline double ColorBurn(double cb, double cs) noexcept {
    if (cb >= 1) return 1;
    if (cs <= 0) return 0;
    const double v = (1 - cb) / cs;
    return 1 - (v < 1 ? v : 1);
}

// The separable blend function of one channel. Normal, the non-separable modes and values outside the
// enumeration give the source.
inline double Channel(LayerBlendMode mode, double cb, double cs) noexcept {
    switch (mode) {
        case LayerBlendMode::Multiply: return cb * cs;
        case LayerBlendMode::Screen: return (cb + cs) - cs * cb;
        case LayerBlendMode::Overlay: return HardLight(cs, cb);
        case LayerBlendMode::Darken: return cs < cb ? cs : cb;
        case LayerBlendMode::Lighten: return cs > cb ? cs : cb;
        case LayerBlendMode::Difference: return std::fabs(cb - cs);
        case LayerBlendMode::ColorDodge: return ColorDodge(cb, cs);
        case LayerBlendMode::ColorBurn: return ColorBurn(cb, cs);
        default: return cs;
    }
}

// Non-separable helpers (W3C "Lum", "Sat", "SetLum", "ClipColor", "SetSat").
inline double Luminosity(const ColorTriple& c) noexcept { return (0.3 * c.R + 0.59 * c.G) + 0.11 * c.B; }

inline double Min3(double a, double b, double c) noexcept {
    const double m = a < b ? a : b;
    return m < c ? m : c;
}
inline double Max3(double a, double b, double c) noexcept {
    const double m = a > b ? a : b;
    return m > c ? m : c;
}

inline double Saturation(const ColorTriple& c) noexcept { return Max3(c.R, c.G, c.B) - Min3(c.R, c.G, c.B); }

// Pulls a colour that left 0..1 back in along the line to the grey of the same luminosity. l, the
// minimum and the maximum are all taken before either step changes the colour.
inline ColorTriple ClipColor(ColorTriple c) noexcept {
    const double l = Luminosity(c);
    const double n = Min3(c.R, c.G, c.B);
    const double x = Max3(c.R, c.G, c.B);
    if (n < 0) {
        const double k = l / (l - n);
        c = {(c.R - l) * k + l, (c.G - l) * k + l, (c.B - l) * k + l};
    }
    if (x > 1) {
        const double k = (1 - l) / (x - l);
        c = {(c.R - l) * k + l, (c.G - l) * k + l, (c.B - l) * k + l};
    }
    return c;
}

inline ColorTriple SetLuminosity(const ColorTriple& c, double l) noexcept {
    const double d = l - Luminosity(c);
    return ClipColor({c.R + d, c.G + d, c.B + d});
}

// Stretches the colour so that its largest channel becomes s and its smallest 0; a grey gives black.
inline ColorTriple SetSaturation(const ColorTriple& c, double s) noexcept {
    const double mn = Min3(c.R, c.G, c.B), mx = Max3(c.R, c.G, c.B);
    if (mn >= mx) return {0, 0, 0};
    const double range = mx - mn;
    return {((c.R - mn) / range) * s, ((c.G - mn) / range) * s, ((c.B - mn) / range) * s};
}

// The blend function of whole straight colours, backdrop first.
inline ColorTriple Rgb(LayerBlendMode mode, const ColorTriple& cb, const ColorTriple& cs) noexcept {
    switch (mode) {
        case LayerBlendMode::Hue: return SetLuminosity(SetSaturation(cs, Saturation(cb)), Luminosity(cb));
        case LayerBlendMode::Saturation: return SetLuminosity(SetSaturation(cb, Saturation(cs)), Luminosity(cb));
        case LayerBlendMode::Color: return SetLuminosity(cs, Luminosity(cb));
        case LayerBlendMode::Luminosity: return SetLuminosity(cb, Luminosity(cs));
        default: return {Channel(mode, cb.R, cs.R), Channel(mode, cb.G, cs.G), Channel(mode, cb.B, cs.B)};
    }
}

// Composite with the mode fixed at compile time; identical results to Composite(Mode, ...).
//   as = (source A / 255) * coverage         nothing happens unless as > 0 (also for a NaN coverage)
//   ab = target A / 255, ar = ab * (1 - as) + as
//   Cs, Cb = straight source (by its own alpha, not as) and backdrop
//   C  = ((Cs * as) * (1 - ab) + (Cb * ab) * (1 - as)) + (B(Cb, Cs) * as) * ab       per channel
// then bytes by ToByte, colour lowered to alpha.
template <LayerBlendMode Mode>
inline void CompositeAs(uint8_t* target, const uint8_t* source, double opacity) noexcept {
    const double as = (source[3] / 255.0) * opacity;
    if (!(as > 0)) return;
    if constexpr (Mode == LayerBlendMode::Normal) {
        // An opaque source at full coverage replaces the target: ar = 1, C = Cs (1 - ab) + Cs ab, which
        // lies within a few ulps of k / 255 and so converts back to the source byte k exactly.
        if (source[3] == 255 && opacity == 1) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 255;
            return;
        }
    }
    const double ab = target[3] / 255.0;
    const double ar = ab * (1 - as) + as;
    const ColorTriple cs = Straight(source, source[3] / 255.0);
    const ColorTriple cb = Straight(target, ab);
    ColorTriple b;
    if constexpr (Mode == LayerBlendMode::Normal) {
        b = cs;
    } else {
        b = Rgb(Mode, cb, cs);
    }
    const double r = ((cs.R * as) * (1 - ab) + (cb.R * ab) * (1 - as)) + (b.R * as) * ab;
    const double g = ((cs.G * as) * (1 - ab) + (cb.G * ab) * (1 - as)) + (b.G * as) * ab;
    const double bl = ((cs.B * as) * (1 - ab) + (cb.B * ab) * (1 - as)) + (b.B * as) * ab;
    const uint8_t a8 = ToByte(ar);
    const uint8_t r8 = ToByte(r), g8 = ToByte(g), b8 = ToByte(bl);
    target[0] = r8 > a8 ? a8 : r8;
    target[1] = g8 > a8 ? a8 : g8;
    target[2] = b8 > a8 ? a8 : b8;
    target[3] = a8;
}

// Calls f(std::integral_constant<LayerBlendMode, M>{}) with the mode as a compile-time constant, so a
// pixel loop written inside f is compiled once per mode. Values outside the enumeration blend like
// Normal (their blend function is the source), and are dispatched as Normal.
template <class F>
inline decltype(auto) WithMode(LayerBlendMode mode, F&& f) {
    using M = LayerBlendMode;
    switch (mode) {
        case M::Multiply: return f(std::integral_constant<M, M::Multiply>{});
        case M::Screen: return f(std::integral_constant<M, M::Screen>{});
        case M::Overlay: return f(std::integral_constant<M, M::Overlay>{});
        case M::Darken: return f(std::integral_constant<M, M::Darken>{});
        case M::Lighten: return f(std::integral_constant<M, M::Lighten>{});
        case M::Difference: return f(std::integral_constant<M, M::Difference>{});
        case M::ColorDodge: return f(std::integral_constant<M, M::ColorDodge>{});
        case M::ColorBurn: return f(std::integral_constant<M, M::ColorBurn>{});
        case M::Hue: return f(std::integral_constant<M, M::Hue>{});
        case M::Saturation: return f(std::integral_constant<M, M::Saturation>{});
        case M::Color: return f(std::integral_constant<M, M::Color>{});
        case M::Luminosity: return f(std::integral_constant<M, M::Luminosity>{});
        default: return f(std::integral_constant<M, M::Normal>{});
    }
}

// Composites one premultiplied source pixel over one premultiplied target pixel, in place, with a
// coverage (opacity x mask x clips, 0..1). A coverage <= 0 or a transparent source changes nothing.
inline void Composite(LayerBlendMode mode, uint8_t* target, const uint8_t* source, double opacity) noexcept {
    WithMode(mode, [&](auto m) { CompositeAs<decltype(m)::value>(target, source, opacity); });
}

// Composite over `count` pixels of a row at one coverage: the same bytes as calling Composite per pixel.
void CompositeRow(LayerBlendMode mode, uint8_t* target, const uint8_t* source, int32_t count, double opacity) noexcept;

}  // namespace ormolite::Blending
