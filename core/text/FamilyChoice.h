#pragma once
// Which installed font family writes a text: one rule for the chrome's texts and for text layers whose own
// family is missing or lacks letters, on every platform.
//
// A family is good for some letters only when the font that will actually draw them (the family's first
// font matching the weight and style) has a glyph for each. A family's claim to a language (a locale or
// language tag in its names) proves nothing: a CJK fallback font that names Korean may lack most Hangul
// syllables, Latin letters and digits, and then draws empty boxes.
//
// The rule tries, in order, the family asked for, its listed fallbacks, the families the system's own
// fallback proposes for the letters, and last every installed family in the system's order; the first
// that writes every letter wins. The font system is reached only through IFamilyCatalogue, so the rule is
// the same (and tested) everywhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/TextFace.h"

namespace ormolite {

// What a font system answers about its installed families. One thread at a time.
class IFamilyCatalogue {
public:
    virtual ~IFamilyCatalogue() = default;

    // Whether a family of this name is installed.
    virtual bool Installed(const std::string& family) = 0;
    // Whether the font that the face's own family draws it with has a glyph for every letter; false for a
    // family that is not installed and for a symbol font.
    virtual bool Writes(const TextFace& face, std::u32string_view letters) = 0;
    // The families the system's own fallback puts in place of the face's family for these letters in this
    // locale, best first; they need not write the letters (the rule checks), and there may be none.
    virtual std::vector<std::string> SystemFallbacks(const TextFace& face, std::u32string_view letters,
                                                     const std::string& locale) = 0;
    // Every installed family, in the system's order.
    virtual std::vector<std::string> Families() = 0;
};

namespace FamilyChoice {

// The letters a family must write to stand for a language: for Korean ("ko…") common Hangul syllables,
// the digits and a few Latin letters (the Korean interface shows shortcuts and format names); otherwise
// Latin letters and the digits.
std::u32string LanguageSample(std::string_view locale);

// The letters a stand-in for one character is asked to write, in order of preference, each holding the
// character: for Hangul, Latin letters and digits first the samples of both scripts (one family then draws
// a mixed Korean and English text alike), then its own script's sample; last the character alone.
std::vector<std::u32string> SamplesFor(char32_t letter);

// The first family that writes every letter: the face's own, each listed fallback, each family the
// system proposes, each installed family; none when no installed family does. Families are tried at the
// face's weight and style.
std::optional<std::string> Choose(IFamilyCatalogue& catalogue, const TextFace& face,
                                  std::span<const std::string> fallbacks, std::u32string_view letters,
                                  const std::string& locale);

}  // namespace FamilyChoice

// The stand-ins of a glyph source: which installed family draws a character that the face's family and
// the source's listed fallbacks lack, chosen by the rule above and kept for the life of the object (text
// layout asks for the same characters on every edit).
class StandInFamilies {
public:
    // The catalogue must outlive this object; `fallbacks` are the glyph source's own, tried before any
    // stand-in.
    StandInFamilies(IFamilyCatalogue& catalogue, std::vector<std::string> fallbacks)
        : catalogue_(catalogue), fallbacks_(std::move(fallbacks)) {}

    // The family that draws `letter` for `face` when neither the face nor a listed fallback has it: the
    // first that writes one of the letter's samples (SamplesFor, in order); none when no installed family
    // has the letter.
    std::optional<std::string> For(const TextFace& face, char32_t letter);

    // What a person is told about a face's family: none when it is installed; otherwise the families that
    // draw the text's visible letters instead (the listed fallbacks, then the stand-ins), each once in the
    // order first used and joined by ", "; empty when no installed family writes any of them.
    std::optional<std::string> DrawnWith(const TextFace& face, std::string_view text);

private:
    IFamilyCatalogue& catalogue_;
    std::vector<std::string> fallbacks_;
    // Keyed by weight, style and the letters asked for.
    std::unordered_map<std::string, std::optional<std::string>> chosen_;
    std::optional<std::string> Cached(const TextFace& face, std::u32string_view letters);
};

}  // namespace ormolite
