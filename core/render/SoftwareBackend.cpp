#include "core/render/SoftwareBackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/base/Errors.h"
#include "core/model/LayerTransform.h"
#include "core/base/ParallelFor.h"
#include "core/render/Blending.h"

namespace ormolite {

// ---- backend ------------------------------------------------------------------------------------------

SoftwareRenderBackend::SoftwareRenderBackend() = default;
SoftwareRenderBackend::~SoftwareRenderBackend() { pyramid_.Dispose(); }

std::string SoftwareRenderBackend::Name() const { return "software"; }

std::unique_ptr<IRenderSurface> SoftwareRenderBackend::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<Surface>(width, height, pyramid_);
}

std::unique_ptr<IRenderSurface> SoftwareRenderBackend::CreateWindowSurface(int32_t, int32_t) {
    throw InvalidOperationError("no window has been bound");
}

void SoftwareRenderBackend::Dispose() { pyramid_.Dispose(); }

// ---- sampling rules -------------------------------------------------------------------------------------

namespace {

// What one draw reads: a materialised raster.
struct Raster {
    const uint8_t* Data = nullptr;
    int64_t Stride = 0;
    int32_t Width = 0, Height = 0;

    static Raster Of(const PixelBuffer& buffer) {
        return {buffer.Data(), buffer.Stride(), buffer.Width(), buffer.Height()};
    }
};

// floor as an int32: exact wherever the value lies well inside the int32 range (every sample position of
// a pixel inside a box does); elsewhere the saturating conversion of std::floor (NaN gives 0).
inline int32_t FloorInt(double v) noexcept {
    if (v > -2.0e9 && v < 2.0e9) {
        const int32_t i = static_cast<int32_t>(v);
        return static_cast<double>(i) > v ? i - 1 : i;
    }
    return ToInt32(std::floor(v));
}

inline void ReadPixel(const Raster& r, int32_t x, int32_t y, uint8_t* out) noexcept {
    if (x < 0 || y < 0 || x >= r.Width || y >= r.Height) {
        std::memset(out, 0, 4);
        return;
    }
    std::memcpy(out, r.Data + y * r.Stride + int64_t(x) * 4, 4);
}

// Blending::ToByte's conversion without the library call: x = v * 255 is rounded half away from zero
// (truncating x + 0.49999999999999994 for x > 0, which a conversion to int does) and clamped to 0..255.
// Every x <= 0 gives 0 there too (its rounding is <= 0), and every x >= 255 gives 255.
inline uint8_t ScaledToByte(double x) noexcept {
    // Written as selections rather than branches so that it compiles without jumps (NaN gives 0).
    x = x > 0 ? x : 0.0;
    x = x < 255 ? x + 0.49999999999999994 : 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

// A sample byte: v (a mix of bytes) rounded half away from zero and clamped, as ScaledToByte(v * 255 / 255).
inline uint8_t RoundSampleByte(double v) noexcept { return ScaledToByte(v); }

inline void LowerToAlpha(uint8_t* p) noexcept {
    const uint8_t a = p[3];
    if (p[0] > a) p[0] = a;
    if (p[1] > a) p[1] = a;
    if (p[2] > a) p[2] = a;
}

// The bilinear mix of four pixels with the weights of fx and fy, in the written operand order:
// v = (p00 (1 - fx) + p10 fx) (1 - fy) + (p01 (1 - fx) + p11 fx) fy per byte, rounded as RoundSampleByte,
// then the colour lowered to alpha. With SSE2 two bytes go through each instruction; lanes of packed
// double instructions round exactly as the scalar ones, so the bytes are the same.
inline void Bilinear(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, double fx,
                     double fy, uint8_t* out) noexcept {
    const double gx = 1 - fx, gy = 1 - fy;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](const uint8_t* p, __m128d& lo, __m128d& hi) {
        int32_t bytes;
        std::memcpy(&bytes, p, 4);
        const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        lo = _mm_cvtepi32_pd(w);
        hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(w, _MM_SHUFFLE(3, 2, 3, 2)));
    };
    __m128d a00l, a00h, a10l, a10h, a01l, a01h, a11l, a11h;
    widen(p00, a00l, a00h);
    widen(p10, a10l, a10h);
    widen(p01, a01l, a01h);
    widen(p11, a11l, a11h);
    const __m128d vgx = _mm_set1_pd(gx), vfx = _mm_set1_pd(fx), vgy = _mm_set1_pd(gy), vfy = _mm_set1_pd(fy);
    const __m128d half = _mm_set1_pd(0.49999999999999994), top = _mm_set1_pd(255.0), none = _mm_setzero_pd();
    auto mix = [&](__m128d a00, __m128d a10, __m128d a01, __m128d a11) {
        const __m128d upper = _mm_add_pd(_mm_mul_pd(a00, vgx), _mm_mul_pd(a10, vfx));
        const __m128d lower = _mm_add_pd(_mm_mul_pd(a01, vgx), _mm_mul_pd(a11, vfx));
        const __m128d v = _mm_add_pd(_mm_mul_pd(upper, vgy), _mm_mul_pd(lower, vfy));
        // RoundSampleByte: v is never negative or NaN here; min(max(v, 0) + h, 255) truncated gives the same
        // byte as its selections.
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_max_pd(v, none), half), top));
    };
    const __m128i words = _mm_unpacklo_epi64(mix(a00l, a10l, a01l, a11l), mix(a00h, a10h, a01h, a11h));
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, zero), zero));
    std::memcpy(out, &packed, 4);
