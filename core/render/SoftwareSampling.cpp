#include "core/render/SoftwareSampling.h"

#include <algorithm>
#include <iterator>

// The wide row paths are compiled for the processors that have them and chosen at run time.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__SSE2__)
#define ORMOLITE_X86_DISPATCH 1
#include <immintrin.h>
#endif

namespace ormolite {

namespace SoftwareSampling {


void Read(const PixelBuffer& buffer, int32_t x, int32_t y, uint8_t* out) { ReadPixel(Raster::Of(buffer), x, y, out); }

void SampleBuffer(const PixelBuffer& buffer, double x, double y, bool nearest, uint8_t* out) {
    SampleRaster(Raster::Of(buffer), x, y, nearest, out);
}

double MaskLevel(const PixelBuffer& buffer, double x, double y, bool nearest) {
    return MaskLevelOf(Raster::Of(buffer), x, y, nearest);
}

double SampleCoverage(const PixelBuffer& mask, double su, double sv, bool nearest) {
    return MaskLevel(mask, su * mask.Width(), sv * mask.Height(), nearest);
}

namespace {

// A run of samples whose four pixels all lie inside the image: p0 and p1 are the pixels of column x0 in
// the two rows, and samples i reads pixels i and i + 1 of each (n + 1 pixels a row).
using InteriorFunction = void (*)(const uint8_t* p0, const uint8_t* p1, const double* fx, double fy, uint8_t* out,
                                  int32_t n) noexcept;

void InteriorPixel(const uint8_t* p0, const uint8_t* p1, const double* fx, double fy, uint8_t* out,
                   int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i, p0 += 4, p1 += 4) Bilinear(p0, p0 + 4, p1, p1 + 4, fx[i], fy, out + size_t(i) * 4);
}

#if defined(ORMOLITE_X86_DISPATCH)
// Four pixels of 32-bit lanes holding bytes 0..255, packed to bytes with each colour lowered to its
// pixel's alpha (the alpha byte is its own minimum).
__attribute__((target("avx2"))) inline __m128i LoweredBytes(__m128i bytes) noexcept {
    const __m128i alpha = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm_min_epu8(bytes, _mm_shuffle_epi8(bytes, alpha));
}

// A pixel's four bytes as four doubles.
__attribute__((target("avx2"))) inline __m256d WidenPixel(const uint8_t* p) noexcept {
    int32_t bytes;
    std::memcpy(&bytes, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// One sample in four lanes, Bilinear's operations in its order (a lambda would not take the target).
__attribute__((target("avx2"))) inline __m128i SampleAvx2(__m256d a00, __m256d a10, __m256d a01, __m256d a11, double f,
                                                          __m256d vfy, __m256d vgy) noexcept {
    const __m256d half = _mm256_set1_pd(0.49999999999999994), top = _mm256_set1_pd(255.0), none = _mm256_setzero_pd();
    const __m256d vfx = _mm256_set1_pd(f), vgx = _mm256_set1_pd(1 - f);
    const __m256d upper = _mm256_add_pd(_mm256_mul_pd(a00, vgx), _mm256_mul_pd(a10, vfx));
    const __m256d lower = _mm256_add_pd(_mm256_mul_pd(a01, vgx), _mm256_mul_pd(a11, vfx));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(upper, vgy), _mm256_mul_pd(lower, vfy));
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(_mm256_max_pd(v, none), half), top));
}

// Four samples a step; the right-hand pixels of one sample are the left-hand pixels of the next and are
// widened once.
__attribute__((target("avx2"))) void InteriorAvx2(const uint8_t* p0, const uint8_t* p1, const double* fx, double fy,
                                                  uint8_t* out, int32_t n) noexcept {
    const __m256d vfy = _mm256_set1_pd(fy), vgy = _mm256_set1_pd(1 - fy);
    int32_t i = 0;
    if (n >= 4) {
        __m256d left0 = WidenPixel(p0), left1 = WidenPixel(p1);
        for (; i + 4 <= n; i += 4) {
            __m128i r[4];
            for (int j = 0; j < 4; ++j) {
                const __m256d right0 = WidenPixel(p0 + size_t(i + j + 1) * 4);
                const __m256d right1 = WidenPixel(p1 + size_t(i + j + 1) * 4);
                r[j] = SampleAvx2(left0, right0, left1, right1, fx[i + j], vfy, vgy);
                left0 = right0;
                left1 = right1;
            }
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), LoweredBytes(bytes));
        }
    }
    _mm256_zeroupper();
    InteriorPixel(p0 + size_t(i) * 4, p1 + size_t(i) * 4, fx + i, fy, out + size_t(i) * 4, n - i);
}

