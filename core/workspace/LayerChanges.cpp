/*
 * Makes the layer tools' changes in two styles. The pure functions take a document and answer a
 * new shared document built with LayerCommands or CanvasDocument's Replacing and WithLayers; some
 * answer null when nothing changes. The session functions hand one LayerCommands call to
 * session.Edit under a step name, and throw ToolException from inside the edit lambda when that
 * call answers nothing. Ids learned inside a lambda (a copy, a folder, a merged layer) are
 * captured by reference and written to open.ActiveLayer only after Edit returns. SetOpacity and
 * SetBlendMode change a layer in place and check for a group before assigning, so a refused call
 * leaves the layer unchanged.
 */
#include "core/workspace/LayerChanges.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/edit/MaskEditing.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

namespace {

// Shared by Placed and MovedFolder, so both placement refusals read the same.
constexpr const char* kOutOfRange = "That placement is out of range.";

// Every pure change answers its document in this form: moved into a shared pointer to const.
CanvasDocumentPtr Shared(CanvasDocument document) {
    return std::make_shared<const CanvasDocument>(std::move(document));
}

}  // namespace

void LayerChanges::SetOpacity(ImageLayer& layer, double opacity) {
    // Only a value below 1 is refused for a group; a non-group takes the value as given.
    if (layer.IsGroup && opacity < 1)
        throw ToolException("A group's opacity stays 1 here; set its layers' opacity instead.");
    layer.Opacity = opacity;
}

void LayerChanges::SetBlendMode(ImageLayer& layer, LayerBlendMode mode) {
    if (layer.IsGroup && mode != LayerBlendMode::Normal)
        throw ToolException("Groups pass their layers' blending through; set it on the layers.");
    layer.BlendMode = mode;
}

LayerTransform LayerChanges::Scaled(const LayerTransform& transform, double scale) {
    if (scale <= 0) throw ToolException("'scale' must be above 0.");
    LayerTransform t = transform;
    // The centre is read before resizing, so the box grows or shrinks about it: origin (10, 20)
    // and size 100 x 50 have centre (60, 45); scale 2 gives size 200 x 100 and origin (-40, -5).
    const Point centre = t.Center();
    t.Size = {t.Size.Width * scale, t.Size.Height * scale};
    t.Origin = {centre.X - t.Size.Width * 0.5, centre.Y - t.Size.Height * 0.5};
    return t;
}

CanvasDocumentPtr LayerChanges::Placed(const CanvasDocument& document, ImageLayer changed, const LayerTransform& transform) {
    // Checked before any copy is made, so an invalid transform builds no document.
    if (!transform.IsValid()) throw ToolException(kOutOfRange);
    // As the window's Transform: a linked mask with a placement of its own follows the layer, an
    // unlinked one keeps its place on the canvas.
    return Shared(document.Replacing(MaskEditing::WithTransform(changed, transform)));
}

std::optional<PixelRect> LayerChanges::GroupBounds(const CanvasDocument& document, const Guid& folder) {
    // Descendants reaches every depth; group layers and layers without an image are skipped, and
    // the result stays empty when nothing remains.
    const std::unordered_set<Guid> inside = LayerCommands::Descendants(document, folder);
    std::optional<PixelRect> bounds;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!inside.contains(layer->Id) || layer->IsGroup || !layer->Image) continue;
        const PixelRect box = LayerGeometry::Bounds(layer->Transform);
        if (!bounds) {
            bounds = box;
            continue;
        }
        // Grows the box to the union of edges: (0, 0, 10, 10) and (5, -5, 10, 10) give left 0, top
        // -5, right 15, bottom 10, so (0, -5, 15, 15).
        const int32_t left = std::min(bounds->X, box.X), top = std::min(bounds->Y, box.Y);
        const int32_t right = std::max(bounds->Right(), box.Right()), bottom = std::max(bounds->Bottom(), box.Bottom());
        bounds = PixelRect{left, top, right - left, bottom - top};
    }
    return bounds;
}

