/*
 * Checks ProjectStore, which saves a snapshot as a ZIP package and loads one from a ZIP or from a
 * folder with the same entries: manifest.json plus PNG files under images/ named after layer ids.
 * A save must either replace the target whole or leave the old bytes and no temporary file. It
 * must refuse an oversized manifest or pixel total before encoding. Loading must report each
 * problem as a ProjectException of a fixed kind and message, keep folder entries from leading
 * outside the package, and ignore entries the manifest does not name. Helpers build PNG and ZIP
 * bytes by hand so single fields can be damaged.
 */
#include "core/project/ProjectStore.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <array>
#include <cstdio>
#include <functional>

#include "core/base/Errors.h"
#include "core/project/ManifestValidator.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/project/ProjectMapping.h"
#include "tests/TestSupport.h"
#include "tests/core/project/FaultyFiles.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace testing;

// Entry paths inside a package: the validator's file names under images/.
std::string ImageEntry(const Guid& id) { return "images/" + ManifestValidator::ImageFileName(id); }
std::string MaskEntry(const Guid& id) { return "images/" + ManifestValidator::MaskFileName(id); }

// Runs a shell command and returns what it printed; none when the tool is not there.
std::optional<std::string> RunCommand(const std::string& command, int* status = nullptr) {
    // Standard error is merged into the captured text, so messages from the command show up in
    // test failures.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    // pclose gives the command's wait status, which callers compare with 0 for success.
    int code = pclose(pipe);
    if (status) *status = code;
    return out;
}

// Asks the shell whether unzip is on the path; the checks that use it are skipped otherwise.
bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

// Kind, message and version are all compared, so an error with the right message but the wrong
// kind or version still fails.
void ExpectProjectError(const std::function<void()>& call, const ProjectException& expected) {
    auto error = ExpectThrow<ProjectException>(call);
    EXPECT_EQ(error.Kind(), expected.Kind());
    EXPECT_EQ(error.Message(), expected.Message());
    EXPECT_EQ(error.Version(), expected.Version());
}

// ---- PNG files made by hand ---------------------------------------------------------------------

void PutChunk(std::vector<uint8_t>& png, const char* type, std::span<const uint8_t> data) {
    // Writes v most significant byte first, as PNG stores lengths and CRCs.
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
    };
    // A chunk is the length of its data, then its type, its data and a CRC-32 over type and data.
    // That is why start is taken after the length.
    be32(uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(Png::Crc32({png.data() + start, png.size() - start}));
}

// An 8-bit PNG of the colour type with every sample `value`; no image data at all when `withData` is
// false (then only the header can be read).
std::vector<uint8_t> HandPng(uint32_t width, uint32_t height, uint8_t colourType, int channels, bool withData = true) {
    // The eight-byte PNG signature.
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    // IHDR data: width and height big-endian, then bit depth 8, the colour type, and zero for the
    // compression, filter and interlace methods.
    std::vector<uint8_t> ihdr = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                                 uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height),
                                 8, colourType, 0, 0, 0};
    PutChunk(png, "IHDR", ihdr);
    if (withData) {
        // Each row is one filter byte plus width × channels samples, all starting at 200. Example:
        // 4 × 3 RGB gives 3 rows of 1 + 12 = 13 bytes, 39 in all.
        std::vector<uint8_t> raw(size_t(height) * (1 + size_t(width) * channels), 200);
        // Each row's first byte becomes filter type 0, so the samples are stored as they are.
        for (uint32_t y = 0; y < height; ++y) raw[size_t(y) * (1 + size_t(width) * channels)] = 0;
        // compressBound is a size compress2 cannot exceed; size is then cut to what was actually
        // written.
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
        packed.resize(size);
        PutChunk(png, "IDAT", packed);
    }
    PutChunk(png, "IEND", {});
    return png;
}

// The same PNG with its zlib header made invalid, so inflating it is a data error.
std::vector<uint8_t> WithDamagedZlib(std::vector<uint8_t> png) {
    // Walks chunks from just past the signature. Each chunk takes 12 bytes of length, type and
    // CRC, plus its data.
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) | png[at + 3];
        // Bytes 4 to 8 of a chunk hold its type.
        if (std::equal(png.begin() + long(at) + 4, png.begin() + long(at) + 8, "IDAT")) {
            png[at + 8] ^= 0x01;  // CMF: the header check (CMF * 256 + FLG) % 31 fails
            return png;
        }
        at += 12 + length;
    }
    // Reached only when the PNG has no IDAT, as HandPng makes with withData false.
    ADD_FAILURE() << "no IDAT";
    return png;
}

// ---- small packages -----------------------------------------------------------------------------

// Three pixel layers, the second with a mask, as package entries (manifest first).
struct SmallPackage {
    OwnedBuffers Owned;
    CanvasDocumentPtr Document;
    std::vector<Guid> Ids;
    PackageEntries Entries;

