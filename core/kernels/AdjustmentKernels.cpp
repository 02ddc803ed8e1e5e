#include "core/kernels/AdjustmentKernels.h"

#include <cmath>
#include <cstdlib>

#include "core/base/Numeric.h"

namespace ormolite::PixelKernels {

void GradientMap(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, const uint8_t* table) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        for (uint64_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 0) continue;
            uint32_t r = p[0], g = p[1], b = p[2];
            if (a < 255) {
                r = UnpremultiplyByte(r, a);
                g = UnpremultiplyByte(g, a);
                b = UnpremultiplyByte(b, a);
            }
            // Rec. 709 weights in ten-thousandths; the largest sum rounds to exactly 255.
            uint32_t level = (2126 * r + 7152 * g + 722 * b + 5000) / 10000;
            if (level > 255) level = 255;
            const uint8_t* entry = table + level * 3;
            if (a == 255) {
                // (v * 255 + 127) / 255 is v.
                p[0] = entry[0];
                p[1] = entry[1];
                p[2] = entry[2];
            } else {
                p[0] = PremultiplyByte(entry[0], a);
                p[1] = PremultiplyByte(entry[1], a);
                p[2] = PremultiplyByte(entry[2], a);
            }
        }
    }
}

namespace {

constexpr uint32_t RowSpread = 0x85EBCA77u;
constexpr uint32_t ColumnSpread = 0x9E3779B1u;

// A corner value in [-1, 1] from the two halves of a hash.
inline float CornerValue(uint32_t h) noexcept {
    return static_cast<float>(h & 0xFFFFu) / 65535.0f + static_cast<float>(h >> 16) / 65535.0f - 1.0f;
}

// The row half of a cell hash: cell(cx, cy, s) = HashMix(RowHash(cy, s) ^ low32(cx * ColumnSpread)).
inline uint32_t RowHash(int64_t cy, uint32_t s) noexcept { return HashMix(static_cast<uint32_t>(cy) * RowSpread ^ s); }
inline uint32_t CellHash(uint32_t rowHash, int64_t cx) noexcept {
    return HashMix(rowHash ^ static_cast<uint32_t>(cx) * ColumnSpread);
}

// A floored double as an integer cell index. Only its low 32 bits matter; positions too far out for
// an int64 saturate (with room for the neighbouring cell) instead of overflowing.
inline int64_t FloorIndex(double floored) noexcept {
    if (floored != floored) return 0;
    if (floored < -4e18) return -4000000000000000000;
    if (floored > 4e18) return 4000000000000000000;
    return static_cast<int64_t>(floored);
}

// Smoothstep weight (3 - 2f) f^2.
inline float Smooth(float f) noexcept { return (3.0f - 2.0f * f) * (f * f); }

// Clamped to 0..255, a NaN to 0; written as two selects so that it compiles to max and min, not branches.
inline float ClampLevel(float v) noexcept {
    const float low = v > 0.0f ? v : 0.0f;
    return low < 255.0f ? low : 255.0f;
}

}  // namespace

namespace {

// What a column contributes to the grain: its coarse cell, the smoothstep weight inside it and the
// column half of its fine cell hash. The same for every row, so a call computes it once per column.
struct GrainColumn {
    int64_t cellX;
    float weight;
    uint32_t fineColumn;
};

inline GrainColumn GrainColumnOf(uint64_t j, double scale, double originX, double size) noexcept {
    const double docX = (static_cast<double>(j) + 0.5) * scale + originX;
    const double tx = docX / size;
    const double cellX = std::floor(tx);
    const int64_t px = FloorIndex(std::floor(docX));
    return {FloorIndex(cellX), Smooth(static_cast<float>(tx - cellX)), static_cast<uint32_t>(px) * ColumnSpread};
}

// (v clamped to 0..255) x alpha, rounded by adding 0.5 and truncating (the value is never negative).
inline uint8_t GrainByte(float v, float alpha) noexcept { return static_cast<uint8_t>(ClampLevel(v) * alpha + 0.5f); }

}  // namespace

