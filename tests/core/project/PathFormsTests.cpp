#include "core/project/PathForms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;

// The full forms as text, by Windows' rules: which form a path is written in, its full form (the root
// of every device form is "\\.\", so ".." climbs out of a drive written after it) and its plain
// spelling.
TEST(PathFormsTest, FullFormsAreMadeByWindowsRules) {
    const struct {
        const char* path;
        bool verbatim;
        std::optional<std::string> full;  // FullForm
        std::string plain;
    } cases[] = {
        {R"(\\?\Z:\d\b.orml)", true, std::nullopt, R"(Z:\d\b.orml)"},
        {R"(\\?\Z:\d\..\b.orml. )", true, std::nullopt, R"(Z:\d\..\b.orml. )"},  // as written
        {R"(\\.\Z:\d\b.orml)", false, R"(\\.\Z:\d\b.orml)", R"(Z:\d\b.orml)"},
        {R"(\\.\z:\d\.\e\..\b.orml)", false, R"(\\.\z:\d\b.orml)", R"(z:\d\.\e\..\b.orml)"},
        {R"(\\.\Z:\..\b.orml)", false, R"(\\.\b.orml)", R"(Z:\..\b.orml)"},  // the drive is a name below "\\.\"
        {R"(\\.\Z:\tmp\..\..\tmp\d\x.png)", false, R"(\\.\tmp\d\x.png)", R"(Z:\tmp\..\..\tmp\d\x.png)"},
        {R"(\\.\Z:/d//b.orml)", false, R"(\\.\Z:\d\b.orml)", "Z:/d//b.orml"},
        {"//?/Z:/d/../b.orml", false, R"(\\?\Z:\b.orml)", "Z:/d/../b.orml"},  // not as written: "/"
        {R"(\\.\Z:\)", false, R"(\\.\Z:\)", R"(Z:\)"},
        {R"(\\.\C:\x.orml.)", false, R"(\\.\C:\x.orml)", R"(C:\x.orml.)"},
        {R"(\\.\C:\d.\x.orml . .)", false, R"(\\.\C:\d\x.orml)", R"(C:\d.\x.orml . .)"},
        {R"(C:\d \e..\x.orml. )", false, R"(C:\d \e.\x.orml)", R"(C:\d \e..\x.orml. )"},
        {R"(C:\d\..\..\x.orml)", false, R"(C:\x.orml)", R"(C:\d\..\..\x.orml)"},
        {R"(\\?\UNC\server\share\b.orml)", true, std::nullopt, R"(\\server\share\b.orml)"},
        {R"(\\?\unc\server\share\b.orml)", true, std::nullopt, R"(\\server\share\b.orml)"},
        {R"(\\.\UNC\server\share\d\..\b.orml)", false, R"(\\.\UNC\server\share\b.orml)", R"(\\server\share\d\..\b.orml)"},
        {R"(\\.\UNC\server\share\..\..\b.orml)", false, R"(\\.\UNC\b.orml)", R"(\\server\share\..\..\b.orml)"},
        {R"(\\server\share\d\..\..\b.orml)", false, R"(\\server\share\b.orml)", R"(\\server\share\d\..\..\b.orml)"},
        {"//server/share/d/./b.orml", false, R"(\\server\share\d\b.orml)", "//server/share/d/./b.orml"},
        {R"(\\?\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\b.orml)", true, std::nullopt,
         R"(\\?\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\b.orml)"},
        {R"(\\.\pipe\ormolite)", false, R"(\\.\pipe\ormolite)", R"(\\.\pipe\ormolite)"},
        {R"(\\.\Z:)", false, R"(\\.\Z:)", R"(\\.\Z:)"},  // the volume itself
        {R"(\\server)", false, std::nullopt, R"(\\server)"},
        {"d/b.orml", false, std::nullopt, "d/b.orml"},
        {"/tmp/b.orml", false, std::nullopt, "/tmp/b.orml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathForms::IsVerbatim(c.path), c.verbatim);
        EXPECT_EQ(PathForms::FullForm(c.path), c.full);
        EXPECT_EQ(PathForms::Plain(c.path), c.plain);
    }
}

// On Windows a path in a form MinGW's library does not know is made full as Windows makes it (the
// library made "\\?\Z:\x" into "Z:\?\Z:\x" and "\\server\share\x" into "Z:\server\share\x"); elsewhere
// such text is a file name like any other.
TEST(PathFormsTest, APathInAFormTheLibraryDoesNotKnowIsMadeFullAsWindowsDoes) {
    const bool windows = fs::path::preferred_separator == '\\';
    for (const auto& [given, full] : {std::pair<const char*, const char*>{R"(\\?\Z:\d\..\b.orml)", R"(\\?\Z:\d\..\b.orml)"},
                                      {R"(\\.\Z:\d\..\b.orml)", R"(\\.\Z:\b.orml)"},
                                      {R"(\\server\share\d\..\b.orml)", R"(\\server\share\b.orml)"},
                                      {R"(\\.\pipe\ormolite)", R"(\\.\pipe\ormolite)"}}) {
        SCOPED_TRACE(given);
        const fs::path path = DocumentFiles::PathOf(given);
        std::error_code error;
        const fs::path absolute = PathForms::Absolute(path, error);
        EXPECT_FALSE(error);
        EXPECT_EQ(PathText(absolute), windows ? std::string(full) : PathText(fs::current_path() / path));
        if (windows) {
            EXPECT_EQ(PathText(DocumentFiles::Target(path)), full);
        }
    }
    // One write target with its plain spelling.
    if (windows) {
        EXPECT_TRUE(DocumentFiles::SameTarget(R"(\\?\Z:\d\b.orml)", "z:/d/B.orml"));
        EXPECT_TRUE(DocumentFiles::SameTarget(R"(\\.\Z:\d\..\b.orml)", R"(Z:\b.orml)"));
        EXPECT_TRUE(DocumentFiles::SameTarget(R"(\\.\Z:\b.orml. )", R"(Z:\b.orml)"));
        EXPECT_FALSE(DocumentFiles::SameTarget(R"(\\?\Z:\b.orml.)", R"(Z:\b.orml)"));
        EXPECT_FALSE(DocumentFiles::SameTarget(R"(\\.\Z:\tmp\..\..\b.orml)", R"(Z:\b.orml)"));
        EXPECT_TRUE(DocumentFiles::SameTarget(R"(\\?\UNC\server\share\b.orml)", R"(\\server\share\b.orml)"));
        EXPECT_TRUE(DocumentFiles::SameTarget(R"(\\.\UNC\server\share\b.orml)", "//server/share/d/../b.orml"));
        EXPECT_FALSE(DocumentFiles::SameTarget(R"(\\?\Z:\d\b.orml)", R"(Z:\b.orml)"));
        EXPECT_FALSE(DocumentFiles::SameTarget(R"(\\server\share\b.orml)", R"(Z:\server\share\b.orml)"));
    }
}

}  // namespace
}  // namespace ormolite