    // Builds three 4 × 3 layers with pattern values 0, 10 and 20; only the middle one gets a grey
    // mask.
    SmallPackage() {
        std::vector<ImageLayerPtr> layers;
        for (uint8_t i = 0; i < 3; ++i) {
            ImageLayer layer = ImageLayer{}.WithName("Layer " + std::to_string(i)).WithTransform({{0, 0}, {4, 3}})
                                   .WithImage(Owned.Keep(Pattern(4, 3, uint8_t(10 * i))));
            if (i == 1) layer.Mask = LayerMask{}.WithCoverage(Owned.Keep(GreyMask(4, 3)));
            Ids.push_back(layer.Id);
            layers.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
        }
        CanvasDocument document;
        document.Width = 4;
        document.Height = 3;
        document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        Document = std::make_shared<const CanvasDocument>(document);
        // The manifest entry comes first, with the first layer active and version 7. Then come
        // each layer's image and, when it has one, its mask.
        Entries.push_back({"manifest.json", Bytes(ProjectMapping::ToSnapshot(document, Ids[0], 7).Manifest.ToJson())});
        for (const ImageLayerPtr& layer : document.Layers) {
            Entries.push_back({ImageEntry(layer->Id), Png::Encode(*layer->Image)});
            if (layer->Mask) Entries.push_back({MaskEntry(layer->Id), Png::EncodeMask(*layer->Mask->Coverage)});
        }
    }

    // Returns a reference so a case can replace an entry's bytes in place; an unknown name throws.
    std::vector<uint8_t>& Entry(const std::string& name) {
        for (auto& [entryName, bytes] : Entries)
            if (entryName == name) return bytes;
        throw std::runtime_error("no entry " + name);
    }
    // Removes every entry of that name; an unknown name removes nothing.
    void Remove(const std::string& name) {
        std::erase_if(Entries, [&](const auto& entry) { return entry.first == name; });
    }
};

enum class Container { Zip, Folder };

// The ZIP goes to package.orml and the folder to package, both inside scratch and both holding the
// same entries.
fs::path WritePackage(const ScratchFolder& scratch, const PackageEntries& entries, Container container) {
    fs::path path = scratch / (container == Container::Zip ? "package.orml" : "package");
    if (container == Container::Zip)
        WriteZip(path, entries);
    else
        WriteFolder(path, entries);
    return path;
}

// ---- saving and opening -------------------------------------------------------------------------

TEST(ProjectStoreTests, EveryLayerKindComesBackFromAZipAndFromItsUnpackedFolder) {
    LiveBufferCheck live;
    OwnedBuffers owned;
    EveryKind kinds = EveryKindDocument(owned);
    ScratchFolder scratch;
    const fs::path file = scratch / "poster.orml";
    // Saved with the live text layer active and version 7.
    ProjectStore::Save(ProjectMapping::ToSnapshot(*kinds.Document, kinds.LiveText, 7), file);
    // Only the target exists after saving, so no temporary file was left behind.
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"poster.orml"});

    ProjectSnapshot loaded = ProjectStore::Load(file);
    EXPECT_EQ(loaded.Manifest.ActiveLayerId, kinds.LiveText);
    ExpectSameDocument(*kinds.Document, *ProjectMapping::ToDocument(loaded));
    ReleaseLoaded(loaded);

    // Everything above has already run; only the checks that need the external unzip tool are
    // skipped when it is missing.
    if (!HaveUnzip()) GTEST_SKIP() << "the unzip tool is not installed";
    int status = 0;
    std::string listing = RunCommand("unzip -l '" + file.string() + "'", &status).value_or("");
    EXPECT_EQ(status, 0) << listing;
    std::vector<std::string> expected = {"manifest.json"};
    for (const ImageLayerPtr& layer : kinds.Document->Layers) {
        if (layer->Image) expected.push_back(ImageEntry(layer->Id));
        if (layer->Mask) expected.push_back(MaskEntry(layer->Id));
    }
    for (const std::string& name : expected) EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    // unzip -l ends its listing with the entry count followed by "files"; matching that count
    // shows there are no extra entries.
    EXPECT_NE(listing.find(std::to_string(expected.size()) + " files"), std::string::npos) << listing;
    std::string test = RunCommand("unzip -t '" + file.string() + "'", &status).value_or("");
    EXPECT_EQ(status, 0) << test;
    // unzip -t checks every entry against its CRC and prints this phrase when all of them match.
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

    const fs::path folder = scratch / "unpacked";
    // The archive is unpacked into a folder, and loading that folder must give the same document,
    // so both containers read alike.
    ASSERT_EQ(std::system(("unzip -q '" + file.string() + "' -d '" + folder.string() + "'").c_str()), 0);
    ProjectSnapshot fromFolder = ProjectStore::Load(folder);
    ExpectSameDocument(*kinds.Document, *ProjectMapping::ToDocument(fromFolder));
    ReleaseLoaded(fromFolder);
}

