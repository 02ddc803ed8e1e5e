// One file reached through two drive letters is one file: for the same-file test and so for the
// documents. The second letter is a substituted drive (DefineDosDevice) where the system makes one; under
// Wine, whose drive Z: is the Unix root, the folder's name on Z: (the issue's case: a drive mapped to a
// folder that Z: also reaches). Names the system takes for one (letter case, a short name) are keyed
// alike for the list of written files.
#include "shell/platform/windows/WindowsFileIdentity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/automation/McpTools.h"
#include "core/base/Guid.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/WrittenFiles.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "shell/platform/windows/Win32.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;

// A folder of its own, and its name through another drive letter; none when the system offers none.
class TwoDrives {
public:
    TwoDrives() : folder_(fs::temp_directory_path() / ("ormolite-drives-" + Guid::NewGuid().ToString())) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "probe") << "probe";
        if (!Substitute()) Wine();
    }
    ~TwoDrives() {
        if (letter_) DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, Device().c_str(), folder_.c_str());
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    TwoDrives(const TwoDrives&) = delete;
    TwoDrives& operator=(const TwoDrives&) = delete;

    const fs::path& Folder() const { return folder_; }
    // The folder through the other letter, none when there is none.
    const std::optional<fs::path>& Other() const { return other_; }

private:
    std::wstring Device() const { return std::wstring(1, *letter_) + L":"; }

    // A free letter substituted for the folder, as `subst` does.
    bool Substitute() {
        const DWORD taken = GetLogicalDrives();
        for (wchar_t letter = L'Y'; letter >= L'D'; --letter) {
            if (taken & (DWORD(1) << (letter - L'A'))) continue;
            letter_ = letter;
            if (!DefineDosDeviceW(0, Device().c_str(), folder_.c_str())) {
                letter_.reset();
                return false;
            }
            return Found(fs::path(Device() + L"\\"));
        }
        return false;
    }

    // Wine names every Unix file on Z:.
    void Wine() {
        using UnixName = char*(__cdecl*)(const wchar_t*);
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const auto unixName = kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name"))) : nullptr;
        if (!unixName) return;
        char* name = unixName(folder_.c_str());
        if (!name) return;
        std::string text(name);
        HeapFree(GetProcessHeap(), 0, name);
        Found(fs::path(L"Z:\\") / DocumentFiles::PathOf(text).relative_path());
    }

    bool Found(const fs::path& other) {
        std::error_code error;
        if (!fs::exists(other / "probe", error) || other.root_name() == folder_.root_name()) return false;
        other_ = other;
        return true;
    }

    fs::path folder_;
    std::optional<wchar_t> letter_;
    std::optional<fs::path> other_;
};

TEST(WindowsFileIdentityTest, OneFileThroughTwoDriveLettersIsOneFile) {
    const TwoDrives drives;
    if (!drives.Other()) GTEST_SKIP() << "No second drive letter for a folder here.";
    const fs::path& folder = drives.Folder();
    const fs::path& other = *drives.Other();
    std::ofstream(folder / "A.orml") << "a";
    std::ofstream(folder / "B.orml") << "b";
    std::error_code error;
    EXPECT_TRUE(WindowsFileIdentity().Same(folder / "A.orml", other / "A.orml", error)) << error.message();
    EXPECT_FALSE(WindowsFileIdentity().Same(folder / "A.orml", other / "B.orml", error));
    EXPECT_TRUE(WindowsFileIdentity().Same(folder, other, error)) << "a folder";
    EXPECT_FALSE(WindowsFileIdentity().Same(folder / "A.orml", other / "none.orml", error));
    EXPECT_TRUE(error);
    // The program's same-file test asks it, for files that are there and for the folder of a name that is not.
    EXPECT_TRUE(DocumentFiles::SameFile(folder / "A.orml", other / "A.orml"));
    EXPECT_TRUE(DocumentFiles::SameFile(folder / "New.orml", other / "NEW.orml"));
    EXPECT_FALSE(DocumentFiles::SameFile(folder / "A.orml", other / "B.orml"));
}

