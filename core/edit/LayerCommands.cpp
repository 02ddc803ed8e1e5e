/*
 * Edits the layer tree of an immutable CanvasDocument: a command copies the layer list, rearranges
 * or replaces layers, and wraps the result in a new shared document, while most commands give
 * nullptr or nullopt when nothing would change. The tree is flat: a layer names its folder by
 * ParentId, and among siblings the list order runs bottom to top. A layer with MaskSourceId is
 * clipped to a base, and ReleaseDetachedClipping, run at the end of most list-changing commands,
 * unclips layers whose run to that base was broken. LayerIndex and ChildMap are built afresh per
 * call, and the walks up parent links stop after MaxDepth steps.
 */
#include "core/edit/LayerCommands.h"

#include <algorithm>
#include <unordered_map>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/base/Utf16.h"

namespace ormolite {

namespace {

using LayerList = std::vector<ImageLayerPtr>;

// The commands taking a CanvasDocumentPtr go through here, so a null document throws
// ArgumentNullError instead of being dereferenced.
const CanvasDocument& Require(const CanvasDocumentPtr& document) {
    if (!document) throw ArgumentNullError("document");
    return *document;
}

// Keeps everything but the layers from `document`; the new document is shared const, like the
// layers in it.
CanvasDocumentPtr WithList(const CanvasDocument& document, LayerList layers) {
    return std::make_shared<const CanvasDocument>(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

ImageLayerPtr Share(ImageLayer layer) { return std::make_shared<const ImageLayer>(std::move(layer)); }

// A document's layers by id; the first layer of an id wins, as CanvasDocument::Layer has it.
class LayerIndex {
public:
    // Holds raw pointers into the document's layers, so an index is only usable while that
    // document is alive; emplace keeps an earlier id's entry, which is how the first layer wins.
    explicit LayerIndex(const CanvasDocument& document) {
        byId_.reserve(static_cast<size_t>(document.Layers.Count()));
        for (const ImageLayerPtr& layer : document.Layers) byId_.emplace(layer->Id, layer.get());
    }
    const ImageLayer* Find(const Guid& id) const {
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<Guid, const ImageLayer*> byId_;
};

// The children of every folder, each in list order.
class ChildMap {
public:
    explicit ChildMap(const CanvasDocument& document) {
        for (const ImageLayerPtr& layer : document.Layers) {
            // Children of a parent id that names no layer are recorded too, under that id.
            if (layer->ParentId) children_[*layer->ParentId].push_back(layer->Id);
        }
    }
    // Adds everything inside `folder` at any depth to `result`.
    void AddDescendants(const Guid& folder, std::unordered_set<Guid>& result) const {
        std::vector<Guid> stack{folder};
        while (!stack.empty()) {
            Guid id = stack.back();
            stack.pop_back();
            auto it = children_.find(id);
            if (it == children_.end()) continue;
            for (const Guid& child : it->second) {
                // insert() refusing a layer already met adds each layer once and keeps parent
                // links that loop back from running forever.
                if (result.insert(child).second) stack.push_back(child);
            }
        }
    }

private:
    std::unordered_map<Guid, std::vector<Guid>> children_;
};

// Parent ids come nearest first; a ParentId naming no layer is still listed, and then the walk
// stops. The MaxDepth cap ends a walk round a loop of parent links.
std::vector<Guid> Ancestors(const LayerIndex& index, const Guid& id) {
    std::vector<Guid> out;
    const ImageLayer* current = index.Find(id);
    while (current && current->ParentId && out.size() < static_cast<size_t>(LayerCommands::MaxDepth)) {
        out.push_back(*current->ParentId);
        current = index.Find(*current->ParentId);
    }
    return out;
}

// List positions of the layers whose ParentId equals `parent`, in list order.
std::vector<int32_t> SiblingPositions(const CanvasDocument& document, const std::optional<Guid>& parent) {
    std::vector<int32_t> out;
    // std::nullopt as the parent matches the top-level layers, since two empty optionals compare
    // equal.
    for (int32_t i = 0; i < document.Layers.Count(); ++i) {
        if (document.Layers[i]->ParentId == parent) out.push_back(i);
    }
    return out;
}

// Where `layer` (by identity) stands among positions; -1 when it does not.
int32_t PlaceOf(const CanvasDocument& document, const std::vector<int32_t>& positions, const ImageLayer* layer) {
    for (size_t k = 0; k < positions.size(); ++k) {
        // Compared by pointer, so a different layer carrying the same id is not taken for this
        // one.
        if (document.Layers[positions[k]].get() == layer) return static_cast<int32_t>(k);
    }
    return -1;
}

int32_t PositionOf(const LayerList& layers, const ImageLayer* layer) {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].get() == layer) return static_cast<int32_t>(i);
    }
    return -1;
}

// A fresh layer at the origin, sized to the whole document; its other members keep ImageLayer's
// defaults.
ImageLayer NewLayer(const CanvasDocument& document, std::string name) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Transform = LayerTransform{{0, 0}, document.Size()};
    return layer;
}

// A shared copy with the clipping base cleared; the original layer is left as it is.
ImageLayerPtr Unclipped(const ImageLayerPtr& layer) { return Share(layer->WithMaskSourceId(std::nullopt)); }

}  // namespace

