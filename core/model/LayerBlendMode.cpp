#include "core/model/LayerBlendMode.h"

namespace ormolite {

namespace BlendModeNames {

const std::array<std::string_view, LayerBlendModeCount> Members = {
    "Normal",     "Multiply",  "Screen",    "Overlay", "Darken",     "Lighten", "Difference",
    "ColorDodge", "ColorBurn", "Hue",       "Saturation", "Color",   "Luminosity"};

const std::array<std::string_view, LayerBlendModeCount> Automation = {
    "normal",      "multiply",   "screen", "overlay",    "darken", "lighten",   "difference",
    "color_dodge", "color_burn", "hue",    "saturation", "color",  "luminosity"};

const std::array<std::string_view, LayerBlendModeCount> PsdKeys = {
    "norm", "mul ", "scrn", "over", "dark", "lite", "diff", "div ", "idiv", "hue ", "sat ", "colr", "lum "};

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

}  // namespace

std::optional<std::string_view> AutomationName(LayerBlendMode mode) {
    if (!IsDefined(mode)) return std::nullopt;
    return Automation[static_cast<size_t>(mode)];
}

std::optional<LayerBlendMode> FromAutomationName(std::string_view name) {
    std::string key(Trim(name));
    for (char& c : key) {
        c = LowerAscii(c);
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
    const std::string_view key = Trim(name);
    for (size_t i = 0; i < Members.size(); ++i)
        if (EqualsIgnoringAsciiCase(Members[i], key)) return static_cast<LayerBlendMode>(i);
    return std::nullopt;
}

std::string_view PsdKey(LayerBlendMode mode) {
    return IsDefined(mode) ? PsdKeys[static_cast<size_t>(mode)] : PsdKeys[0];
}

std::optional<LayerBlendMode> FromPsdKey(std::string_view key) {
    if (key.size() != 4) return std::nullopt;
    for (size_t i = 0; i < PsdKeys.size(); ++i)
        if (PsdKeys[i] == key) return static_cast<LayerBlendMode>(i);
    return std::nullopt;
}

}  // namespace BlendModeNames

std::string ToString(LayerBlendMode mode) {
    if (IsDefined(mode)) return std::string(BlendModeNames::Members[static_cast<size_t>(mode)]);
    return std::to_string(static_cast<int32_t>(mode));
}

}  // namespace ormolite
