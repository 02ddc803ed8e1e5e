#include "core/automation/LayerChangeTools.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/automation/DocumentDescription.h"
#include "core/automation/EditorSession.h"
#include "core/automation/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolVocabulary.h"
#include "core/edit/LayerCommands.h"

namespace ormolite {

namespace {

constexpr const char* kOutOfRange = "That placement is out of range.";

ImageLayerPtr LayerArgument(const CanvasDocument& document, const ToolArguments& arguments) {
    return EditorSession::Layer(document, arguments.String("layer"));
}

// The "layers" argument resolved to ids, in the order given (absent reads as none).
std::vector<Guid> LayerIds(const CanvasDocument& document, const ToolArguments& arguments) {
    std::vector<Guid> ids;
    for (const std::string& reference : arguments.Strings("layers").value_or(std::vector<std::string>{}))
        ids.push_back(EditorSession::Layer(document, reference)->Id);
    return ids;
}

CanvasDocumentPtr Shared(CanvasDocument document) {
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// The folder moved by (dx, dy): every layer inside it that has a placement of its own (not a folder, not
// an adjustment layer) shifts; masks with their own placement stay where they are on the canvas.
CanvasDocumentPtr MovedFolder(const CanvasDocument& document, const ImageLayer& folder, double dx, double dy) {
    const std::unordered_set<Guid> inside = LayerCommands::Descendants(document, folder.Id);
    std::vector<ImageLayerPtr> layers;
    layers.reserve(document.Layers.Count());
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->Id == folder.Id) {
            layers.push_back(std::make_shared<const ImageLayer>(folder));
        } else if (inside.contains(layer->Id) && !layer->IsGroup && !layer->Adjustment) {
            const LayerTransform moved =
                layer->Transform.WithOrigin({layer->Transform.Origin.X + dx, layer->Transform.Origin.Y + dy});
            if (!moved.IsValid()) throw ToolException(kOutOfRange);
            layers.push_back(std::make_shared<const ImageLayer>(layer->WithTransform(moved)));
        } else {
            layers.push_back(layer);
        }
    }
    return Shared(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

ToolResult UpdateLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    session.Edit(open, "Layer Properties", [&](const CanvasDocumentPtr& document) {
        return LayerChangeTools::Updated(*document, *layer, arguments);
    });
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    std::string answer = "Updated '" + now->Name + "' " + now->Id.ToString();
    if (now->Image) answer += " at " + LayerPlacement::Bounds(*now);
    return ToolResult::Text(answer + ".");
}

ToolResult ArrangeLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    session.Edit(open, "Arrange", [&](const CanvasDocumentPtr& document) {
        return LayerChangeTools::Arranged(document, *layer, arguments);
    });
    return DocumentDescription::Described(open, "Moved '" + layer->Name + "'.");
}

ToolResult DeleteLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    if (ids.empty()) throw ToolException("'layers' is empty.");
    session.Edit(open, "Delete Layer", [&](const CanvasDocumentPtr& document) {
        CanvasDocumentPtr result = LayerCommands::Delete(document, ids);
        if (!result) throw ToolException("Those layers could not be deleted.");
        return result;
    });
    return ToolResult::Text("Deleted " + std::to_string(ids.size()) + " layer" + (ids.size() == 1 ? "" : "s") + ".");
}

ToolResult DuplicateLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    const std::optional<std::string> name = arguments.String("name");
    Guid copy;
    session.Edit(open, "Duplicate Layer", [&](const CanvasDocumentPtr& document) {
        const std::array<Guid, 1> ids{layer->Id};
        std::optional<LayerCommands::DocumentAndLayers> copied =
            LayerCommands::CopyTo(document, ids, layer->Id, LayerDrop::Above);
        if (!copied || copied->Layers.empty())
            throw ToolException("Groups cannot be duplicated here; duplicate their layers.");
        copy = copied->Layers.front();
        if (name && !name->empty())
            if (CanvasDocumentPtr renamed = LayerCommands::Rename(copied->Document, copy, *name)) return renamed;
        return copied->Document;
    });
    open.ActiveLayer = copy;
    return ToolResult::Text("Duplicated '" + layer->Name + "' as " + copy.ToString() + ".");
}

