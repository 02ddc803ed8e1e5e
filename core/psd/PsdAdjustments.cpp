/*
 * Converts adjustment-layer blocks of a PSD file to LayerAdjustment values and back. Read probes a
 * layer record for each key in Keys in turn and hands the first block found to the matching
 * reader. It then adapts grey documents and reports through the note sink when the model can only
 * approximate the file's effect, using spline and saturation comparisons for curves and
 * hue/saturation. Writer goes the other way: it picks the block key from the adjustment kind and
 * returns a PsdBlockWriter whose callback emits the fields in the order the readers take them.
 */
#include "core/psd/PsdAdjustments.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/base/Numeric.h"
#include "core/psd/PsdFormat.h"
#include "core/render/HueSaturationFilter.h"

namespace ormolite::PsdAdjustments {

// Probe order matters: Read uses the first of these blocks a record carries, so a layer with both
// "levl" and "curv" reads as Levels.
const std::array<std::string_view, 5> Keys = {"levl", "curv", "hue2", "expA", "grdm"};
const std::array<std::string_view, 12> Unsupported = {"brit", "blnc", "vibA", "blwh", "phfl", "mixr",
                                                      "clrL", "nvrt", "post", "thrs", "selc", "hue "};

namespace {

// Rounded half to even, then clamped to the field; NaN takes the field's low end.
int Field(double value, int low, int high) {
    // NaN is mapped first because clamp and the int cast give no defined answer for it;
    // Field(12.5, 0, 255) is 12, and Field(300, -180, 180) is 180.
    if (std::isnan(value)) return low;
    return static_cast<int>(std::clamp(RoundHalfEven(value), static_cast<double>(low), static_cast<double>(high)));
}

// The inner fmod keeps its argument's sign, so 360 is added and fmod applied again: -30 gives 330
// and 720 gives 0.
double Wrap(double hue) { return std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0); }

// Clamps without rounding, to the ranges the readers accept for hue, saturation and lightness.
RangeAdjustment ClampedTriple(double hue, double saturation, double lightness) {
    return {std::clamp(hue, -180.0, 180.0), std::clamp(saturation, -100.0, 100.0), std::clamp(lightness, -100.0, 100.0)};
}

void Triple(PsdWriter& w, double hue, double saturation, double lightness) {
    w.I16(static_cast<int16_t>(Field(hue, -180, 180)));
    w.I16(static_cast<int16_t>(Field(saturation, -100, 100)));
    w.I16(static_cast<int16_t>(Field(lightness, -100, 100)));
}

// Version 1 treats the selector as a bit mask, so 0b1011 gives channels 0, 1 and 3. Any other
// version treats it as a count of leading channels, capped at 32, so 3 gives 0, 1 and 2.
std::vector<int> CurveChannels(int version, uint32_t selector) {
    std::vector<int> channels;
    if (version == 1) {
        for (int i = 0; i < 32; ++i)
            if (selector & (uint32_t{1} << i)) channels.push_back(i);
    } else {
        for (uint32_t i = 0; i < std::min<uint32_t>(selector, 32); ++i) channels.push_back(static_cast<int>(i));
    }
    return channels;
}

// Count first, then each point with output before input, the order Curves reads them; values are
// cast directly, so callers pass integers in 0..255.
void WritePoints(PsdWriter& w, const std::vector<CurvePoint>& points) {
    w.U16(static_cast<uint16_t>(points.size()));
    for (const auto& p : points) {
        w.U16(static_cast<uint16_t>(p.Y));
        w.U16(static_cast<uint16_t>(p.X));
    }
}

// One 20-byte colour stop: location, midpoint 50, mode 0, three 16-bit channels scaled by 65535
// and clamped, then four zero bytes, the layout GradientMap reads back.
void Stop(PsdWriter& w, uint32_t location, const AdjustmentColor& colour) {
    w.U32(location);
    w.U32(50);
    w.U16(0);
    for (double c : {colour.Red, colour.Green, colour.Blue}) w.U16(static_cast<uint16_t>(Field(65535 * c, 0, 65535)));
    w.U16(0);
    w.Zeros(2);
}

// A stop as read from the file, kept until the stops are sorted and the end colours picked.
struct ColourStop {
    uint32_t Location;
    uint32_t Midpoint;
    uint16_t Mode;
    AdjustmentColor Colour;
};

}  // namespace

