#pragma once
// Pure commands on the layer tree of a document: naming, adding, deleting, reordering, grouping into
// folders, dropping and copying layers at a position, taking layers out of folders, visibility,
// renaming, clipping masks, flips, copies from one document into another, and merging layers into one.
//
// Every command returns a new document, or none (a null pointer, an empty optional) when the request
// changes nothing or is not allowed; none of them has a message of its own. The document given is never
// changed. Pixel buffers are shared between the old and the new document, never copied, and neither
// retained nor released, with two exceptions: CopyAcross takes the references that the target's side
// owns, and Merge hands over the one reference of the merged layer's new image (see there).
//
// The layer tree as these commands read and keep it:
//  - Layers is one flat list, bottom to top. A layer belongs to the folder named by its ParentId (none =
//    top level); a folder is a layer with IsGroup and no Image. Membership is ParentId alone, not the
//    position in the list.
//  - Siblings (the same ParentId) stack in the order of their list positions. A folder stands among its
//    siblings at its own entry; its children may lie anywhere in the list, and new children are placed
//    above the folder's entry.
//  - A clipping mask names its base in MaskSourceId. Among its siblings it sits directly above its base
//    or above other masks of the same base: a run made of one base (not a folder, not itself clipped, not
//    an adjustment layer) followed by its masks. The commands that restructure the tree end with
//    ReleaseDetachedClipping, which unclips every layer whose run the edit broke. Move alone does not
//    repair clipping; it swaps two entries and nothing else.
//  - Walks up the tree stop after 256 steps, so a damaged document whose parents form a cycle cannot
//    make them loop.
//
// New layers made here have a new random Id, are visible, opacity 1, blend Normal, no mask, adjustment,
// shape, text or effects, and a transform covering the canvas with no rotation or flips and High sampling.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/Limits.h"
#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/LayerTransform.h"
#include "core/base/Record.h"
#include "core/model/TextKey.h"
#include "core/base/EnumNames.h"

namespace ormolite {

// Where dropped or copied layers go relative to a target layer. The layers panel chooses Into within
// the middle half of a folder's row, else Above in the upper half of a row and Below in the lower half.
ORMOLITE_ENUM(LayerDrop, int32_t,
              Above = 0,  // directly above the target, in the target's folder
              Below = 1,  // directly below the target, in the target's folder
              Into = 2)   // into the target, which must be a folder, at the top of its contents

class LayerCommands {
public:
    LayerCommands() = delete;

    // A document and the layer a command made (the new layer, the new folder).
    struct DocumentAndLayer {
        CanvasDocumentPtr Document;
        Guid Layer;
    };
    // A document and the layers a command made, in the order the command gives.
    struct DocumentAndLayers {
        CanvasDocumentPtr Document;
        std::vector<Guid> Layers;
    };

    // Limits that a command adding layers to a document keeps.
    static constexpr int32_t MaxLayers = Limits::MaxLayers;
    static constexpr int64_t MaxLayerPixels = Limits::MaxPixels;
    // How far the walks up the tree go.
    static constexpr int32_t MaxDepth = 256;

    // ---- Queries ----

    // The key's text in the current language with n as "{0}", for the first n = 1, 2, 3 … that no layer
    // of the document is named (exact comparison): "Layer 2", "그룹 1".
    static std::string NextName(const CanvasDocument& document, TextKey key);
    // Every layer inside the folder at any depth (the folder itself only when a damaged tree leads back).
    static std::unordered_set<Guid> Descendants(const CanvasDocument& document, const Guid& folder);
    // The layer's parent, its parent's parent and so on, nearest first; it ends at the top level, at an
    // id naming no layer (which is still included) or after 256 ids.
    static std::vector<Guid> AncestorsOf(const CanvasDocument& document, const Guid& layer);
    // The layers whose ParentId equals `parent` (none = top level), in list order.
    static std::vector<ImageLayerPtr> Siblings(const CanvasDocument& document, const std::optional<Guid>& parent);
    // The layer exists and its index among its siblings plus delta stays among them.
    static bool CanMove(const CanvasDocument& document, const Guid& layer, int32_t delta);
    static bool IsClipped(const CanvasDocument& document, const Guid& layer);
    // The layer to choose after `deleted` was deleted: the nearest surviving sibling below, else above,
    // else its surviving parent, else the topmost layer of `after`.
    static std::optional<Guid> Survivor(const CanvasDocument& before, const CanvasDocument& after, const Guid& deleted);

    // ---- Tree commands ----

    // ---- New layers ----
    //
    // Two insertions, side by side because the window and the tools are given different rules; where the
    // layer goes is the caller's rule either way (AddBlankLayer's, InsertAbove's, the tools' "into" and
    // "above"):
    //  - InsertNew is the window's (New Layer, a new adjustment or text layer, Layer via Copy and Cut,
    //    pasted, imported and dropped pictures): the layer is put in the list and nothing else changes. A
    //    plain layer put inside a clipping run leaves the masks above it clipped to their base, which the
    //    renderer draws clipped by the base's coverage.
    //  - InsertJoining is the tools' (every layer a tool creates): a layer put inside a clipping run (the
    //    next sibling above it is a clipping mask) joins that run, so the chain over the base stays whole;
    //    a folder never joins, and the runs the layer breaks otherwise are released
    //    (ReleaseDetachedClipping).

