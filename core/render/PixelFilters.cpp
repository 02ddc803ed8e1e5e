#include "core/render/PixelFilters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__SSE2__)
#define ORMOLITE_X86_DISPATCH 1
#include <immintrin.h>
#endif

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/kernels/NoiseLensKernels.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/DistortFilters.h"

namespace ormolite::PixelFilters {

namespace {

// Rows (or strips) per parallel chunk are chosen so that a chunk holds at least this many pixels: small
// buffers then run inline on the caller.
constexpr int64_t kPixelsPerChunk = 32768;
// Columns per strip of the vertical box pass: each strip keeps its own running sums, so strips are
// independent and the result does not depend on how they are spread over threads.
constexpr int32_t kStripWidth = 512;
// The fused box pass (BoxPass) cuts the image into at most kMaxBands bands of at least
// max(kMinBandRows, 8 radius) rows, so that the rows a band reads beyond its own stay a small part.
constexpr int64_t kMinBandRows = 128;
constexpr int64_t kMaxBands = 64;
// A box of radius 255 * length or more clears every pixel to 0 along that direction (the sum never
// reaches the divisor), so longer boxes are shortened to that without changing a byte; this keeps the
// running sums and numerators within 30 bits for every buffer up to 2 million pixels a side.
constexpr int64_t kMaxBoxWidth = int64_t(1) << 30;

int64_t RowGrain(int32_t width) { return std::max<int64_t>(1, kPixelsPerChunk / std::max(1, width)); }

// The source as plain pixels to read: the buffer itself, or a temporary copy of a deferred buffer (held
// by `copy`), so that filtering never makes a caller's deferred buffer whole.
PixelBuffer& Readable(const PixelBufferPtr& source, PixelBufferRef& copy) {
    if (!source->IsDeferred()) {
        source->EnsureMaterialized();  // a released buffer fails here
        return *source;
    }
    copy = Copy(source);
    return *copy;
}

void CheckPair(PixelBuffer& source, PixelBuffer& destination) {
    if (&source == &destination) throw ArgumentError("The source and destination must be different buffers.", "destination");
    if (source.Width() != destination.Width() || source.Height() != destination.Height())
        throw ArgumentError("The destination must have the size of the source.", "destination");
    source.EnsureMaterialized();
    destination.EnsureMaterialized();
}

// floor(n / d) for every n <= maxNumerator, by one multiplication and shift: with N = bits of
// maxNumerator, D = ceil(log2 d), k = N + D and m = floor(2^k / d) + 1, the error n * (m - 2^k / d) / 2^k
// stays below 2^-D <= 1/d, so the floor is exact. With N <= 30, m <= 2^(N+1) fits 32 bits and the
// product of two 32-bit values fits 64, which compilers can vectorise. Larger numerators (only for
// absurdly wide buffers) divide plainly in 64 bits.
struct MagicDivider {
    using Value = uint32_t;
    uint32_t multiplier;
    int shift;
    uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((uint64_t(n) * multiplier) >> shift); }
};
struct PlainDivider {
    using Value = uint64_t;
    uint64_t divisor;
    uint32_t operator()(uint64_t n) const { return static_cast<uint32_t>(n / divisor); }
};

// Numerators below 2^15 (windows of at most 128 pixels): the same method with N = 15, so k = 15 + D >= 17
// for the odd divisors >= 3 used here, and m = floor(2^k / d) + 1 < 2^16 (2^k / d < 2^16 because
// 2^D / d < 2 for odd d). Sums then fit 16 bits and q = ((n m) >> 16) >> (k - 16) is the high half of a
// 16-bit product, which SSE2 computes for eight values at once (pmulhuw).
struct SmallDivider {
    using Value = uint16_t;
    uint16_t multiplier;
    int shift;  // k - 16
    uint32_t operator()(uint32_t n) const { return ((n * multiplier) >> 16) >> shift; }
};

template <class Run>
void WithDivider(uint64_t divisor, uint64_t maxNumerator, Run&& run) {
    const int n = std::bit_width(maxNumerator);
    const int d = std::bit_width(divisor - 1);
    if (n <= 15 && divisor >= 3) {
        const int k = 15 + d;
        const uint64_t m = ((uint64_t(1) << k) / divisor) + 1;
        if (m <= 0xFFFF) return run(SmallDivider{static_cast<uint16_t>(m), k - 16});
    }
    if (n <= 30) {
        const int shift = n + d;
        run(MagicDivider{static_cast<uint32_t>(((uint64_t(1) << shift) / divisor) + 1), shift});
    } else {
        run(PlainDivider{divisor});
    }
}

template <class Divide>
void BoxRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int64_t width, int64_t b, const Divide& divide) {
    using Value = typename Divide::Value;
    Value s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const int64_t start = std::min(width, b);
    for (int64_t x = 0; x < start; ++x) {
        const uint8_t* p = src + x * 4;
        s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
    }
    const Value bias = Value(b);
    // Pixel x + b enters the window before x is written, pixel x - b leaves after; the loop is split
    // where both always happen, so the middle of the row runs without tests.
    auto step = [&](int64_t x, bool enters, bool leaves) {
        if (enters) {
            const uint8_t* p = src + (x + b) * 4;
            s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
        }
        uint8_t* out = dst + x * 4;
        out[0] = static_cast<uint8_t>(divide(s0 + bias));
        out[1] = static_cast<uint8_t>(divide(s1 + bias));
        out[2] = static_cast<uint8_t>(divide(s2 + bias));
        out[3] = static_cast<uint8_t>(divide(s3 + bias));
        if (leaves) {
            const uint8_t* p = src + (x - b) * 4;
            s0 -= p[0], s1 -= p[1], s2 -= p[2], s3 -= p[3];
        }
    };
    const int64_t middleBegin = std::min(width, b), middleEnd = std::max(middleBegin, width - b);
    int64_t x = 0;
    for (; x < middleBegin; ++x) step(x, x + b < width, false);
    for (; x < middleEnd; ++x) step(x, true, true);
    for (; x < width; ++x) step(x, x + b < width, x - b >= 0);
}

// The vertical pass's inner loops over one strip row; restrict tells the compiler that the byte rows
// do not alias the sums, so these loops vectorise.
template <class Value>
void AddRow(Value* __restrict sum, const uint8_t* __restrict row, int64_t count) {
    for (int64_t i = 0; i < count; ++i) sum[i] += row[i];
}
template <class Value>
void SubtractRow(Value* __restrict sum, const uint8_t* __restrict row, int64_t count) {
    for (int64_t i = 0; i < count; ++i) sum[i] -= row[i];
}
template <class Divide>
void StoreRow(uint8_t* __restrict out, const typename Divide::Value* __restrict sum, int64_t count,
              typename Divide::Value bias, const Divide& divide) {
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(divide(sum[i] + bias));
}

