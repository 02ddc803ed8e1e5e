#pragma once
// The level histogram of a pixel buffer: 1,024 bins, four channels of 256 (composite, red, green,
// blue; no alpha). Each pixel weighs alpha / 255 and is counted at its unpremultiplied levels; the
// composite channel gets a third of the weight at each of its R, G and B levels, so every channel sums
// to the buffer's total alpha / 255.
#include <array>
#include <span>

#include "core/base/PixelBuffer.h"

namespace ormolite {

class Histogram {
public:
    static constexpr int BinsPerChannel = 256;
    static constexpr int ChannelCount = 4;

    // The histogram of the whole buffer (materialised first when deferred). A null buffer is a
    // null-argument error naming "buffer".
    static Histogram Measure(const PixelBufferPtr& buffer);

    // The 256 bins of channel 0 (composite), 1 (red), 2 (green) or 3 (blue); any other index is an
    // out-of-range error naming "channel".
    std::span<const double, BinsPerChannel> Channel(int index) const;

private:
    std::array<double, BinsPerChannel * ChannelCount> bins_{};
};

}  // namespace ormolite
