/*
 * Turns a tool call's JSON arguments into one LayerAdjustment, and describes those same arguments
 * as schema properties. The argument objects declared here serve both sides: Properties asks each
 * for its schema entry, and Adjustment reads them back. Adjustment picks the requested kind and
 * hands the arguments to a reader that starts from the existing adjustment's settings, or the
 * kind's defaults, and overwrites only what was given. Levels, curves and hue/saturation have
 * their own helpers (LevelsFrom, CurvesFrom, HsvFrom) because their settings hold one entry per
 * channel or colour range.
 */
#include "core/automation/AdjustmentArguments.h"

#include <algorithm>
#include <cmath>

#include "core/automation/ToolVocabulary.h"

namespace ormolite {

namespace {

// Levels: the composite's five numbers; a channel's take the same names in fewer words. They are read
// as given: LevelRange::Normalized holds them afterwards.
constexpr NumberArgument Black{.Name = "black", .Sentence = "levels: input black point 0\u2013254."};
constexpr NumberArgument White{.Name = "white", .Sentence = "levels: input white point 1\u2013255."};
// Shared by levels (its midtones) and exposure.
constexpr NumberArgument Gamma{
    .Name = "gamma", .Sentence = "levels: midtones 0.1\u20139.99 (above 1 brightens); exposure: gamma 0.01\u20139.99."};
constexpr NumberArgument OutputBlack{.Name = "output_black", .Sentence = "levels: output black 0\u2013255."};
constexpr NumberArgument OutputWhite{.Name = "output_white", .Sentence = "levels: output white 0\u2013255."};
// The per-channel entries reuse the composite's argument names with other sentences, so a channel
// object such as {"red": {"black": 10}} is read by the same Merged code as the top level.
constexpr NumberArgument ChannelLevels[] = {
    Black.Described("Input black 0\u2013254."),       White.Described("Input white 1\u2013255."),
    Gamma.Described("Midtones 0.1\u20139.99."),        OutputBlack.Described("Output black 0\u2013255."),
    OutputWhite.Described("Output white 0\u2013255.")};
// Position + 1 = the channel's place among the ranges (the composite is 0).
constexpr std::pair<std::string_view, std::string_view> kLevelsChannels[] = {
    {"red", "levels: the red channel alone."},
    {"green", "levels: the green channel alone."},
    {"blue", "levels: the blue channel alone."}};

// A curve: a list of [input, output] pairs (AdjustmentArguments::Curve); anything but a list leaves
// the channel's curve as it is.
struct CurveArgument {
    std::string_view Name;
    std::string_view Sentence;

