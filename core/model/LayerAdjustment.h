#pragma once
// LayerAdjustment: what an adjustment layer applies to everything below it. The settings of every kind
// are stored side by side and Kind chooses the one applied, so switching the kind and back loses nothing.
//
// Rules shared by every settings record included here: nothing validates on construction (out-of-range
// and non-finite values are representable); `IsValid` is the test applied where data enters the program
// (project loading, automation), and the renderers work from `Normalized` / `Clamped` copies. Equality
// is over the stored fields in order, doubles equal when equal or both NaN, nested records and lists by
// value; records of different types never compare (see core/model/RecordKind.h). The printed form lists
// the stored fields; LevelRange also prints its Normalized copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/model/CurvesSettings.h"
#include "core/base/Record.h"
#include "core/model/ExposureSettings.h"
#include "core/model/GradientMapSettings.h"
#include "core/model/GrainSettings.h"
#include "core/model/HueSaturationSettings.h"
#include "core/model/LevelsSettings.h"
#include "core/base/EnumNames.h"

namespace ormolite {

ORMOLITE_ENUM(AdjustmentKind, int, Hsv = 0, Levels = 1, Curves = 2, Exposure = 3, GradientMap = 4, Grain = 5)

struct LayerAdjustment {
    AdjustmentKind Kind = AdjustmentKind::Hsv;
    // The simple hue/saturation form, used when HsvSettings is absent.
    double Hue = 0;         // degrees
    double Saturation = 0;  // percent
    double Lightness = 0;   // percent
    bool Colorize = false;
    // Full hue/saturation settings; when present they replace the simple form.
    std::optional<HueSaturationSettings> HsvSettings;
    LevelsSettings Levels;
    CurvesSettings Curves;
    std::optional<ormolite::ExposureSettings> ExposureSettings;
    std::optional<ormolite::GradientMapSettings> GradientMapSettings;
    std::optional<ormolite::GrainSettings> GrainSettings;

    LayerAdjustment() = default;
    explicit LayerAdjustment(AdjustmentKind kind) : Kind(kind) {}

    // HsvSettings when present, else the simple form as settings for the master range.
    HueSaturationSettings ResolvedHsv() const;
    ormolite::ExposureSettings Exposure() const { return ExposureSettings.value_or(ormolite::ExposureSettings()); }
    ormolite::GradientMapSettings GradientMap() const {
        return GradientMapSettings.value_or(ormolite::GradientMapSettings());
    }
    ormolite::GrainSettings Grain() const { return GrainSettings.value_or(ormolite::GrainSettings()); }
    // Every kind's settings are tested, whatever Kind is.
    bool IsValid() const;

    LayerAdjustment WithKind(AdjustmentKind v) const { auto c = *this; c.Kind = v; return c; }
    LayerAdjustment WithHue(double v) const { auto c = *this; c.Hue = v; return c; }
    LayerAdjustment WithSaturation(double v) const { auto c = *this; c.Saturation = v; return c; }
    LayerAdjustment WithLightness(double v) const { auto c = *this; c.Lightness = v; return c; }
    LayerAdjustment WithColorize(bool v) const { auto c = *this; c.Colorize = v; return c; }
    LayerAdjustment WithHsvSettings(std::optional<HueSaturationSettings> v) const { auto c = *this; c.HsvSettings = std::move(v); return c; }
    LayerAdjustment WithLevels(LevelsSettings v) const { auto c = *this; c.Levels = std::move(v); return c; }
    LayerAdjustment WithCurves(CurvesSettings v) const { auto c = *this; c.Curves = std::move(v); return c; }
    LayerAdjustment WithExposureSettings(std::optional<ormolite::ExposureSettings> v) const { auto c = *this; c.ExposureSettings = v; return c; }
    LayerAdjustment WithGradientMapSettings(std::optional<ormolite::GradientMapSettings> v) const { auto c = *this; c.GradientMapSettings = v; return c; }
    LayerAdjustment WithGrainSettings(std::optional<ormolite::GrainSettings> v) const { auto c = *this; c.GrainSettings = v; return c; }

    static constexpr std::string_view TypeName = "LayerAdjustment";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Kind", &LayerAdjustment::Kind, "kind"),
                          RecordMember("Hue", &LayerAdjustment::Hue, "hue"),
                          RecordMember("Saturation", &LayerAdjustment::Saturation, "saturation"),
                          RecordMember("Lightness", &LayerAdjustment::Lightness, "lightness"),
                          RecordMember("Colorize", &LayerAdjustment::Colorize, "colorize"),
                          RecordMember("HsvSettings", &LayerAdjustment::HsvSettings, "hsvSettings"),
                          RecordMember("Levels", &LayerAdjustment::Levels, "levels", "an adjustment without levels"),
                          RecordMember("Curves", &LayerAdjustment::Curves, "curves", "an adjustment without curves"),
                          RecordMember("ExposureSettings", &LayerAdjustment::ExposureSettings, "exposureSettings"),
                          RecordMember("GradientMapSettings", &LayerAdjustment::GradientMapSettings,
                                       "gradientMapSettings"),
                          RecordMember("GrainSettings", &LayerAdjustment::GrainSettings, "grainSettings")};
    }
    friend bool operator==(const LayerAdjustment& a, const LayerAdjustment& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
