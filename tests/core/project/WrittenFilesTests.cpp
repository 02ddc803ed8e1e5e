#include "core/project/WrittenFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/FileIdentity.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace testing;

constexpr bool WindowsPaths = fs::path::preferred_separator == '\\';

// Names that one file system or another takes for one name share a key; names that differ in anything
// but letter case do not, in any script (a key shared by every name of one length in Cyrillic made a
// batch of such names compare each write with every other).
TEST(WrittenFilesTest, NamesAFileSystemMayTakeForOneShareAKey) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"a.png", "A.PNG", true},
        {"\u1EA3nh.png", "\u1EA2NH.png", true},  // Latin beyond Latin-1
        {"\u01C6a.orml", "\u01C4A.orml", true},  // and its title case
        {"caf\u00E9.png", "CAF\u00C9.png", true},
        {"\u0131nfo.png", "INFO.png", true},  // dotless i
        {"\u0130nfo.png", "info.png", true},  // dotted I
        {"\u212Aey.png", "key.png", true},    // the Kelvin sign
        {"\u017Fun.png", "SUN.png", true},    // long s
        {"stra\u00DFe.png", "STRA\u1E9EE.png", true},
        {"\u043F\u0440\u0438\u0432\u0435\u0442.png", "\u041F\u0420\u0418\u0412\u0415\u0422.png", true},  // Cyrillic
        {"\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2.png", "\u03A3\u039F\u03A6\u038A\u0391\u03A3.png", true},  // Greek, final sigma
        {"\u0561\u0580\u0561.png", "\u0531\u0550\u0531.png", true},  // Armenian
        {"\u10D0\u10D1.png", "\u1C90\u1C91.png", true},               // Georgian
        {"\uAB70\uAB71.png", "\u13A0\u13A1.png", true},               // Cherokee
        {"\U00010428.png", "\U00010400.png", true},                    // Deseret, past the basic plane
        {"\uFF41.png", "\uFF21.png", true},                            // full-width
        {"a.png", "b.png", false},
        {"e1.png", "e10.png", false},
        {"caf\u00E9.png", "caf\u00E8.png", false},
        {"\u043F\u0440\u0438\u0432\u0435\u0442.png", "\u043F\u0440\u0438\u043C\u0435\u0440.png", false},
        {"\u0430\u0431.png", "\u0431\u0430.png", false},
        {"\u03B1\u03B2\u03B3.png", "\u03B4\u03B5\u03B6.png", false},
        {"\u03C3.png", "\u03C4.png", false},
        {"\u0561.png", "\u0562.png", false},
        {"\U00010428.png", "\U00010429.png", false},
        {"\uACE0\uC591\uC774.png", "\uAC15\uC544\uC9C0.png", false},  // Hangul has no case
        {"\uAC00.png", "\uAC01.png", false},
        {"\u5716.png", "\u56FE.png", false},
        {"\u30A2.png", "\u30A4.png", false},
    };
    const IFileIdentity& platform = InstalledFileIdentity();
    for (const IFileIdentity* identity : {&platform, &PortableFileIdentity()}) {
        InstallFileIdentity(*identity);
        for (const auto& c : cases) {
            EXPECT_EQ(WrittenFiles::NameKey(c.a) == WrittenFiles::NameKey(c.b), c.same)
                << c.a << " | " << c.b << (identity == &platform ? "" : ", by the portable default");
        }
    }
    InstallFileIdentity(platform);
    // Windows drops trailing dots and blanks from a name it is given.
    EXPECT_EQ(WrittenFiles::NameKey("a.png. .") == WrittenFiles::NameKey("a.png"), WindowsPaths);
}