    // The schema entry is an array whose items are themselves arrays, matching the [input, output]
    // pairs that Curve reads.
    ToolSchema::Property Property() const {
        ToolSchema::Property p = ToolSchema::Of(std::string(Name), "array", std::string(Sentence));
        p.Items = "array";
        return p;
    }
    // A present array goes through AdjustmentArguments::Curve, so malformed pairs raise its
    // ToolException instead of being skipped; a present non-array value is ignored like an absent
    // one.
    std::optional<CurvePoints> Given(const ToolArguments& arguments) const {
        const std::optional<JsonValue> value = arguments.Get(Name);
        if (!value || !value->IsArray()) return std::nullopt;
        return AdjustmentArguments::Curve(*value, Name);
    }
};
// Position = the channel: composite, red, green, blue.
constexpr CurveArgument Curves[] = {
    {"points", "curves: [[input, output], \u2026] in 0\u2013255, from 0 to 255 \u2014 the composite curve."},
    {"red_points", "curves: the red channel's curve."},
    {"green_points", "curves: the green channel's curve."},
    {"blue_points", "curves: the blue channel's curve."}};

// Hue/saturation: the hue's range and the saturation's low end depend on colorize, so those are held
// where they are read.
constexpr NumberArgument Hue{.Name = "hue", .Sentence = "hue_saturation: -180\u2013180 (0\u2013360 when colorizing)."};
// Unlike Hue, saturation and lightness carry fixed limits; HsvFrom narrows saturation further to
// 0..100 when colorizing.
constexpr NumberArgument Saturation{
    .Name = "saturation", .Sentence = "hue_saturation: -100\u2013100.", .Min = -100, .Max = 100};
constexpr NumberArgument Lightness{
    .Name = "lightness", .Sentence = "hue_saturation: -100\u2013100.", .Min = -100, .Max = 100};
constexpr FlagArgument Colorize{.Name = "colorize", .Sentence = "hue_saturation: tint everything one hue."};
// One colour range's own three numbers, inside "ranges".
constexpr NumberArgument RangeHue{.Name = "hue", .Sentence = "-180\u2013180.", .Min = -180, .Max = 180};
constexpr NumberArgument RangeSaturation = Saturation.Described("-100\u2013100.");
constexpr NumberArgument RangeLightness = Lightness.Described("-100\u2013100.");

// Exposure, read as given: ExposureSettings::Normalized holds them.
constexpr NumberArgument Exposure{.Name = "exposure", .Sentence = "exposure: stops, -20\u201320."};
constexpr NumberArgument Offset{.Name = "offset", .Sentence = "exposure: -0.5\u20130.5."};

constexpr ColourArgument Shadows{.Name = "shadows", .Sentence = "gradient_map: colour for the darks."};
constexpr ColourArgument Highlights{.Name = "highlights", .Sentence = "gradient_map: colour for the lights."};
constexpr FlagArgument Reversed{.Name = "reversed", .Sentence = "gradient_map: swap the ends."};

// Grain: a size below 0.5 is still refused by LayerAdjustment::IsValid.
constexpr NumberArgument GrainAmount{.Name = "amount", .Sentence = "grain: 0\u2013100.", .Min = 0, .Max = 100};
// Only a floor of 0.1 is set here, with no ceiling.
constexpr NumberArgument GrainSize{.Name = "size", .Sentence = "grain: grain size.", .Min = 0.1};
constexpr NumberArgument Roughness{.Name = "roughness", .Sentence = "grain: 0\u2013100.", .Min = 0, .Max = 100};
// Read as a signed 32-bit integer and cast to unsigned in Adjustment, so -1 becomes seed
// 4294967295.
constexpr IntegerArgument Seed{.Name = "seed", .Sentence = "grain: which random pattern."};

// Maps 0–255 channel bytes to 0..1 fractions and drops alpha; for example R 255, G 51, B 0 gives
// {1.0, 0.2, 0.0}.
AdjustmentColor ColourOf(const Rgba& colour) { return {colour.R / 255.0, colour.G / 255.0, colour.B / 255.0}; }

// The five values of a levels range from the arguments, the range's own where one is not given.
LevelRange Merged(const LevelRange& range, const ToolArguments& arguments) {
    // Each value falls back to the range's own value. Normalized then runs once on the merged
    // range, after all five reads, so it sees the caller's values together with the kept ones.
    LevelRange merged;
    merged.Black = Black.Read(arguments, range.Black);
    merged.White = White.Read(arguments, range.White);
    merged.Gamma = Gamma.Read(arguments, range.Gamma);
    merged.OutputBlack = OutputBlack.Read(arguments, range.OutputBlack);
    merged.OutputWhite = OutputWhite.Read(arguments, range.OutputWhite);
    return merged.Normalized();
}

LevelsSettings LevelsFrom(const LevelsSettings& base, const ToolArguments& arguments) {
    // Pads to four ranges (the composite plus red, green and blue) so the indexes below exist even
    // when the base holds fewer; any ranges beyond four are kept as they are.
    std::vector<LevelRange> ranges(base.Ranges.begin(), base.Ranges.end());
    while (ranges.size() < 4) ranges.push_back(LevelRange{});
    // The composite is always re-merged and normalized, even when no levels argument is given. A
    // channel is touched only when its object (for example "green") is present, at index i + 1
    // because slot 0 is the composite.
    ranges[0] = Merged(ranges[0], arguments);
    for (size_t i = 0; i < std::size(kLevelsChannels); ++i)
        if (std::optional<ToolArguments> channel = arguments.Object(kLevelsChannels[i].first))
            ranges[i + 1] = Merged(ranges[i + 1], *channel);
    LevelsSettings levels = base;
    levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
    return levels;
}

CurvesSettings CurvesFrom(const CurvesSettings& base, const ToolArguments& arguments) {
    // There is no padding here, and the loop stops at channels.size(), so a curve argument for a
    // channel the base does not hold is not applied.
    std::vector<CurvePoints> channels(base.Channels.begin(), base.Channels.end());
    for (size_t i = 0; i < std::size(Curves) && i < channels.size(); ++i)
        if (std::optional<CurvePoints> curve = Curves[i].Given(arguments)) channels[i] = std::move(*curve);
    CurvesSettings curves = base;
    curves.Channels = EquatableList<CurvePoints>(std::move(channels));
    return curves;
}

HueSaturationSettings HsvFrom(const HueSaturationSettings& base, const ToolArguments& arguments) {
    // Colorize falls back to the base's value when the flag is absent.
    const bool colorize = Colorize.Given(arguments).value_or(base.Colorize);
    RangeAdjustment master = base.Adjustments.ValueOr(ColorRange::Master, RangeAdjustment{});
    // Switching colorize on from off without a saturation argument starts the master saturation at
    // 25 rather than at the base's value.
    if (colorize && !base.Colorize && !arguments.Has(Saturation.Name)) master.Saturation = 25;
    double hue = Hue.Read(arguments, master.Hue);
    // Colorizing wraps the hue into 0..360. For -30: fmod gives -30, adding 360 gives 330, and
    // fmod again leaves 330. For 725: fmod gives 5, adding 360 gives 365, and fmod gives 5.
    // Without colorize the hue is clamped to -180..180 instead.
    hue = colorize ? std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) : std::clamp(hue, -180.0, 180.0);
    // Saturation's lower limit depends on the final colorize value: 0 when colorizing, -100
    // otherwise.
    const double saturation = std::clamp(Saturation.Read(arguments, master.Saturation), colorize ? 0.0 : -100.0, 100.0);
    const double lightness = Lightness.Read(arguments, master.Lightness);
    ColorRangeMap<RangeAdjustment> adjustments =
        base.Adjustments.With(ColorRange::Master, RangeAdjustment{hue, saturation, lightness});
    // Named colour ranges are read after the master is stored, each starting from its current
    // value in the updated map.
    if (std::optional<ToolArguments> ranges = arguments.Object("ranges")) {
        for (size_t i = 0; i < ToolVocabulary::HueRanges.size(); ++i) {
            const std::optional<ToolArguments> one = ranges->Object(ToolVocabulary::HueRanges[i]);
            if (!one) continue;
            // A range's enum value is its position in ToolVocabulary::HueRanges plus one, so that
            // list's order must match ColorRange's.
            const auto range = static_cast<ColorRange>(i + 1);
            const RangeAdjustment current = adjustments.ValueOr(range, RangeAdjustment{});
            adjustments = adjustments.With(range, RangeAdjustment{RangeHue.Read(*one, current.Hue),
                                                                  RangeSaturation.Read(*one, current.Saturation),
                                                                  RangeLightness.Read(*one, current.Lightness)});
        }
    }
    // The result's range is set to Master whatever the base had.
    return base.WithAdjustments(std::move(adjustments)).WithColorize(colorize).WithRange(ColorRange::Master);
}

}  // namespace

