/*
 * Fills rows of per-pixel coverage doubles from a mask's red bytes, either read between mask
 * pixels (bilinear over two mask rows at given columns) or read where they lie, and scales them by
 * an opacity or multiplies them into a coverage already in `k`. Each entry point picks once,
 * through a function-local static, between an AVX-512 path (compiled only for x86-64 under GCC or
 * Clang) and a scalar loop. The vector paths issue the scalar expression's operations on the same
 * doubles in the same order, so every path writes identical values. The two-step API shares the
 * `kRowsPaths` table: `InterpolatedRows` fills `top` and `bottom` once, then `RowLevels` or
 * `RowLevelsTimes` is called for each target row with that row's `fy`.
 */
#include "core/render/SoftwareCoverage.h"

#include <iterator>
#include <string_view>

// The wide path is compiled for the processors that have it and chosen at run time.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__SSE2__)
#define ORMOLITE_X86_DISPATCH 1
#include <immintrin.h>
#endif

namespace ormolite::SoftwareCoverage {

namespace {

// The level of pixel i, (bottom fy + (1 - fy) top) / 255, times the opacity or (PerPixel) times k[i].
template <bool PerPixel>
void LevelsScalar(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1,
                  const double* fx, double fy, double opacity, double* k, int32_t from, int32_t n) noexcept {
    // Starting at `from` lets the AVX-512 path hand over its last fewer-than-eight pixels. Columns
    // are widened to 64 bits before the multiplication by 4, so the byte offset of a large column
    // cannot overflow.
    for (int32_t i = from; i < n; ++i) {
        const int64_t i0 = int64_t(col0[i]) * 4, i1 = int64_t(col1[i]) * 4;
        const double f = fx[i];
        const double top = double(line0[i0]) * (1 - f) + double(line0[i1]) * f;
        const double bottom = double(line1[i0]) * (1 - f) + double(line1[i1]) * f;
        // This operation order is the one every vector path copies. For example, with top 100,
        // bottom 200, fy 0.25 and opacity 0.5: (50 + 75) / 255 ≈ 0.4902, times 0.5 ≈ 0.2451.
        k[i] = ((bottom * fy + (1 - fy) * top) / 255) * (PerPixel ? k[i] : opacity);
    }
}

#if defined(ORMOLITE_X86_DISPATCH)
// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight pixels at a time: the bytes gathered as 32-bit words (the red byte and the three after it, which
// lie within the same pixel), the same operations in the same order on the same doubles (a division is
// correctly rounded however it is issued).
template <bool PerPixel>
__attribute__((target("avx512f,avx512vl"))) void LevelsAvx512(const uint8_t* line0, const uint8_t* line1,
                                                                           const int32_t* col0, const int32_t* col1,
                                                                           const double* fx, double fy, double opacity,
                                                                           double* k, int32_t n) noexcept {
    // The gather's scale of 4 turns a column into its pixel's byte offset. Masking to the low byte
    // of each little-endian word keeps only the red byte.
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m512d one = _mm512_set1_pd(1.0), fyv = _mm512_set1_pd(fy), restY = _mm512_set1_pd(1 - fy),
                  d255 = _mm512_set1_pd(255.0), op = _mm512_set1_pd(opacity);
#define ORMOLITE_LEVEL(line, c) \
    _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(line), c, 4), byte))
    int32_t i = 0;
    // Whole blocks of eight only; the scalar call below finishes the remainder from `i`.
    for (; i + 8 <= n; i += 8) {
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col0 + i));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col1 + i));
        const __m512d f = _mm512_loadu_pd(fx + i);
        const __m512d restX = _mm512_sub_pd(one, f);
        const __m512d top = _mm512_add_pd(_mm512_mul_pd(ORMOLITE_LEVEL(line0, c0), restX), _mm512_mul_pd(ORMOLITE_LEVEL(line0, c1), f));
        const __m512d bottom = _mm512_add_pd(_mm512_mul_pd(ORMOLITE_LEVEL(line1, c0), restX), _mm512_mul_pd(ORMOLITE_LEVEL(line1, c1), f));
        // `restY` is the same double as the scalar `1 - fy`. The sum comes before the division, as
        // in the scalar expression, so no rounding differs.
        const __m512d m = _mm512_div_pd(_mm512_add_pd(_mm512_mul_pd(bottom, fyv), _mm512_mul_pd(restY, top)), d255);
        // PerPixel multiplies into the coverage already stored; otherwise every lane uses the
        // broadcast opacity.
        _mm512_storeu_pd(k + i, _mm512_mul_pd(m, PerPixel ? _mm512_loadu_pd(k + i) : op));
    }