// A run of writes names each file once, by the path first written, in order: one file through a folder
// link or "." is one file, a link standing at a name is replaced by the write (another file), names that
// differ only in letter case are one file where the system folds case. The answers are the same whether
// the system's numbers for folders can be read (the platform's identity) or not (the portable default,
// which compares every write with every other).
TEST(WrittenFilesTest, EachFileIsNamedOnceByThePathFirstWritten) {
    const struct {
        const char* name;
        std::vector<const char*> writes;  // paths in the scratch folder; "link" is a link to "real"
        std::vector<const char*> named;
        bool links;  // the case needs links (made elsewhere than Windows)
    } cases[] = {
        {"distinct files", {"real/a.png", "real/b.png", "real/c.png"}, {"real/a.png", "real/b.png", "real/c.png"}, false},
        {"one file twice", {"real/a.png", "real/a.png"}, {"real/a.png"}, false},
        {"one file written again after another", {"real/a.png", "real/a.png", "real/b.png", "real/a.png"},
         {"real/a.png", "real/b.png"}, false},
        {"through \".\"", {"real/a.png", "real/./a.png"}, {"real/a.png"}, false},
        {"through a folder link", {"real/a.png", "real/b.png", "link/a.png", "link/b.png", "real/c.png"},
         {"real/a.png", "real/b.png", "real/c.png"}, true},
        {"through a folder link first", {"link/a.png", "real/a.png"}, {"link/a.png"}, true},
        {"a link at the name", {"real/a.png", "real/l.png"}, {"real/a.png", "real/l.png"}, true},
        {"in other letter case", {"real/A.png", "real/a.png"},
         WindowsPaths ? std::vector<const char*>{"real/A.png"} : std::vector<const char*>{"real/A.png", "real/a.png"}, false},
        {"in other scripts", {"real/\u043F\u0440\u0438\u0432\u0435\u0442.png", "real/\u043F\u0440\u0438\u043C\u0435\u0440.png",
                              "real/\u03B1\u03B2.png", "real/\u03B3\u03B4.png", "real/\uAC00.png", "real/\uAC01.png"},
         {"real/\u043F\u0440\u0438\u0432\u0435\u0442.png", "real/\u043F\u0440\u0438\u043C\u0435\u0440.png",
          "real/\u03B1\u03B2.png", "real/\u03B3\u03B4.png", "real/\uAC00.png", "real/\uAC01.png"}, false},
        {"in other scripts and letter case",
         {"real/\u041F\u0440\u0438\u0432\u0435\u0442.png", "real/\u043F\u0440\u0438\u0432\u0435\u0442.png",
          "real/\u0391\u03B2.png", "real/\u03B1\u0392.png"},
         WindowsPaths ? std::vector<const char*>{"real/\u041F\u0440\u0438\u0432\u0435\u0442.png", "real/\u0391\u03B2.png"}
                      : std::vector<const char*>{"real/\u041F\u0440\u0438\u0432\u0435\u0442.png",
                                                 "real/\u043F\u0440\u0438\u0432\u0435\u0442.png", "real/\u0391\u03B2.png",
                                                 "real/\u03B1\u0392.png"},
         false},
    };
    const IFileIdentity& platform = InstalledFileIdentity();
    for (const IFileIdentity* identity : {&platform, &PortableFileIdentity()}) {
        InstallFileIdentity(*identity);
        for (const auto& c : cases) {
            if (c.links && WindowsPaths) continue;
            SCOPED_TRACE(std::string(c.name) + (identity == &platform ? "" : ", by the portable default"));
            ScratchFolder scratch;
            fs::create_directories(scratch / "real");
            if (c.links) {
                fs::create_directory_symlink(scratch / "real", scratch / "link");
                fs::create_symlink("a.png", scratch / "real" / "l.png");
            }
            WrittenFiles written;
            for (const char* path : c.writes) {
                const std::string full = PathText(scratch.Path()) + "/" + path;
                AtomicFile::Write(DocumentFiles::PathOf(full), Bytes("picture"));
                written.Wrote(full);
            }
            std::vector<std::string> expected;
            for (const char* path : c.named) expected.push_back(PathText(scratch.Path()) + "/" + path);
            EXPECT_EQ(written.Paths(), expected);
        }
    }
    InstallFileIdentity(platform);
}

}  // namespace
}  // namespace ormolite
