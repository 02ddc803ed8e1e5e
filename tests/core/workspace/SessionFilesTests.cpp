// Documents in and out of a session by kind: which kind a path names, and refusals that leave nothing on disk.
#include "core/workspace/SessionFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/workspace/BasicEditorServices.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using testing::RefusalOf;

TEST(SessionFilesTest, TheExtensionNamesTheKindWhateverItsCase) {
    using Kind = SessionFiles::Kind;
    using Picture = SessionFiles::Picture;
    struct Case {
        const char* Path;
        Kind Opened;
        std::optional<Kind> Saved;
        std::optional<Picture> Exported;
    };
    const Case cases[] = {
        {"a/b.orml", Kind::Project, Kind::Project, std::nullopt},
        {"B.PSD", Kind::Psd, Kind::Psd, std::nullopt},
        {"c.psb", Kind::Psb, std::nullopt, std::nullopt},
        {"d.png", Kind::Image, std::nullopt, Picture::Png},
        {"e.JPG", Kind::Image, std::nullopt, Picture::Jpeg},
        {"f.jpeg", Kind::Image, std::nullopt, Picture::Jpeg},
        {"g.webp", Kind::Image, std::nullopt, std::nullopt},
        {"no-extension", Kind::Image, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionFiles::KindOf(c.Path), c.Opened) << c.Path;
        EXPECT_EQ(SessionFiles::SavedKind(c.Path), c.Saved) << c.Path;
        EXPECT_EQ(SessionFiles::ExportedPicture(c.Path), c.Exported) << c.Path;
    }
}

TEST(SessionFilesTest, RefusedPathsLeaveNothingBehind) {
    const fs::path folder = fs::temp_directory_path() / "ormolite-session-files";
    fs::remove_all(folder);
    BasicEditorServices services;
    EditorSession session(services, true);
    EditorSession::Open& open = *session.Add(SessionFiles::FromImage(testing::Filled(3, 2, 1, 2, 3, 255).Detach(), "P"),
                                             "P", std::nullopt);
    const std::string cut = (folder / "made" / "notes.txt").string() + std::string(1, '\0') + ".orml";
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Save(open, cut); }), "'path' cannot contain a NUL character.");
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Open(session, cut); }), "'path' cannot contain a NUL character.");
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Save(open, (folder / "made" / "x.png").string()); }),
              "A document is saved as .psd or .orml.");
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Export(services, *open.Document, (folder / "made" / "x.psd").string(), 1); }),
              "A picture is exported as .png, .jpg or .jpeg.");
    EXPECT_EQ(SessionFiles::Export(services, *open.Document, (folder / "made" / "x.jpg").string(), 1), std::nullopt);
    const std::string missing = (folder / "missing.png").string();
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Open(session, missing); }), "No file at " + missing + ".");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(open.Path);
    EXPECT_EQ(session.Documents().size(), 1u);
}

}  // namespace
}  // namespace ormolite
