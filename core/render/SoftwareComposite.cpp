#include "core/render/SoftwareComposite.h"
#include "core/render/SoftwareMaskedComposite.h"

#include <array>
#include <iterator>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider paths are compiled for the processors that have them and chosen at run time.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__SSE2__)
#define ORMOLITE_X86_DISPATCH 1
#include <immintrin.h>
#endif

#include "core/render/Blending.h"

namespace ormolite::SoftwareComposite {

namespace {

bool HasAvx512() {
#if defined(ORMOLITE_X86_DISPATCH)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

constexpr bool IsSeparable(LayerBlendMode m) {
    return m == LayerBlendMode::Multiply || m == LayerBlendMode::Screen || m == LayerBlendMode::Overlay ||
           m == LayerBlendMode::Darken || m == LayerBlendMode::Lighten || m == LayerBlendMode::Difference ||
           m == LayerBlendMode::ColorDodge || m == LayerBlendMode::ColorBurn;
}

// For a separable mode, an opaque source over an opaque target at full coverage: each result channel is
// a function of that channel's target and source bytes alone (Straight divides by alpha 1, the blend
// function is per channel, the result alpha is always 255), so the table made by running CompositeAs on
// grey pixels is that function. Index: target byte * 256 + source byte.
template <LayerBlendMode Mode>
const uint8_t* OpaqueTable() {
    static std::array<uint8_t, 65536> table;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int t = 0; t < 256; ++t) {
            for (int s = 0; s < 256; ++s) {
                uint8_t target[4] = {uint8_t(t), uint8_t(t), uint8_t(t), 255};
                const uint8_t source[4] = {uint8_t(s), uint8_t(s), uint8_t(s), 255};
                Blending::CompositeAs<Mode>(target, source, 1.0);
                table[size_t(t) * 256 + size_t(s)] = target[0];
            }
        }
    });
    return table.data();
}

// Byte b as the double b / 255.0, the same division Blending::Straight makes for an opaque pixel.
struct UnitTable {
    double v[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
    }
};
const UnitTable kUnit;

// One opaque source pixel over one opaque target pixel at coverage k, for Normal and the separable modes.
// Blending::CompositeAs with source and target alpha 255 computes as = 1.0 * k = k, ab = 1, Cs = s / 255.0,
// Cb = t / 255.0, and C = ((Cs * k) * (1 - 1) + (Cb * 1) * (1 - k)) + (B * k) * 1, whose first product
// is +0 (Cs * k >= 0), so C = Cb * (1 - k) + B * k exactly; alpha is ToByte(1 * (1 - k) + k).
template <LayerBlendMode Mode>
inline void OpaqueOverOpaque(uint8_t* d, const uint8_t* s, double k) noexcept {
    const double ar = 1.0 * (1 - k) + k;
    const uint8_t a8 = ScaledToByte(ar * 255);
    const double rest = 1 - k;
    for (int c = 0; c < 3; ++c) {
        const double cb = kUnit.v[d[c]], cs = kUnit.v[s[c]];
        double b;
        if constexpr (Mode == LayerBlendMode::Normal) {
            b = cs;
        } else {
            b = Blending::Channel(Mode, cb, cs);
        }
        const uint8_t v = ScaledToByte((cb * rest + b * k) * 255);
        d[c] = v > a8 ? a8 : v;
    }
    d[3] = a8;
}

// One opaque source pixel over a fully transparent target at coverage k, for Normal and the separable
// modes: Cb is black (Straight of alpha 0), so C = ((Cs * k) * (1 - 0) + (0 * 0) * (1 - k)) + (B * k) * 0
// = Cs * k exactly (the two later terms are zeros, B being finite), and alpha is ToByte(0 * (1 - k) + k).
inline void OpaqueOverNothing(uint8_t* d, const uint8_t* s, double k) noexcept {
    const double ar = 0.0 * (1 - k) + k;
    const uint8_t a8 = ScaledToByte(ar * 255);
    for (int c = 0; c < 3; ++c) {
        const uint8_t v = ScaledToByte((kUnit.v[s[c]] * k) * 255);
        d[c] = v > a8 ? a8 : v;
    }
    d[3] = a8;
}

// ---- The general arithmetic without its divisions ----
//
// Blending::CompositeAs divides in two places that depend on one or two bytes only: the unit value
// a / 255.0 of an alpha, and Blending::Straight's colour (p / 255.0) / (a / 255.0) of a premultiplied
// byte p under alpha a (p / 255.0 when a = 255, 0 when a = 0). The tables hold the doubles those
// divisions give, made by running the divisions themselves, and TabledComposite runs the rest of
// CompositeAs with the same operations in the same order on the same doubles, so its bytes are the
// reference's; ToByte(v) is ScaledToByte(v * 255). The blend functions are CompositeAs's own, with their
// divisions (ColorDodge, ColorBurn and the non-separable modes divide by values of the blend).
struct StraightTables {
    double Unit[256];          // a / 255.0
    double Straight[256][256];  // [a][p]: the straight value of byte p in a pixel of alpha a
    StraightTables() {
        for (int a = 0; a < 256; ++a) {
            Unit[a] = a / 255.0;
            for (int p = 0; p < 256; ++p) {
                const uint8_t pixel[4] = {uint8_t(p), uint8_t(p), uint8_t(p), uint8_t(a)};
                Straight[a][p] = Blending::Straight(pixel, a / 255.0).R;
            }
        }
    }
};
const StraightTables kStraight;

// Always inlined, as CompositeOne: they run per pixel in the per-pixel loop, which GCC stopped inlining
// them into once the loop had several callers (a call per pixel cost the separable modes about 7 %).
template <LayerBlendMode Mode>
[[gnu::always_inline]] inline void TabledComposite(uint8_t* target, const uint8_t* source, double opacity) noexcept {
    const double as = kStraight.Unit[source[3]] * opacity;
    if (!(as > 0)) return;
    if constexpr (Mode == LayerBlendMode::Normal) {
        if (source[3] == 255 && opacity == 1) {
            std::memcpy(target, source, 3);
            target[3] = 255;
            return;
        }
    }
    const double ab = kStraight.Unit[target[3]];
    const double ar = ab * (1 - as) + as;
    const double* sv = kStraight.Straight[source[3]];
    const double* tv = kStraight.Straight[target[3]];
    const Blending::ColorTriple cs{sv[source[0]], sv[source[1]], sv[source[2]]};
    const Blending::ColorTriple cb{tv[target[0]], tv[target[1]], tv[target[2]]};
    Blending::ColorTriple b;
    if constexpr (Mode == LayerBlendMode::Normal) {
        b = cs;
    } else {
        b = Blending::Rgb(Mode, cb, cs);
    }
    const double r = ((cs.R * as) * (1 - ab) + (cb.R * ab) * (1 - as)) + (b.R * as) * ab;
    const double g = ((cs.G * as) * (1 - ab) + (cb.G * ab) * (1 - as)) + (b.G * as) * ab;
    const double bl = ((cs.B * as) * (1 - ab) + (cb.B * ab) * (1 - as)) + (b.B * as) * ab;
    const uint8_t a8 = ScaledToByte(ar * 255);
    const uint8_t r8 = ScaledToByte(r * 255), g8 = ScaledToByte(g * 255), b8 = ScaledToByte(bl * 255);
    target[0] = r8 > a8 ? a8 : r8;
    target[1] = g8 > a8 ? a8 : g8;
    target[2] = b8 > a8 ? a8 : b8;
    target[3] = a8;
}

// One sample through the general arithmetic (its divisions from the tables), its colour first lowered
// to alpha when asked.
template <LayerBlendMode Mode>
[[gnu::always_inline]] inline void CompositeOne(uint8_t* d, const uint8_t* s, double k, bool lower) noexcept {
    const uint8_t sa = s[3];
    uint8_t q[4];
    if (lower && (s[0] > sa || s[1] > sa || s[2] > sa)) {
        q[0] = s[0], q[1] = s[1], q[2] = s[2], q[3] = sa;
        LowerToAlpha(q);
        s = q;
    }
    TabledComposite<Mode>(d, s, k);
}

// NormalOver with the sample's colour lowered to its alpha first when asked.
inline void NormalOne(uint8_t* d, const uint8_t* s, bool lower) noexcept {
    const uint8_t sa = s[3];
    if (lower && (s[0] > sa || s[1] > sa || s[2] > sa)) {
        uint8_t q[4] = {s[0], s[1], s[2], sa};
        LowerToAlpha(q);
        NormalOver(d, q);
    } else {
        NormalOver(d, s);
    }
}

// Pixels [from, n) one at a time: opaque samples are copies (NormalOver with sa = 255 gives s), clear
// ones change nothing.
void NormalRowScalar(uint8_t* target, const uint8_t* samples, int32_t from, int32_t n, bool lower) noexcept {
    for (int32_t i = from; i < n; ++i) {
        const uint8_t* s = samples + size_t(i) * 4;
        uint8_t* d = target + size_t(i) * 4;
        if (s[3] == 255)
            std::memcpy(d, s, 4);
        else if (s[3] != 0)
            NormalOne(d, s, lower);
    }
}

void NormalRowScalarAll(uint8_t* target, const uint8_t* samples, int32_t n, bool lower) noexcept {
    NormalRowScalar(target, samples, 0, n, lower);
}

#if defined(__SSE2__)
// NormalOver on four pixels in 16-bit lanes: every step of DivideBy255 fits in 16 bits, and the packing
// saturates at 255 as min(255, ...) does.
inline __m128i NormalOver4(__m128i s, __m128i d, bool lower) noexcept {
    const __m128i zero = _mm_setzero_si128();
    __m128i sa = _mm_srli_epi32(s, 24);
    sa = _mm_or_si128(sa, _mm_slli_epi32(sa, 8));
    sa = _mm_or_si128(sa, _mm_slli_epi32(sa, 16));  // each pixel's alpha in all its bytes
    if (lower) s = _mm_min_epu8(s, sa);
    const __m128i rest = _mm_sub_epi8(_mm_set1_epi8(-1), sa);
    const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(d, 24), zero);
    const __m128i t = _mm_andnot_si128(clear, d);  // a transparent target counts as black
    const __m128i round = _mm_set1_epi16(128);
    auto half = [&](__m128i s16, __m128i t16, __m128i r16) {
        __m128i u = _mm_add_epi16(_mm_mullo_epi16(t16, r16), round);
        u = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 8)), 8);
        return _mm_add_epi16(s16, u);
    };
    const __m128i lo =
        half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(rest, zero));
    const __m128i hi =
        half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(rest, zero));
    __m128i v = _mm_packus_epi16(lo, hi);
    __m128i a = _mm_srli_epi32(v, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    v = _mm_min_epu8(v, a);
    const __m128i none = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
    return _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, v));
}

void NormalRowSse2(uint8_t* target, const uint8_t* samples, int32_t n, bool lower) noexcept {
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u)), zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + size_t(i) * 4));
        const __m128i sa = _mm_and_si128(s, opaque);
        __m128i* d = reinterpret_cast<__m128i*>(target + size_t(i) * 4);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, opaque)) == 0xFFFF) {
            _mm_storeu_si128(d, s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;
        _mm_storeu_si128(d, NormalOver4(s, _mm_loadu_si128(d), lower));
    }
    NormalRowScalar(target, samples, i, n, lower);
}
#endif

#if defined(ORMOLITE_X86_DISPATCH)
// s + DivideBy255(t r) in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Avx2Half(__m256i s16, __m256i t16, __m256i r16,
                                                        __m256i round) noexcept {
    __m256i u = _mm256_add_epi16(_mm256_mullo_epi16(t16, r16), round);
    u = _mm256_srli_epi16(_mm256_add_epi16(u, _mm256_srli_epi16(u, 8)), 8);
    return _mm256_add_epi16(s16, u);
}

// NormalOver4 on eight pixels. The 256-bit unpacks and packs work within 128-bit halves, and they are
// paired the same way, so every pixel's bytes come back to its own place.
__attribute__((target("avx2"))) void NormalRowAvx2(uint8_t* target, const uint8_t* samples, int32_t n,
                                                   bool lower) noexcept {
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u)), zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi8(-1), round = _mm256_set1_epi16(128);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + size_t(i) * 4));
        const __m256i alpha = _mm256_and_si256(s, opaque);
        __m256i* dp = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
            _mm256_storeu_si256(dp, s);
            continue;
        }
        const __m256i none = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_epi8(none) == -1) continue;
        const __m256i d = _mm256_loadu_si256(dp);
        __m256i sa = _mm256_srli_epi32(s, 24);
        sa = _mm256_or_si256(sa, _mm256_slli_epi32(sa, 8));
        sa = _mm256_or_si256(sa, _mm256_slli_epi32(sa, 16));
        if (lower) s = _mm256_min_epu8(s, sa);
        const __m256i rest = _mm256_sub_epi8(ones, sa);
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), zero);
        const __m256i t = _mm256_andnot_si256(clear, d);
        const __m256i lo = Avx2Half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(t, zero),
                                    _mm256_unpacklo_epi8(rest, zero), round);
        const __m256i hi = Avx2Half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(t, zero),
                                    _mm256_unpackhi_epi8(rest, zero), round);
        __m256i v = _mm256_packus_epi16(lo, hi);
        __m256i a = _mm256_srli_epi32(v, 24);
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 8));
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        v = _mm256_min_epu8(v, a);
        _mm256_storeu_si256(dp, _mm256_or_si256(_mm256_and_si256(none, d), _mm256_andnot_si256(none, v)));
    }
    // Leaving the upper halves dirty would slow every later SSE instruction of the thread (and the
    // compiler leaves them so before a tail call): clear them before the narrower code runs.
    _mm256_zeroupper();
    NormalRowSse2(target + size_t(i) * 4, samples + size_t(i) * 4, n - i, lower);
}
#endif