// Per-channel level properties and per-hue-range properties are built first because they are
// nested inside top-level entries below; the hue-range entries carry an empty sentence.
std::vector<ToolSchema::Property> AdjustmentArguments::Properties() {
    std::vector<ToolSchema::Property> channel;
    for (const NumberArgument& number : ChannelLevels) channel.push_back(number.Property());
    std::vector<ToolSchema::Property> ranges;
    for (std::string_view name : ToolVocabulary::HueRanges)
        ranges.push_back(ToolSchema::Nested(std::string(name), "",
                                            {RangeHue.Property(), RangeSaturation.Property(), RangeLightness.Property()}));
    // The order is levels' five, the three channel objects, four curves, then hue/saturation,
    // exposure, gradient map and grain: 5 + 3 + 4 + 4 + 1 + 2 + 3 + 4 = 26 entries.
    std::vector<ToolSchema::Property> properties = {Black.Property(), White.Property(), Gamma.Property(),
                                                    OutputBlack.Property(), OutputWhite.Property()};
    for (const auto& [name, sentence] : kLevelsChannels)
        properties.push_back(ToolSchema::Nested(std::string(name), std::string(sentence), channel));
    for (const CurveArgument& curve : Curves) properties.push_back(curve.Property());
    properties.insert(properties.end(), {
        Hue.Property(),
        Saturation.Property(),
        Lightness.Property(),
        Colorize.Property(),
        ToolSchema::Nested("ranges", "hue_saturation: one colour range at a time, e.g. {\"reds\": {\"saturation\": -60}}.", std::move(ranges)),
        Exposure.Property(),
        Offset.Property(),
        Shadows.Property(),
        Highlights.Property(),
        Reversed.Property(),
        GrainAmount.Property(),
        GrainSize.Property(),
        Roughness.Property(),
        Seed.Property(),
    });
    return properties;
}

