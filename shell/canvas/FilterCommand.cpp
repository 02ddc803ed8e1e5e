#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

namespace {

struct FilterRow {
    FilterCommand Command;
    TextKey Title;
    FilterKind Kind;
};

// One row per command, in value order.
constexpr FilterRow Rows[] = {
    {FilterCommand::Levels, TextKey::AdjustLevels, FilterKind::Adjustment},
    {FilterCommand::Curves, TextKey::AdjustCurves, FilterKind::Adjustment},
    {FilterCommand::HueSaturation, TextKey::AdjustHueSaturation, FilterKind::Adjustment},
    {FilterCommand::Exposure, TextKey::AdjustExposure, FilterKind::Adjustment},
    {FilterCommand::GradientMap, TextKey::AdjustGradientMap, FilterKind::Adjustment},
    {FilterCommand::Grain, TextKey::AdjustGrain, FilterKind::Adjustment},
    {FilterCommand::GaussianBlur, TextKey::FilterGaussianBlur, FilterKind::GaussianBlur},
    {FilterCommand::MotionBlur, TextKey::FilterMotionBlur, FilterKind::MotionBlur},
    {FilterCommand::AddNoise, TextKey::FilterAddNoise, FilterKind::AddNoise},
    {FilterCommand::LensCorrection, TextKey::FilterLensCorrection, FilterKind::LensCorrection},
    {FilterCommand::RemoveBackground, TextKey::FilterRemoveBackground, FilterKind::Adjustment},
    {FilterCommand::Pinch, TextKey::FilterPinch, FilterKind::Pinch},
    {FilterCommand::Spherize, TextKey::FilterSpherize, FilterKind::Spherize},
    {FilterCommand::Twirl, TextKey::FilterTwirl, FilterKind::Twirl},
    {FilterCommand::Wave, TextKey::FilterWave, FilterKind::Wave},
    {FilterCommand::PolarCoordinates, TextKey::FilterPolarCoordinates, FilterKind::PolarCoordinates},
};

const FilterRow* RowOf(FilterCommand command) noexcept {
    const auto index = static_cast<int32_t>(command);
    if (index < 0 || index >= static_cast<int32_t>(std::size(Rows))) return nullptr;
    return &Rows[index];
}

}  // namespace

TextKey FilterTitle(FilterCommand command) noexcept {
    const FilterRow* row = RowOf(command);
    return row ? row->Title : TextKey::FilterLensCorrection;
}

FilterKind KindFor(FilterCommand command) noexcept {
    const FilterRow* row = RowOf(command);
    return row ? row->Kind : FilterKind::Adjustment;
}

LayerAdjustment StartingAdjustment(FilterCommand command, uint32_t seed) {
    switch (command) {
        case FilterCommand::Levels:
            return LayerAdjustment(AdjustmentKind::Levels);
        case FilterCommand::Curves:
            return LayerAdjustment(AdjustmentKind::Curves);
        case FilterCommand::HueSaturation:
            return LayerAdjustment(AdjustmentKind::Hsv).WithHsvSettings(HueSaturationSettings{});
        case FilterCommand::Exposure:
            return LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{});
        case FilterCommand::GradientMap:
            return LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(GradientMapSettings{});
        default: {
            GrainSettings grain;
            grain.Amount = 25;
            grain.Size = 1.5;
            grain.Roughness = 50;
            grain.Seed = seed;
            return LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(grain);
        }
    }
}

FilterCommand CommandFor(AdjustmentKind kind) noexcept {
    switch (kind) {
        case AdjustmentKind::Hsv: return FilterCommand::HueSaturation;
        case AdjustmentKind::Levels: return FilterCommand::Levels;
        case AdjustmentKind::Curves: return FilterCommand::Curves;
        case AdjustmentKind::Exposure: return FilterCommand::Exposure;
        case AdjustmentKind::GradientMap: return FilterCommand::GradientMap;
        default: return FilterCommand::Grain;
    }
}

}  // namespace ormolite::shell