TEST(ProjectStoreTests, SavingReplacesTheTargetAndLeavesNothingElse) {
    LiveBufferCheck live;
    SmallPackage small;
    ScratchFolder scratch;
    const fs::path file = scratch / "poster.orml";
    // The target already exists with other content, and Save must replace it rather than fail.
    WriteBytes(file, Bytes("old content"));
    ProjectStore::Save(ProjectMapping::ToSnapshot(*small.Document, std::nullopt, 7), file);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"poster.orml"});
    ProjectSnapshot loaded = ProjectStore::Load(file);
    EXPECT_EQ(loaded.Manifest.ActiveLayerId, std::nullopt);
    ExpectSameDocument(*small.Document, *ProjectMapping::ToDocument(loaded));
    ReleaseLoaded(loaded);
}

TEST(ProjectStoreTests, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    // Each case changes the snapshot or injects one file fault. budget goes to
    // FaultyFiles::writeBudget: 0 for a write that fails at once, 1000 for one that fails midway.
    // createsTemporary says whether the failure comes after the temporary file exists.
    struct Case {
        const char* name;
        std::function<ProjectSnapshot(const ProjectSnapshot&)> snapshot;
        FaultyFiles::Fault fault;
        uint64_t budget;
        bool createsTemporary;
        std::function<void(const std::function<void()>&)> expect;
    };
    auto same = [](const ProjectSnapshot& s) { return s; };
    auto io = [](const std::function<void()>& call) { ExpectThrow<IoError>(call); };
    // The first three cases fail before any file is made: a failed validation, a missing image,
    // and a name ToJson cannot encode. The rest fail while creating, writing, closing or
    // replacing.
    const std::vector<Case> cases = {
        {"validation",
         [](const ProjectSnapshot& s) {
             auto layers = s.Manifest.Layers.Vector();
             // A blank name, which validation refuses.
             layers[0].Name = "  ";
             return s.WithManifest(s.Manifest.WithLayers(EquatableList<ProjectLayerRecord>(layers)));
         },
         FaultyFiles::Fault::None, 0, false,
         [](const std::function<void()>& call) { EXPECT_EQ(ExpectThrow<ProjectException>(call).Kind(), ProjectErrorKind::Invalid); }},
        {"image not given",
         [](const ProjectSnapshot& s) { return s.WithImages(ProjectSnapshot::EmptyMap()); },
         FaultyFiles::Fault::None, 0, false,
         [](const std::function<void()>& call) {
             auto error = ExpectThrow<ProjectException>(call);
             EXPECT_EQ(error.Kind(), ProjectErrorKind::MissingImage);
             EXPECT_NE(error.Message().find(" declares a image but none was given"), std::string::npos) << error.Message();
         }},
        {"manifest not encodable",
         [](const ProjectSnapshot& s) {
             auto layers = s.Manifest.Layers.Vector();
             // 0xFF is never valid in UTF-8, so ToJson throws ArgumentError.
             layers[0].Name = "bad \xFF text";
             return s.WithManifest(s.Manifest.WithLayers(EquatableList<ProjectLayerRecord>(layers)));
         },
         FaultyFiles::Fault::None, 0, false, [](const std::function<void()>& call) { ExpectThrow<ArgumentError>(call); }},
        {"read-only folder", same, FaultyFiles::Fault::Create, 0, false,
         [](const std::function<void()>& call) { ExpectThrow<AccessDeniedError>(call); }},
        {"disk full at once", same, FaultyFiles::Fault::Write, 0, true, io},
        {"disk full midway", same, FaultyFiles::Fault::Write, 1000, true, io},
        {"disk full at the last flush", same, FaultyFiles::Fault::Close, 0, true, io},
        {"target cannot be replaced", same, FaultyFiles::Fault::Replace, 0, true, io},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBufferCheck live;
        SmallPackage small;
        ScratchFolder scratch;
        const fs::path file = scratch / "poster.orml";
        WriteBytes(file, Bytes("old content"));
        FaultyFiles files;
        files.fault = c.fault;
        files.writeBudget = c.budget;
        ProjectSnapshot snapshot = c.snapshot(ProjectMapping::ToSnapshot(*small.Document, std::nullopt, 7));
        // Save is given the fault-injecting files object in place of the real file system.
        c.expect([&] { ProjectStore::Save(snapshot, file, files); });
        // Whatever failed, the old bytes are untouched and the scratch folder holds only the
        // target.
        EXPECT_EQ(ReadBytes(file), Bytes("old content"));
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"poster.orml"});
        ASSERT_EQ(files.created.size(), c.createsTemporary ? 1u : 0u);
        if (c.createsTemporary) {
            // The one temporary file is made in the target's own folder, given as an absolute
            // path.
            EXPECT_EQ(files.created[0].parent_path(), fs::absolute(scratch.Path()));
        }
    }
}