// A sample whose four pixels are one pixel p, with weights in [0, 1], is p lowered to alpha: the two
// row mixes are the same double u = p gx + p fx, and gx + fx = (1 - fx) + fx lies within an ulp of 1,
// so u and v = u gy + u fy are p times a factor within a few ulps of 1 (less than 2^-40 from p), far
// inside the half that rounding needs to move; p = 0 mixes to 0 exactly. An image's clear surroundings
// and flat areas (a shadow's inside) are most of what a draw samples, and are copied: FlatFour is true
// when all four samples are such, and has then written them.
__attribute__((target("avx2"))) inline bool FlatFour(const uint8_t* line0, const uint8_t* line1, const int32_t* x0,
                                                     const double* fx, bool fyUnit, uint8_t* out) noexcept {
    if (!fyUnit) return false;
    const __m256d f = _mm256_loadu_pd(fx);
    const __m256d unit = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_GE_OQ),
                                       _mm256_cmp_pd(f, _mm256_set1_pd(1.0), _CMP_LE_OQ));
    if (_mm256_movemask_pd(unit) != 0xF) return false;
    // Usually the four read within the eight pixels up to the last one's right-hand pixel: those eight of
    // both rows all one pixel settle it with two loads. Otherwise each sample is looked at.
    const int32_t from = x0[3] - 6;
    if (from >= 0 && uint32_t(x0[0] - from) <= 6 && uint32_t(x0[1] - from) <= 6 && uint32_t(x0[2] - from) <= 6) {
        const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line0 + int64_t(from) * 4));
        const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line1 + int64_t(from) * 4));
        const __m256i p = _mm256_permutevar8x32_epi32(w0, _mm256_setzero_si256());
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(w0, p), _mm256_cmpeq_epi32(w1, p));
        if (_mm256_movemask_epi8(same) == -1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoweredBytes(_mm256_castsi256_si128(p)));
            return true;
        }
    }
    auto pair = [](const uint8_t* line, int32_t x) {
        int64_t v;
        std::memcpy(&v, line + int64_t(x) * 4, 8);
        return v;
    };
    const __m256i top = _mm256_set_epi64x(pair(line0, x0[3]), pair(line0, x0[2]), pair(line0, x0[1]), pair(line0, x0[0]));
    const __m256i bottom =
        _mm256_set_epi64x(pair(line1, x0[3]), pair(line1, x0[2]), pair(line1, x0[1]), pair(line1, x0[0]));
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi64(top, bottom),
                                          _mm256_cmpeq_epi64(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1))));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(same)) != 0xF) return false;
    const __m256i pixels = _mm256_permutevar8x32_epi32(top, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoweredBytes(_mm256_castsi256_si128(pixels)));
    return true;
}

// Four samples of columns x0[0..3], all four pixels of each inside the image: one load takes a sample's
// two pixels of a row.
__attribute__((target("avx2"))) void ColumnsAvx2(const uint8_t* line0, const uint8_t* line1, const int32_t* x0,
                                                 const double* fx, double fy, bool fyUnit, uint8_t* out) noexcept {
    if (FlatFour(line0, line1, x0, fx, fyUnit, out)) return;
    const __m256d vfy = _mm256_set1_pd(fy), vgy = _mm256_set1_pd(1 - fy);
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
        const int64_t at = int64_t(x0[j]) * 4;
        const __m256i w0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line0 + at)));
        const __m256i w1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line1 + at)));
        r[j] = SampleAvx2(_mm256_cvtepi32_pd(_mm256_castsi256_si128(w0)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(w0, 1)),
                          _mm256_cvtepi32_pd(_mm256_castsi256_si128(w1)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(w1, 1)),
                          fx[j], vfy, vgy);
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoweredBytes(bytes));
}

// GCC 12 reports the undefined upper lanes its own 512-bit intrinsics start from as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// Two pixels' four bytes as eight doubles.
__attribute__((target("avx512f,avx512vl"))) inline __m512d WidenPair(const uint8_t* p) noexcept {
    return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Two samples in eight lanes (each sample's weights across its four), Bilinear's operations in its order:
// the left-hand and right-hand pixels of both samples in each row.
__attribute__((target("avx512f,avx512vl"))) inline __m256i SamplePairAvx512(__m512d a00, __m512d a10, __m512d a01,
                                                                           __m512d a11, __m512d vfx, __m512d vfy,
                                                                           __m512d vgy) noexcept {
    const __m512d half = _mm512_set1_pd(0.49999999999999994), top = _mm512_set1_pd(255.0), none = _mm512_setzero_pd();
    const __m512d vgx = _mm512_sub_pd(_mm512_set1_pd(1.0), vfx);
    const __m512d upper = _mm512_add_pd(_mm512_mul_pd(a00, vgx), _mm512_mul_pd(a10, vfx));
    const __m512d lower = _mm512_add_pd(_mm512_mul_pd(a01, vgx), _mm512_mul_pd(a11, vfx));
    const __m512d v = _mm512_add_pd(_mm512_mul_pd(upper, vgy), _mm512_mul_pd(lower, vfy));
    return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_add_pd(_mm512_max_pd(v, none), half), top));
}

