// Merging several layers into one pixel layer that looks the same: planning (which merge applies and
// which layers take part) and the merge itself (render the planned layers alone, trim, put the result in
// their place).
#include <algorithm>
#include <unordered_map>

#include "core/base/Errors.h"
#include "core/edit/LayerCommands.h"
#include "core/base/RecordKind.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/edit/LayerFilters.h"

namespace ormolite {

namespace {

using LayerList = std::vector<ImageLayerPtr>;
using IdSet = std::unordered_set<Guid>;

// Everything inside each of `roots` at any depth, from one pass over the document.
IdSet DescendantsOfAll(const CanvasDocument& document, const IdSet& roots) {
    std::unordered_map<Guid, std::vector<Guid>> children;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer->ParentId) children[*layer->ParentId].push_back(layer->Id);
    }
    IdSet result;
    std::vector<Guid> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        Guid id = stack.back();
        stack.pop_back();
        auto it = children.find(id);
        if (it == children.end()) continue;
        for (const Guid& child : it->second) {
            if (result.insert(child).second) stack.push_back(child);
        }
    }
    return result;
}

LayerCommands::MergePlan MakePlan(std::vector<Guid> ids, IdSet removed, const ImageLayer& named,
                                  const ImageLayer& placed, TextKey action) {
    LayerCommands::MergePlan plan;
    plan.Ids = std::make_shared<const std::vector<Guid>>(std::move(ids));
    plan.Removed = std::make_shared<const IdSet>(std::move(removed));
    plan.Name = named.Name;
    plan.Parent = placed.ParentId;
    plan.Anchor = placed.Id;
    plan.Action = action;
    return plan;
}

}  // namespace

uint64_t LayerCommands::MergePlan::Hash() const {
    return HashOf(RecordKindSeed("MergePlan"), Ids, Removed, Name, Parent, Anchor, Action);
}

std::string LayerCommands::MergePlan::ToString() const {
    return RecordPrinter("MergePlan")
        .Field("Ids", Ids)
        .Field("Removed", Removed)
        .Field("Name", Name)
        .Field("Parent", Parent)
        .Field("Anchor", Anchor)
        .Field("Action", TextKeyName(Action))
        .Finish();
}

std::optional<LayerCommands::MergePlan> LayerCommands::PlanMerge(const CanvasDocument& document,
                                                                 std::span<const Guid> chosen,
                                                                 const std::optional<Guid>& active) {
    if (!active) return std::nullopt;
    const int32_t activeIndex = document.IndexOf(*active);
    if (activeIndex < 0) return std::nullopt;
    const ImageLayer& a = *document.Layers[activeIndex];

    // A selection listing the same layer twice is still one chosen layer: the active layer decides then.
    IdSet distinct(chosen.begin(), chosen.end());
    if (distinct.size() > 1) {
        IdSet direct;
        for (const Guid& id : distinct) {
            if (document.Layer(id)) direct.insert(id);
        }
        IdSet set = DescendantsOfAll(document, direct);
        set.insert(direct.begin(), direct.end());
        std::vector<Guid> ids;
        bool anyPixels = false;
        const ImageLayer* top = nullptr;
        for (const ImageLayerPtr& layer : document.Layers) {
            if (!set.contains(layer->Id)) continue;
            ids.push_back(layer->Id);
            anyPixels = anyPixels || !layer->IsGroup;
            if (direct.contains(layer->Id)) top = layer.get();
        }
        if (!anyPixels || !top) return std::nullopt;
        MergePlan plan = MakePlan(std::move(ids), std::move(set), *top, *top, TextKey::CommandMergeLayers);
        // The topmost chosen layer may sit inside a chosen folder that the merge removes; its folder would
        // then name no layer and the merged layer would drop out of the tree. It goes to the nearest
        // enclosing folder that stays instead (the top level when there is none).
        if (plan.Parent && plan.Removed->contains(*plan.Parent)) {
            plan.Parent = std::nullopt;
            for (const Guid& ancestor : AncestorsOf(document, top->Id)) {
                if (!plan.Removed->contains(ancestor)) {
                    plan.Parent = ancestor;
                    break;
                }
            }
        }
        return plan;
    }

    if (a.IsGroup) {
        IdSet set = Descendants(document, a.Id);
        bool anyPixels = false;
        for (const ImageLayerPtr& layer : document.Layers) {
            if (set.contains(layer->Id) && !layer->IsGroup) anyPixels = true;
        }
        if (!anyPixels) return std::nullopt;
        set.insert(a.Id);
        std::vector<Guid> ids;
        for (const ImageLayerPtr& layer : document.Layers) {
            if (set.contains(layer->Id)) ids.push_back(layer->Id);
        }
        return MakePlan(std::move(ids), std::move(set), a, a, TextKey::CommandMergeGroup);
    }

    for (int32_t i = activeIndex - 1; i >= 0; --i) {
        const ImageLayer& below = *document.Layers[i];
        if (below.ParentId != a.ParentId) continue;
        if (below.IsGroup) return std::nullopt;
        return MakePlan({below.Id, a.Id}, {below.Id, a.Id}, below, a, TextKey::CommandMergeDown);
    }
    return std::nullopt;
}