CanvasDocumentPtr LayerChanges::MovedFolder(const CanvasDocument& document, const ImageLayer& folder, double dx, double dy) {
    const std::unordered_set<Guid> inside = LayerCommands::Descendants(document, folder.Id);
    std::vector<ImageLayerPtr> layers;
    layers.reserve(document.Layers.Count());
    // Keeps the document's order and count: the folder's entry becomes the given copy, pixel
    // layers inside it are shifted, and every other layer is shared unchanged.
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->Id == folder.Id) {
            layers.push_back(std::make_shared<const ImageLayer>(folder));
        } else if (inside.contains(layer->Id) && layer->IsPixelLayer()) {
            const LayerTransform moved =
                layer->Transform.WithOrigin({layer->Transform.Origin.X + dx, layer->Transform.Origin.Y + dy});
            // A single shifted layer out of range throws before the new list is used, so no partly
            // moved document is answered.
            if (!moved.IsValid()) throw ToolException(kOutOfRange);
            layers.push_back(std::make_shared<const ImageLayer>(layer->WithTransform(moved)));
        } else {
            layers.push_back(layer);
        }
    }
    return Shared(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

CanvasDocumentPtr LayerChanges::MovedBeside(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                            const ImageLayer& target, LayerDrop drop) {
    // Only Into needs a group; Above and Below go straight to Arranged, which answers null when
    // nothing changes.
    if (drop == LayerDrop::Into && !target.IsGroup) throw ToolException("'" + target.Name + "' is not a group.");
    const std::array<Guid, 1> ids{layer.Id};
    return LayerCommands::Arranged(document, ids, target.Id, drop);
}

CanvasDocumentPtr LayerChanges::MovedBy(const CanvasDocumentPtr& document, const ImageLayer& layer, Step step) {
    // Up and Top move by +1, Down and Bottom by -1.
    const int32_t delta = step == Step::Up || step == Step::Top ? 1 : -1;
    // One step is the window's Bring Forward or Send Backward itself; top and bottom repeat it.
    if (step == Step::Up || step == Step::Down) return LayerCommands::Move(document, layer.Id, delta);
    CanvasDocumentPtr moved = document;
    // Top and Bottom repeat the one-step move until CanMove says no; the null check ends the loop
    // should a step answer nothing.
    while (LayerCommands::CanMove(*moved, layer.Id, delta)) {
        CanvasDocumentPtr next = LayerCommands::Move(moved, layer.Id, delta);
        if (!next) break;
        moved = std::move(next);
    }
    // Pointer comparison: when no step succeeded, moved is still the given document, and null is
    // answered for "nothing changes".
    return moved == document ? nullptr : moved;
}

CanvasDocumentPtr LayerChanges::MovedOutOfFolder(const CanvasDocumentPtr& document, const ImageLayer& layer) {
    if (!layer.ParentId) throw ToolException("'" + layer.Name + "' is not in a group.");
    return LayerCommands::MoveOutOfFolder(document, layer.Id);
}

CanvasDocumentPtr LayerChanges::Ungrouped(const CanvasDocument& document, const ImageLayer& folder) {
    // Removes the folder's own entry; its direct children take the folder's parent, and deeper
    // layers keep their parents, which still exist.
    if (!folder.IsGroup) throw ToolException("'" + folder.Name + "' is not a group.");
    std::vector<ImageLayerPtr> layers;
    layers.reserve(document.Layers.Count());
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->Id == folder.Id) continue;
        layers.push_back(layer->ParentId == folder.Id
                             ? std::make_shared<const ImageLayer>(layer->WithParentId(folder.ParentId))
                             : layer);
    }
    // Runs on the final list, after the folder has gone, so it sees each layer's new neighbours.
    LayerCommands::ReleaseDetachedClipping(layers);
    return Shared(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

void LayerChanges::Delete(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids) {
    session.Edit(open, "Delete Layer", [&](const CanvasDocumentPtr& document) {
        // A null answer from LayerCommands::Delete becomes a refusal.
        CanvasDocumentPtr result = LayerCommands::Delete(document, ids);
        if (!result) throw ToolException("Those layers could not be deleted.");
        return result;
    });
}

Guid LayerChanges::Duplicate(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer,
                             const std::optional<std::string>& name) {
    Guid copy;
    session.Edit(open, "Duplicate Layer", [&](const CanvasDocumentPtr& document) {
        const std::array<Guid, 1> ids{layer.Id};
        // Copying to the layer's own id with Above places the copy directly over the original; the
        // first answered id is the copy.
        std::optional<LayerCommands::DocumentAndLayers> copied =
            LayerCommands::CopyTo(document, ids, layer.Id, LayerDrop::Above);
        // An empty list of copies is how a group shows up here, so the refusal names groups.
        if (!copied || copied->Layers.empty())
            throw ToolException("Groups cannot be duplicated here; duplicate their layers.");
        copy = copied->Layers.front();
        // A rename that answers null does not refuse; the unrenamed copy is kept. The same holds
        // in Group.
        if (name && !name->empty())
            if (CanvasDocumentPtr renamed = LayerCommands::Rename(copied->Document, copy, *name)) return renamed;
        return copied->Document;
    });
    open.ActiveLayer = copy;
    return copy;
}

Guid LayerChanges::Group(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids,
                         const std::optional<std::string>& name) {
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
    return folder;
}

Guid LayerChanges::Merge(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids) {
    Guid merged;
    session.Edit(open, "Merge Layers", [&](const CanvasDocumentPtr& document) {
        // The last id counts as the active layer; an empty list passes a default Guid. A failed
        // plan or a failed merge both end in the same refusal.
        const std::optional<Guid> active = ids.empty() ? Guid() : ids.back();
        const std::optional<LayerCommands::MergePlan> plan = LayerCommands::PlanMerge(*document, ids, active);
        std::optional<LayerCommands::DocumentAndLayer> result;
        if (plan) result = LayerCommands::Merge(document, *plan);
        if (!result) throw ToolException("Those layers cannot be merged.");
        merged = result->Layer;
        return result->Document;
    });
    open.ActiveLayer = merged;
    return merged;
}

void LayerChanges::Rasterize(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer) {
    session.Edit(open, "Rasterize", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        // A layer without text answers null rather than a refusal, the header's "nothing changes"
        // case.
        if (!layer.Text) return nullptr;
        return Shared(document->Replacing(layer.WithText(std::nullopt)));
    });
}

void LayerChanges::SetClipped(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer, bool clipped) {
    // Compared first because ToggleClipping only flips the state; without this check a layer
    // already as wanted would be flipped the other way.
    if (LayerCommands::IsClipped(*open.Document, layer.Id) == clipped) return;
    session.Edit(open, "Clipping Mask", [&](const CanvasDocumentPtr& document) {
        CanvasDocumentPtr result = LayerCommands::ToggleClipping(document, layer.Id);
        if (!result) throw ToolException("It cannot be clipped: the layer directly below must be a layer, not a group.");
        return result;
    });
}

}  // namespace ormolite
