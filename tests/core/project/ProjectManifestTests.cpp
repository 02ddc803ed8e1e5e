/*
 * Checks how a project manifest is written to JSON, read back and refused. The example document
 * must round-trip byte for byte. Parsing takes only what the text holds and leaves absent members
 * empty. Malformed text must raise a ProjectException of kind Invalid whose detail has a fixed
 * shape, and ToJson must refuse values JSON cannot carry. Small helpers build a manifest around
 * chosen root and layer members and pull the detail out of an error message.
 */
#include "core/project/ProjectManifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/project/ManifestExample.h"

namespace ormolite {
namespace {

using testing::ExampleManifest;
using testing::ExampleManifestText;
using testing::ExpectThrow;
using testing::WithCrLf;

// Both identifiers recur in the JSON texts below. LayerId is the same text PlainLayer uses as its
// id, so a record read from PlainLayer can be compared with Guid::Parse(LayerId).
const char* const DocumentId = "5B2E8C41-0D7A-4F39-B6E2-9A1C3D4E5F60";
const char* const LayerId = "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D";

// A manifest whose root members are `root` and whose only layer record has the members `layer`.
std::string ManifestWith(const std::string& root, const std::string& layer) {
    // root is pasted right after the height member, so a non-empty root must start with a comma:
    // ", \"a\": 1" gives ...\"height\": 10, \"a\": 1, \"layers\": [{...}]}. A lone "," leaves an
    // empty member slot, which one malformed case uses.
    return R"({"format": "com.ormolite.project", "version": 7, "colorSpace": "sRGB", "documentID": ")" +
           std::string(DocumentId) + R"(", "width": 10, "height": 10)" + root + R"(, "layers": [{)" + layer + "}]}";
}

// The four members every layer record must have, with an empty transform object; tests append
// optional members to it after a leading comma.
const std::string PlainLayer =
    R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "name": "L", "isVisible": true, "transform": {})";

// Runs call, which must throw a ProjectException, and adds a failure showing the message when the
// kind is not Invalid; the error is returned for further checks.
ProjectException InvalidFrom(const std::function<void()>& call) {
    ProjectException error = ExpectThrow<ProjectException>(call);
    EXPECT_EQ(error.Kind(), ProjectErrorKind::Invalid) << error.Message();
    return error;
}

// Picks out the text between the first opening and the last closing parenthesis: "x (the manifest
// is empty) y" yields "the manifest is empty". If either parenthesis is absent, the whole message
// is returned.
std::string DetailOf(const ProjectException& error) {
    const std::string& m = error.Message();
    auto open = m.find('(');
    auto close = m.rfind(')');
    return open == std::string::npos || close == std::string::npos ? m : m.substr(open + 1, close - open - 1);
}

TEST(ProjectManifestTests, TheExampleDocumentIsWrittenByteForByteAndReadsBack) {
    // ExampleManifest and ExampleManifestText are the same document, one as a value and one as its
    // expected written text.
    const ProjectManifest manifest = ExampleManifest();
    const std::string written = manifest.ToJson();
    EXPECT_EQ(written, ExampleManifestText());
    // Only the last character is searched, so this finds a newline only if the text ends with one.
    EXPECT_EQ(written.find('\n', written.size() - 1), std::string::npos);  // no line end after the brace

    // Reading the written text and writing it again must give the same bytes, so ToJson is stable
    // over a parse.
    const ProjectManifest read = ProjectManifest::Parse(written);
    EXPECT_EQ(testing::WithRunsOf(read, manifest), manifest);
    EXPECT_EQ(read.ToJson(), written);

    // As a snapshot: the manifest by value, the maps by identity.
    auto images = std::make_shared<const LayerBufferMap>();
    // saved and loaded share one images map and both take EmptyMap for masks, so they differ only
    // in how their manifests were obtained.
    const ProjectSnapshot saved{manifest, images, ProjectSnapshot::EmptyMap()};
    const ProjectSnapshot loaded{testing::WithRunsOf(read, manifest), images, ProjectSnapshot::EmptyMap()};
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(loaded.Hash(), saved.Hash());
    // A fresh empty map has the same content as images but is another object, so snapshot equality
    // compares the maps by pointer, not by content.
    EXPECT_FALSE(loaded == saved.WithImages(std::make_shared<const LayerBufferMap>()));  // equal content, other map

    // A leading byte-order mark is skipped.
    EXPECT_EQ(testing::WithRunsOf(ProjectManifest::Parse("\xEF\xBB\xBF" + written), manifest), manifest);

    // ProjectHeader reads the same text but keeps just the format and the version.
    const ProjectHeader header = ProjectHeader::Parse(written);
    EXPECT_EQ(header, (ProjectHeader{std::string("com.ormolite.project"), 7}));
}

