/*
 * Tests the settings file that holds the interface language: the exact bytes written for each
 * language and how ParseFile turns JSON text into an optional language. It also covers how
 * StartingLanguage falls back to a Windows language id when nothing is saved, and how
 * SavedLanguage and Save handle a missing, malformed or blocked file. The fixture saves the
 * process's current Localizer language in SetUp and restores it in TearDown, because Save writes
 * whichever language is current. Each test gets a new temporary folder that TearDown removes.
 */
#include "shell/program/AppSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/model/Localizer.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode returns CRLF bytes unchanged, so the tests can compare the exact contents of a file.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, and binary mode writes the bytes exactly as given.
void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs with a language of its own and restores the process's afterwards.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Localizer::Current();
        // A new GUID per test keeps runs from sharing files. The folder is not created here, so
        // the first SavedLanguage call sees no file at all.
        folder_ = fs::temp_directory_path() / ("ormolite-settings-" + Guid::NewGuid().ToString());
    }
    void TearDown() override {
        Localizer::SetCurrent(saved_);
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    Language saved_ = Language::English;
    fs::path folder_;
};

TEST_F(AppSettingsTest, FileBytesAreExact) {
    // The file uses CRLF line ends, a two-space indent and no final line break.
    EXPECT_EQ(AppSettings::FileText(Language::Korean), "{\r\n  \"language\": \"ko\"\r\n}");
    EXPECT_EQ(AppSettings::FileText(Language::English), "{\r\n  \"language\": \"en\"\r\n}");
}

TEST_F(AppSettingsTest, ParseTable) {
    struct Case {
        const char* bytes;
        std::optional<Language> expected;
    };
    // Values are trimmed and case-folded and a region suffix is ignored: "  KO-KR  " gives Korean
    // and "en-GB" gives English. Unknown keys are skipped. A text that is not a standard JSON
    // object with a recognised string value gives nullopt.
    const Case cases[] = {
        {"{\r\n  \"language\": \"ko\"\r\n}", Language::Korean},
        {"{\"language\": \"  KO-KR  \"}", Language::Korean},
        {"{\"language\": \"en-GB\", \"other\": [1, 2]}", Language::English},
        {"{\"language\": \"ko\", \"language\": \"en-us\"}", Language::English},  // the last one counts
        {"{\"Language\": \"ko\"}", std::nullopt},                                // names are exact
        {"{\"language\": \"fr\"}", std::nullopt},
        {"{\"language\": 1}", std::nullopt},
        {"[\"ko\"]", std::nullopt},
        {"{\"language\": \"ko\",}", std::nullopt},  // standard JSON only
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(AppSettings::ParseFile(c.bytes), c.expected);
    }
}

TEST_F(AppSettingsTest, StartingLanguageFallsBackToTheWindowsInterface) {
    // 0x0412 and 0x0812 share the Windows primary language id 0x12 (Korean), so both give Korean.
    // A saved language takes precedence over the id, as the last case shows.
    EXPECT_EQ(AppSettings::StartingLanguage(std::nullopt, 0x0412), Language::Korean);
    EXPECT_EQ(AppSettings::StartingLanguage(std::nullopt, 0x0409), Language::English);
    EXPECT_EQ(AppSettings::StartingLanguage(std::nullopt, 0x0812), Language::Korean);  // any Korean sub-language
    EXPECT_EQ(AppSettings::StartingLanguage(Language::English, 0x0412), Language::English);
}

TEST_F(AppSettingsTest, SavedLanguageFromFiles) {
    const fs::path file = folder_ / "settings.json";
    EXPECT_EQ(AppSettings::SavedLanguage(file), std::nullopt);  // no file
    WriteAll(file, "{\"language\": \" KO-KR \"}");
    EXPECT_EQ(AppSettings::SavedLanguage(file), Language::Korean);
    WriteAll(file, "[1, 2, 3]");
    EXPECT_EQ(AppSettings::SavedLanguage(file), std::nullopt);
    EXPECT_EQ(ReadAll(file), "[1, 2, 3]");  // left untouched
    fs::remove(file);
    // A folder at the file's path must read as no saved language, not as an error.
    fs::create_directories(file);  // a folder where the file should be
    EXPECT_EQ(AppSettings::SavedLanguage(file), std::nullopt);
}

TEST_F(AppSettingsTest, SaveCreatesTheFolderAndWritesTheCurrentLanguage) {
    const fs::path file = folder_ / "Ormolite_rodedi_rov" / "settings.json";
    std::ostringstream errors;
    Localizer::SetCurrent(Language::Korean);
    AppSettings::Save(file, errors);
    EXPECT_EQ(ReadAll(file), AppSettings::FileText(Language::Korean));
    Localizer::SetCurrent(Language::English);
    AppSettings::Save(file, errors);
    EXPECT_EQ(ReadAll(file), AppSettings::FileText(Language::English));
    EXPECT_EQ(errors.str(), "");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AppSettingsTest, FailedSaveIsReportedAndTheLanguageStays) {
    // A plain file named blocker stops the folder from being created, which makes Save fail. The
    // failure goes to the errors stream, the current language stays as it was and the blocking
    // file keeps its bytes.
    WriteAll(folder_ / "blocker", "a file where the folder should be");
    std::ostringstream errors;
    Localizer::SetCurrent(Language::Korean);
    AppSettings::Save(folder_ / "blocker" / "settings.json", errors);
    EXPECT_EQ(errors.str().rfind("settings not saved: ", 0), 0u) << errors.str();
    EXPECT_EQ(Localizer::Current(), Language::Korean);
    EXPECT_EQ(ReadAll(folder_ / "blocker"), "a file where the folder should be");
}

}  // namespace
}  // namespace ormolite::shell
