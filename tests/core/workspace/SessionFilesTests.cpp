// Documents in and out of a session by kind: which kind a path names, and refusals that leave nothing on disk.
#include "core/workspace/SessionFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/workspace/BasicEditorServices.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FaultyFiles.h"
#include "tests/core/project/PackageFixtures.h"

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
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Save(session, open, cut); }), "'path' cannot contain a NUL character.");
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Open(session, cut); }), "'path' cannot contain a NUL character.");
    EXPECT_EQ(RefusalOf([&] { SessionFiles::Save(session, open, (folder / "made" / "x.png").string()); }),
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

// A PNG export goes into the file as it is encoded, whether the document renders by parts (one layer)
// or is flattened first (a clipped layer over it): the file holds the in-memory writer's bytes of the
// flattened picture. A disk that fills anywhere in it (the header, the pixel data, the length filled in
// at the end, the last chunk, the closing) or refuses the file fails the export with its reason and
// leaves the old file as it was and nothing beside it.
TEST(SessionFilesTest, PngExportsGoIntoTheFileAsMadeAndAFailedOneLeavesTheOldFile) {
    testing::LiveBufferCheck live;
    BasicEditorServices services;
    // Translucent, and 1.4 MB of rows: two compressed slices.
    const CanvasDocumentPtr single = SessionFiles::FromImage(testing::PatternImage(700, 500, 3, -1).Detach(), "P");
    ImageLayer clipped;
    clipped.Name = "Over";
    clipped.Image = testing::Filled(700, 500, 100, 10, 10, 128).Detach();
    clipped.Transform = single->Layers[0]->Transform;
    clipped.MaskSourceId = single->Layers[0]->Id;
    CanvasDocument twoLayers = *single;
    twoLayers.Layers =
        EquatableList<ImageLayerPtr>({single->Layers[0], std::make_shared<const ImageLayer>(std::move(clipped))});

    testing::ScratchFolder scratch;
    const std::filesystem::path target = scratch / "old.png";
    const std::vector<uint8_t> old = testing::Bytes("the old picture");
    using Fault = testing::FaultyFiles::Fault;
    for (const CanvasDocument* document : {single.get(), static_cast<const CanvasDocument*>(&twoLayers)}) {
        SCOPED_TRACE(std::to_string(document->Layers.Count()) + " layers");
        const std::vector<uint8_t> expected = Png::Encode(*SessionFiles::Flatten(*document));
        const uint64_t size = expected.size();
        testing::FaultyFiles files;
        EXPECT_EQ(SessionFiles::Export(services, *document, target.string(), 1, files), std::optional<size_t>(size));
        EXPECT_EQ(testing::ReadBytes(target), expected);

        struct Case {
            Fault Kind;
            uint64_t Budget;
        };
        // The output counts the 4 bytes of the IDAT length, written again once known, among its bytes.
        const Case cases[] = {{Fault::Create, 0},        {Fault::Write, 0},         {Fault::Write, 30},
                              {Fault::Write, 200},       {Fault::Write, size / 2},  {Fault::Write, size - 16 + 2},
                              {Fault::Write, size},      {Fault::Close, 0}};
        // The flattened document takes the same way into the file: one failure is enough for it.
        for (const Case& c : document == single.get() ? std::span<const Case>(cases) : std::span<const Case>()) {
            SCOPED_TRACE(c.Budget);
            testing::WriteBytes(target, old);
            files.fault = c.Kind;
            files.writeBudget = c.Budget;
            EXPECT_ANY_THROW(SessionFiles::Export(services, *document, target.string(), 1, files));
            EXPECT_EQ(testing::ReadBytes(target), old);
            EXPECT_EQ(scratch.Names(), std::vector<std::string>{"old.png"});
        }
        testing::WriteBytes(target, old);
        files.fault = Fault::Write;
        files.writeBudget = size / 2;
        auto fails = [&] { SessionFiles::Export(services, *document, target.string(), 1, files); };
        EXPECT_EQ(testing::ExpectThrow<IoError>(fails).Message(), "The file could not be written (No space left on device).");
        EXPECT_EQ(testing::ReadBytes(target), old);
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"old.png"});
    }
    // The test holds the two layers' buffers.
    twoLayers.Layers[1]->Image->Release();
    single->Layers[0]->Image->Release();
}