LayerAdjustment Levels(PsdReader& r) {
    // The version field is read and ignored.
    r.U16();
    std::vector<LevelRange> ranges;
    // Only four ranges are read; any further ranges in the block are left unread.
    for (int i = 0; i < 4; ++i) {
        LevelRange range;
        range.Black = r.U16();
        range.White = r.U16();
        range.OutputBlack = r.U16();
        range.OutputWhite = r.U16();
        // Gamma is stored times 100, so 100 reads as 1.0.
        range.Gamma = r.U16() / 100.0;
        ranges.push_back(range.Normalized());
    }
    LayerAdjustment adjustment(AdjustmentKind::Levels);
    adjustment.Levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
    return adjustment;
}

CurvePoints Tidy(std::vector<CurvePoint> points) {
    // The sort is stable and a point is kept only when its input exceeds the last kept one, so
    // among equal inputs the first in file order wins. For example, (64,80), (64,90), (192,200)
    // keeps (64,80) and (192,200), then gains (0,80) and (255,200).
    std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.X < b.X; });
    std::vector<CurvePoint> kept;
    for (const auto& p : points)
        if (kept.empty() || p.X > kept.back().X) kept.push_back(p);
    // No usable points leave the identity diagonal.
    if (kept.empty()) return CurvesSettings::Diagonal();
    // Ends are extended flat so inputs 0 and 255 are always covered.
    if (kept.front().X > 0) kept.insert(kept.begin(), CurvePoint{0, kept.front().Y});
    if (kept.back().X < 255) kept.push_back(CurvePoint{255, kept.back().Y});
    // Above 32 points the first 31 and the last are kept, so the point at 255 survives.
    if (kept.size() > 32) {
        const CurvePoint last = kept.back();
        kept.resize(31);
        kept.push_back(last);
    }
    return CurvePoints(std::move(kept));
}

LayerAdjustment Curves(PsdReader& r) {
    // A nonzero first byte is refused rather than read.
    if (r.U8() != 0) throw PsdFormat::Invalid("a Curves layer stored as a lookup table");
    const int version = r.U16();
    const uint32_t selector = r.U32();
    // Channels the selector leaves out stay on the diagonal.
    std::vector<CurvePoints> channels(4, CurvesSettings::Diagonal());
    for (int channel : CurveChannels(version, selector)) {
        const int count = r.U16();
        std::vector<CurvePoint> points;
        for (int i = 0; i < count; ++i) {
            // Both values are capped at 255.
            const double output = std::min<int>(r.U16(), 255);
            const double input = std::min<int>(r.U16(), 255);
            points.push_back(CurvePoint{input, output});
        }
        // Channels numbered 4 and up are read but not stored.
        if (channel < 4) channels[static_cast<size_t>(channel)] = Tidy(std::move(points));
    }
    LayerAdjustment adjustment(AdjustmentKind::Curves);
    adjustment.Curves.Channels = EquatableList<CurvePoints>(std::move(channels));
    return adjustment;
}

