/*
 * Keeps the interface language in a small JSON file in the application folder. Apply sets the
 * saved language, or else one chosen from the system's interface language, and only then
 * subscribes Save to later changes. Reading never throws: a missing, oversized, unreadable or
 * malformed file counts as no saved language. Saving makes the folder, writes the fixed text for
 * the current language and turns an input/output or access failure into one line on the error
 * stream.
 */
#include "shell/program/AppSettings.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <span>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/project/AtomicFile.h"
#include "core/project/JsonReader.h"
#include "shell/bridge/RulesLocation.h"
#include "shell/platform/Platform.h"

namespace ormolite::shell {

namespace {

// Settings files are tiny; anything much larger is not ours and is not read whole.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

}  // namespace

std::filesystem::path AppSettings::Folder() { return ApplicationFolder(); }

std::filesystem::path AppSettings::FilePath() { return Folder() / "settings.json"; }

std::string AppSettings::FileText(Language language) {
    return std::string("{\r\n  \"language\": \"") + (language == Language::Korean ? "ko" : "en") + "\"\r\n}";
}

// Any parse exception, or a "language" member that is missing or not a string, gives none; a
// string is handed to Localizer::Parse, whose answer is returned as it is.
std::optional<Language> AppSettings::ParseFile(std::string_view bytes) {
    try {
        JsonValue root = JsonValue::Parse(bytes);
        const std::optional<JsonValue> language = root.Find("language");
        if (!language || !language->IsString()) return std::nullopt;
        return Localizer::Parse(language->GetString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Language> AppSettings::SavedLanguage(const std::filesystem::path& file) {
    std::error_code error;
    // A failed status check (error set) is treated like no file rather than raised.
    if (!std::filesystem::is_regular_file(file, error) || error) return std::nullopt;
    auto size = std::filesystem::file_size(file, error);
    // Anything over kMaxFileBytes (1,048,576 bytes) is refused before a byte is read.
    if (error || size > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets only eof; bad() is what marks a read that broke off.
    if (in.bad()) return std::nullopt;
    return ParseFile(bytes);
}

// Example with nothing saved: 0x0412 & 0x3FF is 0x12, so Korean; 0x0409 & 0x3FF is 0x09, so
// English.
Language AppSettings::StartingLanguage(std::optional<Language> saved, uint16_t uiLanguageId) {
    if (saved) return *saved;
    return PrimaryLanguage(uiLanguageId) == LangKorean ? Language::Korean : Language::English;
}

Language AppSettings::StartingLanguage() {
    return StartingLanguage(SavedLanguage(), ThisPlatform().InterfaceLanguage());
}

void AppSettings::Apply() {
    Localizer::SetCurrent(StartingLanguage());
    // Subscribed after the starting language is set, so starting writes nothing; the subscription lasts
    // as long as the process.
    Localizer::Subscribe([] { Save(); });
}

// Only IoError and AccessDeniedError are caught here; any other exception goes on to the caller.
void AppSettings::Save(const std::filesystem::path& file, std::ostream& errors) {
    try {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) ThrowFileError("The folder '" + PathText(file.parent_path()) + "' could not be made", error);
        const std::string text = FileText(Localizer::Current());
        AtomicFile::Write(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    } catch (const IoError& failure) {
        errors << "settings not saved: " << failure.what() << ThisPlatform().LineEnd();
        errors.flush();
    } catch (const AccessDeniedError& failure) {
        errors << "settings not saved: " << failure.what() << ThisPlatform().LineEnd();
        errors.flush();
    }
}

void AppSettings::Save() { Save(FilePath(), std::cerr); }

}  // namespace ormolite::shell
