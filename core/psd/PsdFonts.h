#pragma once
// PostScript font names as PSD files carry them ("Arial-BoldMT", "MalgunGothicBold") turned into the
// family, weight and italic flag of an installed font.
//
// Matching is by key: letters and digits only, ASCII lower-cased (any character outside ASCII counts as a
// letter and is kept as it is). The longest installed family whose key starts the name's family part
// wins, so "Arial-BoldMT" goes to Arial even when Arial Black is installed. Resolving never fails; without
// installed names nothing is found and the family is made readable from the name itself.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ormolite {

struct PsdFontMatch {
    std::string Family;
    int32_t Weight = 400;  // 100..900
    bool Italic = false;
    bool Found = false;  // an installed family matched
    friend bool operator==(const PsdFontMatch&, const PsdFontMatch&) = default;
};

namespace PsdFonts {

PsdFontMatch Resolve(std::string_view postScriptName, std::optional<std::span<const std::string>> installed);

// Letters and digits only, lower-cased.
std::string Key(std::string_view text);
// A final "MT" or "PS" removed once, only from a name longer than one character.
std::string StripVendor(std::string_view name);
// A space put before every upper-case letter that follows a lower-case one ("SomeSans" -> "Some Sans").
std::string Spaced(std::string_view name);

}  // namespace PsdFonts

}  // namespace ormolite
