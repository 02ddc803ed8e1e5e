// The Windows side of the command generator: every argument survives CreateProcess's command line as
// exactly one argument (read back with CommandLineToArgvW), and a batch file is refused the characters
// cmd.exe would reinterpret.
#include "shell/platform/windows/WindowsImageGeneratorPlatform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <fstream>

#include "core/automation/ToolDefinition.h"
#include "shell/platform/windows/Win32.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::shell {
namespace {

// Joins "program.exe" and each quoted argument into one command line and parses it back with
// CommandLineToArgvW. The cases cover empty text, embedded quotes, backslash runs before a quote
// or at the end, shell characters, a tab and non-ASCII text.
TEST(WindowsImageGeneratorTest, QuotedArgumentsReadBackExactly) {
    const std::wstring arguments[] = {L"plain", L"two words", L"", L"say \"hi\"", L"C:\\path with space\\",
                                      L"trailing\\\\", L"a\\\"b", L"%PATH% $(id) a & echo x", L"{output}",
                                      L"tab\there", L"\uD55C\uAE00"};
    std::wstring line = L"program.exe";
    for (const std::wstring& argument : arguments) line += L" " + WindowsImageGeneratorPlatform::Quote(argument);
    int count = 0;
    // CommandLineToArgvW returns a single block of memory, which is freed with LocalFree once the
    // comparisons are done.
    LPWSTR* read = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    // One extra entry is expected for the program name, so no argument was split or dropped.
    ASSERT_EQ(count, static_cast<int>(std::size(arguments)) + 1);
    for (int i = 1; i < count; ++i) EXPECT_EQ(std::wstring(read[i]), arguments[i - 1]) << i;
    ::LocalFree(read);
    EXPECT_EQ(WindowsImageGeneratorPlatform::Quote(L"plain"), L"plain");
    // Text with no blank or quote stays bare. A trailing backslash is doubled once the text is
    // wrapped in quotes, so the closing quote is not read as escaped.
    EXPECT_EQ(WindowsImageGeneratorPlatform::Quote(L"a b\\"), L"\"a b\\\\\"");
}

TEST(WindowsImageGeneratorTest, BatchFilesAreRefusedWhatCmdWouldReinterpret) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "ormolite-batch-generator";
    std::filesystem::create_directories(folder);
    const std::filesystem::path batch = folder / "gen.cmd";
    // The batch file only needs to exist with a .cmd name, because every prompt below is expected
    // to be refused.
    std::ofstream(batch) << "@echo off\r\n";
    const WindowsImageGeneratorPlatform& platform = WindowsImageGeneratorPlatform::Instance();
    // Each prompt carries a %, a quotation mark, a line break or a trailing backslash, and every
    // one of them must produce the same refusal text.
    for (const char* prompt : {"%PATH%", "say \"hi\"", "two\nlines", "ends in \\"}) {
        const std::string arguments[] = {testing::Utf8(batch), prompt};
        EXPECT_EQ(testing::RefusalOf([&] { platform.Run(arguments, folder, {}, std::chrono::seconds(5)); }),
                  "The image command runs a batch file, which would read a %, a quotation mark or a line break in its "
                  "arguments as part of the command; take those out of the prompt.")
            << prompt;
    }
    // A program that cannot be found is reported by its name, not with the batch refusal.
    const std::string missing[] = {"no-such-generator-here", "x"};
    EXPECT_EQ(testing::RefusalOf([&] { platform.Run(missing, folder, {}, std::chrono::seconds(5)); }),
              "could not start: no-such-generator-here: the program was not found");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ormolite::shell