LayerAdjustment HueSaturation(PsdReader& r) {
    const int version = r.U16();
    // Only version 2 is accepted; any other version throws.
    if (version != 2) throw PsdFormat::Invalid("Hue/Saturation version " + std::to_string(version));
    const bool colorize = r.U8() != 0;
    // One byte after the flag is skipped.
    r.Skip(1);
    const double ch = r.I16(), cs = r.I16(), cl = r.I16();
    const double mh = r.I16(), ms = r.I16(), ml = r.I16();
    // The file holds both a colorize triple and a master triple, and the flag picks one; colorize
    // hue is wrapped into 0..360 and its saturation limited to 0..100.
    const RangeAdjustment master =
        colorize ? RangeAdjustment{Wrap(ch), std::clamp(cs, 0.0, 100.0), std::clamp(cl, -100.0, 100.0)}
                 : ClampedTriple(mh, ms, ml);
    auto bands = ColorRangeMap<HueBand>().With(ColorRange::Master, ColorRanges::DefaultBand(ColorRange::Master));
    auto adjustments = ColorRangeMap<RangeAdjustment>().With(ColorRange::Master, master);
    // Each hue range has four band handles and its own triple; an all-zero triple is not stored,
    // so that range gets no adjustment entry.
    for (ColorRange range : ColorRanges::Hues) {
        double hues[4];
        for (double& h : hues) h = r.I16();
        const double h = r.I16(), s = r.I16(), l = r.I16();
        bands = bands.With(range, HueBand{Wrap(hues[0]), Wrap(hues[1]), Wrap(hues[2]), Wrap(hues[3])});
        if (h != 0 || s != 0 || l != 0) adjustments = adjustments.With(range, ClampedTriple(h, s, l));
    }
    LayerAdjustment adjustment(AdjustmentKind::Hsv);
    HueSaturationSettings settings;
    settings.Colorize = colorize;
    settings.Adjustments = adjustments;
    settings.Bands = bands;
    adjustment.HsvSettings = settings;
    // The master values are also copied onto the adjustment's own fields.
    adjustment.Hue = master.Hue;
    adjustment.Saturation = master.Saturation;
    adjustment.Lightness = master.Lightness;
    adjustment.Colorize = colorize;
    return adjustment;
}

LayerAdjustment Exposure(PsdReader& r) {
    // The version is skipped; exposure, offset and gamma follow as three 32-bit floats and are
    // then normalised.
    r.U16();
    ExposureSettings settings;
    settings.Exposure = r.F32();
    settings.Offset = r.F32();
    settings.Gamma = r.F32();
    LayerAdjustment adjustment(AdjustmentKind::Exposure);
    adjustment.ExposureSettings = settings.Normalized();
    return adjustment;
}

LayerAdjustment GradientMap(PsdReader& r, const PsdNoteSink& note) {
    const int version = r.U16();
    const bool reversed = r.U8() != 0;
    // A byte after the reverse flag is read and ignored; version 3 carries four more bytes,
    // skipped as well.
    r.U8();
    if (version == 3) r.Skip(4);
    // The gradient name is read and discarded.
    r.Unicode();
    const int colourCount = r.U16();
    std::vector<ColourStop> stops;
    for (int i = 0; i < colourCount; ++i) {
        ColourStop stop;
        stop.Location = r.U32();
        stop.Midpoint = r.U32();
        stop.Mode = r.U16();
        const double red = r.U16() / 65535.0, green = r.U16() / 65535.0, blue = r.U16() / 65535.0;
        stop.Colour = AdjustmentColor{red, green, blue};
        // Each colour stop ends in four unread bytes, matching the two zero fields Stop writes.
        r.Skip(4);
        stops.push_back(stop);
    }
    const int transparencyCount = r.U16();
    bool opaque = true;
    for (int i = 0; i < transparencyCount; ++i) {
        // Location and midpoint of each opacity stop are skipped; any opacity below 255 marks the
        // gradient as not opaque.
        r.Skip(8);
        if (r.U16() < 255) opaque = false;
    }
    // This check follows the opacity stops, so a block without colours is read through before it
    // is refused.
    if (stops.empty()) throw PsdFormat::Invalid("a Gradient Map without colours");
    std::stable_sort(stops.begin(), stops.end(), [](const ColourStop& a, const ColourStop& b) { return a.Location < b.Location; });
    // Only the first and last stops by location are kept. The note fires for more than two stops,
    // a midpoint other than 50, a nonzero mode or any transparency. A single stop is reported too
    // and serves as both ends.
    const bool plain = stops.size() == 2 && opaque &&
                       std::all_of(stops.begin(), stops.end(), [](const ColourStop& s) { return s.Midpoint == 50 && s.Mode == 0; });
    if (!plain && note) note(PsdNote::GradientMapSimplified);
    LayerAdjustment adjustment(AdjustmentKind::GradientMap);
    GradientMapSettings settings;
    settings.Shadows = stops.front().Colour.Clamped();
    settings.Highlights = stops.back().Colour.Clamped();
    settings.Reversed = reversed;
    adjustment.GradientMapSettings = settings;
    return adjustment;
}

