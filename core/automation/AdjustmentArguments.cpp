#include "core/automation/AdjustmentArguments.h"

#include <algorithm>
#include <cmath>

#include "core/automation/ToolVocabulary.h"

namespace ormolite {

namespace {

constexpr const char* kKindMessage = "'kind' is levels, curves, hue_saturation, exposure, gradient_map or grain.";

ToolSchema::Property Number(std::string name, std::string description) {
    return ToolSchema::Of(std::move(name), "number", std::move(description));
}

ToolSchema::Property CurveProperty(std::string name, std::string description) {
    ToolSchema::Property p = ToolSchema::Of(std::move(name), "array", std::move(description));
    p.Items = "array";
    return p;
}

AdjustmentColor ColourOf(const Rgba& colour) { return {colour.R / 255.0, colour.G / 255.0, colour.B / 255.0}; }

// The five values of a levels range from the arguments, the range's own where one is not given.
LevelRange Merged(const LevelRange& range, const ToolArguments& arguments) {
    LevelRange merged;
    merged.Black = arguments.Number("black").value_or(range.Black);
    merged.White = arguments.Number("white").value_or(range.White);
    merged.Gamma = arguments.Number("gamma").value_or(range.Gamma);
    merged.OutputBlack = arguments.Number("output_black").value_or(range.OutputBlack);
    merged.OutputWhite = arguments.Number("output_white").value_or(range.OutputWhite);
    return merged.Normalized();
}

LevelsSettings LevelsFrom(const LevelsSettings& base, const ToolArguments& arguments) {
    std::vector<LevelRange> ranges(base.Ranges.begin(), base.Ranges.end());
    while (ranges.size() < 4) ranges.push_back(LevelRange{});
    ranges[0] = Merged(ranges[0], arguments);
    const char* channels[] = {"red", "green", "blue"};
    for (size_t i = 0; i < 3; ++i)
        if (std::optional<ToolArguments> channel = arguments.Object(channels[i])) ranges[i + 1] = Merged(ranges[i + 1], *channel);
    LevelsSettings levels = base;
    levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
    return levels;
}

CurvesSettings CurvesFrom(const CurvesSettings& base, const ToolArguments& arguments) {
    std::vector<CurvePoints> channels(base.Channels.begin(), base.Channels.end());
    const char* names[] = {"points", "red_points", "green_points", "blue_points"};
    for (size_t i = 0; i < 4 && i < channels.size(); ++i)
        if (std::optional<JsonValue> value = arguments.Get(names[i]); value && value->IsArray())
            channels[i] = AdjustmentArguments::Curve(*value, names[i]);
    CurvesSettings curves = base;
    curves.Channels = EquatableList<CurvePoints>(std::move(channels));
    return curves;
}

HueSaturationSettings HsvFrom(const HueSaturationSettings& base, const ToolArguments& arguments) {
    const bool colorize = arguments.Bool("colorize").value_or(base.Colorize);
    RangeAdjustment master = base.Adjustments.ValueOr(ColorRange::Master, RangeAdjustment{});
    if (colorize && !base.Colorize && !arguments.Has("saturation")) master.Saturation = 25;
    double hue = arguments.Number("hue").value_or(master.Hue);
    hue = colorize ? std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) : std::clamp(hue, -180.0, 180.0);
    const double saturation =
        std::clamp(arguments.Number("saturation").value_or(master.Saturation), colorize ? 0.0 : -100.0, 100.0);
    const double lightness = std::clamp(arguments.Number("lightness").value_or(master.Lightness), -100.0, 100.0);
    ColorRangeMap<RangeAdjustment> adjustments =
        base.Adjustments.With(ColorRange::Master, RangeAdjustment{hue, saturation, lightness});
    if (std::optional<ToolArguments> ranges = arguments.Object("ranges")) {
        for (size_t i = 0; i < ToolVocabulary::HueRanges.size(); ++i) {
            const std::optional<ToolArguments> one = ranges->Object(ToolVocabulary::HueRanges[i]);
            if (!one) continue;
            const auto range = static_cast<ColorRange>(i + 1);
            const RangeAdjustment current = adjustments.ValueOr(range, RangeAdjustment{});
            adjustments = adjustments.With(
                range, RangeAdjustment{std::clamp(one->Number("hue").value_or(current.Hue), -180.0, 180.0),
                                       std::clamp(one->Number("saturation").value_or(current.Saturation), -100.0, 100.0),
                                       std::clamp(one->Number("lightness").value_or(current.Lightness), -100.0, 100.0)});
        }
    }
    return base.WithAdjustments(std::move(adjustments)).WithColorize(colorize).WithRange(ColorRange::Master);
}

}  // namespace