TEST(ProjectStoreTests, SavingIntoAMissingFolderFailsAndCreatesNothing) {
    LiveBufferCheck live;
    SmallPackage small;
    ScratchFolder scratch;
    // The parent folder does not exist; Save throws IoError rather than creating it.
    ExpectThrow<IoError>([&] { ProjectStore::Save(ProjectMapping::ToSnapshot(*small.Document, std::nullopt, 7), scratch / "missing" / "a.orml"); });
    EXPECT_TRUE(scratch.Names().empty());
}

TEST(ProjectStoreTests, SavingIntoAReadOnlyFolderFails) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no read-only permission bits; the fault-injecting test covers this";
#else
    // Folder permissions do not stop root, so the save would not fail.
    if (geteuid() == 0) GTEST_SKIP() << "runs as root, who may write into read-only folders; the fault-injecting test covers this";
#endif
    LiveBufferCheck live;
    SmallPackage small;
    ScratchFolder scratch;
    WriteBytes(scratch / "poster.orml", Bytes("old content"));
    // Read and search only: the folder can be listed, but no file can be created in it.
    fs::permissions(scratch.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    ExpectThrow<AccessDeniedError>([&] { ProjectStore::Save(ProjectMapping::ToSnapshot(*small.Document, std::nullopt, 7), scratch / "poster.orml"); });
    // Write permission comes back before the checks; without it nothing in the folder could be
    // deleted later.
    fs::permissions(scratch.Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(scratch / "poster.orml"), Bytes("old content"));
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"poster.orml"});
}

TEST(ProjectStoreTests, SaveLimits) {
    LiveBufferCheck live;
    ScratchFolder scratch;
    OwnedBuffers owned;
    // Pixel totals: an image of 10,000 x 10,000 fills the budget, so a second of 1 x 1 is refused before
    // anything is encoded (the big buffer is never touched).
    {
        // 10000 × 10000 is 100,000,000 pixels, exactly the budget. The 1 × 1 image brings the
        // total to 100,000,001, and the error names that image.
        std::vector<ImageLayerPtr> layers;
        for (int32_t side : {10000, 1})
            layers.push_back(std::make_shared<const ImageLayer>(ImageLayer{}.WithName("L").WithTransform({{0, 0}, {1, 1}})
                                                                     .WithImage(owned.Keep(PixelBuffer::Allocate(side, side)))));
        CanvasDocument document;
        document.Width = document.Height = 100;
        document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        ExpectProjectError([&] { ProjectStore::Save(ProjectMapping::ToSnapshot(document, std::nullopt, 7), scratch / "a.orml"); },
                           ProjectException::TooLarge("1\u00D71 past 100000000 pixels"));
    }
    // A manifest over 4 MiB: 300 layers with names of 16,000 bytes.
    {
        // 300 names of 16,000 bytes come to 4,800,000 bytes before any other JSON, above the
        // 4,194,304-byte limit.
        std::vector<ImageLayerPtr> layers;
        for (int i = 0; i < 300; ++i)
            layers.push_back(std::make_shared<const ImageLayer>(ImageLayer{}.WithName(std::string(16000, 'n')).WithTransform({{0, 0}, {1, 1}})));
        CanvasDocument document;
        document.Width = document.Height = 100;
        document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        ProjectSnapshot snapshot = ProjectMapping::ToSnapshot(document, std::nullopt, 7);
        const size_t bytes = snapshot.Manifest.ToJson().size();
        // Guards the test itself: with a manifest under the limit, the refusal below would prove
        // nothing.
        ASSERT_GT(bytes, ProjectStore::MaxManifestBytes);
        ExpectProjectError([&] { ProjectStore::Save(snapshot, scratch / "a.orml"); },
                           ProjectException::TooLarge("the manifest is " + std::to_string(bytes) + " bytes"));
    }
    // Neither refusal wrote a file.
    EXPECT_TRUE(scratch.Names().empty());
}

// ---- opening ------------------------------------------------------------------------------------

