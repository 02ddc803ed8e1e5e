#include "core/project/DocumentFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace testing;

// Read failures name the file and the system's reason, as write failures do.
TEST(DocumentFilesTests, ReadFailuresNameTheReason) {
    ScratchFolder scratch;
    const fs::path missing = scratch / "gone.png";
    EXPECT_EQ(ExpectThrow<IoError>([&] { DocumentFiles::ReadImage(missing); }).Message(),
              "The file '" + PathText(missing) + "' could not be read (No such file or directory).");
    const fs::path folder = scratch / "folder.png";
    fs::create_directories(folder);
    EXPECT_THROW(DocumentFiles::ReadImage(folder), Error);
    WriteBytes(scratch / "tiny.png", Bytes("\x89PNG\r\n\x1A\n"));
    EXPECT_EQ(DocumentFiles::ReadImage(scratch / "tiny.png"), Bytes("\x89PNG\r\n\x1A\n"));
}

// Large files are read in pieces: every byte arrives in its place, across the pieces' seams and in a
// last piece of any length.
TEST(DocumentFilesTests, LargeFilesArriveWhole) {
    ScratchFolder scratch;
    for (size_t size : {size_t{12}, size_t{(1 << 20) + 12}, size_t{(5 << 19) + 7}}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        std::copy_n("8BPS", 4, bytes.begin());
        WriteBytes(scratch / "large.psd", bytes);
        ASSERT_EQ(DocumentFiles::ReadPsd(scratch / "large.psd"), bytes) << size;
    }
}

TEST(DocumentFilesTests, PathsAreUtf8WithoutNul) {
    EXPECT_EQ(PathText(DocumentFiles::PathOf("\xED\x95\x9C/a.png")), "\xED\x95\x9C/a.png");
    EXPECT_EQ(ExpectThrow<ArgumentError>([] { DocumentFiles::PathOf(std::string("a.txt\0.orml", 11)); }).Message(),
              "A path cannot contain a NUL character.");
    EXPECT_EQ(DocumentFiles::Extension("x/Photo.JPEG"), ".jpeg");
    EXPECT_EQ(DocumentFiles::Stem("x/Photo.JPEG"), "Photo");
}

// Exports make the folders they need and write through the one atomic writer.
TEST(DocumentFilesTests, ExportMakesItsFoldersAndReplacesWhole) {
    ScratchFolder scratch;
    const fs::path target = scratch / "a" / "b" / "out.png";
    DocumentFiles::Export(target, Bytes("first"));
    DocumentFiles::Export(target, Bytes("second"));
    EXPECT_EQ(ReadBytes(target), Bytes("second"));
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// A write makes folders only along its target with ".." taken out by the names, and when it fails it
// takes away the folders it made (only those): a failed export or save leaves the disk as it was.
TEST(DocumentFilesTests, FoldersAreMadeAlongTheNormalTargetAndTakenAwayWhenTheWriteFails) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "kept");
    const AtomicFile::Fill failing = [](IOutputFile& output) {
        output.Write(Bytes("part"));
        throw IoError("The disk is full.");
    };
    struct Case {
        const char* name;
        fs::path path;    // under the scratch folder
        bool fails;
        fs::path written;                 // the file there afterwards, when the write works
        std::vector<std::string> folders; // every folder under the scratch folder afterwards
    };
    const Case cases[] = {
        {"new folders, write fails", "a/b/out.png", true, "", {"kept"}},
        {"in a folder that was there, write fails", "kept/b/c/out.png", true, "", {"kept"}},
        {"through a folder that is not there", "x/../y/out.png", false, "y/out.png", {"kept", "y"}},
        {"through a folder that is not there, write fails", "x/../y/z/out.png", true, "", {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = scratch.Path() / c.path;
        if (c.fails) {
            EXPECT_THROW(DocumentFiles::Export(path, failing), IoError);
        } else {
            DocumentFiles::Export(path, Bytes("picture"));
            EXPECT_EQ(ReadBytes(scratch / c.written), Bytes("picture"));
        }
        std::vector<std::string> folders;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.Path()))
            if (entry.is_directory()) folders.push_back(fs::relative(entry.path(), scratch.Path()).generic_string());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.folders);
        std::error_code ignored;
        fs::remove_all(scratch / "y", ignored);
    }
    // A project saved through a folder that is not there lands where the names say.
    CanvasDocument document;
    document.Id = Guid::NewGuid();
    document.Width = document.Height = 2;
    document.Resolution = 72;
    DocumentFiles::SaveProject(document, std::nullopt, scratch / "x" / ".." / "p" / "saved.orml");
    EXPECT_TRUE(fs::exists(scratch / "p" / "saved.orml"));
    EXPECT_FALSE(fs::exists(scratch / "x"));
}