#else
    for (int c = 0; c < 4; ++c) {
        const double v = (p00[c] * gx + p10[c] * fx) * gy + (p01[c] * gx + p11[c] * fx) * fy;
        out[c] = RoundSampleByte(v);
    }
#endif
    LowerToAlpha(out);
}

inline void SampleRaster(const Raster& r, double x, double y, bool nearest, uint8_t* out) noexcept {
    if (nearest) {
        ReadPixel(r, FloorInt(x), FloorInt(y), out);
        return;
    }
    const double xp = x - 0.5, yp = y - 0.5;
    const int32_t x0 = FloorInt(xp), y0 = FloorInt(yp);
    const double fx = xp - x0, fy = yp - y0;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < r.Width && y0 + 1 < r.Height) {
        // All four pixels inside: read them where they lie.
        const uint8_t* p = r.Data + y0 * r.Stride + int64_t(x0) * 4;
        Bilinear(p, p + 4, p + r.Stride, p + r.Stride + 4, fx, fy, out);
        return;
    }
    uint8_t p00[4], p10[4], p01[4], p11[4];
    ReadPixel(r, x0, y0, p00);
    ReadPixel(r, x0 + 1, y0, p10);
    ReadPixel(r, x0, y0 + 1, p01);
    ReadPixel(r, x0 + 1, y0 + 1, p11);
    Bilinear(p00, p10, p01, p11, fx, fy, out);
}

inline double MaskRed(const Raster& r, int32_t i, int32_t j) noexcept {
    i = i < 0 ? 0 : (i >= r.Width ? r.Width - 1 : i);
    j = j < 0 ? 0 : (j >= r.Height ? r.Height - 1 : j);
    return r.Data[j * r.Stride + int64_t(i) * 4];
}

inline double MaskLevelOf(const Raster& r, double x, double y, bool nearest) noexcept {
    if (nearest) return MaskRed(r, FloorInt(x), FloorInt(y)) / 255;
    const double xp = x - 0.5, yp = y - 0.5;
    const int32_t i0 = FloorInt(xp), j0 = FloorInt(yp);
    const double fx = xp - i0, fy = yp - j0;
    const double top = MaskRed(r, i0, j0) * (1 - fx) + MaskRed(r, i0 + 1, j0) * fx;
    const double bottom = MaskRed(r, i0, j0 + 1) * (1 - fx) + MaskRed(r, i0 + 1, j0 + 1) * fx;
    return (bottom * fy + (1 - fy) * top) / 255;
}

// The inverse mapping of a placement: what Draw and SampleClip compute from it once.
struct BoxMap {
    double C = 1, S = 0, Cx = 0, Cy = 0, W = 1, H = 1;
    bool FlipX = false, FlipY = false;

    static BoxMap Of(const LayerTransform& t) {
        const double theta = t.Radians();
        const Point centre = t.Center();
        return {std::cos(theta), std::sin(theta), centre.X, centre.Y, t.Size.Width, t.Size.Height, t.FlipX, t.FlipY};
    }
    // The point (px, py) in the box's own axes; false when it lies outside the box (edges are inside).
    bool Map(double px, double py, double& su, double& sv) const noexcept {
        const double dx = px - Cx, dy = py - Cy;
        double u = dx * C + dy * S;
        double v = dy * C + (-dx) * S;
        if (FlipX) u = -u;
        if (FlipY) v = -v;
        if (std::fabs(u) > W * 0.5 || std::fabs(v) > H * 0.5) return false;
        su = u / W + 0.5;
        sv = v / H + 0.5;
        return true;
    }
};