// ---- Queries ----

std::string LayerCommands::NextName(const CanvasDocument& document, TextKey key) {
    // The views point into the document's layer names, which outlive this set.
    std::unordered_set<std::string_view> names;
    for (const ImageLayerPtr& layer : document.Layers) names.insert(layer->Name);
    // Among names.size() + 1 distinct candidates one is free. A text without "{0}" gives one candidate
    // only; it is returned even when taken rather than searched for forever.
    for (size_t n = 1; n <= names.size() + 1; ++n) {
        // E.g. if the candidates for 1 and 2 are taken and 3 is free, the loop returns at n = 3.
        std::string candidate = Localizer::Format(key, n);
        if (!names.contains(candidate)) return candidate;
    }
    return Localizer::Format(key, 1);
}

std::unordered_set<Guid> LayerCommands::Descendants(const CanvasDocument& document, const Guid& folder) {
    std::unordered_set<Guid> result;
    // The folder itself is not in the result unless parent links loop back to it.
    ChildMap(document).AddDescendants(folder, result);
    return result;
}

std::vector<Guid> LayerCommands::AncestorsOf(const CanvasDocument& document, const Guid& layer) {
    return Ancestors(LayerIndex(document), layer);
}

std::vector<ImageLayerPtr> LayerCommands::Siblings(const CanvasDocument& document, const std::optional<Guid>& parent) {
    std::vector<ImageLayerPtr> out;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->ParentId == parent) out.push_back(layer);
    }
    return out;
}

bool LayerCommands::CanMove(const CanvasDocument& document, const Guid& layer, int32_t delta) {
    ImageLayerPtr found = document.Layer(layer);
    if (!found) return false;
    std::vector<int32_t> positions = SiblingPositions(document, found->ParentId);
    // Widened to 64 bits so that a huge delta cannot overflow. E.g. three siblings with the layer
    // at place 2 and delta +1 give 3, outside 0..2, so the move is refused.
    int64_t to = int64_t(PlaceOf(document, positions, found.get())) + delta;
    return to >= 0 && to < static_cast<int64_t>(positions.size());
}

bool LayerCommands::IsClipped(const CanvasDocument& document, const Guid& layer) {
    ImageLayerPtr found = document.Layer(layer);
    return found && found->MaskSourceId.has_value();
}

