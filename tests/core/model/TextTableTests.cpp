#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/model/Localizer.h"
#include "core/model/TextTable.h"

namespace ormolite {
namespace {

bool HasHangul(std::string_view text) {
    // Hangul syllables U+AC00..U+D7A3 are the three-byte sequences EA B0 80 .. ED 9E A3.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(text[i + 1]);
        if ((a == 0xEA && b >= 0xB0) || a == 0xEB || a == 0xEC || (a == 0xED && b <= 0x9E)) return true;
    }
    return false;
}

bool HasAsciiLetter(std::string_view text) {
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

// The "{n}" items of a text.
std::set<std::string> Placeholders(std::string_view text) {
    std::set<std::string> found;
    for (size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j > i + 1 && j < text.size() && text[j] == '}') found.emplace(text.substr(i, j + 1 - i));
    }
    return found;
}

// "&" before a character that is neither a space nor another "&" ("Shapes & decoration" is no mnemonic).
bool HasEnglishMnemonic(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] != ' ' && text[i + 1] != '&' && text[i + 1] != '\n') return true;
    }
    return false;
}

// "(&X)" with an upper-case letter at the very end, or just before the closing ellipsis.
bool EndsWithKoreanMnemonic(std::string_view text) {
    if (text.ends_with("…")) text.remove_suffix(std::string_view("…").size());
    return text.size() >= 4 && text.substr(text.size() - 4, 2) == "(&" && text.back() == ')' &&
           text[text.size() - 2] >= 'A' && text[text.size() - 2] <= 'Z';
}