std::optional<LayerCommands::DocumentAndLayer> LayerCommands::Merge(const CanvasDocumentPtr& document,
                                                                    const MergePlan& plan) {
    if (!document) throw ArgumentNullError("document");
    const CanvasDocument& doc = *document;
    static const IdSet noIds;
    const IdSet ids = plan.Ids ? IdSet(plan.Ids->begin(), plan.Ids->end()) : IdSet();
    const IdSet& removed = plan.Removed ? *plan.Removed : noIds;

    // The planned layers alone; links to folders and bases left out are cut, the rest of each layer
    // (visibility, masks, effects, clipping among the merged layers) renders as it stands.
    LayerList sub;
    for (const ImageLayerPtr& layer : doc.Layers) {
        if (!ids.contains(layer->Id)) continue;
        const bool keepParent = layer->ParentId && ids.contains(*layer->ParentId);
        const bool keepBase = layer->MaskSourceId && ids.contains(*layer->MaskSourceId);
        if ((layer->ParentId && !keepParent) || (layer->MaskSourceId && !keepBase)) {
            ImageLayer copy = *layer;
            if (!keepParent) copy.ParentId = std::nullopt;
            if (!keepBase) copy.MaskSourceId = std::nullopt;
            sub.push_back(std::make_shared<const ImageLayer>(std::move(copy)));
        } else {
            sub.push_back(layer);
        }
    }
    // A stale plan whose layers are all gone renders nothing.
    if (sub.empty()) return std::nullopt;

    PixelBufferRef image;
    PixelRect r;
    {
        // The backend outlives the rendered buffer's guard, so the render is released before the
        // pyramid is disposed, on every path out of this block.
        SoftwareRenderBackend backend;
        const CanvasDocument alone = doc.WithLayers(EquatableList<ImageLayerPtr>(std::move(sub)));
        PixelBufferRef rendered = LayerOrmolite::Render(alone, backend);
        r = LayerFilters::Trim(rendered.Get());
        if (r.IsEmpty()) return std::nullopt;
        image = rendered->CopyRegion(r);
    }

    ImageLayer merged;
    merged.Name = plan.Name;
    merged.Image = image.Get();
    merged.Transform = LayerTransform{{static_cast<double>(r.X), static_cast<double>(r.Y)},
                                      {static_cast<double>(r.Width), static_cast<double>(r.Height)}};
    merged.ParentId = plan.Parent;
    const Guid mergedId = merged.Id;

    LayerList rest;
    rest.reserve(static_cast<size_t>(doc.Layers.Count()) + 1);
    int32_t anchor = doc.IndexOf(plan.Anchor);
    if (anchor < 0) anchor = doc.Layers.Count();
    int32_t removedBelow = 0;
    for (int32_t i = 0; i < doc.Layers.Count(); ++i) {
        const ImageLayerPtr& layer = doc.Layers[i];
        if (removed.contains(layer->Id)) {
            if (i < anchor) ++removedBelow;
            continue;
        }
        if (layer->MaskSourceId && removed.contains(*layer->MaskSourceId)) {
            rest.push_back(std::make_shared<const ImageLayer>(layer->WithMaskSourceId(mergedId)));
        } else {
            rest.push_back(layer);
        }
    }
    const int32_t at = std::clamp<int32_t>(anchor - removedBelow, 0, static_cast<int32_t>(rest.size()));
    rest.insert(rest.begin() + at, std::make_shared<const ImageLayer>(std::move(merged)));
    // A mask re-linked to the merged layer stays clipped only where it stands in the merged layer's run;
    // one the merge separated from it (the merged layer went to another folder or above it) is released.
    ReleaseDetachedClipping(rest);

    auto result = std::make_shared<const CanvasDocument>(doc.WithLayers(EquatableList<ImageLayerPtr>(std::move(rest))));
    static_cast<void>(image.Detach());  // the merged document holds it now
    return DocumentAndLayer{std::move(result), mergedId};
}

}  // namespace ormolite
