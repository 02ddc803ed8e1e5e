#include "core/workspace/LayerPlacement.h"

#include <algorithm>
#include <memory>

#include "core/edit/LayerCommands.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

ImageLayer LayerPlacement::Add(EditorSession& session, EditorSession::Open& open, const std::string& stepName,
                               ImageLayer layer, const Choices& choices) {
    if (choices.Opacity) layer.Opacity = *choices.Opacity;
    if (choices.BlendMode) layer.BlendMode = *choices.BlendMode;
    if (choices.Name && !choices.Name->empty()) layer.Name = *choices.Name;
    // The last guard before a document holds the layer: whatever a caller computed from the numbers it was
    // given, no layer enters with a placement the editor would not accept.
    if (!layer.IsGroup && !layer.Transform.IsValid()) throw ToolException("That placement is out of range.");
    session.Edit(open, stepName, [&](const CanvasDocumentPtr& document) {
        return InsertAt(*document, layer, choices.Into, choices.Above);
    });
    open.ActiveLayer = layer.Id;
    const ImageLayerPtr added = open.Document->Layer(layer.Id);
    return added ? *added : layer;
}

CanvasDocumentPtr LayerPlacement::InsertAt(const CanvasDocument& document, const ImageLayer& layer,
                                           std::optional<std::string> into, std::optional<std::string> above) {
    std::vector<ImageLayerPtr> layers(document.Layers.begin(), document.Layers.end());
    size_t position = layers.size();
    std::optional<Guid> folder;
    if (into) {
        const ImageLayerPtr group = EditorSession::Layer(document, *into);
        if (!group->IsGroup) throw ToolException("'" + group->Name + "' is not a group.");
        // One past the folder, or past its last direct child when it has any.
        int32_t last = document.IndexOf(group->Id);
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i]->ParentId == group->Id) last = std::max(last, static_cast<int32_t>(i));
        position = size_t(last) + 1;
        folder = group->Id;
    } else if (above) {
        const ImageLayerPtr below = EditorSession::Layer(document, *above);
        position = size_t(document.IndexOf(below->Id)) + 1;
        folder = below->ParentId;
    }
    ImageLayer placed = layer.WithParentId(folder);
    // A layer put into a clipping run (the next sibling above it is a clipping mask) joins that run, so
    // the chain over the base stays whole. Folders never clip.
    if (!placed.IsGroup) {
        for (size_t i = position; i < layers.size(); ++i)
            if (layers[i]->ParentId == placed.ParentId) {
                if (layers[i]->MaskSourceId) placed.MaskSourceId = layers[i]->MaskSourceId;
                break;
            }
    }
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(position), std::make_shared<const ImageLayer>(std::move(placed)));
    LayerCommands::ReleaseDetachedClipping(layers);
    return std::make_shared<const CanvasDocument>(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

std::string LayerPlacement::Bounds(const ImageLayer& layer) {
    const PixelRect box = LayerGeometry::Bounds(layer.Transform);
    return "x " + std::to_string(box.X) + ", y " + std::to_string(box.Y) + ", " + std::to_string(box.Width) +
           "\u00D7" + std::to_string(box.Height);
}

LayerTransform LayerPlacement::Canvas(const CanvasDocument& document) {
    LayerTransform canvas;
    canvas.Origin = {0, 0};
    canvas.Size = {static_cast<double>(document.Width), static_cast<double>(document.Height)};
    canvas.Sampling = LayerSampling::High;
    return canvas;
}

}  // namespace ormolite