#if defined(__SSE2__)
// Two rows of the horizontal pass at once with 16-bit sums: lanes 0-3 hold row a's four channels, lanes
// 4-7 row b's. The same additions, subtractions and divisions as BoxRow, so the same bytes.
void BoxRowPair(const uint8_t* a, const uint8_t* b, uint8_t* outA, uint8_t* outB, int64_t width, int64_t r,
                const SmallDivider& divide) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(r));
    const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(divide.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift);
    const auto load = [&](int64_t x) {
        int32_t pa, pb;
        std::memcpy(&pa, a + x * 4, 4);
        std::memcpy(&pb, b + x * 4, 4);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pa), _mm_cvtsi32_si128(pb)), zero);
    };
    __m128i sum = zero;
    const int64_t start = std::min(width, r);
    for (int64_t x = 0; x < start; ++x) sum = _mm_add_epi16(sum, load(x));
    const auto step = [&](int64_t x, bool enters, bool leaves) {
        if (enters) sum = _mm_add_epi16(sum, load(x + r));
        const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, bias), multiplier), shift);
        const __m128i bytes = _mm_packus_epi16(q, q);
        const int32_t qa = _mm_cvtsi128_si32(bytes), qb = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
        std::memcpy(outA + x * 4, &qa, 4);
        std::memcpy(outB + x * 4, &qb, 4);
        if (leaves) sum = _mm_sub_epi16(sum, load(x - r));
    };
    const int64_t middleBegin = std::min(width, r), middleEnd = std::max(middleBegin, width - r);
    int64_t x = 0;
    for (; x < middleBegin; ++x) step(x, x + r < width, false);
    for (; x < middleEnd; ++x) step(x, true, true);
    for (; x < width; ++x) step(x, x + r < width, x - r >= 0);
}

// StoreRow for 16-bit sums, sixteen values at a time.
void StoreRowSmall(uint8_t* out, const uint16_t* sum, int64_t count, uint16_t biasValue, const SmallDivider& divide) {
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(biasValue));
    const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(divide.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 8));
        const __m128i qlo = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(lo, bias), multiplier), shift);
        const __m128i qhi = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(hi, bias), multiplier), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(qlo, qhi));
    }
    for (; i < count; ++i) out[i] = static_cast<uint8_t>(divide(uint32_t(sum[i]) + biasValue));
}
#endif

// One row of the horizontal pass; rows a and b (b may be null) of the same pass.
template <class Divide>
void BoxRows(const uint8_t* a, const uint8_t* b, uint8_t* outA, uint8_t* outB, int64_t width, int64_t r,
             const Divide& divide) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Divide, SmallDivider>) {
        if (b) return BoxRowPair(a, b, outA, outB, width, r, divide);
    }
#endif
    BoxRow(a, outA, width, r, divide);
    if (b) BoxRow(b, outB, width, r, divide);
}

template <class Divide>
void StoreSums(uint8_t* out, const typename Divide::Value* sum, int64_t count, typename Divide::Value bias,
               const Divide& divide) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Divide, SmallDivider>) return StoreRowSmall(out, sum, count, bias, divide);
#endif
    StoreRow(out, sum, count, bias, divide);
}

// BoxVertical(BoxHorizontal(source)) into destination (which may be the source itself), without a
// full-size intermediate. The image is cut into bands of rows that run as independent tasks; a band
// walks down its rows once, running the horizontal pass row by row into a ring of 2 bV + 2 rows just
// ahead of the vertical pass's running sums, which read the ring and write the destination row. In
// place, a band reads each of its own rows before it writes it (row r is needed across when the output
// reaches r - bV, and written when it reaches r); the rows it needs from its neighbours (bV either side
// of a band border) are copied aside before any band starts. Every output byte comes from the same
// sums whatever the bands and threads, so the bytes do not depend on them.
template <class DivideH, class DivideV>
void BoxPassWith(PixelBuffer& source, PixelBuffer& destination, int64_t bH, int64_t bV, const DivideH& divideH,
                 const DivideV& divideV, WorkProgress* progress, double from, double to) {
    using ValueV = typename DivideV::Value;
    const int64_t width = source.Width(), height = source.Height();
    const int64_t rowBytes = width * 4;
    const int64_t bands = std::clamp<int64_t>(height / std::max<int64_t>(kMinBandRows, 8 * bV), 1, kMaxBands);
    const auto bandStart = [&](int64_t k) { return height * k / bands; };
    const bool inPlace = &source == &destination;

    // Rows [border - bV, border + bV) around each inner border, as they were before the pass.
    std::vector<std::vector<uint8_t>> halos(size_t(inPlace ? bands : 0));
    const auto haloFirst = [&](int64_t k) { return std::max<int64_t>(0, bandStart(k) - bV); };
    const auto haloEnd = [&](int64_t k) { return std::min(height, bandStart(k) + bV); };
    if (inPlace && bands > 1) {
        ParallelForRange(1, bands, 1, [&](int64_t lo, int64_t hi) {
            for (int64_t k = lo; k < hi; ++k) {
                std::vector<uint8_t>& halo = halos[size_t(k)];
                halo.resize(size_t((haloEnd(k) - haloFirst(k)) * rowBytes));
                for (int64_t r = haloFirst(k); r < haloEnd(k); ++r)
                    std::memcpy(halo.data() + (r - haloFirst(k)) * rowBytes, source.Data() + r * source.Stride(),
                                size_t(rowBytes));
            }
        });
    }

    WorkCounter counter(progress, bands, from, to);
    ParallelForRange(0, bands, 1, [&](int64_t lo, int64_t hi) {
        const int64_t ringRows = std::min(height, 2 * bV + 2);
        std::vector<uint8_t> ring(static_cast<size_t>(ringRows * rowBytes));
        std::vector<ValueV> sums(static_cast<size_t>(rowBytes));
        const auto ringRow = [&](int64_t r) { return ring.data() + (r % ringRows) * rowBytes; };
        for (int64_t k = lo; k < hi; ++k) {
            // A band left undone on a cancel leaves the buffer unfinished; the caller throws it away.
            if (!counter.Continue()) break;
            const int64_t y0 = bandStart(k), y1 = bandStart(k + 1);
            // Where row r is read across: the source, or the copy of a neighbour's row already overwritten.
            const auto sourceRow = [&](int64_t r) -> const uint8_t* {
                if (inPlace && r < y0) return halos[size_t(k)].data() + (r - haloFirst(k)) * rowBytes;
                if (inPlace && r >= y1) return halos[size_t(k + 1)].data() + (r - haloFirst(k + 1)) * rowBytes;
                return source.Data() + r * source.Stride();
            };
            int64_t across = std::max<int64_t>(0, y0 - bV);  // the next row to run across
            const auto acrossUpTo = [&](int64_t end) {     // runs rows [across, end) across, two at a time
                for (int64_t r = across; r < end; r += 2) {
                    const bool two = r + 1 < end;
                    BoxRows(sourceRow(r), two ? sourceRow(r + 1) : nullptr, ringRow(r), two ? ringRow(r + 1) : nullptr,
                            width, bH, divideH);
                }
                across = std::max(across, end);
            };
            std::fill(sums.begin(), sums.end(), ValueV(0));
            const int64_t firstEnd = std::min(height, y0 + bV);
            acrossUpTo(firstEnd);
            for (int64_t r = std::max<int64_t>(0, y0 - bV); r < firstEnd; ++r) AddRow(sums.data(), ringRow(r), rowBytes);
            for (int64_t y = y0; y < y1; ++y) {
                if (y + bV < height) {
                    if (across <= y + bV) acrossUpTo(std::min(height, std::min(y1 + bV, y + bV + 2)));
                    AddRow(sums.data(), ringRow(y + bV), rowBytes);
                }
                StoreSums(destination.Data() + y * destination.Stride(), sums.data(), rowBytes, ValueV(bV), divideV);
                if (y - bV >= 0) SubtractRow(sums.data(), ringRow(y - bV), rowBytes);
            }
            counter.Done();
        }
    });
    WorkProgress::ThrowIfCancelled(progress);
}

