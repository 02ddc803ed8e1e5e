/*
 * Edits the hue bands of the hue/saturation adjustment from sampled hues and dragged handles, and
 * maps hues to ranges and shifted hues. Every band produced goes through Normalized, so its four
 * hues lie in 0..360 and its falloff spans at most 350 degrees.
 */
#include "core/render/HueSampling.h"

#include <cmath>

#include "core/render/Hsb.h"
#include "core/render/HueSaturationFilter.h"

namespace ormolite {

double HueSampling::Wrap(double x) { return std::fmod(std::fmod(x, 360.0) + 360, 360.0); }

HueBand HueSampling::Normalized(const HueBand& band) {
    HueBand n{Wrap(band.FalloffStart), Wrap(band.RangeStart), Wrap(band.RangeEnd), Wrap(band.FalloffEnd)};
    // Caps an over-wide falloff by pulling FalloffEnd back to 350 degrees past FalloffStart.
    if (HueBand::Forward(n.FalloffStart, n.FalloffEnd) > 350) n.FalloffEnd = Wrap(n.FalloffStart + 350);
    return n;
}

HueBand HueSampling::Include(const HueBand& band, double hue) {
    // A hue already at full weight needs no change.
    if (band.Weight(hue) >= 1) return band;
    const double lead = HueBand::Forward(band.FalloffStart, band.RangeStart);
    const double trail = HueBand::Forward(band.RangeEnd, band.FalloffEnd);
    HueBand grown = band;
    // Grows the side nearer the hue: when the hue lies at least as far past RangeEnd as it lies
    // before RangeStart, the start moves to it. The falloff moves with it, keeping its width.
    if (HueBand::Forward(band.RangeEnd, hue) >= HueBand::Forward(hue, band.RangeStart)) {
        grown.RangeStart = hue;
        grown.FalloffStart = hue - lead;
    } else {
        grown.RangeEnd = hue;
        grown.FalloffEnd = hue + trail;
    }
    return Normalized(grown);
}

HueBand HueSampling::Exclude(const HueBand& band, double hue) {
    // A hue already outside the band leaves it as it is.
    if (band.Weight(hue) <= 0) return band;
    const double lead = HueBand::Forward(band.FalloffStart, band.RangeStart);
    const double trail = HueBand::Forward(band.RangeEnd, band.FalloffEnd);
    HueBand cut = band;
    // Cuts the side nearer the hue, one degree past it so the hue ends with no weight, again
    // keeping the falloff widths.
    if (HueBand::Forward(hue, band.FalloffEnd) >= HueBand::Forward(band.FalloffStart, hue)) {
        cut.FalloffStart = hue + 1;
        cut.RangeStart = hue + 1 + lead;
    } else {
        cut.FalloffEnd = hue - 1;
        cut.RangeEnd = hue - 1 - trail;
    }
    return Normalized(cut);
}

HueBand HueSampling::WithHandle(const HueBand& band, int handle, double hue) {
    hue = Wrap(hue);
    HueBand moved = band;
    switch (handle) {
        case 0: moved.FalloffStart = hue; break;
        case 1: moved.RangeStart = hue; break;
        case 2: moved.RangeEnd = hue; break;
        // Handles 0 to 3 are the four band hues in order; any other number moves FalloffEnd.
        default: moved.FalloffEnd = hue; break;
    }
    const double span = HueBand::Forward(moved.FalloffStart, moved.FalloffEnd);
    const double a = HueBand::Forward(moved.FalloffStart, moved.RangeStart);
    const double b = HueBand::Forward(moved.FalloffStart, moved.RangeEnd);
    // The move is kept only if the falloff stays over 1 and at most 350 degrees and the range
    // stays ordered inside it; dragging RangeStart past RangeEnd makes a > b and returns the band
    // unchanged.
    if (span > 1 && span <= 350 && a <= b && b <= span) return moved;
    return band;
}

HueSaturationSettings HueSampling::Sampled(const HueSaturationSettings& settings, double hue, HueSampleMode mode) {
    // The master range and colorize mode have no band to sample.
    if (settings.Range == ColorRange::Master || settings.Colorize) return settings;
    // A range number that is no colour range has no slot to store a band in.
    const int index = static_cast<int>(settings.Range);
    if (index < 0 || index >= ColorRangeCount) return settings;
    const HueBand band = settings.Band();
    HueBand sampled;
    switch (mode) {
        case HueSampleMode::Replace: sampled = band.CenteredOn(hue); break;
        case HueSampleMode::Add: sampled = Include(band, hue); break;
        // Every mode other than Replace and Add removes the hue.
        default: sampled = Exclude(band, hue); break;
    }
    return settings.WithBands(settings.Bands.With(settings.Range, sampled));
}

ColorRange HueSampling::RangeFor(const HueSaturationSettings& settings, double hue) {
    ColorRange best = ColorRange::Reds;
    double bestWeight = 0;
    bool first = true;
    for (ColorRange range : ColorRanges::Hues) {
        const double w = settings.Bands.ValueOr(range, ColorRanges::DefaultBand(range)).Weight(hue);
        // The first hue range is taken even at weight 0, and a tie keeps the earlier range.
        if (first || w > bestWeight) {
            best = range;
            bestWeight = w;
            first = false;
        }
    }
    return best;
}

double HueSampling::ShiftedHue(double hue, const HueSaturationSettings& settings) {
    double shift = 0;
    for (const auto& [range, adjustment] : settings.Adjustments.Pairs())
        if (adjustment.Hue != 0) shift += HueSaturationFilter::Weight(settings, range, hue) * adjustment.Hue;
    return Wrap(hue + shift);
}

std::optional<double> HueSampling::HueOf(double red, double green, double blue) {
    const Hsb hsb = Hsb::FromRgb(red, green, blue);
    // Near-greys, at saturation 0.02 or less, give no hue.
    if (hsb.Saturation > 0.02) return hsb.Hue;
    return std::nullopt;
}

}  // namespace ormolite
