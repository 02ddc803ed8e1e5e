#include "core/project/ProjectMapping.h"

#include <gtest/gtest.h>

#include "core/project/ManifestValidator.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace testing;

// Searches the manifest's records by id in order. A missing id throws, which fails the calling
// test instead of returning a reference to nothing.
const ProjectLayerRecord& RecordOf(const ProjectSnapshot& snapshot, const Guid& id) {
    for (const ProjectLayerRecord& record : snapshot.Manifest.Layers)
        if (record.Id == id) return record;
    throw std::runtime_error("no record");
}

TEST(ProjectMappingTests, SnapshotRecordsFollowTheLayers) {
    LiveBufferCheck live;
    OwnedBuffers owned;
    EveryKind kinds = EveryKindDocument(owned);
    const CanvasDocument& document = *kinds.Document;
    // Reference counts of every image before mapping; they are compared at the end to show
    // ToSnapshot neither retained nor released a buffer.
    std::vector<int32_t> counts;
    for (const auto& layer : document.Layers)
        if (layer->Image) counts.push_back(layer->Image->ReferenceCount());

    // The masked layer is passed as the active layer and 7 as the version, and the validator must
    // accept the result.
    ProjectSnapshot snapshot = ProjectMapping::ToSnapshot(document, kinds.Masked, 7);
    EXPECT_NO_THROW(ManifestValidator::Validate(snapshot.Manifest));

    const ProjectManifest& manifest = snapshot.Manifest;
    EXPECT_EQ(manifest.Format, std::string("com.ormolite.project"));
    EXPECT_EQ(manifest.ColorSpace, std::string("sRGB"));
    EXPECT_EQ(manifest.Version, 7);
    // Resolution comes from the document, 300 for this fixture, as the round-trip test below also
    // shows.
    EXPECT_EQ(manifest.Resolution, 300.0);
    EXPECT_EQ(manifest.DocumentId, document.Id);
    EXPECT_EQ(manifest.Width, 64);
    EXPECT_EQ(manifest.Height, 48);
    EXPECT_EQ(manifest.ActiveLayerId, kinds.Masked);
    ASSERT_EQ(manifest.Layers.Count(), document.Layers.Count());

    for (int32_t i = 0; i < document.Layers.Count(); ++i) {
        const ImageLayer& layer = *document.Layers[i];
        const ProjectLayerRecord& record = manifest.Layers[i];
        SCOPED_TRACE(layer.Name);
        EXPECT_EQ(record.Id, layer.Id);
        EXPECT_EQ(record.Name, layer.Name);
        EXPECT_EQ(record.IsVisible, layer.IsVisible);
        EXPECT_EQ(record.Transform, layer.Transform);
        EXPECT_EQ(record.ParentId, layer.ParentId);
        EXPECT_EQ(record.MaskSourceId, layer.MaskSourceId);
        EXPECT_EQ(record.Adjustment, layer.Adjustment);
        EXPECT_EQ(record.Shape, layer.Shape);
        // Opacity and blend mode are always written; IsGroup only as true.
        EXPECT_EQ(record.Opacity, layer.Opacity);
        EXPECT_EQ(record.BlendMode, layer.BlendMode);
        // A layer that is not a group leaves IsGroup absent rather than false.
        EXPECT_EQ(record.IsGroup, layer.IsGroup ? std::optional<bool>(true) : std::nullopt);
        // Images and masks go into the maps as the very same buffers.
        EXPECT_EQ(record.ImageFile, layer.Image ? std::optional(ManifestValidator::ImageFileName(layer.Id)) : std::nullopt);
        if (layer.Image) {
            // Pointers are compared, not pixels: the map holds the layer's own buffer.
            EXPECT_EQ(snapshot.Images->at(layer.Id), layer.Image);
        } else {
            EXPECT_FALSE(snapshot.Images->contains(layer.Id));
        }
        if (layer.Mask) {
            EXPECT_EQ(record.MaskFile, ManifestValidator::MaskFileName(layer.Id));
            EXPECT_EQ(snapshot.Masks->at(layer.Id), layer.Mask->Coverage);
            EXPECT_EQ(record.MaskEnabled, layer.Mask->IsEnabled);
            EXPECT_EQ(record.MaskLinked, layer.Mask->IsLinked);
            EXPECT_EQ(record.MaskPlacement, layer.Mask->Placement);
        } else {
            // A layer without a mask sets none of the four mask fields.
            EXPECT_FALSE(record.MaskFile || record.MaskEnabled || record.MaskLinked || record.MaskPlacement);
            EXPECT_FALSE(snapshot.Masks->contains(layer.Id));
        }
    }
    // Only layers with an image add to Images, and only masked layers add to Masks; this fixture
    // has eight and two.
    EXPECT_EQ(snapshot.Images->size(), 8u);
    EXPECT_EQ(snapshot.Masks->size(), 2u);

    // Text only while live; effects unless empty.
    EXPECT_EQ(RecordOf(snapshot, kinds.LiveText).Text, document.Layer(kinds.LiveText)->Text);
    EXPECT_FALSE(RecordOf(snapshot, kinds.EditedText).Text);
    EXPECT_EQ(RecordOf(snapshot, kinds.Effects).Effects, document.Layer(kinds.Effects)->Effects);
    EXPECT_FALSE(RecordOf(snapshot, kinds.EmptyEffects).Effects);

    // Nothing retained or released.
    std::vector<int32_t> after;
    for (const auto& layer : document.Layers)
        if (layer->Image) after.push_back(layer->Image->ReferenceCount());
    EXPECT_EQ(after, counts);
}