// One box pass across and down (see BoxPassWith), with the radius limits of BoxHorizontal and BoxVertical.
void BoxPass(PixelBuffer& source, PixelBuffer& destination, int32_t radius, WorkProgress* progress = nullptr,
             double from = 0, double to = 1) {
    const int64_t width = source.Width(), height = source.Height();
    const int64_t bH = std::min<int64_t>(radius, 255 * width), bV = std::min<int64_t>(radius, 255 * height);
    WithDivider(uint64_t(2 * bH + 1), uint64_t(255 * std::min(width, 2 * bH + 1) + bH), [&](const auto& divideH) {
        WithDivider(uint64_t(2 * bV + 1), uint64_t(255 * std::min(height, 2 * bV + 1) + bV), [&](const auto& divideV) {
            BoxPassWith(source, destination, bH, bV, divideH, divideV, progress, from, to);
        });
    });
}

template <class Divide>
void BoxStrip(PixelBuffer& source, PixelBuffer& destination, int64_t x0, int64_t x1, int64_t b,
              const Divide& divide, std::vector<typename Divide::Value>& sums) {
    using Value = typename Divide::Value;
    const int64_t height = source.Height();
    const int64_t stride = source.Stride();
    const uint8_t* src = source.Data() + x0 * 4;
    uint8_t* dst = destination.Data() + x0 * 4;
    const int64_t count = (x1 - x0) * 4;
    sums.assign(size_t(count), 0);
    Value* sum = sums.data();
    const Value bias = Value(b);
    const int64_t start = std::min(height, b);
    for (int64_t y = 0; y < start; ++y) AddRow(sum, src + y * stride, count);
    for (int64_t y = 0; y < height; ++y) {
        if (y + b < height) AddRow(sum, src + (y + b) * stride, count);
        StoreSums(dst + y * int64_t(destination.Stride()), sum, count, bias, divide);
        if (y - b >= 0) SubtractRow(sum, src + (y - b) * stride, count);
    }
}

// acc[i] += row[i] * k over n values; restrict lets the byte row be read without reloading the sums.
void AddScaledRow(double* __restrict acc, const uint8_t* __restrict row, double k, int64_t n) {
    for (int64_t i = 0; i < n; ++i) acc[i] += row[i] * k;
}

inline uint8_t AlphaByte(double sum) { return static_cast<uint8_t>(std::min(255.0, RoundHalfAway(sum))); }
inline uint8_t ColourByte(double sum, uint8_t alpha) {
    return static_cast<uint8_t>(std::min(double(alpha), RoundHalfAway(sum)));
}

void StoreConvolvedRow(const double* acc, uint8_t* out, int64_t width) {
    for (int64_t x = 0; x < width; ++x) {
        const double* a = acc + x * 4;
        uint8_t* o = out + x * 4;
        const uint8_t alpha = AlphaByte(a[3]);
        o[0] = ColourByte(a[0], alpha);
        o[1] = ColourByte(a[1], alpha);
        o[2] = ColourByte(a[2], alpha);
        o[3] = alpha;
    }
}

}  // namespace

PixelBufferRef Copy(const PixelBufferPtr& pixels) {
    if (!pixels) throw ArgumentNullError("pixels");
    return pixels->CopyRegion({0, 0, pixels->Width(), pixels->Height()});
}

std::vector<int32_t> BoxRadii(double sigma, int32_t count) {
    if (count <= 0) return {};
    const double n = count;
    const double ideal = 12 * (sigma * sigma);
    double w = std::floor(std::sqrt(ideal / n + 1));
    if (!(w < double(kMaxBoxWidth))) w = double(kMaxBoxWidth);  // also NaN
    if (std::fmod(w, 2.0) == 0) w -= 1;
    if (!(w >= 1)) w = 1;
    const double u = w + 2;
    const double m = (ideal - n * (w * w) - 4 * n * w - 3 * n) / (-4 * w - 4);
    const int32_t smaller = ClampInt(RoundToInt32(m), 0, count);
    std::vector<int32_t> radii(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t width = static_cast<int64_t>(i < smaller ? w : u);
        radii[size_t(i)] = static_cast<int32_t>((width - 1) / 2);
    }
    return radii;
}

void BoxHorizontal(PixelBuffer& source, PixelBuffer& destination, int32_t radius) {
    if (radius < 0) throw ArgumentOutOfRangeError("radius", "The box radius must not be negative.");
    CheckPair(source, destination);
    const int64_t width = source.Width();
    const int64_t b = std::min<int64_t>(radius, 255 * width);
    const uint64_t maxNumerator = uint64_t(255 * std::min(width, 2 * b + 1) + b);
    WithDivider(uint64_t(2 * b + 1), maxNumerator, [&](const auto& divide) {
        const int64_t height = source.Height();
        ParallelForRange(0, (height + 1) / 2, std::max<int64_t>(1, RowGrain(source.Width()) / 2), [&](int64_t lo, int64_t hi) {
            for (int64_t p = lo; p < hi; ++p) {
                const int64_t y = 2 * p;
                const bool two = y + 1 < height;
                BoxRows(source.Data() + y * source.Stride(), two ? source.Data() + (y + 1) * source.Stride() : nullptr,
                        destination.Data() + y * destination.Stride(),
                        two ? destination.Data() + (y + 1) * destination.Stride() : nullptr, width, b, divide);
            }
        });
    });
}

void BoxVertical(PixelBuffer& source, PixelBuffer& destination, int32_t radius) {
    if (radius < 0) throw ArgumentOutOfRangeError("radius", "The box radius must not be negative.");
    CheckPair(source, destination);
    const int64_t width = source.Width(), height = source.Height();
    const int64_t b = std::min<int64_t>(radius, 255 * height);
    const uint64_t maxNumerator = uint64_t(255 * std::min(height, 2 * b + 1) + b);
    const int64_t strips = (width + kStripWidth - 1) / kStripWidth;
    const int64_t grain = std::max<int64_t>(1, kPixelsPerChunk / (int64_t(kStripWidth) * height));
    WithDivider(uint64_t(2 * b + 1), maxNumerator, [&](const auto& divide) {
        ParallelForRange(0, strips, grain, [&](int64_t lo, int64_t hi) {
            std::vector<typename std::decay_t<decltype(divide)>::Value> sums;
            for (int64_t s = lo; s < hi; ++s) {
                const int64_t x0 = s * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
                BoxStrip(source, destination, x0, x1, b, divide, sums);
            }
        });
    });
}

