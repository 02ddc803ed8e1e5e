#pragma once
// The blend mode of layers, effects and draw commands, and the three vocabularies that name it:
//  - the member names ("Normal" ... "Luminosity"), which are also the stored JSON names;
//  - the automation names ("normal" ... "luminosity", snake_case: "color_dodge", "color_burn");
//  - the four-character PSD keys ("norm", "mul ", ...; three-letter keys end in one blank).
// The arithmetic of the modes is in core/render/Blending.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/EnumNames.h"

namespace ormolite {

ORMOLITE_ENUM(LayerBlendMode, int32_t,
              Normal = 0,
              Multiply = 1,
              Screen = 2,
              Overlay = 3,
              Darken = 4,
              Lighten = 5,
              Difference = 6,
              ColorDodge = 7,
              ColorBurn = 8,
              Hue = 9,
              Saturation = 10,
              Color = 11,
              Luminosity = 12)

inline constexpr int32_t LayerBlendModeCount = static_cast<int32_t>(EnumCount<LayerBlendMode>);

namespace BlendModeNames {

// Member names in value order (the stored JSON names).
inline constexpr const std::array<std::string_view, LayerBlendModeCount>& Members = EnumDescriptionOf<LayerBlendMode>.Names;
// Automation names in value order: "normal", "multiply", ..., "color_dodge", "color_burn", ..., "luminosity".
inline constexpr const std::array<std::string_view, LayerBlendModeCount>& Automation = SnakeCaseNames<LayerBlendMode>;
// PSD keys in value order (three-letter keys end in one blank).
inline constexpr std::array<std::string_view, LayerBlendModeCount> PsdKeys = {
    "norm", "mul ", "scrn", "over", "dark", "lite", "diff", "div ", "idiv", "hue ", "sat ", "colr", "lum "};

// The automation name of a mode; none for a value outside the enumeration.
std::optional<std::string_view> AutomationName(LayerBlendMode mode);

// Reads an automation name the way the automation tools accept it: white space trimmed from both ends,
// ASCII letters lower-cased (independent of any locale), blanks and "-" read as "_", then an exact
// match. "Color Dodge", " screen ", "color-burn" and "COLOR_DODGE" are accepted; none when nothing
// matches (the caller words the refusal).
std::optional<LayerBlendMode> FromAutomationName(std::string_view name);

// The automation names joined with ", " in value order, for refusal messages.
std::string AutomationList();

// Reads a stored JSON name: white space around it removed, then the member names compared without
// regard to ASCII letter case. Numbers are the JSON reader's business; none when nothing matches.
std::optional<LayerBlendMode> FromMemberName(std::string_view name);

// The PSD key of a mode; a value outside the enumeration writes "norm".
std::string_view PsdKey(LayerBlendMode mode);

// Reads a PSD key: exactly one of the thirteen four-character keys, case-sensitive; none otherwise
// (also for a text of another length).
std::optional<LayerBlendMode> FromPsdKey(std::string_view key);

}  // namespace BlendModeNames

}  // namespace ormolite
