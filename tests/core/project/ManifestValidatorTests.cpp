/*
 * Tests ManifestValidator::Validate on manifests built in code. It checks which manifests are
 * accepted, the exact kind and message of each refusal, and which rule is reported when several
 * fail. It also checks the version from which each feature is allowed, and the limits on folder
 * depth, clipping-chain length and record count. The helpers build records from numbered
 * identifiers, so each expected message can be spelled out with S(n). Base supplies a small valid
 * manifest that a case changes through Replace or With calls. ExpectRefused compares the result
 * against what the ProjectException factories produce.
 */
#include "core/project/ManifestValidator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/project/ManifestExample.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Identifiers ab000000-0000-4000-8000-00000000NNNN: easy to read in details, with letters for case tests.
Guid Id(int n) {
    // n fills only the last two bytes, so identifiers stay distinct for n from 0 to 65535; the
    // largest n used here is 9999.
    std::array<uint8_t, 16> bytes{};
    bytes[0] = 0xAB;
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    bytes[14] = uint8_t(n >> 8);
    bytes[15] = uint8_t(n);
    return Guid(bytes);
}
std::string S(int n) { return Id(n).ToString(); }

// The default record is a visible pixel layer with a 10×10 transform at the origin and an image
// named after its own id, so it passes the image-name rule.
ProjectLayerRecord Pixel(int n) {
    return ProjectLayerRecord{}
        .WithId(Id(n))
        .WithName("Layer " + std::to_string(n))
        .WithIsVisible(true)
        .WithTransform(LayerTransform{{0, 0}, {10, 10}})
        .WithImageFile(ManifestValidator::ImageFileName(Id(n)));
}

// A folder is a pixel record with the image removed and the group flag set.
ProjectLayerRecord Folder(int n) { return Pixel(n).WithImageFile(std::nullopt).WithIsGroup(true); }

// An adjustment is a pixel record with the image removed and a default LayerAdjustment added.
ProjectLayerRecord Adjustment(int n) { return Pixel(n).WithImageFile(std::nullopt).WithAdjustment(LayerAdjustment()); }

// The mask file name is taken from the record's own id, so it passes the mask-name rule.
ProjectLayerRecord Masked(ProjectLayerRecord r) { return r.WithMaskFile(ManifestValidator::MaskFileName(r.Id)); }

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

LayerText ValidText() { return LayerText().WithText("Hi"); }

// The version defaults to 7, the highest one accepted (8 is refused below). The document id
// Id(999) matches no layer id used in these tests.
ProjectManifest Manifest(std::vector<ProjectLayerRecord> layers, int32_t version = 7) {
    ProjectManifest m;
    m.Version = version;
    m.DocumentId = Id(999);
    m.Width = 100;
    m.Height = 100;
    m.Layers = EquatableList<ProjectLayerRecord>(std::move(layers));
    return m;
}

// Layer 1 (pixel), folder 2, layer 3 inside folder 2.
ProjectManifest Base(int32_t version = 7) { return Manifest({Pixel(1), Folder(2), Pixel(3).WithParentId(Id(2))}, version); }

// With returns a new list with the record at index replaced, so the manifest passed in is not
// changed.
ProjectManifest Replace(const ProjectManifest& m, int index, const ProjectLayerRecord& r) {
    return m.WithLayers(m.Layers.With(index, r));
}

struct Expected {
    ProjectErrorKind kind;
    std::string message;
};
// The expected messages come from the same factories that Validate throws from, so only the detail
// text is spelled out in the tests.
Expected Invalid(const std::string& detail) { return {ProjectErrorKind::Invalid, ProjectException::Invalid(detail).Message()}; }
Expected TooLarge(const std::string& detail) { return {ProjectErrorKind::TooLarge, ProjectException::TooLarge(detail).Message()}; }
Expected Version(int32_t v) { return {ProjectErrorKind::UnsupportedVersion, ProjectException::UnsupportedVersion(v).Message()}; }

// Only ProjectException is caught; any other exception escapes, and gtest reports it as a failure.
void ExpectRefused(const ProjectManifest& manifest, const Expected& expected, const std::string& label) {
    try {
        ManifestValidator::Validate(manifest);
        // This line is reached only when Validate returns without throwing.
        ADD_FAILURE() << label << ": accepted";
    } catch (const ProjectException& error) {
        EXPECT_EQ(error.Kind(), expected.kind) << label;
        EXPECT_EQ(error.Message(), expected.message) << label;
    }
}