void Convolve(PixelBuffer& source, PixelBuffer& destination, std::span<const double> kernel, bool horizontal) {
    if (kernel.size() % 2 == 0) throw ArgumentError("The kernel must have an odd length.", "kernel");
    CheckPair(source, destination);
    const int64_t half = int64_t(kernel.size() / 2);
    const int64_t width = source.Width(), height = source.Height();
    const int64_t values = width * 4;
    // Each output pixel sums its taps in order from -half to +half, skipping those outside; summing a
    // whole row per tap keeps that order per pixel while the inner loop runs over contiguous memory.
    ParallelForRange(0, height, RowGrain(source.Width()), [&](int64_t lo, int64_t hi) {
        std::vector<double> accumulator(static_cast<size_t>(values));
        double* acc = accumulator.data();
        for (int64_t y = lo; y < hi; ++y) {
            std::fill(accumulator.begin(), accumulator.end(), 0.0);
            if (horizontal) {
                const uint8_t* row = source.Data() + y * source.Stride();
                for (int64_t j = -half; j <= half; ++j) {
                    const double k = kernel[size_t(half + j)];
                    const int64_t first = std::max<int64_t>(0, -j) * 4, last = std::min(width, width - j) * 4;
                    if (last > first) AddScaledRow(acc + first, row + first + j * 4, k, last - first);
                }
            } else {
                const int64_t jFirst = std::max(-half, -y), jLast = std::min(half, height - 1 - y);
                for (int64_t j = jFirst; j <= jLast; ++j) {
                    const double k = kernel[size_t(half + j)];
                    const uint8_t* row = source.Data() + (y + j) * source.Stride();
                    AddScaledRow(acc, row, k, values);
                }
            }
            StoreConvolvedRow(acc, destination.Data() + y * destination.Stride(), width);
        }
    });
}

PixelBufferRef TrueGaussian(const PixelBufferPtr& source, double sigma) {
    if (!source) throw ArgumentNullError("source");
    if (!(sigma > 0) || !std::isfinite(sigma))
        throw ArgumentOutOfRangeError("sigma", "The standard deviation must be positive and finite.");
    const double reach = std::ceil(3 * sigma);
    if (reach > 1e6) throw ArgumentOutOfRangeError("sigma", "The standard deviation is too large for an exact kernel.");
    const int64_t n = static_cast<int64_t>(reach);
    std::vector<double> kernel(static_cast<size_t>(2 * n + 1));
    double total = 0;
    for (int64_t i = -n; i <= n; ++i) {
        const double weight = std::exp(-double(i * i) / (2 * (sigma * sigma)));
        kernel[size_t(i + n)] = weight;
        total += weight;
    }
    for (double& weight : kernel) weight /= total;

    PixelBufferRef copy;
    PixelBuffer& input = Readable(source, copy);
    PixelBufferRef across = PixelBuffer::Allocate(source->Width(), source->Height());
    Convolve(input, *across, kernel, true);
    copy.Reset();
    PixelBufferRef result = PixelBuffer::Allocate(source->Width(), source->Height());
    Convolve(*across, *result, kernel, false);
    return result;
}

PixelBufferRef GaussianBlur(const PixelBufferPtr& source, double sigma, WorkProgress* progress) {
    if (!source) throw ArgumentNullError("source");
    WorkProgress::ThrowIfCancelled(progress);
    // The exact kernel reaches at most 6 pixels, so it is short whatever the buffer.
    if (sigma > 0 && sigma < 2) return TrueGaussian(source, sigma);
    std::vector<int32_t> radii;
    if (sigma > 0) {
        for (int32_t b : BoxRadii(sigma, 3))
            if (b > 0) radii.push_back(b);
    }
    if (radii.empty()) return Copy(source);
    // Each pass is BoxHorizontal then BoxVertical; the first reads the source (or a copy of a deferred
    // one) straight into the result, the others work in place, so no full-size scratch buffer is needed.
    PixelBufferRef copy;
    PixelBuffer& input = Readable(source, copy);
    PixelBufferRef result = PixelBuffer::Allocate(input.Width(), input.Height());
    const double passes = double(radii.size());
    BoxPass(input, *result, radii[0], progress, 0, 1 / passes);
    copy.Reset();
    for (size_t i = 1; i < radii.size(); ++i) BoxPass(*result, *result, radii[i], progress, i / passes, (i + 1) / passes);
    return result;
}

namespace {

inline uint8_t At(const PixelBuffer& pixels, int64_t x, int64_t y, int channel) {
    if (x < 0 || y < 0 || x >= pixels.Width() || y >= pixels.Height()) return 0;
    return pixels.Data()[y * pixels.Stride() + x * 4 + channel];
}

// The motion blur adds, for every output pixel, one rounded bilinear sample per tap along its line. The
// samples are whole numbers, so the order in which they are added changes nothing; only each sample must
// stay the same double expression. Three facts make that cheap without changing a byte:
//  - a tap's horizontal weight and column offset (tx and fx - x) depend on the column alone, and hold over
//    long runs of columns: x + 0.5 has no bits below one half, so the rounding of x + 0.5 + offset is
//    decided by the offset's own low bits and changes only where the sum crosses a power of two;
//  - a tap's vertical weight and rows depend on the output row alone;
//  - the horizontal half of a sample, (1 - tx) p00 + tx p10, is the same for every output row that reads
//    that source row with that tap.
// So the work runs tap by tap over tiles: each tap mixes the source rows it needs across once per tile,
// one weight per run of columns, and each output row then mixes two such rows down and adds the rounded
// bytes to the tile's sums, two doubles at a time.

// RoundHalfAway of a value that is not negative is trunc(value + this).
constexpr double kBelowHalf = 0.49999999999999994;

// Columns [Begin, End) of one tap whose samples read columns x + Shift and x + Shift + 1, weighing the
// second by Tx.
struct ColumnRun {
    int64_t Begin = 0, End = 0, Shift = 0;
    double Tx = 0;
};

// The runs of one tap over the columns [from, to) it samples, appended to `runs`.
void AppendColumnRuns(double offsetX, int64_t from, int64_t to, std::vector<ColumnRun>& runs) {
    const size_t first = runs.size();
    for (int64_t x = from; x < to; ++x) {
        const double sx = x + 0.5 + offsetX;
        const double fxFloor = std::floor(sx - 0.5);
        const double tx = sx - 0.5 - fxFloor;
        const int64_t shift = static_cast<int64_t>(fxFloor) - x;
        if (runs.size() > first && runs.back().End == x && runs.back().Shift == shift && runs.back().Tx == tx)
            ++runs.back().End;
        else
            runs.push_back({x, x + 1, shift, tx});
    }
}

// out[i] = (1 - tx) a[i] + tx a[i + 4] for i < count (w0 = 1 - tx, w1 = tx): the horizontal half of the
// samples of count / 4 pixels whose two columns both lie inside the row.
void MixAcrossNarrow(const uint8_t* a, double w0, double w1, double* out, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128d k0 = _mm_set1_pd(w0), k1 = _mm_set1_pd(w1);
    const __m128i zero = _mm_setzero_si128();
    const auto mix = [&](__m128i p, __m128i q) {
        return _mm_add_pd(_mm_mul_pd(k0, _mm_cvtepi32_pd(p)), _mm_mul_pd(k1, _mm_cvtepi32_pd(q)));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)), zero);
        const __m128i q = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i + 4)), zero);
        const __m128i pl = _mm_unpacklo_epi16(p, zero), ph = _mm_unpackhi_epi16(p, zero);
        const __m128i ql = _mm_unpacklo_epi16(q, zero), qh = _mm_unpackhi_epi16(q, zero);
        _mm_storeu_pd(out + i, mix(pl, ql));
        _mm_storeu_pd(out + i + 2, mix(_mm_srli_si128(pl, 8), _mm_srli_si128(ql, 8)));
        _mm_storeu_pd(out + i + 4, mix(ph, qh));
        _mm_storeu_pd(out + i + 6, mix(_mm_srli_si128(ph, 8), _mm_srli_si128(qh, 8)));
    }