    // The document with the layer, in the folder `parent`, at `position` of the list (limited to its
    // length): the window's insertion.
    static CanvasDocumentPtr InsertNew(const CanvasDocument& document, ImageLayer layer, size_t position,
                                       const std::optional<Guid>& parent);
    // The same, joining the clipping run it lands in: the tools' insertion.
    static CanvasDocumentPtr InsertJoining(const CanvasDocument& document, ImageLayer layer, size_t position,
                                           const std::optional<Guid>& parent);
    // InsertNew directly above `below`, in its folder (beside a folder's entry, not inside it); at the top
    // of the document without `below` or when it names no layer.
    static CanvasDocumentPtr InsertAbove(const CanvasDocument& document, ImageLayer layer,
                                         const std::optional<Guid>& below);
    // A blank layer named NextName(LayerNameNumbered): on top of the document without an active layer;
    // directly above the active layer, in its folder; inside an active folder, above all its contents.
    // It enters through InsertNew, the window's insertion.
    static DocumentAndLayer AddBlankLayer(const CanvasDocumentPtr& document, const std::optional<Guid>& active);
    // The layers and everything inside them; layers clipped to a deleted layer are unclipped.
    static CanvasDocumentPtr Delete(const CanvasDocumentPtr& document, std::span<const Guid> ids);
    // Swaps the layer with the sibling delta places away (+1 is one step up) in the full list, and repairs
    // no clipping: the window's Bring Forward and Send Backward and the tools' arrange_layer up, down, top
    // and bottom. A mask it carries out of its run stays clipped to its base, which the renderer draws
    // clipped by the base's coverage.
    static CanvasDocumentPtr Move(const CanvasDocumentPtr& document, const Guid& layer, int32_t delta);
    // A new folder named NextName(FolderNameNumbered) in the chosen layers' nearest common folder,
    // holding the chosen layers (a chosen layer inside another chosen one comes along inside it).
    static std::optional<DocumentAndLayer> Group(const CanvasDocumentPtr& document, std::span<const Guid> ids);
    // Moves the layers (with their contents) to the drop position.
    static CanvasDocumentPtr Arranged(const CanvasDocumentPtr& document, std::span<const Guid> ids, const Guid& target,
                                      LayerDrop drop);
    // Copies of the chosen non-folder layers, named "{0} copy", unclipped, sharing their buffers, placed at
    // the drop position; the copies' ids in source order.
    static std::optional<DocumentAndLayers> CopyTo(const CanvasDocumentPtr& document, std::span<const Guid> ids,
                                            const Guid& target, LayerDrop drop);
    // Two duplications, side by side because the window and the tools are given different rules:
    //  - DuplicatedOnTop is the window's Duplicate Layer (Ctrl+J without a selection, Alt with the Move
    //    tool): every chosen layer (a folder as its own entry) is copied, named "{0} copy", and the copies
    //    go to the top of the list in the chosen order, each in its source's folder, so the Move tool's
    //    drag that follows carries them together above everything. A copy stays clipped only to the copy
    //    of its base; the others are released, a copy on top no longer standing above its base.
    //  - the tools' duplicate_layer is CopyTo(document, {layer}, layer, Above): one layer, not a folder,
    //    copied directly above itself, where an assistant naming that layer expects its copy.
    // Copies share their buffers with their sources. None when no chosen id names a layer.
    static std::optional<DocumentAndLayers> DuplicatedOnTop(const CanvasDocumentPtr& document,
                                                            std::span<const Guid> ids);
    // The layer (unclipped, with its contents) moved into its folder's parent, directly above the folder.
    static CanvasDocumentPtr MoveOutOfFolder(const CanvasDocumentPtr& document, const Guid& layer);
    // The layer's visibility inverted; an id that names no layer gives back the same document object.
    static CanvasDocumentPtr ToggleVisibility(const CanvasDocumentPtr& document, const Guid& layer);
    // The name trimmed of white space at both ends; none when blank, unchanged or the layer is missing.
    static CanvasDocumentPtr Rename(const CanvasDocumentPtr& document, const Guid& layer, std::string_view name);
    // Clips an unclipped layer to the sibling below (or to that sibling's base when it is a mask), or
    // releases a clipped layer together with the masks of the same base above it.
    static CanvasDocumentPtr ToggleClipping(const CanvasDocumentPtr& document, const Guid& layer);
    // Unclips, in place, every layer whose clipping run was broken: per folder, in list order, a mask
    // stays clipped only while it names the base of the run it stands in. Also for the automation tools
    // after they edit a layer list themselves.
    static void ReleaseDetachedClipping(std::vector<ImageLayerPtr>& layers);

    // ---- Flips and copies between documents ----

