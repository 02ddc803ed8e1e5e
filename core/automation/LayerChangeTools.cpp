/*
 * The tool handlers behind the layer-change tools, and the two document builders update_layer and
 * arrange_layer rely on. Each handler resolves its "layer" or "layers" arguments against the open
 * document, then either gives session.Edit a lambda that builds the next document (Updated,
 * Arranged, LayerChanges::Ungrouped) or calls a LayerChanges function that takes the session
 * itself. Handlers that report the new state reread the layer by id from open.Document after the
 * edit. Register binds each handler to its schema through tools.OnDocument. Updated and Arranged
 * only read the document they are given and return a new shared one.
 */
#include "core/automation/LayerChangeTools.h"

#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/DocumentDescription.h"
#include "core/workspace/EditorSession.h"
#include "core/workspace/LayerChanges.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/edit/LayerCommands.h"

namespace ormolite {

namespace {

// update_layer's settings; each changes the layer only when given.
constexpr FlagArgument Visible{.Name = "visible", .Sentence = "Show or hide."};
// The argument's name comes from the UnitArgument itself; Updated passes the read value on to
// LayerChanges::SetOpacity.
constexpr UnitArgument Opacity{.Name = "opacity", .Sentence = "0\u20131."};
constexpr BlendArgument Blend{.Sentence = "Blend mode."};
// The placement: x/y is the top-left before rotation, width/height the size on the canvas.
constexpr const BoxArgument& Box = ToolVocabulary::PlainBox;
// Scale, Rotation and the flips are read only for non-group layers, because a group refuses every
// entry of kShaping.
constexpr NumberArgument Scale{.Name = "scale", .Sentence = "Multiply the size, about the centre."};
constexpr NumberArgument Rotation{.Name = "rotation", .Sentence = "Degrees clockwise."};
constexpr FlagArgument FlipX{.Name = "flip_x", .Sentence = "Mirror left to right."};
constexpr FlagArgument FlipY{.Name = "flip_y", .Sentence = "Mirror top to bottom."};
// The arguments that change a layer's shape, which a group cannot take (it can only be moved).
constexpr std::array<std::string_view, 6> kShaping{Box.Width.Name, Box.Height.Name, Scale.Name,
                                                   Rotation.Name,  FlipX.Name,      FlipY.Name};

// arrange_layer's steps within the stack, and leaving the group.
constexpr std::string_view kToWords[] = {"top", "bottom", "up", "down", "out_of_group"};
// Only the first four words have a step; "out_of_group" is index 4, which is past
// std::size(kToSteps), so Arranged sends it to MovedOutOfFolder instead.
constexpr LayerChanges::Step kToSteps[] = {LayerChanges::Step::Top, LayerChanges::Step::Bottom, LayerChanges::Step::Up,
                                           LayerChanges::Step::Down};
constexpr ChoiceArgument To{.Name = "to", .Sentence = "Where to move it.", .Words = kToWords};

// Resolves the "layer" argument by id or name through EditorSession::Layer.
ImageLayerPtr LayerArgument(const CanvasDocument& document, const ToolArguments& arguments) {
    return EditorSession::Layer(document, arguments.String("layer"));
}

// The "layers" argument resolved to ids, in the order given (absent reads as none).
std::vector<Guid> LayerIds(const CanvasDocument& document, const ToolArguments& arguments) {
    // No duplicates are removed: each reference given adds one id, so a layer named twice is
    // listed twice.
    std::vector<Guid> ids;
    for (const std::string& reference : arguments.Strings("layers").value_or(std::vector<std::string>{}))
        ids.push_back(EditorSession::Layer(document, reference)->Id);
    return ids;
}

// Wraps a document value into the shared const pointer that the session.Edit lambdas return.
CanvasDocumentPtr Shared(CanvasDocument document) {
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// The layer pointer is taken before the edit and keeps the old values, so the answer rereads the
// layer by id to report its new name and bounds.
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

// The name in the answer comes from the layer as it was before the edit, which arranging does not
// rename.
ToolResult ArrangeLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    session.Edit(open, "Arrange", [&](const CanvasDocumentPtr& document) {
        return LayerChangeTools::Arranged(document, *layer, arguments);
    });
    return DocumentDescription::Described(open, "Moved '" + layer->Name + "'.");
}

// An absent "layers" resolves to no ids and is refused here, before the session is touched. The
// answer's plural follows the id count: 1 gives "layer", 3 gives "layers".
ToolResult DeleteLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    if (ids.empty()) throw ToolException("'layers' is empty.");
    LayerChanges::Delete(session, open, ids);
    return ToolResult::Text("Deleted " + std::to_string(ids.size()) + " layer" + (ids.size() == 1 ? "" : "s") + ".");
}

ToolResult DuplicateLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    const std::optional<std::string> name = arguments.String("name");
    const Guid copy = LayerChanges::Duplicate(session, open, *layer, name);
    return ToolResult::Text("Duplicated '" + layer->Name + "' as " + copy.ToString() + ".");
}