// Headers only, with sizes past what a document may hold: the PNG's single IDAT would inflate to
// nothing, the PSD has no sections after its header. Neither may cost more than its header to refuse.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto u32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
    };
    auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        u32(uint32_t(data.size()));
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        u32(0);  // the reader does not check CRCs
    };
    std::vector<uint8_t> ihdr;
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(uint8_t(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

std::vector<uint8_t> PsdHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> psd{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    for (const uint32_t v : {height, width})
        for (int shift = 24; shift >= 0; shift -= 8) psd.push_back(uint8_t(v >> shift));
    psd.insert(psd.end(), {0, 8, 0, 3});
    psd.insert(psd.end(), 12, 0);  // empty colour mode data, resources, layers
    return psd;
}

TEST(SessionFilesTest, ImagesPastTheDocumentLimitsAreRefusedAtOpenBeforeTheirPixels) {
    const fs::path folder = fs::temp_directory_path() / "ormolite-session-files-large";
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Case {
        const char* File;
        std::vector<uint8_t> Bytes;
        const char* Detail;
    };
    const Case cases[] = {
        {"wide.png", PngHeaderOnly(30'001, 1), "30001\u00D71 past 100000000 pixels"},
        {"tall.png", PngHeaderOnly(1, 30'001), "1\u00D730001 past 100000000 pixels"},
        {"area.png", PngHeaderOnly(20'000, 20'000), "20000\u00D720000 past 100000000 pixels"},
        {"wide.psd", PsdHeaderOnly(30'001, 1), "the PSD is larger than 30000 pixels a side"},
        {"area.psb", PsdHeaderOnly(10'001, 10'000), "the PSD is larger than 30000 pixels a side"},
    };
    testing::LiveBufferCheck live;
    BasicEditorServices services;
    EditorSession session(services, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const fs::path file = folder / c.File;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.Bytes.data()), std::streamsize(c.Bytes.size()));
        const int64_t bytesBefore = PixelBuffer::LiveBytes();
        try {
            SessionFiles::Open(session, file.string());
            ADD_FAILURE() << "opened";
        } catch (const ProjectException& error) {
            EXPECT_EQ(error.Kind(), ProjectErrorKind::TooLarge);
            EXPECT_NE(error.Message().find(c.Detail), std::string::npos) << error.Message();
        }
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytesBefore);
        EXPECT_TRUE(session.Documents().empty());
    }
    fs::remove_all(folder);
}

// What a save leaves a document reading, by the host's rule: a PSD that could not carry everything (a Grain
// adjustment) reads saved in the headless server, whose answer lists what was left out, and unsaved in the
// window, where a document of that file, even the very same one, no longer reads saved either; a save that
// carried everything reads saved under both. What was not carried is kept on the document either way.
TEST(SessionFilesTest, ALossyPsdSaveReadsAsTheHostsRuleSays) {
    using Rule = EditorSession::LossySave;
    struct Case {
        Rule rule;
        bool grain;
        bool saved;
    };
    const Case cases[] = {
        {Rule::ReadsSaved, false, true},
        {Rule::ReadsSaved, true, true},
        {Rule::ReadsUnsaved, false, true},
        {Rule::ReadsUnsaved, true, false},
    };
    const fs::path folder = fs::temp_directory_path() / ("ormolite-session-lossy-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const std::string path = (folder / "P.psd").string();
    BasicEditorServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule == Rule::ReadsSaved ? "headless" : "window") + (c.grain ? ", grain" : ""));
        EditorSession session(services, true, c.rule);
        CanvasDocumentPtr document = SessionFiles::FromImage(testing::Filled(4, 3, 200, 10, 10, 255).Detach(), "Base");
        if (c.grain) {
            ImageLayer grain;
            grain.Name = "Grain";
            grain.Adjustment = LayerAdjustment(AdjustmentKind::Grain);
            std::vector<ImageLayerPtr> layers(document->Layers.begin(), document->Layers.end());
            layers.push_back(std::make_shared<const ImageLayer>(std::move(grain)));
            document = std::make_shared<const CanvasDocument>(document->WithLayers(EquatableList<ImageLayerPtr>(layers)));
        }
        const EditorSession::OpenPtr open = session.Add(document, "P", std::nullopt);
        // Another entry of the same document, opened from that file; each entry gives back a reference.
        for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get())) buffer->Retain();
        const EditorSession::OpenPtr twin = session.Add(document, "Twin", path);
        twin->History->MarkSaved();
        open->History->MarkUnsaved();
        const PsdNotes notes = SessionFiles::Save(session, *open, path);
        EXPECT_EQ(notes.Count(PsdNote::GrainDropped), c.grain ? 1 : 0);
        EXPECT_EQ(open->NotCarried, notes);
        EXPECT_EQ(open->Path, path);
        EXPECT_EQ(open->History->IsModified(), !c.saved);
        EXPECT_EQ(twin->History->IsModified(), !c.saved);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace ormolite