namespace {

// The curve the saving program draws through a channel's points: a natural cubic spline (no bend at the
// ends), clamped to the levels. The model draws a monotone curve through the same points, which never
// overshoots them; the two agree on straight and gentle curves and part where the spline swings.
std::array<double, 256> NaturalSpline(std::span<const CurvePoint> p) {
    // Needs at least two points with strictly increasing inputs, since span widths are divisors.
    const size_t n = p.size();
    std::vector<double> second(n, 0), u(n, 0);
    // Forward sweep of the tridiagonal system for the second derivatives at the inner points; both
    // end values stay zero.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sigma = (p[i].X - p[i - 1].X) / (p[i + 1].X - p[i - 1].X);
        const double q = sigma * second[i - 1] + 2;
        second[i] = (sigma - 1) / q;
        const double slopes = (p[i + 1].Y - p[i].Y) / (p[i + 1].X - p[i].X) - (p[i].Y - p[i - 1].Y) / (p[i].X - p[i - 1].X);
        u[i] = (6 * slopes / (p[i + 1].X - p[i - 1].X) - sigma * u[i - 1]) / q;
    }
    // Back substitution from the second-to-last point down; second[n-1] stays zero, and second[0]
    // stays zero because its coefficients are zero.
    for (size_t k = n - 1; k-- > 0;) second[k] = second[k] * second[k + 1] + u[k];
    std::array<double, 256> curve{};
    size_t k = 0;
    for (int x = 0; x < 256; ++x) {
        while (k + 2 < n && p[k + 1].X <= x) ++k;
        const double h = p[k + 1].X - p[k].X;
        const double a = (p[k + 1].X - x) / h, b = (x - p[k].X) / h;
        // Cubic value on segment k from its two end values and second derivatives, then clamped to
        // 0..255.
        const double y = a * p[k].Y + b * p[k + 1].Y + ((a * a * a - a) * second[k] + (b * b * b - b) * second[k + 1]) * h * h / 6;
        curve[static_cast<size_t>(x)] = std::clamp(y, 0.0, 255.0);
    }
    return curve;
}

// Whether the model's curves differ from the saving program's by two levels or more anywhere.
bool CurvesApproximated(const CurvesSettings& settings) {
    for (int channel = 0; channel < settings.Channels.Count(); ++channel) {
        const CurvePoints& points = settings.Channels[channel];
        // Channels with fewer than three points are not compared.
        if (points.Count() < 3) continue;
        const std::array<double, 256> spline = NaturalSpline(points.AsSpan());
        for (int x = 0; x < 256; ++x)
            if (std::abs(settings.Value(x, channel) - spline[static_cast<size_t>(x)]) >= 2) return true;
    }
    return false;
}

// The model changes lightness in HSL keeping saturation; the saving program moves each channel towards
// white or black, which also takes colour out. The two agree only on greys.
bool LightnessApproximated(const HueSaturationSettings& settings) {
    // A nonzero lightness in any range, master included, is enough.
    for (const RangeAdjustment& adjustment : settings.Adjustments.Values())
        if (adjustment.Lightness != 0) return true;
    return false;
}

