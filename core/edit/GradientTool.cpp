/*
 * Draws the two-colour gradient into pixel buffers. RampOf turns the two points and the settings
 * into a kernel ramp. PaintRows runs the ramp kernel over one rectangle in parallel 16-row bands,
 * with a precomputed strength table when the area is large. Paint clips a region against the
 * target and points into the matching coverage bytes. Draw copies or allocates the buffer, picks
 * the area from the selection and builds its coverage before calling PaintRows, and ColorAt
 * evaluates the same ramp at a single pixel.
 */
#include "core/edit/GradientTool.h"

#include <cmath>
#include <new>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/edit/Painting.h"
#include "core/kernels/PaintKernels.h"

namespace ormolite::GradientTool {

namespace {

// Rows per parallel band: each task of ParallelForRange paints up to 16 consecutive rows of the
// area.
constexpr int64_t BandRows = 16;

// Packs the two points as an origin plus an offset (to minus from) for the kernel, with the radial
// flag, and the start and end colours from settings.Colours() as four channel bytes each, in R, G,
// B, A order.
PixelKernels::GradientRamp RampOf(const Point& from, const Point& to, const GradientSettings& settings) {
    const auto [start, end] = settings.Colours();
    PixelKernels::GradientRamp ramp;
    ramp.FromX = from.X;
    ramp.FromY = from.Y;
    ramp.Dx = to.X - from.X;
    ramp.Dy = to.Y - from.Y;
    ramp.Radial = settings.Kind == GradientKind::Radial;
    const uint8_t s[4] = {start.R, start.G, start.B, start.A}, e[4] = {end.R, end.G, end.B, end.A};
    for (int i = 0; i < 4; ++i) {
        ramp.Start[i] = s[i];
        ramp.End[i] = e[i];
    }
    return ramp;
}

// The rows of `area` (on the target) through coverage rows `coverageStride` bytes apart, starting at
// `coverage`; a stride of 0 repeats one row.
void PaintRows(PixelBuffer& out, const PixelRect& area, const uint8_t* coverage, int32_t coverageStride,
               const PixelKernels::GradientRamp& ramp, double opacity) {
    // Done once, before the parallel bands start, so that the bands themselves only write through
    // Data().
    out.EnsureMaterialized();
    // The strength table costs 65,536 divisions once and saves one per pixel: worth it on large areas
    // only. It is only a speed-up: without its memory the kernel divides, with the same bytes.
    std::vector<double> levels;
    // The table is built only when the area has at least four pixels for each table entry; smaller
    // areas go straight to per-pixel division.
    if (int64_t(area.Width) * area.Height >= 4 * PixelKernels::RampLevelCount) {
        try {
            levels.resize(PixelKernels::RampLevelCount);
            PixelKernels::RampLevels(opacity, levels.data());
        } catch (const std::bad_alloc&) {
            levels.clear();
        }
    }
    // A null table tells the kernel to divide per pixel; the bytes it writes are the same either
    // way.
    const double* table = levels.empty() ? nullptr : levels.data();
    // Each band points its output at row y0, column area.X (four bytes per pixel), and its
    // coverage at band row lo; with a stride of 0, every band reads the same single row.
    ParallelForRange(0, area.Height, BandRows, [&](int64_t lo, int64_t hi) {
        const int32_t y0 = area.Y + int32_t(lo);
        PixelKernels::PaintRamp(out.Data() + int64_t(y0) * out.Stride() + int64_t(area.X) * 4, out.Stride(), area.Width,
                                int32_t(hi - lo), area.X, y0, coverage + lo * coverageStride, coverageStride, ramp,
                                opacity, table);
    });
}

}  // namespace

void Paint(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage, const Point& from,
           const Point& to, const GradientSettings& settings) {
    const auto part = Painting::PaintedPart(target, region, coverage);
    const double opacity = Painting::PaintedOpacity(settings.Opacity);
    if (!part || opacity <= 0) return;
    // Coverage rows are region.Width bytes wide, so the clipped part starts (part.Y - region.Y)
    // rows and (part.X - region.X) bytes in: e.g. region (10, 10, 100 x 50) clipped to start at
    // (20, 15) starts at byte 5 * 100 + 10 = 510.
    const uint8_t* first = coverage.data() + int64_t(part->Y - region.Y) * region.Width + (part->X - region.X);
    PaintRows(target, *part, first, region.Width, RampOf(from, to, settings), opacity);
}

uint8_t Between(uint8_t a, uint8_t b, double t) { return PixelKernels::RampChannel(a, b, t); }

Rgba ColorAt(int32_t x, int32_t y, const Point& from, const Point& to, const GradientSettings& settings) {
    const PixelKernels::GradientRamp ramp = RampOf(from, to, settings);
    // Uses a ramp built exactly as for painting, so one pixel's colour comes from the same
    // position the kernel computes.
    const double t = PixelKernels::RampPosition(ramp, x, y);
    return {Between(ramp.Start[0], ramp.End[0], t), Between(ramp.Start[1], ramp.End[1], t),
            Between(ramp.Start[2], ramp.End[2], t), Between(ramp.Start[3], ramp.End[3], t)};
}

PixelBufferRef Draw(const PixelBufferPtr& target, int32_t width, int32_t height, const Point& from, const Point& to,
                    const GradientSettings& settings, const DocumentSelection* selection) {
    PixelBufferRef result =
        target ? target->CopyRegion({0, 0, width, height}) : PixelBuffer::Allocate(width, height);
    const bool finite = std::isfinite(from.X) && std::isfinite(from.Y) && std::isfinite(to.X) && std::isfinite(to.Y);
    const double opacity = Painting::PaintedOpacity(settings.Opacity);
    // The copy is made before these checks, so a gradient that paints nothing still hands back a
    // fresh buffer.
    if (!finite || opacity <= 0) return result;

    const PixelRect canvas{0, 0, width, height};
    PixelRect area = canvas;
    if (selection) {
        const Rect b = selection->Bounds();
        // The bounds are grown by one pixel on each side and cut to the canvas: e.g. bounds (5, 5,
        // 10 x 10) give (4, 4, 12 x 12), while bounds touching the edge are cut back there.
        area = Rect{b.X - 1, b.Y - 1, b.Width + 2, b.Height + 2}.EnclosingWithin(canvas);
    }
    if (area.IsEmpty()) return result;
    // Without a selection the coverage is 255 everywhere: one row of it serves every row.
    std::vector<uint8_t> coverage = selection ? selection->Levels(area) : std::vector<uint8_t>(size_t(area.Width), 255);
    const int32_t coverageStride = selection ? area.Width : 0;

    PaintRows(*result, area, coverage.data(), coverageStride, RampOf(from, to, settings), opacity);
    return result;
}

}  // namespace ormolite::GradientTool