// The steps of the fault: doc1 saved through one letter, doc2 opened through the other, doc3 saved over
// the file through the first: doc2 reads unsaved. Every document that reads saved is what its file holds,
// and a taken-back batch that saved through both letters names the file once.
TEST(WindowsFileIdentityTest, DocumentsOfOneFileThroughTwoDriveLettersAreTold) {
    const TwoDrives drives;
    if (!drives.Other()) GTEST_SKIP() << "No second drive letter for a folder here.";
    const std::string one = PathText(*drives.Other() / "A.orml"), two = PathText(drives.Folder() / "A.orml");
    ormolite::testing::LiveBufferCheck live;
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    const auto call = [&](const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return tools.Call(name, ToolArguments(&value));
    };
    const auto quoted = [](const std::string& path) { return ormolite::testing::Quoted(DocumentFiles::PathOf(path)); };
    call("new_document", R"({"width": 6, "height": 4, "name": "One"})");
    call("save_document", "{\"path\": " + quoted(one) + "}");
    call("open_document", "{\"path\": " + quoted(two) + "}");
    const EditorSession::OpenPtr opened = session.Current();
    ASSERT_FALSE(opened->History->IsModified());
    call("new_document", R"({"width": 3, "height": 3, "name": "Three"})");
    call("save_document", "{\"path\": " + quoted(one) + "}");
    EXPECT_TRUE(opened->History->IsModified());
    for (const EditorSession::OpenPtr& open : session.Documents()) {
        if (open->Path && !open->History->IsModified()) {
            EXPECT_TRUE(ormolite::testing::FileHolds(*open->Path, *open->Document)) << open->Id;
        }
    }

    const ToolResult undone = call("batch", ormolite::testing::FailingBatch({{"save_document", "{\"path\": " + quoted(one) + "}"},
                                                                   {"save_document", "{\"path\": " + quoted(two) + "}"}}));
    const std::string text = *undone.Content.at(0).Text;
    EXPECT_NE(text.find(" The file it wrote stays written: " + one + ".\n"), std::string::npos) << text;
    session.Dispose();
}

// Two letters that the system's own comparison of names without regard to case (CompareStringOrdinal,
// the file systems' upper-casing) takes for one fold alike, by the platform's folding and by the portable
// table alone, for every letter of the basic plane.
TEST(WindowsFileIdentityTest, LettersTheSystemTakesForOneFoldAlike) {
    const IFileIdentity& portable = PortableFileIdentity();
    int paired = 0;
    for (wchar_t c = 1; c < 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        wchar_t upper = c, lower = c;
        CharUpperBuffW(&upper, 1);
        CharLowerBuffW(&lower, 1);
        for (const wchar_t other : {upper, lower}) {
            if (other == c || CompareStringOrdinal(&c, 1, &other, 1, TRUE) != CSTR_EQUAL) continue;
            ++paired;
            const std::string a = Win32::WideToUtf8(std::wstring(1, c)), b = Win32::WideToUtf8(std::wstring(1, other));
            EXPECT_EQ(WindowsFileIdentity().FoldCase(a), WindowsFileIdentity().FoldCase(b)) << std::hex << int(c);
            EXPECT_EQ(portable.FoldCase(a), portable.FoldCase(b)) << std::hex << int(c) << ", by the portable table";
        }
    }
    EXPECT_GT(paired, 1000);  // the system's table knows more than ASCII
}

// A short name stands for its file's long name in the folder: a run of writes through both names
// names the file once, and names holding "~" that are no one's short name are files of their own.
TEST(WindowsFileIdentityTest, AShortNameIsKeyedByItsLongName) {
    const fs::path folder = fs::temp_directory_path() / ("ormolite-short-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const fs::path file = folder / "a long picture name.png";
    AtomicFile::Write(file, ormolite::testing::Bytes("picture"));
    std::wstring shortPath(MAX_PATH, L'\0');
    shortPath.resize(GetShortPathNameW(file.c_str(), shortPath.data(), MAX_PATH));
    const std::string longName = PathText(file), shortName = Win32::WideToUtf8(shortPath);
    std::error_code error;
    if (shortPath.empty() || fs::path(shortPath).filename() == file.filename()) {
        fs::remove_all(folder, error);
        GTEST_SKIP() << "This volume gives no short names.";
    }
    EXPECT_EQ(WindowsFileIdentity().LongName(shortPath, error), "a long picture name.png") << error.message();
    for (const auto& order : {std::vector<std::string>{longName, shortName}, std::vector<std::string>{shortName, longName}}) {
        WrittenFiles written;
        for (const std::string& path : order) {
            AtomicFile::Write(DocumentFiles::PathOf(path), ormolite::testing::Bytes("picture"));
            written.Wrote(path);
        }
        EXPECT_EQ(written.Paths(), std::vector<std::string>{order.front()});
    }
    WrittenFiles written;
    std::vector<std::string> tildes;
    for (const char* name : {"f~00001.png", "f~00002.png", "F~00001.PNG", "f~00003.png:stream"}) {
        const std::string path = PathText(folder / name);
        AtomicFile::Write(DocumentFiles::PathOf(path), ormolite::testing::Bytes("picture"));
        written.Wrote(path);
    }
    EXPECT_EQ(written.Paths(), (std::vector<std::string>{PathText(folder / "f~00001.png"), PathText(folder / "f~00002.png"),
                                                         PathText(folder / "f~00003.png:stream")}));
    fs::remove_all(folder, error);
}

}  // namespace
}  // namespace ormolite::shell