std::optional<Guid> LayerCommands::Survivor(const CanvasDocument& before, const CanvasDocument& after,
                                            const Guid& deleted) {
    auto topmost = [&]() -> std::optional<Guid> {
        if (after.Layers.IsEmpty()) return std::nullopt;
        return after.Layers[after.Layers.Count() - 1]->Id;
    };
    // A layer that was not in `before` has nothing to stand near, so the topmost remaining layer
    // is picked.
    ImageLayerPtr layer = before.Layer(deleted);
    if (!layer) return topmost();
    LayerIndex remaining(after);
    std::vector<ImageLayerPtr> siblings = Siblings(before, layer->ParentId);
    int32_t i = 0;
    while (i < static_cast<int32_t>(siblings.size()) && siblings[i] != layer) ++i;
    // The nearest sibling below comes first, then the nearest above, then the parent folder, and
    // only then the top of the whole list; siblings are found in `before`, and their survival is
    // checked by id in `after`.
    for (int32_t j = i - 1; j >= 0; --j) {
        if (remaining.Find(siblings[j]->Id)) return siblings[j]->Id;
    }
    for (int32_t j = i + 1; j < static_cast<int32_t>(siblings.size()); ++j) {
        if (remaining.Find(siblings[j]->Id)) return siblings[j]->Id;
    }
    if (layer->ParentId && remaining.Find(*layer->ParentId)) return layer->ParentId;
    return topmost();
}

// ---- Tree commands ----

CanvasDocumentPtr LayerCommands::InsertNew(const CanvasDocument& document, ImageLayer layer, size_t position,
                                           const std::optional<Guid>& parent) {
    LayerList list = document.Layers.Vector();
    // An out-of-range position appends, placing the layer at the top of the list.
    position = std::min(position, list.size());
    // The given parent replaces any ParentId the layer carries.
    layer.ParentId = parent;
    list.insert(list.begin() + static_cast<ptrdiff_t>(position), Share(std::move(layer)));
    return WithList(document, std::move(list));
}

CanvasDocumentPtr LayerCommands::InsertJoining(const CanvasDocument& document, ImageLayer layer, size_t position,
                                               const std::optional<Guid>& parent) {
    LayerList list = document.Layers.Vector();
    position = std::min(position, list.size());
    layer.ParentId = parent;
    // Joining the run it lands in: the first sibling above decides.
    if (!layer.IsGroup) {
        for (size_t i = position; i < list.size(); ++i)
            if (list[i]->ParentId == layer.ParentId) {
                // list[position] is the layer that will sit just above the new one; an unclipped
                // first sibling leaves the new layer unclipped, and a folder is never made clipped
                // here.
                if (list[i]->MaskSourceId) layer.MaskSourceId = list[i]->MaskSourceId;
                break;
            }
    }
    list.insert(list.begin() + static_cast<ptrdiff_t>(position), Share(std::move(layer)));
    // Cleans up what the insertion may have broken, such as a clipped layer now cut off from its
    // base by the new layer.
    ReleaseDetachedClipping(list);
    return WithList(document, std::move(list));
}

CanvasDocumentPtr LayerCommands::InsertAbove(const CanvasDocument& document, ImageLayer layer,
                                             const std::optional<Guid>& below) {
    // An absent or unknown `below` puts the layer at the very top, outside any folder.
    const int32_t index = below ? document.IndexOf(*below) : -1;
    if (index < 0) return InsertNew(document, std::move(layer), static_cast<size_t>(document.Layers.Count()), std::nullopt);
    const std::optional<Guid> parent = document.Layers[index]->ParentId;
    // Same folder as `below`, directly after it in the list.
    return InsertNew(document, std::move(layer), static_cast<size_t>(index) + 1, parent);
}

LayerCommands::DocumentAndLayer LayerCommands::AddBlankLayer(const CanvasDocumentPtr& document,
                                                      const std::optional<Guid>& active) {
    const CanvasDocument& doc = Require(document);
    ImageLayerPtr target = active ? doc.Layer(*active) : nullptr;
    ImageLayer layer = NewLayer(doc, NextName(doc, TextKey::LayerNameNumbered));
    const size_t count = static_cast<size_t>(doc.Layers.Count());
    size_t position = count;
    std::optional<Guid> parent;
    if (target) {
        // On a folder, the new layer goes inside it; on any other layer, it becomes that layer's
        // sibling just above it.
        parent = target->IsGroup ? std::optional<Guid>(target->Id) : target->ParentId;
        position = static_cast<size_t>(doc.IndexOf(target->Id)) + 1;
        if (target->IsGroup) {
            std::unordered_set<Guid> inside = Descendants(doc, target->Id);
            // Scanning from the top finds the folder's highest descendant, and the layer goes just
            // above it: e.g. a folder at 2 with contents at 3 and 4 gives position 5.
            for (size_t i = count; i-- > 0;) {
                if (inside.contains(doc.Layers[static_cast<int32_t>(i)]->Id)) {
                    position = std::max(position, i + 1);
                    break;
                }
            }
        }
    }
    // The id is read before the layer is moved into the document.
    Guid id = layer.Id;
    return {InsertNew(doc, std::move(layer), position, parent), id};
}

