/*
 * Turns a model's n×n logits into a grey mask for an image layer. SubjectMatte::Mask applies the
 * logistic function and resamples bilinearly to a working size chosen by WorkingSize; in Advanced
 * quality, Refined then reshapes that matte against a grey copy of the layer image scaled to the
 * same size. The result is multiplied with the layer's existing mask, blended by the selection's
 * levels when there is one, and written out by Grey, optionally scaled back to the image size.
 * Planes are row-major floats, one per pixel of width × height, and the row and column work is
 * split with ParallelForRange.
 */
#include "core/edit/BackgroundRemoval.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerFilters.h"
#include "core/render/DownsamplePyramid.h"

namespace ormolite {

namespace {

// Rows per parallel task in the row passes, and columns per task in the column pass of Box.
constexpr int64_t kRowsPerChunk = 16;
constexpr int64_t kColumnsPerStrip = 256;

size_t PlaneSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1) throw ArgumentOutOfRangeError("width", "A plane needs at least one pixel a side.");
    return static_cast<size_t>(int64_t(width) * height);
}

void CheckPlane(const FloatPlane& plane, int32_t width, int32_t height, const char* name) {
    if (plane.size() != PlaneSize(width, height)) throw ArgumentError("The plane does not have one value per pixel.", name);
}

inline uint8_t GreyByte(float v) {
    // Rounds 0..1 to the nearest byte; values below 0 give 0 and values above 1 give 255.
    const float scaled = std::nearbyint(v * 255.0f);
    // Written so that NaN gives 0.
    return scaled > 0 ? static_cast<uint8_t>(std::min(255.0f, scaled)) : 0;
}

// Where destination index i of `size` samples a grid of `count` cells: the cell below, the one above
// (clamped) and the weight of the upper one.
struct Tap {
    int64_t Low, High;
    float Weight;
};
Tap TapAt(int64_t i, int64_t size, int64_t count) {
    // Pixel centres are aligned, not corners: i + 0.5 is mapped into source cells and shifted back
    // by half a cell. For size 8 over count 4, i = 1 gives 0.25 (cells 0 and 1, weight 0.25), and
    // i = 7 gives 3.25, clamped to 3 (cell 3 twice, weight 0).
    const double s = std::clamp(double(count) / double(size) * (double(i) + 0.5) - 0.5, 0.0, double(count - 1));
    const int64_t low = static_cast<int64_t>(s);
    return {low, std::min(low + 1, count - 1), static_cast<float>(s - double(low))};
}

// One running-mean pass over `count` values at `stride` apart, border replicated: the first window's sum
// counts the clamped samples instead of adding them one by one, so the cost does not depend on the radius.
void BoxLine(const float* in, float* out, int64_t count, int64_t stride, int64_t radius) {
    const float divisor = static_cast<float>(2 * radius + 1);
    const auto at = [&](int64_t i) { return in[std::clamp<int64_t>(i, 0, count - 1) * stride]; };
    // For count 3 and radius 4, the first window spans -4 to 4: five copies of in[0], in[1], and
    // three of in[2], so the starting sum is 5·in[0] + in[1] + 3·in[2] over a divisor of 9.
    float sum = static_cast<float>(radius + 1) * in[0];
    const int64_t inside = std::min(radius, count - 1);
    for (int64_t i = 1; i <= inside; ++i) sum += in[i * stride];
    if (radius > count - 1) sum += static_cast<float>(radius - (count - 1)) * in[(count - 1) * stride];
    for (int64_t i = 0; i < count; ++i) {
        out[i * stride] = sum / divisor;
        // Slides the window one step by adding the sample entering at i + radius + 1 and dropping
        // the one leaving at i - radius, both clamped to the edge.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

}  // namespace

PixelBufferRef SubjectMatte::Mask(std::span<const float> logits, int32_t n, int32_t width, int32_t height) {
    if (n < 1) throw ArgumentOutOfRangeError("n", "The model size must be at least 1.");
    const int64_t cells = int64_t(n) * n;  // n x n passes 32 bits from n = 46,341
    // More logits than n×n are accepted; only the first n×n are read, row by row.
    if (int64_t(logits.size()) < cells) throw ArgumentError("one logit per model pixel", "logits");
    std::vector<float> p(static_cast<size_t>(cells));
    // The logistic function turns each logit into a value from 0 to 1, with logit 0 giving 0.5.
    for (int64_t i = 0; i < cells; ++i) p[size_t(i)] = 1.0f / (std::exp(-logits[size_t(i)]) + 1.0f);
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    std::vector<Tap> columns(static_cast<size_t>(width));
    // Column taps are the same for every row, so they are computed once and shared by all tasks.
    for (int64_t x = 0; x < width; ++x) columns[size_t(x)] = TapAt(x, width, n);
    ParallelForRange(0, height, kRowsPerChunk, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const Tap row = TapAt(y, height, n);
            const float* upper = p.data() + row.Low * n;
            const float* lower = p.data() + row.High * n;
            uint8_t* out = result->Data() + y * result->Stride();
            for (int64_t x = 0; x < width; ++x, out += 4) {
                const Tap& c = columns[size_t(x)];
                const float top = upper[c.Low] + (upper[c.High] - upper[c.Low]) * c.Weight;
                const float bottom = lower[c.Low] + (lower[c.High] - lower[c.Low]) * c.Weight;
                // Interpolates along the upper and lower model rows, then between them by the row
                // weight.
                const uint8_t v = GreyByte(top + (bottom - top) * row.Weight);
                out[0] = out[1] = out[2] = v;
                // Opaque grey: the matte value goes into the three colour bytes and alpha stays
                // 255.
                out[3] = 255;
            }
        }
    });
    return result;
}