struct ClipData {
    BoxMap Map;
    Raster Coverage;
    double Outside = 0;  // Outside / 255

    double At(double x, double y, bool nearest) const noexcept {
        double su, sv;
        if (!Map.Map(x, y, su, sv)) return Outside;
        return MaskLevelOf(Coverage, su * Coverage.Width, sv * Coverage.Height, nearest);
    }
};

const Raster& Materialised(const PixelBufferPtr& buffer, Raster& slot) {
    buffer->EnsureMaterialized();
    slot = Raster::Of(*buffer);
    return slot;
}

}  // namespace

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

double SampleClip(const MaskClip& clip, double x, double y, bool nearest) {
    clip.Coverage->EnsureMaterialized();
    const ClipData data{BoxMap::Of(clip.Placement), Raster::Of(*clip.Coverage), clip.Outside / 255.0};
    return data.At(x, y, nearest);
}

}  // namespace SoftwareSampling

// ---- sampled source -----------------------------------------------------------------------------------

SoftwareRenderBackend::SampledSource::SampledSource(const IPixelSource& source, DownsamplePyramid& pyramid,
                                                    int32_t level, const PixelRect& region,
                                                    const LayerTransform& placement) {
    sourceWidth_ = source.Width();
    sourceHeight_ = source.Height();
    const PixelRect part = LayerGeometry::SourceRegion(region, placement, sourceWidth_, sourceHeight_);
    const PixelRect snapped = LayerGeometry::Snap(part, int32_t(1) << level, sourceWidth_, sourceHeight_);
    const auto* plain = dynamic_cast<const BufferSource*>(&source);
    if (snapped == PixelRect{0, 0, sourceWidth_, sourceHeight_} && plain && plain->Buffer() &&
        !plain->Buffer()->IsDeferred()) {
        auto [buffer, used] = pyramid.ReducedRetained(plain->Buffer(), level);
        buffer_ = std::move(buffer);
        level_ = used;
        owned_ = false;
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
    }
    buffer_->EnsureMaterialized();
}

void SoftwareRenderBackend::SampledSource::Sample(double su, double sv, bool nearest, uint8_t* out) const {
    const double f = double(int64_t(1) << level_);
    const double x = (su * sourceWidth_ - offsetX_) / f;
    const double y = (sv * sourceHeight_ - offsetY_) / f;
    SampleRaster(Raster::Of(*buffer_), x, y, nearest, out);
}

// ---- the draw -------------------------------------------------------------------------------------------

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

// Composites n samples onto a target row. k: per-pixel coverage, or null for `constK` everywhere.
// lower: the samples come straight from an image under smooth sampling, whose colour must still be
// lowered to alpha (a no-op for valid premultiplied pixels, and for opaque ones always).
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

using SpanFunction = void (*)(uint8_t*, const uint8_t*, const double*, double, int32_t, bool);

SpanFunction SpanFor(LayerBlendMode mode) {
    return Blending::WithMode(mode, [](auto m) -> SpanFunction { return &CompositeSpan<decltype(m)::value>; });
}

// Everything one draw needs, computed once and shared read-only by the row workers.
struct DrawPlan {
    PixelRect Region;
    BoxMap Box;
    bool Nearest = false;
    double Opacity = 1;

    // The sampled buffer and how unit points map into it.
    Raster Source;
    double SourceW = 0, SourceH = 0, OffsetX = 0, OffsetY = 0, F = 1;
    bool Scaled = false;  // level > 0: positions are divided by F

    bool HasMask = false;
    Raster Mask;
    std::vector<ClipData> Clips;
    bool NeedsCoverage = false;  // a mask or clips: coverage varies per pixel

    // Unrotated draws (sin exactly 0): per-column and per-row parts of the mapping, computed once.
    bool AxisAligned = false;
    std::vector<uint8_t> ColInside;
    std::vector<double> ColSu;
    std::vector<int32_t> ColIndex;  // nearest: sample column; smooth: x0
    std::vector<double> ColFx;      // smooth only
    int32_t InsideFirst = 0, InsideEnd = 0;  // the inside columns, relative to Region.X
    // The inside columns read consecutive image columns from ColIndex[InsideFirst] on, all within the
    // image (and, smooth, with fx 0): a row can then be read straight from the image.
    bool Direct = false;
    // The mask's columns: nearest, the clamped column; smooth, the clamped i0 and i0 + 1 and fx.
    std::vector<int32_t> MaskI0, MaskI1;
    std::vector<double> MaskFx;

