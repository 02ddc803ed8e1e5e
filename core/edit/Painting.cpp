/*
 * Paints through a one-byte coverage over a region that may lie partly off the target. PaintedPart
 * checks that the coverage fits the whole region and clips the region to the target. Fill with a
 * single colour paints bands of rows in parallel with a kernel. Fill with a callback walks the
 * pixels in order and asks for each colour. CoverageFor and Restrict build coverage from a
 * selection and scale it by a second selection.
 */
#include "core/edit/Painting.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/kernels/PaintKernels.h"

namespace ormolite::Painting {

namespace {
// Rows per parallel task: large enough to keep the pool's overhead small, small enough to balance.
constexpr int64_t BandRows = 16;
}  // namespace

// NaN fails the comparison and becomes 0; 1.7 becomes 1, and -0.2 becomes 0.
double PaintedOpacity(double opacity) { return opacity > 0 ? std::min(opacity, 1.0) : 0.0; }

std::optional<PixelRect> PaintedPart(const PixelBuffer& target, const PixelRect& region,
                                     std::span<const uint8_t> coverage) {
    // The size is checked against the unclipped region, so a 3 x 2 region needs 6 bytes even when
    // half of it is off the target.
    const int64_t expected = region.IsEmpty() ? 0 : int64_t(region.Width) * region.Height;
    if (static_cast<int64_t>(coverage.size()) != expected)
        throw ArgumentError("one byte per pixel of the region", "coverage");
    const PixelRect part = region.Intersect({0, 0, target.Width(), target.Height()});
    if (part.IsEmpty()) return std::nullopt;
    return part;
}

void Fill(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage, Rgba colour,
          double opacity) {
    const auto part = PaintedPart(target, region, coverage);
    const double o = PaintedOpacity(opacity);
    // Nothing visible would change, so this returns before the buffer is materialised.
    if (!part || o <= 0 || colour.A == 0) return;
    target.EnsureMaterialized();
    const uint8_t c[4] = {colour.R, colour.G, colour.B, colour.A};
    const PixelRect r = *part;
    // The coverage offset maps the clipped part back into the region's bytes. A region at x = -2
    // clipped to r.X = 0 starts 2 bytes into each coverage row, whose stride is region.Width.
    ParallelForRange(0, r.Height, BandRows, [&](int64_t lo, int64_t hi) {
        const int32_t y0 = r.Y + int32_t(lo);
        PixelKernels::PaintColour(target.Data() + int64_t(y0) * target.Stride() + int64_t(r.X) * 4, target.Stride(),
                                  r.Width, int32_t(hi - lo),
                                  coverage.data() + int64_t(y0 - region.Y) * region.Width + (r.X - region.X),
                                  region.Width, c, o);
    });
}

void Fill(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage,
          const std::function<Rgba(int32_t, int32_t)>& colour, double opacity) {
    const auto part = PaintedPart(target, region, coverage);
    const double o = PaintedOpacity(opacity);
    if (!part || o <= 0) return;
    target.EnsureMaterialized();
    const PixelRect r = *part;
    for (int32_t y = r.Y; y < r.Bottom(); ++y) {
        uint8_t* row = target.Data() + int64_t(y) * target.Stride();
        const uint8_t* cov = coverage.data() + int64_t(y - region.Y) * region.Width;
        for (int32_t x = r.X; x < r.Right(); ++x) {
            // The weight is coverage times opacity, then times the colour's alpha. With coverage
            // 128, opacity 1 and alpha 255, l is about 0.5, and alpha moves halfway toward 255.
            const double k = double(cov[x - region.X]) / 255 * o;
            if (k <= 0) continue;
            const Rgba c = colour(x, y);
            const double l = k * double(c.A) / 255;
            if (l <= 0) continue;
            uint8_t* p = row + int64_t(x) * 4;
            p[0] = Mix(c.R, p[0], l);
            p[1] = Mix(c.G, p[1], l);
            p[2] = Mix(c.B, p[2], l);
            p[3] = Mix(255, p[3], l);
        }
    }
}

uint8_t Mix(int32_t a, int32_t b, double t) { return PixelKernels::MixChannel(a, b, t); }

std::vector<uint8_t> CoverageFor(const DocumentSelection& selection, const PixelRect& region,
                                 const DocumentSelection* second) {
    std::vector<uint8_t> coverage = selection.Levels(region);
    Restrict(coverage, region, second);
    return coverage;
}

void Restrict(std::span<uint8_t> coverage, const PixelRect& region, const DocumentSelection* selection) {
    if (!selection || coverage.empty()) return;
    const std::vector<uint8_t> limit = selection->Levels(region);
    const size_t n = std::min(coverage.size(), limit.size());
    // Each level is scaled by the limit over 255, so 200 with a limit of 128 gives 100. Only the
    // shorter length of the two is walked.
    for (size_t i = 0; i < n; ++i) coverage[i] = static_cast<uint8_t>(coverage[i] * limit[i] / 255);
}

}  // namespace ormolite::Painting
