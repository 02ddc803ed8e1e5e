/*
 * Select turns a point on a buffer into a one-byte match map and hands it to Outline, which traces
 * the map's boundaries into a one-shape selection. Select checks the point and the buffer first.
 * It then lets the wand kernel mark matching pixels in a zero-filled map of the buffer's size.
 * Outline calls the tracer kernel, walks its flat point list loop by loop, and wraps the loops
 * that are kept. Every failure comes back as a WandOutcome, and the tracer's arrays are freed by a
 * guard on every return.
 */
#include "core/edit/MagicWand.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/BrushSettings.h"
#include "core/kernels/PixelKernels.h"
#include "core/kernels/WandKernels.h"

namespace ormolite {


namespace MagicWand {

namespace {
// The tracer's two arrays are given back on every path, also when building the selection throws.
struct TracerArrays {
    PixelKernels::OutlinePoint* points = nullptr;
    int32_t* loops = nullptr;
    size_t pointCount = 0, loopCount = 0;
    ~TracerArrays() {
        Kernels::Free(points);
        Kernels::Free(loops);
    }
};
}  // namespace

Result Select(const PixelBufferPtr& pixels, const Point& point, const WandSettings& settings) {
    // A NaN or infinite point is rejected here, before floor and before any conversion to an
    // integer.
    if (!pixels || !std::isfinite(point.X) || !std::isfinite(point.Y)) return {std::nullopt, WandOutcome::NothingMatched};
    const double fx = std::floor(point.X), fy = std::floor(point.Y);
    const int32_t width = pixels->Width(), height = pixels->Height();
    // The floored doubles are compared with the size before they are converted to unsigned. For
    // example, x = -0.5 floors to -1 and is off the buffer, and x = width floors to width and is
    // also off.
    if (fx < 0 || fy < 0 || fx >= width || fy >= height) return {std::nullopt, WandOutcome::NothingMatched};
    std::vector<uint8_t> map(size_t(width) * size_t(height), 0);
    pixels->EnsureMaterialized();
    // The sample radius below 0 is passed as 0, and the tolerance is held to 0..255, so 300
    // becomes 255 and -5 becomes 0.
    const int32_t matched =
        PixelKernels::WandSelect(pixels->Data(), uint64_t(width), uint64_t(height), uint64_t(pixels->Stride()),
                                 uint64_t(fx), uint64_t(fy), uint64_t(std::max(0, settings.SampleRadius)),
                                 std::clamp(settings.Tolerance, 0, 255), settings.Contiguous ? 1 : 0, map.data());
    // A negative count is how the kernel reports that it could not get memory.
    if (matched < 0) return {std::nullopt, WandOutcome::OutOfMemory};
    if (matched == 0) return {std::nullopt, WandOutcome::NothingMatched};
    return Outline(map, width, height);
}

Result Outline(std::span<const uint8_t> map, int32_t width, int32_t height) {
    // The product is taken in 64 unsigned bits, so two large int32 sizes cannot overflow it. A 3 x
    // 2 map, for example, must hold exactly 6 bytes.
    if (width <= 0 || height <= 0 || map.size() != uint64_t(width) * uint64_t(height))
        return {std::nullopt, WandOutcome::NothingMatched};
    TracerArrays traced;
    const int32_t status = Kernels::WandTrace(map.data(), size_t(width), size_t(height), &traced.points,
                                              &traced.pointCount, &traced.loops, &traced.loopCount);
    // The tracer's limit status means TooDetailed; any other non-zero status is reported as
    // OutOfMemory.
    if (status == PixelKernels::StatusLimitExceeded) return {std::nullopt, WandOutcome::TooDetailed};
    if (status != 0) return {std::nullopt, WandOutcome::OutOfMemory};

    std::vector<SelectionLoop> loops;
    size_t start = 0;
    // Each entry of loops is the point count of one loop, and start walks the flat point array. A
    // loop that is dropped still advances start. With counts {4, 2, 5}, loop 0 takes points 0..3,
    // loop 1 is skipped, and loop 2 takes points 6..10.
    for (size_t i = 0; i < traced.loopCount; ++i) {
        const size_t count = size_t(traced.loops[i]);
        if (count >= 3 && start + count <= traced.pointCount) {
            std::vector<Point> points;
            points.reserve(count);
            for (size_t k = start; k < start + count; ++k)
                points.push_back({double(traced.points[k].X), double(traced.points[k].Y)});
            loops.push_back({std::make_shared<const std::vector<Point>>(std::move(points))});
        }
        start += count;
    }
    if (loops.empty()) return {std::nullopt, WandOutcome::NothingMatched};
    SelectionShape shape{SelectionOperation::Add, std::make_shared<const std::vector<SelectionLoop>>(std::move(loops))};
    return {DocumentSelection{std::make_shared<const std::vector<SelectionShape>>(std::vector<SelectionShape>{shape}),
                              false},
            WandOutcome::Selected};
}

}  // namespace MagicWand

}  // namespace ormolite