#endif
    for (; i < count; ++i) out[i] = w0 * double(a[i]) + w1 * double(a[i + 4]);
}

// sums[i] += RoundHalfAway(up[i] (1 - ty) + down[i] ty) for i < count (w0 = 1 - ty, w1 = ty). Each half is
// at most 255 (1 + 2^-52) and the weights add up to 1 within an ulp, so a sample never rounds past 255 and
// the clamp to 255 is never needed.
void AddSamplesNarrow(const double* up, const double* down, double w0, double w1, uint32_t* sums, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128d k0 = _mm_set1_pd(w0), k1 = _mm_set1_pd(w1), half = _mm_set1_pd(kBelowHalf);
    for (; i + 4 <= count; i += 4) {
        const __m128d v0 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(up + i), k0), _mm_mul_pd(_mm_loadu_pd(down + i), k1));
        const __m128d v1 =
            _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(up + i + 2), k0), _mm_mul_pd(_mm_loadu_pd(down + i + 2), k1));
        const __m128i q =
            _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(v0, half)), _mm_cvttpd_epi32(_mm_add_pd(v1, half)));
        __m128i* s = reinterpret_cast<__m128i*>(sums + i);
        _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), q));
    }
#endif
    for (; i < count; ++i) sums[i] += static_cast<uint32_t>(up[i] * w0 + down[i] * w1 + kBelowHalf);
}

// The same two loops eight doubles wide. Every lane does the operations of the narrow form in the same
// order (a product and a sum, rounded each, never fused: the build forbids contraction), so the bytes are
// the same on every processor; only the number of lanes differs.
#if defined(ORMOLITE_X86_DISPATCH)
__attribute__((target("avx512f"))) void MixAcrossAvx512(const uint8_t* a, double w0, double w1, double* out,
                                                        int64_t count) {
    int64_t i = 0;
    const __m512d k0 = _mm512_set1_pd(w0), k1 = _mm512_set1_pd(w1);
    for (; i + 8 <= count; i += 8) {
        const __m256i p = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)));
        const __m256i q = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i + 4)));
        _mm512_storeu_pd(out + i, _mm512_add_pd(_mm512_mul_pd(k0, _mm512_maskz_cvtepi32_pd(0xFF, p)), _mm512_mul_pd(k1, _mm512_maskz_cvtepi32_pd(0xFF, q))));
    }
    _mm256_zeroupper();
    for (; i < count; ++i) out[i] = w0 * double(a[i]) + w1 * double(a[i + 4]);
}

__attribute__((target("avx512f"))) void AddSamplesAvx512(const double* up, const double* down, double w0, double w1,
                                                         uint32_t* sums, int64_t count) {
    int64_t i = 0;
    const __m512d k0 = _mm512_set1_pd(w0), k1 = _mm512_set1_pd(w1), half = _mm512_set1_pd(kBelowHalf);
    for (; i + 8 <= count; i += 8) {
        const __m512d v = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(up + i), k0), _mm512_mul_pd(_mm512_loadu_pd(down + i), k1));
        const __m256i q = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_add_pd(v, half));
        __m256i* s = reinterpret_cast<__m256i*>(sums + i);
        _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), q));
    }
    _mm256_zeroupper();
    for (; i < count; ++i) sums[i] += static_cast<uint32_t>(up[i] * w0 + down[i] * w1 + kBelowHalf);
}

__attribute__((target("avx2"))) void MixAcrossAvx2(const uint8_t* a, double w0, double w1, double* out, int64_t count) {
    int64_t i = 0;
    const __m256d k0 = _mm256_set1_pd(w0), k1 = _mm256_set1_pd(w1);
    for (; i + 4 <= count; i += 4) {
        int32_t pb, qb;
        std::memcpy(&pb, a + i, 4);
        std::memcpy(&qb, a + i + 4, 4);
        const __m128i p = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(pb)), q = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(qb));
        _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_mul_pd(k0, _mm256_cvtepi32_pd(p)), _mm256_mul_pd(k1, _mm256_cvtepi32_pd(q))));
    }
    _mm256_zeroupper();
    for (; i < count; ++i) out[i] = w0 * double(a[i]) + w1 * double(a[i + 4]);
}

__attribute__((target("avx2"))) void AddSamplesAvx2(const double* up, const double* down, double w0, double w1,
                                                    uint32_t* sums, int64_t count) {
    int64_t i = 0;
    const __m256d k0 = _mm256_set1_pd(w0), k1 = _mm256_set1_pd(w1), half = _mm256_set1_pd(kBelowHalf);
    for (; i + 4 <= count; i += 4) {
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(up + i), k0), _mm256_mul_pd(_mm256_loadu_pd(down + i), k1));
        const __m128i q = _mm256_cvttpd_epi32(_mm256_add_pd(v, half));
        __m128i* s = reinterpret_cast<__m128i*>(sums + i);
        _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), q));
    }
    _mm256_zeroupper();
    for (; i < count; ++i) sums[i] += static_cast<uint32_t>(up[i] * w0 + down[i] * w1 + kBelowHalf);
}
#endif

struct MotionKernels {
    const char* Name;
    void (*MixAcross)(const uint8_t*, double, double, double*, int64_t);
    void (*AddSamples)(const double*, const double*, double, double, uint32_t*, int64_t);
    bool (*Available)();
};

const MotionKernels kMotionKernels[] = {
#if defined(ORMOLITE_X86_DISPATCH)
    {"avx512", &MixAcrossAvx512, &AddSamplesAvx512, [] { return bool(__builtin_cpu_supports("avx512f")); }},
    {"avx2", &MixAcrossAvx2, &AddSamplesAvx2, [] { return bool(__builtin_cpu_supports("avx2")); }},
#endif
    {"narrow", &MixAcrossNarrow, &AddSamplesNarrow, [] { return true; }},
};

// The widest form this processor runs, chosen once.
const MotionKernels& WidestMotionKernels() {
    static const MotionKernels& widest = *std::find_if(std::begin(kMotionKernels), std::end(kMotionKernels),
                                                       [](const MotionKernels& k) { return k.Available(); });
    return widest;
}

// The bytes of a row of sums over `taps` samples: alpha = round(sum / taps), colour = min(alpha, round(sum / taps)).
void StoreMotionRow(const uint32_t* sums, double taps, uint8_t* out, int64_t width) {
    for (int64_t x = 0; x < width; ++x) {
        const uint32_t* s = sums + x * 4;
        const uint8_t alpha = static_cast<uint8_t>(RoundHalfAway(s[3] / taps));
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>(std::min(double(alpha), RoundHalfAway(s[c] / taps)));
        out[x * 4 + 3] = alpha;
    }
}