TEST(ProjectStoreTests, OpeningErrorsFromZipAndFolder) {
    // change edits the package entries. expected builds the exact error, or is null when only the
    // Invalid kind is checked.
    struct Case {
        const char* name;
        std::function<void(SmallPackage&)> change;
        std::function<ProjectException(SmallPackage&)> expected;
    };
    // The version and format are judged before the rest of the manifest: version 8 with a
    // non-array layers value reports the version, and a foreign format with layers "x" reports the
    // format. After that come validation, the size limit, and the image and mask entries.
    const std::vector<Case> cases = {
        {"no manifest", [](SmallPackage& p) { p.Remove("manifest.json"); },
         [](SmallPackage&) { return ProjectException::Invalid("no manifest.json"); }},
        {"version 8 with an unreadable rest",
         [](SmallPackage& p) { p.Entry("manifest.json") = Bytes(R"({"format":"com.ormolite.project","version":8,"layers":5})"); },
         [](SmallPackage&) { return ProjectException::UnsupportedVersion(8); }},
        {"version 0", [](SmallPackage& p) { p.Entry("manifest.json") = Bytes(R"({"format":"com.ormolite.project","version":0})"); },
         [](SmallPackage&) { return ProjectException::UnsupportedVersion(0); }},
        {"another format before its layers",
         [](SmallPackage& p) { p.Entry("manifest.json") = Bytes(R"({"format":"com.example","version":7,"layers":"x"})"); },
         [](SmallPackage&) { return ProjectException::Invalid("format is \"com.example\""); }},
        {"null format", [](SmallPackage& p) { p.Entry("manifest.json") = Bytes(R"({"format":null,"version":7})"); },
         [](SmallPackage&) { return ProjectException::Invalid("format is \"\""); }},
        {"the JSON null", [](SmallPackage& p) { p.Entry("manifest.json") = Bytes(" null "); },
         [](SmallPackage&) { return ProjectException::Invalid("the manifest is empty"); }},
        {"a rule broken",
         [](SmallPackage& p) {
             // Turns the first layer's name into three spaces; the quoted "Layer 0" is 9
             // characters.
             std::string text(p.Entry("manifest.json").begin(), p.Entry("manifest.json").end());
             text.replace(text.find("\"Layer 0\""), 9, "\"   \"");
             p.Entry("manifest.json") = Bytes(text);
         },
         [](SmallPackage& p) { return ProjectException::Invalid("layer " + p.Ids[0].ToString() + " has a blank name"); }},
        {"manifest over 4 MiB",
         [](SmallPackage& p) { p.Entry("manifest.json").resize(ProjectStore::MaxManifestBytes + 1, ' '); },
         [](SmallPackage&) { return ProjectException::TooLarge("manifest.json is 4194305 bytes"); }},
        {"image missing", [](SmallPackage& p) { p.Remove(ImageEntry(p.Ids[1])); },
         [](SmallPackage& p) { return ProjectException::MissingImage(ManifestValidator::ImageFileName(p.Ids[1])); }},
        {"mask missing", [](SmallPackage& p) { p.Remove(MaskEntry(p.Ids[1])); },
         [](SmallPackage& p) { return ProjectException::MissingImage(ManifestValidator::MaskFileName(p.Ids[1])); }},
        {"image not a PNG", [](SmallPackage& p) { p.Entry(ImageEntry(p.Ids[2])) = Bytes("hello, this is not a picture at all"); },
         [](SmallPackage&) { return ProjectException::MissingImage("not a PNG"); }},
        {"damaged zlib data", [](SmallPackage& p) { p.Entry(ImageEntry(p.Ids[2])) = WithDamagedZlib(p.Entry(ImageEntry(p.Ids[2]))); },
         [](SmallPackage& p) { return ProjectException::MissingImage(ManifestValidator::ImageFileName(p.Ids[2]) + " is damaged"); }},
        {"40000 x 10 refused before inflation", [](SmallPackage& p) { p.Entry(ImageEntry(p.Ids[0])) = HandPng(40000, 10, 6, 4, false); },
         [](SmallPackage&) { return ProjectException::TooLarge("40000\u00D710 past 100000000 pixels"); }},
        {"RGB mask", [](SmallPackage& p) { p.Entry(MaskEntry(p.Ids[1])) = HandPng(4, 3, 2, 3); },
         [](SmallPackage& p) { return ProjectException::Invalid(ManifestValidator::MaskFileName(p.Ids[1]) + " is not an 8-bit greyscale mask"); }},
        {"grey and alpha mask", [](SmallPackage& p) { p.Entry(MaskEntry(p.Ids[1])) = HandPng(4, 3, 4, 2); },
         [](SmallPackage& p) { return ProjectException::Invalid(ManifestValidator::MaskFileName(p.Ids[1]) + " is not an 8-bit greyscale mask"); }},
        {"UTF-16 byte-order mark",
         [](SmallPackage& p) {
             // A UTF-16 byte-order mark is not skipped like the UTF-8 one, so the text fails to
             // parse.
             auto& bytes = p.Entry("manifest.json");
             bytes.insert(bytes.begin(), {0xFF, 0xFE});
         },
         nullptr},
        // A damaged image before a missing one: the first in manifest order is reported.
        {"damaged, then missing",
         [](SmallPackage& p) {
             // The first layer's image is damaged and the third's is gone; the damage is reported
             // because layer 0 comes first.
             p.Entry(ImageEntry(p.Ids[0])) = WithDamagedZlib(p.Entry(ImageEntry(p.Ids[0])));
             p.Remove(ImageEntry(p.Ids[2]));
         },
         [](SmallPackage& p) { return ProjectException::MissingImage(ManifestValidator::ImageFileName(p.Ids[0]) + " is damaged"); }},
    };
    // Every case runs once as a ZIP and once as a folder, and must give the same error both times.
    for (Container container : {Container::Zip, Container::Folder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (container == Container::Zip ? " (zip)" : " (folder)"));
            LiveBufferCheck live;  // whatever was decoded before the failure is released
            SmallPackage small;
            ScratchFolder scratch;
            c.change(small);
            fs::path path = WritePackage(scratch, small.Entries, container);
            if (c.expected) {
                ExpectProjectError([&] { ProjectStore::Load(path); }, c.expected(small));
            } else {
                auto error = ExpectThrow<ProjectException>([&] { ProjectStore::Load(path); });
                EXPECT_EQ(error.Kind(), ProjectErrorKind::Invalid) << error.Message();
            }
        }
    }
}