void ExpectAccepted(const ProjectManifest& manifest, const std::string& label) {
    try {
        ManifestValidator::Validate(manifest);
    } catch (const ProjectException& error) {
        ADD_FAILURE() << label << ": " << error.Message();
    }
}

TEST(ManifestValidatorTests, FileNames) {
    const Guid id = Guid::Parse("0f3c2a1e-7b5d-4c6a-9e8f-1a2b3c4d5e6f");
    EXPECT_EQ(ManifestValidator::ImageFileName(id), "0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F.png");
    EXPECT_EQ(ManifestValidator::MaskFileName(id), "0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F.mask.png");
}

// These are boundary cases. Resolutions 1 and 9600 are the ends of the accepted range. 30000×3333
// is 99,990,000 pixels, and 10000×10000 is 100,000,000, the most that is accepted. A shape with an
// out-of-range kind, NaN and negative values still passes, because shapes are not checked.
TEST(ManifestValidatorTests, AcceptedManifests) {
    ExpectAccepted(Base(), "base");
    ExpectAccepted(testing::ExampleManifest(), "the example document");
    ExpectAccepted(Manifest({}), "no layers");
    ExpectAccepted(Base().WithResolution(9600), "resolution 9600");
    ExpectAccepted(Base().WithResolution(1), "resolution 1");
    ExpectAccepted(Base().WithWidth(30000).WithHeight(3333), "longest side within the pixel limit");
    ExpectAccepted(Base().WithWidth(10000).WithHeight(10000), "the most pixels");
    // MaskLinked set without a mask is accepted, unlike MaskEnabled or MaskPlacement set without
    // one, which are refused below.
    ExpectAccepted(Replace(Base(), 0, Pixel(1).WithMaskLinked(false)), "mask linked without a mask");
    ExpectAccepted(Replace(Base(3), 0, Pixel(1).WithOpacity(0.5).WithBlendMode(LayerBlendMode::Screen)), "opacity in v3");
    // A folder that explicitly carries opacity 1 and Normal is accepted even at version 2, so
    // values equal to the defaults trip neither the folder rule nor the version rule.
    ExpectAccepted(Replace(Base(2), 1, Folder(2).WithOpacity(1).WithBlendMode(LayerBlendMode::Normal)),
                   "folder with default opacity and blend given");
    ExpectAccepted(Replace(Base(4), 0, Masked(Pixel(1)).WithMaskEnabled(false)), "mask on a layer in v4");
    ExpectAccepted(Replace(Base(6), 1, Masked(Folder(2))), "mask on a folder in v6");
    ExpectAccepted(Manifest({Pixel(1).WithText(ValidText())}, 1), "text in v1");
    ExpectAccepted(Manifest({Pixel(1).WithShape(LayerShapeStyle{static_cast<ShapeKind>(42), NAN, -1, 9, -5})}, 1),
                   "shapes are not examined");
    ExpectAccepted(Manifest({Pixel(1).WithEffects(LayerEffects{}.WithStroke(StrokeEffect{}))}, 1), "effects in v1");
    ExpectAccepted(Manifest({Pixel(1), Pixel(2).WithMaskSourceId(Id(1)), Adjustment(3).WithMaskSourceId(Id(1))}, 7),
                   "a clipped layer and a clipped adjustment");
    // 16384 bytes is the longest name accepted; 16385 is refused below.
    ExpectAccepted(Replace(Base(), 0, Pixel(1).WithName(std::string(16384, 'n'))), "name of 16384 bytes");
    ExpectAccepted(Base().WithActiveLayerId(Id(3)), "active layer");
}