// A greyscale (or other one-channel) document keeps its grey channel's levels and curves as the first
// channel after the composite. The document is drawn as RGB with equal channels, so the grey channel's
// settings become those of red, green and blue alike.
void GreyChannelToColour(LayerAdjustment& adjustment) {
    // Only four-entry lists are rewritten; entry 0 is left as it is, and entries 2 and 3 take a
    // copy of entry 1.
    if (adjustment.Kind == AdjustmentKind::Levels && adjustment.Levels.Ranges.Count() == 4) {
        std::vector<LevelRange> ranges(adjustment.Levels.Ranges.begin(), adjustment.Levels.Ranges.end());
        ranges[2] = ranges[3] = ranges[1];
        adjustment.Levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
    } else if (adjustment.Kind == AdjustmentKind::Curves && adjustment.Curves.Channels.Count() == 4) {
        std::vector<CurvePoints> channels(adjustment.Curves.Channels.begin(), adjustment.Curves.Channels.end());
        channels[2] = channels[3] = channels[1];
        adjustment.Curves.Channels = EquatableList<CurvePoints>(std::move(channels));
    }
}

// The model multiplies HSL saturation by 1 + s for an increase s; the saving program divides it by 1 - s
// (moving each channel away from the pixel's lightness), so a pixel whose saturation reaches 1 - s comes
// out fully saturated there. Decreases agree. The two part most at mid lightness and saturation 1 - s,
// by 127.5 s^2 levels: two levels or more from an increase of about 13 at some hue.
bool SaturationApproximated(const HueSaturationSettings& settings) {
    // Colorized settings are not checked here.
    if (settings.Colorize) return false;
    double most = 0;
    // The largest increase across the filter's hue responses, as a fraction, decides; decreases
    // leave it at zero.
    for (const HueSaturationFilter::HueResponse& response : HueSaturationFilter::Response(settings))
        most = std::max(most, response.Saturation / 100);
    // Capped at 1, then tested as 127.5 s^2: an increase of 13 gives 127.5 × 0.0169 ≈ 2.15 and
    // reports, while 12 gives about 1.84 and does not.
    return 127.5 * std::min(most, 1.0) * std::min(most, 1.0) >= 2;
}

// Called only with keys from Keys, so whatever passes the first four tests is "grdm".
LayerAdjustment ReadBlock(std::string_view key, PsdReader& block, const PsdNoteSink& note) {
    if (key == "levl") return Levels(block);
    if (key == "curv") return Curves(block);
    if (key == "hue2") return HueSaturation(block);
    if (key == "expA") return Exposure(block);
    return GradientMap(block, note);
}

}  // namespace

std::optional<LayerAdjustment> Read(const PsdFile& file, const PsdLayerRecord& record, const PsdNoteSink& note) {
    // The first block present decides; later keys are not looked at, even when that block fails.
    for (std::string_view key : Keys) {
        auto block = file.OpenBlock(record, std::string(key));
        if (!block) continue;
        LayerAdjustment adjustment(AdjustmentKind::Levels);
        // A ProjectException from the reader drops the adjustment with a note instead of trying
        // the next key.
        try {
            adjustment = ReadBlock(key, *block, note);
        } catch (const ProjectException&) {
            if (note) note(PsdNote::AdjustmentDropped);
            return std::nullopt;
        }
        // The grey conversion happens before the approximation checks, so they see the colour
        // form.
        const bool grey = file.ColourChannels() == 1;
        if (grey) GreyChannelToColour(adjustment);
        // Colour documents other than RGB adjust their own channels (inks, or lightness and two opponent
        // axes), which the RGB model cannot follow; in a grey document exposure goes through the grey
        // profile's curve and a colourised result is turned back into grey.
        bool approximated = false;
        // Any document mode other than 3 that is not grey is flagged whatever the kind.
        if (file.Mode != 3 && !grey) approximated = true;
        if (grey && (adjustment.Kind == AdjustmentKind::Exposure ||
                     (adjustment.Kind == AdjustmentKind::Hsv && adjustment.ResolvedHsv().Colorize)))
            approximated = true;
        if (adjustment.Kind == AdjustmentKind::Curves && CurvesApproximated(adjustment.Curves)) approximated = true;
        // In grey documents hue/saturation skips the lightness and saturation checks.
        if (adjustment.Kind == AdjustmentKind::Hsv && !grey &&
            (LightnessApproximated(adjustment.ResolvedHsv()) || SaturationApproximated(adjustment.ResolvedHsv())))
            approximated = true;
        if (approximated && note) note(PsdNote::AdjustmentApproximated);
        return adjustment;
    }
    return std::nullopt;
}

