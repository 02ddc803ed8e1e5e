#include "core/kernels/AlphaKernels.h"

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide paths are compiled for the processors that have them and chosen at run time.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__SSE2__)
#define ORMOLITE_X86_DISPATCH 1
#include <immintrin.h>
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

namespace {

// Pixels [x, width) of one row, four at a time then one at a time.
void RestoreAlphaRest(uint8_t* p, const uint8_t* in, uint64_t x, uint64_t width) noexcept {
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

void RestoreAlphaNarrow(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                        uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) RestoreAlphaRest(pixels + y * stride, plane + y * planeStride, 0, width);
}

#if defined(ORMOLITE_X86_DISPATCH)
// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// PremultiplyByte on 32 bytes held in 16-bit lanes, as the SSE2 path does it on eight.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Premultiplied32(__m512i v16, __m512i a16, __m512i round,
                                                                         __m512i divide) noexcept {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(v16, a16), round), divide), 7);
}

// Sixteen pixels a step with RestoreAlphaRest's arithmetic in 16-bit lanes. A clipping group's base is
// mostly wholly covered or wholly clear: under a plane of 255 the colour keeps its bytes (v 255 + 127
// over 255 is v) and only the alpha is set, and under a plane of 0 every byte is 0.
__attribute__((target("avx512f,avx512bw"))) void RestoreAlphaAvx512(uint8_t* pixels, uint64_t stride,
                                                                    const uint8_t* plane, uint64_t planeStride,
                                                                    uint64_t width, uint64_t height) noexcept {
    const __m512i zero = _mm512_setzero_si512(), round = _mm512_set1_epi16(127);
    const __m512i divide = _mm512_set1_epi16(int16_t(0x8081)), alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
    const __m128i full = _mm_set1_epi8(char(0xFF));
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        const uint8_t* in = plane + y * planeStride;
        uint64_t x = 0;
        for (; x + 16 <= width; x += 16) {
            uint8_t* at = p + x * 4;
            const __m128i a8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            const int covered = _mm_movemask_epi8(_mm_cmpeq_epi8(a8, full));
            if (covered == 0xFFFF) {
                const __m512i px = _mm512_loadu_si512(at);
                if (_mm512_cmpneq_epi32_mask(_mm512_and_si512(px, alpha), alpha) != 0)
                    _mm512_storeu_si512(at, _mm512_or_si512(px, alpha));
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_setzero_si128())) == 0xFFFF) {
                _mm512_storeu_si512(at, zero);
                continue;
            }
            const __m512i px = _mm512_loadu_si512(at);
            __m512i a = _mm512_cvtepu8_epi32(a8);
            a = _mm512_or_si512(a, _mm512_slli_epi32(a, 8));
            a = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));  // each pixel's plane value in its four bytes
            const __m512i v = _mm512_packus_epi16(
                Premultiplied32(_mm512_unpacklo_epi8(px, zero), _mm512_unpacklo_epi8(a, zero), round, divide),
                Premultiplied32(_mm512_unpackhi_epi8(px, zero), _mm512_unpackhi_epi8(a, zero), round, divide));
            _mm512_storeu_si512(at, _mm512_or_si512(_mm512_andnot_si512(alpha, v), _mm512_and_si512(alpha, a)));
        }
        // The row's tail runs as SSE code out of line: upper halves left dirty would slow it and every
        // later SSE instruction of the thread, and the compiler does not always clear them.
        _mm256_zeroupper();
        RestoreAlphaRest(p, in, x, width);
    }
}
#pragma GCC diagnostic pop

// PremultiplyByte on 16 bytes held in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Premultiplied16(__m256i v16, __m256i a16, __m256i round,
                                                               __m256i divide) noexcept {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v16, a16), round), divide), 7);
}

// RestoreAlphaAvx512 eight pixels a step, for processors with AVX2 alone. The 256-bit unpacks and packs
// work within 128-bit halves and are paired the same way, so every pixel's bytes come back to its place.
__attribute__((target("avx2"))) void RestoreAlphaAvx2(uint8_t* pixels, uint64_t stride, const uint8_t* plane,
                                                      uint64_t planeStride, uint64_t width, uint64_t height) noexcept {
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(127);
    const __m256i divide = _mm256_set1_epi16(int16_t(0x8081)), alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m128i full = _mm_set1_epi8(char(0xFF));
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        const uint8_t* in = plane + y * planeStride;
        uint64_t x = 0;
        for (; x + 8 <= width; x += 8) {
            __m256i* at = reinterpret_cast<__m256i*>(p + x * 4);
            const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x));
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, full)) & 0xFF) == 0xFF) {
                const __m256i px = _mm256_loadu_si256(at);
                if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) != -1)
                    _mm256_storeu_si256(at, _mm256_or_si256(px, alpha));
                continue;
            }
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_setzero_si128())) & 0xFF) == 0xFF) {
                _mm256_storeu_si256(at, zero);
                continue;
            }
            const __m256i px = _mm256_loadu_si256(at);
            __m256i a = _mm256_cvtepu8_epi32(a8);
            a = _mm256_or_si256(a, _mm256_slli_epi32(a, 8));
            a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));  // each pixel's plane value in its four bytes
            const __m256i v = _mm256_packus_epi16(
                Premultiplied16(_mm256_unpacklo_epi8(px, zero), _mm256_unpacklo_epi8(a, zero), round, divide),
                Premultiplied16(_mm256_unpackhi_epi8(px, zero), _mm256_unpackhi_epi8(a, zero), round, divide));
            _mm256_storeu_si256(at, _mm256_or_si256(_mm256_andnot_si256(alpha, v), _mm256_and_si256(alpha, a)));
        }
        _mm256_zeroupper();  // as before RestoreAlphaAvx512's tail
        RestoreAlphaRest(p, in, x, width);
    }
}
#endif

}  // namespace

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