// When every tap reads its own output row alone (ty = 0 on every row, as at angle 0), with one horizontal
// weight over all its columns, the same for every tap, and the taps one column apart (a whole distance),
// every sample of a row is G(x + shift) of one row G of rounded bytes, and a pixel's sum is a window of G:
// prefix sums give it in a few operations per pixel, whatever the distance. Columns outside a tap's runs
// read only clear pixels through G as well (the runs span the set pixels with a pixel to spare), so the
// window over all of G is the same sum. Returns false, having done nothing, when the taps are not so.
bool MotionBlurAlongRows(const PixelBuffer& source, PixelBuffer& result, const std::vector<double>& offsets,
                         double sinTheta, const std::vector<ColumnRun>& runs, const std::vector<size_t>& firstRun,
                         int64_t left, int64_t right, int64_t top, int64_t bottom, double taps) {
    const int64_t width = source.Width(), height = source.Height();
    const int64_t n = int64_t(offsets.size()) - 1;
    double tx = 0;
    int64_t shift0 = 0, step = 1;
    for (int64_t h = 0; h <= n; ++h) {
        if (firstRun[size_t(h + 1)] - firstRun[size_t(h)] != 1) return false;
        const ColumnRun& run = runs[firstRun[size_t(h)]];
        if (h == 0) tx = run.Tx, shift0 = run.Shift;
        if (h == 1) step = run.Shift - shift0;
        if (run.Tx != tx || (step != 1 && step != -1) || run.Shift != shift0 + step * h) return false;
    }
    const int64_t lowest = std::min(shift0, shift0 + step * n);  // the taps read G over [x + lowest, x + lowest + n]
    for (int64_t h = 0; h <= n; ++h) {
        const double t = offsets[size_t(h)];
        for (int64_t y = 0; y < height; ++y) {
            const double sy = y + 0.5 - t * sinTheta;
            const double fyFloor = std::floor(sy - 0.5);
            if (fyFloor != double(y) || sy - 0.5 - fyFloor != 0) return false;
        }
    }
    const double w0 = 1 - tx, w1 = tx;
    const int64_t gFirst = left - 1, gEnd = right;  // G is 0 outside [gFirst, gEnd)
    ParallelForRange(top, bottom, RowGrain(int32_t(std::min<int64_t>(width, INT32_MAX))), [&](int64_t lo, int64_t hi) {
        std::vector<uint32_t> prefix(size_t(gEnd - gFirst + 1) * 4), sums(size_t(width) * 4);
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* row = source.Data() + y * source.Stride();
            for (int64_t j = gFirst; j < gEnd; ++j) {
                const bool l = j >= 0 && j < width, r = j + 1 >= 0 && j + 1 < width;
                for (int c = 0; c < 4; ++c) {
                    const double p00 = l ? row[j * 4 + c] : 0;
                    const double p10 = r ? row[(j + 1) * 4 + c] : 0;
                    // The sample's lower half weighs 0 and adds +0, and its upper half is multiplied by 1.
                    const uint32_t g = static_cast<uint32_t>(w0 * p00 + w1 * p10 + kBelowHalf);
                    const size_t i = size_t(j - gFirst) * 4 + size_t(c);
                    prefix[i + 4] = prefix[i] + g;
                }
            }
            for (int64_t x = 0; x < width; ++x) {
                const int64_t a = std::clamp(x + lowest, gFirst, gEnd), b = std::clamp(x + lowest + n + 1, gFirst, gEnd);
                for (int c = 0; c < 4; ++c)
                    sums[size_t(x) * 4 + size_t(c)] =
                        prefix[size_t(b - gFirst) * 4 + size_t(c)] - prefix[size_t(a - gFirst) * 4 + size_t(c)];
            }
            StoreMotionRow(sums.data(), taps, result.Data() + y * result.Stride(), width);
        }
    });
    return true;
}
// The same for columns: where every tap reads its own column alone (tx = 0, as at 90 degrees, where the
// cosine is a rounding error and moves samples only near column 0), with one vertical weight over all rows,
// the same for every tap, and the taps one row apart, every sample of a column is G(y + shift) of one
// column G of rounded bytes, and prefix sums give a pixel's sum. Marks the columns it wrote in `done`
// (left empty when the taps are not so).
void MotionBlurAlongColumns(const PixelBuffer& source, PixelBuffer& result, const std::vector<double>& offsets,
                            double sinTheta, const std::vector<ColumnRun>& runs, int64_t top, int64_t bottom, double taps, std::vector<uint8_t>& done) {
    const int64_t width = source.Width(), height = source.Height();
    const int64_t n = int64_t(offsets.size()) - 1;
    double ty = 0;
    int64_t shift0 = 0, step = 1;
    for (int64_t h = 0; h <= n; ++h) {
        const double t = offsets[size_t(h)];
        for (int64_t y = 0; y < height; ++y) {
            const double sy = y + 0.5 - t * sinTheta;
            const double fyFloor = std::floor(sy - 0.5);
            const double weight = sy - 0.5 - fyFloor;
            if (!(std::fabs(fyFloor) < 1e15)) return;
            if (h == 0 && y == 0) ty = weight, shift0 = static_cast<int64_t>(fyFloor);
            if (h == 1 && y == 0) step = static_cast<int64_t>(fyFloor) - shift0;
            if (weight != ty || (step != 1 && step != -1) || fyFloor != double(y + shift0 + step * h)) return;
        }
    }
    const int64_t lowest = std::min(shift0, shift0 + step * n);  // the taps read G over [y + lowest, y + lowest + n]
    // A column takes this form when every tap that samples it reads it alone, unweighted across.
    std::vector<int64_t> across(size_t(width) + 1, 0);
    for (const ColumnRun& run : runs)
        if (run.Shift != 0 || run.Tx != 0) ++across[size_t(run.Begin)], --across[size_t(run.End)];
    done.assign(size_t(width), 0);
    std::vector<int64_t> columns;
    for (int64_t x = 0, inside = 0; x < width; ++x) {
        inside += across[size_t(x)];
        if (inside == 0) done[size_t(x)] = 1, columns.push_back(x);
    }
    const double w0 = 1 - ty, w1 = ty;
    const int64_t gFirst = top - 1, gEnd = bottom;  // G is 0 outside [gFirst, gEnd)
    const int64_t stride = source.Stride();
    ParallelForRange(0, int64_t(columns.size()), std::max<int64_t>(1, kPixelsPerChunk / std::max<int64_t>(1, height)),
                     [&](int64_t lo, int64_t hi) {
        std::vector<uint32_t> prefix(size_t(gEnd - gFirst + 1) * 4);
        for (int64_t k = lo; k < hi; ++k) {
            const int64_t x = columns[size_t(k)];
            const uint8_t* column = source.Data() + x * 4;
            for (int64_t r = gFirst; r < gEnd; ++r) {
                const bool u = r >= top && r < bottom, l = r + 1 >= top && r + 1 < bottom;
                for (int c = 0; c < 4; ++c) {
                    const double p00 = u ? column[r * stride + c] : 0;
                    const double p01 = l ? column[(r + 1) * stride + c] : 0;
                    // The sample's half across is 1 p + 0 p' = p exactly.
                    const uint32_t g = static_cast<uint32_t>(p00 * w0 + p01 * w1 + kBelowHalf);
                    const size_t i = size_t(r - gFirst) * 4 + size_t(c);
                    prefix[i + 4] = prefix[i] + g;
                }
            }
            for (int64_t y = 0; y < height; ++y) {
                const int64_t a = std::clamp(y + lowest, gFirst, gEnd), b = std::clamp(y + lowest + n + 1, gFirst, gEnd);
                uint32_t s[4];
                for (int c = 0; c < 4; ++c)
                    s[c] = prefix[size_t(b - gFirst) * 4 + size_t(c)] - prefix[size_t(a - gFirst) * 4 + size_t(c)];
                StoreMotionRow(s, taps, result.Data() + y * result.Stride() + x * 4, 1);
            }
        }
    });
}

}  // namespace