LayerAdjustment AdjustmentArguments::Adjustment(const std::optional<std::string>& kindName, const ToolArguments& arguments,
                                                const std::optional<LayerAdjustment>& existing) {
    // A missing kind is refused before any parsing.
    if (!kindName) Kind.Refuse();
    // "hue_saturation" is the only word whose enum member has another name (Hsv); every other word
    // converts by its snake-case name.
    const std::string_view word = Kind.Parse(*kindName);
    // Every other word is its member's own name.
    const AdjustmentKind kind =
        word == "hue_saturation" ? AdjustmentKind::Hsv : EnumFromSnakeCaseName<AdjustmentKind>(word).value();
    // An existing adjustment of another kind is ignored, so switching kind starts from the new
    // kind's defaults.
    const LayerAdjustment* base = existing && existing->Kind == kind ? &*existing : nullptr;

    // The result starts as a fresh adjustment of the kind, so the existing adjustment's settings
    // for other kinds are not copied into it.
    LayerAdjustment result(kind);
    switch (kind) {
        case AdjustmentKind::Grain: {
            // Amount, size and roughness each fall back to the base's values when absent.
            const GrainSettings from = base && base->GrainSettings ? *base->GrainSettings : GrainSettings{};
            GrainSettings grain;
            grain.Amount = GrainAmount.Read(arguments, from.Amount);
            grain.Size = GrainSize.Read(arguments, from.Size);
            grain.Roughness = Roughness.Read(arguments, from.Roughness);
            const std::optional<int32_t> seed = Seed.Given(arguments);
            grain.Seed = seed ? static_cast<uint32_t>(*seed) : from.Seed;
            result.GrainSettings = grain;
            break;
        }
        case AdjustmentKind::GradientMap: {
            GradientMapSettings map = base && base->GradientMapSettings ? *base->GradientMapSettings : GradientMapSettings{};
            // Each colour is replaced only when given; otherwise the base's colour, or the
            // default, stays.
            if (std::optional<Rgba> shadows = Shadows.Given(arguments)) map.Shadows = ColourOf(*shadows);
            if (std::optional<Rgba> highlights = Highlights.Given(arguments)) map.Highlights = ColourOf(*highlights);
            map.Reversed = Reversed.Given(arguments).value_or(map.Reversed);
            result.GradientMapSettings = map;
            break;
        }
        case AdjustmentKind::Exposure: {
            const ExposureSettings from = base && base->ExposureSettings ? *base->ExposureSettings : ExposureSettings{};
            ExposureSettings exposure;
            exposure.Exposure = Exposure.Read(arguments, from.Exposure);
            exposure.Offset = Offset.Read(arguments, from.Offset);
            exposure.Gamma = Gamma.Read(arguments, from.Gamma);
            // Normalized runs on the merged settings because the exposure arguments carry no
            // limits of their own.
            result.ExposureSettings = exposure.Normalized();
            break;
        }
        case AdjustmentKind::Curves:
            result.Curves = CurvesFrom(base ? base->Curves : CurvesSettings{}, arguments);
            break;
        case AdjustmentKind::Levels:
            result.Levels = LevelsFrom(base ? base->Levels : LevelsSettings{}, arguments);
            break;
        case AdjustmentKind::Hsv:
            // The base's hue/saturation settings come through ResolvedHsv rather than straight
            // from the field.
            result.HsvSettings = HsvFrom(base ? base->ResolvedHsv() : HueSaturationSettings{}, arguments);
            break;
    }
    return result;
}

