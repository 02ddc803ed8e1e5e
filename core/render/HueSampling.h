#pragma once
// Band editing behind the hue/saturation sheet: dragging a band's handles, the replace, add and remove
// eyedroppers, picking the colour range under a clicked colour, and the shifted hue strip. Stateless;
// every operation returns a new band or settings value. A band never spans more than 350 degrees.
#include <optional>

#include "core/model/HueSaturationSettings.h"

namespace ormolite {

enum class HueSampleMode { Replace = 0, Add = 1, Remove = 2 };

class HueSampling {
public:
    // ((x mod 360) + 360) mod 360: a hue in 0 <= x < 360.
    static double Wrap(double x);
    // All four handles wrapped, and FalloffEnd pulled back to 350 degrees past FalloffStart when the band
    // spans more.
    static HueBand Normalized(const HueBand& band);
    // The band grown on the nearer side of its core to take in `hue`, keeping both falloff widths.
    static HueBand Include(const HueBand& band, double hue);
    // The band cut 1 degree beyond `hue` on the side nearer the hue, keeping both falloff widths.
    static HueBand Exclude(const HueBand& band, double hue);
    // The band with handle `handle` (0 FalloffStart, 1 RangeStart, 2 RangeEnd, any other FalloffEnd) at
    // the wrapped hue when the result is sound (span above 1 and at most 350, handles in order);
    // otherwise the band unchanged: a refused drag, not an error.
    static HueBand WithHandle(const HueBand& band, int handle, double hue);
    // The settings after an eyedropper sample at `hue`; unchanged while Range is Master or colorizing.
    static HueSaturationSettings Sampled(const HueSaturationSettings& settings, double hue, HueSampleMode mode);
    // The colour range of greatest weight at `hue`; the earlier range wins ties, so an uncovered hue is Reds.
    static ColorRange RangeFor(const HueSaturationSettings& settings, double hue);
    // Where the settings move `hue`: the weighted sum of the stored hue shifts, wrapped.
    static double ShiftedHue(double hue, const HueSaturationSettings& settings);
    // The hue of a colour (0..1 channels), or none when it is too close to grey (HSB saturation 0.02 or less).
    static std::optional<double> HueOf(double red, double green, double blue);
};

}  // namespace ormolite