TEST(ProjectStoreTests, OpeningSomethingThatIsNoPackage) {
    LiveBufferCheck live;
    ScratchFolder scratch;
    WriteBytes(scratch / "text.orml", Bytes("just some text, long enough to look for a ZIP directory in it"));
    WriteBytes(scratch / "empty.orml", {});
    std::vector<const char*> names{"text.orml", "empty.orml"};
#ifndef _WIN32  // Windows file systems hold no pipes
    // A named pipe is neither a regular file nor a folder, and gets the same refusal as the text
    // and the empty file.
    ASSERT_EQ(mkfifo((scratch / "pipe.orml").c_str(), 0600), 0);
    names.push_back("pipe.orml");
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ExpectProjectError([&] { ProjectStore::Load(scratch / name); }, ProjectException::Invalid("not a Ormolite project"));
    }
    const fs::path nothing = scratch / "nothing.orml";
    // A path that does not exist and a path below a regular file both report nothing at the full
    // path.
    ExpectProjectError([&] { ProjectStore::Load(nothing); }, ProjectException::Invalid("there is nothing at " + nothing.string()));
    ExpectProjectError([&] { ProjectStore::Load(scratch / "text.orml" / "below"); },
                       ProjectException::Invalid("there is nothing at " + (scratch / "text.orml" / "below").string()));
}

TEST(ProjectStoreTests, OpeningReadsPastByteOrderMarksAndOtherEntries) {
    for (Container container : {Container::Zip, Container::Folder}) {
        LiveBufferCheck live;
        SmallPackage small;
        ScratchFolder scratch;
        auto& manifest = small.Entry("manifest.json");
        // A UTF-8 byte-order mark before the manifest.
        manifest.insert(manifest.begin(), {0xEF, 0xBB, 0xBF});
        // A thumbnail, and an image no record names, are entries Load does not read.
        small.Entries.push_back({"thumbnail.png", Png::Encode(*small.Document->Layers[0]->Image)});
        small.Entries.push_back({"images/" + Guid::NewGuid().ToStorageString() + ".png", Bytes("unrelated")});
        ProjectSnapshot loaded = ProjectStore::Load(WritePackage(scratch, small.Entries, container));
        // Only the three images and the one mask the manifest names are loaded.
        EXPECT_EQ(loaded.Images->size(), 3u);
        EXPECT_EQ(loaded.Masks->size(), 1u);
        ExpectSameDocument(*small.Document, *ProjectMapping::ToDocument(loaded));
        ReleaseLoaded(loaded);
    }
}

TEST(ProjectStoreTests, ImagesAndMasksHaveSeparatePixelBudgets) {
    // A 1 x 1 image that decodes, then a PNG header of 10,000 x 10,000 without pixel data: as a mask it
    // is within the masks' own budget (and fails only on decoding); as a second image it takes the
    // images' total past 100,000,000 and is refused before it is inflated.
    auto package = [](bool bigIsMask) {
        ProjectManifest manifest;
        manifest.DocumentId = Guid::NewGuid();
        manifest.Width = manifest.Height = 100;
        std::vector<ProjectLayerRecord> records;
        PackageEntries entries;
        // With the big PNG as a mask there is one layer; as an image there are two.
        for (int i = 0; i < (bigIsMask ? 1 : 2); ++i) {
            ProjectLayerRecord record;
            record.Id = Guid::NewGuid();
            record.Name = "L";
            record.IsVisible = true;
            record.Transform = {{0, 0}, {1, 1}};
            record.ImageFile = ManifestValidator::ImageFileName(record.Id);
            // The first image is a real 1 × 1 RGBA PNG; the second is only a 10000 × 10000 header.
            entries.push_back({ImageEntry(record.Id), i == 0 ? HandPng(1, 1, 6, 4) : HandPng(10000, 10000, 6, 4, false)});
            if (bigIsMask) {
                record.MaskFile = ManifestValidator::MaskFileName(record.Id);
                // A greyscale header of 10000 × 10000 with no pixel data.
                entries.push_back({MaskEntry(record.Id), HandPng(10000, 10000, 0, 1, false)});
            }
            records.push_back(record);
        }
        // The manifest goes first, as SmallPackage also places it.
        entries.insert(entries.begin(), {"manifest.json", Bytes(manifest.WithLayers(EquatableList<ProjectLayerRecord>(records)).ToJson())});
        return entries;
    };
    LiveBufferCheck live;
    ScratchFolder scratch;
    WriteZip(scratch / "mask.orml", package(true));
    WriteZip(scratch / "image.orml", package(false));
    // The mask stays within its own budget, so loading reaches decoding and fails there for lack
    // of data.
    ExpectProjectError([&] { ProjectStore::Load(scratch / "mask.orml"); }, ProjectException::MissingImage("no pixel data"));
    ExpectProjectError([&] { ProjectStore::Load(scratch / "image.orml"); },
                       ProjectException::TooLarge("10000\u00D710000 past 100000000 pixels"));
}