CanvasDocumentPtr LayerCommands::Delete(const CanvasDocumentPtr& document, std::span<const Guid> ids) {
    const CanvasDocument& doc = Require(document);
    LayerIndex index(doc);
    ChildMap children(doc);
    std::unordered_set<Guid> doomed;
    for (const Guid& id : ids) {
        // Unknown ids and repeats are skipped; a folder takes all its contents with it.
        if (!index.Find(id) || !doomed.insert(id).second) continue;
        children.AddDescendants(id, doomed);
    }
    // Nothing matched: nullptr signals that the document is unchanged.
    if (doomed.empty()) return nullptr;
    LayerList list;
    list.reserve(static_cast<size_t>(doc.Layers.Count()));
    for (const ImageLayerPtr& layer : doc.Layers) {
        if (doomed.contains(layer->Id)) continue;
        // A layer clipped to a deleted base is unclipped; ReleaseDetachedClipping then handles
        // runs cut by the removals.
        bool lostBase = layer->MaskSourceId && doomed.contains(*layer->MaskSourceId);
        list.push_back(lostBase ? Unclipped(layer) : layer);
    }
    ReleaseDetachedClipping(list);
    return WithList(doc, std::move(list));
}

CanvasDocumentPtr LayerCommands::Move(const CanvasDocumentPtr& document, const Guid& layer, int32_t delta) {
    const CanvasDocument& doc = Require(document);
    if (!CanMove(doc, layer, delta)) return nullptr;
    ImageLayerPtr found = doc.Layer(layer);
    std::vector<int32_t> positions = SiblingPositions(doc, found->ParentId);
    // The layer trades list places with the sibling delta places away, so layers of other folders
    // in between keep their places, and only those two entries swap even when delta is beyond 1.
    // E.g. siblings at list positions 1, 4 and 6: moving the one at 4 by +1 swaps entries 4 and 6.
    int32_t from = positions[static_cast<size_t>(PlaceOf(doc, positions, found.get()))];
    int32_t to = positions[static_cast<size_t>(PlaceOf(doc, positions, found.get()) + delta)];
    LayerList list = doc.Layers.Vector();
    std::swap(list[static_cast<size_t>(from)], list[static_cast<size_t>(to)]);
    return WithList(doc, std::move(list));
}