    SpanFunction Span = nullptr;

    double PositionX(double su) const { return Scaled ? (su * SourceW - OffsetX) / F : su * SourceW - OffsetX; }
    double PositionY(double sv) const { return Scaled ? (sv * SourceH - OffsetY) / F : sv * SourceH - OffsetY; }
};

void PlanColumns(DrawPlan& plan) {
    const int32_t n = plan.Region.Width;
    plan.ColInside.assign(n, 0);
    plan.ColSu.assign(n, 0);
    plan.ColIndex.assign(n, 0);
    if (!plan.Nearest) plan.ColFx.assign(n, 0);
    const BoxMap& b = plan.Box;
    int32_t first = -1, end = -1;
    for (int32_t i = 0; i < n; ++i) {
        const double dx = (static_cast<double>(plan.Region.X + i) + 0.5) - b.Cx;
        // With S exactly 0, dy * S is a zero and adding it changes nothing: u = dx * C.
        double u = dx * b.C;
        if (b.FlipX) u = -u;
        if (std::fabs(u) > b.W * 0.5) continue;
        plan.ColInside[i] = 1;
        if (first < 0) first = i;
        end = i + 1;
        const double su = u / b.W + 0.5;
        plan.ColSu[i] = su;
        const double x = plan.PositionX(su);
        if (plan.Nearest) {
            plan.ColIndex[i] = FloorInt(x);
        } else {
            const double xp = x - 0.5;
            const int32_t x0 = FloorInt(xp);
            plan.ColIndex[i] = x0;
            plan.ColFx[i] = xp - x0;
        }
    }
    if (first < 0) {
        plan.InsideFirst = plan.InsideEnd = 0;
        return;
    }
    plan.InsideFirst = first;
    plan.InsideEnd = end;
    bool direct = true;
    const int32_t base = plan.ColIndex[first];
    for (int32_t i = first; i < end && direct; ++i) {
        if (!plan.ColInside[i] || plan.ColIndex[i] != base + (i - first)) direct = false;
        if (!plan.Nearest && plan.ColFx[i] != 0) direct = false;
    }
    if (base < 0 || int64_t(base) + (end - first) > plan.Source.Width) direct = false;
    plan.Direct = direct;

    if (!plan.HasMask) return;
    const Raster& m = plan.Mask;
    plan.MaskI0.assign(n, 0);
    plan.MaskI1.assign(n, 0);
    plan.MaskFx.assign(n, 0);
    for (int32_t i = first; i < end; ++i) {
        const double x = plan.ColSu[i] * m.Width;
        if (plan.Nearest) {
            plan.MaskI0[i] = std::clamp(FloorInt(x), 0, m.Width - 1);
        } else {
            const double xp = x - 0.5;
            const int32_t i0 = FloorInt(xp);
            plan.MaskFx[i] = xp - i0;
            plan.MaskI0[i] = std::clamp(i0, 0, m.Width - 1);
            plan.MaskI1[i] = std::clamp(i0 + 1, 0, m.Width - 1);
        }
    }
}

struct RowScratch {
    std::vector<uint8_t> Samples;
    std::vector<double> Su, Sv, K;
    explicit RowScratch(int32_t n) : Samples(size_t(n) * 4), Su(n), Sv(n), K(n) {}
};

// Per-pixel coverage for draws with a mask or clips; 0 (or NaN) where nothing is to be drawn.
// maskAt(i) gives the mask's level for region column i.
template <class MaskAt>
void CoverageRow(const DrawPlan& plan, int32_t y, int32_t from, int32_t count, const uint8_t* samples, RowScratch& s,
                 MaskAt&& maskAt) {
    const double cy = static_cast<double>(y) + 0.5;
    for (int32_t i = 0; i < count; ++i) {
        double& k = s.K[from + i];
        k = 0;
        if (samples[size_t(i) * 4 + 3] == 0) continue;
        double kk = plan.Opacity;
        if (plan.HasMask) {
            kk = maskAt(from + i) * kk;
            if (kk <= 0) continue;
        }
        const double cx = static_cast<double>(plan.Region.X + from + i) + 0.5;
        for (const ClipData& clip : plan.Clips) {
            kk = clip.At(cx, cy, plan.Nearest) * kk;
            if (kk <= 0) break;
        }
        k = kk;
    }
}