// ---- ZIP archives -------------------------------------------------------------------------------

// The offset of the central directory record of `name` in a ZIP file.
size_t CentralRecord(const std::vector<uint8_t>& zip, const std::string& name) {
    // Scans byte by byte for the central directory signature. 46 is the fixed size of a central
    // record, and the record's name follows it.
    for (size_t at = 0; at + 46 + name.size() <= zip.size(); ++at) {
        if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 0x01 && zip[at + 3] == 0x02) {
            // The name length is a little-endian 16-bit field at offset 28 of the record.
            size_t nameLength = zip[at + 28] | (zip[at + 29] << 8);
            if (nameLength == name.size() && std::equal(name.begin(), name.end(), zip.begin() + long(at) + 46)) return at;
        }
    }
    ADD_FAILURE() << "no central record for " << name;
    // Returning 0 after a recorded failure keeps callers from reading past the end.
    return 0;
}

// The offset of the compressed data of `name` in a ZIP file.
size_t EntryData(const std::vector<uint8_t>& zip, const std::string& name) {
    size_t central = CentralRecord(zip, name);
    // Offset 42 of the central record holds where the local header starts.
    size_t local = zip[central + 42] | (zip[central + 43] << 8) | (zip[central + 44] << 16) | (size_t(zip[central + 45]) << 24);
    size_t nameLength = zip[local + 26] | (zip[local + 27] << 8);
    size_t extraLength = zip[local + 28] | (zip[local + 29] << 8);
    // A local header is 30 bytes plus the name and the extra field, whose lengths sit at offsets
    // 26 and 28; the compressed data follows.
    return local + 30 + nameLength + extraLength;
}

// Writes value little-endian, as ZIP stores every field.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