TEST(ManifestValidatorTests, EveryRuleWithItsDetail) {
    // The prefix used by most of the per-layer messages below.
    const std::string L1 = "layer " + S(1);
    const std::string lowerImage = ManifestValidator::ImageFileName(Id(1));
    std::string lower = lowerImage;
    // Lowercasing the generated name gives one that differs only in case, and the cases below show
    // that image and mask names are refused for that difference alone.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // A size of zero width makes the transform out of range.
    const LayerTransform badTransform{{0, 0}, {0, 10}};

    struct Case {
        std::string label;
        ProjectManifest manifest;
        Expected expected;
    };
    // The TooLarge detail is width × height, with U+00D7 between them, followed by the layer
    // count. For example, 30000×30000 is 900,000,000 pixels and 10000×10001 is 100,010,000, both
    // over the 100,000,000 accepted above. 10001 copies of Pixel(1) exceed the record count, and
    // that is reported before the duplicates would be.
    const std::vector<Case> cases = {
        // 1-5: the document.
        {"format", Base().WithFormat("com.ormolite.Project"), Invalid("format is \"com.ormolite.Project\"")},
        {"no format", Base().WithFormat(std::nullopt), Invalid("format is \"\"")},
        {"version 0", Base(0), Version(0)},
        {"version 8", Base(8), Version(8)},
        {"version -3", Base(-3), Version(-3)},
        {"colour space", Base().WithColorSpace("srgb"), Invalid("colour space is \"srgb\"")},
        {"no colour space", Base().WithColorSpace(std::nullopt), Invalid("colour space is \"\"")},
        {"resolution 0.5", Base().WithResolution(0.5), Invalid("resolution is 0.5")},
        {"resolution 9600.5", Base().WithResolution(9600.5), Invalid("resolution is 9600.5")},
        {"resolution 12000", Base().WithResolution(12000), Invalid("resolution is 12000")},
        {"resolution NaN", Base().WithResolution(NAN), Invalid("resolution is NaN")},
        {"width", Base().WithWidth(30001), TooLarge("30001\u00D7100, 3 layers")},
        {"height", Base().WithHeight(0), TooLarge("100\u00D70, 3 layers")},
        // Both sides within bounds, but more pixels than any canvas may hold (new_document's limit too).
        {"pixels", Base().WithWidth(30000).WithHeight(30000), TooLarge("30000\u00D730000, 3 layers")},
        {"one pixel past", Base().WithWidth(10000).WithHeight(10001), TooLarge("10000\u00D710001, 3 layers")},
        {"layer count", Manifest(std::vector<ProjectLayerRecord>(10001, Pixel(1))), TooLarge("100\u00D7100, 10001 layers")},
        // 6: each record.
        {"adjustment before v7", Manifest({Adjustment(1)}, 6), Invalid("version 6 cannot carry adjustment layers")},
        {"adjustment folder", Manifest({Folder(1).WithAdjustment(LayerAdjustment())}), Invalid("folder " + S(1) + " cannot be an adjustment")},
        {"adjustment image", Manifest({Pixel(1).WithAdjustment(LayerAdjustment())}), Invalid("adjustment " + S(1) + " cannot carry an image")},
        {"adjustment settings", Manifest({Adjustment(1).WithAdjustment(LayerAdjustment().WithHue(400))}),
         Invalid("adjustment " + S(1) + " has out-of-range settings")},
        {"mask enabled, no mask", Manifest({Pixel(1).WithMaskEnabled(false)}), Invalid(L1 + " has no mask to enable")},
        {"mask placed, no mask", Manifest({Pixel(1).WithMaskPlacement(LayerTransform{})}), Invalid(L1 + " has no mask to place")},
        {"mask before v4", Manifest({Masked(Pixel(1))}, 3), Invalid("version 3 cannot give layer " + S(1) + " a mask")},
        {"folder mask before v6", Manifest({Masked(Folder(1))}, 5), Invalid("version 5 cannot give layer " + S(1) + " a mask")},
        {"mask name", Manifest({Pixel(1).WithMaskFile(lower)}), Invalid(L1 + "'s mask is named \"" + lower + "\"")},
        {"mask placement", Manifest({Masked(Pixel(1)).WithMaskPlacement(badTransform)}), Invalid(L1 + "'s mask placement is out of range")},
        {"text settings", Manifest({Pixel(1).WithText(ValidText().WithSize(0))}), Invalid(L1 + "'s text has out-of-range settings")},
        {"text without image", Manifest({Pixel(1).WithImageFile(std::nullopt).WithText(ValidText())}), Invalid(L1 + " cannot carry text")},
        {"text on folder", Manifest({Folder(1).WithText(ValidText())}), Invalid(L1 + " cannot carry text")},
        {"text on adjustment", Manifest({Adjustment(1).WithText(ValidText())}), Invalid(L1 + " cannot carry text")},
        {"effects", Manifest({Pixel(1).WithEffects(LayerEffects{}.WithStroke(StrokeEffect{}.WithSize(0)))}),
         Invalid(L1 + "'s effects have out-of-range settings")},
        {"opacity above 1", Manifest({Pixel(1).WithOpacity(1.5)}), Invalid(L1 + "'s opacity is 1.5")},
        {"opacity below 0", Manifest({Pixel(1).WithOpacity(-0.25)}), Invalid(L1 + "'s opacity is -0.25")},
        {"opacity NaN", Manifest({Pixel(1).WithOpacity(NAN)}), Invalid(L1 + "'s opacity is NaN")},
        {"opacity before v3", Manifest({Pixel(1).WithOpacity(0.5)}, 2), Invalid("version 2 cannot carry opacity or blend modes")},
        {"blend before v3", Manifest({Pixel(1).WithBlendMode(LayerBlendMode::Multiply)}, 1),
         Invalid("version 1 cannot carry opacity or blend modes")},
        {"folder opacity", Manifest({Folder(1).WithOpacity(0.5)}), Invalid("folder " + S(1) + " cannot carry opacity or a blend mode")},
        {"folder blend", Manifest({Folder(1).WithBlendMode(LayerBlendMode::Screen)}),
         Invalid("folder " + S(1) + " cannot carry opacity or a blend mode")},
        // 7: the folder tree.
        {"duplicate", Manifest({Pixel(1), Pixel(1)}), Invalid(L1 + " appears twice")},
        {"folder with image", Manifest({Folder(1).WithImageFile(lowerImage)}), Invalid("folder " + S(1) + " carries an image")},
        {"parent is a layer", Manifest({Pixel(1), Pixel(2).WithParentId(Id(1))}),
         Invalid("layer " + S(2) + "'s parent " + S(1) + " is missing or is not a folder")},
        {"parent missing", Manifest({Pixel(2).WithParentId(Id(7))}),
         Invalid("layer " + S(2) + "'s parent " + S(7) + " is missing or is not a folder")},
        {"inside itself", Manifest({Folder(1).WithParentId(Id(1))}), Invalid(L1 + " is inside itself")},
        {"folder cycle", Manifest({Pixel(3).WithParentId(Id(1)), Folder(1).WithParentId(Id(2)), Folder(2).WithParentId(Id(1))}),
         Invalid("layer " + S(3) + " is inside itself")},
        // 8: the clipping chains.
        {"clipped to missing", Manifest({Pixel(1).WithMaskSourceId(Id(9))}), Invalid("clipping mask refers to missing layer " + S(9))},
        {"clipped folder", Manifest({Pixel(1), Folder(2).WithMaskSourceId(Id(1))}), Invalid("folder " + S(2) + " cannot be clipped")},
        {"folder base", Manifest({Folder(1), Pixel(2).WithMaskSourceId(Id(1))}),
         Invalid("folder " + S(1) + " cannot be a clipping-mask base")},
        {"adjustment base", Manifest({Adjustment(1), Pixel(2).WithMaskSourceId(Id(1))}),
         Invalid("adjustment " + S(1) + " cannot be a clipping-mask base")},
        {"clipped to itself", Manifest({Pixel(1).WithMaskSourceId(Id(1))}), Invalid("clipping-mask chain from " + S(1) + " loops")},
        {"clipping loop", Manifest({Pixel(1).WithMaskSourceId(Id(2)), Pixel(2).WithMaskSourceId(Id(1))}),
         Invalid("clipping-mask chain from " + S(1) + " loops")},
        // 9, 10: version gates over the whole tree.
        {"clipping before v5", Manifest({Pixel(1), Pixel(2).WithMaskSourceId(Id(1))}, 4), Invalid("version 4 cannot carry clipping masks")},
        {"folders in v1", Base(1), Invalid("version 1 cannot carry folders")},
        {"empty folder in v1", Manifest({Folder(1)}, 1), Invalid("version 1 cannot carry folders")},
        // 11: each record again.
        {"transform", Manifest({Pixel(1).WithTransform(badTransform)}), Invalid(L1 + " has an out-of-range transform")},
        {"transform NaN", Manifest({Pixel(1).WithTransform(LayerTransform{}.WithRotation(NAN))}), Invalid(L1 + " has an out-of-range transform")},
        {"no name", Manifest({Pixel(1).WithName(std::nullopt)}), Invalid(L1 + " has a blank name")},
        {"empty name", Manifest({Pixel(1).WithName("")}), Invalid(L1 + " has a blank name")},
        {"white name", Manifest({Pixel(1).WithName(" \t\r\n\xE3\x80\x80\xC2\xA0")}), Invalid(L1 + " has a blank name")},
        {"long name", Manifest({Pixel(1).WithName(std::string(16385, 'n'))}), Invalid(L1 + "'s name is too long")},
        {"long Korean name", Manifest({Pixel(1).WithName(Repeat("\xED\x95\x9C", 5462))}), Invalid(L1 + "'s name is too long")},
        {"image name", Manifest({Pixel(1).WithImageFile(lower)}), Invalid(L1 + "'s image is named \"" + lower + "\"")},
        // 12: the active layer.
        {"active layer", Base().WithActiveLayerId(Id(8)), Invalid("the active layer " + S(8) + " is not in this project")},
    };
    // The long name made of multi-byte characters is 5462 × 3 = 16386 bytes, so the name limit
    // counts bytes, not characters. In the folder cycle, layer 3 is reported because its parent
    // walk runs 1, 2, 1 and never reaches the top.
    for (const Case& c : cases) ExpectRefused(c.manifest, c.expected, c.label);
}