void DrawRowAxisAligned(const DrawPlan& plan, int32_t y, uint8_t* targetRow, RowScratch& s) {
    const int32_t first = plan.InsideFirst, end = plan.InsideEnd;
    if (first >= end) return;
    const BoxMap& b = plan.Box;
    const double dy = (static_cast<double>(y) + 0.5) - b.Cy;
    // With S exactly 0, (-dx) * S is a zero and adding it changes nothing: v = dy * C.
    double v = dy * b.C;
    if (b.FlipY) v = -v;
    if (std::fabs(v) > b.H * 0.5) return;
    const double sv = v / b.H + 0.5;
    const double yPos = plan.PositionY(sv);
    const Raster& src = plan.Source;
    const int32_t n = end - first;
    uint8_t* target = targetRow + size_t(first) * 4;

    const uint8_t* samples = nullptr;
    bool lower = false;
    int32_t rowIndex;
    double fy = 0;
    if (plan.Nearest) {
        rowIndex = FloorInt(yPos);
    } else {
        const double yp = yPos - 0.5;
        rowIndex = FloorInt(yp);
        fy = yp - rowIndex;
    }
    if (plan.Direct && (plan.Nearest || fy == 0)) {
        // Pixel centres fall on image pixel centres (or nearest sampling reads consecutive pixels): the
        // row is read where it lies. Smooth sampling with fx = fy = 0 weighs the first pixel by exactly
        // 1 and the others by exactly 0, so the sample is that pixel with its colour lowered to alpha.
        if (rowIndex < 0 || rowIndex >= src.Height) return;
        samples = src.Data + rowIndex * src.Stride + int64_t(plan.ColIndex[first]) * 4;
        lower = !plan.Nearest;
    } else {
        uint8_t* out = s.Samples.data() + size_t(first) * 4;
        if (plan.Nearest) {
            const bool rowIn = rowIndex >= 0 && rowIndex < src.Height;
            const uint8_t* line = rowIn ? src.Data + rowIndex * src.Stride : nullptr;
            for (int32_t i = first; i < end; ++i) {
                uint8_t* o = out + size_t(i - first) * 4;
                const int32_t xi = plan.ColIndex[i];
                if (line && plan.ColInside[i] && xi >= 0 && xi < src.Width)
                    std::memcpy(o, line + int64_t(xi) * 4, 4);
                else
                    std::memset(o, 0, 4);
            }
        } else {
            static const uint8_t zero[4] = {0, 0, 0, 0};
            const uint8_t* line0 = rowIndex >= 0 && rowIndex < src.Height ? src.Data + rowIndex * src.Stride : nullptr;
            const uint8_t* line1 =
                rowIndex + 1 >= 0 && rowIndex + 1 < src.Height ? src.Data + (rowIndex + 1) * src.Stride : nullptr;
            for (int32_t i = first; i < end; ++i) {
                uint8_t* o = out + size_t(i - first) * 4;
                if (!plan.ColInside[i]) {
                    std::memset(o, 0, 4);
                    continue;
                }
                const int32_t x0 = plan.ColIndex[i];
                const bool in0 = x0 >= 0 && x0 < src.Width, in1 = x0 + 1 >= 0 && x0 + 1 < src.Width;
                const uint8_t* p00 = line0 && in0 ? line0 + int64_t(x0) * 4 : zero;
                const uint8_t* p10 = line0 && in1 ? line0 + int64_t(x0 + 1) * 4 : zero;
                const uint8_t* p01 = line1 && in0 ? line1 + int64_t(x0) * 4 : zero;
                const uint8_t* p11 = line1 && in1 ? line1 + int64_t(x0 + 1) * 4 : zero;
                Bilinear(p00, p10, p01, p11, plan.ColFx[i], fy, o);
            }
        }
        samples = out;
    }

    if (!plan.NeedsCoverage) {
        plan.Span(target, samples, nullptr, plan.Opacity, n, lower);
        return;
    }
    // The mask's sampling position splits like the image's: x from su alone, y from sv alone.
    const Raster& m = plan.Mask;
    if (plan.Nearest) {
        const int32_t j = plan.HasMask ? std::clamp(FloorInt(sv * m.Height), 0, m.Height - 1) : 0;
        const uint8_t* line = plan.HasMask ? m.Data + j * m.Stride : nullptr;
        CoverageRow(plan, y, first, n, samples, s, [&](int32_t i) { return double(line[plan.MaskI0[i] * 4]) / 255; });
    } else {
        double fy = 0;
        const uint8_t *line0 = nullptr, *line1 = nullptr;
        if (plan.HasMask) {
            const double yp = sv * m.Height - 0.5;
            const int32_t j0 = FloorInt(yp);
            fy = yp - j0;
            line0 = m.Data + std::clamp(j0, 0, m.Height - 1) * m.Stride;
            line1 = m.Data + std::clamp(j0 + 1, 0, m.Height - 1) * m.Stride;
        }
        CoverageRow(plan, y, first, n, samples, s, [&](int32_t i) {
            const int64_t i0 = int64_t(plan.MaskI0[i]) * 4, i1 = int64_t(plan.MaskI1[i]) * 4;
            const double fx = plan.MaskFx[i];
            const double top = double(line0[i0]) * (1 - fx) + double(line0[i1]) * fx;
            const double bottom = double(line1[i0]) * (1 - fx) + double(line1[i1]) * fx;
            return (bottom * fy + (1 - fy) * top) / 255;
        });
    }
    plan.Span(target, samples, s.K.data() + first, 0, n, lower);
}

