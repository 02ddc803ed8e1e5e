#pragma once
// The software backend's compositing of a row of samples: Blending::CompositeAs with the mode fixed per
// row, and the fast paths that give exactly its bytes without running it per pixel. Each fast path
// carries the algebra that shows it equals the general arithmetic; tables are made by running the
// reference arithmetic itself, and the tests compare every path with Blending::Composite byte for byte.
// A path that computes in lower precision settles only the pixels whose result lies farther from a
// rounding half than its error bound (written beside it) and hands every other pixel to the reference
// arithmetic, so it too gives the reference's bytes; the exhaustive check runs it on all 2^32 quadruples.
#include <cstdint>
#include <vector>

#include "core/model/LayerBlendMode.h"

namespace ormolite::SoftwareComposite {

// Blending::ToByte's conversion without the library call: x = v * 255 is rounded half away from zero
// (truncating x + 0.49999999999999994 for x > 0, which a conversion to int does) and clamped to 0..255.
// Every x <= 0 gives 0 there too (its rounding is <= 0), and every x >= 255 gives 255.
inline uint8_t ScaledToByte(double x) noexcept {
    // Written as selections rather than branches so that it compiles without jumps (NaN gives 0).
    x = x > 0 ? x : 0.0;
    x = x < 255 ? x + 0.49999999999999994 : 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

inline void LowerToAlpha(uint8_t* p) noexcept {
    const uint8_t a = p[3];
    if (p[0] > a) p[0] = a;
    if (p[1] > a) p[1] = a;
    if (p[2] > a) p[2] = a;
}

// ---- Normal at full coverage, in integer arithmetic ----
//
// Blending::CompositeAs<Normal> at coverage 1 with source bytes (s, sa), target bytes (t, ta) and sa > 0:
//   as = sa / 255, ab = ta / 255, ar = ab (1 - as) + as, and with B = Cs the colour is
//   C = (Cs as (1 - ab) + Cb ab (1 - as)) + Cs as ab = Cs as + Cb ab (1 - as),
// where Cs as is s / 255 and Cb ab is t / 255 (0 when ta = 0: Straight gives black there). In bytes,
//   a' = sa + round(ta (255 - sa) / 255)
//   c' = min(a', min(255, s + round(t (255 - sa) / 255)))      with t taken as 0 where ta = 0,
// and sa = 0 changes nothing. x / 255 never ends in exactly one half for an integer x, so round is
// (x + 127) / 255, which DivideBy255 computes as (u + (u >> 8)) >> 8 with u = x + 128 (exact for
// 0 <= x <= 255 * 255, and every intermediate fits in 16 bits, so vector lanes compute it alike).
// That the doubles of CompositeAs round to exactly these bytes is not left to the algebra: the
// exhaustive check (tests/exhaustive/NormalCompositeProof.cpp, run with the tests) compares NormalRow
// with CompositeAs<Normal> on all 2^32 (s, sa, t, ta), on every path (scalar, SSE2, AVX2).
inline uint32_t DivideBy255(uint32_t x) noexcept {
    const uint32_t u = x + 128;
    return (u + (u >> 8)) >> 8;
}

// One sample over one target pixel at coverage 1, by the identity above (which holds for every byte
// quadruple, so a sample whose colour exceeds its alpha is composited as it is).
inline void NormalOver(uint8_t* d, const uint8_t* s) noexcept {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    const uint32_t ta = d[3], rest = 255 - sa;
    const uint32_t a = sa + DivideBy255(ta * rest);
    for (int c = 0; c < 3; ++c) {
        const uint32_t t = ta == 0 ? 0 : d[c];
        uint32_t v = s[c] + DivideBy255(t * rest);
        v = v < 255 ? v : 255;
        d[c] = uint8_t(v < a ? v : a);
    }
    d[3] = uint8_t(a);
}

// n samples over a target row at coverage 1 in Normal: exactly CompositeAs<Normal>(target, sample, 1)
// per pixel, the sample's colour first lowered to its alpha when `lower`. The widest vector path the
// processor has is chosen once at run time; every path gives the same bytes.
void NormalRow(uint8_t* target, const uint8_t* samples, int32_t n, bool lower) noexcept;

// The NormalRow paths this processor runs, widest (the one NormalRow takes) first: "avx2", "sse2",
// "scalar". For the tests and the exhaustive check, which hold every path to the same bytes.
struct NormalRowPath {
    const char* Name;
    void (*Function)(uint8_t* target, const uint8_t* samples, int32_t n, bool lower) noexcept;
};
std::vector<NormalRowPath> NormalRowPaths();

// Composites n samples onto a target row. k: per-pixel coverage, or null for `constK` everywhere.
// lower: the samples come straight from an image under smooth sampling, whose colour must still be
// lowered to alpha (a no-op for valid premultiplied pixels, and for opaque ones always).
using SpanFunction = void (*)(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n,
                              bool lower);

// The span function of a blend mode.
SpanFunction SpanFor(LayerBlendMode mode);

// The paths Normal takes below full coverage (an opacity below 1, a mask or clips) that this processor
// runs, fastest (the one SpanFor's function takes) first: "avx2-float", then "scalar". Every path gives
// CompositeAs<Normal>'s bytes; the tests hold each to them.
struct SpanPath {
    const char* Name;
    SpanFunction Function;
};
std::vector<SpanPath> NormalCoveragePaths();

// The paths a separable mode takes that this processor runs, the one SpanFor's function takes first:
// "avx512-float" (Multiply, Screen and Overlay, settling pixels over opaque targets in floats block by
// block) where it runs, and "loop", the per-pixel loop. For the tests, which hold each to the same
// bytes, and the benchmarks, which hold the first to being no slower.
std::vector<SpanPath> SeparablePaths(LayerBlendMode mode);

}  // namespace ormolite::SoftwareComposite