TEST(ProjectManifestTests, RecordsMadeInCodeAndTheirPrintedForms) {
    // A manifest made in code starts with the format name, version 7 and sRGB, while its
    // identifier is the empty GUID and its sizes are zero.
    const ProjectManifest made;
    EXPECT_EQ(made.Format, "com.ormolite.project");
    EXPECT_EQ(made.Version, 7);
    EXPECT_EQ(made.ColorSpace, "sRGB");
    EXPECT_FALSE(made.Resolution);
    EXPECT_TRUE(made.DocumentId.IsEmpty());
    EXPECT_TRUE(made.Layers.IsEmpty());
    // Absent optionals print as nothing after the equals sign, and the layer list prints as its
    // type name rather than its records.
    EXPECT_EQ(made.ToString(),
              "ProjectManifest { Format = com.ormolite.project, Version = 7, ColorSpace = sRGB, Resolution = , "
              "DocumentId = 00000000-0000-0000-0000-000000000000, Width = 0, Height = 0, ActiveLayerId = , "
              "Layers = EquatableList }");
    EXPECT_EQ((ProjectHeader{std::nullopt, 3}).ToString(), "ProjectHeader { Format = , Version = 3 }");
    // A default snapshot's maps print as a fixed type-name text, so the expected string does not
    // depend on what the maps hold.
    EXPECT_EQ(ProjectSnapshot{}.ToString(),
              "ProjectSnapshot { Manifest = " + made.ToString() +
                  ", Images = System.Collections.Generic.Dictionary`2[System.Guid,Ormolite_rodedi_rov.Core.PixelBuffer]"
                  ", Masks = System.Collections.Generic.Dictionary`2[System.Guid,Ormolite_rodedi_rov.Core.PixelBuffer] }");

    const ProjectLayerRecord record = ExampleManifest().Layers[2];
    // rfind from position 0 can match only at the start, so this is a starts-with check on the
    // record's printed form.
    EXPECT_EQ(record.ToString().rfind("ProjectLayerRecord { Id = 3c4d5e6f-7a8b-4c9d-8e0f-2a3b4c5d6e7f, Name = Sale, ", 0), 0u);
    // Each field takes part in equality and in the hash where it changes the value.
    const ProjectLayerRecord changed[] = {
        record.WithName(std::nullopt),       record.WithIsVisible(false),  record.WithImageFile(std::nullopt),
        record.WithParentId(std::nullopt),   record.WithIsGroup(false),    record.WithOpacity(std::nullopt),
        record.WithBlendMode(std::nullopt),  record.WithMaskFile("x"),     record.WithMaskEnabled(false),
        record.WithMaskSourceId(record.Id),  record.WithAdjustment(LayerAdjustment()),
        record.WithMaskPlacement(std::nullopt), record.WithMaskLinked(std::nullopt),
        record.WithShape(LayerShapeStyle{}), record.WithText(std::nullopt), record.WithEffects(std::nullopt),
        record.WithTransform(LayerTransform{}), record.WithId(Guid()),
    };
    // Each entry differs from record in exactly one field. The loop needs both inequality and a
    // different hash, so a field left out of the hash would fail here.
    for (const ProjectLayerRecord& other : changed) {
        EXPECT_FALSE(other == record) << other.ToString();
        EXPECT_NE(other.Hash(), record.Hash()) << other.ToString();
    }
    // NaN is unequal to itself under ==, yet two records with NaN opacity compare equal, so record
    // equality treats every NaN opacity as one value.
    EXPECT_EQ(record.WithOpacity(std::nan("")).WithOpacity(std::nan("")), record.WithOpacity(std::nan("")));
}