// Two paths name the same file when the system resolves them to one: spelled with ".", "//" or "..", and
// where the system says so, through a folder link, with the other separator or letter case; never a
// path the system cannot take. Each row holds whether the file exists yet, which must not matter. Links
// and hard links at the name itself count by what they open (after the table).
TEST(DocumentFilesTests, SameFileIsTheFileThePathsNameAsTheSystemResolvesThem) {
    ScratchFolder scratch;
    const bool windows = fs::path::preferred_separator == '\\';
    fs::create_directories(scratch / "D" / "x");
    const std::string folder = PathText(scratch / "D");
    if (!windows) {
        fs::create_directory_symlink(scratch / "D", scratch / "L");
        fs::create_directories(scratch / "a" / "b" / "c");
        fs::create_directory_symlink(scratch / "a" / "b" / "c", scratch / "lnk");
    }
    struct Case {
        const char* name;
        std::string first, second;
        bool same;
        bool onLinux = true, onWindows = true;
    };
    auto upper = [](std::string text) {
        for (char& c : text) c = AsciiUpper(c);
        return text;
    };
    std::string back = folder + "\\A.orml";
    const std::string root = PathText(scratch.Path());
    const Case cases[] = {
        {"the same text", folder + "/A.orml", folder + "/A.orml", true},
        {"\".\"", folder + "/A.orml", folder + "/./A.orml", true},
        {"\"//\"", folder + "/A.orml", folder + "//A.orml", true},
        {"\"..\" after a folder that is not there", folder + "/A.orml", folder + "/y/../A.orml", true},
        {"\"..\" after a folder that is there", folder + "/A.orml", folder + "/x/../A.orml", true},
        {"another name", folder + "/A.orml", folder + "/B.orml", false},
        {"the same name in another folder", folder + "/A.orml", folder + "/x/A.orml", false},
        {"a NUL character", folder + "/A.orml", folder + std::string("/A.orml\0", 8), false},
        {"a folder link", folder + "/A.orml", root + "/L/A.orml", true, true, false},
        {"\"..\" after a folder link leaves its target", root + "/a/b/A.orml", root + "/lnk/../A.orml", true, true, false},
        {"\"..\" after a folder link is not by the names", root + "/A.orml", root + "/lnk/../A.orml", false, true, false},
        {"other letter case", folder + "/A.orml", upper(folder + "/a.orml"), windows},
        {"the other separator", folder + "/A.orml", back, true, false, true},
        {"the drive letter's other case", folder + "/A.orml",
         std::string(1, char(std::tolower(static_cast<unsigned char>(folder[0])))) + folder.substr(1) + "/A.orml", true,
         false, true},
    };
    if (!windows) fs::create_symlink(scratch / "D" / "A.orml", scratch / "D" / "link.orml");
    for (const bool exists : {false, true}) {
        if (exists) WriteBytes(scratch / "D" / "A.orml", Bytes("project"));
        for (const Case& c : cases) {
            if (windows ? !c.onWindows : !c.onLinux) continue;
            SCOPED_TRACE(std::string(c.name) + (exists ? ", the file is there" : ", the file is not there yet"));
            EXPECT_EQ(DocumentFiles::SameFile(c.first, c.second), c.same) << c.first << " | " << c.second;
            EXPECT_EQ(DocumentFiles::SameFile(c.second, c.first), c.same);
        }
    }
    if (windows) return;
    // What a name opens decides once both open a file: a link standing at a name is the file while its
    // target is there, and a hard link is until a write replaces one of its names with a new file.
    const std::string file = folder + "/A.orml", link = folder + "/link.orml", hard = folder + "/hard.orml";
    EXPECT_TRUE(DocumentFiles::SameFile(link, file));
    EXPECT_TRUE(DocumentFiles::SameFile(file, link));
    fs::create_hard_link(scratch / "D" / "A.orml", scratch / "D" / "hard.orml");
    EXPECT_TRUE(DocumentFiles::SameFile(hard, file));
    AtomicFile::Write(scratch / "D" / "A.orml", Bytes("written again"));
    EXPECT_FALSE(DocumentFiles::SameFile(hard, file));
    EXPECT_TRUE(DocumentFiles::SameFile(link, file));
    fs::remove(scratch / "D" / "A.orml");
    EXPECT_FALSE(DocumentFiles::SameFile(link, file));  // names nothing: the names decide
}

// A file's stamp is the file as it stands: read twice, or through a link, it is the same; every kind of
// write that replaces the file changes it (this program's own, which renames a new file over the name
// even with the same bytes; another program's rename of its own file over the name; a write into the file
// in place). A folder (a project kept as one), a name with no file and a NUL character have none.
TEST(DocumentFilesTests, AFilesStampChangesWithEveryWriteThatReplacesIt) {
    ScratchFolder scratch;
    const fs::path file = scratch / "A.orml";
    const std::string path = PathText(file);
    const struct {
        const char* name;
        void (*write)(const fs::path& file, const fs::path& folder);
    } writes[] = {
        {"written again as this program writes", [](const fs::path& f, const fs::path&) { AtomicFile::Write(f, Bytes("project")); }},
        {"another file renamed over it",
         [](const fs::path& f, const fs::path& folder) {
             WriteBytes(folder / "other.orml", Bytes("project"));
             fs::rename(folder / "other.orml", f);
         }},
        {"written into in place", [](const fs::path& f, const fs::path&) { WriteBytes(f, Bytes("another project")); }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        AtomicFile::Write(file, Bytes("project"));
        const std::optional<FileStamp> before = DocumentFiles::StampOf(path);
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(DocumentFiles::StampOf(path), before);
        EXPECT_EQ(before->Size, 7u);
        if (fs::path::preferred_separator != '\\') {
            fs::create_symlink(file, scratch / "link.orml");
            EXPECT_EQ(DocumentFiles::StampOf(PathText(scratch / "link.orml")), before);
            fs::remove(scratch / "link.orml");
        }
        write.write(file, scratch.Path());
        const std::optional<FileStamp> after = DocumentFiles::StampOf(path);
        ASSERT_TRUE(after.has_value());
        EXPECT_NE(after, before);
        EXPECT_EQ(DocumentFiles::StampOf(path), after);
    }
    fs::create_directories(scratch / "folder.orml");
    EXPECT_FALSE(DocumentFiles::StampOf(PathText(scratch / "folder.orml")));
    EXPECT_FALSE(DocumentFiles::StampOf(PathText(scratch / "missing.orml")));
    EXPECT_FALSE(DocumentFiles::StampOf(path + std::string("\0", 1)));
}

}  // namespace
}  // namespace ormolite