void Grain(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, double amount, double size,
           double roughness, uint32_t seed, double originX, double originY, double scale) noexcept {
    if (!(amount > 0) || !(scale > 0)) return;
    // A placement that is not a finite position has no document cells to hash.
    if (!std::isfinite(originX) || !std::isfinite(originY) || !std::isfinite(scale)) return;
    if (!(size > 0)) size = 1;
    if (width == 0 || height == 0) return;
    const float strength = static_cast<float>(amount > 100 ? 1.0 : amount / 100) * 0.35f * 255.0f;
    const float rough =
        static_cast<float>(roughness < 0 || roughness != roughness ? 0.0 : (roughness > 100 ? 1.0 : roughness / 100));
    const uint32_t fineSeed = HashMix(seed ^ 0xA511E9B3u);

    // The column table is only a saving: without memory for it the columns are computed per pixel.
    GrainColumn* columns =
        width <= SIZE_MAX / sizeof(GrainColumn) ? static_cast<GrainColumn*>(std::malloc(width * sizeof(GrainColumn))) : nullptr;
    if (columns)
        for (uint64_t j = 0; j < width; ++j) columns[j] = GrainColumnOf(j, scale, originX, size);

    for (uint64_t i = 0; i < height; ++i) {
        const double docY = (static_cast<double>(i) + 0.5) * scale + originY;
        const double ty = docY / size;
        const double cellY = std::floor(ty);
        const int64_t cy = FloorIndex(cellY);
        const float sy = Smooth(static_cast<float>(ty - cellY));
        const int64_t py = FloorIndex(std::floor(docY));
        const uint32_t rowTop = RowHash(cy, seed), rowBottom = RowHash(cy + 1, seed);
        const uint32_t rowFine = RowHash(py, fineSeed);

        // The four corners of the current coarse cell; along a row the cell index never decreases, so
        // they are recomputed only when the cell changes, reusing the right pair for a step of one.
        bool haveCell = false;
        int64_t cachedX = 0;
        float tl = 0, tr = 0, bl = 0, br = 0;

        uint8_t* p = pixels + i * stride;
        for (uint64_t j = 0; j < width; ++j, p += 4) {
            const uint32_t a = p[3];
            if (a == 0) continue;
            const GrainColumn column = columns ? columns[j] : GrainColumnOf(j, scale, originX, size);
            const int64_t cx = column.cellX;
            const float sx = column.weight;
            if (!haveCell || cx != cachedX) {
                if (haveCell && cx == cachedX + 1) {
                    tl = tr;
                    bl = br;
                } else {
                    tl = CornerValue(CellHash(rowTop, cx));
                    bl = CornerValue(CellHash(rowBottom, cx));
                }
                tr = CornerValue(CellHash(rowTop, cx + 1));
                br = CornerValue(CellHash(rowBottom, cx + 1));
                cachedX = cx;
                haveCell = true;
            }
            const float top = tl + (tr - tl) * sx;
            const float bottom = bl + (br - bl) * sx;
            const float coarse = (top + (bottom - top) * sy) * 1.6f;
            const float fine = CornerValue(HashMix(rowFine ^ column.fineColumn));
            const float n = (coarse + (fine - coarse) * rough) * strength;

            const float k = a == 255 ? 1.0f : 255.0f / static_cast<float>(a);
            const float r = static_cast<float>(p[0]) * k;
            const float g = static_cast<float>(p[1]) * k;
            const float b = static_cast<float>(p[2]) * k;
            float lum = (0.7152f * g + 0.2126f * r + 0.0722f * b) / 255.0f;
            if (lum > 1.0f) lum = 1.0f;
            // Strongest in the midtones, 0.4 of it in black and white.
            const float d = n * ((1.0f - lum) * (2.4f * lum) + 0.4f);
            const float alpha = static_cast<float>(a) / 255.0f;
            p[0] = GrainByte(r + d, alpha);
            p[1] = GrainByte(g + d, alpha);
            p[2] = GrainByte(b + d, alpha);
        }
    }
    std::free(columns);
}

namespace {

// One channel through its curve: linear interpolation between the two entries around the
// unpremultiplied level, premultiplied back with halves rounded away from zero.
inline uint8_t LookupChannel(uint32_t p, float a, const float* curve) noexcept {
    float u = static_cast<float>(p) * 255.0f / a;
    if (u > 255.0f) u = 255.0f;
    const int i = static_cast<int>(u);
    const int j = i >= 255 ? 255 : i + 1;
    const float t = (curve[j] - curve[i]) * (u - static_cast<float>(i)) + curve[i];
    float v = std::round(t * a);
    if (!(v > 0.0f)) v = 0.0f;  // also a NaN curve entry
    if (v > a) v = a;
    return static_cast<uint8_t>(v);
}

}  // namespace

void ApplyLookup(uint8_t* pixels, uint64_t count, const float* tables) noexcept {
    const float* red = tables;
    const float* green = tables + 256;
    const float* blue = tables + 512;
    // Opaque pixels are the common case: their results are tabulated once per call by the same
    // arithmetic, so they stay bit-identical to the general path.
    uint8_t opaque[3][256];
    const bool tabulate = count >= 256;
    if (tabulate) {
        for (uint32_t v = 0; v < 256; ++v) {
            opaque[0][v] = LookupChannel(v, 255.0f, red);
            opaque[1][v] = LookupChannel(v, 255.0f, green);
            opaque[2][v] = LookupChannel(v, 255.0f, blue);
        }
    }
    uint8_t* p = pixels;
    for (uint64_t n = 0; n < count; ++n, p += 4) {
        const uint32_t a = p[3];
        if (a == 0) continue;
        if (a == 255 && tabulate) {
            p[0] = opaque[0][p[0]];
            p[1] = opaque[1][p[1]];
            p[2] = opaque[2][p[2]];
            continue;
        }
        const float af = static_cast<float>(a);
        p[0] = LookupChannel(p[0], af, red);
        p[1] = LookupChannel(p[1], af, green);
        p[2] = LookupChannel(p[2], af, blue);
    }
}

void Histogram(const uint8_t* pixels, const uint8_t* coverage, uint64_t count, double* bins) noexcept {
    const uint8_t* p = pixels;
    for (uint64_t i = 0; i < count; ++i, p += 4) {
        const uint32_t a = p[3];
        if (a == 0) continue;
        const double w = (a / 255.0) * (coverage ? coverage[i] / 255.0 : 1.0);
        const double third = w / 3;
        for (int c = 0; c < 3; ++c) {
            uint32_t level = p[c];  // c * 255 / 255 is exact for opaque pixels
            if (a != 255) {
                const double rounded = RoundHalfAway(p[c] * 255.0 / a);
                level = rounded > 255.0 ? 255u : static_cast<uint32_t>(rounded);
            }
            bins[256 * (c + 1) + level] += w;
            bins[level] += third;
        }
    }
}

}  // namespace ormolite::PixelKernels