void WriteLevels(PsdWriter& w, const LevelsSettings& settings) {
    // Version 2, then 29 ranges; entries beyond those in the settings are written as a default
    // LevelRange.
    w.U16(2);
    const auto& ranges = settings.Ranges;
    for (int32_t i = 0; i < 29; ++i) {
        const LevelRange range = i < ranges.Count() ? ranges[i].Normalized() : LevelRange{};
        // Input black is kept to 0..253 and input white to 2..255.
        w.U16(static_cast<uint16_t>(Field(range.Black, 0, 253)));
        w.U16(static_cast<uint16_t>(Field(range.White, 2, 255)));
        w.U16(static_cast<uint16_t>(Field(range.OutputBlack, 0, 255)));
        w.U16(static_cast<uint16_t>(Field(range.OutputWhite, 0, 255)));
        // Gamma is written times 100 within 10..999: 1.0 writes 100, and 0.05 writes 10.
        w.U16(static_cast<uint16_t>(Field(range.Gamma * 100, 10, 999)));
    }
}

std::vector<CurvePoint> Handles(const CurvesSettings& settings, int channel) {
    std::vector<CurvePoint> points;
    const auto& list = settings.Channels[channel];
    // More than 16 points are resampled from the model curve at the sixteen inputs 0, 17, ...,
    // 255.
    if (list.Count() > 16) {
        for (int k = 0; k < 16; ++k) points.push_back(CurvePoint{17.0 * k, settings.Value(17.0 * k, channel)});
    } else {
        points.assign(list.begin(), list.end());
    }
    std::vector<CurvePoint> kept;
    for (const auto& p : points) {
        // Coordinates are rounded and clamped, and a point whose rounded input does not exceed the
        // previous one is dropped; inputs 10.2 and 10.4 both round to 10, and only the first
        // stays.
        const CurvePoint rounded{static_cast<double>(Field(p.X, 0, 255)), static_cast<double>(Field(p.Y, 0, 255))};
        if (kept.empty() || rounded.X > kept.back().X) kept.push_back(rounded);
    }
    // Fewer than two handles fall back to the identity line.
    if (kept.size() < 2) return {CurvePoint{0, 0}, CurvePoint{255, 255}};
    return kept;
}

void WriteCurves(PsdWriter& w, const CurvesSettings& settings) {
    w.U8(0);
    w.U16(1);
    // Version 1 with selector 15 is a bit mask of channels 0 to 3, as CurveChannels reads it.
    w.U32(15);
    // Handles are computed once so both sections carry the same points.
    std::vector<std::vector<CurvePoint>> handles;
    for (int channel = 0; channel < 4; ++channel) handles.push_back(Handles(settings, channel));
    for (const auto& points : handles) WritePoints(w, points);
    w.Key("Crv ");
    w.U16(4);
    w.U32(4);
    for (int channel = 0; channel < 4; ++channel) {
        // In the "Crv " section each channel's points are prefixed by its index.
        w.U16(static_cast<uint16_t>(channel));
        WritePoints(w, handles[static_cast<size_t>(channel)]);
    }
}

void WriteHueSaturation(PsdWriter& w, const HueSaturationSettings& settings) {
    const RangeAdjustment master = settings.Adjustments.Get(ColorRange::Master).value_or(RangeAdjustment{});
    w.U16(2);
    w.U8(settings.Colorize ? 1 : 0);
    w.U8(0);
    if (settings.Colorize) {
        // A colorize hue above 180 is written as its negative equivalent, such as 270 as -90, to
        // fit the -180..180 field; the master triple is then zeros.
        Triple(w, master.Hue > 180 ? master.Hue - 360 : master.Hue, master.Saturation, master.Lightness);
        Triple(w, 0, 0, 0);
    } else {
        // Without colorize, the colorize slot gets the fixed values 0, 25, 0 and the master
        // follows.
        Triple(w, 0, 25, 0);
        Triple(w, master.Hue, master.Saturation, master.Lightness);
    }
    for (ColorRange range : ColorRanges::Hues) {
        const HueBand band = settings.Bands.Get(range).value_or(ColorRanges::DefaultBand(range));
        // Band handles are wrapped and rounded into 0..360; ranges missing from the settings use
        // the default band and a zero triple.
        for (double h : band.Handles()) w.U16(static_cast<uint16_t>(Field(Wrap(h), 0, 360)));
        const RangeAdjustment a = settings.Adjustments.Get(range).value_or(RangeAdjustment{});
        Triple(w, a.Hue, a.Saturation, a.Lightness);
    }
}

