/*
 * Checks that the coverage has one byte per buffer pixel, makes the buffer whole, and calls the
 * heal or content-aware fill kernel on its raw bytes. The kernel's status comes back as a boolean.
 * ContentAwareFill gives the kernel SpreadFill to run each fill level on the worker pool, and
 * turns a cancelled status into an exception.
 */
#include "core/edit/SpotHeal.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/kernels/ContentAwareFillKernel.h"
#include "core/kernels/HealKernel.h"

namespace ormolite::SpotHeal {

namespace {
// The product is taken in 64 bits so width times height cannot overflow.
bool OnePerPixel(const PixelBuffer& pixels, std::span<const uint8_t> coverage) {
    return coverage.size() == uint64_t(pixels.Width()) * uint64_t(pixels.Height());
}

// Spreads one level of the fill over the worker pool. Filling a pixel again gives the same bytes (it reads
// only earlier levels), so when the pool cannot take the loop the level simply runs here, whole.
void SpreadFill(void*, int64_t count, PixelKernels::FillWork work, void* job) noexcept {
    try {
        ParallelForRange(0, count, 8, [&](int64_t lo, int64_t hi) { work(job, lo, hi); });
    } catch (...) {
        // Nothing may escape, because SpreadFill is noexcept and a throw here would end the
        // program.
        work(job, 0, count);
    }
}
}  // namespace

int32_t ReachFor(const PixelRect& region) {
    const double side = std::max(region.Width, region.Height);
    // Example: a 10 x 20 region gives ceil(52 * 3.2) = ceil(166.4) = 167.
    return ToInt32(std::ceil((side + 32) * 3.2));
}

bool Heal(PixelBuffer& pixels, std::span<const uint8_t> coverage, double strength, SpotHealingMode mode,
          uint32_t seed) {
    if (!OnePerPixel(pixels, coverage)) throw ArgumentError("one byte per pixel of the region", "coverage");
    pixels.EnsureMaterialized();
    // A NaN or negative strength fails the test and becomes 0; anything above 1 becomes 1.
    const float level = static_cast<float>(strength > 0 ? std::min(strength, 1.0) : 0.0);
    // Only a zero-sized buffer has empty coverage here, and the kernel then gets a null pointer.
    // Status 0 means success.
    return PixelKernels::Heal(pixels.Data(), coverage.empty() ? nullptr : coverage.data(), uint64_t(pixels.Width()),
                              uint64_t(pixels.Height()), uint64_t(pixels.Stride()), level,
                              static_cast<int32_t>(mode), seed) == 0;
}

bool ContentAwareFill(PixelBuffer& pixels, std::span<const uint8_t> coverage, WorkProgress* progress) {
    if (!OnePerPixel(pixels, coverage)) throw ArgumentError("one byte per pixel of the image", "coverage");
    pixels.EnsureMaterialized();
    const int32_t status = PixelKernels::ContentAwareFill(
        pixels.Data(), uint64_t(pixels.Stride()), coverage.empty() ? nullptr : coverage.data(),
        uint64_t(pixels.Width()), pixels.Width(), pixels.Height(), SpreadFill, nullptr, progress);
    if (status == PixelKernels::StatusCancelled) throw OperationCancelledError();
    return status == PixelKernels::FillDone;
}

}  // namespace ormolite::SpotHeal