std::optional<LayerCommands::DocumentAndLayer> LayerCommands::Group(const CanvasDocumentPtr& document,
                                                             std::span<const Guid> ids) {
    const CanvasDocument& doc = Require(document);
    LayerIndex index(doc);
    std::unordered_set<Guid> chosen;
    for (const Guid& id : ids) {
        // Ids naming no layer are dropped; an empty choice gives nullopt.
        if (index.Find(id)) chosen.insert(id);
    }
    if (chosen.empty()) return std::nullopt;

    // A layer's chain: its existing parent folders, nearest first, then the top level (none).
    auto chainOf = [&](const Guid& id) {
        std::vector<std::optional<Guid>> chain;
        const ImageLayer* current = index.Find(id);
        // Unlike Ancestors, a parent id naming no layer ends the chain without being listed.
        while (current && current->ParentId && chain.size() < static_cast<size_t>(MaxDepth)) {
            const ImageLayer* parent = index.Find(*current->ParentId);
            if (!parent) break;
            chain.push_back(parent->Id);
            current = parent;
        }
        // Every chain ends with the top level, so the search for a common folder below always has
        // a candidate that every chain holds.
        chain.push_back(std::nullopt);
        return chain;
    };

    std::unordered_map<Guid, std::vector<std::optional<Guid>>> chains;
    std::unordered_set<Guid> roots;
    for (const Guid& id : chosen) {
        auto chain = chainOf(id);
        // A chosen layer inside a chosen folder goes with that folder, so only the outermost
        // chosen layers (roots) become members.
        bool inside = std::any_of(chain.begin(), chain.end(),
                                  [&](const std::optional<Guid>& p) { return p && chosen.contains(*p); });
        if (!inside) {
            roots.insert(id);
            chains.emplace(id, std::move(chain));
        }
    }
    std::vector<ImageLayerPtr> members;
    std::unordered_set<Guid> taken;
    for (const ImageLayerPtr& layer : doc.Layers) {
        // Members are taken in list order, which keeps their stacking order inside the new folder.
        if (roots.contains(layer->Id) && taken.insert(layer->Id).second) members.push_back(layer);
    }
    // Only a damaged tree, whose chosen folders hold each other, leaves no root.
    if (members.empty()) return std::nullopt;

    // The nearest folder that holds every member (or the top level).
    std::optional<Guid> parent;
    // The first entry on the first member's chain that every other member's chain also holds is
    // the nearest common folder, or the top level as the last resort.
    for (const std::optional<Guid>& candidate : chains.at(members.front()->Id)) {
        bool common = std::all_of(members.begin() + 1, members.end(), [&](const ImageLayerPtr& m) {
            const auto& chain = chains.at(m->Id);
            return std::find(chain.begin(), chain.end(), candidate) != chain.end();
        });
        if (common) {
            parent = candidate;
            break;
        }
    }

    ImageLayer folder = NewLayer(doc, NextName(doc, TextKey::FolderNameNumbered));
    folder.IsGroup = true;
    folder.ParentId = parent;
    const Guid folderId = folder.Id;

    // Each member's highest ancestor below the common folder (or the member itself).
    std::unordered_set<Guid> tops;
    for (const ImageLayerPtr& member : members) {
        const ImageLayer* current = member.get();
        // Climbs until the parent is the common folder; that ancestor stands for the member at the
        // common folder's level.
        for (int32_t step = 0; step < MaxDepth && current->ParentId && current->ParentId != parent; ++step) {
            const ImageLayer* up = index.Find(*current->ParentId);
            if (!up) break;
            current = up;
        }
        tops.insert(current->Id);
    }
    int32_t last = -1;
    // The highest of those in the list decides where the new folder goes.
    for (int32_t i = doc.Layers.Count(); i-- > 0;) {
        if (tops.contains(doc.Layers[i]->Id)) {
            last = i;
            break;
        }
    }

    LayerList reduced;
    reduced.reserve(static_cast<size_t>(doc.Layers.Count()) + 1);
    size_t at = 0;
    for (int32_t i = 0; i < doc.Layers.Count(); ++i) {
        if (roots.contains(doc.Layers[i]->Id)) continue;
        reduced.push_back(doc.Layers[i]);
        // `at` counts the kept layers at or below `last`, so the folder lands just above that top
        // in the shortened list. E.g. [A, B, C, D] grouping top-level B and D: last = 3, reduced =
        // [A, C], at = 2, giving [A, C, folder], and then the members are appended: [A, C, folder,
        // B, D].
        if (i <= last) ++at;
    }
    // Guards: without a found top, the folder goes last, and `at` never passes the list end.
    if (last < 0) at = reduced.size();
    at = std::min(at, reduced.size());
    reduced.insert(reduced.begin() + static_cast<ptrdiff_t>(at), Share(std::move(folder)));
    // Members go to the end of the list, reparented into the folder.
    for (const ImageLayerPtr& member : members) reduced.push_back(Share(member->WithParentId(folderId)));
    ReleaseDetachedClipping(reduced);
    return DocumentAndLayer{WithList(doc, std::move(reduced)), folderId};
}