namespace BackgroundRemoval {

FloatPlane Box(const FloatPlane& plane, int32_t width, int32_t height, int32_t radius) {
    CheckPlane(plane, width, height, "plane");
    // A negative radius counts as 0, which makes each pass a copy.
    const int64_t r = std::max(0, radius);
    FloatPlane across(plane.size()), result(plane.size());
    ParallelForRange(0, height, kRowsPerChunk, [&](int64_t lo, int64_t hi) {
        // Separable: a horizontal pass per row into across, then a vertical pass per column with
        // stride width, giving the mean over a (2r+1)² square with replicated edges.
        for (int64_t y = lo; y < hi; ++y) BoxLine(plane.data() + y * width, across.data() + y * width, width, 1, r);
    });
    ParallelForRange(0, width, kColumnsPerStrip, [&](int64_t lo, int64_t hi) {
        for (int64_t x = lo; x < hi; ++x) BoxLine(across.data() + x, result.data() + x, height, width, r);
    });
    return result;
}

FloatPlane GuidedFilter(const FloatPlane& p, const FloatPlane& guide, int32_t width, int32_t height, int32_t radius,
                        float epsilon) {
    CheckPlane(p, width, height, "input");
    CheckPlane(guide, width, height, "guide");
    const size_t count = p.size();
    FloatPlane ii(count), ip(count);
    for (size_t i = 0; i < count; ++i) {
        ii[i] = guide[i] * guide[i];
        ip[i] = guide[i] * p[i];
    }
    const FloatPlane meanI = Box(guide, width, height, radius);
    const FloatPlane meanP = Box(p, width, height, radius);
    const FloatPlane meanII = Box(ii, width, height, radius);
    const FloatPlane meanIP = Box(ip, width, height, radius);
    FloatPlane a(count), b(count);
    for (size_t i = 0; i < count; ++i) {
        // a is the local covariance of guide and input over the guide's local variance plus
        // epsilon. Where the guide is flat, a is near 0 and the output falls back to the input's
        // local mean; across a guide edge, a grows and the output follows that edge.
        a[i] = (meanIP[i] - meanI[i] * meanP[i]) / (meanII[i] - meanI[i] * meanI[i] + epsilon);
        b[i] = meanP[i] - a[i] * meanI[i];
    }
    const FloatPlane meanA = Box(a, width, height, radius);
    const FloatPlane meanB = Box(b, width, height, radius);
    FloatPlane q(count);
    // Averaging a and b before applying them makes the output a smooth local linear function of
    // the guide; the clamp keeps it a coverage value.
    for (size_t i = 0; i < count; ++i) q[i] = std::clamp(meanA[i] * guide[i] + meanB[i], 0.0f, 1.0f);
    return q;
}

FloatPlane Refined(const FloatPlane& matte, const FloatPlane& guide, int32_t width, int32_t height,
                   const BackgroundSettings& settings, double scale) {
    FloatPlane result = matte;
    if (settings.Refine > 0) {
        // The radius follows the working scale: Refine 10 at scale 0.256 gives round(2.56) = 3,
        // and never less than 1.
        const int32_t radius = std::max(1, ToInt32(RoundHalfEven(scale * settings.Refine)));
        result = GuidedFilter(result, guide, width, height, radius, 0.0001f);
    }
    // A shift that is not a number moves no edge.
    if (settings.ShiftEdge != 0 && !std::isnan(settings.ShiftEdge)) {
        const int32_t radius = std::max(1, ToInt32(RoundHalfEven(std::abs(settings.ShiftEdge) * scale * 0.5)));
        FloatPlane spread = result;
        // Three box passes spread the matte into a soft ramp around each edge.
        for (int pass = 0; pass < 3; ++pass) spread = Box(spread, width, height, radius);
        // A low threshold turns more of the ramp into subject, growing the mask, and a high one
        // shrinks it; either way the result is hard 0 or 1.
        const float threshold = settings.ShiftEdge > 0 ? 0.25f : 0.75f;
        for (size_t i = 0; i < result.size(); ++i) result[i] = spread[i] >= threshold ? 1.0f : 0.0f;
    }
    if (settings.Contrast > 0) {
        // Stretches values about 0.5: Contrast 50 gives c = 0.51, k ≈ 1.96 and offset ≈ -0.48, so
        // 0.5 stays 0.5 and 0.75 becomes about 0.99; Contrast 100 caps k at 50.
        const double c = 1 - settings.Contrast / 100 * 0.98;
        const float k = static_cast<float>(1 / std::max(0.02, c));
        const float offset = (1 - k) / 2;
        for (float& v : result) v = std::clamp(k * v + offset, 0.0f, 1.0f);
    }
    return result;
}

PixelBufferRef Scaled(const PixelBufferPtr& pixels, int32_t width, int32_t height) {
    if (!pixels) throw ArgumentNullError("pixels");
    PlaneSize(width, height);  // refuses sizes below 1 before any halving
    PixelBufferRef current = PixelBufferRef::RetainOf(pixels);
    // Halves while the source is at least twice the target both ways, so the bilinear step below
    // samples a source near the target size instead of skipping most of a large one's pixels.
    while (int64_t(current->Width()) >= 2 * int64_t(width) && int64_t(current->Height()) >= 2 * int64_t(height))
        current = DownsamplePyramid::Halve(current.Get());
    current->EnsureMaterialized();
    const PixelBuffer& source = *current;
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    std::vector<Tap> columns(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) columns[size_t(x)] = TapAt(x, width, source.Width());
    ParallelForRange(0, height, kRowsPerChunk, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const Tap row = TapAt(y, height, source.Height());
            const uint8_t* upper = source.Data() + row.Low * source.Stride();
            const uint8_t* lower = source.Data() + row.High * source.Stride();
            uint8_t* out = result->Data() + y * result->Stride();
            for (int64_t x = 0; x < width; ++x) {
                const Tap& c = columns[size_t(x)];
                // Each of the four bytes of a pixel is interpolated on its own and rounded to the
                // nearest value.
                for (int ch = 0; ch < 4; ++ch) {
                    const float a = upper[c.Low * 4 + ch], b = upper[c.High * 4 + ch];
                    const float d = lower[c.Low * 4 + ch], e = lower[c.High * 4 + ch];
                    const float top = a + (b - a) * c.Weight, bottom = d + (e - d) * c.Weight;
                    const float v = std::nearbyint(top + (bottom - top) * row.Weight);
                    out[x * 4 + ch] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
                }
            }
        }
    });
    return result;
}