// Each case breaks two or more rules, and the expected error is the one from the earlier step,
// which pins down the order in which Validate checks.
TEST(ManifestValidatorTests, TheFirstFailingStepIsReported) {
    struct Case {
        std::string label;
        ProjectManifest manifest;
        Expected expected;
    };
    // For example, "canvas before records" has both width 0 and opacity 2, and the size error
    // wins. Its count of 1 is printed as "1 layers".
    const std::vector<Case> cases = {
        {"format before version", Base(9).WithFormat("x"), Invalid("format is \"x\"")},
        {"version before colour space", Base(9).WithColorSpace("x"), Version(9)},
        {"canvas before records", Base().WithWidth(0).WithLayers(EquatableList<ProjectLayerRecord>{Pixel(1).WithOpacity(2)}),
         TooLarge("0\u00D7100, 1 layers")},
        // Within a record: the adjustment rules, then the mask, text, effects and opacity.
        {"adjustment before mask", Manifest({Pixel(1).WithAdjustment(LayerAdjustment()).WithMaskEnabled(true)}),
         Invalid("adjustment " + S(1) + " cannot carry an image")},
        {"mask before opacity", Manifest({Pixel(1).WithMaskPlacement(LayerTransform{}).WithOpacity(5)}),
         Invalid("layer " + S(1) + " has no mask to place")},
        // Records before the tree, the tree before the chains, the chains before the version gates.
        {"record before tree", Manifest({Pixel(1), Pixel(1).WithOpacity(9)}), Invalid("layer " + S(1) + "'s opacity is 9")},
        {"tree before chains", Manifest({Pixel(1).WithMaskSourceId(Id(1)), Pixel(2).WithParentId(Id(1))}),
         Invalid("layer " + S(2) + "'s parent " + S(1) + " is missing or is not a folder")},
        {"chains before clipping gate", Manifest({Pixel(1).WithMaskSourceId(Id(1))}, 4), Invalid("clipping-mask chain from " + S(1) + " loops")},
        {"clipping gate before folder gate", Manifest({Folder(1), Pixel(2), Pixel(3).WithMaskSourceId(Id(2))}, 1),
         Invalid("version 1 cannot carry clipping masks")},
        // Step 11 tests each record in turn: the transform of the first before the name of the second.
        {"transform before name", Manifest({Pixel(1).WithTransform(LayerTransform{}), Pixel(2).WithName("")}),
         Invalid("layer " + S(1) + " has an out-of-range transform")},
        {"name before image name", Manifest({Pixel(1).WithName(" ").WithImageFile("x.png")}), Invalid("layer " + S(1) + " has a blank name")},
        // A duplicate is reported by the tree's first pass, after the per-record rules pass.
        {"duplicate", Manifest({Pixel(4), Pixel(5), Pixel(4)}), Invalid("layer " + S(4) + " appears twice")},
        {"image name before active layer", Manifest({Pixel(1).WithImageFile("x.png")}).WithActiveLayerId(Id(5)),
         Invalid("layer " + S(1) + "'s image is named \"x.png\"")},
    };
    for (const Case& c : cases) ExpectRefused(c.manifest, c.expected, c.label);
}