CanvasDocumentPtr LayerCommands::Arranged(const CanvasDocumentPtr& document, std::span<const Guid> ids,
                                          const Guid& target, LayerDrop drop) {
    const CanvasDocument& doc = Require(document);
    LayerIndex index(doc);
    const ImageLayer* targetLayer = index.Find(target);
    // No such target or nothing to move gives nullptr; dropping into anything but a folder is
    // refused as well.
    if (!targetLayer || ids.empty()) return nullptr;
    if (drop == LayerDrop::Into && !targetLayer->IsGroup) return nullptr;

    std::unordered_set<Guid> existing;
    for (const Guid& id : ids) {
        if (index.Find(id)) existing.insert(id);
    }
    std::unordered_set<Guid> moving;
    for (const Guid& id : existing) {
        // As in Group, a chosen layer under a chosen folder travels with it and is not moved on
        // its own.
        auto up = Ancestors(index, id);
        if (std::none_of(up.begin(), up.end(), [&](const Guid& a) { return existing.contains(a); })) moving.insert(id);
    }
    // Dropping a selection onto one of its own moved layers is refused.
    if (moving.empty() || moving.contains(target)) return nullptr;

    // A folder cannot go into itself or into its own contents.
    std::optional<Guid> newParent = drop == LayerDrop::Into ? std::optional<Guid>(target) : targetLayer->ParentId;
    if (newParent) {
        // The new parent and each of its ancestors must be outside the moving set, or the tree
        // would loop.
        if (moving.contains(*newParent)) return nullptr;
        for (const Guid& a : Ancestors(index, *newParent)) {
            if (moving.contains(a)) return nullptr;
        }
    }

    LayerList rest, items;
    for (const ImageLayerPtr& layer : doc.Layers) {
        if (!moving.contains(layer->Id)) {
            rest.push_back(layer);
        } else {
            // Moved layers keep their list order; a layer whose parent does not change keeps the
            // same shared layer.
            items.push_back(layer->ParentId == newParent ? layer : Share(layer->WithParentId(newParent)));
        }
    }
    // The target is not moving, so it is found in `rest`.
    int32_t t = PositionOf(rest, targetLayer);
    int32_t at = t;
    // Above goes right after the target and Below takes its place; Into goes above the folder's
    // highest direct child, or just above the folder when it has none. E.g. rest [X, F, c1, c2]
    // with F at 1 and c2 at 3 gives at = 4.
    switch (drop) {
        case LayerDrop::Above: at = t + 1; break;
        case LayerDrop::Below: at = t; break;
        case LayerDrop::Into: {
            int32_t top = -1;
            for (int32_t i = static_cast<int32_t>(rest.size()); i-- > 0;) {
                if (rest[static_cast<size_t>(i)]->ParentId == target) {
                    top = i;
                    break;
                }
            }
            at = std::max(t, top) + 1;
            break;
        }
        // Any other drop value is refused.
        default: return nullptr;
    }
    rest.insert(rest.begin() + at, items.begin(), items.end());
    ReleaseDetachedClipping(rest);
    return WithList(doc, std::move(rest));
}

std::optional<LayerCommands::DocumentAndLayers> LayerCommands::CopyTo(const CanvasDocumentPtr& document,
                                                               std::span<const Guid> ids, const Guid& target,
                                                               LayerDrop drop) {
    const CanvasDocument& doc = Require(document);
    std::unordered_set<Guid> wanted(ids.begin(), ids.end());
    LayerList list = doc.Layers.Vector();
    std::vector<Guid> copies;
    for (const ImageLayerPtr& source : doc.Layers) {
        // Folders and unwanted layers are skipped; copies are made in list order, not in the order
        // of ids.
        if (source->IsGroup || !wanted.contains(source->Id)) continue;
        ImageLayer copy = *source;
        copy.Id = Guid::NewGuid();
        copy.Name = Localizer::Format(TextKey::LayerCopyName, source->Name);
        // Starts unclipped, so the copy's clipping depends only on where Arranged places it.
        copy.MaskSourceId.reset();
        copies.push_back(copy.Id);
        list.push_back(Share(std::move(copy)));
    }
    if (copies.empty()) return std::nullopt;
    // Copies are first appended at the top, and then Arranged moves them to the drop place; a
    // refusal there discards them all and gives nullopt.
    CanvasDocumentPtr arranged = Arranged(WithList(doc, std::move(list)), copies, target, drop);
    if (!arranged) return std::nullopt;
    return DocumentAndLayers{std::move(arranged), std::move(copies)};
}

