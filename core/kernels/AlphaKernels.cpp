#include "core/kernels/AlphaKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ormolite::PixelKernels {

void ExtractAlpha(const uint8_t* pixels, uint64_t stride, uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride;
        uint8_t* out = plane + y * planeStride;
        for (uint64_t x = 0; x < width; ++x) out[x] = p[x * 4 + 3];
    }
}

void RestoreAlpha(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        const uint8_t* in = plane + y * planeStride;
        uint64_t x = 0;
#if defined(__SSE2__)
        // Four pixels in 16-bit lanes: v a + 127 is at most 65152, and (u * 0x8081) >> 23 is u / 255 for
        // every u below 65536 (checked for every byte pair by the tests), so each byte is PremultiplyByte's.
        const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(127);
        const __m128i divide = _mm_set1_epi16(int16_t(0x8081)), colour = _mm_set1_epi32(0x00FFFFFF);
        for (; x + 4 <= width; x += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(p + x * 4);
            const __m128i px = _mm_loadu_si128(at);
            uint32_t four;
            std::memcpy(&four, in + x, 4);
            __m128i a = _mm_cvtsi32_si128(int32_t(four));
            a = _mm_unpacklo_epi8(a, a);
            a = _mm_unpacklo_epi16(a, a);  // each pixel's plane value in its four bytes
            auto half = [&](__m128i v16, __m128i a16) {
                const __m128i u = _mm_add_epi16(_mm_mullo_epi16(v16, a16), round);
                return _mm_srli_epi16(_mm_mulhi_epu16(u, divide), 7);
            };
            const __m128i lo = half(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi8(a, zero));
            const __m128i hi = half(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi8(a, zero));
            const __m128i v = _mm_packus_epi16(lo, hi);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(colour, v), _mm_andnot_si128(colour, a)));
        }
#endif
        for (; x < width; ++x) {
            uint8_t* q = p + x * 4;
            const uint32_t a = in[x];
            q[0] = PremultiplyByte(q[0], a);
            q[1] = PremultiplyByte(q[1], a);
            q[2] = PremultiplyByte(q[2], a);
            q[3] = uint8_t(a);
        }
    }
}

namespace {

// ceil(2^32 / a): UnpremultiplyByte's quotient (c 255 + a / 2) / a as a product. The dividend n is at
// most 255 * 255 + 127 = 65152, the multiplier exceeds 2^32 / a by less than 1, so the product exceeds
// n / a by less than 65152 / 2^32 < 1 / 255 <= 1 / a; n / a lies at least 1 / a below the next whole
// number when it is not whole, so the floor is the same.
struct Reciprocals {
    uint64_t Of[256] = {};
    constexpr Reciprocals() {
        for (uint64_t a = 1; a < 256; ++a) Of[a] = ((uint64_t(1) << 32) + a - 1) / a;
    }
};
constexpr Reciprocals kReciprocal;

inline uint8_t Unpremultiplied(uint32_t c, uint64_t reciprocal, uint32_t a) noexcept {
    const uint64_t v = (uint64_t(c * 255 + a / 2) * reciprocal) >> 32;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

void MakeOpaque(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        uint64_t x = 0;
#if defined(__SSE2__)
        // Four pixels in single precision: n = c 255 + a / 2 (at most 65152) and a are exact floats and the
        // quotient is correctly rounded. When n / a is not whole it lies at least 1 / a >= 1 / 255 below
        // the next whole number, far more than a float ulp there (at most 2^-16 below 256; larger quotients
        // are capped at 255), so truncating the rounded quotient gives UnpremultiplyByte's floor; at
        // a = 255 it gives c itself, and a = 0 is black.
        const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
        const __m128 cap = _mm_set1_ps(255.0f), one = _mm_set1_ps(1.0f);
        for (; x + 4 <= width; x += 4, p += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(p);
            const __m128i px = _mm_loadu_si128(at);
            const __m128i a = _mm_srli_epi32(px, 24);
            const __m128 af = _mm_max_ps(_mm_cvtepi32_ps(a), one);  // a = 0 is masked below
            const __m128i half = _mm_srli_epi32(a, 1);
            __m128i out = _mm_set1_epi32(int32_t(0xFF000000u));
            for (int c = 0; c < 3; ++c) {
                const __m128i v = _mm_and_si128(_mm_srli_epi32(px, 8 * c), byte);
                const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), half);
                const __m128i q = _mm_cvttps_epi32(_mm_min_ps(_mm_div_ps(_mm_cvtepi32_ps(n), af), cap));
                out = _mm_or_si128(out, _mm_slli_epi32(q, 8 * c));
            }
            const __m128i clear = _mm_cmpeq_epi32(a, zero);
            _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(clear, out),
                                              _mm_and_si128(clear, _mm_set1_epi32(int32_t(0xFF000000u)))));
        }
#endif
        for (; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 255) continue;
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                const uint64_t r = kReciprocal.Of[a];
                p[0] = Unpremultiplied(p[0], r, a);
                p[1] = Unpremultiplied(p[1], r, a);
                p[2] = Unpremultiplied(p[2], r, a);
            }
            p[3] = 255;
        }
    }
}

void OpaqueBounds(const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, uint64_t bounds[4]) noexcept {
    uint64_t left = width, top = height, right = 0, bottom = 0;
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * stride;
        uint64_t j = 0;
        while (j < width && row[j * 4 + 3] == 0) ++j;
        if (j == width) continue;
        uint64_t k = width;
        while (row[(k - 1) * 4 + 3] == 0) --k;
        if (j < left) left = j;
        if (y < top) top = y;
        if (k > right) right = k;
        bottom = y + 1;
    }
    if (right == 0) left = top = 0;
    bounds[0] = left;
    bounds[1] = top;
    bounds[2] = right;
    bounds[3] = bottom;
}

}  // namespace ormolite::PixelKernels
