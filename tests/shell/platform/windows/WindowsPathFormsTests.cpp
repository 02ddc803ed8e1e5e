// A file written through "\\?\" or "\\.\" before its drive path is written there, as Windows takes the
// path, and is the file of its plain spelling: the tools that write (a save, an export, a generated
// picture's "save_to") write it, a document of the plain spelling reads unsaved after a write through
// the other, a document opened through it saves to its own file, and a batch names the file once.
// MinGW's library made "\\?\Z:\x" into "Z:\?\Z:\x" and refused every such write. A path with "..",
// trailing dots or blanks is written where Windows' own full-path function names it, or refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/automation/McpTools.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/PathForms.h"
#include "core/workspace/EditorSession.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;

// A folder of its own, its plain name as the system gives it ("C:\...") and its name in a device form.
class FormsTest : public ::testing::TestWithParam<const char*> {
protected:
    FormsTest() : folder_(fs::temp_directory_path() / ("ormolite-forms-" + Guid::NewGuid().ToString())) {
        fs::create_directories(folder_);
    }
    ~FormsTest() override {
        session_.Dispose();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The file `name` of the folder, plainly and in the test's form.
    std::string Plain(const std::string& name) const { return PathText(folder_ / DocumentFiles::PathOf(name)); }
    std::string Formed(const std::string& name) const { return GetParam() + Plain(name); }

    ToolResult Call(const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    std::string Text(const std::string& name, const std::string& arguments) {
        const ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError) << name << ": " << *result.Content.at(0).Text;
        return *result.Content.at(0).Text;
    }
    static std::string Quoted(const std::string& path) { return ormolite::testing::Quoted(DocumentFiles::PathOf(path)); }

    fs::path folder_;
    ormolite::testing::PictureServices services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
};

TEST_P(FormsTest, TheToolsWriteThroughTheFormAndTellTheDocumentsOfThePlainSpelling) {
    const std::string project = Formed("new\\b.orml"), picture = Formed("b.png"), generated = Formed("g.png");
    Text("new_document", R"({"width": 6, "height": 4, "name": "One"})");
    const EditorSession::OpenPtr one = session_.Current();
    EXPECT_EQ(Text("save_document", "{\"path\": " + Quoted(project) + "}"), "Saved " + one->Id + " to " + project + ".");
    EXPECT_TRUE(ormolite::testing::FileHolds(Plain("new\\b.orml"), *one->Document));
    EXPECT_EQ(one->Path, project);
    EXPECT_FALSE(one->History->IsModified());
    EXPECT_TRUE(Text("export_image", "{\"path\": " + Quoted(picture) + "}").starts_with("Exported 6\u00d74 to " + picture));
    EXPECT_TRUE(fs::is_regular_file(folder_ / "b.png"));
    Text("generate_image", R"({"prompt": "p", "add_layer": false, "save_to": )" + Quoted(generated) + "}");
    EXPECT_TRUE(fs::is_regular_file(folder_ / "g.png"));
    // Only the files asked for: no temporary file, no folder named after a changed path.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) names.push_back(PathText(entry.path().lexically_relative(folder_)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.png", "g.png", "new", "new\\b.orml"}));

    // A document of the plain spelling reads unsaved once another is saved through the form.
    Text("open_document", "{\"path\": " + Quoted(Plain("new\\b.orml")) + "}");
    const EditorSession::OpenPtr opened = session_.Current();
    ASSERT_FALSE(opened->History->IsModified());
    Text("new_document", R"({"width": 3, "height": 3, "name": "Two"})");
    Text("save_document", "{\"path\": " + Quoted(project) + "}");
    EXPECT_TRUE(opened->History->IsModified());
    EXPECT_TRUE(one->History->IsModified());

    // A document opened through the form saves to its own file.
    Text("open_document", "{\"path\": " + Quoted(project) + "}");
    const EditorSession::OpenPtr formed = session_.Current();
    Text("add_layer", R"({"name": "L2"})");
    EXPECT_EQ(Text("save_document", "{}"), "Saved " + formed->Id + " to " + project + ".");
    EXPECT_TRUE(ormolite::testing::FileHolds(Plain("new\\b.orml"), *formed->Document));
    EXPECT_TRUE(DocumentFiles::SameFile(project, Plain("new\\b.orml")));
    EXPECT_EQ(DocumentFiles::KeptPath(project), project);

    // A batch taken back after writing the file through both spellings names it once.
    const ToolResult undone = Call("batch", ormolite::testing::FailingBatch({{"save_document", "{\"path\": " + Quoted(project) + "}"},
                                                                          {"save_document", "{\"path\": " + Quoted(Plain("new\\b.orml")) + "}"},
                                                                          {"export_image", "{\"path\": " + Quoted(Plain("b.png")) + "}"},
                                                                          {"export_image", "{\"path\": " + Quoted(picture) + "}"}}));
    EXPECT_NE(undone.Content.at(0).Text->find(" The files it wrote stay written: " + project + ", " + Plain("b.png") + ".\n"),
              std::string::npos)
        << *undone.Content.at(0).Text;
}

// A path that cannot be written is refused in the caller's words, never a path nobody gave.
TEST_P(FormsTest, APathThatCannotBeWrittenIsRefusedAsGiven) {
    const DWORD drives = GetLogicalDrives();
    char letter = 'Q';
    while (letter > 'D' && (drives & (DWORD(1) << (letter - 'A')))) --letter;
    const std::string path = GetParam() + std::string(1, letter) + ":\\nowhere\\b.orml";
    Text("new_document", R"({"width": 6, "height": 4})");
    // A failure of the file system passes up from the tool as it is.
    const std::string text = ormolite::testing::ExpectThrow<IoError>([&] { Call("save_document", "{\"path\": " + Quoted(path) + "}"); })
                                 .Message();
    EXPECT_TRUE(text.starts_with("Could not make the folder of " + path + ": ")) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(1, letter) + ":\\?"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(1, letter) + ":\\" + std::string(1, letter) + ":"), std::string::npos) << text;
}

