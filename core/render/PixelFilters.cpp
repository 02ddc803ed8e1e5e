#include "core/render/PixelFilters.h"

#include <algorithm>
#include <bit>
#include <cmath>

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
    copy = PixelBufferRef::Adopt(Copy(source));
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

template <class Run>
void WithDivider(uint64_t divisor, uint64_t maxNumerator, Run&& run) {
    const int n = std::bit_width(maxNumerator);
    const int d = std::bit_width(divisor - 1);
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
        StoreRow(dst + y * int64_t(destination.Stride()), sum, count, bias, divide);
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

PixelBufferPtr Copy(const PixelBufferPtr& pixels) {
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
        ParallelForRange(0, source.Height(), RowGrain(source.Width()), [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y)
                BoxRow(source.Data() + y * source.Stride(), destination.Data() + y * destination.Stride(), width, b,
                       divide);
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

PixelBufferPtr TrueGaussian(const PixelBufferPtr& source, double sigma) {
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
    PixelBufferRef across = PixelBufferRef::Adopt(PixelBuffer::Allocate(source->Width(), source->Height()));
    Convolve(input, *across, kernel, true);
    copy.Reset();
    PixelBufferRef result = PixelBufferRef::Adopt(PixelBuffer::Allocate(source->Width(), source->Height()));
    Convolve(*across, *result, kernel, false);
    return result.Detach();
}

PixelBufferPtr GaussianBlur(const PixelBufferPtr& source, double sigma) {
    if (!source) throw ArgumentNullError("source");
    if (sigma > 0 && sigma < 2) return TrueGaussian(source, sigma);
    PixelBufferRef result = PixelBufferRef::Adopt(Copy(source));
    if (!(sigma > 0)) return result.Detach();
    PixelBufferRef scratch = PixelBufferRef::Adopt(PixelBuffer::Allocate(result->Width(), result->Height()));
    for (int32_t b : BoxRadii(sigma, 3)) {
        if (b <= 0) continue;
        BoxHorizontal(*result, *scratch, b);
        BoxVertical(*scratch, *result, b);
    }
    return result.Detach();
}

namespace {

inline uint8_t At(const PixelBuffer& pixels, int64_t x, int64_t y, int channel) {
    if (x < 0 || y < 0 || x >= pixels.Width() || y >= pixels.Height()) return 0;
    return pixels.Data()[y * pixels.Stride() + x * 4 + channel];
}

// One motion-blur tap as seen from a row: the vertical half of the bilinear sample is the same for every
// pixel of the row, so it is worked out once per row and tap (with the same operations, so the same
// doubles, as the per-pixel formula).
struct TapRow {
    double OffsetX;            // t cos(theta)
    const uint8_t* Upper;      // row fy, or null outside
    const uint8_t* Lower;      // row fy + 1, or null outside
    double Ty;
};

// The bilinear sample of one channel from the two rows at horizontal position sx (already x + 0.5 + ox).
inline void SampleInto(const TapRow& tap, double sx, int64_t width, uint32_t sums[4]) {
    const double fxFloor = std::floor(sx - 0.5);
    const double tx = sx - 0.5 - fxFloor;
    const int64_t fx = static_cast<int64_t>(fxFloor);
    const bool left = fx >= 0 && fx < width, right = fx + 1 >= 0 && fx + 1 < width;
    const double ty = tap.Ty;
    for (int c = 0; c < 4; ++c) {
        const double p00 = tap.Upper && left ? tap.Upper[fx * 4 + c] : 0;
        const double p10 = tap.Upper && right ? tap.Upper[(fx + 1) * 4 + c] : 0;
        const double p01 = tap.Lower && left ? tap.Lower[fx * 4 + c] : 0;
        const double p11 = tap.Lower && right ? tap.Lower[(fx + 1) * 4 + c] : 0;
        const double v = ((1 - tx) * p00 + tx * p10) * (1 - ty) + ((1 - tx) * p01 + tx * p11) * ty;
        sums[c] += static_cast<uint32_t>(std::min(255.0, RoundHalfAway(v)));
    }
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

PixelBufferPtr MotionBlur(const PixelBufferPtr& pixels, double d, double angle) {
    if (!pixels) throw ArgumentNullError("pixels");
    if (!(d > 1)) return Copy(pixels);
    if (!(d <= 1e6)) throw ArgumentOutOfRangeError("distance", "The blur length must be finite and at most 1,000,000 pixels.");
    PixelBufferRef copy;
    PixelBuffer& source = Readable(pixels, copy);
    const int64_t width = source.Width(), height = source.Height();
    const double theta = angle * 3.141592653589793 / 180;
    const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    const int64_t n = static_cast<int64_t>(std::ceil(d));
    const double taps = double(n + 1);
    std::vector<double> offsets(size_t(n + 1));
    for (int64_t h = 0; h <= n; ++h) offsets[size_t(h)] = h * (d / n) - d / 2;

    PixelBufferRef result = PixelBufferRef::Adopt(PixelBuffer::Allocate(source.Width(), source.Height()));
    const int64_t grain = std::max<int64_t>(1, kPixelsPerChunk / std::max<int64_t>(1, width * (n + 1)));
    ParallelForRange(0, height, grain, [&](int64_t lo, int64_t hi) {
        std::vector<TapRow> rows(size_t(n + 1));
        for (int64_t y = lo; y < hi; ++y) {
            for (int64_t h = 0; h <= n; ++h) {
                const double t = offsets[size_t(h)];
                const double sy = y + 0.5 - t * sinTheta;
                const double fyFloor = std::floor(sy - 0.5);
                TapRow& row = rows[size_t(h)];
                row.OffsetX = t * cosTheta;
                row.Ty = sy - 0.5 - fyFloor;
                const auto rowAt = [&](double r) -> const uint8_t* {
                    return r >= 0 && r < double(height) ? source.Data() + static_cast<int64_t>(r) * source.Stride()
                                                        : nullptr;
                };
                row.Upper = rowAt(fyFloor);
                row.Lower = rowAt(fyFloor + 1);
            }
            uint8_t* out = result->Data() + y * result->Stride();
            for (int64_t x = 0; x < width; ++x) {
                uint32_t sums[4] = {0, 0, 0, 0};
                for (const TapRow& tap : rows) {
                    if (!tap.Upper && !tap.Lower) continue;
                    SampleInto(tap, x + 0.5 + tap.OffsetX, width, sums);
                }
                const uint8_t alpha = static_cast<uint8_t>(RoundHalfAway(sums[3] / taps));
                for (int c = 0; c < 3; ++c)
                    out[x * 4 + c] = static_cast<uint8_t>(std::min(double(alpha), RoundHalfAway(sums[c] / taps)));
                out[x * 4 + 3] = alpha;
            }
        }
    });
    return result.Detach();
}

PixelBufferPtr Lens(const PixelBufferPtr& pixels, double amount) {
    if (!pixels) throw ArgumentNullError("pixels");
    PixelBufferRef copy;
    PixelBuffer& source = Readable(pixels, copy);
    PixelBufferRef result = PixelBufferRef::Adopt(PixelBuffer::Allocate(source.Width(), source.Height()));
    PixelKernels::LensCorrection(source.Data(), result->Data(), uint64_t(source.Width()), uint64_t(source.Height()),
                                 uint64_t(source.Stride()), amount);
    return result.Detach();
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

PixelBufferPtr Run(const PixelBufferPtr& pixels, FilterKind kind, const FilterSettings& settings, double scale,
                   const std::optional<PixelPlacement>& placement) {
    if (!pixels) throw ArgumentNullError("pixels");
    const FilterSettings s = settings.Normalized();
    if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
    switch (kind) {
        case FilterKind::GaussianBlur: return GaussianBlur(pixels, scale * s.Radius);
        case FilterKind::MotionBlur: return MotionBlur(pixels, scale * s.Distance, s.Angle);
        case FilterKind::AddNoise: {
            PixelBufferRef result = PixelBufferRef::Adopt(Copy(pixels));
            result->EnsureMaterialized();
            PixelKernels::AddNoise(result->Data(), uint64_t(result->Width()), uint64_t(result->Height()),
                                   uint64_t(result->Stride()), static_cast<float>(s.Amount), s.Gaussian ? 1 : 0,
                                   s.Monochromatic ? 1 : 0, s.Seed);
            return result.Detach();
        }
        case FilterKind::LensCorrection: return Lens(pixels, s.Distortion / 100 * 0.35);
        case FilterKind::Pinch:
        case FilterKind::Spherize:
        case FilterKind::Twirl:
        case FilterKind::Wave:
        case FilterKind::PolarCoordinates: return DistortFilters::Run(pixels, kind, s, scale);
        case FilterKind::Adjustment: break;
    }
    PixelBufferRef result = PixelBufferRef::Adopt(Copy(pixels));
    if (s.Adjustment) {
        LayerAdjustment adjustment = *s.Adjustment;
        // Grain takes the filter's seed, so that a preview and the applied filter agree.
        if (adjustment.Kind == AdjustmentKind::Grain)
            adjustment = adjustment.WithGrainSettings(adjustment.Grain().WithSeed(s.Seed));
        const PixelPlacement where = placement ? *placement : PixelPlacement{0, 0, 1 / scale};
        AdjustmentRendering::Apply(adjustment, result.Get(), where);
    }
    return result.Detach();
}

}  // namespace ormolite::PixelFilters
