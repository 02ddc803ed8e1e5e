/*
 * Builds mask levels, one byte per grid pixel in row order, from a gradient or a picture, combines
 * them with an existing mask, and softens a mask by blurring it. Coverage turns levels into a grey
 * buffer with full alpha. WithNewMask hands levels to MaskEditing. Gradient and FromPicture map
 * each grid pixel's centre into the document through the layer's transform (DocumentPoint), so the
 * levels follow the layer's placement. They fill rows in parallel, each row writing only its own
 * slice of the result. SoftenedMask pads the mask, blurs it through SelectionCoverage, then crops
 * it back.
 */
#include "core/workspace/LayerMasks.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MaskEditing.h"
#include "core/kernels/PixelKernels.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

namespace {

// The most a mask is softened, in document pixels (as much as a selection's feather).
constexpr double kMaxFeather = 1000;
// How far from the canvas a gradient may start or end.
constexpr double kFar = 1e9;

// Rounds half to even before clamping: 127.5 gives 128, 300 gives 255, -4 gives 0.
uint8_t Byte(double value) { return ClampToByte(ToInt32(RoundHalfEven(value))); }

// The document point that mask pixel `index` of a width x height grid stands for.
Point DocumentPoint(const ImageLayer& layer, int64_t index, int32_t width, int32_t height) {
    // The pixel's centre in grid units: with width 4, index 9 is column 1 and row 2, so (1.5,
    // 2.5).
    const Point centre{double(index % width) + 0.5, double(index / width) + 0.5};
    return LayerGeometry::ToDocument(layer.Transform, centre, width, height);
}

}  // namespace

std::pair<int32_t, int32_t> LayerMasks::Grid(const CanvasDocument& document, const ImageLayer& layer) {
    if (layer.Image) return {layer.Image->Width(), layer.Image->Height()};
    return {document.Width, document.Height};
}

PixelBufferRef LayerMasks::Coverage(int32_t width, int32_t height, const std::function<uint8_t(int64_t)>& value) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = buffer->Row(y).data();
        // Index i runs over the row's cells and p steps four bytes per pixel; R, G and B take the
        // level, and alpha is always 255.
        for (int64_t i = int64_t(y) * width; i < int64_t(y + 1) * width; ++i, p += 4) {
            p[0] = p[1] = p[2] = value(i);
            p[3] = 255;
        }
    }
    return buffer;
}

ImageLayer LayerMasks::SoftenedMask(const ImageLayer& layer, double feather) {
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
    if (!canvas) return layer;
    PixelBuffer& coverage = *canvas->Pixels;
    const int32_t w = coverage.Width(), h = coverage.Height();
    // Half the capped feather, scaled from document to mask pixels, with a floor of 0.3. At scale
    // 1, a feather of 10 gives radius 5 and a pad of ceil(15) + 1 = 16, unless MarginFor allows
    // less.
    const double radius =
        std::max(0.3, SelectionCoverage::LayerScale(canvas->Placement, w, h) * std::min(feather, kMaxFeather) * 0.5);
    // The edges are carried outwards as far as the blur reaches, within what a buffer may hold.
    const int32_t pad = std::min<int32_t>(static_cast<int32_t>(std::ceil(3 * std::min(radius, 1e4))) + 1,
                                          LayerFilters::MarginFor(w, h, 1 << 20));
    const int32_t gw = w + 2 * pad, gh = h + 2 * pad;
    std::vector<uint8_t> grid(size_t(gw) * size_t(gh));
    for (int32_t y = 0; y < gh; ++y) {
        // Clamped rows and columns repeat the edge pixels into the pad; byte 0 (red) is read as
        // the coverage.
        const uint8_t* row = coverage.Row(std::clamp(y - pad, 0, h - 1)).data();
        uint8_t* to = grid.data() + size_t(y) * size_t(gw);
        for (int32_t x = 0; x < gw; ++x) to[x] = row[size_t(std::clamp(x - pad, 0, w - 1)) * 4];
    }
    // The source buffer is freed before the blur allocates its result, and the grid is cleared
    // before the new buffer is built.
    canvas->Pixels.Reset();
    const std::vector<uint8_t> blurred = SelectionCoverage::Blurred(grid, gw, gh, radius);
    grid = {};
    return MaskEditing::WithMask(layer, Coverage(w, h, [&](int64_t i) {
        // Crops the padded result: mask pixel i reads row i / w + pad and column i % w + pad.
        return blurred[size_t(i / w + pad) * size_t(gw) + size_t(i % w + pad)];
    }));
}