ToolResult GroupLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    const std::optional<std::string> name = arguments.String("name");
    Guid folder;
    session.Edit(open, "Group Layers", [&](const CanvasDocumentPtr& document) {
        std::optional<LayerCommands::DocumentAndLayer> grouped = LayerCommands::Group(document, ids);
        if (!grouped) throw ToolException("Those layers could not be grouped.");
        folder = grouped->Layer;
        if (name && !name->empty())
            if (CanvasDocumentPtr renamed = LayerCommands::Rename(grouped->Document, folder, *name)) return renamed;
        return grouped->Document;
    });
    open.ActiveLayer = folder;
    return DocumentDescription::Described(open, "Grouped into " + folder.ToString() + ".");
}

ToolResult Ungroup(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr folder = LayerArgument(*open.Document, arguments);
    if (!folder->IsGroup) throw ToolException("'" + folder->Name + "' is not a group.");
    session.Edit(open, "Ungroup", [&](const CanvasDocumentPtr& document) {
        std::vector<ImageLayerPtr> layers;
        layers.reserve(document->Layers.Count());
        for (const ImageLayerPtr& layer : document->Layers) {
            if (layer->Id == folder->Id) continue;
            layers.push_back(layer->ParentId == folder->Id
                                 ? std::make_shared<const ImageLayer>(layer->WithParentId(folder->ParentId))
                                 : layer);
        }
        LayerCommands::ReleaseDetachedClipping(layers);
        return Shared(document->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
    });
    return DocumentDescription::Described(open, "Ungrouped '" + folder->Name + "'.");
}

ToolResult MergeLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    Guid merged;
    session.Edit(open, "Merge Layers", [&](const CanvasDocumentPtr& document) {
        const std::optional<Guid> active = ids.empty() ? Guid() : ids.back();
        const std::optional<LayerCommands::MergePlan> plan = LayerCommands::PlanMerge(*document, ids, active);
        std::optional<LayerCommands::DocumentAndLayer> result;
        if (plan) result = LayerCommands::Merge(document, *plan);
        if (!result) throw ToolException("Those layers cannot be merged.");
        merged = result->Layer;
        return result->Document;
    });
    open.ActiveLayer = merged;
    return ToolResult::Text("Merged into " + merged.ToString() + ".");
}

ToolResult RasterizeLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    session.Edit(open, "Rasterize", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        if (!layer->Text) return nullptr;
        return Shared(document->Replacing(layer->WithText(std::nullopt)));
    });
    return ToolResult::Text("'" + layer->Name + "' is pixels now.");
}

ToolResult SetClipping(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    const bool wanted = arguments.Bool("clipped").value_or(true);
    if (LayerCommands::IsClipped(*open.Document, layer->Id) != wanted) {
        session.Edit(open, "Clipping Mask", [&](const CanvasDocumentPtr& document) {
            CanvasDocumentPtr result = LayerCommands::ToggleClipping(document, layer->Id);
            if (!result)
                throw ToolException("It cannot be clipped: the layer directly below must be a layer, not a group.");
            return result;
        });
    }
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    if (!now->MaskSourceId) return ToolResult::Text("'" + now->Name + "' is not clipped.");
    const ImageLayerPtr base = open.Document->Layer(*now->MaskSourceId);
    return ToolResult::Text("'" + now->Name + "' is clipped to '" +
                            (base ? base->Name : now->MaskSourceId->ToString()) + "'.");
}

}  // namespace