// Unlike delete_layers, no empty check is made here, and an absent name is passed on as an empty
// optional.
ToolResult GroupLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    const std::optional<std::string> name = arguments.String("name");
    const Guid folder = LayerChanges::Group(session, open, ids, name);
    return DocumentDescription::Described(open, "Grouped into " + folder.ToString() + ".");
}

ToolResult Ungroup(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr folder = LayerArgument(*open.Document, arguments);
    session.Edit(open, "Ungroup", [&](const CanvasDocumentPtr& document) {
        return LayerChanges::Ungrouped(*document, *folder);
    });
    return DocumentDescription::Described(open, "Ungrouped '" + folder->Name + "'.");
}

// The schema asks for two or more layers; this handler does not count them itself.
ToolResult MergeLayers(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const std::vector<Guid> ids = LayerIds(*open.Document, arguments);
    const Guid merged = LayerChanges::Merge(session, open, ids);
    return ToolResult::Text("Merged into " + merged.ToString() + ".");
}

ToolResult RasterizeLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    LayerChanges::Rasterize(session, open, *layer);
    return ToolResult::Text("'" + layer->Name + "' is pixels now.");
}

// "clipped" defaults to true, so a call without it clips. The answer reads MaskSourceId from the
// refreshed layer, so "not clipped" is reported whenever no source is set after the change. If the
// base cannot be found, its id is printed instead of its name.
ToolResult SetClipping(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = LayerArgument(*open.Document, arguments);
    const bool wanted = arguments.Bool("clipped").value_or(true);
    LayerChanges::SetClipped(session, open, *layer, wanted);
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    if (!now->MaskSourceId) return ToolResult::Text("'" + now->Name + "' is not clipped.");
    const ImageLayerPtr base = open.Document->Layer(*now->MaskSourceId);
    return ToolResult::Text("'" + now->Name + "' is clipped to '" +
                            (base ? base->Name : now->MaskSourceId->ToString()) + "'.");
}

}  // namespace