ImageLayer LayerMasks::WithNewMask(const ImageLayer& layer, int32_t width, int32_t height, const std::vector<uint8_t>& levels) {
    return MaskEditing::WithNewMask(layer, width, height, levels);
}

std::vector<uint8_t> LayerMasks::Gradient(const ImageLayer& layer, int32_t width, int32_t height, bool radial,
                                          bool invert, Point start, Point end) {
    // Written as a negation so NaN ends are refused too.
    for (const Point& p : {start, end})
        if (!(std::fabs(p.X) <= kFar && std::fabs(p.Y) <= kFar))
            throw ToolException("'start' and 'end' must lie within 1,000,000,000 pixels of the canvas.");
    const Point d{end.X - start.X, end.Y - start.Y};
    // The floor keeps equal ends from dividing by zero. Start (0, 0) and end (100, 0): a point at
    // x = 25 has t = 0.25 and gets Byte(255 * 0.75) = 191.
    const double lengthSquared = std::max(1e-6, d.X * d.X + d.Y * d.Y);
    const double length = std::sqrt(lengthSquared);
    std::vector<uint8_t> values(size_t(width) * size_t(height));
    ParallelFor(0, height, [&](int64_t j) {
        for (int64_t i = j * width; i < (j + 1) * width; ++i) {
            const Point p = DocumentPoint(layer, i, width, height);
            const double t = std::clamp(radial ? std::hypot(p.X - start.X, p.Y - start.Y) / length
                                               : ((p.X - start.X) * d.X + (p.Y - start.Y) * d.Y) / lengthSquared,
                                        0.0, 1.0);
            values[size_t(i)] = Byte(invert ? 255 * t : 255 * (1 - t));
        }
    });
    return values;
}

void LayerMasks::Combine(std::vector<uint8_t>& levels, PixelBuffer& mask, Combination combination) {
    const int32_t width = mask.Width(), height = mask.Height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = mask.Row(y).data();
        uint8_t* c = levels.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t m = row[size_t(x) * 4];
            // In Subtract, level 200 and mask 180 give min(55, 180) = 55. The levels must hold the
            // mask's width times height bytes, since they are indexed by the mask's rows.
            c[x] = combination == Combination::Add        ? std::max(c[x], m)
                   : combination == Combination::Subtract ? std::min<uint8_t>(255 - c[x], m)
                                                          : std::min(c[x], m);
        }
    }
}

std::vector<uint8_t> LayerMasks::FromPicture(const ImageLayer& layer, int32_t width, int32_t height,
                                             const PixelBuffer& image, bool alpha, const std::optional<Rect>& placement,
                                             bool invert) {
    const double pw = image.Width(), ph = image.Height();
    const bool placed = placement.has_value();
    const double x = placed ? placement->X : 0, y = placed ? placement->Y : 0;
    // Without a placement the rectangle is the picture itself, so u = (column + 0.5) / width * pw:
    // width 100, pw 50 and column 0 give u = 0.25.
    const double w = placed ? placement->Width : pw, h = placed ? placement->Height : ph;
    std::vector<uint8_t> values(size_t(width) * size_t(height));
    ParallelFor(0, height, [&](int64_t j) {
        for (int64_t i = j * width; i < (j + 1) * width; ++i) {
            double u, v;
            if (placed) {
                const Point p = DocumentPoint(layer, i, width, height);
                u = (p.X - x) / w * pw;
                v = (p.Y - y) / h * ph;
            } else {
                u = (double(i % width) + 0.5) / width * pw;
                v = (double(j) + 0.5) / height * ph;
            }
            uint8_t sample[4];
            PixelSampling::Bilinear(image.Data(), int32_t(image.Stride()), image.Width(), image.Height(), u, v, sample);
            // Alpha takes the sample's fourth byte; otherwise its lightness comes from
            // Lightness709Byte on the colour bytes.
            const uint8_t value = alpha ? sample[3] : PixelKernels::Lightness709Byte(sample[0], sample[1], sample[2]);
            values[size_t(i)] = invert ? uint8_t(255 - value) : value;
        }
    });
    return values;
}

}  // namespace ormolite
