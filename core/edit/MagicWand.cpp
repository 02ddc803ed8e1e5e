#include "core/edit/MagicWand.h"

#include <memory>
#include <vector>

#include "core/kernels/PixelKernels.h"
#include "core/kernels/WandKernels.h"

namespace ormolite::MagicWand {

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

std::pair<std::optional<DocumentSelection>, int32_t> Outline(std::span<const uint8_t> map, int32_t width,
                                                             int32_t height) {
    if (width <= 0 || height <= 0 || map.size() != uint64_t(width) * uint64_t(height)) return {std::nullopt, 1};
    TracerArrays traced;
    const int32_t status = Kernels::WandTrace(map.data(), size_t(width), size_t(height), &traced.points,
                                              &traced.pointCount, &traced.loops, &traced.loopCount);
    if (status == PixelKernels::StatusLimitExceeded) return {std::nullopt, 2};
    if (status != 0) return {std::nullopt, 3};

    std::vector<SelectionLoop> loops;
    size_t start = 0;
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
    if (loops.empty()) return {std::nullopt, 1};
    SelectionShape shape{SelectionOperation::Add, std::make_shared<const std::vector<SelectionLoop>>(std::move(loops))};
    return {DocumentSelection{std::make_shared<const std::vector<SelectionShape>>(std::vector<SelectionShape>{shape}),
                              false},
            0};
}

}  // namespace ormolite::MagicWand