namespace {

// Pixels [x, width) of one row, four at a time then one at a time.
void MakeOpaqueRest(uint8_t* p, uint64_t x, uint64_t width) noexcept {
    p += x * 4;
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

void MakeOpaqueNarrow(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) MakeOpaqueRest(pixels + y * stride, 0, width);
}

#if defined(ORMOLITE_X86_DISPATCH)
// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen pixels a step with MakeOpaqueRest's arithmetic (a division is correctly rounded however wide).
// Sixteen opaque pixels keep their bytes (c 255 + 127 over 255 is c) and are left alone; sixteen clear
// ones become opaque black without a division.
__attribute__((target("avx512f"))) void MakeOpaqueAvx512(uint8_t* pixels, uint64_t stride, uint64_t width,
                                                         uint64_t height) noexcept {
    const __m512i byte = _mm512_set1_epi32(0xFF), black = _mm512_set1_epi32(int32_t(0xFF000000u));
    const __m512 cap = _mm512_set1_ps(255.0f), one = _mm512_set1_ps(1.0f);
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        uint64_t x = 0;
        for (; x + 16 <= width; x += 16) {
            uint8_t* at = p + x * 4;
            const __m512i px = _mm512_loadu_si512(at);
            const __m512i a = _mm512_srli_epi32(px, 24);
            const __mmask16 opaque = _mm512_cmpeq_epi32_mask(a, byte);
            if (opaque == 0xFFFF) continue;
            const __mmask16 clear = _mm512_cmpeq_epi32_mask(a, _mm512_setzero_si512());
            if (clear == 0xFFFF) {
                _mm512_storeu_si512(at, black);
                continue;
            }
            const __m512 af = _mm512_max_ps(_mm512_cvtepi32_ps(a), one);  // a = 0 is masked below
            const __m512i half = _mm512_srli_epi32(a, 1);
            __m512i out = black;
            for (int c = 0; c < 3; ++c) {
                const __m512i v = _mm512_and_si512(_mm512_srli_epi32(px, 8 * c), byte);
                const __m512i n = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(v, 8), v), half);
                const __m512i q = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_div_ps(_mm512_cvtepi32_ps(n), af), cap));
                out = _mm512_or_si512(out, _mm512_slli_epi32(q, 8 * c));
            }
            _mm512_storeu_si512(at, _mm512_mask_mov_epi32(out, clear, black));
        }
        _mm256_zeroupper();  // as before RestoreAlphaRest
        MakeOpaqueRest(p, x, width);
    }
}
#pragma GCC diagnostic pop

// MakeOpaqueAvx512 eight pixels a step, for processors with AVX2 alone.
__attribute__((target("avx2"))) void MakeOpaqueAvx2(uint8_t* pixels, uint64_t stride, uint64_t width,
                                                    uint64_t height) noexcept {
    const __m256i byte = _mm256_set1_epi32(0xFF), black = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    const __m256 cap = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        uint64_t x = 0;
        for (; x + 8 <= width; x += 8) {
            __m256i* at = reinterpret_cast<__m256i*>(p + x * 4);
            const __m256i px = _mm256_loadu_si256(at);
            const __m256i a = _mm256_srli_epi32(px, 24);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, byte)) == -1) continue;
            const __m256i clear = _mm256_cmpeq_epi32(a, zero);
            if (_mm256_movemask_epi8(clear) == -1) {
                _mm256_storeu_si256(at, black);
                continue;
            }
            const __m256 af = _mm256_max_ps(_mm256_cvtepi32_ps(a), one);  // a = 0 is masked below
            const __m256i half = _mm256_srli_epi32(a, 1);
            __m256i out = black;
            for (int c = 0; c < 3; ++c) {
                const __m256i v = _mm256_and_si256(_mm256_srli_epi32(px, 8 * c), byte);
                const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 8), v), half);
                const __m256i q = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(_mm256_cvtepi32_ps(n), af), cap));
                out = _mm256_or_si256(out, _mm256_slli_epi32(q, 8 * c));
            }
            _mm256_storeu_si256(at, _mm256_blendv_epi8(out, black, clear));
        }
        _mm256_zeroupper();  // as before RestoreAlphaRest
        MakeOpaqueRest(p, x, width);
    }
}
#endif

struct Path {
    AlphaKernelPath Kernels;
    bool (*Available)();
};

const Path kPaths[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {{"avx512", &MakeOpaqueAvx512, &RestoreAlphaAvx512},
     [] { return bool(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")); }},
    {{"avx2", &MakeOpaqueAvx2, &RestoreAlphaAvx2}, [] { return bool(__builtin_cpu_supports("avx2")); }},
#endif
    {{"narrow", &MakeOpaqueNarrow, &RestoreAlphaNarrow}, [] { return true; }},
};

AlphaKernelPath Widest() noexcept {
    for (const Path& path : kPaths)
        if (path.Available()) return path.Kernels;
    return kPaths[std::size(kPaths) - 1].Kernels;
}

}  // namespace

void MakeOpaque(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept {
    static const auto widest = Widest().MakeOpaque;
    widest(pixels, stride, width, height);
}

void RestoreAlpha(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept {
    static const auto widest = Widest().RestoreAlpha;
    widest(pixels, stride, plane, planeStride, width, height);
}

std::vector<AlphaKernelPath> AlphaKernelPaths() {
    std::vector<AlphaKernelPath> paths;
    for (const Path& path : kPaths)
        if (path.Available()) paths.push_back(path.Kernels);
    return paths;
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
