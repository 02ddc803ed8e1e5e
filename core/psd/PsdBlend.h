#pragma once
// The format's blend-mode names and LayerBlendMode, both ways: the four-character keys of layer records
// ("norm", "mul ", ...) and the enumeration values of descriptors (type "BlnM": "Nrml", "Mltp", ...).
// Matching is exact and case-sensitive over four characters; anything else is not found.
#include <optional>
#include <string>
#include <string_view>

#include "core/model/LayerBlendMode.h"

namespace ormolite::PsdBlend {

std::optional<LayerBlendMode> FromKey(std::string_view key);
// Any mode outside the table gives "norm".
std::string ToKey(LayerBlendMode mode);
std::optional<LayerBlendMode> FromDescriptor(std::string_view value);
// Any mode outside the table gives "Nrml".
std::string ToDescriptor(LayerBlendMode mode);

}  // namespace ormolite::PsdBlend