CanvasDocumentPtr LayerChangeTools::Updated(const CanvasDocument& document, const ImageLayer& layer,
                                            const ToolArguments& arguments) {
    ImageLayer changed = layer;
    if (std::optional<std::string> name = arguments.String("name"); name && !name->empty()) changed.Name = *name;
    if (std::optional<bool> visible = arguments.Bool("visible")) changed.IsVisible = *visible;
    if (std::optional<double> opacity = LayerPlacement::Opacity(arguments)) {
        if (layer.IsGroup && *opacity < 1)
            throw ToolException("A group's opacity stays 1 here; set its layers' opacity instead.");
        changed.Opacity = *opacity;
    }
    if (std::optional<std::string> blend = arguments.String("blend_mode")) {
        const LayerBlendMode mode = ToolVocabulary::Blend(*blend);
        if (layer.IsGroup && mode != LayerBlendMode::Normal)
            throw ToolException("Groups pass their layers' blending through; set it on the layers.");
        changed.BlendMode = mode;
    }
    static constexpr std::array<std::string_view, 6> kShaping{"width",    "height", "scale",
                                                              "rotation", "flip_x", "flip_y"};
    const bool shapes =
        std::any_of(kShaping.begin(), kShaping.end(), [&](std::string_view key) { return arguments.Has(key); });
    if (!shapes && !arguments.Has("x") && !arguments.Has("y")) return Shared(document.Replacing(std::move(changed)));

    if (layer.IsGroup) {
        if (shapes) throw ToolException("A group can only be moved (x/y); resize its layers instead.");
        const std::optional<PixelRect> bounds = GroupBounds(document, layer.Id);
        if (!bounds) throw ToolException("The group is empty.");
        const double dx = arguments.Number("x").value_or(bounds->X) - bounds->X;
        const double dy = arguments.Number("y").value_or(bounds->Y) - bounds->Y;
        return MovedFolder(document, changed, dx, dy);
    }

    LayerTransform t = layer.Transform;
    if (std::optional<double> scale = arguments.Number("scale")) {
        if (*scale <= 0) throw ToolException("'scale' must be above 0.");
        const Point centre = t.Center();
        t.Size = {t.Size.Width * *scale, t.Size.Height * *scale};
        t.Origin = {centre.X - t.Size.Width * 0.5, centre.Y - t.Size.Height * 0.5};
    }
    if (std::optional<double> x = arguments.Number("x")) t.Origin.X = *x;
    if (std::optional<double> y = arguments.Number("y")) t.Origin.Y = *y;
    if (std::optional<double> width = arguments.Number("width")) t.Size.Width = *width;
    if (std::optional<double> height = arguments.Number("height")) t.Size.Height = *height;
    if (std::optional<double> rotation = arguments.Number("rotation")) t.Rotation = *rotation;
    if (std::optional<bool> flip = arguments.Bool("flip_x")) t.FlipX = *flip;
    if (std::optional<bool> flip = arguments.Bool("flip_y")) t.FlipY = *flip;
    if (!t.IsValid()) throw ToolException(kOutOfRange);
    changed.Transform = t;
    return Shared(document.Replacing(std::move(changed)));
}

std::optional<PixelRect> LayerChangeTools::GroupBounds(const CanvasDocument& document, const Guid& folder) {
    const std::unordered_set<Guid> inside = LayerCommands::Descendants(document, folder);
    std::optional<PixelRect> bounds;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!inside.contains(layer->Id) || layer->IsGroup || !layer->Image) continue;
        const PixelRect box = LayerGeometry::Bounds(layer->Transform);
        if (!bounds) {
            bounds = box;
            continue;
        }
        const int32_t left = std::min(bounds->X, box.X), top = std::min(bounds->Y, box.Y);
        const int32_t right = std::max(bounds->Right(), box.Right()), bottom = std::max(bounds->Bottom(), box.Bottom());
        bounds = PixelRect{left, top, right - left, bottom - top};
    }
    return bounds;
}

