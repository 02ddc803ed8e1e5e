/*
 * Tests AiRules, which gives rules text from a file at a fixed path or, when the file is missing
 * or blank, from a default callback. Each test gets a temporary folder named after the test. That
 * folder is cleared when the fixture is built and when it is destroyed. Write and Read touch the
 * file directly in binary mode, so the tests see exact bytes. The cases cover when the default is
 * used, how file bytes are trimmed and decoded, how Ensure creates the file, and how Version
 * follows the file's write time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/automation/AiRules.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;

class AiRulesTest : public ::testing::Test {
protected:
    AiRulesTest() {
        // The test name in the folder name keeps each test's files apart, and the removal first
        // clears anything left by an earlier run.
        folder_ = fs::temp_directory_path() /
                  ("ormolite-airules-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        // The file sits one folder below the test folder, so Ensure has to create that folder
        // before it can write.
        path_ = folder_ / "Ormolite_rodedi_rov" / "ai-rules.md";
    }
    ~AiRulesTest() override { fs::remove_all(folder_); }

    void Write(const std::string& bytes) {
        fs::create_directories(path_.parent_path());
        // Creating the parent here lets a test write the file without calling Ensure; binary mode
        // keeps CR and zero bytes as given.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    std::string Read() const {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path folder_, path_;
    std::string language_ = "en";
};

TEST_F(AiRulesTest, WithoutAFileTheDefaultFollowsTheLanguage) {
    // The callback runs again on each Text call, so changing language_ changes the answer without
    // building a new AiRules; its trailing newline is trimmed away.
    AiRules rules(path_, [this] { return language_ == "en" ? std::string("# Rules\n\nBe kind.\n") : std::string("# 규칙\n"); });
    EXPECT_EQ(rules.Text(), "# Rules\n\nBe kind.");
    language_ = "ko";
    EXPECT_EQ(rules.Text(), "# 규칙");
    // With no file, Version is the default-constructed time.
    EXPECT_EQ(rules.Version(), fs::file_time_type{});
}

TEST_F(AiRulesTest, FileTextIsTrimmedAndBlankFilesCountAsNone) {
    AiRules rules(path_, [] { return std::string("Default."); });
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Blank and empty files fall back to the default. Outer blank lines are trimmed while inner
    // indentation stays. A UTF-8 byte-order mark is dropped, UTF-16 LE is turned into UTF-8, and
    // an invalid byte becomes U+FFFD.
    const Case cases[] = {
        {" \r\n\t\n ", "Default."},
        {"", "Default."},
        {"\n\n  Mine.\n  Second line.\n\n", "Mine.\n  Second line."},
        {"\xEF\xBB\xBF Mine.", "Mine."},
        {std::string("\xFF\xFE\x5C\xD5\x00\xAE\n\x00", 8), "\xED\x95\x9C\xEA\xB8\x80"},  // UTF-16 LE "한글"
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    // One AiRules serves every case, so Text must read the file again on each call.
    for (const Case& c : cases) {
        Write(c.bytes);
        EXPECT_EQ(rules.Text(), c.text);
    }
}

TEST_F(AiRulesTest, EnsureCreatesTheDefaultFileOnceAndNeverOverwrites) {
    AiRules rules(path_, [] { return std::string("\n# Rules\n\nBe kind.\n\n"); });
    EXPECT_TRUE(rules.Ensure());
    // Only the last line ending becomes CR LF; the inner line feeds stay as the callback gave
    // them.
    EXPECT_EQ(Read(), "# Rules\n\nBe kind.\r\n");  // trimmed, CR LF, no byte-order mark
    EXPECT_EQ(rules.Text(), "# Rules\n\nBe kind.");
    EXPECT_NE(rules.Version(), fs::file_time_type{});

    Write("");
    // An existing empty file counts as present: Ensure answers true and leaves it empty, though
    // Text would still fall back.
    EXPECT_TRUE(rules.Ensure());
    EXPECT_EQ(Read(), "");
}

TEST_F(AiRulesTest, EnsureAnswersFalseWhenTheFolderCannotBeMade) {
    fs::create_directories(folder_);
    // A plain file with the folder's name makes creating the folder fail.
    std::ofstream(folder_ / "Ormolite_rodedi_rov", std::ios::binary) << "a file where the folder should be";
    AiRules rules(path_, [] { return std::string("Default."); });
    EXPECT_FALSE(rules.Ensure());
    EXPECT_EQ(rules.Text(), "Default.");
    EXPECT_EQ(rules.Version(), fs::file_time_type{});
}

TEST_F(AiRulesTest, SavingChangesTheVersion) {
    Write("Mine.");
    AiRules rules(path_, [] { return std::string("Default."); });
    // Push the first write into the past so that the second one is seen even on coarse clocks.
    fs::last_write_time(path_, fs::last_write_time(path_) - std::chrono::hours(1));
    auto before = rules.Version();
    Write("Mine.");
    // Version follows the file's last write time, which is read again on each call.
    EXPECT_NE(rules.Version(), before);
}

}  // namespace
}  // namespace ormolite