FloatPlane Plane(const PixelBufferPtr& pixels) {
    if (!pixels) throw ArgumentNullError("pixels");
    pixels->EnsureMaterialized();
    const int64_t width = pixels->Width(), height = pixels->Height();
    FloatPlane plane(PlaneSize(pixels->Width(), pixels->Height()));
    ParallelForRange(0, height, kRowsPerChunk, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* row = pixels->Data() + y * pixels->Stride();
            float* out = plane.data() + y * width;
            for (int64_t x = 0; x < width; ++x, row += 4) {
                // Grey pixels map to exactly byte/255, so a plane written by Grey reads back
                // unchanged; colour pixels use the Rec. 601 luma weights.
                out[x] = row[0] == row[1] && row[1] == row[2]
                             ? row[0] / 255.0f
                             : (0.299f * row[0] + 0.587f * row[1] + 0.114f * row[2]) / 255.0f;
            }
        }
    });
    return plane;
}

PixelBufferRef Grey(const FloatPlane& plane, int32_t width, int32_t height) {
    CheckPlane(plane, width, height, "plane");
    PixelBufferRef result = PixelBuffer::Allocate(width, height);
    ParallelForRange(0, height, kRowsPerChunk, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* out = result->Data() + y * result->Stride();
            const float* in = plane.data() + y * width;
            for (int64_t x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = GreyByte(in[x]);
                out[3] = 255;
            }
        }
    });
    return result;
}