    // Mirrors the chosen non-folder layers across the middle of their common bounds. Only transforms
    // change; a mask with its own placement stays where it is on the canvas. None when no such layer.
    static CanvasDocumentPtr Flip(const CanvasDocumentPtr& document, std::span<const Guid> ids, bool horizontal);
    // Mirrors every layer, folders included, and every mask with its own placement across the canvas middle.
    static CanvasDocumentPtr FlipCanvas(const CanvasDocumentPtr& document, bool horizontal);
    // Copies the chosen layers of `source` with all their contents on top of `target`, keeping their
    // tree and clipping among themselves (links to layers left behind are dropped), the bottom-most
    // chosen root centred on `at` (the target canvas's centre without it). Returns the target with the
    // copies and the ids of the copies of the chosen roots, in the order given.
    //
    // The copies live on in another document with its own history, so this is the one command that
    // takes references: each distinct buffer the copies hold gets exactly one more reference, owned by
    // the target's side, unless the target document already holds that buffer (its side owns one
    // already). None when nothing is chosen or the target would pass MaxLayers or MaxLayerPixels (the
    // images' width x height); nothing is retained then.
    static std::optional<DocumentAndLayers> CopyAcross(const CanvasDocument& source, std::span<const Guid> ids,
                                                const CanvasDocumentPtr& target, const std::optional<Point>& at);
    // The transform mirrored across the vertical (horizontal) line at `axis`: the flip flag inverted, the
    // rotation negated, the box centre mirrored; size and sampling kept.
    static LayerTransform Mirrored(const LayerTransform& transform, bool horizontal, double axis);
    // The document points of the layer box's unit corners (0, 0), (1, 0), (0, 1), (1, 1), rotation included.
    static std::vector<Point> Corners(const ImageLayer& layer);

    // ---- Merging ----

    // What a merge will do, decided without rendering: the canvas view enables and labels its Merge
    // command from it and hands it to Merge; the automation tools do the same. Equality is field by field
    // in order, the two id collections by identity (the same list or set object), as every plain list a
    // record holds.
    struct MergePlan {
        std::shared_ptr<const std::vector<Guid>> Ids;              // the layers to render, bottom to top
        std::shared_ptr<const std::unordered_set<Guid>> Removed;  // the layers the merged layer replaces
        std::string Name;                                          // the merged layer's name
        std::optional<Guid> Parent;                                // the folder receiving it; none = top level
        Guid Anchor;                                               // the layer whose place it takes
        TextKey Action = TextKey::CommandMergeDown;  // CommandMergeDown, CommandMergeLayers or CommandMergeGroup

        MergePlan WithIds(std::shared_ptr<const std::vector<Guid>> v) const { auto c = *this; c.Ids = std::move(v); return c; }
        MergePlan WithRemoved(std::shared_ptr<const std::unordered_set<Guid>> v) const { auto c = *this; c.Removed = std::move(v); return c; }
        MergePlan WithName(std::string v) const { auto c = *this; c.Name = std::move(v); return c; }
        MergePlan WithParent(std::optional<Guid> v) const { auto c = *this; c.Parent = v; return c; }
        MergePlan WithAnchor(const Guid& v) const { auto c = *this; c.Anchor = v; return c; }
        MergePlan WithAction(TextKey v) const { auto c = *this; c.Action = v; return c; }

        friend bool operator==(const MergePlan& a, const MergePlan& b) {
            return a.Ids == b.Ids && a.Removed == b.Removed && a.Name == b.Name && a.Parent == b.Parent &&
                   a.Anchor == b.Anchor && a.Action == b.Action;
        }
        uint64_t Hash() const;
        // Parent and Anchor as lower-case hyphenated GUIDs, Action by its member name.
        std::string ToString() const;
    };

    // Which merge applies, or none when none does. Two or more distinct chosen ids merge those layers
    // with everything inside them, named after and placed at the topmost directly chosen layer; otherwise
    // an active folder merges with its contents; otherwise the active layer merges down into the nearest
    // sibling below it, named after that sibling. None without an existing active layer, when every
    // layer to merge is a folder, for a folder holding no pixel-bearing layer, and for merge down with no
    // sibling or a folder below.
    static std::optional<MergePlan> PlanMerge(const CanvasDocument& document, std::span<const Guid> chosen,
                                              const std::optional<Guid>& active);
    // Renders the planned layers alone (folders, masks and clipping among them kept; links to layers left
    // out dropped) and puts one pixel layer trimmed to the visible pixels at the anchor's place. Layers
    // clipped to a replaced layer clip to the merged one when they stand directly above it, and are
    // released otherwise, as every restructuring command keeps clipping runs whole. None when the
    // planned layers show nothing (hidden, empty, or gone since planning).
    //
    // The merged layer's image is the one buffer a merge makes that outlives it: its one reference
    // belongs to whoever keeps the returned document (the history). The full-canvas render is released
    // before returning, also when a step fails.
    static std::optional<DocumentAndLayer> Merge(const CanvasDocumentPtr& document, const MergePlan& plan);
};

template <>
struct PrintedTypeName<std::vector<Guid>> {
    static constexpr std::string_view value = "Guid[]";
};
template <>
struct PrintedTypeName<std::unordered_set<Guid>> {
    static constexpr std::string_view value = "HashSet<Guid>";
};

}  // namespace ormolite