// Consecutive samples from q0 and q1: the first's left-hand pixels and the three after them.
__attribute__((target("avx512f,avx512vl"))) inline __m256i SampleRunPairAvx512(const uint8_t* q0, const uint8_t* q1,
                                                                              __m512d vfx, __m512d vfy,
                                                                              __m512d vgy) noexcept {
    return SamplePairAvx512(WidenPair(q0), WidenPair(q0 + 4), WidenPair(q1), WidenPair(q1 + 4), vfx, vfy, vgy);
}

// The pixels of columns a and a + 1 (left) and b and b + 1 (right) of one row, as the left-hand and
// right-hand pixels of two samples.
__attribute__((target("avx512f,avx512vl"))) inline void WidenColumns(const uint8_t* line, int32_t a, int32_t b,
                                                                     __m512d& left, __m512d& right) noexcept {
    const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + int64_t(a) * 4));
    const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + int64_t(b) * 4));
    const __m512i w = _mm512_cvtepu8_epi32(_mm_unpacklo_epi32(pa, pb));
    left = _mm512_cvtepi32_pd(_mm512_castsi512_si256(w));
    right = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w, 1));
}

__attribute__((target("avx512f,avx512vl"))) inline __m256i SampleColumnsPairAvx512(const uint8_t* line0,
                                                                                  const uint8_t* line1, int32_t a,
                                                                                  int32_t b, __m512d vfx, __m512d vfy,
                                                                                  __m512d vgy) noexcept {
    __m512d a00, a10, a01, a11;
    WidenColumns(line0, a, b, a00, a10);
    WidenColumns(line1, a, b, a01, a11);
    return SamplePairAvx512(a00, a10, a01, a11, vfx, vfy, vgy);
}

// Four samples of columns x0[0..3], all four pixels of each inside the image.
__attribute__((target("avx512f,avx512vl"))) void ColumnsAvx512(const uint8_t* line0, const uint8_t* line1,
                                                               const int32_t* x0, const double* fx, double fy,
                                                               bool fyUnit, uint8_t* out) noexcept {
    if (FlatFour(line0, line1, x0, fx, fyUnit, out)) return;
    const __m512d vfy = _mm512_set1_pd(fy), vgy = _mm512_set1_pd(1 - fy);
    const __m512i first = _mm512_set_epi64(1, 1, 1, 1, 0, 0, 0, 0), second = _mm512_set_epi64(3, 3, 3, 3, 2, 2, 2, 2);
    const __m512d f = _mm512_castpd256_pd512(_mm256_loadu_pd(fx));
    const __m256i a = SampleColumnsPairAvx512(line0, line1, x0[0], x0[1], _mm512_permutexvar_pd(first, f), vfy, vgy);
    const __m256i b = SampleColumnsPairAvx512(line0, line1, x0[2], x0[3], _mm512_permutexvar_pd(second, f), vfy, vgy);
    const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoweredBytes(bytes));
}

__attribute__((target("avx512f,avx512vl"))) void InteriorAvx512(const uint8_t* p0, const uint8_t* p1, const double* fx,
                                                                double fy, uint8_t* out, int32_t n) noexcept {
    const __m512d vfy = _mm512_set1_pd(fy), vgy = _mm512_set1_pd(1 - fy);
    const __m512i first = _mm512_set_epi64(1, 1, 1, 1, 0, 0, 0, 0), second = _mm512_set_epi64(3, 3, 3, 3, 2, 2, 2, 2);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m512d f = _mm512_castpd256_pd512(_mm256_loadu_pd(fx + i));
        const uint8_t *q0 = p0 + size_t(i) * 4, *q1 = p1 + size_t(i) * 4;
        const __m256i a = SampleRunPairAvx512(q0, q1, _mm512_permutexvar_pd(first, f), vfy, vgy);
        const __m256i b = SampleRunPairAvx512(q0 + 8, q1 + 8, _mm512_permutexvar_pd(second, f), vfy, vgy);
        const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), LoweredBytes(bytes));
    }
    _mm256_zeroupper();
    InteriorPixel(p0 + size_t(i) * 4, p1 + size_t(i) * 4, fx + i, fy, out + size_t(i) * 4, n - i);
}
#pragma GCC diagnostic pop
#endif