std::vector<ToolSchema::Property> AdjustmentArguments::LevelsChannelProperties() {
    return {Number("black", "Input black 0\u2013254."), Number("white", "Input white 1\u2013255."),
            Number("gamma", "Midtones 0.1\u20139.99."), Number("output_black", "Output black 0\u2013255."),
            Number("output_white", "Output white 0\u2013255.")};
}

std::vector<ToolSchema::Property> AdjustmentArguments::Properties() {
    std::vector<ToolSchema::Property> ranges;
    for (std::string_view name : ToolVocabulary::HueRanges)
        ranges.push_back(ToolSchema::Nested(std::string(name), "",
                                {Number("hue", "-180\u2013180."), Number("saturation", "-100\u2013100."),
                                 Number("lightness", "-100\u2013100.")}));
    return {
        Number("black", "levels: input black point 0\u2013254."),
        Number("white", "levels: input white point 1\u2013255."),
        Number("gamma", "levels: midtones 0.1\u20139.99 (above 1 brightens); exposure: gamma 0.01\u20139.99."),
        Number("output_black", "levels: output black 0\u2013255."),
        Number("output_white", "levels: output white 0\u2013255."),
        ToolSchema::Nested("red", "levels: the red channel alone.", LevelsChannelProperties()),
        ToolSchema::Nested("green", "levels: the green channel alone.", LevelsChannelProperties()),
        ToolSchema::Nested("blue", "levels: the blue channel alone.", LevelsChannelProperties()),
        CurveProperty("points", "curves: [[input, output], \u2026] in 0\u2013255, from 0 to 255 \u2014 the composite curve."),
        CurveProperty("red_points", "curves: the red channel's curve."),
        CurveProperty("green_points", "curves: the green channel's curve."),
        CurveProperty("blue_points", "curves: the blue channel's curve."),
        Number("hue", "hue_saturation: -180\u2013180 (0\u2013360 when colorizing)."),
        Number("saturation", "hue_saturation: -100\u2013100."),
        Number("lightness", "hue_saturation: -100\u2013100."),
        ToolSchema::Of("colorize", "boolean", "hue_saturation: tint everything one hue."),
        ToolSchema::Nested("ranges", "hue_saturation: one colour range at a time, e.g. {\"reds\": {\"saturation\": -60}}.", std::move(ranges)),
        Number("exposure", "exposure: stops, -20\u201320."),
        Number("offset", "exposure: -0.5\u20130.5."),
        ToolSchema::Colour("shadows", "gradient_map: colour for the darks.", false),
        ToolSchema::Colour("highlights", "gradient_map: colour for the lights.", false),
        ToolSchema::Of("reversed", "boolean", "gradient_map: swap the ends."),
        Number("amount", "grain: 0\u2013100."),
        Number("size", "grain: grain size."),
        Number("roughness", "grain: 0\u2013100."),
        ToolSchema::Of("seed", "integer", "grain: which random pattern."),
    };
}