#undef ORMOLITE_LEVEL
    // Clears the upper vector halves before the scalar tail, avoiding the transition penalty
    // between wide and legacy instructions.
    _mm256_zeroupper();
    LevelsScalar<PerPixel>(line0, line1, col0, col1, fx, fy, opacity, k, i, n);
}
#pragma GCC diagnostic pop
#endif


template <bool PerPixel>
void Levels(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1, const double* fx,
            double fy, double opacity, double* k, int32_t n) noexcept {
#if defined(ORMOLITE_X86_DISPATCH)
    // Initialised once for each instantiation. It tests the same features the target attribute
    // compiles for, so the wide code never runs on a processor without them.
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (wide) {
        LevelsAvx512<PerPixel>(line0, line1, col0, col1, fx, fy, opacity, k, n);
        return;
    }
#endif
    LevelsScalar<PerPixel>(line0, line1, col0, col1, fx, fy, opacity, k, 0, n);
}

#if defined(ORMOLITE_X86_DISPATCH)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen levels at a time. A byte's unit value b / 255.0 is b repeated eight times as a fraction of
// 2^64, converted to the nearest double: the binary expansion of b / 255 is b's eight bits without end,
// and the bits past 64 never decide a rounding (the tests check all 256 bytes through this path).
__attribute__((target("avx512f,avx512dq"))) inline __m512d Unit8(__m256i b32) noexcept {
    // Widens each byte to a 64-bit lane. The three shift-and-or steps then double the copies of b
    // each time (2, 4, 8), filling all eight bytes.
    __m512i b = _mm512_cvtepu32_epi64(b32);
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 8));
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 16));
    b = _mm512_or_si512(b, _mm512_slli_epi64(b, 32));
    // Multiplying by 2^-64 is exact. For b = 255 the word is 2^64 - 1, which rounds to 2^64 and
    // gives 1.0; for b = 0 it gives 0.
    return _mm512_mul_pd(_mm512_cvtepu64_pd(b), _mm512_set1_pd(0x1p-64));
}

// The caller must pass n pixels of 4 bytes each. A block reads 64 bytes only when all sixteen of
// its pixels are within n.
__attribute__((target("avx512f,avx512dq"))) void MaskLevelsRowAvx512(const uint8_t* levels, double opacity, double* k,
                                                                     int32_t n) noexcept {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512d op = _mm512_set1_pd(opacity);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Sixteen pixels as 32-bit words, masked to their red bytes. The low eight go to `k + i`
        // and the high eight to `k + i + 8`.
        const __m512i m = _mm512_and_si512(_mm512_loadu_si512(levels + size_t(i) * 4), byte);
        _mm512_storeu_pd(k + i, _mm512_mul_pd(Unit8(_mm512_castsi512_si256(m)), op));
        _mm512_storeu_pd(k + i + 8, _mm512_mul_pd(Unit8(_mm512_extracti64x4_epi64(m, 1)), op));
    }
    _mm256_zeroupper();
    // The tail uses the scalar expression, so `k` gets the same values as the scalar path.
    for (; i < n; ++i) k[i] = (double(levels[size_t(i) * 4]) / 255) * opacity;
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void InterpolatedMaskRow(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1,
                         const double* fx, double fy, double opacity, double* k, int32_t n) noexcept {
    // Opacity scales each level; `k` is written without being read.
    Levels<false>(line0, line1, col0, col1, fx, fy, opacity, k, n);
}

void InterpolatedLevelsTimes(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1,
                             const double* fx, double fy, double* k, int32_t n) noexcept {
    // The opacity argument is 0 because the PerPixel form never reads it.
    Levels<true>(line0, line1, col0, col1, fx, fy, 0, k, n);
}

namespace {

// `width` is unused here. It is kept so that the signature fits the `RowsPath` slot beside the
// AVX-512 path, which needs it.
void InterpolatedRowsScalar(const uint8_t* line0, const uint8_t* line1, int32_t, const int32_t* col0,
                            const int32_t* col1, const double* fx, double* top, double* bottom, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i) {
        const int64_t i0 = int64_t(col0[i]) * 4, i1 = int64_t(col1[i]) * 4;
        const double f = fx[i];
        top[i] = double(line0[i0]) * (1 - f) + double(line0[i1]) * f;
        bottom[i] = double(line1[i0]) * (1 - f) + double(line1[i1]) * f;
    }
}

