/*
 * Computes levels settings automatically from a histogram or an eyedropper sample, and the height
 * at which a histogram is drawn. Endpoints finds where 0.1 % of a channel's weight is clipped at
 * each end. Auto turns those endpoints into either per-channel stretches or one common stretch on
 * the master range. Sampling moves each colour channel's points to a sampled colour. Every
 * function is static and works only on its arguments; the range lists are four long, with index 0
 * the master range and 1 to 3 the colour channels.
 */
#include "core/render/LevelsAutomatic.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ormolite {

namespace {

LevelRange Stretch(double low, double high) {
    LevelRange range;
    range.Black = low;
    range.White = high;
    return range;
}

double Sum(std::span<const double> bins) {
    double total = 0;
    for (double bin : bins) total += bin;
    return total;
}

}  // namespace

std::optional<std::pair<double, double>> LevelsAutomatic::Endpoints(std::span<const double> bins) {
    const double total = Sum(bins);
    // The negated comparison also rejects a NaN total, not only zero or negative weight.
    if (!(total > 0)) return std::nullopt;
    const double clip = total * 0.001;
    const int n = static_cast<int>(bins.size());

    int low = 0;
    double running = 0;
    for (int k = 0; k < n; ++k) {
        running += bins[k];
        if (running > clip) {
            low = k;
            break;
        }
    }
    int high = n - 1;
    running = 0;
    for (int k = n - 1; k >= 0; --k) {
        running += bins[k];
        if (running > clip) {
            high = k;
            break;
        }
    }
    // Example: 256 bins each holding 1 give total 256 and clip 0.256, so the first bin from each
    // side already exceeds it and the result is (0, 255); a single non-empty bin makes low equal
    // high and gives none.
    if (low < high) return std::pair<double, double>{low, high};
    return std::nullopt;
}

LevelsSettings LevelsAutomatic::Auto(LevelsAuto mode, const Histogram& histogram) {
    // Default ranges, so a channel that is skipped below keeps its default stretch.
    std::vector<LevelRange> ranges(4);
    if (mode == LevelsAuto::Color || mode == LevelsAuto::ColorNeutral) {
        for (int c = 1; c <= 3; ++c) {
            const auto bins = histogram.Channel(c);
            const auto ends = Endpoints(bins);
            if (!ends) continue;
            LevelRange range = Stretch(ends->first, ends->second);
            if (mode == LevelsAuto::ColorNeutral) {
                // The mean after the stretch, at gamma 1; the gamma then moves it to mid-grey.
                double weighted = 0;
                // Bin j is taken as level j / 255, so this loop reads 256 bins per channel.
                for (int j = 0; j < 256; ++j) weighted += range.Apply(j / 255.0) * bins[j];
                const double mean = weighted / Sum(bins);
                // A mean of exactly 0 or 1 would make the logarithm ratio infinite or zero, so
                // such a channel keeps its default gamma. Example: a mean of 0.25 gives log 0.25 /
                // log 0.5 = 2, which lies inside the 0.1 to 9.99 clamp.
                if (mean > 0 && mean < 1) range.Gamma = std::clamp(std::log(mean) / std::log(0.5), 0.1, 9.99);
            }
            ranges[c] = range;
        }
    } else if (mode == LevelsAuto::Contrast) {
        // Contrast takes the widest span over the channels, the lowest low and the highest high,
        // so no channel is clipped beyond its own 0.1 %.
        std::optional<std::pair<double, double>> common;
        for (int c = 1; c <= 3; ++c) {
            const auto ends = Endpoints(histogram.Channel(c));
            if (!ends) continue;
            if (!common)
                common = ends;
            else
                common = std::pair{std::min(common->first, ends->first), std::max(common->second, ends->second)};
        }
        // Only the master range moves in this mode; the colour ranges stay at their defaults.
        if (common && common->second > common->first) ranges[0] = Stretch(common->first, common->second);
    }
    LevelsSettings settings;
    settings.Ranges = EquatableList<LevelRange>(std::move(ranges));
    return settings;
}

LevelsSettings LevelsAutomatic::Sampling(const LevelsSettings& settings, double red, double green, double blue,
                                         LevelsSample sample) {
    std::vector<LevelRange> ranges = settings.Ranges.Vector();
    // A settings value with any other number of ranges is an argument error naming "settings".
    if (ranges.size() != 4) throw ArgumentError("Levels settings must hold four ranges.", "settings");
    ranges[0] = LevelRange();
    const double colour[3] = {red, green, blue};
    for (int c = 1; c <= 3; ++c) {
        const double v = 255 * colour[c - 1];
        LevelRange r = ranges[c];
        switch (sample) {
            // Example: a black sample of 0.5 gives v 127.5, which becomes the black point when
            // White is 255; the black point always stays at least 1 below the white point, and the
            // white point at least 1 above the black point.
            case LevelsSample::Black: r.Black = std::min(std::max(v, 0.0), r.White - 1); break;
            case LevelsSample::White: r.White = std::max(std::min(v, 255.0), r.Black + 1); break;
            case LevelsSample::Gray: {
                // t is the sample's position within the channel's input span. Example: t 0.25
                // gives gamma log 0.25 / log 0.5 = 2.
                const double t = (v - r.Black) / (r.White - r.Black);
                // continue skips both the output reset and Normalized, so that channel is copied
                // through exactly as it was.
                if (t <= 0 || t >= 1) continue;
                // The sampled level lands on half of the output range.
                r.Gamma = std::log(t) / std::log(0.5);
                break;
            }
        }
        r.OutputBlack = 0;
        r.OutputWhite = 255;
        ranges[c] = r.Normalized();
    }
    LevelsSettings result;
    // The channel selection is carried over; every field other than Channel and the ranges comes
    // from a default LevelsSettings.
    result.Channel = settings.Channel;
    result.Ranges = EquatableList<LevelRange>(std::move(ranges));
    return result;
}

double LevelsAutomatic::DisplayScale(std::span<const double> bins) {
    double peak = 0;
    bool found = false;
    // Non-finite bins and bins of zero or less are ignored; if no bin remains, the scale is 0.
    for (double bin : bins)
        if (std::isfinite(bin) && bin > 0 && (!found || bin > peak)) peak = bin, found = true;
    if (!found) return 0;
    std::vector<double> inner;
    // The first and last bins are left out, because clipped pixels pile up there.
    for (size_t i = 1; i + 1 < bins.size(); ++i)
        if (std::isfinite(bins[i]) && bins[i] > 0) inner.push_back(bins[i]);
    if (inner.empty()) return peak;
    std::sort(inner.begin(), inner.end());
    // The index is floor((count − 1) × 0.95); with 11 inner bins this is index 9. Example: a peak
    // of 1000 and q of 50 give a scale of 200.
    const double q = inner[static_cast<size_t>((inner.size() - 1) * 0.95)];
    return std::min(peak, 4 * q);
}

}  // namespace ormolite