LayerAdjustment AdjustmentArguments::Adjustment(const std::optional<std::string>& kindName, const ToolArguments& arguments,
                                                const std::optional<LayerAdjustment>& existing) {
    static constexpr std::pair<std::string_view, AdjustmentKind> kKinds[] = {
        {"hue_saturation", AdjustmentKind::Hsv},   {"levels", AdjustmentKind::Levels},
        {"curves", AdjustmentKind::Curves},        {"exposure", AdjustmentKind::Exposure},
        {"gradient_map", AdjustmentKind::GradientMap}, {"grain", AdjustmentKind::Grain}};
    const auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](const auto& entry) { return kindName && entry.first == *kindName; });
    if (found == std::end(kKinds)) throw ToolException(kKindMessage);
    const AdjustmentKind kind = found->second;
    const LayerAdjustment* base = existing && existing->Kind == kind ? &*existing : nullptr;

    LayerAdjustment result(kind);
    switch (kind) {
        case AdjustmentKind::Grain: {
            const GrainSettings from = base && base->GrainSettings ? *base->GrainSettings : GrainSettings{};
            GrainSettings grain;
            grain.Amount = std::clamp(arguments.Number("amount").value_or(from.Amount), 0.0, 100.0);
            grain.Size = std::max(arguments.Number("size").value_or(from.Size), 0.1);
            grain.Roughness = std::clamp(arguments.Number("roughness").value_or(from.Roughness), 0.0, 100.0);
            const std::optional<int32_t> seed = arguments.Int("seed");
            grain.Seed = seed ? static_cast<uint32_t>(*seed) : from.Seed;
            result.GrainSettings = grain;
            break;
        }
        case AdjustmentKind::GradientMap: {
            GradientMapSettings map = base && base->GradientMapSettings ? *base->GradientMapSettings : GradientMapSettings{};
            if (std::optional<Rgba> shadows = arguments.Colour("shadows")) map.Shadows = ColourOf(*shadows);
            if (std::optional<Rgba> highlights = arguments.Colour("highlights")) map.Highlights = ColourOf(*highlights);
            map.Reversed = arguments.Bool("reversed").value_or(map.Reversed);
            result.GradientMapSettings = map;
            break;
        }
        case AdjustmentKind::Exposure: {
            const ExposureSettings from = base && base->ExposureSettings ? *base->ExposureSettings : ExposureSettings{};
            ExposureSettings exposure;
            exposure.Exposure = arguments.Number("exposure").value_or(from.Exposure);
            exposure.Offset = arguments.Number("offset").value_or(from.Offset);
            exposure.Gamma = arguments.Number("gamma").value_or(from.Gamma);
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
            result.HsvSettings = HsvFrom(base ? base->ResolvedHsv() : HueSaturationSettings{}, arguments);
            break;
    }
    return result;
}

CurvePoints AdjustmentArguments::Curve(const JsonValue& value, std::string_view name) {
    std::string pairs = "'";
    pairs.append(name).append("' is a list of [input, output] pairs.");
    std::vector<CurvePoint> points;
    for (const JsonValue& item : value.Items()) {
        CurvePoint point;
        if (item.IsArray() && item.Items().size() == 2) {
            const JsonValue x = item.Items()[0], y = item.Items()[1];
            if (!x.IsNumber() || !y.IsNumber()) throw ToolException(pairs);
            point = {x.GetDouble(), y.GetDouble()};
        } else if (item.IsObject()) {
            const ToolArguments members(&item);
            point.X = members.Has("input") ? *members.Number("input") : members.RequiredNumber("x");
            point.Y = members.Has("output") ? *members.Number("output") : members.RequiredNumber("y");
        } else {
            throw ToolException(pairs);
        }
        point.X = std::clamp(point.X, 0.0, 255.0);
        point.Y = std::clamp(point.Y, 0.0, 255.0);
        points.push_back(point);
    }
    std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.X < b.X; });
    std::vector<CurvePoint> kept;
    for (const CurvePoint& point : points)
        if (kept.empty() || point.X > kept.back().X) kept.push_back(point);
    if (kept.empty() || kept.front().X > 0) kept.insert(kept.begin(), CurvePoint{0, kept.empty() ? 0.0 : kept.front().Y});
    if (kept.back().X < 255) kept.push_back(CurvePoint{255, kept.size() == 1 ? 255.0 : kept.back().Y});
    if (kept.size() > 32) throw ToolException("A curve takes at most 32 points.");
    return CurvePoints(std::move(kept));
}

bool AdjustmentArguments::Removed(const ToolArguments& arguments, std::string_view name) {
    const std::optional<JsonValue> value = arguments.Get(name);
    return value && value->Kind() == JsonValueKind::Bool && !value->GetBool();
}

std::string AdjustmentArguments::Title(AdjustmentKind kind) {
    switch (kind) {
        case AdjustmentKind::Hsv: return "Hue/Saturation";
        case AdjustmentKind::Levels: return "Levels";
        case AdjustmentKind::Curves: return "Curves";
        case AdjustmentKind::Exposure: return "Exposure";
        case AdjustmentKind::GradientMap: return "Gradient Map";
        default: return "Grain";
    }
}

}  // namespace ormolite