void WriteExposure(PsdWriter& w, const std::optional<ExposureSettings>& settings) {
    // Absent settings write exposure 0, offset 0 and gamma 1.
    const ExposureSettings s = settings.value_or(ExposureSettings{0, 0, 1}).Normalized();
    w.U16(1);
    w.F32(static_cast<float>(s.Exposure));
    w.F32(static_cast<float>(s.Offset));
    w.F32(static_cast<float>(s.Gamma));
}

void WriteGradientMap(PsdWriter& w, const GradientMapSettings& raw) {
    const GradientMapSettings s = raw.Normalized();
    // Version 1, so the reader skips no extra bytes here.
    w.U16(1);
    w.U8(s.Reversed ? 1 : 0);
    w.U8(0);
    w.Unicode("Custom", true);
    // Always two colour stops at locations 0 and 4096 and two fully opaque opacity stops, so
    // reading this back raises no simplification note.
    w.U16(2);
    Stop(w, 0, s.Shadows);
    Stop(w, 4096, s.Highlights);
    w.U16(2);
    for (uint32_t location : {0u, 4096u}) {
        w.U32(location);
        w.U32(50);
        w.U16(255);
    }
    // GradientMap does not read back the fixed fields from here on.
    w.U16(2);
    w.U16(4096);
    w.U16(32);
    w.U16(0);
    w.U32(0);
    w.U16(0);
    w.U16(1);
    w.U32(2048);
    w.U16(3);
    for (int i = 0; i < 4; ++i) w.U16(0);
    for (int i = 0; i < 4; ++i) w.U16(32768);
    w.Zeros(2);
}

std::optional<PsdBlockWriter> Writer(const LayerAdjustment& adjustment, const PsdNoteSink& note) {
    switch (adjustment.Kind) {
        case AdjustmentKind::Hsv: {
            const HueSaturationSettings settings = adjustment.ResolvedHsv();
            // WriteHueSaturation writes nothing for InvertRange, hence the note.
            if (settings.InvertRange && note) note(PsdNote::AdjustmentSimplified);
            // Settings are captured by value, so the block can be written after the adjustment is
            // gone.
            return PsdBlockWriter{"hue2", [settings](PsdWriter& w) { WriteHueSaturation(w, settings); }};
        }
        case AdjustmentKind::Levels:
            return PsdBlockWriter{"levl", [settings = adjustment.Levels](PsdWriter& w) { WriteLevels(w, settings); }};
        case AdjustmentKind::Curves:
            return PsdBlockWriter{"curv", [settings = adjustment.Curves](PsdWriter& w) { WriteCurves(w, settings); }};
        case AdjustmentKind::Exposure:
            return PsdBlockWriter{"expA",
                                  [settings = adjustment.ExposureSettings](PsdWriter& w) { WriteExposure(w, settings); }};
        case AdjustmentKind::GradientMap:
            // A missing gradient map writes default settings.
            return PsdBlockWriter{"grdm", [settings = adjustment.GradientMapSettings.value_or(GradientMapSettings{})](
                                              PsdWriter& w) { WriteGradientMap(w, settings); }};
        // Kinds with no block here give no writer and a GrainDropped note.
        default:
            if (note) note(PsdNote::GrainDropped);
            return std::nullopt;
    }
}

}  // namespace ormolite::PsdAdjustments