#if defined(ORMOLITE_X86_DISPATCH)
// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// s + DivideBy255(t r) in 16-bit lanes.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Avx512Half(__m512i s16, __m512i t16, __m512i r16,
                                                                      __m512i round) noexcept {
    __m512i u = _mm512_add_epi16(_mm512_mullo_epi16(t16, r16), round);
    u = _mm512_srli_epi16(_mm512_add_epi16(u, _mm512_srli_epi16(u, 8)), 8);
    return _mm512_add_epi16(s16, u);
}

// NormalRowAvx2 on sixteen pixels: the 512-bit unpacks and packs work within 128-bit quarters and are
// paired the same way, so every pixel's bytes come back to its own place.
__attribute__((target("avx512f,avx512bw"))) void NormalRowAvx512(uint8_t* target, const uint8_t* samples, int32_t n,
                                                                 bool lower) noexcept {
    const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8(-1), round = _mm512_set1_epi16(128);
    const __m512i opaque = _mm512_set1_epi32(int32_t(0xFF000000u));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i s = _mm512_loadu_si512(samples + size_t(i) * 4);
        uint8_t* dp = target + size_t(i) * 4;
        const __m512i alpha = _mm512_and_si512(s, opaque);
        if (_mm512_cmpeq_epi32_mask(alpha, opaque) == 0xFFFF) {
            _mm512_storeu_si512(dp, s);
            continue;
        }
        const __mmask16 drawn = _mm512_test_epi32_mask(alpha, alpha);
        if (drawn == 0) continue;
        const __m512i d = _mm512_loadu_si512(dp);
        __m512i sa = _mm512_srli_epi32(s, 24);
        sa = _mm512_or_si512(sa, _mm512_slli_epi32(sa, 8));
        sa = _mm512_or_si512(sa, _mm512_slli_epi32(sa, 16));
        if (lower) s = _mm512_min_epu8(s, sa);
        const __m512i rest = _mm512_sub_epi8(ones, sa);
        // A transparent target counts as black.
        const __m512i t = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(d, opaque), d);
        const __m512i lo = Avx512Half(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(t, zero),
                                _mm512_unpacklo_epi8(rest, zero), round);
        const __m512i hi = Avx512Half(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(t, zero),
                                _mm512_unpackhi_epi8(rest, zero), round);
        __m512i v = _mm512_packus_epi16(lo, hi);
        __m512i a = _mm512_srli_epi32(v, 24);
        a = _mm512_or_si512(a, _mm512_slli_epi32(a, 8));
        a = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));
        v = _mm512_min_epu8(v, a);
        _mm512_storeu_si512(dp, _mm512_mask_mov_epi32(d, drawn, v));
    }
    _mm256_zeroupper();
    NormalRowSse2(target + size_t(i) * 4, samples + size_t(i) * 4, n - i, lower);
}
#pragma GCC diagnostic pop
#endif

#if defined(ORMOLITE_X86_DISPATCH)
// The low 32 bits of each 64-bit lane mask, as four 32-bit lane masks.
__attribute__((target("avx2"))) inline __m128i Avx2Narrow(__m256d mask) noexcept {
    const __m256i picked =
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    return _mm256_castsi256_si128(picked);
}

// Normal below full coverage eight pixels at a time in single precision, exact by a margin.
//
// In exact arithmetic the reference's terms collapse: Cs as = (s / sa) (sa / 255) k = s k / 255 and
// Cb ab = t / 255 (0 where ta = 0), so with as = sa k / 255
//   255 r  = s k + t (1 - as)          255 ar = ta (1 - as) + sa k,
// and the reference's doubles lie within about 1e-12 of these (a dozen roundings of values below 2,
// scaled by 255). Floats reach them within 1e-4 for 0 < k <= 1 (k itself rounded to a float moves them by
// at most 255 x 6e-8; each later step by a few float ulps of 255). A byte is x + 0.5 truncated unless x
// lies within 1e-3 of a half, where the two computations could round apart: those pixels, and every pixel
// whose coverage lies outside [1e-30, 1] (no underflow of as, no value above the bounds used here), are
// composited again by the reference's double arithmetic (Avx2TabledNormal4) from their original target
// bytes. Clamping is monotone:
// values beyond 255 give 255 on both sides, and values just below 0 give 0. Lanes whose coverage is not
// above 0 (NaN included) or whose sample is clear keep their target, and an opaque sample at coverage
// exactly 1 is copied, as in CompositeAs.
__attribute__((target("avx2"))) inline __m256i Avx2RoundOrFlag(__m256 x, __m256i& ambiguous) noexcept {
    const __m256 f = _mm256_add_ps(x, _mm256_set1_ps(0.5f));
    const __m256i b = _mm256_cvttps_epi32(f);
    const __m256 frac = _mm256_sub_ps(f, _mm256_cvtepi32_ps(b));
    const __m256 near = _mm256_or_ps(_mm256_cmp_ps(frac, _mm256_set1_ps(1e-3f), _CMP_LT_OQ),
                                     _mm256_cmp_ps(frac, _mm256_set1_ps(1 - 1e-3f), _CMP_GT_OQ));
    ambiguous = _mm256_or_si256(ambiguous, _mm256_castps_si256(near));
    return _mm256_max_epi32(_mm256_min_epi32(b, _mm256_set1_epi32(255)), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) inline __m256i Avx2Narrow8(__m256d a, __m256d b) noexcept {
    return _mm256_setr_m128i(Avx2Narrow(a), Avx2Narrow(b));
}

// The eight coverages as floats, with lane masks: above 0 (drawn at all), within [1e-30, 1], and exactly 1
// as a double (a float 1 may come from a double just below it).
__attribute__((target("avx2"))) inline __m256 Avx2Coverage8(const double* k, double constK, __m256i& above,
                                                            __m256i& bounded, __m256i& unit) noexcept {
    const __m256d k0 = k ? _mm256_loadu_pd(k) : _mm256_set1_pd(constK);
    const __m256d k1 = k ? _mm256_loadu_pd(k + 4) : _mm256_set1_pd(constK);
    const __m256d zero = _mm256_setzero_pd(), low = _mm256_set1_pd(1e-30), one = _mm256_set1_pd(1.0);
    above = Avx2Narrow8(_mm256_cmp_pd(k0, zero, _CMP_GT_OQ), _mm256_cmp_pd(k1, zero, _CMP_GT_OQ));
    bounded = Avx2Narrow8(_mm256_and_pd(_mm256_cmp_pd(k0, low, _CMP_GE_OQ), _mm256_cmp_pd(k0, one, _CMP_LE_OQ)),
                   _mm256_and_pd(_mm256_cmp_pd(k1, low, _CMP_GE_OQ), _mm256_cmp_pd(k1, one, _CMP_LE_OQ)));
    unit = Avx2Narrow8(_mm256_cmp_pd(k0, one, _CMP_EQ_OQ), _mm256_cmp_pd(k1, one, _CMP_EQ_OQ));
    return _mm256_setr_m128(_mm256_cvtpd_ps(k0), _mm256_cvtpd_ps(k1));
}

// ScaledToByte on four doubles: max with 0 gives 0 for NaN and for -0 as the selection does, and the
// truncation is the same conversion.
__attribute__((target("avx2"))) inline __m128i Avx2ScaledToByte4(__m256d x) noexcept {
    const __m256d top = _mm256_set1_pd(255.0);
    x = _mm256_max_pd(x, _mm256_setzero_pd());
    const __m256d below = _mm256_cmp_pd(x, top, _CMP_LT_OQ);
    x = _mm256_blendv_pd(top, _mm256_add_pd(x, _mm256_set1_pd(0.49999999999999994)), below);
    return _mm256_cvttpd_epi32(x);
}

// Opaque samples over an opaque or a clear target, four at a time in doubles: OpaqueOverOpaque and
// OpaqueOverNothing in one form. With ab = ta / 255 exactly 1 or 0 and Cb = t / 255.0 (black where ta = 0),
// ab (1 - k) + k is 1.0 (1 - k) + k or 0.0 (1 - k) + k, and Cb (1 - k) + Cs k is their colour sum (a zero
// product added changes nothing), every operation the same as theirs in the same order, divisions
// included (a division is correctly rounded however it is issued). A layer at opacity 0.5 or 0.9 lands
// exactly on halves there, which the floats cannot settle; these pixels come here, where no table has
// to be gathered.
__attribute__((target("avx2"))) inline __m128i Avx2OpaqueSample4(__m128i s, __m128i d, __m256d k) noexcept {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m256d one = _mm256_set1_pd(1.0), d255 = _mm256_set1_pd(255.0);
    const __m128i ta = _mm_srli_epi32(d, 24);
    const __m128i opaque = _mm_cmpeq_epi32(ta, byte);
    const __m256d ab = _mm256_and_pd(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(opaque)), one);
    const __m256d rest = _mm256_sub_pd(one, k);
    const __m128i a8 = Avx2ScaledToByte4(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(ab, rest), k), d255));
    __m128i out = _mm_slli_epi32(a8, 24);
    for (int c = 0; c < 3; ++c) {
        const __m256d cs = _mm256_div_pd(_mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(s, 8 * c), byte)), d255);
        const __m256d cb = _mm256_div_pd(
            _mm256_cvtepi32_pd(_mm_and_si128(opaque, _mm_and_si128(_mm_srli_epi32(d, 8 * c), byte))), d255);
        const __m128i v = Avx2ScaledToByte4(
            _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(cb, rest), _mm256_mul_pd(cs, k)), d255));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_min_epi32(v, a8), 8 * c));
    }
    return out;
}

// TabledComposite<Normal> on four pixels in doubles, for the pixels the floats cannot settle: the same
// table values (gathered rather than looked up one by one), the same operations in the same order, so
// the same doubles and bytes. Opaque samples at opacity 0.5 or 0.9 land exactly on halves over many
// targets, so at such opacities most pixels come here. The sample is the one the caller may have
// lowered already, as CompositeOne lowers it; lanes whose as is not above 0 keep their target.
// Four doubles of a table at 32-bit indices (a masked gather over zeros: the unmasked form starts from an
// undefined register, which the compiler reports).
__attribute__((target("avx2"))) inline __m256d Avx2Gather4(const double* table, __m128i index) noexcept {
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, index, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

__attribute__((target("avx2"))) inline __m128i Avx2TabledNormal4(__m128i s, __m128i d, __m256d k) noexcept {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m256d one = _mm256_set1_pd(1.0), d255 = _mm256_set1_pd(255.0);
    const __m128i sa = _mm_srli_epi32(s, 24), ta = _mm_srli_epi32(d, 24);
    const __m256d as = _mm256_mul_pd(Avx2Gather4(kStraight.Unit, sa), k);
    const __m256d ab = Avx2Gather4(kStraight.Unit, ta);
    const __m256d restS = _mm256_sub_pd(one, as), restB = _mm256_sub_pd(one, ab);
    const __m128i a8 = Avx2ScaledToByte4(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(ab, restS), as), d255));
    const double* straight = &kStraight.Straight[0][0];
    const __m128i sRow = _mm_slli_epi32(sa, 8), tRow = _mm_slli_epi32(ta, 8);  // [a][p] lies at a 256 + p
    __m128i out = _mm_slli_epi32(a8, 24);
    for (int c = 0; c < 3; ++c) {
        const __m256d cs = Avx2Gather4(straight, _mm_add_epi32(sRow, _mm_and_si128(_mm_srli_epi32(s, 8 * c), byte)));
        const __m256d cb = Avx2Gather4(straight, _mm_add_epi32(tRow, _mm_and_si128(_mm_srli_epi32(d, 8 * c), byte)));
        const __m256d csas = _mm256_mul_pd(cs, as);
        const __m256d cbab = _mm256_mul_pd(cb, ab);
        const __m256d r = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(csas, restB), _mm256_mul_pd(cbab, restS)),
                                        _mm256_mul_pd(csas, ab));
        const __m128i v = Avx2ScaledToByte4(_mm256_mul_pd(r, d255));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_min_epi32(v, a8), 8 * c));
    }
    const __m128i drawn = Avx2Narrow(_mm256_cmp_pd(as, _mm256_setzero_pd(), _CMP_GT_OQ));
    return _mm_blendv_epi8(d, out, drawn);
}

