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
    if (into) {
        const ImageLayerPtr group = EditorSession::Layer(document, *into);
        if (!group->IsGroup) throw ToolException("'" + group->Name + "' is not a group.");
        // One past the folder, or past its last direct child when it has any: the top of the folder's own
        // children. (The window's New Layer goes past everything the folder holds, nested folders'
        // contents too; both stack the layer at the top of the folder, only the list positions differ.)
        int32_t last = document.IndexOf(group->Id);
        for (int32_t i = 0; i < document.Layers.Count(); ++i)
            if (document.Layers[i]->ParentId == group->Id) last = std::max(last, i);
        return LayerCommands::InsertJoining(document, layer, size_t(last) + 1, group->Id);
    }
    if (above) {
        const ImageLayerPtr target = EditorSession::Layer(document, *above);
        return LayerCommands::InsertJoining(document, layer, size_t(document.IndexOf(target->Id)) + 1, target->ParentId);
    }
    return LayerCommands::InsertJoining(document, layer, size_t(document.Layers.Count()), std::nullopt);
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
