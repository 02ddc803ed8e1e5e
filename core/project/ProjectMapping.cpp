#include "core/project/ProjectMapping.h"

#include <memory>

#include "core/project/ManifestValidator.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace ProjectMapping {

ProjectSnapshot ToSnapshot(const CanvasDocument& document, const std::optional<Guid>& activeLayerId, int32_t version) {
    auto images = std::make_shared<LayerBufferMap>();
    auto masks = std::make_shared<LayerBufferMap>();
    std::vector<ProjectLayerRecord> records;
    records.reserve(size_t(document.Layers.Count()));
    for (const ImageLayerPtr& pointer : document.Layers) {
        const ImageLayer& layer = *pointer;
        ProjectLayerRecord record;
        record.Id = layer.Id;
        record.Name = layer.Name;
        record.IsVisible = layer.IsVisible;
        record.Transform = layer.Transform;
        if (layer.Image) {
            record.ImageFile = ManifestValidator::ImageFileName(layer.Id);
            (*images)[layer.Id] = layer.Image;
        }
        record.ParentId = layer.ParentId;
        if (layer.IsGroup) record.IsGroup = true;
        record.Opacity = layer.Opacity;
        record.BlendMode = layer.BlendMode;
        if (layer.Mask) {
            record.MaskFile = ManifestValidator::MaskFileName(layer.Id);
            // A mask without coverage names its file all the same; saving then refuses the snapshot.
            if (layer.Mask->Coverage) (*masks)[layer.Id] = layer.Mask->Coverage;
            record.MaskEnabled = layer.Mask->IsEnabled;
            record.MaskPlacement = layer.Mask->Placement;
            record.MaskLinked = layer.Mask->IsLinked;
        }
        record.MaskSourceId = layer.MaskSourceId;
        record.Adjustment = layer.Adjustment;
        record.Shape = layer.Shape;
        // Text settings are kept only for live text; any other layer's record has no Text and
        // loads as a plain layer.
        if (layer.IsLiveText()) record.Text = layer.Text;
        if (layer.Effects && !layer.Effects->IsEmpty()) record.Effects = layer.Effects;
        records.push_back(std::move(record));
    }

    ProjectManifest manifest;
    manifest.Version = version;
    manifest.Resolution = document.Resolution;
    manifest.DocumentId = document.Id;
    manifest.Width = document.Width;
    manifest.Height = document.Height;
    manifest.ActiveLayerId = activeLayerId;
    manifest.Layers = EquatableList<ProjectLayerRecord>(std::move(records));
    return ProjectSnapshot{std::move(manifest), std::move(images), std::move(masks)};
}

namespace {

// Returns the buffer stored for `id`. A null map, a missing id and a null buffer all throw
// MissingImage, with `what` finishing the message, e.g. "layer <id>'s mask".
PixelBufferPtr Take(const LayerBufferMapPtr& map, const Guid& id, const char* what) {
    if (map) {
        auto found = map->find(id);
        if (found != map->end() && found->second) return found->second;
    }
    throw ProjectException::MissingImage("layer " + id.ToString() + "'s " + what);
}

}  // namespace

CanvasDocumentPtr ToDocument(const ProjectSnapshot& snapshot) {
    const ProjectManifest& manifest = snapshot.Manifest;
    std::vector<ImageLayerPtr> layers;
    layers.reserve(size_t(manifest.Layers.Count()));
    for (const ProjectLayerRecord& record : manifest.Layers) {
        ImageLayer layer;
        layer.Id = record.Id;
        // An absent name loads as the empty string.
        layer.Name = record.Name.value_or(std::string());
        layer.Transform = record.Transform;
        if (record.ImageFile) layer.Image = Take(snapshot.Images, record.Id, "image");
        if (record.MaskFile) {
            LayerMask mask;
            mask.Coverage = Take(snapshot.Masks, record.Id, "mask");
            // Absent mask flags load as enabled and linked.
            mask.IsEnabled = record.MaskEnabled.value_or(true);
            mask.Placement = record.MaskPlacement;
            mask.IsLinked = record.MaskLinked.value_or(true);
            layer.Mask = std::move(mask);
        }
        layer.IsVisible = record.IsVisible;
        layer.ParentId = record.ParentId;
        layer.IsGroup = record.IsGroup.value_or(false);
        // Absent opacity loads as 1.0 and absent blend mode as Normal.
        layer.Opacity = record.Opacity.value_or(1.0);
        layer.BlendMode = record.BlendMode.value_or(LayerBlendMode::Normal);
        layer.MaskSourceId = record.MaskSourceId;
        layer.Adjustment = record.Adjustment;
        layer.Shape = record.Shape;
        // Text comes back only together with an image, because WithRendered takes that image as
        // the rendered text. A record with Text but no ImageFile loads without its text.
        if (record.Text && layer.Image) layer.Text = record.Text->WithRendered(layer.Image);
        layer.Effects = record.Effects;
        layers.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
    }
    CanvasDocument document;
    document.Id = manifest.DocumentId;
    document.Width = manifest.Width;
    document.Height = manifest.Height;
    // A manifest without a resolution loads at 72.0.
    document.Resolution = manifest.Resolution.value_or(72.0);
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(document));
}

}  // namespace ProjectMapping

}  // namespace ormolite
