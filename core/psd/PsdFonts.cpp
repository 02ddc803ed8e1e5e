/*
 * Turns a PostScript font name into a family, weight and italic flag by matching it against
 * installed family names. Resolve splits the trimmed name at its first hyphen after the first
 * character, compares Key forms by prefix, and reads weight and italic from the lower-cased style
 * part. Without a match, the family is built from the name itself with StripVendor and Spaced.
 */
#include "core/psd/PsdFonts.h"

namespace ormolite::PsdFonts {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int32_t WeightOf(std::string_view style) {
    struct Entry {
        std::string_view Word;
        int32_t Weight;
    };
    // First match wins, so the compound words come before the plain ones they contain.
    static constexpr Entry kWeights[] = {
        {"extrabold", 800}, {"ultrabold", 800}, {"semibold", 600}, {"demibold", 600}, {"extralight", 200},
        {"ultralight", 200}, {"black", 900},    {"heavy", 900},    {"bold", 700},     {"medium", 500},
        {"light", 300},     {"thin", 100},      {"hairline", 100},
    };
    for (const auto& entry : kWeights)
        if (Contains(style, entry.Word)) return entry.Weight;
    // A style containing none of the listed words, such as "regular" or an empty one, gives 400.
    return 400;
}

}  // namespace

std::string Key(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (char c : text) {
        // Spaces and punctuation are dropped, so "Malgun Gothic" and "MalgunGothic" both give
        // "malgungothic"; bytes 0x80 and above are kept as they are.
        if (IsUpper(c)) key += static_cast<char>(c - 'A' + 'a');
        else if (IsLower(c) || IsDigit(c) || static_cast<unsigned char>(c) >= 0x80) key += c;
    }
    return key;
}

std::string StripVendor(std::string_view name) {
    // Only one suffix is removed: "ArialMT" becomes "Arial", and "FooPSMT" becomes "FooPS".
    if (name.size() > 1 && (name.ends_with("MT") || name.ends_with("PS"))) name.remove_suffix(2);
    return std::string(name);
}

std::string Spaced(std::string_view name) {
    std::string spaced;
    spaced.reserve(name.size() + 4);
    for (size_t i = 0; i < name.size(); ++i) {
        // A space goes only at a lower-to-upper change, so "ABCFont" stays as it is and digits
        // never cause a split.
        if (i > 0 && IsUpper(name[i]) && IsLower(name[i - 1])) spaced += ' ';
        spaced += name[i];
    }
    return spaced;
}

PsdFontMatch Resolve(std::string_view postScriptName, std::optional<std::span<const std::string>> installed) {
    const std::string_view name = Trimmed(postScriptName);
    std::string_view familyPart = name, stylePart;
    // Searching from index 1 keeps a leading hyphen in the family part; with no hyphen the whole
    // name is the family and the style is empty.
    if (const size_t hyphen = name.find('-', 1); hyphen != std::string_view::npos && !name.empty()) {
        familyPart = name.substr(0, hyphen);
        stylePart = name.substr(hyphen + 1);
    }
    const std::string familyKey = Key(familyPart);

    const std::string* chosen = nullptr;
    size_t chosenKeyLength = 0;
    if (installed)
        for (const std::string& family : *installed) {
            const std::string key = Key(family);
            // A family matches when its key is a prefix of the name's family key; an empty key
            // would match everything, so it is skipped.
            if (key.empty() || !familyKey.starts_with(key)) continue;
            // Only a strictly longer key replaces the choice, so among equal keys the first
            // installed name is kept.
            if (!chosen || key.size() > chosenKeyLength) {
                chosen = &family;
                chosenKeyLength = key.size();
            }
        }

    PsdFontMatch match;
    match.Found = chosen != nullptr;
    std::string style(stylePart);
    if (chosen) {
        match.Family = *chosen;
        // "MalgunGothicBold": what follows the family's key is the style.
        if (style.empty()) style = familyKey.substr(chosenKeyLength);
    } else {
        match.Family = Spaced(StripVendor(familyPart));
    }
    for (char& c : style)
        if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    // "BoldIt" lowers to "boldit" and counts as italic by its suffix, and the weight is read from
    // the same lowered style.
    match.Italic = Contains(style, "italic") || Contains(style, "oblique") || style.ends_with("it");
    match.Weight = WeightOf(style);
    return match;
}

}  // namespace ormolite::PsdFonts