CurvePoints AdjustmentArguments::Curve(const JsonValue& value, std::string_view name) {
    // The error text names the argument, for example "'red_points' is a list of [input, output]
    // pairs."
    std::string pairs = "'";
    pairs.append(name).append("' is a list of [input, output] pairs.");
    std::vector<CurvePoint> points;
    for (const JsonValue& item : value.Items()) {
        CurvePoint point;
        // Arrays must hold exactly two numbers. Any other array length, and any item that is
        // neither an array nor an object, is refused.
        if (item.IsArray() && item.Items().size() == 2) {
            const JsonValue x = item.Items()[0], y = item.Items()[1];
            if (!x.IsNumber() || !y.IsNumber()) throw ToolException(pairs);
            point = {x.GetDouble(), y.GetDouble()};
        } else if (item.IsObject()) {
            const ToolArguments members(&item);
            // "input" and "output" win over "x" and "y" when both are present; if neither name is
            // present, RequiredNumber raises.
            point.X = members.Has("input") ? *members.Number("input") : members.RequiredNumber("x");
            point.Y = members.Has("output") ? *members.Number("output") : members.RequiredNumber("y");
        } else {
            throw ToolException(pairs);
        }
        // Out-of-range points are clamped rather than refused.
        point.X = std::clamp(point.X, 0.0, 255.0);
        point.Y = std::clamp(point.Y, 0.0, 255.0);
        points.push_back(point);
    }
    // The stable sort keeps equal inputs in their given order, so the filter below keeps the first
    // point of each input.
    std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.X < b.X; });
    std::vector<CurvePoint> kept;
    for (const CurvePoint& point : points)
        if (kept.empty() || point.X > kept.back().X) kept.push_back(point);
    // Completing the curve to 0..255: no points gives (0,0) then (255,255), the identity.
    // [[64,100],[192,200]] gains (0,100) and (255,200), flat at both ends. A single [0,30] gets
    // (255,255) appended because only one point remains.
    if (kept.empty() || kept.front().X > 0) kept.insert(kept.begin(), CurvePoint{0, kept.empty() ? 0.0 : kept.front().Y});
    if (kept.back().X < 255) kept.push_back(CurvePoint{255, kept.size() == 1 ? 255.0 : kept.back().Y});
    // The limit counts the added end points, so when both ends are added at most 30 given points
    // fit.
    if (kept.size() > 32) throw ToolException("A curve takes at most 32 points.");
    return CurvePoints(std::move(kept));
}

bool AdjustmentArguments::Removed(const ToolArguments& arguments, std::string_view name) {
    const std::optional<JsonValue> value = arguments.Get(name);
    // A true value, a null or any other type counts as not removed.
    return value && value->Kind() == JsonValueKind::Bool && !value->GetBool();
}

std::string AdjustmentArguments::Title(AdjustmentKind kind) {
    switch (kind) {
        case AdjustmentKind::Hsv: return "Hue/Saturation";
        case AdjustmentKind::Levels: return "Levels";
        case AdjustmentKind::Curves: return "Curves";
        case AdjustmentKind::Exposure: return "Exposure";
        case AdjustmentKind::GradientMap: return "Gradient Map";
        // Grain is the fallback for any kind not listed.
        default: return "Grain";
    }
}

}  // namespace ormolite
