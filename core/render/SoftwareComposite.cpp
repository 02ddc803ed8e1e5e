#include "core/render/SoftwareComposite.h"

#include <array>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/render/Blending.h"

namespace ormolite::SoftwareComposite {

namespace {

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

// True when the alpha bytes of the 8 pixels at p are all 255.
inline bool AllOpaque8(const uint8_t* p) noexcept {
#if defined(__SSE2__)
    const __m128i both = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
#else
    constexpr uint64_t kAlpha = 0xFF000000FF000000ull;
    uint64_t q[4];
    std::memcpy(q, p, 32);
    return (q[0] & q[1] & q[2] & q[3] & kAlpha) == kAlpha;
#endif
}

// One sample through the general arithmetic, its colour first lowered to alpha when asked.
template <LayerBlendMode Mode>
inline void CompositeOne(uint8_t* d, const uint8_t* s, double k, bool lower) noexcept {
    const uint8_t sa = s[3];
    if (lower && (s[0] > sa || s[1] > sa || s[2] > sa)) {
        uint8_t q[4] = {s[0], s[1], s[2], sa};
        LowerToAlpha(q);
        Blending::CompositeAs<Mode>(d, q, k);
    } else {
        Blending::CompositeAs<Mode>(d, s, k);
    }
}

template <LayerBlendMode Mode>
void CompositeSpan(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n, bool lower) {
    constexpr bool separable = IsSeparable(Mode);
    constexpr bool perChannel = separable || Mode == LayerBlendMode::Normal;
    [[maybe_unused]] const uint8_t* table = nullptr;
    if constexpr (separable) table = OpaqueTable<Mode>();

    if constexpr (Mode == LayerBlendMode::Normal) {
        if (!k && constK == 1) {
            // Opaque samples at full coverage are copies: blocks of eight whose alpha bytes are all 255
            // are copied whole, other blocks pixel by pixel.
            int32_t i = 0;
            for (; i + 8 <= n; i += 8) {
                const uint8_t* s = samples + size_t(i) * 4;
                if (AllOpaque8(s)) {
                    std::memcpy(target + size_t(i) * 4, s, 32);
                    continue;
                }
                for (int32_t j = i; j < i + 8; ++j) {
                    const uint8_t* p = samples + size_t(j) * 4;
                    if (p[3] == 255)
                        std::memcpy(target + size_t(j) * 4, p, 4);
                    else if (p[3] != 0)
                        CompositeOne<Mode>(target + size_t(j) * 4, p, 1.0, lower);
                }
            }
            for (; i < n; ++i) {
                const uint8_t* p = samples + size_t(i) * 4;
                if (p[3] == 255)
                    std::memcpy(target + size_t(i) * 4, p, 4);
                else if (p[3] != 0)
                    CompositeOne<Mode>(target + size_t(i) * 4, p, 1.0, lower);
            }
            return;
        }
    }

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
        CompositeOne<Mode>(d, s, kk, lower);
    }
}

}  // namespace

SpanFunction SpanFor(LayerBlendMode mode) {
    return Blending::WithMode(mode, [](auto m) -> SpanFunction { return &CompositeSpan<decltype(m)::value>; });
}

}  // namespace ormolite::SoftwareComposite
