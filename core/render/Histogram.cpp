/*
 * Fills the four 256-bin channels row by row through the histogram kernel, and hands out one
 * channel at a time as a fixed-size view into the flat bin array.
 */
#include "core/render/Histogram.h"

#include "core/kernels/AdjustmentKernels.h"
#include "core/base/Errors.h"

namespace ormolite {

Histogram Histogram::Measure(const PixelBufferPtr& buffer) {
    if (!buffer) throw ArgumentNullError("buffer");
    Histogram result;
    const int64_t stride = buffer->Stride();
    for (int32_t y = 0; y < buffer->Height(); ++y) {
        // Runs before each row's data is read, so a deferred buffer has pixels behind Data().
        buffer->EnsureMaterialized();
        // The stride is int64, so y * stride cannot overflow on tall buffers; each call adds one
        // row into the shared bins.
        PixelKernels::Histogram(buffer->Data() + y * stride, nullptr, static_cast<uint64_t>(buffer->Width()),
                                result.bins_.data());
    }
    return result;
}

std::span<const double, Histogram::BinsPerChannel> Histogram::Channel(int index) const {
    if (index < 0 || index >= ChannelCount) throw ArgumentOutOfRangeError("channel");
    // Channels sit back to back, so channel 2 starts at bin 512.
    return std::span<const double, BinsPerChannel>(bins_.data() + index * BinsPerChannel, BinsPerChannel);
}

}  // namespace ormolite