TEST(ProjectMappingTests, ActiveLayerAndVersionAreStoredAsGiven) {
    CanvasDocument document;
    // An empty 10 by 10 document, since only the manifest's header fields are checked.
    document.Width = document.Height = 10;
    ProjectSnapshot snapshot = ProjectMapping::ToSnapshot(document, std::nullopt, 3);
    EXPECT_EQ(snapshot.Manifest.ActiveLayerId, std::nullopt);
    EXPECT_EQ(snapshot.Manifest.Version, 3);
    // A document that never set a resolution maps to 72.
    EXPECT_EQ(snapshot.Manifest.Resolution, 72.0);
    const Guid stranger = Guid::NewGuid();
    // The active layer id is not checked against the layers: an id that no layer has is still
    // kept.
    EXPECT_EQ(ProjectMapping::ToSnapshot(document, stranger, 7).Manifest.ActiveLayerId, stranger);
}

TEST(ProjectMappingTests, DocumentBackFromTheSnapshotKeepsTheBuffers) {
    LiveBufferCheck live;
    OwnedBuffers owned;
    EveryKind kinds = EveryKindDocument(owned);
    // The document goes through a snapshot and back with no active layer, so the buffers in the
    // result are the originals.
    CanvasDocumentPtr back = ProjectMapping::ToDocument(ProjectMapping::ToSnapshot(*kinds.Document, std::nullopt, 7));
    ASSERT_EQ(back->Layers.Count(), kinds.Document->Layers.Count());
    for (int32_t i = 0; i < back->Layers.Count(); ++i) {
        const ImageLayer expected = AsStored(*kinds.Document->Layers[i]);
        SCOPED_TRACE(expected.Name);
        // Same buffers, so the layers compare equal as they are (text included, a live text layer is live).
        EXPECT_EQ(*back->Layers[i], expected);
    }
    // Live text comes back as live text, not as a plain pixel layer.
    EXPECT_TRUE(back->Layer(kinds.LiveText)->IsLiveText());
    EXPECT_EQ(back->Resolution, 300);
}