// Columns [from, to) of the region on row y.
void DrawRowRotated(const DrawPlan& plan, int32_t y, int32_t from, int32_t to, uint8_t* targetRow, RowScratch& s) {
    const double py = static_cast<double>(y) + 0.5;
    uint8_t* out = s.Samples.data();
    int32_t first = to, end = from;
    for (int32_t i = from; i < to; ++i) {
        uint8_t* o = out + size_t(i) * 4;
        double su, sv;
        if (!plan.Box.Map(static_cast<double>(plan.Region.X + i) + 0.5, py, su, sv)) {
            std::memset(o, 0, 4);
            continue;
        }
        first = std::min(first, i);
        end = i + 1;
        s.Su[i] = su;
        s.Sv[i] = sv;
        SampleRaster(plan.Source, plan.PositionX(su), plan.PositionY(sv), plan.Nearest, o);
    }
    if (first >= end) return;
    uint8_t* target = targetRow + size_t(first) * 4;
    const uint8_t* samples = out + size_t(first) * 4;
    if (!plan.NeedsCoverage) {
        plan.Span(target, samples, nullptr, plan.Opacity, end - first, false);
        return;
    }
    CoverageRow(plan, y, first, end - first, samples, s, [&](int32_t i) {
        return MaskLevelOf(plan.Mask, s.Su[i] * plan.Mask.Width, s.Sv[i] * plan.Mask.Height, plan.Nearest);
    });
    plan.Span(target, samples, s.K.data() + first, 0, end - first, false);
}

}  // namespace

// ---- surface ------------------------------------------------------------------------------------------

SoftwareRenderBackend::Surface::Surface(int32_t width, int32_t height, DownsamplePyramid& pyramid)
    : width_(width),
      height_(height),
      pyramid_(&pyramid),
      pixels_(PixelBuffer::Allocate(width, height)),
      clips_(width, height) {}

SoftwareRenderBackend::Surface::~Surface() { Dispose(); }

const PixelBufferPtr& SoftwareRenderBackend::Surface::Live() const {
    if (!pixels_) throw ObjectDisposedError("SoftwareRenderBackend.Surface");
    return pixels_.Get();
}

const PixelBufferPtr& SoftwareRenderBackend::Surface::Pixels() const { return Live(); }

void SoftwareRenderBackend::Surface::Clear() {
    PixelBuffer& p = *Live();
    p.EnsureMaterialized();
    std::memset(p.Data(), 0, size_t(p.Stride()) * size_t(p.Height()));
}

PixelBufferRef SoftwareRenderBackend::Surface::Read() { return Live()->CopyRegion({0, 0, width_, height_}); }

void SoftwareRenderBackend::Surface::Write(const PixelBufferPtr& pixels) {
    PixelBuffer& target = *Live();
    if (!pixels || pixels->Width() != width_ || pixels->Height() != height_) ThrowNotSurfaceSize();
    for (int32_t y = 0; y < height_; ++y) {
        const std::span<uint8_t> from = pixels->Row(y);
        std::memcpy(target.Row(y).data(), from.data(), from.size());
    }
}