// ---- Opaque samples at coverage exactly one half ----
//
// An opaque sample at coverage 0.5 lands every colour on a rounding half wherever s + t is odd (t being
// the target's byte, 0 where the target is clear): in exact arithmetic 255 r = s / 2 + t / 2, and only the
// reference's own doubles say which way such a channel rounds; its alpha, ToByte(ab / 2 + 1 / 2), lands on
// one wherever ta is even. Every other byte is exact in integers. A layer at 50 % is common, and working
// every channel in doubles costs several times what the pixels' memory does. Two ways, both checked by the
// exhaustive proof: with byte compression (VBMI2), only the channels on a half are packed together and
// computed in the reference's doubles (HalfOpaqueRun); without it (AVX-512 or AVX2), the reference's
// answers are kept, per (ta, s, t) with s + t odd one bit, whether the channel rounds up (2^23 bits,
// 1 MiB, made on first use by the reference's arithmetic) and fetched by gathers. The alpha's answer, per
// ta, is kept for all.
struct HalfCoverageTables {
    // The bit of (ta, s, j = t >> 1): s >> 3, j >> 3, ta, s & 7, j & 7 from the high bits down, so that
    // the bits of neighbouring pixels (bytes a few steps apart) share cache lines: looked up in the
    // order of a photograph's pixels, this layout takes a few lines where ta-major order takes dozens.
    std::unique_ptr<uint32_t[]> Up{new uint32_t[size_t(1) << 18]()};
};

// The bit of a channel (ta, s, t) with s + t odd in HalfCoverageTables::Up.
constexpr uint32_t HalfBit(uint32_t ta, uint32_t s, uint32_t t) noexcept {
    const uint32_t j = t >> 1;
    return (s >> 3) << 18 | (j >> 3) << 14 | ta << 6 | (s & 7) << 3 | (j & 7);
}

const HalfCoverageTables& HalfCoverage();

// Per ta (a 256-bit table, made by the reference): whether the alpha at coverage 0.5, ToByte(ab / 2 + 1 / 2),
// rounds up where it lands on a half (ta even).
struct HalfAlphaTable {
    alignas(64) uint32_t Up[16] = {};
    HalfAlphaTable() {
        for (int ta = 0; ta < 256; ++ta) {
            uint8_t alphaOf[4] = {0, 0, 0, uint8_t(ta)};
            const uint8_t opaque[4] = {0, 0, 0, 255};
            TabledComposite<LayerBlendMode::Normal>(alphaOf, opaque, 0.5);
            if (alphaOf[3] > (ta + 255) >> 1) Up[ta >> 5] |= uint32_t(1) << (ta & 31);
        }
    }
};
const HalfAlphaTable kHalfAlpha;

// HalfCoverageTables by the reference's arithmetic as the floats' unsettled pixels take it
// (Avx2TabledNormal4), four pixels of three channels a call: about 90 ms once. Every processor that reads
// the bits has AVX2.
__attribute__((target("avx2"))) HalfCoverageTables MakeHalfCoverage() {
    HalfCoverageTables t;
    const __m256d half = _mm256_set1_pd(0.5);
    for (int ta = 0; ta < 256; ++ta) {
        // Clear targets only meet t = 0 (their colour counts as black); the rest every (s, t).
        const int pairs = ta == 0 ? 256 : 65536, step = ta == 0 ? 256 : 1;
        for (int first = 0; first < pairs; first += 12) {
            alignas(16) uint32_t source[4], target[4], out[4];
            for (int p = 0; p < 4; ++p) {
                source[p] = 0xFF000000u;
                target[p] = uint32_t(ta) << 24;
                for (int c = 0; c < 3; ++c) {
                    const int pair = std::min(first + p * 3 + c, pairs - 1) * step;
                    source[p] |= uint32_t(pair >> 8) << (8 * c);
                    target[p] |= uint32_t(pair & 255) << (8 * c);
                }
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(out),
                            Avx2TabledNormal4(_mm_load_si128(reinterpret_cast<const __m128i*>(source)),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(target)), half));
            for (int q = 0; q < 12 && first + q < pairs; ++q) {
                const uint32_t shift = 8 * uint32_t(q % 3);
                const uint32_t sb = (source[q / 3] >> shift) & 255, tb = (target[q / 3] >> shift) & 255;
                if (((sb + tb) & 1) != 0 && ((out[q / 3] >> shift) & 255) > (sb + tb) >> 1) {
                    const uint32_t bit = HalfBit(uint32_t(ta), sb, tb);
                    t.Up[bit >> 5] |= uint32_t(1) << (bit & 31);
                }
            }
        }
    }
    return t;
}

// Eight pixels whose drawn samples are all opaque, at coverage 0.5, by HalfCoverage's answers, as
// Avx512HalfOpaque16 works sixteen (without its doubles over opaque targets): lanes not drawn keep their
// target. Without this, every such pixel went through the floats and then the gathered doubles, slower
// than the per-pixel loop.
__attribute__((target("avx2"))) inline __m256i Avx2HalfOpaque8(__m256i s, __m256i d, __m256i drawn,
                                                               const HalfCoverageTables& tables) noexcept {
    const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i ta = _mm256_srli_epi32(d, 24);
    const __m256i t = _mm256_andnot_si256(_mm256_cmpeq_epi32(ta, zero), d);  // a clear target counts as black
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(s, t), _mm256_set1_epi8(1));
    __m256i colour = _mm256_sub_epi8(_mm256_avg_epu8(s, t), odd);
    const __m256i row = _mm256_slli_epi32(ta, 6), seven = _mm256_set1_epi32(7);
    for (int c = 0; c < 3; ++c) {
        const __m256i bitOfC = _mm256_set1_epi32(1 << (8 * c));
        const __m256i ask = _mm256_and_si256(drawn, _mm256_cmpeq_epi32(_mm256_and_si256(odd, bitOfC), bitOfC));
        if (_mm256_testz_si256(ask, ask)) continue;
        const __m256i sc = _mm256_and_si256(_mm256_srli_epi32(s, 8 * c), byte);
        const __m256i j = _mm256_srli_epi32(_mm256_and_si256(_mm256_srli_epi32(t, 8 * c), byte), 1);
        const __m256i high = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(sc, 3), 18),
                                             _mm256_slli_epi32(_mm256_srli_epi32(j, 3), 14));
        const __m256i low =
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(sc, seven), 3), _mm256_and_si256(j, seven));
        const __m256i bit = _mm256_or_si256(row, _mm256_or_si256(high, low));
        const __m256i word = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(tables.Up.get()),
                                                         _mm256_srli_epi32(bit, 5), ask, 4);
        const __m256i up = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(bit, _mm256_set1_epi32(31))),
                                            _mm256_set1_epi32(1));
        colour = _mm256_add_epi32(colour, _mm256_slli_epi32(up, 8 * c));
    }
    // The alpha: the kept bit of ta from the eight words of the 256-bit table.
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kHalfAlpha.Up));
    const __m256i words = _mm256_permutevar8x32_epi32(table, _mm256_srli_epi32(ta, 5));
    const __m256i alphaUp = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_and_si256(ta, _mm256_set1_epi32(31))),
                                             _mm256_set1_epi32(1));
    const __m256i a8 = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(ta, byte), 1), alphaUp);
    const __m256i alpha = _mm256_mullo_epi32(a8, _mm256_set1_epi32(0x01010101));
    const __m256i out =
        _mm256_blendv_epi8(_mm256_min_epu8(colour, alpha), alpha, _mm256_set1_epi32(int32_t(0xFF000000u)));
    return _mm256_blendv_epi8(d, out, drawn);
}

__attribute__((target("avx2"))) void NormalCoverageAvx2Float(uint8_t* target, const uint8_t* samples, const double* k,
                                                             double constK, int32_t n, bool lower) noexcept {
    const __m256i byte = _mm256_set1_epi32(0xFF), zeroI = _mm256_setzero_si256();
    const __m256 one = _mm256_set1_ps(1.0f), d255 = _mm256_set1_ps(255.0f);
    // A constant coverage is converted once.
    __m256i constAbove = zeroI, constBounded = zeroI, constUnit = zeroI;
    const __m256 constKf = k ? _mm256_setzero_ps() : Avx2Coverage8(nullptr, constK, constAbove, constBounded, constUnit);
    // Opaque samples at coverage 0.5 by HalfCoverage's answers.
    const HalfCoverageTables* halves = !k && constK == 0.5 ? &HalfCoverage() : nullptr;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + size_t(i) * 4));
        const __m256i sa = _mm256_srli_epi32(s, 24);
        // Eight clear samples change nothing.
        if (_mm256_testz_si256(sa, sa)) continue;
        __m256i* dp = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
        const __m256i d = _mm256_loadu_si256(dp);
        const __m256i ta = _mm256_srli_epi32(d, 24);
        if (lower) {
            __m256i spread = _mm256_or_si256(sa, _mm256_slli_epi32(sa, 8));
            spread = _mm256_or_si256(spread, _mm256_slli_epi32(spread, 16));
            s = _mm256_min_epu8(s, spread);
        }
        if (halves && _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpeq_epi32(sa, byte),
                                                                             _mm256_cmpeq_epi32(sa, zeroI)))) == 0xFF) {
            // Every sample opaque or clear, at coverage 0.5.
            const __m256i drawn = _mm256_xor_si256(_mm256_cmpeq_epi32(sa, zeroI), _mm256_set1_epi32(-1));
            _mm256_storeu_si256(dp, Avx2HalfOpaque8(s, d, drawn, *halves));
            continue;
        }
        __m256i above = constAbove, bounded = constBounded, unit = constUnit;
        const __m256 kf = k ? Avx2Coverage8(k + i, constK, above, bounded, unit) : constKf;
        const __m256i drawn = _mm256_andnot_si256(_mm256_cmpeq_epi32(sa, zeroI), above);
        const __m256 saf = _mm256_cvtepi32_ps(sa), taf = _mm256_cvtepi32_ps(ta);
        const __m256 sak = _mm256_mul_ps(saf, kf);
        const __m256 rest = _mm256_sub_ps(one, _mm256_div_ps(sak, d255));
        __m256i ambiguous = _mm256_setzero_si256();
        const __m256i a8 = Avx2RoundOrFlag(_mm256_add_ps(_mm256_mul_ps(taf, rest), sak), ambiguous);
        const __m256i backdrop = _mm256_cmpeq_epi32(ta, zeroI);  // t counts as 0 there
        __m256i result = _mm256_slli_epi32(a8, 24);
        for (int c = 0; c < 3; ++c) {
            const __m256 sc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s, 8 * c), byte));
            const __m256 tc =
                _mm256_cvtepi32_ps(_mm256_andnot_si256(backdrop, _mm256_and_si256(_mm256_srli_epi32(d, 8 * c), byte)));
            const __m256i c8 =
                _mm256_min_epi32(Avx2RoundOrFlag(_mm256_add_ps(_mm256_mul_ps(sc, kf), _mm256_mul_ps(tc, rest)), ambiguous), a8);
            result = _mm256_or_si256(result, _mm256_slli_epi32(c8, 8 * c));
        }
        const __m256i copyExact = _mm256_and_si256(_mm256_cmpeq_epi32(sa, byte), unit);
        result = _mm256_blendv_epi8(result, s, copyExact);
        _mm256_storeu_si256(dp, _mm256_blendv_epi8(d, result, drawn));
        // Pixels the floats cannot settle go through the reference's doubles from their old bytes.
        const __m256i again = _mm256_andnot_si256(
            copyExact, _mm256_and_si256(drawn, _mm256_or_si256(ambiguous, _mm256_xor_si256(bounded, _mm256_set1_epi32(-1)))));
        int mask = _mm256_movemask_ps(_mm256_castsi256_ps(again));
        if (mask == 0) continue;
        const __m256d k0 = k ? _mm256_loadu_pd(k + i) : _mm256_set1_pd(constK);
        const __m256d k1 = k ? _mm256_loadu_pd(k + i + 4) : _mm256_set1_pd(constK);
        const __m128i s0 = _mm256_castsi256_si128(s), s1 = _mm256_extracti128_si256(s, 1);
        const __m128i d0 = _mm256_castsi256_si128(d), d1 = _mm256_extracti128_si256(d, 1);
        // Opaque samples over opaque or clear pixels by their closed forms (no table to gather), the
        // rest by the general arithmetic.
        const __m256i closed = _mm256_and_si256(
            again, _mm256_and_si256(_mm256_cmpeq_epi32(sa, byte), _mm256_or_si256(backdrop, _mm256_cmpeq_epi32(ta, byte))));
        const __m256i general = _mm256_andnot_si256(closed, again);
        __m256i exact = _mm256_loadu_si256(dp);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(closed)) != 0)
            exact = _mm256_blendv_epi8(exact,
                                       _mm256_setr_m128i(Avx2OpaqueSample4(s0, d0, k0), Avx2OpaqueSample4(s1, d1, k1)),
                                       closed);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(general)) != 0)
            exact = _mm256_blendv_epi8(exact,
                                       _mm256_setr_m128i(Avx2TabledNormal4(s0, d0, k0), Avx2TabledNormal4(s1, d1, k1)),
                                       general);
        _mm256_storeu_si256(dp, exact);
    }
    _mm256_zeroupper();
    for (; i < n; ++i)
        CompositeOne<LayerBlendMode::Normal>(target + size_t(i) * 4, samples + size_t(i) * 4, k ? k[i] : constK, lower);
}
#endif

