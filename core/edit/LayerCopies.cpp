// Layer flips and copies between documents: commands that move layer boxes rather than the tree. No
// pixel is touched; flips change transforms, copies share the source's buffers.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/model/DocumentHistory.h"
#include "core/base/Errors.h"
#include "core/edit/LayerCommands.h"

namespace ormolite {

namespace {

CanvasDocumentPtr WithList(const CanvasDocument& document, std::vector<ImageLayerPtr> layers) {
    return std::make_shared<const CanvasDocument>(document.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

Point Moved(const Point& p, double dx, double dy) { return {p.X + dx, p.Y + dy}; }

}  // namespace

std::vector<Point> LayerCommands::Corners(const ImageLayer& layer) {
    const LayerTransform& t = layer.Transform;
    return {t.PointAt({0, 0}), t.PointAt({1, 0}), t.PointAt({0, 1}), t.PointAt({1, 1})};
}

LayerTransform LayerCommands::Mirrored(const LayerTransform& transform, bool horizontal, double axis) {
    LayerTransform t = transform;
    t.Rotation = -transform.Rotation;
    const Point center = transform.Center();
    if (horizontal) {
        t.FlipX = !transform.FlipX;
        t.Origin.X = 2 * axis - center.X - transform.Size.Width * 0.5;
    } else {
        t.FlipY = !transform.FlipY;
        t.Origin.Y = 2 * axis - center.Y - transform.Size.Height * 0.5;
    }
    return t;
}

CanvasDocumentPtr LayerCommands::Flip(const CanvasDocumentPtr& document, std::span<const Guid> ids, bool horizontal) {
    if (!document) throw ArgumentNullError("document");
    const CanvasDocument& doc = *document;
    std::unordered_set<Guid> wanted(ids.begin(), ids.end());
    std::vector<size_t> chosen;
    std::vector<Point> corners;
    for (size_t i = 0; i < doc.Layers.Vector().size(); ++i) {
        const ImageLayer& layer = *doc.Layers.Vector()[i];
        if (layer.IsGroup || !wanted.contains(layer.Id)) continue;
        chosen.push_back(i);
        for (const Point& p : Corners(layer)) corners.push_back(p);
    }
    if (chosen.empty()) return nullptr;
    const Rect bounds = Rect::Around(corners);
    const double axis = horizontal ? bounds.X + bounds.Width * 0.5 : bounds.Y + bounds.Height * 0.5;
    std::vector<ImageLayerPtr> list = doc.Layers.Vector();
    // Only the layer's box is mirrored: a mask with its own placement stays where it is on the canvas.
    for (size_t i : chosen)
        list[i] = std::make_shared<const ImageLayer>(list[i]->WithTransform(Mirrored(list[i]->Transform, horizontal, axis)));
    return WithList(doc, std::move(list));
}

CanvasDocumentPtr LayerCommands::FlipCanvas(const CanvasDocumentPtr& document, bool horizontal) {
    if (!document) throw ArgumentNullError("document");
    const CanvasDocument& doc = *document;
    const double axis = horizontal ? doc.Width * 0.5 : doc.Height * 0.5;
    std::vector<ImageLayerPtr> list;
    list.reserve(doc.Layers.Vector().size());
    for (const ImageLayerPtr& layer : doc.Layers) {
        ImageLayer flipped = layer->WithTransform(Mirrored(layer->Transform, horizontal, axis));
        if (flipped.Mask && flipped.Mask->Placement)
            flipped.Mask->Placement = Mirrored(*flipped.Mask->Placement, horizontal, axis);
        list.push_back(std::make_shared<const ImageLayer>(std::move(flipped)));
    }
    return WithList(doc, std::move(list));
}

std::optional<LayerCommands::DocumentAndLayers> LayerCommands::CopyAcross(const CanvasDocument& source,
                                                                   std::span<const Guid> ids,
                                                                   const CanvasDocumentPtr& target,
                                                                   const std::optional<Point>& at) {
    if (!target) throw ArgumentNullError("target");
    // A point from automation that is not a number would leave every copy with an unusable transform.
    if (at && !(std::isfinite(at->X) && std::isfinite(at->Y))) return std::nullopt;

    std::unordered_map<Guid, const ImageLayer*> byId;
    for (const ImageLayerPtr& layer : source.Layers) byId.emplace(layer->Id, layer.get());
    // Whether a layer lies inside one of `folders` at any depth (the walk stops as AncestorsOf does).
    auto inside = [&](const ImageLayer* layer, const std::unordered_set<Guid>& folders) {
        for (int32_t step = 0; step < MaxDepth && layer && layer->ParentId; ++step) {
            if (folders.contains(*layer->ParentId)) return true;
            auto it = byId.find(*layer->ParentId);
            layer = it == byId.end() ? nullptr : it->second;
        }
        return false;
    };

    std::unordered_set<Guid> existing;
    for (const Guid& id : ids) {
        if (byId.contains(id)) existing.insert(id);
    }
    std::unordered_set<Guid> roots;
    for (const Guid& id : existing) {
        if (!inside(byId.at(id), existing)) roots.insert(id);
    }
    if (roots.empty()) return std::nullopt;

    // Each chosen root with its whole content, in the source's order.
    std::vector<ImageLayerPtr> included;
    for (const ImageLayerPtr& layer : source.Layers) {
        if (roots.contains(layer->Id) || inside(layer.get(), roots)) included.push_back(layer);
    }

    auto pixels = [](const ImageLayerPtr& layer) -> int64_t {
        return layer->Image ? int64_t(layer->Image->Width()) * layer->Image->Height() : 0;
    };
    if (int64_t(target->Layers.Count()) + int64_t(included.size()) > MaxLayers) return std::nullopt;
    int64_t total = 0;
    for (const ImageLayerPtr& layer : target->Layers) total += pixels(layer);
    for (const ImageLayerPtr& layer : included) total += pixels(layer);
    if (total > MaxLayerPixels) return std::nullopt;

    std::unordered_map<Guid, Guid> map;
    for (const ImageLayerPtr& layer : included) map.emplace(layer->Id, Guid::NewGuid());
    auto mapped = [&](const std::optional<Guid>& id) -> std::optional<Guid> {
        if (!id) return std::nullopt;
        auto it = map.find(*id);
        return it == map.end() ? std::nullopt : std::optional<Guid>(it->second);
    };

    const ImageLayerPtr* anchor = &included.front();
    for (const ImageLayerPtr& layer : included) {
        if (roots.contains(layer->Id)) {
            anchor = &layer;
            break;
        }
    }
    const Point destination = at ? *at : Point{target->Width * 0.5, target->Height * 0.5};
    const Point anchorCenter = (*anchor)->Transform.Center();
    const double dx = destination.X - anchorCenter.X, dy = destination.Y - anchorCenter.Y;

    std::vector<ImageLayerPtr> copies;
    copies.reserve(included.size());
    for (const ImageLayerPtr& layer : included) {
        ImageLayer copy = *layer;
        copy.Id = map.at(layer->Id);
        copy.Transform.Origin = Moved(layer->Transform.Origin, dx, dy);
        copy.ParentId = mapped(layer->ParentId);
        copy.MaskSourceId = mapped(layer->MaskSourceId);
        if (copy.Mask && copy.Mask->Placement) copy.Mask->Placement->Origin = Moved(copy.Mask->Placement->Origin, dx, dy);
        copies.push_back(std::make_shared<const ImageLayer>(std::move(copy)));
    }
    // Chosen layers from different folders arrive side by side at the top level, where one can come
    // between a base and its mask; such a mask is released as any restructuring releases it.
    ReleaseDetachedClipping(copies);

    std::vector<ImageLayerPtr> list = target->Layers.Vector();
    list.insert(list.end(), copies.begin(), copies.end());
    CanvasDocumentPtr result = WithList(*target, std::move(list));

    std::vector<Guid> rootCopies;
    std::unordered_set<Guid> listed;
    for (const Guid& id : ids) {
        if (roots.contains(id) && listed.insert(id).second) rootCopies.push_back(map.at(id));
    }

    // The target's side owns one reference of every distinct buffer it holds; it already owns one of a
    // buffer its document shares, and a buffer shared by several copies gets one, not one per copy, or
    // the target's history (which releases each buffer once) would leave the rest behind.
    std::unordered_set<const PixelBuffer*> owned;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(target.get())) owned.insert(buffer.get());
    PixelBufferSet taken;
    for (const ImageLayerPtr& copy : copies) {
        for (const PixelBufferPtr* buffer : {&copy->Image, copy->Mask ? &copy->Mask->Coverage : nullptr}) {
            if (buffer && *buffer && owned.insert(buffer->get()).second) taken.Retain(*buffer);
        }
    }
    taken.Detach();
    return DocumentAndLayers{std::move(result), std::move(rootCopies)};
}

}  // namespace ormolite
