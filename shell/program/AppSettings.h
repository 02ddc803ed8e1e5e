#pragma once
// The one setting the editor keeps between runs: the interface language, in "settings.json" beside the
// assistants' rules file. Only the window mode reads and writes it.
//
// The file is UTF-8 JSON, exactly "{\r\n  \"language\": \"ko\"\r\n}" (or "en"), with no final line break;
// other members are ignored when reading and not written. An unreadable, malformed or foreign file is
// treated as no saved language, silently, and is left alone until the language next changes.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/model/TextTable.h"

namespace ormolite::shell {

class AppSettings {
public:
    // The folder and the file (the folder is created only when saving).
    static std::filesystem::path Folder();
    static std::filesystem::path FilePath();

    // The exact bytes written for a language.
    static std::string FileText(Language language);
    // The language a file's bytes name, or none.
    static std::optional<Language> ParseFile(std::string_view bytes);
    // The language saved in `file`, or none (no file, unreadable, malformed).
    static std::optional<Language> SavedLanguage(const std::filesystem::path& file);
    static std::optional<Language> SavedLanguage() { return SavedLanguage(FilePath()); }

    // The saved language, else Korean when the primary language of the person's Windows interface
    // (`uiLanguageId`, its low 10 bits) is Korean (0x12), else English.
    static Language StartingLanguage(std::optional<Language> saved, uint16_t uiLanguageId);
    static Language StartingLanguage();

    // Sets the starting language, then saves every later change of it (setting it writes nothing).
    static void Apply();
    // Writes the current language to `file`; a failure is one line "settings not saved: <reason>" on
    // `errors`, and the running program keeps its language.
    static void Save(const std::filesystem::path& file, std::ostream& errors);
    static void Save();

    // The primary-language part of a Windows language identifier.
    static constexpr uint16_t PrimaryLanguage(uint16_t languageId) { return static_cast<uint16_t>(languageId & 0x3FF); }
    static constexpr uint16_t LangKorean = 0x12;
};

}  // namespace ormolite::shell