#if defined(ORMOLITE_X86_DISPATCH)
#define ORMOLITE_AVX512 "avx512f,avx512bw,avx512vl,avx512dq"
// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as (maybe) uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// NormalCoverageAvx2Float sixteen pixels at a time, with the same arithmetic, the same error bound and
// the same hand-over of the pixels the floats cannot settle (in quarters of four, to the same double
// arithmetic). 1 / 255 is a float multiplication here: one more rounding of a float ulp, well within the
// 1e-4 the bound allows for.
__attribute__((target(ORMOLITE_AVX512))) inline __m512i Avx512RoundOrFlag(__m512 x, __mmask16& ambiguous) noexcept {
    const __m512 f = _mm512_add_ps(x, _mm512_set1_ps(0.5f));
    const __m512i b = _mm512_cvttps_epi32(f);
    const __m512 frac = _mm512_sub_ps(f, _mm512_cvtepi32_ps(b));
    ambiguous |= _mm512_cmp_ps_mask(frac, _mm512_set1_ps(1e-3f), _CMP_LT_OQ) |
                 _mm512_cmp_ps_mask(frac, _mm512_set1_ps(1 - 1e-3f), _CMP_GT_OQ);
    return _mm512_max_epi32(_mm512_min_epi32(b, _mm512_set1_epi32(255)), _mm512_setzero_si512());
}

// Sixteen coverages as floats, with the lane masks of Avx2Coverage8.
__attribute__((target(ORMOLITE_AVX512))) inline __m512 Avx512Coverage16(const double* k, double constK,
                                                                        __mmask16& above, __mmask16& bounded,
                                                                        __mmask16& unit) noexcept {
    const __m512d k0 = k ? _mm512_loadu_pd(k) : _mm512_set1_pd(constK);
    const __m512d k1 = k ? _mm512_loadu_pd(k + 8) : _mm512_set1_pd(constK);
    const __m512d zero = _mm512_setzero_pd(), low = _mm512_set1_pd(1e-30), one = _mm512_set1_pd(1.0);
    auto both = [](__mmask8 a, __mmask8 b) { return __mmask16(uint32_t(a) | (uint32_t(b) << 8)); };
    above = both(_mm512_cmp_pd_mask(k0, zero, _CMP_GT_OQ), _mm512_cmp_pd_mask(k1, zero, _CMP_GT_OQ));
    bounded = both(_mm512_cmp_pd_mask(k0, low, _CMP_GE_OQ) & _mm512_cmp_pd_mask(k0, one, _CMP_LE_OQ),
                   _mm512_cmp_pd_mask(k1, low, _CMP_GE_OQ) & _mm512_cmp_pd_mask(k1, one, _CMP_LE_OQ));
    unit = both(_mm512_cmp_pd_mask(k0, one, _CMP_EQ_OQ), _mm512_cmp_pd_mask(k1, one, _CMP_EQ_OQ));
    // (the zero-masked conversions start from zeros, not from an undefined register the compiler reports)
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_maskz_cvtpd_ps(0xFF, k0)), _mm512_maskz_cvtpd_ps(0xFF, k1), 1);
}

// The unit value b / 255.0 of eight bytes (in 64-bit lanes) without a division: the binary expansion of
// b / 255 is b's eight bits repeated without end, so its first 64 bits are b * 0x0101010101010101 read as a
// fraction of 2^64, and the conversion of that integer to a double rounds to nearest as the division
// does (the bits past 64 only ever decide a tie, and a repeating pattern of one period never reaches one
// there: the check of all 256 bytes is in the tests, through every path that uses this).
__attribute__((target(ORMOLITE_AVX512))) inline __m512d Avx512Unit8(__m512i b) noexcept {
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 8));
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 16));
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 32));
    return _mm512_mul_pd(_mm512_cvtepu64_pd(b), _mm512_set1_pd(0x1p-64));
}

// ScaledToByte on eight doubles, as Avx2ScaledToByte4.
__attribute__((target(ORMOLITE_AVX512))) inline __m256i Avx512ScaledToByte8(__m512d x) noexcept {
    const __m512d top = _mm512_set1_pd(255.0);
    x = _mm512_max_pd(x, _mm512_setzero_pd());
    const __mmask8 below = _mm512_cmp_pd_mask(x, top, _CMP_LT_OQ);
    x = _mm512_mask_add_pd(top, below, x, _mm512_set1_pd(0.49999999999999994));
    return _mm512_cvttpd_epi32(x);
}

// TabledComposite<Normal> on eight pixels in doubles, for the pixels the floats cannot settle, without
// its tables: the unit values by Avx512Unit8 (the same doubles as a / 255.0) and Straight's division
// issued as a division (correctly rounded however it is issued), under Straight's own cases (alpha 0
// gives black, alpha 255 the unit value itself). The same operations in the same order then give the
// same doubles and bytes. Lanes whose as is not above 0 keep their target.
__attribute__((target(ORMOLITE_AVX512))) inline __m256i Avx512ExactNormal8(__m256i s8, __m256i d8,
                                                                          __m512d k) noexcept {
    const __m512i s = _mm512_cvtepu32_epi64(s8), d = _mm512_cvtepu32_epi64(d8);
    const __m512i byte = _mm512_set1_epi64(0xFF);
    const __m512d one = _mm512_set1_pd(1.0), d255 = _mm512_set1_pd(255.0);
    const __m512i sa = _mm512_srli_epi64(s, 24), ta = _mm512_srli_epi64(d, 24);
    const __m512d saUnit = Avx512Unit8(sa), ab = Avx512Unit8(ta);
    const __m512d as = _mm512_mul_pd(saUnit, k);
    const __m512d restS = _mm512_sub_pd(one, as), restB = _mm512_sub_pd(one, ab);
    const __m256i a8 = Avx512ScaledToByte8(_mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(ab, restS), as), d255));
    // Straight's cases: a division where the alpha is partial, the unit value where it is 255, black at 0.
    const __mmask8 sDivide = _mm512_test_epi64_mask(sa, sa) & ~_mm512_cmpeq_epi64_mask(sa, byte);
    const __mmask8 tDivide = _mm512_test_epi64_mask(ta, ta) & ~_mm512_cmpeq_epi64_mask(ta, byte);
    const __mmask8 sSome = _mm512_test_epi64_mask(sa, sa), tSome = _mm512_test_epi64_mask(ta, ta);
    __m256i out = _mm256_slli_epi32(a8, 24);
    for (int c = 0; c < 3; ++c) {
        __m512d cs = Avx512Unit8(_mm512_and_si512(_mm512_srli_epi64(s, 8 * c), byte));
        __m512d cb = Avx512Unit8(_mm512_and_si512(_mm512_srli_epi64(d, 8 * c), byte));
        if (sDivide) cs = _mm512_mask_div_pd(cs, sDivide, cs, saUnit);
        if (tDivide) cb = _mm512_mask_div_pd(cb, tDivide, cb, ab);
        cs = _mm512_maskz_mov_pd(sSome, cs);
        cb = _mm512_maskz_mov_pd(tSome, cb);
        const __m512d csas = _mm512_mul_pd(cs, as);
        const __m512d cbab = _mm512_mul_pd(cb, ab);
        const __m512d r = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(csas, restB), _mm512_mul_pd(cbab, restS)),
                                        _mm512_mul_pd(csas, ab));
        const __m256i v = _mm256_min_epi32(Avx512ScaledToByte8(_mm512_mul_pd(r, d255)), a8);
        out = _mm256_or_si256(out, _mm256_slli_epi32(v, 8 * c));
    }
    return _mm256_mask_mov_epi32(d8, _mm512_cmp_pd_mask(as, _mm512_setzero_pd(), _CMP_GT_OQ), out);
}

const HalfCoverageTables& HalfCoverage() {
    static const HalfCoverageTables tables = MakeHalfCoverage();
    return tables;
}

// b / 255.0 for bytes held as doubles, without a division: the quotient by the reciprocal, corrected once
// by its exact remainder, is the correctly rounded one for every byte (the tests check all 256 through
// the paths that use it).
__attribute__((target(ORMOLITE_AVX512))) inline __m512d Avx512UnitOf(__m512d b) noexcept {
    const __m512d reciprocal = _mm512_set1_pd(1.0 / 255.0);
    const __m512d q = _mm512_mul_pd(b, reciprocal);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(q, _mm512_set1_pd(255.0), b), reciprocal, q);
}

// Eight opaque samples over opaque targets at coverage 0.5, one channel (bytes in 32-bit lanes): there
// CompositeAs's colour is ((Cs 0.5) 0 + (Cb 1) 0.5) + (Cs 0.5) 1 with Cb = t / 255.0 and Cs = s / 255.0,
// the first product +0, so ToByte(Cb 0.5 + Cs 0.5), the same operations here. Cheaper than fetching
// the kept bits, and the case of a layer at 50 % over an opaque background.
__attribute__((target(ORMOLITE_AVX512))) inline __m256i Avx512HalfOverOpaque8(__m256i s, __m256i t) noexcept {
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d r = _mm512_add_pd(_mm512_mul_pd(Avx512UnitOf(_mm512_cvtepu32_pd(t)), half),
                                    _mm512_mul_pd(Avx512UnitOf(_mm512_cvtepu32_pd(s)), half));
    return Avx512ScaledToByte8(_mm512_mul_pd(r, _mm512_set1_pd(255.0)));
}

// The alpha of sixteen pixels under opaque samples at coverage 0.5: (ta + 255) / 2 rounded down plus the
// kept bit of ta, repeated into all four bytes.
__attribute__((target(ORMOLITE_AVX512))) inline __m512i Avx512HalfAlpha16(__m512i ta) noexcept {
    const __m512i words = _mm512_permutexvar_epi32(_mm512_srli_epi32(ta, 5), _mm512_load_si512(kHalfAlpha.Up));
    const __m512i up = _mm512_and_si512(_mm512_srlv_epi32(words, _mm512_and_si512(ta, _mm512_set1_epi32(31))),
                                        _mm512_set1_epi32(1));
    const __m512i a8 = _mm512_add_epi32(_mm512_srli_epi32(_mm512_add_epi32(ta, _mm512_set1_epi32(0xFF)), 1), up);
    return _mm512_mullo_epi32(a8, _mm512_set1_epi32(0x01010101));
}

// Sixteen pixels whose drawn samples are all opaque, at coverage 0.5, by HalfCoverage's answers: each
// colour is (s + t) / 2 rounded down (an average rounded up, less the odd bit), plus the kept bit where
// s + t is odd, then lowered to the alpha; lanes whose sample is clear keep their target.
__attribute__((target(ORMOLITE_AVX512))) inline __m512i Avx512HalfOpaque16(__m512i s, __m512i d, __mmask16 drawn,
                                                                          const HalfCoverageTables& tables) noexcept {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i ta = _mm512_srli_epi32(d, 24);
    if (__mmask16(_mm512_cmpeq_epi32_mask(ta, byte) | ~drawn) == 0xFFFF) {
        // Over opaque targets every channel in doubles, the alpha 255.
        __m512i out = _mm512_set1_epi32(int32_t(0xFF000000u));
        for (int c = 0; c < 3; ++c) {
            const __m512i sc = _mm512_and_si512(_mm512_srli_epi32(s, 8 * c), byte);
            const __m512i tc = _mm512_and_si512(_mm512_srli_epi32(d, 8 * c), byte);
            const __m512i v = _mm512_inserti64x4(
                _mm512_castsi256_si512(Avx512HalfOverOpaque8(_mm512_castsi512_si256(sc), _mm512_castsi512_si256(tc))),
                Avx512HalfOverOpaque8(_mm512_extracti64x4_epi64(sc, 1), _mm512_extracti64x4_epi64(tc, 1)), 1);
            out = _mm512_or_si512(out, _mm512_slli_epi32(v, 8 * c));
        }
        return _mm512_mask_mov_epi32(d, drawn, out);
    }
    const __m512i t = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(ta, ta), d);  // a clear target counts as black
    const __m512i odd = _mm512_and_si512(_mm512_xor_si512(s, t), _mm512_set1_epi8(1));
    __m512i colour = _mm512_sub_epi8(_mm512_avg_epu8(s, t), odd);
    const __m512i row = _mm512_slli_epi32(ta, 6);
    const __m512i seven = _mm512_set1_epi32(7);
    for (int c = 0; c < 3; ++c) {
        const __mmask16 ask = drawn & _mm512_test_epi32_mask(odd, _mm512_set1_epi32(1 << (8 * c)));
        if (ask == 0) continue;
        const __m512i sc = _mm512_and_si512(_mm512_srli_epi32(s, 8 * c), byte);
        const __m512i tc = _mm512_and_si512(_mm512_srli_epi32(t, 8 * c), byte);
        const __m512i j = _mm512_srli_epi32(tc, 1);
        const __m512i high = _mm512_or_si512(_mm512_slli_epi32(_mm512_srli_epi32(sc, 3), 18), _mm512_slli_epi32(_mm512_srli_epi32(j, 3), 14));
        const __m512i low = _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(sc, seven), 3), _mm512_and_si512(j, seven));
        const __m512i bit = _mm512_or_si512(row, _mm512_or_si512(high, low));
        const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ask, _mm512_srli_epi32(bit, 5),
                                                         tables.Up.get(), 4);
        const __m512i up = _mm512_and_si512(_mm512_srlv_epi32(word, _mm512_and_si512(bit, _mm512_set1_epi32(31))),
                                            _mm512_set1_epi32(1));
        colour = _mm512_add_epi32(colour, _mm512_slli_epi32(up, 8 * c));
    }
    const __m512i alpha = Avx512HalfAlpha16(ta);
    const __m512i out = _mm512_mask_blend_epi8(0x8888888888888888ull, _mm512_min_epu8(colour, alpha), alpha);
    return _mm512_mask_mov_epi32(d, drawn, out);
}