// The samples whose pixels lie inside the image go to `interior`; the few at the image's edges (and
// rows off it) read the pixels outside as zero, a sample at a time.
template <InteriorFunction Interior>
void RowWith(const uint8_t* line0, const uint8_t* line1, int32_t width, int32_t x0, const double* fx, double fy,
             uint8_t* out, int32_t n) noexcept {
    static const uint8_t zero[4] = {0, 0, 0, 0};
    // Samples [lo, hi) read columns x0 + lo .. x0 + hi, all inside.
    int64_t lo = std::clamp<int64_t>(-int64_t(x0), 0, n), hi = std::clamp<int64_t>(int64_t(width) - 1 - x0, lo, n);
    if (!line0 || !line1) lo = hi = n;
    auto edge = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const int64_t x = int64_t(x0) + i;
            const bool in0 = x >= 0 && x < width, in1 = x + 1 >= 0 && x + 1 < width;
            const uint8_t* p00 = line0 && in0 ? line0 + x * 4 : zero;
            const uint8_t* p10 = line0 && in1 ? line0 + (x + 1) * 4 : zero;
            const uint8_t* p01 = line1 && in0 ? line1 + x * 4 : zero;
            const uint8_t* p11 = line1 && in1 ? line1 + (x + 1) * 4 : zero;
            Bilinear(p00, p10, p01, p11, fx[i], fy, out + i * 4);
        }
    };
    edge(0, lo);
    if (lo < hi)
        Interior(line0 + (int64_t(x0) + lo) * 4, line1 + (int64_t(x0) + lo) * 4, fx + lo, fy, out + lo * 4,
                 int32_t(hi - lo));
    edge(hi, n);
}

// Four samples whose pixels all lie inside the image (see ColumnsAvx512); fyUnit: fy lies in [0, 1].
using ColumnsFunction = void (*)(const uint8_t* line0, const uint8_t* line1, const int32_t* x0, const double* fx,
                                 double fy, bool fyUnit, uint8_t* out) noexcept;

// Sample i at x0[i] and x0[i] + 1: groups of four wholly inside the image go to `Four`, the rest (the
// image's edges, rows off it, the last few) a sample at a time with the pixels outside read as zero.
template <ColumnsFunction Four>
void ColumnsWith(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* x0, const double* fx,
                 double fy, uint8_t* out, int32_t n) noexcept {
    static const uint8_t zero[4] = {0, 0, 0, 0};
    auto one = [&](int32_t i) {
        const int64_t x = x0[i];
        const bool in0 = x >= 0 && x < width, in1 = x + 1 >= 0 && x + 1 < width;
        const uint8_t* p00 = line0 && in0 ? line0 + x * 4 : zero;
        const uint8_t* p10 = line0 && in1 ? line0 + (x + 1) * 4 : zero;
        const uint8_t* p01 = line1 && in0 ? line1 + x * 4 : zero;
        const uint8_t* p11 = line1 && in1 ? line1 + (x + 1) * 4 : zero;
        Bilinear(p00, p10, p01, p11, fx[i], fy, out + size_t(i) * 4);
    };
    int32_t i = 0;
    if (Four && line0 && line1 && width >= 2) {
        // x inside [0, width - 2] as one unsigned comparison.
        const uint32_t last = uint32_t(width - 2);
        const bool fyUnit = fy >= 0 && fy <= 1;
        for (; i + 4 <= n; i += 4) {
            if (uint32_t(x0[i]) <= last && uint32_t(x0[i + 1]) <= last && uint32_t(x0[i + 2]) <= last &&
                uint32_t(x0[i + 3]) <= last) {
                Four(line0, line1, x0 + i, fx + i, fy, fyUnit, out + size_t(i) * 4);
            } else {
                for (int32_t j = i; j < i + 4; ++j) one(j);
            }
        }
    }
    for (; i < n; ++i) one(i);
}

struct RowPath {
    BilinearRowPath Path;
    bool (*Available)();
};