std::optional<LayerCommands::DocumentAndLayers> LayerCommands::DuplicatedOnTop(const CanvasDocumentPtr& document,
                                                                        std::span<const Guid> ids) {
    const CanvasDocument& doc = Require(document);
    LayerList list = doc.Layers.Vector();
    std::unordered_map<Guid, Guid> copyOf;
    std::vector<ImageLayer> made;
    // Copies follow the order of ids and include folders, but only the listed layers themselves
    // are copied; each copy keeps its ParentId.
    for (const Guid& id : ids) {
        const ImageLayerPtr layer = doc.Layer(id);
        if (!layer) continue;
        made.push_back(layer->WithId(Guid::NewGuid()).WithName(Localizer::Format(TextKey::LayerCopyName, layer->Name)));
        copyOf.emplace(id, made.back().Id);
    }
    if (made.empty()) return std::nullopt;
    std::vector<Guid> copies;
    for (ImageLayer& copy : made) {
        if (copy.MaskSourceId) {
            // Clipping is remapped among the copies: a copy whose base was copied too clips to
            // that base's copy, and any other copy is unclipped.
            const auto base = copyOf.find(*copy.MaskSourceId);
            copy.MaskSourceId = base != copyOf.end() ? std::optional<Guid>(base->second) : std::nullopt;
        }
        copies.push_back(copy.Id);
        // Appended to the list end, above every existing layer.
        list.push_back(Share(std::move(copy)));
    }
    ReleaseDetachedClipping(list);
    return DocumentAndLayers{WithList(doc, std::move(list)), std::move(copies)};
}

CanvasDocumentPtr LayerCommands::MoveOutOfFolder(const CanvasDocumentPtr& document, const Guid& layer) {
    const CanvasDocument& doc = Require(document);
    ImageLayerPtr found = doc.Layer(layer);
    // Only a layer in a folder can leave it.
    if (!found || !found->ParentId) return nullptr;
    ImageLayerPtr folder = doc.Layer(*found->ParentId);
    // A missing folder, or a layer listed as its own folder, is refused.
    if (!folder || folder == found) return nullptr;
    LayerList list;
    list.reserve(static_cast<size_t>(doc.Layers.Count()));
    for (const ImageLayerPtr& l : doc.Layers) {
        if (l != found) list.push_back(l);
    }
    ImageLayer moved = *found;
    moved.ParentId = folder->ParentId;
    moved.MaskSourceId.reset();
    // Placed directly after the folder in the list, as a sibling of it in the folder's parent.
    int32_t at = PositionOf(list, folder.get()) + 1;
    list.insert(list.begin() + at, Share(std::move(moved)));
    ReleaseDetachedClipping(list);
    return WithList(doc, std::move(list));
}

CanvasDocumentPtr LayerCommands::ToggleVisibility(const CanvasDocumentPtr& document, const Guid& layer) {
    const CanvasDocument& doc = Require(document);
    ImageLayerPtr found = doc.Layer(layer);
    // An unknown layer gives back the same document rather than nullptr.
    if (!found) return document;
    return std::make_shared<const CanvasDocument>(doc.Replacing(found->WithIsVisible(!found->IsVisible)));
}

CanvasDocumentPtr LayerCommands::Rename(const CanvasDocumentPtr& document, const Guid& layer, std::string_view name) {
    const CanvasDocument& doc = Require(document);
    std::string_view trimmed = TrimWhiteSpace(name);
    ImageLayerPtr found = doc.Layer(layer);
    // An empty or all-white-space name, an unknown layer or an unchanged name gives nullptr.
    if (trimmed.empty() || !found || found->Name == trimmed) return nullptr;
    return std::make_shared<const CanvasDocument>(doc.Replacing(found->WithName(std::string(trimmed))));
}