// The same sixteen-pixel blocks on processors with byte compression (VBMI2), without the kept bits: the
// channels whose s + t is odd (about half of those drawn) are packed together, eight to a vector of
// doubles, and only they go through the reference's operations; the rest are exact in integers as above.
// For an opaque sample at coverage 0.5, CompositeAs computes as = 0.5, 1 - as = 0.5, ab = ta / 255.0,
// Cs = s / 255.0, Cb = (t / 255.0) / ab (black where ta = 0) and the colour
//   ((Cs 0.5) (1 - ab) + (Cb ab) 0.5) + (Cs 0.5) ab,
// and ToByte(r) = trunc(r 255 + 0.49999999999999994). Every term carries the exact factor 0.5 (the
// products and sums of doubles scaled by a power of two round to the same doubles scaled), so with
//   W = ((Cs (1 - ab) + Cb ab) + Cs ab) 255,
// the same operations on the same doubles (the unit values by Avx512UnitOf, the division issued as a
// division), r 255 = W / 2 and the byte is trunc((W + 1 - 2^-53) / 2). W lies within a few ulps of the odd
// integer s + t, where adding 1 - 2^-53 rounds to W + 1 (or to s + t + 1 - an ulp of it from below), so the
// channel rounds up to (s + t + 1) / 2 exactly where W >= s + t.
__attribute__((target(ORMOLITE_AVX512))) inline __mmask8 Avx512HalfRoundsUp8(__m512d s, __m512d t,
                                                                            __m512d ta) noexcept {
    const __m512d ab = Avx512UnitOf(ta), cs = Avx512UnitOf(s);
    const __m512d cb = _mm512_maskz_div_pd(_mm512_cmp_pd_mask(ta, _mm512_setzero_pd(), _CMP_NEQ_OQ),
                                           Avx512UnitOf(t), ab);
    const __m512d sum = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(cs, _mm512_sub_pd(_mm512_set1_pd(1.0), ab)),
                                                    _mm512_mul_pd(cb, ab)),
                                      _mm512_mul_pd(cs, ab));
    return _mm512_cmp_pd_mask(_mm512_mul_pd(sum, _mm512_set1_pd(255.0)), _mm512_add_pd(s, t), _CMP_GE_OQ);
}

// Eight bytes as doubles.
__attribute__((target(ORMOLITE_AVX512))) inline __m512d Avx512Doubles8(const uint8_t* p) noexcept {
    return _mm512_cvtepu64_pd(_mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

bool HasBytePacking() {
    return HasAvx512() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}

// Byte permutes between sixteen pixels (byte 4 p + c) and their channel planes (byte 16 c + p, c < 3).
struct PlanePermutes {
    alignas(64) uint8_t ToPlanes[64] = {}, AlphaPlanes[64] = {}, FromPlanes[64] = {};
    constexpr PlanePermutes() {
        for (int b = 0; b < 64; ++b) {
            ToPlanes[b] = uint8_t(b < 48 ? 4 * (b % 16) + b / 16 : 0);
            AlphaPlanes[b] = uint8_t(4 * (b % 16) + 3);
            FromPlanes[b] = uint8_t(b % 4 < 3 ? 16 * (b % 4) + b / 4 : 63);  // plane byte 63 is never asked
        }
    }
};
constexpr PlanePermutes kPlanePermutes;

// Blocks of sixteen from pixel i on while every sample is opaque or clear, at coverage 0.5; returns where
// it stopped. A function of its own (compiled for the processors with byte compression), called once per
// run of such blocks. It works a group of blocks in three passes: each block's exact bytes and its packed
// channels, then every packed channel eight at a time (one loop the branch predictor follows, where a
// loop per block would end at a different count each time), then each block's rounded-up channels.
__attribute__((target(ORMOLITE_AVX512 ",avx512vbmi,avx512vbmi2,bmi2"), noinline)) int32_t HalfOpaqueRun(
    uint8_t* target, const uint8_t* samples, int32_t i, int32_t n) noexcept {
    constexpr int kGroup = 32;
    // The packed channels' s, t and ta bytes. Each block stores 64 bytes from its first packed channel on
    // (zeros past its own), so the eight-byte reads past the last packed channel read bytes this group wrote.
    alignas(64) uint8_t packedS[kGroup * 48 + 64], packedT[kGroup * 48 + 64], packedA[kGroup * 48 + 64];
    uint8_t up[kGroup * 6 + 8] = {};  // one bit per packed channel: whether it rounds up
    alignas(64) uint8_t exact[kGroup * 64];  // each block's bytes before the rounded-up channels
    uint64_t asked[kGroup];                   // each block's packed channels, by plane byte
    int32_t firstPacked[kGroup];
    __mmask16 drawnOf[kGroup];
    const __m512i planes = _mm512_load_si512(kPlanePermutes.ToPlanes);
    const __m512i alphas = _mm512_load_si512(kPlanePermutes.AlphaPlanes);
    const __m512i unplanes = _mm512_load_si512(kPlanePermutes.FromPlanes);
    const __m512i byte = _mm512_set1_epi32(0xFF), low = _mm512_set1_epi8(1);
    // Byte 3 of each pixel into all four (the shuffle works within 128-bit quarters).
    const __m512i alphaBytes =
        _mm512_broadcast_i32x4(_mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
    for (;;) {
        int blocks = 0, packed = 0;
        for (; blocks < kGroup && i + 16 * (blocks + 1) <= n; ++blocks) {
            const int32_t at = i + 16 * blocks;
            const __m512i s = _mm512_loadu_si512(samples + size_t(at) * 4);
            const __m512i sa = _mm512_srli_epi32(s, 24);
            const __mmask16 drawn = _mm512_test_epi32_mask(sa, sa);
            if (__mmask16(_mm512_cmpeq_epi32_mask(sa, byte) | ~drawn) != 0xFFFF) break;
            drawnOf[blocks] = drawn;
            firstPacked[blocks] = packed;
            asked[blocks] = 0;
            if (drawn == 0) continue;
            const __m512i d = _mm512_loadu_si512(target + size_t(at) * 4);
            const __m512i ta = _mm512_srli_epi32(d, 24);
            // A clear target counts as black.
            const __m512i t = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(ta, ta), d);
            const __m512i odd = _mm512_and_si512(_mm512_xor_si512(s, t), low);
            // The colours rounded down, the alpha in place.
            const __m512i colour = _mm512_sub_epi8(_mm512_avg_epu8(s, t), odd);
            _mm512_store_si512(exact + 64 * blocks,
                               _mm512_mask_blend_epi8(0x8888888888888888ull, colour, Avx512HalfAlpha16(ta)));
            const __m512i sp = _mm512_permutexvar_epi8(planes, s), tp = _mm512_permutexvar_epi8(planes, t);
            const __mmask64 ask =
                _mm512_test_epi8_mask(_mm512_xor_si512(sp, tp), low) & (uint64_t(drawn) * 0x100010001ull);
            asked[blocks] = ask;
            _mm512_storeu_si512(packedS + packed, _mm512_maskz_compress_epi8(ask, sp));
            _mm512_storeu_si512(packedT + packed, _mm512_maskz_compress_epi8(ask, tp));
            _mm512_storeu_si512(packedA + packed, _mm512_maskz_compress_epi8(ask, _mm512_permutexvar_epi8(alphas, d)));
            packed += int(__builtin_popcountll(ask));
        }
        if (blocks == 0) return i;
        for (int c = 0; c < packed; c += 8)
            up[c / 8] = Avx512HalfRoundsUp8(Avx512Doubles8(packedS + c), Avx512Doubles8(packedT + c),
                                            Avx512Doubles8(packedA + c));
        for (int b = 0; b < blocks; ++b) {
            if (drawnOf[b] == 0) continue;
            uint64_t bits;
            std::memcpy(&bits, up + firstPacked[b] / 8, 8);
            bits >>= firstPacked[b] % 8;
            // Each rounded-up channel back at its place, as -1 subtracted, then lowered to the alpha.
            const __m512i ups = _mm512_permutexvar_epi8(unplanes, _mm512_movm_epi8(_pdep_u64(bits, asked[b])));
            const __m512i colour = _mm512_sub_epi8(_mm512_load_si512(exact + 64 * b), ups);
            const __m512i out = _mm512_min_epu8(colour, _mm512_shuffle_epi8(colour, alphaBytes));
            _mm512_mask_storeu_epi32(target + size_t(i + 16 * b) * 4, drawnOf[b], out);
        }
        i += 16 * blocks;
        if (blocks < kGroup) return i;
    }
}

// ---- Opaque samples over clear targets at one coverage for the row ----
//
// With sa = 255, ta = 0 and a coverage k for the whole row, CompositeAs gives each colour ToByte(Cs k)
// lowered to the alpha ToByte(k): a function of the sample's byte alone, 256 bytes made by the reference
// for the row's k and kept per thread while the coverage stays the same (a layer's rows share it). The
// floats would defer every such pixel wherever k lands the alpha on a half (a layer at 90 % drawn into
// a fresh group surface does everywhere). Looked up 64 bytes at a time by byte permutes, on processors
// that have them, run by run of such blocks.
struct ClearTargetTable {
    double K = -1;
    alignas(64) uint8_t Colour[256];  // by s, lowered to Alpha
    uint8_t Alpha = 0;
};

const ClearTargetTable& ClearTarget(double k) {
    thread_local ClearTargetTable table;
    if (table.K != k) {
        for (int v = 0; v < 256; ++v) {
            uint8_t pixel[4] = {0, 0, 0, 0};
            const uint8_t source[4] = {uint8_t(v), uint8_t(v), uint8_t(v), 255};
            TabledComposite<LayerBlendMode::Normal>(pixel, source, k);
            table.Colour[v] = pixel[0];
            table.Alpha = pixel[3];
        }
        table.K = k;
    }
    return table;
}

bool HasBytePermutes() { return HasAvx512() && __builtin_cpu_supports("avx512vbmi"); }

// Blocks of sixteen from pixel i on while every sample is opaque or clear and every target clear; returns
// where it stopped. A function of its own (byte permutes are compiled for the processors that have them),
// called once per run of such blocks.
__attribute__((target(ORMOLITE_AVX512 ",avx512vbmi"), noinline)) int32_t OpaqueOverClearRun(
    uint8_t* target, const uint8_t* samples, int32_t i, int32_t n, const ClearTargetTable& table) noexcept {
    const __m512i t0 = _mm512_load_si512(table.Colour), t1 = _mm512_load_si512(table.Colour + 64);
    const __m512i t2 = _mm512_load_si512(table.Colour + 128), t3 = _mm512_load_si512(table.Colour + 192);
    const __m512i alpha = _mm512_set1_epi8(char(table.Alpha)), byte = _mm512_set1_epi32(0xFF);
    for (; i + 16 <= n; i += 16) {
        const __m512i s = _mm512_loadu_si512(samples + size_t(i) * 4);
        uint8_t* dp = target + size_t(i) * 4;
        const __m512i d = _mm512_loadu_si512(dp);
        const __m512i sa = _mm512_srli_epi32(s, 24);
        const __mmask16 drawn = _mm512_test_epi32_mask(sa, sa);
        if (_mm512_test_epi32_mask(d, _mm512_set1_epi32(int32_t(0xFF000000u))) != 0 ||
            __mmask16(_mm512_cmpeq_epi32_mask(sa, byte) | ~drawn) != 0xFFFF)
            break;
        const __m512i low = _mm512_permutex2var_epi8(t0, s, t1), high = _mm512_permutex2var_epi8(t2, s, t3);
        const __m512i colour = _mm512_mask_blend_epi8(_mm512_movepi8_mask(s), low, high);
        _mm512_storeu_si512(dp, _mm512_mask_mov_epi32(d, drawn, _mm512_mask_blend_epi8(0x8888888888888888ull, colour, alpha)));
    }
    return i;
}

// Where the wide Normal loop takes its coverage from: a row of doubles or one double for the row.
struct DoubleCoverage {
    const double* K;
    double ConstK;
    __mmask16 ConstAbove = 0, ConstBounded = 0, ConstUnit = 0;
    __m512 ConstKf;

    __attribute__((target(ORMOLITE_AVX512))) DoubleCoverage(const double* k, double constK) noexcept
        : K(k), ConstK(constK),
          ConstKf(k ? _mm512_setzero_ps() : Avx512Coverage16(nullptr, constK, ConstAbove, ConstBounded, ConstUnit)) {}
    // Pixels i..i + 15 as floats with Avx512Coverage16's lane masks.
    __attribute__((target(ORMOLITE_AVX512))) __m512 Floats(int32_t i, __mmask16& above, __mmask16& bounded,
                                                           __mmask16& unit) const noexcept {
        above = ConstAbove, bounded = ConstBounded, unit = ConstUnit;
        return K ? Avx512Coverage16(K + i, ConstK, above, bounded, unit) : ConstKf;
    }
    // Pixels i..i + 7 as the doubles the reference takes.
    __attribute__((target(ORMOLITE_AVX512))) __m512d Doubles(int32_t i) const noexcept {
        return K ? _mm512_loadu_pd(K + i) : _mm512_set1_pd(ConstK);
    }
    double At(int32_t i) const noexcept { return K ? K[i] : ConstK; }
    bool IsHalf() const noexcept { return !K && ConstK == 0.5; }
    bool IsConstant() const noexcept { return !K; }
};

// A mask read on its pixels: pixel i's coverage is (levels[4 i] / 255.0) * opacity, with the opacity in
// [kLeastMaskedOpacity, 1]. Then a coverage is above 0 exactly where its level is, never outside
// [1e-30, 1] there (the least is 1 / 255 times the least opacity), and exactly 1 only at level 255 under
// opacity 1. As floats, the level times the opacity over 255 rounded to a float: two more roundings of
// a float ulp than the coverage rounded to a float, well within the bound the floats' margin allows for.
// The doubles are Avx512Unit8's unit values (the same doubles as level / 255.0) times the opacity.
constexpr double kLeastMaskedOpacity = 1e-20;

struct MaskCoverage {
    const uint8_t* Levels;
    double Opacity;
    __m512 Scale;
    bool Whole;

    __attribute__((target(ORMOLITE_AVX512))) MaskCoverage(const uint8_t* levels, double opacity) noexcept
        : Levels(levels), Opacity(opacity), Scale(_mm512_set1_ps(float(opacity / 255))), Whole(opacity == 1) {}
    __attribute__((target(ORMOLITE_AVX512))) __m512 Floats(int32_t i, __mmask16& above, __mmask16& bounded,
                                                           __mmask16& unit) const noexcept {
        const __m512i byte = _mm512_set1_epi32(0xFF);
        const __m512i m = _mm512_and_si512(_mm512_loadu_si512(Levels + size_t(i) * 4), byte);
        above = bounded = _mm512_test_epi32_mask(m, m);
        unit = Whole ? _mm512_cmpeq_epi32_mask(m, byte) : __mmask16(0);
        return _mm512_mul_ps(_mm512_cvtepi32_ps(m), Scale);
    }
    __attribute__((target(ORMOLITE_AVX512))) __m512d Doubles(int32_t i) const noexcept {
        const __m512i m = _mm512_and_si512(_mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Levels + size_t(i) * 4))),
                                           _mm512_set1_epi64(0xFF));
        return _mm512_mul_pd(Avx512Unit8(m), _mm512_set1_pd(Opacity));
    }
    double At(int32_t i) const noexcept { return (double(Levels[size_t(i) * 4]) / 255) * Opacity; }
    static constexpr bool IsHalf() noexcept { return false; }
    static constexpr bool IsConstant() noexcept { return false; }
};