const RowPath kBilinearRowPaths[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {{"avx512", &RowWith<&InteriorAvx512>, &ColumnsWith<&ColumnsAvx512>},
     [] { return bool(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")); }},
    {{"avx2", &RowWith<&InteriorAvx2>, &ColumnsWith<&ColumnsAvx2>}, [] { return bool(__builtin_cpu_supports("avx2")); }},
#endif
    {{"pixel", &RowWith<&InteriorPixel>, &ColumnsWith<nullptr>}, [] { return true; }},
};

BilinearRowPath WidestBilinearRow() noexcept {
    for (const RowPath& path : kBilinearRowPaths)
        if (path.Available()) return path.Path;
    return kBilinearRowPaths[std::size(kBilinearRowPaths) - 1].Path;
}

}  // namespace

void BilinearRow(const uint8_t* line0, const uint8_t* line1, int32_t width, int32_t x0, const double* fx, double fy,
                 uint8_t* out, int32_t n) noexcept {
    static const auto widest = WidestBilinearRow().Row;
    widest(line0, line1, width, x0, fx, fy, out, n);
}

void BilinearColumns(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* x0, const double* fx,
                     double fy, uint8_t* out, int32_t n) noexcept {
    static const auto widest = WidestBilinearRow().Columns;
    widest(line0, line1, width, x0, fx, fy, out, n);
}

std::vector<BilinearRowPath> BilinearRowPaths() {
    std::vector<BilinearRowPath> paths;
    for (const RowPath& path : kBilinearRowPaths)
        if (path.Available()) paths.push_back(path.Path);
    return paths;
}

double SampleClip(const MaskClip& clip, double x, double y, bool nearest) {
    clip.Coverage->EnsureMaterialized();
    const ClipData data{BoxMap::Of(clip.Placement), Raster::Of(*clip.Coverage), clip.Outside / 255.0};
    return data.At(x, y, nearest);
}


}  // namespace SoftwareSampling


SampledSource::SampledSource(const IPixelSource& source, DownsamplePyramid& pyramid,
                                                    int32_t level, const PixelRect& region,
                                                    const LayerTransform& placement) {
    sourceWidth_ = source.Width();
    sourceHeight_ = source.Height();
    const PixelRect part = LayerGeometry::SourceRegion(region, placement, sourceWidth_, sourceHeight_);
    const PixelRect snapped = LayerGeometry::Snap(part, int32_t(1) << level, sourceWidth_, sourceHeight_);
    const auto* plain = dynamic_cast<const BufferSource*>(&source);
    const bool inPlace = plain && plain->Buffer() && !plain->Buffer()->IsDeferred();
    if (snapped == PixelRect{0, 0, sourceWidth_, sourceHeight_} && inPlace) {
        auto [buffer, used] = pyramid.ReducedRetained(plain->Buffer(), level);
        buffer_ = std::move(buffer);
        level_ = used;
        owned_ = false;
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    } else if (level <= 0 && inPlace && snapped.Width > 0 && snapped.Height > 0) {
        // Copying the part would only move bytes: the part is read where it lies, bounded to its
        // rectangle so that nothing outside it is ever read.
        buffer_ = PixelBufferRef::RetainOf(plain->Buffer());
        buffer_->EnsureMaterialized();
        level_ = 0;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = false;
        const SoftwareSampling::Raster whole = SoftwareSampling::Raster::Of(*buffer_);
        pixels_ = {whole.Data + int64_t(snapped.Y) * whole.Stride + int64_t(snapped.X) * 4, whole.Stride,
                   snapped.Width, snapped.Height};
    } else if (inPlace && level > 0 && snapped.Width > 0 && snapped.Height > 0 && snapped.X >= 0 && snapped.Y >= 0 &&
               snapped.Right() <= sourceWidth_ && snapped.Bottom() <= sourceHeight_) {
        // A part of a plain image drawn reduced: halved in bands straight from the image, never copied
        // whole at full size.
        int32_t done = level;
        buffer_ = DownsamplePyramid::HalvedPart(*plain->Buffer(), snapped, done);
        level_ = done;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = true;
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    } else {
        PixelBufferRef q = source.Materialize(snapped);
        int32_t done = 0;
        while (done < level && (q->Width() > 1 || q->Height() > 1)) {
            q = DownsamplePyramid::Halve(q.Get());
            ++done;
        }
        buffer_ = std::move(q);
        level_ = done;
        offsetX_ = snapped.X;
        offsetY_ = snapped.Y;
        owned_ = true;
        buffer_->EnsureMaterialized();
        pixels_ = SoftwareSampling::Raster::Of(*buffer_);
    }
    buffer_->EnsureMaterialized();
}

void SampledSource::Sample(double su, double sv, bool nearest, uint8_t* out) const {
    const double f = double(int64_t(1) << level_);
    const double x = (su * sourceWidth_ - offsetX_) / f;
    const double y = (sv * sourceHeight_ - offsetY_) / f;
    SoftwareSampling::SampleRaster(pixels_, x, y, nearest, out);
}

}  // namespace ormolite
