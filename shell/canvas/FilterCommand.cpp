/*
 * Maps each FilterCommand to its title, its preview filter kind and its starting adjustment, and
 * maps an AdjustmentKind back to the command that edits it. A constexpr table with one row per
 * command is checked at compile time to be indexed by the command's value, so a lookup is a range
 * check and an array index. Titles come from the filter descriptions when the row's kind has one,
 * and otherwise from the row's own key. Out-of-range commands fall back to the Lens Correction
 * title and to the Adjustment kind.
 */
#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

namespace {

// A pixel filter's command takes its title from the filter table; the adjustments and Remove Background,
// which run no pixel filter, carry their own.
struct FilterRow {
    // Rows are indexed by this value, so it must equal the row's position.
    FilterCommand Command;
    // Adjustment marks a row that runs no pixel filter.
    FilterKind Kind;
    // Used only when DescriptionOf finds nothing for Kind. Rows that give no key keep this
    // default.
    TextKey OwnTitle = TextKey::FilterLensCorrection;
};

// One row per command, in value order.
constexpr FilterRow Rows[] = {
    {FilterCommand::Levels, FilterKind::Adjustment, TextKey::AdjustLevels},
    {FilterCommand::Curves, FilterKind::Adjustment, TextKey::AdjustCurves},
    {FilterCommand::HueSaturation, FilterKind::Adjustment, TextKey::AdjustHueSaturation},
    {FilterCommand::Exposure, FilterKind::Adjustment, TextKey::AdjustExposure},
    {FilterCommand::GradientMap, FilterKind::Adjustment, TextKey::AdjustGradientMap},
    {FilterCommand::Grain, FilterKind::Adjustment, TextKey::AdjustGrain},
    {FilterCommand::GaussianBlur, FilterKind::GaussianBlur},
    {FilterCommand::MotionBlur, FilterKind::MotionBlur},
    {FilterCommand::AddNoise, FilterKind::AddNoise},
    {FilterCommand::LensCorrection, FilterKind::LensCorrection},
    {FilterCommand::RemoveBackground, FilterKind::Adjustment, TextKey::FilterRemoveBackground},
    {FilterCommand::Pinch, FilterKind::Pinch},
    {FilterCommand::Spherize, FilterKind::Spherize},
    {FilterCommand::Twirl, FilterKind::Twirl},
    {FilterCommand::Wave, FilterKind::Wave},
    {FilterCommand::PolarCoordinates, FilterKind::PolarCoordinates},
};

// For example, Rows[6] must hold GaussianBlur (value 6). The count must also match EnumCount, so a
// new enum value without a row fails the build.
constexpr bool InValueOrder() {
    for (size_t i = 0; i < std::size(Rows); ++i)
        if (static_cast<size_t>(Rows[i].Command) != i) return false;
    return std::size(Rows) == EnumCount<FilterCommand>;
}
static_assert(InValueOrder(), "one row per command, in value order");

// A cast value outside 0 to 15, such as one read from stored settings, gives null instead of
// indexing past the table.
const FilterRow* RowOf(FilterCommand command) noexcept {
    const auto index = static_cast<int32_t>(command);
    if (index < 0 || index >= static_cast<int32_t>(std::size(Rows))) return nullptr;
    return &Rows[index];
}

}  // namespace

// A description found for the row's kind supplies the title. Otherwise, for example for Levels
// with kind Adjustment, the row's own key is used.
TextKey FilterTitle(FilterCommand command) noexcept {
    const FilterRow* row = RowOf(command);
    if (!row) return TextKey::FilterLensCorrection;
    const FilterDescription* filter = DescriptionOf(row->Kind);
    return filter ? filter->Title : row->OwnTitle;
}

FilterKind KindFor(FilterCommand command) noexcept {
    const FilterRow* row = RowOf(command);
    return row ? row->Kind : FilterKind::Adjustment;
}

// Levels and Curves start from a bare record; Hue/Saturation, Exposure and Gradient Map get
// default-built settings. Every other command, filters included, falls to the Grain case.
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
        // Only here does `seed` matter; the other cases ignore it.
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

// Each kind without a case of its own, Grain included, maps to the Grain command.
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