void Bilinear(const PixelBuffer& pixels, double x, double y, uint8_t out[4]) {
    const double fxFloor = std::floor(x - 0.5), fyFloor = std::floor(y - 0.5);
    const double tx = x - 0.5 - fxFloor, ty = y - 0.5 - fyFloor;
    // Far outside (or NaN): every tap reads 0. The test keeps the conversions below in range.
    if (!(fxFloor >= -2 && fyFloor >= -2 && fxFloor <= pixels.Width() && fyFloor <= pixels.Height())) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const int64_t fx = static_cast<int64_t>(fxFloor), fy = static_cast<int64_t>(fyFloor);
    for (int c = 0; c < 4; ++c) {
        const double v = ((1 - tx) * At(pixels, fx, fy, c) + tx * At(pixels, fx + 1, fy, c)) * (1 - ty) +
                         ((1 - tx) * At(pixels, fx, fy + 1, c) + tx * At(pixels, fx + 1, fy + 1, c)) * ty;
        out[c] = static_cast<uint8_t>(std::min(255.0, RoundHalfAway(v)));
    }
}

std::vector<std::string> MotionBlurPaths() {
    std::vector<std::string> names;
    for (const MotionKernels& k : kMotionKernels)
        if (k.Available()) names.emplace_back(k.Name);
    return names;
}

PixelBufferRef MotionBlur(const PixelBufferPtr& pixels, double d, double angle, WorkProgress* progress) {
    return MotionBlurOnPath(pixels, d, angle, WidestMotionKernels().Name, progress);
}

PixelBufferRef MotionBlurOnPath(const PixelBufferPtr& pixels, double d, double angle, std::string_view path,
                                WorkProgress* progress) {
    const MotionKernels* chosen = &WidestMotionKernels();
    for (const MotionKernels& k : kMotionKernels)
        if (k.Name == path && k.Available()) chosen = &k;
    const MotionKernels& kernels = *chosen;
    if (!pixels) throw ArgumentNullError("pixels");
    if (!(d > 1)) return Copy(pixels);
    if (!(d <= 1e6)) throw ArgumentOutOfRangeError("distance", "The blur length must be finite and at most 1,000,000 pixels.");
    WorkProgress::ThrowIfCancelled(progress);
    PixelBufferRef copy;
    PixelBuffer& source = Readable(pixels, copy);
    const int64_t width = source.Width(), height = source.Height();
    const double theta = angle * 3.141592653589793 / 180;
    const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    const int64_t n = static_cast<int64_t>(std::ceil(d));
    const double taps = double(n + 1);
    std::vector<double> offsets(size_t(n + 1));
    for (int64_t h = 0; h <= n; ++h) offsets[size_t(h)] = h * (d / n) - d / 2;

    // Samples that read only clear pixels add nothing to the integer sums, so each tap visits only the part of
    // a row that can reach the pixels with any byte set. A layer grown by the blur's reach (as filters grow
    // layers) is mostly clear, and a long blur would otherwise sample all of that once per tap.
    int64_t left = width, right = 0, top = height, bottom = 0;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = source.Data() + y * source.Stride();
        int64_t first = 0;
        while (first < width * 4 && row[first] == 0) ++first;
        if (first == width * 4) continue;
        int64_t last = width * 4;
        while (row[last - 1] == 0) --last;
        left = std::min(left, first / 4);
        right = std::max(right, (last - 1) / 4 + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    PixelBufferRef result = PixelBuffer::Allocate(source.Width(), source.Height());
    if (left >= right) return result;

    // Each tap's columns: from the content's left less a pixel and a half to its right plus one, so that
    // columns fx and fx + 1 of every sample that can read a set byte are inside, with a pixel to spare.
    std::vector<ColumnRun> runs;
    std::vector<size_t> firstRun(size_t(n + 2));
    for (int64_t h = 0; h <= n; ++h) {
        const double offsetX = offsets[size_t(h)] * cosTheta;
        const double from = std::max(0.0, std::floor(double(left) - 1 - offsetX) - 1);
        const double to = std::min(double(width), std::ceil(double(right) - offsetX) + 1);
        firstRun[size_t(h)] = runs.size();
        AppendColumnRuns(offsetX, int64_t(from), int64_t(to), runs);
    }
    firstRun[size_t(n + 1)] = runs.size();

    const auto rowOf = [&](double r) -> const uint8_t* {
        return r >= double(top) && r < double(bottom) ? source.Data() + static_cast<int64_t>(r) * source.Stride() : nullptr;
    };
    if (MotionBlurAlongRows(source, *result, offsets, sinTheta, runs, firstRun, left, right, top, bottom, taps)) return result;
    std::vector<uint8_t> done;
    MotionBlurAlongColumns(source, *result, offsets, sinTheta, runs, top, bottom, taps, done);

    constexpr int64_t kTileRows = 32, kTileColumns = 256;
    const int64_t tileRows = (height + kTileRows - 1) / kTileRows, tileColumns = (width + kTileColumns - 1) / kTileColumns;
    // Tiles of columns the column form wrote already are left as they are.
    std::vector<uint8_t> tileDone(size_t(tileColumns), 0);
    if (!done.empty())
        for (int64_t k = 0; k < tileColumns; ++k)
            tileDone[size_t(k)] = std::all_of(done.begin() + k * kTileColumns,
                                              done.begin() + std::min(width, (k + 1) * kTileColumns), [](uint8_t v) { return v != 0; });
    // Each tile is the unit the progress counts and the place a cancel is seen: a tile of a long blur is
    // some tens of milliseconds of one thread.
    WorkCounter counter(progress, tileRows * tileColumns);
    ParallelForRange(0, tileRows * tileColumns, 1, [&](int64_t lo, int64_t hi) {
        std::vector<uint32_t> sums(size_t(kTileRows * kTileColumns * 4));
        std::vector<double> mixed(size_t(2 * kTileColumns * 4)), zeros(size_t(kTileColumns * 4), 0.0);
        for (int64_t unit = lo; unit < hi; ++unit) {
            if (!counter.Continue()) break;
            counter.Done();
            const int64_t y0 = unit / tileColumns * kTileRows, y1 = std::min(height, y0 + kTileRows);
            if (tileDone[size_t(unit % tileColumns)]) continue;
            const int64_t x0 = unit % tileColumns * kTileColumns, x1 = std::min(width, x0 + kTileColumns);
            const int64_t span = (x1 - x0) * 4;
            std::fill(sums.begin(), sums.begin() + (y1 - y0) * span, 0u);
            for (int64_t h = 0; h <= n; ++h) {
                const ColumnRun* tapRuns = runs.data() + firstRun[size_t(h)];
                const ColumnRun* tapEnd = runs.data() + firstRun[size_t(h + 1)];
                if (tapRuns == tapEnd) continue;
                const int64_t xa = std::max(x0, tapRuns->Begin), xb = std::min(x1, (tapEnd - 1)->End);
                if (xa >= xb) continue;
                const double t = offsets[size_t(h)];
                // Two source rows mixed across for this tap, by row; an output row needs rows r and r + 1, and
                // r never decreases down the tile, so the slot to refill is the one not holding the other row.
                int64_t held[2] = {INT64_MIN, INT64_MIN};
                const auto mixedRow = [&](const uint8_t* row, int64_t r, int avoid) -> const double* {
                    for (int s = 0; s < 2; ++s)
                        if (held[s] == r) return mixed.data() + s * kTileColumns * 4;
                    const int s = avoid >= 0 ? 1 - avoid : (held[0] <= held[1] ? 0 : 1);
                    held[s] = r;
                    double* out = mixed.data() + s * kTileColumns * 4;
                    for (const ColumnRun* run = tapRuns; run != tapEnd; ++run) {
                        const int64_t b = std::max(run->Begin, xa), e = std::min(run->End, xb);
                        if (b >= e) continue;
                        const double w1 = run->Tx, w0 = 1 - run->Tx;
                        // Columns whose fx and fx + 1 both lie in the row run as one stretch of bytes.
                        const int64_t inB = std::clamp(-run->Shift, b, e), inE = std::clamp(width - 1 - run->Shift, inB, e);
                        const auto edge = [&](int64_t x) {
                            const int64_t fx = x + run->Shift;
                            const bool l = fx >= 0 && fx < width, rr = fx + 1 >= 0 && fx + 1 < width;
                            for (int c = 0; c < 4; ++c) {
                                const double p00 = l ? row[fx * 4 + c] : 0;
                                const double p10 = rr ? row[(fx + 1) * 4 + c] : 0;
                                out[(x - x0) * 4 + c] = w0 * p00 + w1 * p10;
                            }
                        };
                        for (int64_t x = b; x < inB; ++x) edge(x);
                        if (inE > inB) kernels.MixAcross(row + (inB + run->Shift) * 4, w0, w1, out + (inB - x0) * 4, (inE - inB) * 4);
                        for (int64_t x = inE; x < e; ++x) edge(x);
                    }
                    return out;
                };
                for (int64_t y = y0; y < y1; ++y) {
                    const double sy = y + 0.5 - t * sinTheta;
                    const double fyFloor = std::floor(sy - 0.5);
                    const double ty = sy - 0.5 - fyFloor;
                    const uint8_t* upper = rowOf(fyFloor);
                    const uint8_t* lower = rowOf(fyFloor + 1);
                    if (!upper && !lower) continue;
                    const double* up = zeros.data();
                    int upSlot = -1;
                    if (upper) {
                        up = mixedRow(upper, static_cast<int64_t>(fyFloor), -1);
                        upSlot = up == mixed.data() ? 0 : 1;
                    }
                    const double* down = lower ? mixedRow(lower, static_cast<int64_t>(fyFloor) + 1, upSlot) : zeros.data();
                    kernels.AddSamples(up + (xa - x0) * 4, down + (xa - x0) * 4, 1 - ty, ty,
                               sums.data() + (y - y0) * span + (xa - x0) * 4, (xb - xa) * 4);
                }
            }
            for (int64_t y = y0; y < y1; ++y)
                StoreMotionRow(sums.data() + (y - y0) * span, taps, result->Data() + y * result->Stride() + x0 * 4, x1 - x0);
        }
    });
    WorkProgress::ThrowIfCancelled(progress);
    return result;
}
PixelBufferRef Lens(const PixelBufferPtr& pixels, double amount) {
    if (!pixels) throw ArgumentNullError("pixels");
    PixelBufferRef copy;
    PixelBuffer& source = Readable(pixels, copy);
    PixelBufferRef result = PixelBuffer::Allocate(source.Width(), source.Height());
    PixelKernels::LensCorrection(source.Data(), result->Data(), uint64_t(source.Width()), uint64_t(source.Height()),
                                 uint64_t(source.Stride()), amount);
    return result;
}

void Confine(PixelBuffer& before, PixelBuffer& after, std::span<const uint8_t> levels) {
    const int64_t width = after.Width(), height = after.Height();
    if (levels.size() != uint64_t(width * height)) throw ArgumentError("one level per pixel", "levels");
    if (before.Width() < width || before.Height() < height)
        throw ArgumentError("The unfiltered buffer must be at least as large as the filtered one.", "before");
    before.EnsureMaterialized();
    after.EnsureMaterialized();
    ParallelForRange(0, height, RowGrain(after.Width()), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* b = before.Data() + y * before.Stride();
            uint8_t* a = after.Data() + y * after.Stride();
            const uint8_t* level = levels.data() + y * width;
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t v = level[x];
                if (v == 255) continue;
                for (int c = 0; c < 4; ++c) {
                    const int64_t i = x * 4 + c;
                    a[i] = static_cast<uint8_t>(((255 - v) * b[i] + v * a[i] + 127) / 255);
                }
            }
        }
    });
}