// Works on a copy of the layer. Each setting changes only when it is given, and a name changes
// only when it is a non-empty string, so "" leaves the name as it was.
CanvasDocumentPtr LayerChangeTools::Updated(const CanvasDocument& document, const ImageLayer& layer,
                                            const ToolArguments& arguments) {
    ImageLayer changed = layer;
    if (std::optional<std::string> name = arguments.String("name"); name && !name->empty()) changed.Name = *name;
    if (std::optional<bool> visible = Visible.Given(arguments)) changed.IsVisible = *visible;
    if (std::optional<double> opacity = Opacity.Given(arguments)) LayerChanges::SetOpacity(changed, *opacity);
    if (std::optional<LayerBlendMode> blend = Blend.Given(arguments)) LayerChanges::SetBlendMode(changed, *blend);
    // Shaping keys are gathered apart from x and y because a group may take a move but not a
    // reshape.
    const bool shapes =
        std::any_of(kShaping.begin(), kShaping.end(), [&](std::string_view key) { return arguments.Has(key); });
    // With nothing about placement given, only the properties change and the transform is left
    // alone.
    if (!shapes && !arguments.Has(Box.X.Name) && !arguments.Has(Box.Y.Name))
        return Shared(document.Replacing(std::move(changed)));

    // A group has its own transform but no placement of its own here. Its x/y are measured against
    // the bounds of its content, and the move is applied as a delta to everything in it.
    if (layer.IsGroup) {
        if (shapes) throw ToolException("A group can only be moved (x/y); resize its layers instead.");
        const std::optional<PixelRect> bounds = LayerChanges::GroupBounds(document, layer.Id);
        if (!bounds) throw ToolException("The group is empty.");
        // A missing coordinate defaults to the current bound, so its delta is 0. For example,
        // bounds at X=40 with x=100 give dx=60, and with y absent dy=0.
        const double dx = Box.X.Read(arguments, bounds->X) - bounds->X;
        const double dy = Box.Y.Read(arguments, bounds->Y) - bounds->Y;
        return LayerChanges::MovedFolder(document, changed, dx, dy);
    }

    LayerTransform t = layer.Transform;
    // Scale is applied first, so explicit width and height given with it win. For example, scale=2
    // on a 30-wide layer with width=50 ends at width 50.
    if (std::optional<double> scale = Scale.Given(arguments)) t = LayerChanges::Scaled(t, *scale);
    t.Origin.X = Box.X.Read(arguments, t.Origin.X);
    t.Origin.Y = Box.Y.Read(arguments, t.Origin.Y);
    t.Size.Width = Box.Width.Read(arguments, t.Size.Width);
    t.Size.Height = Box.Height.Read(arguments, t.Size.Height);
    // Rotation replaces the current angle rather than adding to it, and the flips likewise set
    // rather than toggle.
    t.Rotation = Rotation.Read(arguments, t.Rotation);
    t.FlipX = FlipX.Given(arguments).value_or(t.FlipX);
    t.FlipY = FlipY.Given(arguments).value_or(t.FlipY);
    // LayerChanges::Placed builds the document with the new transform and checks the placement.
    return LayerChanges::Placed(document, std::move(changed), t);
}

CanvasDocumentPtr LayerChangeTools::Arranged(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                             const ToolArguments& arguments) {
    // "above", "below" and "into" each name the layer to move beside, tried in that order.
    for (size_t i = 0; i < EnumCount<LayerDrop>; ++i) {
        // The first drop argument present returns at once, so any later drop argument and any 'to'
        // are ignored.
        const auto drop = static_cast<LayerDrop>(i);
        const std::optional<std::string> reference = arguments.String(SnakeCaseName(drop));
        if (!reference) continue;
        // The target is resolved in the document being edited, not in the one the handler saw.
        const ImageLayerPtr target = EditorSession::Layer(*document, *reference);
        return LayerChanges::MovedBeside(document, layer, *target, drop);
    }

    // An absent or unknown 'to' is refused alike, as nothing else said where.
    const std::optional<size_t> to = To.Find(arguments.String(To.Name).value_or(""));
    if (!to) throw ToolException("Say where: 'to' (" + ToolWords::Joined(To.Words) + "), 'above', 'below' or 'into'.");
    // "down" is index 3 and gives Step::Down; only index 4 reaches the line after.
    if (*to < std::size(kToSteps)) return LayerChanges::MovedBy(document, layer, kToSteps[*to]);
    return LayerChanges::MovedOutOfFolder(document, layer);
}

// Each layer-taking tool shares the same layer and document properties. merge_layers builds its
// own "layers" property to ask for two or more.
void LayerChangeTools::Register(McpTools& tools) {
    const ToolSchema::Property& layer = ToolVocabulary::LayerProperty();
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();
    const ToolSchema::Property layers = ToolSchema::Strings("layers", "Ids or names.", true);

    tools.Add(ToolDefinition::Make(
        "update_layer",
        "Change a layer's name, visibility, opacity, blend mode or placement (x/y is the top-left before rotation; "
        "width/height stretch; scale multiplies the size about the centre; rotation in degrees clockwise). Moving a "
        "group moves everything in it.",
        ToolSchema::Build({layer, ToolSchema::Of("name", "string", "New name."), Visible.Property(), Opacity.Property(),
                           Blend.Property(), Box.X.Property(), Box.Y.Property(), Box.Width.Property(),
                           Box.Height.Property(), Scale.Property(), Rotation.Property(), FlipX.Property(),
                           FlipY.Property(), document}),
        tools.OnDocument(UpdateLayer)));

    tools.Add(ToolDefinition::Make(
        "arrange_layer",
        "Move a layer in the stack: to the top or bottom of its group, one step up or down, directly above or below "
        "another layer, into a group, or out of its group.",
        ToolSchema::Build({layer,
                           To.Property(),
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
