#pragma once
// The automatic side of levels: stretches computed from a histogram, the black, grey and white
// eyedroppers, and the vertical scale at which a histogram is drawn. Stateless.
#include <optional>
#include <span>
#include <utility>

#include "core/render/Histogram.h"
#include "core/model/LevelsSettings.h"

namespace ormolite {

enum class LevelsAuto {
    Contrast = 0,      // one common stretch on the master range
    Color = 1,         // a stretch per colour channel
    ColorNeutral = 2,  // a stretch per colour channel plus a gamma moving each channel's mean to mid-grey
};

// Which eyedropper was used.
enum class LevelsSample { Black = 0, Gray = 1, White = 2 };

class LevelsAutomatic {
public:
    // Settings from a histogram; a channel without usable endpoints keeps its default range.
    static LevelsSettings Auto(LevelsAuto mode, const Histogram& histogram);

    // The levels that clip 0.1 % of the weight at each end: low is the first bin from below whose running
    // sum exceeds total / 1000, high the first such bin from above. None when the bins hold no weight or
    // the two meet.
    static std::optional<std::pair<double, double>> Endpoints(std::span<const double> bins);

    // Settings after an eyedropper sample of a pixel whose unpremultiplied channels are red, green and
    // blue (0..1). The master range is reset; each colour channel moves its black point, white point or
    // gamma to the sample and gets the full output range, except that a grey sample outside a channel's
    // black-to-white span leaves that channel exactly as it was.
    static LevelsSettings Sampling(const LevelsSettings& settings, double red, double green, double blue,
                                   LevelsSample sample);

    // The height the tallest bar is drawn to: the largest bin, but at most four times the 95th
    // percentile of the inner bins, so that clipped pixels piled at either end do not flatten the rest.
    static double DisplayScale(std::span<const double> bins);
};

}  // namespace ormolite