int32_t Reach(FilterKind kind, const FilterSettings& settings) {
    const FilterSettings s = settings.Normalized();
    switch (kind) {
        case FilterKind::GaussianBlur: return static_cast<int32_t>(std::ceil(3 * s.Radius + 2));
        case FilterKind::MotionBlur: return static_cast<int32_t>(std::ceil(s.Distance * 0.5 + 2));
        case FilterKind::Wave: return static_cast<int32_t>(std::ceil(s.Amplitude + 1));
        default: return 0;
    }
}

PixelBufferRef Run(const PixelBufferPtr& pixels, FilterKind kind, const FilterSettings& settings, double scale,
                   const std::optional<PixelPlacement>& placement, WorkProgress* progress) {
    if (!pixels) throw ArgumentNullError("pixels");
    const FilterSettings s = settings.Normalized();
    if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
    WorkProgress::ThrowIfCancelled(progress);
    switch (kind) {
        case FilterKind::GaussianBlur: return GaussianBlur(pixels, scale * s.Radius, progress);
        case FilterKind::MotionBlur: return MotionBlur(pixels, scale * s.Distance, s.Angle, progress);
        case FilterKind::AddNoise: {
            PixelBufferRef result = Copy(pixels);
            result->EnsureMaterialized();
            PixelKernels::AddNoise(result->Data(), uint64_t(result->Width()), uint64_t(result->Height()),
                                   uint64_t(result->Stride()), static_cast<float>(s.Amount), s.Gaussian ? 1 : 0,
                                   s.Monochromatic ? 1 : 0, s.Seed);
            return result;
        }
        case FilterKind::LensCorrection: return Lens(pixels, s.Distortion / 100 * 0.35);
        case FilterKind::Pinch:
        case FilterKind::Spherize:
        case FilterKind::Twirl:
        case FilterKind::Wave:
        case FilterKind::PolarCoordinates: return DistortFilters::Run(pixels, kind, s, scale);
        case FilterKind::Adjustment: break;
    }
    PixelBufferRef result = Copy(pixels);
    if (s.Adjustment) {
        LayerAdjustment adjustment = *s.Adjustment;
        // Grain takes the filter's seed, so that a preview and the applied filter agree.
        if (adjustment.Kind == AdjustmentKind::Grain)
            adjustment = adjustment.WithGrainSettings(adjustment.Grain().WithSeed(s.Seed));
        const PixelPlacement where = placement ? *placement : PixelPlacement{0, 0, 1 / scale};
        AdjustmentRendering::Apply(adjustment, result.Get(), where);
    }
    return result;
}

}  // namespace ormolite::PixelFilters