// What Windows' own full-path function makes of a path.
std::string SystemFullPath(const std::string& path) {
    const std::wstring given = DocumentFiles::PathOf(path).native();
    std::wstring full(32768, L'\0');
    full.resize(GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr));
    return PathText(fs::path(full));
}

// Every file and folder under `folder`, by its name below it.
std::vector<std::string> NamesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(PathText(entry.path().lexically_relative(folder)));
    std::sort(names.begin(), names.end());
    return names;
}

// Device and prefixed paths with "..", trailing dots and blanks: the program's target is what Windows'
// own full-path function (GetFullPathNameW) names, and an export either lands there or is refused in the
// caller's words, writing nothing anywhere. A device form's root is "\\.\": ".." climbs out of the drive
// written after it (the text handling before kept "\\.\X:\" as the root and wrote into the drive).
TEST(WindowsPathFormsTest, AWriteLandsWhereWindowsReadsThePathOrIsRefused) {
    const fs::path folder = fs::temp_directory_path() / ("ormolite-forms-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const std::string plain = PathText(folder);  // "C:\...\ormolite-forms-..."
    const std::string drive = plain.substr(0, 2), below = plain.substr(3), base = PathText(folder.filename());
    const std::string top = below.substr(0, below.find('\\'));
    std::string slashed = plain;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const struct {
        std::string path;
        std::vector<std::string> lands;  // what the folder then holds; none: refused
    } cases[] = {
        {"\\\\.\\" + plain + "\\d\\..\\x.png", {"x.png"}},
        {"\\\\.\\" + plain + "\\..\\" + base + "\\x.png", {"x.png"}},
        {"\\\\.\\" + plain + "\\x.png.", {"x.png"}},
        {"\\\\.\\" + plain + "\\x.png . .", {"x.png"}},
        {"\\\\.\\" + plain + "\\d.\\x.png", {"d", "d\\x.png"}},
        {"\\\\.\\" + drive + "\\" + top + "\\..\\..\\" + below + "\\x.png", {}},  // the device "\\.\<top>\...": no drive
        {"\\\\.\\UNC\\..\\" + plain + "\\x.png", {"x.png"}},  // ".." climbs out of "UNC" to the drive
        {"//./" + slashed + "/d/../x.png", {"x.png"}},
        {"//?/" + slashed + "/d/../x.png. ", {"x.png"}},  // with "/" not as written
        {"\\\\?\\" + plain + "\\x.png", {"x.png"}},
        {plain + "\\d\\..\\x.png. ", {"x.png"}},
        {plain + "\\d \\x.png", {}},  // names a folder "d ", which Windows makes as "d"
        {"\\\\.\\" + plain + "\\e\\..\\d \\x.png", {}},
        {"\\\\?\\" + plain + "\\d\\..\\x.png", {}},  // ".." as a name, which no folder holds
    };
    ormolite::testing::PictureServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    const auto call = [&](const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return tools.Call(name, ToolArguments(&value));
    };
    call("new_document", R"({"width": 6, "height": 4})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // "\\?\" goes to the file system as written; Wine's GetFullPathNameW resolves it, Windows' does not.
        const std::string system = PathForms::IsVerbatim(c.path) ? c.path : SystemFullPath(c.path);
        EXPECT_EQ(PathText(DocumentFiles::Target(DocumentFiles::PathOf(c.path))), system);
        std::string text;
        bool refused = false;
        try {
            const ToolResult result = call("export_image", "{\"path\": " + ormolite::testing::Quoted(DocumentFiles::PathOf(c.path)) + "}");
            text = *result.Content.at(0).Text;
            refused = result.IsError;
        } catch (const Error& error) {
            text = error.Message();
            refused = true;
        }
        EXPECT_EQ(NamesUnder(folder), c.lands) << text;
        if (c.lands.empty()) {
            EXPECT_TRUE(refused) << text;
            EXPECT_TRUE(text.starts_with("Could not make the folder of " + c.path + ": ")) << text;
            std::error_code error;
            EXPECT_FALSE(fs::exists(DocumentFiles::PathOf(system), error)) << system;
        } else {
            EXPECT_FALSE(refused) << text;
            EXPECT_TRUE(text.starts_with("Exported 6\u00d74 to " + c.path)) << text;
            EXPECT_TRUE(DocumentFiles::SameFile(system, PathText(folder / DocumentFiles::PathOf(c.lands.back()))));
        }
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }
    session.Dispose();
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormsTest, ::testing::Values("\\\\?\\", "\\\\.\\"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[2] == '?' ? "Verbatim" : "Device");
                         });

}  // namespace
}  // namespace ormolite::shell