void SoftwareRenderBackend::Surface::Dispose() { pixels_.Reset(); }

void SoftwareRenderBackend::Surface::Draw(const LayerDraw& d) {
    PixelBuffer& target = *Live();
    if (!d.Source) throw ArgumentNullError("draw", "A draw command needs a source.");
    const LayerTransform& placement = d.Placement;
    if (!placement.IsDrawable() || !(d.Opacity > 0)) return;
    if (d.Source->Width() < 1 || d.Source->Height() < 1) return;
    const PixelRect region = LayerGeometry::Bounds(placement).Intersect(Clip());
    if (region.Width <= 0 || region.Height <= 0) return;
    for (const MaskClip& clip : d.ClipList())
        if (!clip.Coverage) throw ArgumentNullError("draw", "A clip of a draw command needs a coverage.");

    const int32_t level = LayerGeometry::LevelFor(placement, d.Source->Width());
    // Whatever the source raises reaches the caller before any pixel changes; the sampled buffer is
    // released however the draw ends.
    SampledSource sampled(*d.Source, *pyramid_, level, region, placement);

    DrawPlan plan;
    plan.Region = region;
    plan.Box = BoxMap::Of(placement);
    plan.Nearest = placement.Sampling == LayerSampling::Nearest;
    plan.Opacity = d.Opacity;
    plan.Source = Raster::Of(*sampled.Buffer());
    plan.SourceW = sampled.SourceWidth();
    plan.SourceH = sampled.SourceHeight();
    plan.OffsetX = sampled.OffsetX();
    plan.OffsetY = sampled.OffsetY();
    plan.Scaled = sampled.Level() > 0;
    plan.F = double(int64_t(1) << sampled.Level());
    if (d.Mask) {
        Materialised(d.Mask, plan.Mask);
        plan.HasMask = true;
    }
    for (const MaskClip& clip : d.ClipList()) {
        ClipData data{BoxMap::Of(clip.Placement), {}, clip.Outside / 255.0};
        Materialised(clip.Coverage, data.Coverage);
        plan.Clips.push_back(data);
    }
    plan.NeedsCoverage = plan.HasMask || !plan.Clips.empty();
    plan.Span = SpanFor(d.Blend);
    plan.AxisAligned = plan.Box.S == 0;
    if (plan.AxisAligned) PlanColumns(plan);

    target.EnsureMaterialized();
    uint8_t* const base = target.Data();
    const int64_t stride = target.Stride();
    // Rows are independent: each writes its own target row only. A chunk is a few thousand pixels at least.
    if (plan.AxisAligned) {
        const int64_t grain = std::max<int64_t>(1, 8192 / std::max(1, region.Width));
        ParallelForRange(region.Y, region.Bottom(), grain, [&](int64_t lo, int64_t hi) {
            RowScratch scratch(region.Width);
            for (int64_t y = lo; y < hi; ++y)
                DrawRowAxisAligned(plan, int32_t(y), base + y * stride + int64_t(region.X) * 4, scratch);
        });
        return;
    }
    // A turned image is read along slanted lines: walking whole target rows would touch a new image row
    // every pixel or two, and image rows a power of two apart compete for the same cache sets. Bands of
    // rows are walked in short column stretches instead, so that the few image rows one stretch reads
    // are still cached for the next row. Pixels are independent, so the order changes no byte.
    constexpr int32_t kBand = 16, kStretch = 32;
    const int64_t bands = (int64_t(region.Height) + kBand - 1) / kBand;
    ParallelForRange(0, bands, 1, [&](int64_t lo, int64_t hi) {
        RowScratch scratch(region.Width);
        for (int64_t band = lo; band < hi; ++band) {
            const int32_t y0 = region.Y + int32_t(band) * kBand;
            const int32_t y1 = std::min(region.Bottom(), y0 + kBand);
            for (int32_t x0 = 0; x0 < region.Width; x0 += kStretch) {
                const int32_t x1 = std::min(region.Width, x0 + kStretch);
                for (int32_t y = y0; y < y1; ++y)
                    DrawRowRotated(plan, y, x0, x1, base + int64_t(y) * stride + int64_t(region.X) * 4, scratch);
            }
        }
    });
}

}  // namespace ormolite