FloatPlane Existing(const ImageLayer& layer, int32_t width, int32_t height) {
    const std::optional<LayerMask>& mask = layer.Mask;
    // Without a mask, with a placed mask or without coverage pixels, coverage is 1 everywhere, so
    // the product in Mask leaves the matte unchanged.
    if (!mask || mask->Placement || !mask->Coverage) return FloatPlane(PlaneSize(width, height), 1.0f);
    return Plane(Scaled(mask->Coverage, width, height).Get());
}

WorkingArea WorkingSize(int32_t width, int32_t height, int32_t workingSize) {
    if (workingSize < 1) throw ArgumentOutOfRangeError("workingSize", "The working size must be at least 1.");
    // The longer side is brought down to workingSize, never up: 4000×3000 with workingSize 1024
    // gives e = 0.256 and 1024×768, while a 500×400 image keeps e = 1.
    const double e = std::min(1.0, double(workingSize) / std::max(1, std::max(width, height)));
    return {std::max(1, ToInt32(RoundHalfEven(width * e))), std::max(1, ToInt32(RoundHalfEven(height * e))), e};
}

PixelBufferRef Mask(const ImageLayer& layer, std::span<const float> logits, int32_t n, const BackgroundSettings& settings,
                    const std::optional<DocumentSelection>& selection, int32_t workingSize, bool fullSize) {
    if (!layer.Image) throw ArgumentError("a layer with pixels", "layer");
    const int32_t imageWidth = layer.Image->Width(), imageHeight = layer.Image->Height();
    const auto [w, h, e] = WorkingSize(imageWidth, imageHeight, workingSize);

    FloatPlane matte = Plane(SubjectMatte::Mask(logits, n, w, h).Get());
    if (settings.Quality == BackgroundQuality::Advanced) {
        const FloatPlane guide = Plane(Scaled(layer.Image, w, h).Get());
        matte = Refined(matte, guide, w, h, settings, e);
    }
    const FloatPlane existing = Existing(layer, w, h);
    std::vector<uint8_t> levels;
    if (selection)
        levels = LayerFilters::SelectionLevels(*selection, layer.Transform, imageWidth, imageHeight, 1 / e, {0, 0, w, h});
    for (size_t i = 0; i < matte.size(); ++i) {
        // Multiplying can only lower the existing coverage, so removal cuts into the mask and
        // never adds to it.
        float o = matte[i] * existing[i];
        // Inside the selection the matte cuts into the existing mask; outside it the mask stays.
        if (selection) o = existing[i] + (o - existing[i]) * (levels[i] / 255.0f);
        // Existing 0.8 with matte 0.5 gives 0.4; at level 128 the blend gives 0.8 - 0.4 × 0.502 ≈
        // 0.6.
        matte[i] = o;
    }
    PixelBufferRef grey = Grey(matte, w, h);
    // Returns the working-size mask unless full size is asked for and differs, in which case it is
    // scaled up.
    if (!fullSize || (w == imageWidth && h == imageHeight)) return grey;
    return Scaled(grey.Get(), imageWidth, imageHeight);
}

ImageLayer WithMask(const ImageLayer& layer, PixelBufferPtr pixels) {
    LayerMask mask;
    mask.Coverage = std::move(pixels);
    mask.IsEnabled = true;
    mask.Placement = std::nullopt;
    // The new coverage replaces any old mask and its placement; only the link flag carries over,
    // and it is true when the layer had no mask.
    mask.IsLinked = layer.Mask ? layer.Mask->IsLinked : true;
    return layer.WithMask(mask);
}

}  // namespace BackgroundRemoval

}  // namespace ormolite