// How opaque samples at coverage 0.5 are settled: by packing the channels that land on halves
// (HalfOpaqueRun, with byte compression) or by the kept bits (HalfCoverage).
enum class HalfWay { Packed, Kept };

template <class Coverage>
__attribute__((target(ORMOLITE_AVX512))) void NormalCoverageAvx512(uint8_t* target, const uint8_t* samples,
                                                                   const Coverage& coverage, int32_t n, bool lower,
                                                                   HalfWay halfWay) noexcept {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512 one = _mm512_set1_ps(1.0f), unitScale = _mm512_set1_ps(1.0f / 255.0f);
    // Where the floats leave most pixels unsettled (an opaque layer at opacity 0.5 lands on halves over
    // most targets), the doubles take every pixel of the next blocks at once, without the floats' pass
    // first; both give the reference's bytes, so the choice changes no byte. The floats are tried again
    // every kExactBlocks blocks.
    constexpr int kExactBlocks = 16;
    int exactBlocks = 0;
    // Opaque samples at coverage 0.5 by HalfCoverage's answers.
    const bool packedHalves = coverage.IsHalf() && halfWay == HalfWay::Packed;
    const HalfCoverageTables* halves = coverage.IsHalf() && !packedHalves ? &HalfCoverage() : nullptr;
    // Opaque samples over clear targets at one coverage for the row, by ClearTarget's bytes.
    static const bool permutes = HasBytePermutes();
    const bool clearRuns = permutes && coverage.IsConstant();
    const ClearTargetTable* clearTarget = nullptr;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i s = _mm512_loadu_si512(samples + size_t(i) * 4);
        const __m512i sa = _mm512_srli_epi32(s, 24);
        const __mmask16 someAlpha = _mm512_test_epi32_mask(sa, sa);
        // Sixteen clear samples change nothing.
        if (someAlpha == 0) continue;
        uint8_t* dp = target + size_t(i) * 4;
        const __m512i d = _mm512_loadu_si512(dp);
        const __m512i ta = _mm512_srli_epi32(d, 24);
        if (lower) {
            __m512i spread = _mm512_or_si512(sa, _mm512_slli_epi32(sa, 8));
            spread = _mm512_or_si512(spread, _mm512_slli_epi32(spread, 16));
            s = _mm512_min_epu8(s, spread);
        }
        __mmask16 above, bounded, unit;
        const __m512 kf = coverage.Floats(i, above, bounded, unit);
        const __mmask16 drawn = someAlpha & above;
        if ((packedHalves || halves || clearRuns) &&
            __mmask16(_mm512_cmpeq_epi32_mask(sa, byte) | ~someAlpha) == 0xFFFF) {
            // Every sample opaque or clear.
            if (packedHalves) {
                i = HalfOpaqueRun(target, samples, i, n) - 16;  // the loop steps to where it stopped
                continue;
            }
            if (halves) {
                _mm512_storeu_si512(dp, Avx512HalfOpaque16(s, d, drawn, *halves));
                continue;
            }
            if (!_mm512_test_epi32_mask(ta, ta)) {
                if (!clearTarget) clearTarget = &ClearTarget(coverage.At(0));
                const int32_t next = OpaqueOverClearRun(target, samples, i, n, *clearTarget);
                if (next > i) {
                    i = next - 16;  // the loop steps to `next`
                    continue;
                }
            }
        }
        if (exactBlocks > 0) {
            --exactBlocks;
            // An opaque sample at coverage exactly 1 is copied, as in CompositeAs; lanes not drawn keep
            // their target there too.
            const __mmask16 copyExact = _mm512_cmpeq_epi32_mask(sa, byte) & unit;
            for (int h = 0; h < 2; ++h) {
                const __mmask8 half = __mmask8(uint32_t(drawn & ~copyExact) >> (8 * h));
                const __mmask8 copies = __mmask8(uint32_t(drawn & copyExact) >> (8 * h));
                if ((half | copies) == 0) continue;
                const __m256i sh = h ? _mm512_extracti64x4_epi64(s, 1) : _mm512_castsi512_si256(s);
                const __m256i dh = h ? _mm512_extracti64x4_epi64(d, 1) : _mm512_castsi512_si256(d);
                __m256i out = _mm256_mask_mov_epi32(dh, copies, sh);
                if (half != 0) out = _mm256_mask_mov_epi32(out, half, Avx512ExactNormal8(sh, dh, coverage.Doubles(i + 8 * h)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 32 * h), out);
            }
            continue;
        }
        const __m512 sak = _mm512_mul_ps(_mm512_cvtepi32_ps(sa), kf);
        const __m512 rest = _mm512_sub_ps(one, _mm512_mul_ps(sak, unitScale));
        __mmask16 ambiguous = 0;
        const __m512i a8 = Avx512RoundOrFlag(_mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(ta), rest), sak), ambiguous);
        const __mmask16 backdrop = _mm512_test_epi32_mask(ta, ta);  // t counts as 0 where ta = 0
        __m512i result = _mm512_slli_epi32(a8, 24);
        for (int c = 0; c < 3; ++c) {
            const __m512 sc = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(s, 8 * c), byte));
            const __m512 tc = _mm512_cvtepi32_ps(_mm512_maskz_and_epi32(backdrop, _mm512_srli_epi32(d, 8 * c), byte));
            const __m512i c8 = _mm512_min_epi32(
                Avx512RoundOrFlag(_mm512_add_ps(_mm512_mul_ps(sc, kf), _mm512_mul_ps(tc, rest)), ambiguous), a8);
            result = _mm512_or_si512(result, _mm512_slli_epi32(c8, 8 * c));
        }
        const __mmask16 copyExact = _mm512_cmpeq_epi32_mask(sa, byte) & unit;
        result = _mm512_mask_mov_epi32(result, copyExact, s);
        _mm512_storeu_si512(dp, _mm512_mask_mov_epi32(d, drawn, result));
        // Pixels the floats cannot settle go through the reference's doubles from their old bytes.
        const __mmask16 again = drawn & ~copyExact & (ambiguous | ~bounded);
        if (again == 0) continue;
        if (__builtin_popcount(uint32_t(again)) >= 12) exactBlocks = kExactBlocks - 1;
        for (int h = 0; h < 2; ++h) {
            const __mmask8 half = __mmask8(uint32_t(again) >> (8 * h));
            if (half == 0) continue;
            const __m512d kh = coverage.Doubles(i + 8 * h);
            const __m256i sh = h ? _mm512_extracti64x4_epi64(s, 1) : _mm512_castsi512_si256(s);
            const __m256i dh = h ? _mm512_extracti64x4_epi64(d, 1) : _mm512_castsi512_si256(d);
            __m256i* out = reinterpret_cast<__m256i*>(dp + 32 * h);
            _mm256_storeu_si256(out, _mm256_mask_mov_epi32(_mm256_loadu_si256(out), half, Avx512ExactNormal8(sh, dh, kh)));
        }
    }
    // The tail's per-pixel composite may run as SSE code out of line: the upper halves left dirty would
    // slow it and every later SSE instruction of the thread (the compiler does not always clear them
    // before such a call).
    _mm256_zeroupper();
    for (; i < n; ++i)
        CompositeOne<LayerBlendMode::Normal>(target + size_t(i) * 4, samples + size_t(i) * 4, coverage.At(i), lower);
}

__attribute__((target(ORMOLITE_AVX512))) void NormalCoverageAvx512Float(uint8_t* target, const uint8_t* samples,
                                                                        const double* k, double constK, int32_t n,
                                                                        bool lower) noexcept {
    static const HalfWay way = HasBytePacking() ? HalfWay::Packed : HalfWay::Kept;
    NormalCoverageAvx512(target, samples, DoubleCoverage(k, constK), n, lower, way);
}

// The same with the kept bits at coverage 0.5 on processors that would pack: the proof and the tests run
// both ways.
__attribute__((target(ORMOLITE_AVX512))) void NormalCoverageAvx512KeptHalves(uint8_t* target, const uint8_t* samples,
                                                                             const double* k, double constK,
                                                                             int32_t n, bool lower) noexcept {
    NormalCoverageAvx512(target, samples, DoubleCoverage(k, constK), n, lower, HalfWay::Kept);
}

__attribute__((target(ORMOLITE_AVX512))) void NormalMaskedAvx512(uint8_t* target, const uint8_t* samples,
                                                                 const uint8_t* levels, double opacity, int32_t n,
                                                                 bool lower) noexcept {
    NormalCoverageAvx512(target, samples, MaskCoverage(levels, opacity), n, lower, HalfWay::Kept);
}
#pragma GCC diagnostic pop
#endif