// For each feature, versions from `from` up to 7 must accept, and every earlier version must throw
// some ProjectException. The kind and message are not checked here.
TEST(ManifestValidatorTests, VersionGates) {
    struct Gate {
        std::string feature;
        std::function<ProjectManifest(int32_t)> make;
        int32_t from;
    };
    const Gate gates[] = {
        {"folders", [](int32_t v) { return Manifest({Folder(1), Pixel(2).WithParentId(Id(1))}, v); }, 2},
        {"opacity", [](int32_t v) { return Manifest({Pixel(1).WithOpacity(0.5)}, v); }, 3},
        {"blend mode", [](int32_t v) { return Manifest({Pixel(1).WithBlendMode(LayerBlendMode::Multiply)}, v); }, 3},
        {"layer mask", [](int32_t v) { return Manifest({Masked(Pixel(1))}, v); }, 4},
        {"clipping", [](int32_t v) { return Manifest({Pixel(1), Pixel(2).WithMaskSourceId(Id(1))}, v); }, 5},
        {"folder mask", [](int32_t v) { return Manifest({Masked(Folder(1))}, v); }, 6},
        {"adjustment", [](int32_t v) { return Manifest({Adjustment(1)}, v); }, 7},
    };
    for (const Gate& gate : gates) {
        // Only versions 1 to 7 are tried, because 0 and 8 are refused by the version check itself,
        // whatever the content.
        for (int32_t v = 1; v <= 7; ++v) {
            const std::string label = gate.feature + " in version " + std::to_string(v);
            if (v >= gate.from) {
                ExpectAccepted(gate.make(v), label);
            } else {
                EXPECT_THROW(ManifestValidator::Validate(gate.make(v)), ProjectException) << label;
            }
        }
    }
}