TEST(ProjectManifestTests, ReadingTakesWhatTheFileSaysAndNoDefaults) {
    // Absent members read as empty values, not as the defaults of a manifest made in code.
    const ProjectManifest bare =
        ProjectManifest::Parse(R"({"documentID": ")" + std::string(DocumentId) + R"(", "width": 1, "height": 2, "layers": []})");
    EXPECT_FALSE(bare.Format);
    EXPECT_EQ(bare.Version, 0);
    EXPECT_FALSE(bare.ColorSpace);
    EXPECT_FALSE(bare.Resolution);
    EXPECT_FALSE(bare.ActiveLayerId);
    EXPECT_TRUE(bare.Layers.IsEmpty());
    // Absent optionals are left out when writing, so neither format nor colorSpace appears, while
    // version is written even at 0.
    EXPECT_EQ(bare.ToJson(), WithCrLf(R"({
  "version": 0,
  "documentID": "5B2E8C41-0D7A-4F39-B6E2-9A1C3D4E5F60",
  "width": 1,
  "height": 2,
  "layers": []
})"));

    // A version 1 record with only the first members reads with every later member absent.
    const std::string v1 = ManifestWith("", PlainLayer + R"(, "imageFile": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D.png")");
    const ProjectLayerRecord record = ProjectManifest::Parse(v1).Layers[0];
    // An empty transform object reads with every member at zero or false and sampling at Nearest.
    const LayerTransform emptyTransform{{0, 0}, {0, 0}, 0, false, false, LayerSampling::Nearest};
    // This record has only these five fields set, so equality with it proves parsing filled in
    // nothing else.
    EXPECT_EQ(record, ProjectLayerRecord{}
                          .WithId(Guid::Parse(LayerId))
                          .WithName("L")
                          .WithIsVisible(true)
                          .WithTransform(emptyTransform)
                          .WithImageFile("1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D.png"));

    // Unknown members, at the root or in a record, are skipped, and dropped when written again; names
    // are case-sensitive, so "parentId" is unknown and the layer stays at the top level.
    const ProjectManifest extra = ProjectManifest::Parse(
        ManifestWith(R"(, "comment": {"a": [1, 2, {"b": null}]}, "Width": 99)",
                     PlainLayer + R"(, "parentId": "2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E", "future": [[]])"));
    // The root's "Width": 99 differs from "width" only in case, so it is skipped and the width
    // stays 10.
    EXPECT_EQ(extra.Width, 10);
    EXPECT_FALSE(extra.Layers[0].ParentId);
    // Unknown members are kept nowhere in the manifest, so ToJson has nothing to write back for
    // them.
    EXPECT_EQ(extra.ToJson().find("comment"), std::string::npos);
    EXPECT_EQ(extra.ToJson().find("future"), std::string::npos);

    // Nulls read as absent where a field may be absent; a null name is refused later, by validation.
    const ProjectManifest nulls = ProjectManifest::Parse(ManifestWith(
        R"(, "resolution": null, "activeLayerID": null, "colorSpace": null)",
        R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "name": null, "isVisible": false, "transform": {},
           "parentID": null, "maskSourceID": null, "imageFile": null, "opacity": null, "blendMode": null,
           "isGroup": null, "adjustment": null, "text": null, "effects": null, "shape": null, "maskPlacement": null)"));
    EXPECT_FALSE(nulls.Resolution);
    EXPECT_FALSE(nulls.ColorSpace);
    // Every nullable member is null and isVisible is false, so the result equals a default record
    // with only an id and the empty transform. Each null reads exactly as absent.
    EXPECT_EQ(nulls.Layers[0], ProjectLayerRecord{}.WithId(Guid::Parse(LayerId)).WithTransform(emptyTransform));

    // Identifiers in any accepted form are written back upper-case and hyphenated.
    const ProjectManifest ids = ProjectManifest::Parse(ManifestWith(
        R"(, "activeLayerID": "{1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d}")",
        R"("id": "1a2b3c4d5e6f4a7b8c9d0e1f2a3b4c5d", "name": "L", "isVisible": true, "transform": {})"));
    EXPECT_EQ(ids.Layers[0].Id, Guid::Parse(LayerId));
    EXPECT_NE(ids.ToJson().find(R"("activeLayerID": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D")"), std::string::npos);

    // A name with a quotation mark and Korean text is written with \u escapes and reads back unchanged.
    const ProjectManifest named = ExampleManifest().WithLayers(
        EquatableList<ProjectLayerRecord>{ExampleManifest().Layers[0].WithName("say \"\xEC\x95\x88\xEB\x85\x95\"")});
    const std::string text = named.ToJson();
    EXPECT_NE(text.find(R"("name": "say \u0022\uC548\uB155\u0022")"), std::string::npos);
    // Parsing the escaped text gives back the manifest with the original UTF-8 name.
    EXPECT_EQ(ProjectManifest::Parse(text), named);
}

TEST(ProjectManifestTests, MalformedManifestsAreNotValidProjects) {
    const std::string id = R"("documentID": "5B2E8C41-0D7A-4F39-B6E2-9A1C3D4E5F60")";
    // Each case pairs a JSON text with the detail its error must carry.
    struct Case {
        std::string json;
        const char* detail;  // null: the JSON reader's own wording
    };
    // The cases cover several kinds of bad input. Some are texts the JSON reader rejects: no
    // value, a comment, a trailing comma or trailing text. Others lack a required member or give
    // it the wrong type. Numbers must be 32-bit integers, so 800.0, 8e2 and 2147483648 (one past
    // 2147483647) all fail. An unknown enum name also fails, as do required objects or arrays
    // given as null or left out.
    const Case cases[] = {
        {"null", "the manifest is empty"},
        {"[]", nullptr},
        {"", nullptr},
        {"{\"format\": \"x\", /* c */ \"version\": 7}", nullptr},
        {ManifestWith(",", PlainLayer), nullptr},  // trailing comma at the root
        {ManifestWith("", PlainLayer) + " {}", nullptr},
        {R"({"width": 1, "height": 1, "layers": []})", R"(the required member "documentID" is missing)"},
        {"{" + id + R"(, "height": 1, "layers": []})", R"(the required member "width" is missing)"},
        {"{" + id + R"(, "width": 1, "layers": []})", R"(the required member "height" is missing)"},
        {"{" + id + R"(, "width": 800.0, "height": 1, "layers": []})", nullptr},
        {"{" + id + R"(, "width": 8e2, "height": 1, "layers": []})", nullptr},
        {"{" + id + R"(, "width": "800", "height": 1, "layers": []})", nullptr},
        {"{" + id + R"(, "width": null, "height": 1, "layers": []})", nullptr},
        {"{" + id + R"(, "width": 2147483648, "height": 1, "layers": []})", nullptr},
        {R"({"documentID": "", "width": 1, "height": 1, "layers": []})", "not a UUID"},
        {R"({"documentID": null, "width": 1, "height": 1, "layers": []})", "not a UUID"},
        {R"({"documentID": 5, "width": 1, "height": 1, "layers": []})", nullptr},
        {ManifestWith("", R"("name": "L", "isVisible": true, "transform": {})"), R"(the required member "id" is missing)"},
        {ManifestWith("", R"("id": null, "name": "L", "isVisible": true, "transform": {})"), "not a UUID"},
        {ManifestWith("", R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "isVisible": true, "transform": {})"),
         R"(the required member "name" is missing)"},
        {ManifestWith("", R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "name": "L", "transform": {})"),
         R"(the required member "isVisible" is missing)"},
        {ManifestWith("", R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "name": "L", "isVisible": true)"),
         R"(the required member "transform" is missing)"},
        {ManifestWith("", PlainLayer + R"(, "isVisible": "yes")"), nullptr},
        {ManifestWith("", PlainLayer + R"(, "parentID": "nope")"), "not a UUID"},
        {ManifestWith("", PlainLayer + R"(, "blendMode": "Dissolve")"), nullptr},
        {ManifestWith("", PlainLayer + R"(, "text": {"size": "72"})"), nullptr},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"curves": {}, "levels": {"ranges": {}}})"), "expected an array"},
        // What the program relies on, left out or null, by a file from outside.
        {"{" + id + R"(, "width": 1, "height": 1})", "a manifest without a layer list"},
        {"{" + id + R"(, "width": 1, "height": 1, "layers": null})", "a manifest without a layer list"},
        {"{" + id + R"(, "width": 1, "height": 1, "layers": {}})", "expected an array"},
        {"{" + id + R"(, "width": 1, "height": 1, "layers": [null]})", "a null element"},
        {ManifestWith("", PlainLayer) + "X", nullptr},
        {ManifestWith("", R"("id": "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", "name": "L", "isVisible": true, "transform": null)"),
         "a layer without a transform"},
        {ManifestWith("", PlainLayer + R"(, "transform": {"origin": null})"), nullptr},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"curves": {}})"), "an adjustment without levels"},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"levels": null, "curves": {}})"), "an adjustment without levels"},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"levels": {}})"), "an adjustment without curves"},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"levels": {}, "curves": null})"), "an adjustment without curves"},
        {ManifestWith("", PlainLayer + R"(, "adjustment": {"levels": {}, "curves": {}, "gradientMapSettings": {}})"),
         "a gradient map without shadows"},
        {ManifestWith("", PlainLayer + R"(, "text": {"runs": [null]})"), "a null element"},
    };
    for (const Case& c : cases) {
        // Every case must throw an Invalid ProjectException; no case may parse, or fail with
        // another kind.
        const ProjectException error = InvalidFrom([&] { ProjectManifest::Parse(c.json); });
        const std::string detail = DetailOf(error);
        EXPECT_FALSE(detail.empty()) << c.json;
        // Whether the detail was written by the manifest code or by the JSON reader, it must be
        // non-empty and must not end in a full stop.
        EXPECT_NE(detail.back(), '.') << c.json;
        if (c.detail) {
            // Comparing with the message Invalid builds from the same detail checks both the
            // wording and the way it is wrapped.
            EXPECT_EQ(error.Message(), ProjectException::Invalid(c.detail).Message()) << c.json;
        }
    }

    // The header: only "format" and "version" are taken, both required; the rest is skipped unread.
    EXPECT_EQ(ProjectHeader::Parse(R"({"layers": null, "version": 99, "format": null})"), (ProjectHeader{std::nullopt, 99}));
    EXPECT_EQ(DetailOf(InvalidFrom([] { ProjectHeader::Parse(R"({"version": 7})"); })),
              R"(the required member "format" is missing)");
    EXPECT_EQ(DetailOf(InvalidFrom([] { ProjectHeader::Parse(R"({"format": "com.ormolite.project"})"); })),
              R"(the required member "version" is missing)");
    EXPECT_EQ(DetailOf(InvalidFrom([] { ProjectHeader::Parse("null"); })), "the manifest is empty");
    // 7.5 is not an integer version, so the header is refused too; only the kind is checked.
    InvalidFrom([] { ProjectHeader::Parse(R"({"format": "a", "version": 7.5})"); });
}

TEST(ProjectManifestTests, WritingRefusesWhatJsonCannotHold) {
    const ProjectManifest example = ExampleManifest();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each entry holds one value JSON text cannot carry: a NaN resolution, an infinite opacity, a
    // negative infinite text anchor, or a name whose bytes ToJson will not encode.
    const ProjectManifest unwritable[] = {
        example.WithResolution(std::nan("")),
        example.WithLayers(EquatableList<ProjectLayerRecord>{example.Layers[0].WithOpacity(infinity)}),
        example.WithLayers(EquatableList<ProjectLayerRecord>{
            example.Layers[2].WithText(example.Layers[2].Text->WithAnchorX(-infinity))}),
        example.WithLayers(EquatableList<ProjectLayerRecord>{example.Layers[0].WithName(std::string("\xED\xA0\x80"))}),
    };
    // ToJson throws ArgumentError for each, rather than producing text that could not be read
    // back.
    for (const ProjectManifest& manifest : unwritable) EXPECT_THROW(manifest.ToJson(), ArgumentError);
}

}  // namespace
}  // namespace ormolite
