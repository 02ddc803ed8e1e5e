#pragma once
// The sampling rules of the software backend's Draw: where a target pixel centre lands in a source, how
// a source, a mask and a clip are read there (nearest, or bilinear on the premultiplied bytes rounded
// half away from zero), and the pixels one draw samples from (SampledSource). The inline pieces are the
// ones the row loops call per pixel; every double expression keeps its written operand order.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/base/Numeric.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"
#include "core/model/LayerTransform.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"
#include "core/render/SoftwareComposite.h"

namespace ormolite {

namespace SoftwareSampling {

// The pixel (x, y), or transparent black outside the buffer. `buffer` must be materialised.
void Read(const PixelBuffer& buffer, int32_t x, int32_t y, uint8_t* out);
// Nearest: the pixel under (x, y). Smooth: bilinear on the premultiplied bytes around (x - 0.5, y - 0.5),
// rounded half away from zero, colour lowered to alpha; the image fades to transparent at its border.
void SampleBuffer(const PixelBuffer& buffer, double x, double y, bool nearest, uint8_t* out);
// The red byte at (x, y) with coordinates clamped into the buffer, as a coverage 0..1; smooth sampling
// interpolates without reducing to a byte.
double MaskLevel(const PixelBuffer& buffer, double x, double y, bool nearest);
// MaskLevel at the unit point (su, sv) of the mask's box.
double SampleCoverage(const PixelBuffer& mask, double su, double sv, bool nearest);
// The clip's coverage at the surface point (x, y): Outside / 255 beyond its box.
double SampleClip(const MaskClip& clip, double x, double y, bool nearest);

// ---- the pieces the row loops inline ----

using SoftwareComposite::LowerToAlpha;
using SoftwareComposite::ScaledToByte;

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

// A sample byte: v (a mix of bytes) rounded half away from zero and clamped, as ScaledToByte(v * 255 / 255).
inline uint8_t RoundSampleByte(double v) noexcept { return ScaledToByte(v); }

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

// Bilinear along a row: n samples between image rows line0 and line1 (either null for a row off the
// image), sample i mixing columns x0 + i and x0 + i + 1 with the weights of fx[i] and fy; columns outside
// [0, width) read as transparent black. Each sample is Bilinear's bytes for those four pixels: the wide
// paths (chosen once at run time) give every lane the same double operations in the same order.
void BilinearRow(const uint8_t* line0, const uint8_t* line1, int32_t width, int32_t x0, const double* fx, double fy,
                 uint8_t* out, int32_t n) noexcept;
// The same with sample i mixing columns x0[i] and x0[i] + 1, for columns that are not consecutive: a 1:1
// draw whose columns land a hair either side of the pixel centres repeats or skips an x0 now and then.
void BilinearColumns(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* x0, const double* fx,
                     double fy, uint8_t* out, int32_t n) noexcept;

// The BilinearRow and BilinearColumns paths this processor runs, widest (the one they take) first, ending
// with "pixel" (Bilinear a sample at a time). For the tests, which hold every path to the same bytes.
struct BilinearRowPath {
    const char* Name;
    void (*Row)(const uint8_t* line0, const uint8_t* line1, int32_t width, int32_t x0, const double* fx, double fy,
                uint8_t* out, int32_t n) noexcept;
    void (*Columns)(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* x0, const double* fx,
                    double fy, uint8_t* out, int32_t n) noexcept;
};
std::vector<BilinearRowPath> BilinearRowPaths();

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

// `buffer` made whole, as the raster a draw reads.
inline const Raster& Materialised(const PixelBufferPtr& buffer, Raster& slot) {
    buffer->EnsureMaterialized();
    slot = Raster::Of(*buffer);
    return slot;
}

}  // namespace SoftwareSampling

// The pixels one draw samples from: the whole image's cached pyramid level, the covered part of a plain
// image read where it lies (at level 0), or the covered part copied and halved. Lives for one draw and
// releases what it holds when disposed.
class SampledSource {
public:
    SampledSource(const IPixelSource& source, DownsamplePyramid& pyramid, int32_t level, const PixelRect& region,
                  const LayerTransform& placement);
    SampledSource(const SampledSource&) = delete;
    SampledSource& operator=(const SampledSource&) = delete;
    ~SampledSource() { Dispose(); }

    // The four bytes at the unit point (su, sv) of the source's box.
    void Sample(double su, double sv, bool nearest, uint8_t* out) const;
    void Dispose() noexcept { buffer_.Reset(); }

    const PixelBufferPtr& Buffer() const noexcept { return buffer_.Get(); }
    // The sampled pixels: the whole of Buffer(), or the part of it that a copy would hold. Reads past
    // the part's edges give transparent black exactly as they would past a copy's, so a view and a
    // copy sample alike.
    const SoftwareSampling::Raster& Pixels() const noexcept { return pixels_; }
    int32_t Level() const noexcept { return level_; }
    int32_t OffsetX() const noexcept { return offsetX_; }
    int32_t OffsetY() const noexcept { return offsetY_; }
    int32_t SourceWidth() const noexcept { return sourceWidth_; }
    int32_t SourceHeight() const noexcept { return sourceHeight_; }
    // True when the buffer was made for this draw; false when it is the pyramid's (then this object
    // holds a reference of its own, taken under the pyramid's lock, so a concurrent eviction cannot
    // free it mid-draw) or the source's own image, viewed in place (a reference of its own as well).
    bool Owned() const noexcept { return owned_; }

private:
    PixelBufferRef buffer_;
    SoftwareSampling::Raster pixels_;
    int32_t level_ = 0;
    int32_t offsetX_ = 0, offsetY_ = 0;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0;
    bool owned_ = false;
};

}  // namespace ormolite