CanvasDocumentPtr LayerChangeTools::Arranged(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                             const ToolArguments& arguments) {
    static constexpr std::array<std::pair<std::string_view, LayerDrop>, 3> kDrops{
        std::pair{"above", LayerDrop::Above}, std::pair{"below", LayerDrop::Below}, std::pair{"into", LayerDrop::Into}};
    for (const auto& [key, drop] : kDrops) {
        const std::optional<std::string> reference = arguments.String(key);
        if (!reference) continue;
        const ImageLayerPtr target = EditorSession::Layer(*document, *reference);
        if (drop == LayerDrop::Into && !target->IsGroup) throw ToolException("'" + target->Name + "' is not a group.");
        const std::array<Guid, 1> ids{layer.Id};
        return LayerCommands::Arranged(document, ids, target->Id, drop);
    }

    const std::string to = arguments.String("to").value_or("");
    if (to == "out_of_group") {
        if (!layer.ParentId) throw ToolException("'" + layer.Name + "' is not in a group.");
        return LayerCommands::MoveOutOfFolder(document, layer.Id);
    }
    int32_t delta = 0;
    bool repeat = false;
    if (to == "up" || to == "top") delta = 1;
    if (to == "down" || to == "bottom") delta = -1;
    repeat = to == "top" || to == "bottom";
    if (delta == 0)
        throw ToolException("Say where: 'to' (top, bottom, up, down, out_of_group), 'above', 'below' or 'into'.");
    CanvasDocumentPtr moved = document;
    do {
        if (!LayerCommands::CanMove(*moved, layer.Id, delta)) break;
        CanvasDocumentPtr next = LayerCommands::Move(moved, layer.Id, delta);
        if (!next) break;
        moved = std::move(next);
    } while (repeat);
    if (moved == document) return nullptr;
    // Swapping siblings can pass a layer over its clipping base or its masks; such masks are released,
    // as every other restructuring of the tree does, rather than left clipped to a layer above them.
    std::vector<ImageLayerPtr> layers(moved->Layers.begin(), moved->Layers.end());
    LayerCommands::ReleaseDetachedClipping(layers);
    return Shared(moved->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

void LayerChangeTools::Register(McpTools& tools) {
    const ToolSchema::Property& layer = ToolVocabulary::LayerProperty();
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();
    const ToolSchema::Property layers = ToolSchema::Strings("layers", "Ids or names.", true);

    tools.Add(ToolDefinition::Make(
        "update_layer",
        "Change a layer's name, visibility, opacity, blend mode or placement (x/y is the top-left before rotation; "
        "width/height stretch; scale multiplies the size about the centre; rotation in degrees clockwise). Moving a "
        "group moves everything in it.",
        ToolSchema::Build({layer, ToolSchema::Of("name", "string", "New name."),
                           ToolSchema::Of("visible", "boolean", "Show or hide."),
                           ToolSchema::Of("opacity", "number", "0\u20131."),
                           ToolSchema::Of("blend_mode", "string", "Blend mode.")
                               .WithValues(std::vector<std::string>(ToolVocabulary::BlendModeNames.begin(),
                                                                    ToolVocabulary::BlendModeNames.end())),
                           ToolSchema::Of("x", "number", "Left."), ToolSchema::Of("y", "number", "Top."),
                           ToolSchema::Of("width", "number", "Width."), ToolSchema::Of("height", "number", "Height."),
                           ToolSchema::Of("scale", "number", "Multiply the size, about the centre."),
                           ToolSchema::Of("rotation", "number", "Degrees clockwise."),
                           ToolSchema::Of("flip_x", "boolean", "Mirror left to right."),
                           ToolSchema::Of("flip_y", "boolean", "Mirror top to bottom."), document}),
        tools.OnDocument(UpdateLayer)));

    tools.Add(ToolDefinition::Make(
        "arrange_layer",
        "Move a layer in the stack: to the top or bottom of its group, one step up or down, directly above or below "
        "another layer, into a group, or out of its group.",
        ToolSchema::Build({layer,
                           ToolSchema::Of("to", "string", "Where to move it.")
                               .WithValues({"top", "bottom", "up", "down", "out_of_group"}),
                           ToolSchema::Of("above", "string", "Directly above this layer."),
                           ToolSchema::Of("below", "string", "Directly below this layer."),
                           ToolSchema::Of("into", "string", "Into this group."), document}),
        tools.OnDocument(ArrangeLayer)));

    tools.Add(ToolDefinition::Make("delete_layers", "Delete layers (a group goes with everything in it).",
                                   ToolSchema::Build({layers, document}), tools.OnDocument(DeleteLayers)));

    tools.Add(
        ToolDefinition::Make("duplicate_layer", "Copy a layer (not a group), placing the copy directly above it.",
                             ToolSchema::Build({layer, ToolSchema::Of("name", "string", "The copy's name."), document}),
                             tools.OnDocument(DuplicateLayer)));

    tools.Add(ToolDefinition::Make(
        "group_layers", "Put layers into a new group.",
        ToolSchema::Build({layers, ToolSchema::Of("name", "string", "The group's name."), document}),
        tools.OnDocument(GroupLayers)));

    tools.Add(ToolDefinition::Make("ungroup",
                                   "Take a group's layers out of it and remove the group (its mask goes with it).",
                                   ToolSchema::Build({layer, document}), tools.OnDocument(Ungroup)));

    tools.Add(ToolDefinition::Make(
        "merge_layers", "Merge layers into one pixel layer, as they look together.",
        ToolSchema::Build({ToolSchema::Strings("layers", "Ids or names, two or more.", true), document}),
        tools.OnDocument(MergeLayers)));

    tools.Add(ToolDefinition::Make("rasterize_layer",
                                   "Make a text layer plain pixels (its words can no longer be edited).",
                                   ToolSchema::Build({layer, document}), tools.OnDocument(RasterizeLayer)));

    tools.Add(ToolDefinition::Make(
        "set_clipping",
        "Clip a layer to the layer directly below it (its base), so it only shows where the base has pixels \u2014 "
        "e.g. a gradient or photo clipped to text. clipped=false releases it.",
        ToolSchema::Build({layer, ToolSchema::Of("clipped", "boolean", "Default true."), document}),
        tools.OnDocument(SetClipping)));
}

}  // namespace ormolite