TEST(TextKeyTests, ValuesAndNamesFollowTheFixedOrder) {
    EXPECT_EQ(TextKeyCount, 502);
    struct Case { TextKey key; int value; std::string_view name; };
    const Case cases[] = {
        {TextKey::AppTitle, 0, "AppTitle"},
        {TextKey::BlendNormal, 65, "BlendNormal"},  // blend-mode names are 65 + the mode
        {TextKey::BlendLuminosity, 77, "BlendLuminosity"},
        {TextKey::LayerNameNumbered, 131, "LayerNameNumbered"},
        {TextKey::DocumentUntitled, 171, "DocumentUntitled"},
        {TextKey::AiRulesDefault, 332, "AiRulesDefault"},
        {TextKey::AiShellGuideTitle, 336, "AiShellGuideTitle"},
        {TextKey::AiShellGuidePipe, 340, "AiShellGuidePipe"},
        {TextKey::AiWorkflow, 345, "AiWorkflow"},
        {TextKey::PsdMissingFontNames, 493, "PsdMissingFontNames"},
        {TextKey::PsdNoteLinearBlendingApproximated, 497, "PsdNoteLinearBlendingApproximated"},
        {TextKey::PsdNoteEffectsFadedByFill, 498, "PsdNoteEffectsFadedByFill"},
        {TextKey::PromptFileReplaced, 499, "PromptFileReplaced"},
        {TextKey::ErrorClosingFailed, 500, "ErrorClosingFailed"},
        {TextKey::NoteClosingStopped, 501, "NoteClosingStopped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.key), c.value) << c.name;
        EXPECT_EQ(TextKeyName(c.key), c.name);
    }
    EXPECT_EQ(TextKeyName(static_cast<TextKey>(502)), "");
    EXPECT_EQ(TextKeyName(static_cast<TextKey>(-1)), "");

    std::set<std::string_view> names;
    for (int v = 0; v < TextKeyCount; ++v) names.insert(TextKeyName(static_cast<TextKey>(v)));
    EXPECT_EQ(names.size(), 502u) << "member names must be distinct";
}

TEST(TextTableTests, LookupPicksTheLanguageAndShowsUnknownKeysAsNumbers) {
    EXPECT_EQ(TextTable::Lookup(TextKey::HistoryEdit, Language::Korean), "편집");
    EXPECT_EQ(TextTable::Lookup(TextKey::HistoryEdit, Language::English), "Edit");
    EXPECT_EQ(TextTable::Lookup(TextKey::HistoryEdit, static_cast<Language>(7)), "Edit");
    EXPECT_EQ(TextTable::Lookup(TextKey::HistoryEdit, static_cast<Language>(-1)), "Edit");
    // A lookup hands out the table's own text, never a copy (labels are looked up every frame).
    EXPECT_EQ(TextTable::Lookup(TextKey::MenuFile, Language::Korean).data(),
              TextTable::Rows()[static_cast<size_t>(TextKey::MenuFile)].Korean.data());
    EXPECT_EQ(TextTable::Lookup(static_cast<TextKey>(9999), Language::English), "9999");
    EXPECT_EQ(TextTable::Lookup(static_cast<TextKey>(9999), Language::Korean), "9999");
    EXPECT_EQ(TextTable::Lookup(static_cast<TextKey>(-3), Language::Korean), "-3");
    // The view of an unknown key's text outlives further lookups.
    std::string_view first = TextTable::Lookup(static_cast<TextKey>(12345), Language::English);
    for (int v = 20000; v < 20100; ++v) TextTable::Lookup(static_cast<TextKey>(v), Language::English);
    EXPECT_EQ(first, "12345");
}

TEST(TextTableTests, TextsQuotedForBothLanguages) {
    struct Case { TextKey key; std::string_view english; std::string_view korean; };
    const Case cases[] = {
        {TextKey::AppTitle, "Ormolite", "Ormolite 한국어판"},
        {TextKey::HistoryAdjustmentLayer, "New {0} Layer", "새 {0} 레이어"},
        {TextKey::HistoryEditAdjustmentLayer, "Edit {0} Layer", "{0} 레이어 편집"},
        {TextKey::LayerCopyName, "{0} copy", "{0} 복사"},
        {TextKey::LayerNameNumbered, "Layer {0}", "레이어 {0}"},
        {TextKey::FolderNameNumbered, "Group {0}", "그룹 {0}"},
        {TextKey::LayerBackground, "Background", "배경"},
        {TextKey::LayerCanvasExtension, "Canvas Extension", "캔버스 확장"},
        {TextKey::CommandOpen, "&Open…", "열기(&O)…"},
        {TextKey::CommandUndoNamed, "&Undo {0}", "{0} 실행 취소(&U)"},
        {TextKey::StatusDocumentSize, "{0} × {1} px", "{0} × {1}픽셀"},
        {TextKey::HistoryLiquify, "Liquify", "픽셀 유동화"},
        {TextKey::ToolHeal, "Spot Healing Brush Tool", "스팟 복구 브러시 도구"},
        {TextKey::CropRatioOriginal, "Original", "원본 비율"},
        {TextKey::MenuFile, "&File", "파일(&F)"},
        {TextKey::AiShellGuidePipe,
         "Without the command, send the same requests as one JSON line to the named pipe \\\\.\\pipe\\{0} "
         "and read one line back, for example with this PowerShell function:",
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextTable::Lookup(c.key, Language::English), c.english) << TextKeyName(c.key);
        if (!c.korean.empty()) {
            EXPECT_EQ(TextTable::Lookup(c.key, Language::Korean), c.korean) << TextKeyName(c.key);
        }
    }
}

// The nine keys that read the same in both languages are exactly the ones whose texts are identical; every
// other Korean text is a translation (it has Hangul wherever it has letters), and no English text has Hangul.
TEST(TextTableTests, EveryKeyHasBothTextsAndOnlyTheNineReadTheSame) {
    const std::set<TextKey> nine(TextTable::SameInBothLanguages().begin(), TextTable::SameInBothLanguages().end());
    EXPECT_EQ(nine, (std::set<TextKey>{TextKey::LanguageEnglish, TextKey::LanguageKorean, TextKey::UnitPercent,
                                       TextKey::ChannelRgb, TextKey::LabelR, TextKey::LabelG, TextKey::LabelB,
                                       TextKey::Sample3By3, TextKey::Sample5By5}));

    ASSERT_EQ(TextTable::Rows().size(), 502u);
    for (int v = 0; v < TextKeyCount; ++v) {
        auto key = static_cast<TextKey>(v);
        const TextRow& row = TextTable::Rows()[static_cast<size_t>(v)];
        SCOPED_TRACE(std::string(TextKeyName(key)));
        EXPECT_EQ(row.Key, key);
        EXPECT_FALSE(row.English.empty());
        EXPECT_FALSE(row.Korean.empty());
        EXPECT_EQ(TextTable::IsSameInBothLanguages(key), nine.count(key) == 1);
        EXPECT_EQ(row.English == row.Korean, nine.count(key) == 1);
        if (nine.count(key) == 0) {
            EXPECT_FALSE(HasHangul(row.English));
            if (HasAsciiLetter(Localizer::Plain(row.Korean))) {
                EXPECT_TRUE(HasHangul(row.Korean));
            }
        }
    }
}

// Both texts of a key take the same arguments and follow the same menu conventions, so a formatted or
// plain text never loses a value or keeps a stray mark when the language changes.
TEST(TextTableTests, TranslationsKeepPlaceholdersMnemonicsAndEllipses) {
    for (const TextRow& row : TextTable::Rows()) {
        SCOPED_TRACE(std::string(TextKeyName(row.Key)));
        EXPECT_EQ(Placeholders(row.English), Placeholders(row.Korean));
        EXPECT_EQ(HasEnglishMnemonic(row.English), EndsWithKoreanMnemonic(row.Korean));
        EXPECT_EQ(row.English.ends_with("…"), row.Korean.ends_with("…"));
    }
}

}  // namespace
}  // namespace ormolite
