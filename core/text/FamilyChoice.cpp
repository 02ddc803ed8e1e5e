/*
 * Finds an installed family that has a glyph for every letter asked for, by asking an
 * IFamilyCatalogue family after family. Choose walks the face's family, the listed fallbacks, the
 * system's proposals and every installed family, and never asks about one name twice.
 * StandInFamilies memoises Choose per face and letter set. For walks a character's samples from
 * broadest to the character alone. DrawnWith reports, for a face whose family is missing, which
 * families end up drawing a text.
 */
#include "core/text/FamilyChoice.h"

#include <algorithm>

#include "core/base/Utf16.h"

namespace ormolite {

namespace {

// Common syllables, and 한, which fonts covering only part of the syllables are often without.
constexpr std::u32string_view HangulSample = U"가나다라마바사아자차카타파하한글을";
constexpr std::u32string_view Digits = U"0123456789";
constexpr std::u32string_view LatinSample = U"AaBbEeMmQqZz";

// Precomposed syllables plus the jamo and compatibility-jamo blocks; SamplesFor uses it to pick
// the Hangul sample for a character.
bool IsHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// ASCII only: an accented Latin letter gets no script sample and falls through to the
// lone-character sample.
bool IsLatinOrDigit(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Characters no font needs to draw: blanks (a space is drawn as a gap whatever the font has) and controls.
bool Unseen(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || IsWhiteSpace(c) || c == 0xFEFF || c == 0x200B; }

// Concatenates the parts in the order given, so samples keep their script order.
std::u32string Joined(std::initializer_list<std::u32string_view> parts) {
    std::u32string all;
    for (const std::u32string_view part : parts) all += part;
    return all;
}

}  // namespace

// The language is the first two characters in either case, followed by the end or a separator:
// "ko", "KO", "ko-KR" and "ko_kr" are Korean; "kor" and "k" are not.
std::u32string FamilyChoice::LanguageSample(std::string_view locale) {
    const bool korean = locale.size() >= 2 && (locale[0] == 'k' || locale[0] == 'K') && (locale[1] == 'o' || locale[1] == 'O') &&
                        (locale.size() == 2 || locale[2] == '-' || locale[2] == '_');
    if (korean) return Joined({HangulSample, Digits, U"AaZz"});
    return Joined({LatinSample, Digits});
}

std::vector<std::u32string> FamilyChoice::SamplesFor(char32_t letter) {
    std::vector<std::u32string> samples;
    // Appends the letter only when the sample lacks it, so every sample holds it: for 'b' the
    // Latin sample is kept as is, for 'c' a 'c' is added at the end.
    const auto add = [&](std::u32string sample) {
        if (sample.find(letter) == std::u32string::npos) sample += letter;
        samples.push_back(std::move(sample));
    };
    if (IsHangul(letter) || IsLatinOrDigit(letter)) {
        add(Joined({HangulSample, LatinSample, Digits}));
        add(IsHangul(letter) ? std::u32string(HangulSample) : Joined({LatinSample, Digits}));
    }
    // The last sample is the character alone, so a family that writes only it can still be found.
    add({});
    return samples;
}

std::optional<std::string> FamilyChoice::Choose(IFamilyCatalogue& catalogue, const TextFace& face,
                                                std::span<const std::string> fallbacks, std::u32string_view letters,
                                                const std::string& locale) {
    std::vector<std::string> tried;
    // Empty names and names already asked are skipped. A failed name stays in `tried`, so a family
    // listed both as a fallback and by the system is asked once.
    const auto writes = [&](const std::string& family) {
        if (family.empty() || std::find(tried.begin(), tried.end(), family) != tried.end()) return false;
        tried.push_back(family);
        return catalogue.Writes(face.WithFamily(family), letters);
    };
    if (writes(face.Family)) return face.Family;
    for (const std::string& family : fallbacks)
        if (writes(family)) return family;
    for (const std::string& family : catalogue.SystemFallbacks(face, letters, locale))
        if (writes(family)) return family;
    for (const std::string& family : catalogue.Families())
        if (writes(family)) return family;
    return std::nullopt;
}

std::optional<std::string> StandInFamilies::Cached(const TextFace& face, std::u32string_view letters) {
    // Key example: weight 400, italic, family "X", letters "ab" gives "400i|X|ab". The family is
    // part of the key, so faces differing only in family do not share answers.
    std::string key = std::to_string(face.Weight) + (face.Italic ? "i|" : "|") + face.Family + "|";
    for (const char32_t c : letters) AppendUtf8(key, c);
    if (const auto found = chosen_.find(key); found != chosen_.end()) return found->second;
    std::optional<std::string> chosen = FamilyChoice::Choose(catalogue_, face, {}, letters, {});
    chosen_.emplace(std::move(key), chosen);
    return chosen;
}

std::optional<std::string> StandInFamilies::For(const TextFace& face, char32_t letter) {
    // The broadest sample some family writes wins; narrower samples are tried only when every
    // family fails the wider ones.
    for (const std::u32string& sample : FamilyChoice::SamplesFor(letter))
        if (std::optional<std::string> family = Cached(face, sample)) return family;
    return std::nullopt;
}

std::optional<std::string> StandInFamilies::DrawnWith(const TextFace& face, std::string_view text) {
    // An installed family gives no value at all, which is different from the empty string returned
    // when nothing writes the text.
    if (catalogue_.Installed(face.Family)) return std::nullopt;
    std::vector<std::string> used;
    std::u32string seen;
    for (const char32_t c : DecodeUtf8(text)) {
        // Controls, blanks and characters already handled are skipped, so each visible character
        // is resolved once.
        if (Unseen(c) || seen.find(c) != std::u32string::npos) continue;
        seen += c;
        const char32_t one[] = {c};
        std::optional<std::string> family;
        for (const std::string& fallback : fallbacks_)
            if (catalogue_.Writes(face.WithFamily(fallback), std::u32string_view(one, 1))) {
                family = fallback;
                break;
            }
        if (!family) family = For(face, c);
        // `used` keeps first-use order without repeats: "가a가" drawn by families P then Q gives "P,
        // Q".
        if (family && std::find(used.begin(), used.end(), *family) == used.end()) used.push_back(*family);
    }
    if (seen.empty()) {
        // Nothing visible yet (a text layer just started): the family its first letters would come from.
        const std::optional<std::string> family = For(face, U'\uAC00');
        if (family) used.push_back(*family);
    }
    std::string joined;
    for (const std::string& family : used) joined += (joined.empty() ? "" : ", ") + family;
    return joined;
}

}  // namespace ormolite
