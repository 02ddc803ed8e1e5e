/*
 * Converts blend modes to and from automation names and PSD keys by indexing the header's
 * value-ordered tables, so each lookup relies on the enumeration values running from 0 to the
 * table length with no gaps. Reading member names is left to the shared enum-name helper.
 */
#include "core/model/LayerBlendMode.h"

namespace ormolite {

namespace BlendModeNames {

std::optional<std::string_view> AutomationName(LayerBlendMode mode) {
    if (!IsDefined(mode)) return std::nullopt;
    // IsDefined is checked first because the cast value indexes the array directly.
    return Automation[static_cast<size_t>(mode)];
}

std::optional<LayerBlendMode> FromAutomationName(std::string_view name) {
    // Normalises a copy before the exact comparison, so "Color-Dodge" becomes "color_dodge" and
    // matches.
    std::string key(TrimAscii(name));
    for (char& c : key) {
        c = AsciiLower(c);
        if (c == ' ' || c == '-') c = '_';
    }
    for (size_t i = 0; i < Automation.size(); ++i)
        if (Automation[i] == key) return static_cast<LayerBlendMode>(i);
    return std::nullopt;
}

std::string AutomationList() {
    std::string text;
    for (size_t i = 0; i < Automation.size(); ++i) {
        if (i > 0) text += ", ";
        text += Automation[i];
    }
    return text;
}

std::optional<LayerBlendMode> FromMemberName(std::string_view name) {
    return EnumFromNameIgnoringCase<LayerBlendMode>(name);
}

std::string_view PsdKey(LayerBlendMode mode) {
    // An undefined mode falls back to index 0, the Normal key, instead of failing, so a writer
    // always emits one of the table's keys.
    return IsDefined(mode) ? PsdKeys[static_cast<size_t>(mode)] : PsdKeys[0];
}

std::optional<LayerBlendMode> FromPsdKey(std::string_view key) {
    // The length test rejects other lengths before the scan; the comparison is case-sensitive, so
    // "NORM" does not match.
    if (key.size() != 4) return std::nullopt;
    for (size_t i = 0; i < PsdKeys.size(); ++i)
        if (PsdKeys[i] == key) return static_cast<LayerBlendMode>(i);
    return std::nullopt;
}

}  // namespace BlendModeNames

}  // namespace ormolite