// Folders 1..n, each inside the one before; the layer (when given) inside the last, listed first.
ProjectManifest Nested(int folders, bool withLayer) {
    // The layer is listed before all of its folders, so a parent may come later in the list than
    // its child.
    std::vector<ProjectLayerRecord> records;
    if (withLayer) records.push_back(Pixel(1000).WithParentId(Id(folders)));
    // Folder 1 is at the top and folder i sits inside folder i-1, so the layer inside folder n has
    // n folders above it.
    for (int i = 1; i <= folders; ++i) records.push_back(i == 1 ? Folder(i) : Folder(i).WithParentId(Id(i - 1)));
    return Manifest(std::move(records));
}

// A non-folder layer may have 64 folders above it, but a folder may have at most 63: folder 65,
// with 64 folders above, is refused, while folder 64 in Nested(64, false) is accepted.
TEST(ManifestValidatorTests, FoldersNestAtMost64Deep) {
    ExpectAccepted(Nested(64, true), "a layer inside 64 folders");
    ExpectRefused(Nested(65, true), Invalid("layer " + S(1000) + " nests deeper than 64"), "a layer inside 65 folders");
    ExpectAccepted(Nested(64, false), "64 nested folders");
    ExpectRefused(Nested(65, false), Invalid("folder " + S(65) + " nests deeper than 64"), "a folder with 64 folders above");
}

// Layers 1..n, each clipped to the next; the last is not clipped.
ProjectManifest Chain(int length) {
    // Layer i is clipped to layer i+1, so the chain from layer 1 holds `length` records, counting
    // the unclipped last one.
    std::vector<ProjectLayerRecord> records;
    for (int i = 1; i <= length; ++i) records.push_back(i == length ? Pixel(i) : Pixel(i).WithMaskSourceId(Id(i + 1)));
    return Manifest(std::move(records));
}

TEST(ManifestValidatorTests, ClippingChainsHoldAtMost256Records) {
    // 256 records pass and 257 fail, and the refusal names layer 1, where the longest chain
    // starts.
    ExpectAccepted(Chain(256), "a chain of 256");
    ExpectRefused(Chain(257), Invalid("clipping-mask chain from " + S(1) + " is longer than 256"), "a chain of 257");
}

// The full record count and a canvas near the pixel limit are combined in one manifest. The ids
// Id(0) to Id(9999) are all distinct, so the duplicate check passes.
TEST(ManifestValidatorTests, TheLargestManifestIsChecked) {
    std::vector<ProjectLayerRecord> records;
    for (int i = 0; i < 10000; ++i) records.push_back(Pixel(i));
    ExpectAccepted(Manifest(std::move(records)).WithWidth(30000).WithHeight(3333), "10000 records on 30000 x 3333");
}

}  // namespace
}  // namespace ormolite