#if defined(ORMOLITE_X86_DISPATCH)
// ---- Separable modes, opaque over opaque at full coverage, in integer arithmetic ----
//
// With both alphas 255 and coverage 1, CompositeAs leaves C = B(Cb, Cs) exactly (the first two terms are
// products with 1 - 1 = 0) with Cb = t / 255.0 and Cs = s / 255.0, and every byte is ToByte of B: per
// channel a function of (t, s) alone, the function OpaqueTable holds. Those of the modes below have an
// integer form: each 255 B is within a few ulps of a rational whose distance from a rounding half is at
// least 1 / 510 (x / 255 never ends in one half for an integer x), so its byte is that rational rounded:
//   Multiply    t s / 255                              -> DivideBy255(t s)
//   Screen      t + s - t s / 255                      -> t + s - DivideBy255(t s)
//   Overlay     t <= 127 (t / 255.0 <= 0.5): 2 t s / 255 -> DivideBy255(2 t s)
//               else with u = 2 t - 255: u + s - u s / 255 -> u + s - DivideBy255(u s)
//   Darken, Lighten, Difference: min(t, s), max(t, s), |t - s| (dividing by 255.0 keeps the order and
//               the difference of two such doubles is within an ulp of |t - s| / 255)
// The tests compare each with CompositeAs on all 65536 (t, s) pairs.
constexpr bool HasOpaqueForm(LayerBlendMode m) {
    return m == LayerBlendMode::Multiply || m == LayerBlendMode::Screen || m == LayerBlendMode::Overlay ||
           m == LayerBlendMode::Darken || m == LayerBlendMode::Lighten || m == LayerBlendMode::Difference;
}

// DivideBy255 in 16-bit lanes (x <= 65025).
__attribute__((target("avx2"))) inline __m256i Avx2DivideBy255(__m256i x) noexcept {
    const __m256i u = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(u, _mm256_srli_epi16(u, 8)), 8);
}

// The mode's function on 16 channels held in 16-bit lanes (t, s <= 255).
template <LayerBlendMode Mode>
__attribute__((target("avx2"))) inline __m256i Avx2OpaqueBlend16(__m256i t, __m256i s) noexcept {
    if constexpr (Mode == LayerBlendMode::Multiply) {
        return Avx2DivideBy255(_mm256_mullo_epi16(t, s));
    } else if constexpr (Mode == LayerBlendMode::Screen) {
        return _mm256_sub_epi16(_mm256_add_epi16(t, s), Avx2DivideBy255(_mm256_mullo_epi16(t, s)));
    } else {
        static_assert(Mode == LayerBlendMode::Overlay);
        // Lanes of the other branch compute values that are thrown away (their products may wrap).
        const __m256i dark = _mm256_cmpgt_epi16(_mm256_set1_epi16(128), t);  // t <= 127
        const __m256i low = Avx2DivideBy255(_mm256_mullo_epi16(_mm256_add_epi16(t, t), s));
        const __m256i u = _mm256_sub_epi16(_mm256_add_epi16(t, t), _mm256_set1_epi16(255));
        const __m256i high = _mm256_sub_epi16(_mm256_add_epi16(u, s), Avx2DivideBy255(_mm256_mullo_epi16(u, s)));
        return _mm256_blendv_epi8(high, low, dark);
    }
}

// Eight opaque samples over eight opaque targets; the alphas stay 255.
template <LayerBlendMode Mode>
__attribute__((target("avx2"))) inline __m256i Avx2OpaqueBlend8(__m256i d, __m256i s) noexcept {
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    __m256i v;
    if constexpr (Mode == LayerBlendMode::Darken) {
        v = _mm256_min_epu8(d, s);
    } else if constexpr (Mode == LayerBlendMode::Lighten) {
        v = _mm256_max_epu8(d, s);
    } else if constexpr (Mode == LayerBlendMode::Difference) {
        v = _mm256_or_si256(_mm256_subs_epu8(d, s), _mm256_subs_epu8(s, d));
    } else {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = Avx2OpaqueBlend16<Mode>(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i hi = Avx2OpaqueBlend16<Mode>(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        v = _mm256_packus_epi16(lo, hi);
    }
    return _mm256_or_si256(v, opaque);
}

// A separable mode at coverage 1: eight pixels at a time by the integer form where all eight samples and
// targets are opaque (lowering changes no opaque sample), the per-pixel loop elsewhere.
template <LayerBlendMode Mode>
void CompositeLoop(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n, bool lower);

template <LayerBlendMode Mode>
__attribute__((target("avx2"))) void SeparableOpaqueAvx2(uint8_t* target, const uint8_t* samples, int32_t n,
                                                         bool lower) noexcept {
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + size_t(i) * 4));
        __m256i* dp = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
        const __m256i d = _mm256_loadu_si256(dp);
        const __m256i both = _mm256_and_si256(_mm256_and_si256(s, d), opaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(both, opaque)) == -1) {
            _mm256_storeu_si256(dp, Avx2OpaqueBlend8<Mode>(d, s));
            continue;
        }
        _mm256_zeroupper();  // the per-pixel loop runs as SSE code out of line
        CompositeLoop<Mode>(target + size_t(i) * 4, samples + size_t(i) * 4, nullptr, 1.0, 8, lower);
    }
    _mm256_zeroupper();
    if (i < n) CompositeLoop<Mode>(target + size_t(i) * 4, samples + size_t(i) * 4, nullptr, 1.0, n - i, lower);
}
#endif

#if defined(ORMOLITE_X86_DISPATCH)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// ---- Multiply, Screen and Overlay over an opaque target, any sample alpha and coverage, in floats ----
//
// Over an opaque target (ab = 1) CompositeAs's colour is C = ((Cs as) 0 + (Cb 1)(1 - as)) + (B as) 1, whose
// first product is a zero, so C = Cb (1 - as) + B as, and the alpha is ToByte((1 - as) + as) = 255 for
// 0 < as <= 1. In exact arithmetic Cs as = (s / sa)(sa k / 255) = s k / 255 and Cb = t / 255, so with
// as = sa k / 255 and K = k / 255, 255 C = t (1 - as) + P where P = 255 B as is
//   Multiply  t s K
//   Screen    t sa K + s k - t s K
//   Overlay   t <= 127 (Cb <= 0.5): 2 t s K;  else with u = 2 t - 255: u sa K + s k - u s K
// with no division left. The reference's doubles lie within about 1e-10 of these; floats reach them
// within 3e-4 (values below 1024, a handful of roundings of at most 3e-5 each, k rounded to a float
// moving them by at most 1024 x 6e-8), so a byte is x + 0.5 truncated unless x lies within 1e-3 of a
// half. Those pixels, the pixels over a target that is not opaque, and every pixel whose coverage lies
// outside [1e-30, 1] take the per-pixel loop; a clear sample or a coverage not above 0 keeps its target.
constexpr bool HasOverOpaqueForm(LayerBlendMode m) {
    return m == LayerBlendMode::Multiply || m == LayerBlendMode::Screen || m == LayerBlendMode::Overlay;
}

// OpaqueOverOpaque on eight pixels in doubles: the same operations in the same order on the same doubles
// (the unit values by Avx512Unit8, the blend function as Blending::Channel writes it), so the same bytes.
// The pixels the floats cannot settle are mostly these (a layer's opaque middle at an opacity such as 0.5
// or 0.75 lands on halves over many targets), and here they need no table and no per-pixel loop.
template <LayerBlendMode Mode>
__attribute__((target(ORMOLITE_AVX512))) inline __m256i Avx512OpaqueOverOpaque8(__m256i s8, __m256i d8,
                                                                               __m512d k) noexcept {
    const __m512i s = _mm512_cvtepu32_epi64(s8), d = _mm512_cvtepu32_epi64(d8);
    const __m512i byte = _mm512_set1_epi64(0xFF);
    const __m512d one = _mm512_set1_pd(1.0), d255 = _mm512_set1_pd(255.0);
    const __m512d rest = _mm512_sub_pd(one, k);
    const __m256i a8 = Avx512ScaledToByte8(_mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(one, rest), k), d255));
    __m256i out = _mm256_slli_epi32(a8, 24);
    for (int c = 0; c < 3; ++c) {
        const __m512d cb = Avx512Unit8(_mm512_and_si512(_mm512_srli_epi64(d, 8 * c), byte));
        const __m512d cs = Avx512Unit8(_mm512_and_si512(_mm512_srli_epi64(s, 8 * c), byte));
        __m512d b;
        if constexpr (Mode == LayerBlendMode::Multiply) {
            b = _mm512_mul_pd(cb, cs);
        } else if constexpr (Mode == LayerBlendMode::Screen) {
            b = _mm512_sub_pd(_mm512_add_pd(cb, cs), _mm512_mul_pd(cs, cb));
        } else {
            static_assert(Mode == LayerBlendMode::Overlay);
            // HardLight(cs, cb): cs (cb + cb) where cb <= 0.5, else (t + cs) - t cs with t = (cb + cb) - 1.
            const __m512d twice = _mm512_add_pd(cb, cb);
            const __m512d t = _mm512_sub_pd(twice, one);
            const __m512d light = _mm512_sub_pd(_mm512_add_pd(t, cs), _mm512_mul_pd(t, cs));
            b = _mm512_mask_mov_pd(light, _mm512_cmp_pd_mask(cb, _mm512_set1_pd(0.5), _CMP_LE_OQ), _mm512_mul_pd(cs, twice));
        }
        const __m512d v = _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(cb, rest), _mm512_mul_pd(b, k)), d255);
        out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_min_epi32(Avx512ScaledToByte8(v), a8), 8 * c));
    }
    return out;
}

// How many pixels of a block the floats must be able to settle (drawn over an opaque target within the
// bounded coverages) before SeparableOverOpaqueAvx512 works the block in lanes. Below it the block joins a
// run that the per-pixel loop takes whole: a float pass that settles a few pixels costs more than it
// saves, and so does calling the loop block by block (on layers over targets with little opaque, both
// made the wide path slower than the loop it replaced).
constexpr int kLeastSettledOfSixteen = 4;

// Whether SeparableOverOpaqueAvx512 works the sixteen pixels at s and d in lanes: all opaque on both sides
// at coverage 1 (the integer form), or at least `least` of them drawn over an opaque target within the
// bounded coverages (k: the block's coverages, or null for the row's constant one and its lane masks).
// The kernel asks it only of the blocks after one it hands to the loop, to see how far the run goes; a
// block it works itself is judged from the masks it needs anyway.
__attribute__((target(ORMOLITE_AVX512))) inline bool WorthLanes(const uint8_t* s, const uint8_t* d, const double* k,
                                                                __mmask16 constAbove, __mmask16 constBounded,
                                                                bool unitRow, int least) noexcept {
    const __m512i opaque = _mm512_set1_epi32(int32_t(0xFF000000u));
    const __m512i sv = _mm512_loadu_si512(s), dv = _mm512_loadu_si512(d);
    const __mmask16 targetOpaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(dv, opaque), opaque);
    if (unitRow && (targetOpaque & _mm512_cmpeq_epi32_mask(_mm512_and_si512(sv, opaque), opaque)) == 0xFFFF) return true;
    __mmask16 above = constAbove, bounded = constBounded, unit = 0;
    if (k) Avx512Coverage16(k, 0, above, bounded, unit);
    const __mmask16 settled = _mm512_test_epi32_mask(sv, opaque) & above & bounded & targetOpaque;
    return __builtin_popcount(uint32_t(settled)) >= least;
}