// Written plainly: the compiler vectorises it with the same operations (a division is correctly rounded
// however it is issued, and no contraction is allowed).
void RowLevelsTimesScalar(const double* top, const double* bottom, double fy, double* k, int32_t n) noexcept {
    // Computed once, as the vector paths do. The result is the same double as the per-pixel `1 -
    // fy` in `LevelsScalar`.
    const double restY = 1 - fy;
    for (int32_t i = 0; i < n; ++i) k[i] = ((bottom[i] * fy + restY * top[i]) / 255) * k[i];
}

void RowLevelsScalar(const double* top, const double* bottom, double fy, double factor, double* k, int32_t n) noexcept {
    const double restY = 1 - fy;
    for (int32_t i = 0; i < n; ++i) k[i] = ((bottom[i] * fy + restY * top[i]) / 255) * factor;
}

#if defined(ORMOLITE_X86_DISPATCH)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight pixels a step. Their columns almost always lie within sixteen pixels of the first one's (a
// coverage drawn at about its size or larger), so one load of those sixteen and a lane permutation
// gathers them; a step whose columns spread wider, or whose sixteen would run past the line, is read a
// pixel at a time. The doubles are the scalar expression's, in its order.
__attribute__((target("avx512f"))) void InterpolatedRowsAvx512(const uint8_t* line0, const uint8_t* line1,
                                                                int32_t width, const int32_t* col0,
                                                                const int32_t* col1, const double* fx, double* top,
                                                                double* bottom, int32_t n) noexcept {
    // `most` is the largest lane offset one 16-pixel load can serve.
    const __m512i byte = _mm512_set1_epi32(0xFF), most = _mm512_set1_epi32(15);
    const __m512d one = _mm512_set1_pd(1.0);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // `d` holds each column's offset from `base`: col0 in lanes 0–7 and col1 in lanes 8–15.
        // With base 10, col0 10..17 and col1 11..18 give offsets 0..7 and 1..8.
        const int32_t base = col0[i];
        const __m256i b = _mm256_set1_epi32(base);
        const __m512i d = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col0 + i)), b)),
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col1 + i)), b), 1);
        // Falls back when the 64-byte load would start before the line or run past `width`
        // (checked in 64 bits). It also falls back when any offset exceeds 15. The unsigned
        // compare catches a column left of `base` too, because its negative offset wraps to a
        // large value.
        if (base < 0 || int64_t(base) + 16 > width || _mm512_cmpgt_epu32_mask(d, most) != 0) {
            InterpolatedRowsScalar(line0, line1, width, col0 + i, col1 + i, fx + i, top + i, bottom + i, 8);
            continue;
        }
        const __m512d f = _mm512_loadu_pd(fx + i);
        const __m512d g = _mm512_sub_pd(one, f);
        // Selects each lane's pixel word from the sixteen loaded words and keeps its red byte. The
        // low half holds line0 at col0 and the high half line0 at col1.
        const __m512i w0 = _mm512_and_si512(_mm512_permutexvar_epi32(d, _mm512_loadu_si512(line0 + int64_t(base) * 4)), byte);
        const __m512i w1 = _mm512_and_si512(_mm512_permutexvar_epi32(d, _mm512_loadu_si512(line1 + int64_t(base) * 4)), byte);
        // left (1 - f) + right f, in the scalar order. `g` is the same double as the scalar `1 -
        // f`.
        _mm512_storeu_pd(top + i, _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(w0)), g),
                                                _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w0, 1)), f)));
        _mm512_storeu_pd(bottom + i, _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(w1)), g),
                                                   _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w1, 1)), f)));
    }
    _mm256_zeroupper();
    // Hands the last n - i pixels (fewer than eight) to the scalar loop.
    InterpolatedRowsScalar(line0, line1, width, col0 + i, col1 + i, fx + i, top + i, bottom + i, n - i);
}