TEST(ProjectMappingTests, AbsentFieldsReadAsTheirDefaults) {
    LiveBufferCheck live;
    OwnedBuffers owned;
    auto image = owned.Keep(Pattern(2, 2, 0));
    auto coverage = owned.Keep(GreyMask(2, 2));
    // The record carries only id, name, visibility, transform, image and mask file names, and
    // text. Opacity, blend mode, group flag, effects and every mask flag are absent.
    ProjectLayerRecord record;
    record.Id = Guid::NewGuid();
    record.Name = "Old";
    record.IsVisible = true;
    record.Transform = {{0, 0}, {2, 2}};
    record.ImageFile = ManifestValidator::ImageFileName(record.Id);
    record.MaskFile = ManifestValidator::MaskFileName(record.Id);
    LayerText text;
    text.Text = "Hi";
    record.Text = text;  // not rendered in the file: loading makes it live
    ProjectManifest manifest;
    manifest.Version = 4;
    manifest.DocumentId = Guid::NewGuid();
    manifest.Width = manifest.Height = 2;
    manifest.Layers = EquatableList<ProjectLayerRecord>{record};
    // Both maps hold the owned buffers under the record's id.
    ProjectSnapshot snapshot{manifest, std::make_shared<const LayerBufferMap>(LayerBufferMap{{record.Id, image}}),
                             std::make_shared<const LayerBufferMap>(LayerBufferMap{{record.Id, coverage}})};

    CanvasDocumentPtr document = ProjectMapping::ToDocument(snapshot);
    EXPECT_EQ(document->Id, manifest.DocumentId);
    // The manifest has no resolution, so the document falls back to 72.
    EXPECT_EQ(document->Resolution, 72);
    const ImageLayer& layer = *document->Layers[0];
    EXPECT_EQ(layer.Opacity, 1);
    EXPECT_EQ(layer.BlendMode, LayerBlendMode::Normal);
    EXPECT_FALSE(layer.IsGroup);
    EXPECT_FALSE(layer.Effects);
    ASSERT_TRUE(layer.Mask);
    // Absent mask flags read as enabled and linked, with no placement.
    EXPECT_TRUE(layer.Mask->IsEnabled);
    EXPECT_TRUE(layer.Mask->IsLinked);
    EXPECT_FALSE(layer.Mask->Placement);
    EXPECT_EQ(layer.Mask->Coverage, coverage);
    EXPECT_EQ(layer.Image, image);
    ASSERT_TRUE(layer.Text);
    // The layer's own image becomes the rendered form of its text, which is what makes IsLiveText
    // true.
    EXPECT_EQ(layer.Text->Rendered, image);
    EXPECT_TRUE(layer.IsLiveText());

    // Text on a record without an image does not come back.
    auto textOnly = record.WithImageFile(std::nullopt).WithMaskFile(std::nullopt);
    EXPECT_FALSE(ProjectMapping::ToDocument(snapshot.WithManifest(manifest.WithLayers({textOnly})))->Layers[0]->Text);
}

TEST(ProjectMappingTests, MissingImagesAndMasks) {
    LiveBufferCheck live;
    OwnedBuffers owned;
    auto image = owned.Keep(Pattern(2, 2, 0));
    ProjectLayerRecord record;
    record.Id = Guid::NewGuid();
    record.Name = "L";
    record.Transform = {{0, 0}, {2, 2}};
    record.ImageFile = ManifestValidator::ImageFileName(record.Id);
    record.MaskFile = ManifestValidator::MaskFileName(record.Id);
    ProjectManifest manifest;
    manifest.Width = manifest.Height = 2;
    manifest.Layers = EquatableList<ProjectLayerRecord>{record};
    auto withImage = std::make_shared<const LayerBufferMap>(LayerBufferMap{{record.Id, image}});
    const std::string id = record.Id.ToString();

    // The first case lacks both buffers and reports the image, so the image is checked before the
    // mask. The second has the image and reports the mask.
    for (const auto& [snapshot, detail] : std::vector<std::pair<ProjectSnapshot, std::string>>{
             {ProjectSnapshot{manifest}, "layer " + id + "'s image"},
             {ProjectSnapshot{manifest, withImage}, "layer " + id + "'s mask"},
             // A hand-built snapshot whose map holds a null buffer is held to the same rule.
             {ProjectSnapshot{manifest, std::make_shared<const LayerBufferMap>(LayerBufferMap{{record.Id, nullptr}})},
              "layer " + id + "'s image"},
         }) {
        auto error = ExpectThrow<ProjectException>([&] { ProjectMapping::ToDocument(snapshot); });
        // Every case is MissingImage, and the detail names the layer id and which of its files is
        // absent.
        EXPECT_EQ(error.Kind(), ProjectErrorKind::MissingImage);
        EXPECT_EQ(error.Message(), ProjectException::MissingImage(detail).Message());
    }
}

}  // namespace
}  // namespace ormolite
