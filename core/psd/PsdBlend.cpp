/*
 * Translates between LayerBlendMode and the format's two four-character spellings by position. The
 * mode's numeric value indexes both the record-key table and the descriptor table, so both tables
 * must stay in LayerBlendMode order.
 */
#include "core/psd/PsdBlend.h"

#include <array>

namespace ormolite::PsdBlend {

namespace {
// Descriptor enumeration values in LayerBlendMode order (the record keys are BlendModeNames::PsdKeys).
constexpr std::array<std::string_view, LayerBlendModeCount> DescriptorValues = {
    "Nrml", "Mltp", "Scrn", "Ovrl", "Drkn", "Lghn", "Dfrn", "CDdg", "CBrn", "H   ", "Strt", "Clr ", "Lmns",
};

std::optional<LayerBlendMode> Find(const std::array<std::string_view, LayerBlendModeCount>& names,
                                   std::string_view name) {
    // Linear search where the first exact match wins. Its index is cast straight to the enum, so
    // an entry's position is its mode.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<LayerBlendMode>(i);
    return std::nullopt;
}
}  // namespace

std::optional<LayerBlendMode> FromKey(std::string_view key) { return Find(BlendModeNames::PsdKeys, key); }

std::string ToKey(LayerBlendMode mode) {
    return std::string(IsDefined(mode) ? BlendModeNames::PsdKeys[static_cast<size_t>(mode)] : "norm");
}

std::optional<LayerBlendMode> FromDescriptor(std::string_view value) { return Find(DescriptorValues, value); }

std::string ToDescriptor(LayerBlendMode mode) {
    return std::string(IsDefined(mode) ? DescriptorValues[static_cast<size_t>(mode)] : "Nrml");
}

}  // namespace ormolite::PsdBlend