CanvasDocumentPtr LayerCommands::ToggleClipping(const CanvasDocumentPtr& document, const Guid& layer) {
    const CanvasDocument& doc = Require(document);
    ImageLayerPtr found = doc.Layer(layer);
    // Folders are never clipped.
    if (!found || found->IsGroup) return nullptr;
    std::vector<int32_t> siblings = SiblingPositions(doc, found->ParentId);
    const int32_t i = PlaceOf(doc, siblings, found.get());
    // k indexes the siblings (same parent, list order); setBase rewrites that sibling's entry in
    // the copied list.
    auto sibling = [&](int32_t k) -> const ImageLayerPtr& { return doc.Layers[siblings[static_cast<size_t>(k)]]; };
    LayerList list = doc.Layers.Vector();
    auto setBase = [&](int32_t k, std::optional<Guid> base) {
        size_t position = static_cast<size_t>(siblings[static_cast<size_t>(k)]);
        list[position] = Share(list[position]->WithMaskSourceId(base));
    };

    if (!found->MaskSourceId) {
        // The lowest sibling has nothing below it to clip to.
        if (i <= 0) return nullptr;
        const ImageLayerPtr& below = sibling(i - 1);
        if (below->IsGroup) return nullptr;
        // Clipping onto an already clipped layer joins that layer's base, so a run shares one
        // base.
        Guid base = below->MaskSourceId ? *below->MaskSourceId : below->Id;
        // The project format takes only a plain layer as a base: an adjustment layer (or a folder or a
        // missing layer, which a damaged mask below would lead to) is refused here rather than at saving.
        ImageLayerPtr baseLayer = doc.Layer(base);
        if (!baseLayer || !baseLayer->IsPixelLayer()) return nullptr;
        setBase(i, base);
        // Masks clipped to this layer join the new base with it: a base is never itself clipped.
        for (int32_t k = i + 1; k < static_cast<int32_t>(siblings.size()) && sibling(k)->MaskSourceId == found->Id; ++k)
            setBase(k, base);
        return WithList(doc, std::move(list));
    }

    // Releasing a mask releases the masks of the same base above it; those below stay clipped.
    const Guid base = *found->MaskSourceId;
    // Starting at the layer itself, each consecutive sibling above with the same base is
    // unclipped, and the first one without it stops the walk. E.g. siblings [B, m1, m2, m3, X]
    // with m1 to m3 clipped to B: releasing m2 unclips m2 and m3 and leaves m1 clipped.
    for (int32_t k = i; k < static_cast<int32_t>(siblings.size()); ++k) {
        const ImageLayerPtr& s = sibling(k);
        if (s != found && s->MaskSourceId != base) break;
        setBase(k, std::nullopt);
    }
    return WithList(doc, std::move(list));
}

void LayerCommands::ReleaseDetachedClipping(std::vector<ImageLayerPtr>& layers) {
    // The base of the run currently open in each folder, walking the list bottom to top.
    std::unordered_map<Guid, std::optional<Guid>> baseIn;
    std::optional<Guid> topLevelBase;
    for (ImageLayerPtr& layer : layers) {
        // Runs are tracked per folder, keyed by ParentId, with the top level kept apart.
        std::optional<Guid>& base = layer->ParentId ? baseIn[*layer->ParentId] : topLevelBase;
        if (!layer->MaskSourceId) {
            // An unclipped layer opens a new run based on itself; a folder closes the run, since
            // nothing clips to a folder.
            base = layer->IsGroup ? std::nullopt : std::optional<Guid>(layer->Id);
        } else if (base && *layer->MaskSourceId == *base) {
            // Still in its base's run.
        } else {
            // Released, the layer is an ordinary layer that later layers may clip to.
            base = layer->Id;
            // E.g. [A, B clipped to A, C, D clipped to A] at one level: C opens its own run, so D
            // is no longer in A's run; it is unclipped and becomes the base for what follows.
            layer = Unclipped(layer);
        }
    }
}

}  // namespace ormolite