TEST(ProjectStoreTests, DamagedZipEntries) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&, const std::string& entry)> damage;
        std::function<ProjectException(const std::string& entry)> expected;
    };
    // Each case damages the third image's entry. Offset 24 of a central record is the uncompressed
    // size, checked against the 512 MiB limit (600,000,000 exceeds 536,870,912); offset 16 is the
    // CRC-32.
    const std::vector<Case> cases = {
        // Declared size is checked before anything is read or allocated.
        {"directory claims over 512 MiB", [](std::vector<uint8_t>& zip, const std::string& entry) { Put32(zip, CentralRecord(zip, entry) + 24, 600000000); },
         [](const std::string& entry) { return ProjectException::TooLarge(entry + " is 600000000 bytes"); }},
        {"checksum does not match", [](std::vector<uint8_t>& zip, const std::string& entry) { zip[CentralRecord(zip, entry) + 16] ^= 0xFF; },
         [](const std::string& entry) { return ProjectException::MissingImage(entry.substr(7) + " is damaged"); }},
        {"compressed data damaged",
         [](std::vector<uint8_t>& zip, const std::string& entry) {
             size_t data = EntryData(zip, entry);
             for (size_t i = 0; i < 8; ++i) zip[data + i] = 0xFF;
         },
         [](const std::string& entry) { return ProjectException::MissingImage(entry.substr(7) + " is damaged"); }},
        {"directory claims fewer bytes than the entry holds", [](std::vector<uint8_t>& zip, const std::string& entry) { Put32(zip, CentralRecord(zip, entry) + 24, 20); },
         [](const std::string& entry) { return ProjectException::MissingImage(entry.substr(7) + " is damaged"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBufferCheck live;
        SmallPackage small;
        ScratchFolder scratch;
        // entry.substr(7) in the expectations drops the 7 characters of "images/", so the messages
        // name just the file.
        const std::string entry = ImageEntry(small.Ids[2]);
        fs::path path = WritePackage(scratch, small.Entries, Container::Zip);
        // The package is written, read back as bytes, damaged in memory, and written over itself.
        std::vector<uint8_t> zip = ReadBytes(path);
        c.damage(zip, entry);
        WriteBytes(path, zip);
        ExpectProjectError([&] { ProjectStore::Load(path); }, c.expected(entry));
    }
}

// ---- folders ------------------------------------------------------------------------------------

TEST(ProjectStoreTests, FolderEntriesStayInsideTheFolder) {
    struct Case {
        const char* name;
        // Sets up the package under `root` (written already) with `outside` a folder beside it.
        std::function<void(const fs::path& root, const fs::path& outside, SmallPackage&)> arrange;
        std::function<std::optional<ProjectException>(SmallPackage&)> expected;  // none: it loads
    };
    // Moves a file or folder out of the package, creating the destination's parent first.
    auto moveFolder = [](const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::rename(from, to);
    };
    // A link is refused when it leads outside the package, or when an entry itself is a link, even
    // to a file inside. A folder link that stays inside is followed and loads.
    const std::vector<Case> cases = {
        {"images folder links outside",
         [&](const fs::path& root, const fs::path& outside, SmallPackage&) {
             moveFolder(root / "images", outside / "images");
             fs::create_directory_symlink(outside / "images", root / "images");
         },
         [](SmallPackage& p) { return ProjectException::Invalid("\"" + ImageEntry(p.Ids[0]) + "\" points outside the project"); }},
        {"images folder links through a relative link outside",
         [&](const fs::path& root, const fs::path& outside, SmallPackage&) {
             moveFolder(root / "images", outside / "images");
             // The link sits in root, so ../outside/images resolves to the outside folder beside
             // the package.
             fs::create_directory_symlink("../outside/images", root / "images");
         },
         [](SmallPackage& p) { return ProjectException::Invalid("\"" + ImageEntry(p.Ids[0]) + "\" points outside the project"); }},
        {"image is a link to a file inside",
         [&](const fs::path& root, const fs::path&, SmallPackage& p) {
             fs::rename(root / ImageEntry(p.Ids[0]), root / "copy.png");
             fs::create_symlink(root / "copy.png", root / ImageEntry(p.Ids[0]));
         },
         [](SmallPackage& p) { return ProjectException::Invalid("\"" + ImageEntry(p.Ids[0]) + "\" is a link"); }},
        {"manifest is a link",
         [&](const fs::path& root, const fs::path& outside, SmallPackage&) {
             moveFolder(root / "manifest.json", outside / "manifest.json");
             fs::create_symlink(outside / "manifest.json", root / "manifest.json");
         },
         [](SmallPackage&) { return ProjectException::Invalid("\"manifest.json\" is a link"); }},
        {"image is a pipe",
         [&](const fs::path& root, const fs::path&, SmallPackage& p) {
             // The image entry is replaced by a named pipe, which is reported as a missing image.
             fs::remove(root / ImageEntry(p.Ids[0]));
#ifdef _WIN32  // Windows file systems hold no pipes: a missing entry takes its place
             (void)root;
#else
             ASSERT_EQ(mkfifo((root / ImageEntry(p.Ids[0])).c_str(), 0600), 0);
#endif
         },
         [](SmallPackage& p) { return ProjectException::MissingImage(ManifestValidator::ImageFileName(p.Ids[0])); }},
        {"images folder links to a folder inside",
         [&](const fs::path& root, const fs::path&, SmallPackage&) {
             fs::rename(root / "images", root / "pictures");
             // A relative link to a sibling folder inside the package.
             fs::create_directory_symlink("pictures", root / "images");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases whose name mentions a link are skipped where the system cannot make links; the
        // pipe case always runs.
        if (std::string_view(c.name).find("link") != std::string_view::npos && !LinksCanBeMade()) continue;
        LiveBufferCheck live;
        SmallPackage small;
        ScratchFolder scratch;
        const fs::path root = WritePackage(scratch, small.Entries, Container::Folder);
        // outside lies beside the package folder, within scratch.
        fs::create_directories(scratch / "outside");
        c.arrange(root, scratch / "outside", small);
        std::optional<ProjectException> expected = c.expected ? c.expected(small) : std::nullopt;
        if (expected) {
            ExpectProjectError([&] { ProjectStore::Load(root); }, *expected);
        } else {
            ProjectSnapshot loaded = ProjectStore::Load(root);
            ExpectSameDocument(*small.Document, *ProjectMapping::ToDocument(loaded));
            ReleaseLoaded(loaded);
        }
    }
}

TEST(ProjectStoreTests, FolderRootsWithATrailingSeparatorOrThroughALink) {
    LiveBufferCheck live;
    SmallPackage small;
    ScratchFolder scratch;
    const fs::path root = WritePackage(scratch, small.Entries, Container::Folder);
    // The root with a trailing separator, and, where links can be made, a link to the root with
    // and without one; each must load the same document.
    std::vector<fs::path> paths{fs::path(root.string() + "/")};
    if (LinksCanBeMade()) {
        fs::create_directory_symlink(root, scratch / "linked");
        paths.insert(paths.end(), {scratch / "linked", fs::path((scratch / "linked").string() + "/")});
    }
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        ProjectSnapshot loaded = ProjectStore::Load(path);
        ExpectSameDocument(*small.Document, *ProjectMapping::ToDocument(loaded));
        ReleaseLoaded(loaded);
    }
}

}  // namespace
}  // namespace ormolite
