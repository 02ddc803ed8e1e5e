#include "core/text/FamilyChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ormolite {
namespace {

// Installed families with the letters of each one's fonts (by weight: a family may lack letters in bold),
// and a system fallback that proposes families by locale whatever they hold, as a fallback that trusts a
// family's claimed languages does.
class FakeCatalogue final : public IFamilyCatalogue {
public:
    struct Family {
        std::string Name;
        std::u32string Letters;
        std::u32string BoldLetters;  // empty: the same as Letters
    };
    std::vector<Family> Installed_;
    std::map<std::string, std::vector<std::string>> Proposed;  // by locale
    int WritesCalls = 0;
    std::vector<std::string> Asked;  // families Writes was asked about, in order

    bool Installed(const std::string& family) override { return Find(family) != nullptr; }
    bool Writes(const TextFace& face, std::u32string_view letters) override {
        ++WritesCalls;
        Asked.push_back(face.Family);
        const Family* family = Find(face.Family);
        if (!family) return false;
        const std::u32string& has = face.Weight >= 600 && !family->BoldLetters.empty() ? family->BoldLetters : family->Letters;
        for (const char32_t c : letters)
            if (has.find(c) == std::u32string::npos) return false;
        return true;
    }
    std::vector<std::string> SystemFallbacks(const TextFace&, std::u32string_view, const std::string& locale) override {
        const auto found = Proposed.find(locale);
        return found == Proposed.end() ? std::vector<std::string>{} : found->second;
    }
    std::vector<std::string> Families() override {
        std::vector<std::string> names;
        for (const Family& f : Installed_) names.push_back(f.Name);
        return names;
    }

private:
    const Family* Find(const std::string& name) const {
        for (const Family& f : Installed_)
            if (f.Name == name) return &f;
        return nullptr;
    }
};

const std::u32string Latin = U"AaBbCcEeMmQqZz0123456789 ";
const std::u32string Hangul = U"가나다라마바사아자차카타파하한글을";

// The Debian machine of the report: a CJK fallback font that names Korean but has few syllables and no
// Latin letters or digits, found before the Korean font that writes everything.
FakeCatalogue DebianWithGhostscript() {
    FakeCatalogue c;
    c.Installed_ = {
        {"DejaVu Sans", Latin, {}},
        {"Droid Sans Fallback", U"가나다라마바사아자차카타파하글을一", {}},
        {"NanumGothic", Hangul + Latin, {}},
        {"Symbols", U"★", {}},
    };
    c.Proposed["ko-kr"] = {"Droid Sans Fallback", "NanumGothic"};
    return c;
}

TEST(FamilyChoice, TheFirstFamilyWhoseFontWritesTheLettersWins) {
    struct Case {
        const char* Name;
        std::string Family;
        std::vector<std::string> Fallbacks;
        std::string Locale;
        int32_t Weight;
        std::optional<std::string> Chosen;
    };
    const std::vector<Case> cases = {
        {"an installed family that writes the language is its own choice", "DejaVu Sans", {}, "en-us", 400, "DejaVu Sans"},
        {"a missing family: the scan finds the first that writes Latin", "Segoe UI", {}, "en-us", 400, "DejaVu Sans"},
        {"a family that claims Korean without its glyphs is skipped", "Malgun Gothic", {}, "ko-kr", 400, "NanumGothic"},
        {"an installed family lacking the letters is not kept", "DejaVu Sans", {}, "ko-kr", 400, "NanumGothic"},
        {"listed fallbacks come before the system's, in order", "Malgun Gothic", {"Gulim", "Droid Sans Fallback", "NanumGothic"},
         "ko-kr", 400, "NanumGothic"},
        {"a listed fallback that writes wins over a later one", "Segoe UI", {"NanumGothic", "DejaVu Sans"}, "en-us", 400,
         "NanumGothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeCatalogue catalogue = DebianWithGhostscript();
        EXPECT_EQ(FamilyChoice::Choose(catalogue, TextFace{c.Family, c.Weight, false}, c.Fallbacks,
                                       FamilyChoice::LanguageSample(c.Locale), c.Locale),
                  c.Chosen);
    }

    // The font of the weight asked for is the one that must write: NanumGothic's bold lacks 한.
    FakeCatalogue bold = DebianWithGhostscript();
    bold.Installed_[2].BoldLetters = U"가나다라마바사아자차카타파하글을" + Latin;
    const std::u32string korean = FamilyChoice::LanguageSample("ko-kr");
    EXPECT_EQ(FamilyChoice::Choose(bold, TextFace{"Malgun Gothic", 700, false}, {}, korean, "ko-kr"), std::nullopt);
    EXPECT_EQ(FamilyChoice::Choose(bold, TextFace{"Malgun Gothic", 400, false}, {}, korean, "ko-kr"), "NanumGothic");

    // Each family is asked about once, however often it is named.
    FakeCatalogue catalogue = DebianWithGhostscript();
    EXPECT_EQ(FamilyChoice::Choose(catalogue, TextFace{"Droid Sans Fallback", 400, false}, std::vector<std::string>{"Droid Sans Fallback"},
                                   FamilyChoice::LanguageSample("ko"), "ko-kr"),
              "NanumGothic");
    EXPECT_EQ(std::set<std::string>(catalogue.Asked.begin(), catalogue.Asked.end()).size(), catalogue.Asked.size());

    // Nothing installed writes the letters: none, and the caller keeps what it had.
    FakeCatalogue latinOnly;
    latinOnly.Installed_ = {{"DejaVu Sans", Latin, {}}};
    EXPECT_EQ(FamilyChoice::Choose(latinOnly, TextFace{"Malgun Gothic", 400, false}, {},
                                   FamilyChoice::LanguageSample("ko-kr"), "ko-kr"),
              std::nullopt);
}

TEST(FamilyChoice, LanguageSamplesHoldTheLettersAndTheDigits) {
    const std::u32string korean = FamilyChoice::LanguageSample("ko-kr");
    for (const char32_t c : {U'가', U'한', U'0', U'9', U'A'}) EXPECT_NE(korean.find(c), std::u32string::npos) << int(c);
    EXPECT_EQ(FamilyChoice::LanguageSample("KO"), korean);
    const std::u32string english = FamilyChoice::LanguageSample("en-us");
    for (const char32_t c : {U'a', U'Z', U'0', U'9'}) EXPECT_NE(english.find(c), std::u32string::npos) << int(c);
    EXPECT_EQ(english.find(U'가'), std::u32string::npos);
    // "kok" (Konkani) is no Korean.
    EXPECT_EQ(FamilyChoice::LanguageSample("kok-in"), english);
}

TEST(StandInFamilies, CharactersThatNoListedFamilyHasComeFromOneThatWritesTheirScript) {
    FakeCatalogue catalogue = DebianWithGhostscript();
    catalogue.Installed_.push_back({"Mono Latin", Latin, {}});
    StandInFamilies standIns(catalogue, {"Malgun Gothic"});
    const TextFace missing{"Malgun Gothic", 400, false};
    struct Case {
        char32_t Letter;
        std::optional<std::string> Family;
    };
    const std::vector<Case> cases = {
        {U'가', "NanumGothic"},   // Droid has it, but not the rest of Hangul
        {U'A', "NanumGothic"},    // the family that writes Korean and Latin alike, for mixed text
        {U'7', "NanumGothic"},
        {U'一', "Droid Sans Fallback"},  // only one font has it
        {U'★', "Symbols"},
        {U'\U000F0000', std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(standIns.For(missing, c.Letter), c.Family) << int(c.Letter);

    // Without a font that writes both scripts, Latin comes from one that writes Latin.
    FakeCatalogue split;
    split.Installed_ = {{"Hangul Only", Hangul, {}}, {"DejaVu Sans", Latin, {}}};
    StandInFamilies splitStandIns(split, {});
    EXPECT_EQ(splitStandIns.For(missing, U'A'), "DejaVu Sans");
    EXPECT_EQ(splitStandIns.For(missing, U'한'), "Hangul Only");

    // Choices are kept: asking again asks the catalogue nothing.
    const int calls = catalogue.WritesCalls;
    for (const Case& c : cases) standIns.For(missing, c.Letter);
    EXPECT_EQ(catalogue.WritesCalls, calls);
}

TEST(StandInFamilies, ThePersonIsToldWhichFamiliesDrawAMissingOne) {
    FakeCatalogue catalogue = DebianWithGhostscript();
    StandInFamilies standIns(catalogue, {"Gulim", "DejaVu Sans"});
    struct Case {
        const char* Name;
        std::string Family;
        std::string Text;
        std::optional<std::string> Told;
    };
    const std::vector<Case> cases = {
        {"installed: nothing to tell", "DejaVu Sans", "가나다 ABC", std::nullopt},
        {"Latin from the listed fallback, Hangul from the stand-in", "Malgun Gothic", "ABC 가나다", "DejaVu Sans, NanumGothic"},
        {"Hangul first", "Malgun Gothic", "가나다 ABC", "NanumGothic, DejaVu Sans"},
        {"a letter no font has is left out", "Malgun Gothic", "A\U000F0000", "DejaVu Sans"},
        {"no installed family writes it", "Malgun Gothic", "\U000F0000", ""},
        {"an empty text: what its first letters will come from", "Malgun Gothic", " \n", "NanumGothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(standIns.DrawnWith(TextFace{c.Family, 400, false}, c.Text), c.Told);
    }
}

}  // namespace
}  // namespace ormolite