template <LayerBlendMode Mode>
__attribute__((target(ORMOLITE_AVX512))) void SeparableOverOpaqueAvx512(uint8_t* target, const uint8_t* samples,
                                                                        const double* k, double constK, int32_t n,
                                                                        bool lower) noexcept {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512 one = _mm512_set1_ps(1.0f), unitScale = _mm512_set1_ps(1.0f / 255.0f);
    __mmask16 constAbove = 0, constBounded = 0, constUnit = 0;
    const __m512 constKf = k ? _mm512_setzero_ps() : Avx512Coverage16(nullptr, constK, constAbove, constBounded, constUnit);
    // At coverage 1, sixteen opaque samples over sixteen opaque targets take the integer form.
    const bool unitRow = !k && constK == 1;
    const __m512i opaque = _mm512_set1_epi32(int32_t(0xFF000000u));
    auto worth = [&](int32_t j) {
        return WorthLanes(samples + size_t(j) * 4, target + size_t(j) * 4, k ? k + j : nullptr, constAbove, constBounded,
                          unitRow, kLeastSettledOfSixteen);
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i s = _mm512_loadu_si512(samples + size_t(i) * 4);
        const __m512i sa = _mm512_srli_epi32(s, 24);
        const __mmask16 someAlpha = _mm512_test_epi32_mask(sa, sa);
        uint8_t* dp = target + size_t(i) * 4;
        const __m512i d = _mm512_loadu_si512(dp);
        if (unitRow && _mm512_cmpeq_epi32_mask(_mm512_and_si512(_mm512_and_si512(s, d), opaque), opaque) == 0xFFFF) {
            const __m256i lo = Avx2OpaqueBlend8<Mode>(_mm512_castsi512_si256(d), _mm512_castsi512_si256(s));
            const __m256i hi = Avx2OpaqueBlend8<Mode>(_mm512_extracti64x4_epi64(d, 1), _mm512_extracti64x4_epi64(s, 1));
            _mm512_storeu_si512(dp, _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
            continue;
        }
        __mmask16 above = constAbove, bounded = constBounded, unit = constUnit;
        const __m512 kf = k ? Avx512Coverage16(k + i, constK, above, bounded, unit) : constKf;
        const __mmask16 drawn = someAlpha & above;
        const __mmask16 settled = drawn & bounded & _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(d, 24), byte);
        if (__builtin_popcount(uint32_t(settled)) < kLeastSettledOfSixteen) {
            // This block and the next ones not worth the lanes go to the per-pixel loop in one run (out of
            // line, as SSE code: the upper halves are cleared first).
            int32_t j = i + 16;
            while (j + 16 <= n && !worth(j)) j += 16;
            _mm256_zeroupper();
            CompositeLoop<Mode>(dp, samples + size_t(i) * 4, k ? k + i : nullptr, constK, j - i, lower);
            i = j - 16;  // the loop steps to j
            continue;
        }
        if (lower) {
            // (alpha stays as it was, so the masks above hold for the lowered samples)
            __m512i spread = _mm512_or_si512(sa, _mm512_slli_epi32(sa, 8));
            spread = _mm512_or_si512(spread, _mm512_slli_epi32(spread, 16));
            s = _mm512_min_epu8(s, spread);
        }
        const __m512 sak = _mm512_mul_ps(_mm512_cvtepi32_ps(sa), kf);
        const __m512 rest = _mm512_sub_ps(one, _mm512_mul_ps(sak, unitScale));
        const __m512 kUnit = _mm512_mul_ps(kf, unitScale);
        __mmask16 ambiguous = 0;
        __m512i result = _mm512_slli_epi32(byte, 24);
        for (int c = 0; c < 3; ++c) {
            const __m512i t32 = _mm512_and_si512(_mm512_srli_epi32(d, 8 * c), byte);
            const __m512 sc = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(s, 8 * c), byte));
            const __m512 tc = _mm512_cvtepi32_ps(t32);
            __m512 p;
            if constexpr (Mode == LayerBlendMode::Multiply) {
                p = _mm512_mul_ps(_mm512_mul_ps(tc, sc), kUnit);
            } else if constexpr (Mode == LayerBlendMode::Screen) {
                p = _mm512_sub_ps(_mm512_add_ps(_mm512_mul_ps(tc, _mm512_mul_ps(sak, unitScale)), _mm512_mul_ps(sc, kf)),
                                  _mm512_mul_ps(_mm512_mul_ps(tc, sc), kUnit));
            } else {
                const __mmask16 dark = _mm512_cmple_epi32_mask(t32, _mm512_set1_epi32(127));
                const __m512 u = _mm512_sub_ps(_mm512_add_ps(tc, tc), _mm512_set1_ps(255.0f));
                const __m512 light = _mm512_sub_ps(_mm512_add_ps(_mm512_mul_ps(u, _mm512_mul_ps(sak, unitScale)), _mm512_mul_ps(sc, kf)),
                                                   _mm512_mul_ps(_mm512_mul_ps(u, sc), kUnit));
                const __m512 darkP = _mm512_mul_ps(_mm512_mul_ps(_mm512_add_ps(tc, tc), sc), kUnit);
                p = _mm512_mask_mov_ps(light, dark, darkP);
            }
            const __m512i c8 = Avx512RoundOrFlag(_mm512_add_ps(_mm512_mul_ps(tc, rest), p), ambiguous);
            result = _mm512_or_si512(result, _mm512_slli_epi32(c8, 8 * c));
        }
        const __mmask16 done = settled & ~ambiguous;
        _mm512_storeu_si512(dp, _mm512_mask_mov_epi32(d, done, result));
        // Opaque samples over opaque targets below coverage 1 (or above it) by OpaqueOverOpaque's doubles,
        // from their old bytes (which the store left in place), as the per-pixel loop would.
        const __mmask16 closed = drawn & ~done & ~unit & _mm512_cmpeq_epi32_mask(sa, byte) &
                                 _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(d, 24), byte);
        for (int h = 0; h < 2 && closed != 0; ++h) {
            const __mmask8 half = __mmask8(uint32_t(closed) >> (8 * h));
            if (half == 0) continue;
            const __m512d kh = k ? _mm512_loadu_pd(k + i + 8 * h) : _mm512_set1_pd(constK);
            const __m256i sh = h ? _mm512_extracti64x4_epi64(s, 1) : _mm512_castsi512_si256(s);
            const __m256i dh = h ? _mm512_extracti64x4_epi64(d, 1) : _mm512_castsi512_si256(d);
            __m256i* out = reinterpret_cast<__m256i*>(dp + 32 * h);
            _mm256_storeu_si256(out, _mm256_mask_mov_epi32(_mm256_loadu_si256(out), half, Avx512OpaqueOverOpaque8<Mode>(sh, dh, kh)));
        }
        // The rest of the drawn pixels by the per-pixel loop, run by run, from their old bytes (which the
        // store left in place). It runs as SSE code out of line: the upper halves are cleared first, as
        // the compiler does not always.
        uint32_t left = uint32_t(drawn & ~done & ~closed);
        if (left != 0) _mm256_zeroupper();
        while (left != 0) {
            const int first = __builtin_ctz(left);
            const int count = __builtin_ctz(~(left >> first));
            const int32_t j = i + first;
            CompositeLoop<Mode>(target + size_t(j) * 4, samples + size_t(j) * 4, k ? k + j : nullptr, constK, count, lower);
            left &= ~(((1u << count) - 1) << first);
        }
    }
    _mm256_zeroupper();
    if (i < n) CompositeLoop<Mode>(target + size_t(i) * 4, samples + size_t(i) * 4, k ? k + i : nullptr, constK, n - i, lower);
}
#pragma GCC diagnostic pop
#endif

// Normal below full coverage one pixel at a time: TabledComposite, with the shortcuts CompositeSpan takes
// for opaque samples and unit coverage (each proven equal to it).
void NormalCoverageScalar(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n,
                          bool lower) noexcept;

struct RowPath {
    NormalRowPath Path;
    bool (*Available)();
};

const RowPath kRowPaths[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {{"avx512", &NormalRowAvx512}, [] { return bool(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")); }},
    {{"avx2", &NormalRowAvx2}, [] { return bool(__builtin_cpu_supports("avx2")); }},
#endif
#if defined(__SSE2__)
    {{"sse2", &NormalRowSse2}, [] { return true; }},
#endif
    {{"scalar", &NormalRowScalarAll}, [] { return true; }},
};

// The widest path the processor runs, chosen once.
NormalRowPath Widest() noexcept {
    for (const RowPath& path : kRowPaths)
        if (path.Available()) return path.Path;
    return kRowPaths[std::size(kRowPaths) - 1].Path;
}

// The per-pixel loop of every mode: TabledComposite, with shortcuts for opaque samples and unit coverage
// (each proven equal to it above).
template <LayerBlendMode Mode>
void CompositeLoop(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n, bool lower) {
    constexpr bool separable = IsSeparable(Mode);
    constexpr bool perChannel = separable || Mode == LayerBlendMode::Normal;
    [[maybe_unused]] const uint8_t* table = nullptr;
    if constexpr (separable) table = OpaqueTable<Mode>();

    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* s = samples + size_t(i) * 4;
        const uint8_t sa = s[3];
        if (sa == 0) continue;
        const double kk = k ? k[i] : constK;
        if (!(kk > 0)) continue;
        uint8_t* d = target + size_t(i) * 4;
        if constexpr (perChannel) {
            if (sa == 255) {
                const uint8_t ta = d[3];
                if (kk == 1) {
                    if constexpr (Mode == LayerBlendMode::Normal) {
                        std::memcpy(d, s, 4);
                        continue;
                    } else {
                        if (ta == 255) {
                            d[0] = table[size_t(d[0]) * 256 + s[0]];
                            d[1] = table[size_t(d[1]) * 256 + s[1]];
                            d[2] = table[size_t(d[2]) * 256 + s[2]];
                            continue;
                        }
                        if (ta == 0) {
                            // Over nothing every separable mode gives the source.
                            std::memcpy(d, s, 4);
                            continue;
                        }
                    }
                } else if (ta == 255) {
                    OpaqueOverOpaque<Mode>(d, s, kk);
                    continue;
                } else if (ta == 0) {
                    OpaqueOverNothing(d, s, kk);
                    continue;
                }
            }
        }
        if constexpr (Mode == LayerBlendMode::Normal) {
            if (kk == 1) {
                NormalOne(d, s, lower);
                continue;
            }
        }
        CompositeOne<Mode>(d, s, kk, lower);
    }
}

void NormalCoverageScalar(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n,
                          bool lower) noexcept {
    CompositeLoop<LayerBlendMode::Normal>(target, samples, k, constK, n, lower);
}

const SpanPath kCoveragePaths[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {"avx512-float", &NormalCoverageAvx512Float},
    {"avx512-float-kept-halves", &NormalCoverageAvx512KeptHalves},
    {"avx2-float", &NormalCoverageAvx2Float},
#endif
    {"scalar", &NormalCoverageScalar},
};

bool Runs(const SpanPath& path) {
#if defined(ORMOLITE_X86_DISPATCH)
    if (path.Function == &NormalCoverageAvx2Float) return __builtin_cpu_supports("avx2");
    if (path.Function == &NormalCoverageAvx512Float) return HasAvx512();
    // Only where it differs from avx512-float.
    if (path.Function == &NormalCoverageAvx512KeptHalves) return HasBytePacking();
#endif
    return path.Function != nullptr;
}

template <LayerBlendMode Mode>
void CompositeSpan(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n, bool lower) {
    if constexpr (Mode == LayerBlendMode::Normal) {
        if (!k && constK == 1) {
            NormalRow(target, samples, n, lower);
            return;
        }
        static const SpanFunction coverage = NormalCoveragePaths().front().Function;
        coverage(target, samples, k, constK, n, lower);
        return;
    }
#if defined(ORMOLITE_X86_DISPATCH)
    if constexpr (HasOverOpaqueForm(Mode)) {
        static const bool wide = HasAvx512();
        if (wide) {
            SeparableOverOpaqueAvx512<Mode>(target, samples, k, constK, n, lower);
            return;
        }
    }
    if constexpr (HasOpaqueForm(Mode)) {
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (!k && constK == 1 && avx2) {
            SeparableOpaqueAvx2<Mode>(target, samples, n, lower);
            return;
        }
    }
#endif
    CompositeLoop<Mode>(target, samples, k, constK, n, lower);
}

}  // namespace

void NormalRow(uint8_t* target, const uint8_t* samples, int32_t n, bool lower) noexcept {
    static const NormalRowPath widest = Widest();
    widest.Function(target, samples, n, lower);
}

std::vector<NormalRowPath> NormalRowPaths() {
    std::vector<NormalRowPath> paths;
    for (const RowPath& path : kRowPaths)
        if (path.Available()) paths.push_back(path.Path);
    return paths;
}

std::vector<SpanPath> NormalCoveragePaths() {
    std::vector<SpanPath> paths;
    for (const SpanPath& path : kCoveragePaths)
        if (Runs(path)) paths.push_back(path);
    return paths;
}

std::vector<SpanPath> SeparablePaths(LayerBlendMode mode) {
    return Blending::WithMode(mode, [](auto m) {
        constexpr LayerBlendMode Mode = decltype(m)::value;
        std::vector<SpanPath> paths;
#if defined(ORMOLITE_X86_DISPATCH)
        if constexpr (HasOverOpaqueForm(Mode)) {
            if (HasAvx512())
                paths.push_back({"avx512-float", [](uint8_t* target, const uint8_t* samples, const double* k, double constK,
                                                    int32_t n, bool lower) noexcept {
                                     SeparableOverOpaqueAvx512<Mode>(target, samples, k, constK, n, lower);
                                 }});
        }
#endif
        paths.push_back({"loop", [](uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n,
                                    bool lower) noexcept { CompositeLoop<Mode>(target, samples, k, constK, n, lower); }});
        return paths;
    });
}

MaskedSpanFunction MaskedSpanFor(LayerBlendMode mode, double opacity) {
#if defined(ORMOLITE_X86_DISPATCH)
    static const bool wide = HasAvx512();
    if (wide && mode == LayerBlendMode::Normal && opacity >= kLeastMaskedOpacity && opacity <= 1)
        return &NormalMaskedAvx512;
#endif
    (void)mode;
    (void)opacity;
    return nullptr;
}

SpanFunction SpanFor(LayerBlendMode mode) {
    return Blending::WithMode(mode, [](auto m) -> SpanFunction { return &CompositeSpan<decltype(m)::value>; });
}

}  // namespace ormolite::SoftwareComposite
