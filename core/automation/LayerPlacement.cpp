/*
 * Finishes every layer-creating tool. With appends the shared placing properties to a tool's
 * schema. AddLayer applies the assistant's opacity, blend mode and name to a prepared layer,
 * checks its transform, and passes Insert to the session as one edit step. Insert and InsertAt
 * build a new document from the old one without changing it: they pick an index in the
 * bottom-to-top layer list, set the parent folder, let the layer join any clipping run it lands
 * in, and release masks left without their base. Bounds and Canvas serve the reply text and
 * canvas-sized layers.
 */
#include "core/automation/LayerPlacement.h"

#include <algorithm>
#include <memory>

#include "core/automation/ToolVocabulary.h"
#include "core/edit/LayerCommands.h"

namespace ormolite {

std::vector<ToolSchema::Property> LayerPlacement::With(std::vector<ToolSchema::Property> properties) {
    // Built once on first use and shared by every call; these follow the tool's own properties, in
    // this fixed order.
    static const std::vector<ToolSchema::Property> placing = [] {
        ToolSchema::Property blend = ToolSchema::Of("blend_mode", "string", "Default normal.");
        // The blend mode property lists every name ToolVocabulary knows as its allowed values.
        blend.Values = std::make_shared<const std::vector<std::string>>(ToolVocabulary::BlendModeNames.begin(),
                                                                        ToolVocabulary::BlendModeNames.end());
        return std::vector<ToolSchema::Property>{
            ToolSchema::Of("above", "string",
                     "Put the new layer directly above this layer (id or name). Default: top of the document."),
            ToolSchema::Of("into", "string", "Put the new layer at the top inside this group (id or name)."),
            ToolSchema::Of("opacity", "number", "0\u20131. Default 1."),
            blend,
            ToolSchema::Of("name", "string", "The new layer's name."),
            ToolVocabulary::DocumentProperty(),
        };
    }();
    properties.insert(properties.end(), placing.begin(), placing.end());
    return properties;
}

std::optional<double> LayerPlacement::Opacity(const ToolArguments& arguments) {
    std::optional<double> opacity = arguments.Number("opacity");
    if (!opacity) return std::nullopt;
    // Anything above 1 is read as a percentage, and anything at or below 1 as a fraction. So 40
    // gives 0.4, 1 stays 1, and 1.5 gives 0.015; the clamp then raises negatives to 0.
    double value = *opacity > 1 ? *opacity / 100 : *opacity;
    return std::clamp(value, 0.0, 1.0);
}

ToolResult LayerPlacement::AddLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments,
                                    const std::string& stepName, ImageLayer layer, std::string_view noun) {
    // Each argument overrides the tool's default only when it is given; an empty name keeps the
    // name the tool chose.
    if (std::optional<double> opacity = Opacity(arguments)) layer.Opacity = *opacity;
    if (std::optional<std::string> blend = arguments.String("blend_mode")) layer.BlendMode = ToolVocabulary::Blend(*blend);
    if (std::optional<std::string> name = arguments.String("name"); name && !name->empty()) layer.Name = *name;
    // The last guard before a document holds the layer: whatever a tool computed from the assistant's
    // numbers, no layer enters with a placement the editor would not accept.
    if (!layer.IsGroup && !layer.Transform.IsValid()) throw ToolException("That placement is out of range.");
    // The lambda reads `layer` by reference, so Insert places the layer with the overrides above;
    // Edit records the returned document as the step.
    session.Edit(open, stepName, [&](const CanvasDocumentPtr& document) { return Insert(*document, layer, arguments); });
    open.ActiveLayer = layer.Id;
    // The reply describes the layer as the document now holds it, and falls back to the prepared
    // layer if its id is not found.
    const ImageLayerPtr added = open.Document->Layer(layer.Id);
    const ImageLayer& shown = added ? *added : layer;
    std::string answer = "Added ";
    answer.append(noun).append(" '").append(shown.Name).append("' ").append(shown.Id.ToString());
    // Only layers with an image get bounds in the reply, so a folder's answer ends at its id.
    if (shown.Image) answer += " at " + Bounds(shown);
    return ToolResult::Text(answer + ".");
}

CanvasDocumentPtr LayerPlacement::Insert(const CanvasDocument& document, const ImageLayer& layer,
                                         const ToolArguments& arguments) {
    return InsertAt(document, layer, arguments.String("into"), arguments.String("above"));
}

CanvasDocumentPtr LayerPlacement::InsertAt(const CanvasDocument& document, const ImageLayer& layer,
                                           std::optional<std::string> into, std::optional<std::string> above) {
    // The list is copied so the source document stays untouched. The default position, the list's
    // size, puts the layer at the top with no folder.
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
        // The new layer joins the folder of the layer it goes above.
        position = size_t(document.IndexOf(below->Id)) + 1;
        folder = below->ParentId;
    }
    ImageLayer placed = layer.WithParentId(folder);
    // A layer put into a clipping run (the next sibling above it is a clipping mask) joins that run, so
    // the chain over the base stays whole. Folders never clip.
    if (!placed.IsGroup) {
        // Only the first sibling at or above the insert position decides; layers of other folders
        // in between are passed over. A sibling that does not clip leaves the layer's MaskSourceId
        // as the tool prepared it.
        for (size_t i = position; i < layers.size(); ++i)
            if (layers[i]->ParentId == placed.ParentId) {
                if (layers[i]->MaskSourceId) placed.MaskSourceId = layers[i]->MaskSourceId;
                break;
            }
    }
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(position), std::make_shared<const ImageLayer>(std::move(placed)));
    // This runs after insertion because a layer put between a mask and its base breaks that mask's
    // link.
    LayerCommands::ReleaseDetachedClipping(layers);
    return std::make_shared<const CanvasDocument>(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

std::string LayerPlacement::Bounds(const ImageLayer& layer) {
    // The placed box as whole pixels from LayerGeometry, with a multiplication sign between width
    // and height.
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