__attribute__((target("avx512f"))) void RowLevelsTimesAvx512(const double* top, const double* bottom, double fy,
                                                              double* k, int32_t n) noexcept {
    const double restY = 1 - fy;
    const __m512d vfy = _mm512_set1_pd(fy), vrest = _mm512_set1_pd(restY), d255 = _mm512_set1_pd(255.0);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(bottom + i), vfy),
                                        _mm512_mul_pd(vrest, _mm512_loadu_pd(top + i)));
        _mm512_storeu_pd(k + i, _mm512_mul_pd(_mm512_div_pd(v, d255), _mm512_loadu_pd(k + i)));
    }
    _mm256_zeroupper();
    // The tail keeps the scalar expression, so all n values match the scalar path.
    for (; i < n; ++i) k[i] = ((bottom[i] * fy + restY * top[i]) / 255) * k[i];
}
__attribute__((target("avx512f"))) void RowLevelsAvx512(const double* top, const double* bottom, double fy,
                                                         double factor, double* k, int32_t n) noexcept {
    const double restY = 1 - fy;
    const __m512d vfy = _mm512_set1_pd(fy), vrest = _mm512_set1_pd(restY), d255 = _mm512_set1_pd(255.0),
                  f = _mm512_set1_pd(factor);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(bottom + i), vfy),
                                        _mm512_mul_pd(vrest, _mm512_loadu_pd(top + i)));
        _mm512_storeu_pd(k + i, _mm512_mul_pd(_mm512_div_pd(v, d255), f));
    }
    _mm256_zeroupper();
    // The tail keeps the scalar expression, so all n values match the scalar path.
    for (; i < n; ++i) k[i] = ((bottom[i] * fy + restY * top[i]) / 255) * factor;
}
#pragma GCC diagnostic pop
#endif

// The order matters. `WidestRows` takes the first entry that runs and `RowsPaths` keeps this
// order, so the wider path must come first and "scalar" last.
const RowsPath kRowsPaths[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {"avx512", &InterpolatedRowsAvx512, &RowLevelsTimesAvx512, &RowLevelsAvx512},
#endif
    {"scalar", &InterpolatedRowsScalar, &RowLevelsTimesScalar, &RowLevelsScalar},
};

// Only the "avx512" entry depends on the processor. Its check matches the `avx512f` target of its
// three functions.
bool Runs(const RowsPath& path) {
#if defined(ORMOLITE_X86_DISPATCH)
    if (std::string_view(path.Name) == "avx512") return __builtin_cpu_supports("avx512f");
#endif
    (void)path;
    return true;
}

RowsPath WidestRows() noexcept {
    for (const RowsPath& path : kRowsPaths)
        if (Runs(path)) return path;
    // "scalar" always runs, so the loop returns it at the latest; this returns the same last
    // entry.
    return kRowsPaths[std::size(kRowsPaths) - 1];
}

}  // namespace

void InterpolatedRows(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* col0,
                      const int32_t* col1, const double* fx, double* top, double* bottom, int32_t n) noexcept {
    // Resolved on the first call and reused afterwards; all three entry points resolve to the same
    // table entry.
    static const auto widest = WidestRows().InterpolatedRows;
    widest(line0, line1, width, col0, col1, fx, top, bottom, n);
}

void RowLevelsTimes(const double* top, const double* bottom, double fy, double* k, int32_t n) noexcept {
    static const auto widest = WidestRows().RowLevelsTimes;
    widest(top, bottom, fy, k, n);
}

void RowLevels(const double* top, const double* bottom, double fy, double factor, double* k, int32_t n) noexcept {
    static const auto widest = WidestRows().RowLevels;
    widest(top, bottom, fy, factor, k, n);
}

// Keeps the table's order, so the first path returned is the one the entry points use.
std::vector<RowsPath> RowsPaths() {
    std::vector<RowsPath> paths;
    for (const RowsPath& path : kRowsPaths)
        if (Runs(path)) paths.push_back(path);
    return paths;
}

void MaskLevelsRow(const uint8_t* levels, double opacity, double* k, int32_t n) noexcept {
#if defined(ORMOLITE_X86_DISPATCH)
    // `avx512dq` is needed for the unsigned 64-bit to double conversion in `Unit8`.
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    if (wide) {
        MaskLevelsRowAvx512(levels, opacity, k, n);
        return;
    }
#endif
    // The reference expression that the AVX-512 path's `Unit8` conversion reproduces.
    for (int32_t i = 0; i < n; ++i) k[i] = (double(levels[size_t(i) * 4]) / 255) * opacity;
}

}  // namespace ormolite::SoftwareCoverage
