/*
 * Composes a CanvasDocument's layers onto render surfaces. RenderOrder flattens the folder tree
 * into visible items, each carrying the masks of its enclosing folders as clips. DrawItems walks
 * those items: it draws plain layers between their below and above effects, draws a base with its
 * clipped layers on a group surface, and applies runs of adjustment layers by reading the surface,
 * rewriting its pixels and writing them back. Draw composes offscreen first whenever any
 * adjustment layer is present. Render, RenderPart and DrawView differ only in the surface,
 * projection and dirty rectangle they hand to Draw.
 */
#include "core/render/LayerOrmolite.h"

#include <unordered_map>

#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/ClippingGroup.h"

namespace ormolite {

namespace {

// Pops what a scope pushed on a surface's clip stack, also when it fails.
class ClipGuard {
public:
    explicit ClipGuard(IRenderSurface& surface) : surface_(surface) {}
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;
    void Push(const Rect& rect) {
        surface_.PushClip(rect);
        ++pushed_;
    }
    ~ClipGuard() {
        // Pops only as many clips as this guard pushed. An exception from PopClip is swallowed,
        // because a destructor that throws during unwinding ends the program.
        for (; pushed_ > 0; --pushed_) {
            try {
                surface_.PopClip();
            } catch (...) {
            }
        }
    }

private:
    IRenderSurface& surface_;
    // Counts successful PushClip calls only; a push that throws is not counted and so is never
    // popped.
    int pushed_ = 0;
};

// A mask counts only when it is present, enabled and has coverage; otherwise the layer draws as if
// it had none.
bool HasMask(const ImageLayer& layer) { return layer.Mask && layer.Mask->IsEnabled && layer.Mask->Coverage; }

// The folder clips of an item with their placements projected.
std::vector<MaskClip> ProjectedClips(const LayerOrmolite::Item& item, const CanvasProjection& projection) {
    std::vector<MaskClip> clips;
    // The two extra slots hold what callers append: a layer's own mask clip and an outer clip.
    clips.reserve(item.ClipList().size() + 2);
    for (const MaskClip& clip : item.ClipList()) clips.push_back(projection.Apply(clip));
    return clips;
}

MaskClipList Shared(std::vector<MaskClip> clips) {
    // No clips is passed on as null, not as an empty list.
    if (clips.empty()) return nullptr;
    return std::make_shared<const std::vector<MaskClip>>(std::move(clips));
}

// A buffer made within this render drawn over the whole surface, pixel for pixel.
LayerDraw WholeDraw(const IRenderSurface& surface, const PixelBufferPtr& pixels, LayerBlendMode blend) {
    LayerDraw draw;
    draw.Source = std::make_shared<BufferSource>(pixels, false);
    draw.Placement = LayerOrmolite::Whole(surface);
    draw.Opacity = 1;
    draw.Blend = blend;
    return draw;
}

}  // namespace

// ---- entry points ------------------------------------------------------------------------------------------

PixelBufferRef LayerOrmolite::Render(const CanvasDocument& document, IRenderBackend& backend) {
    SurfaceGuard surface(backend.CreateSurface(document.Width, document.Height));
    surface->Clear();
    // Whole document, identity projection, no live edit and no dirty rectangle, so nothing limits
    // the composition.
    Draw(document, *surface, backend, CanvasProjection::Identity(), std::nullopt, std::nullopt);
    return surface->Read();
}

PixelBufferRef LayerOrmolite::RenderPart(const CanvasDocument& document, IRenderBackend& backend, const PixelRect& part) {
    // The part must be non-empty and lie wholly inside the document. In a 100 × 100 document the
    // part {90, 0, 20, 10} cuts to {90, 0, 10, 10}, no longer equals itself, and is refused.
    if (part.Width <= 0 || part.Height <= 0 || part.Intersect(PixelRect{0, 0, document.Width, document.Height}) != part)
        throw ArgumentError("the part is not inside the document", "part");
    std::unique_ptr<IRenderSurface> held = backend.CreatePartSurface(document.Width, document.Height, part);
    // When the backend gives no part surface (null), the part is copied out of a full render.
    if (!held) {
        PixelBufferRef whole = Render(document, backend);
        return whole->CopyRegion(part);
    }
    SurfaceGuard surface(std::move(held));
    surface->Clear();
    // The part as the dirty rectangle keeps an offscreen composition (adjustment layers) to the part too.
    const Rect dirty{double(part.X), double(part.Y), double(part.Width), double(part.Height)};
    Draw(document, *surface, backend, CanvasProjection::Identity(), std::nullopt, dirty);
    return surface->Read();
}

bool LayerOrmolite::RendersByParts(const CanvasDocument& document) {
    for (const Item& item : RenderOrder(document, std::nullopt))
        if (IsAdjustment(*item.Layer) || item.Layer->MaskSourceId) return false;
    return true;
}

void LayerOrmolite::DrawView(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                             IRenderBackend& backend, const std::optional<LiveEdit>& live, const Point& offset,
                             const std::optional<Rect>& dirty) {
    // The viewport's device projection is shifted by offset; Placed keeps its scale.
    const CanvasProjection projection = Placed(viewport.DeviceProjection(document.Size()), offset);
    ClipGuard clips(surface);
    // Both clips are popped when clips leaves scope, also when Draw throws. The document rectangle
    // keeps layers that reach beyond the canvas from showing.
    if (dirty) clips.Push(*dirty);
    const Rect docRect = projection.Apply(Rect{0, 0, double(document.Width), double(document.Height)});
    clips.Push(docRect);
    // The rectangle handed to Draw is cut to the document as well, so an offscreen composition
    // never covers more than the canvas.
    const Rect region = dirty ? docRect.Intersect(*dirty) : docRect;
    Draw(document, surface, backend, projection, live, region);
}

void LayerOrmolite::Draw(const CanvasDocument& document, IRenderSurface& surface, IRenderBackend& backend,
                         const CanvasProjection& projection, const std::optional<LiveEdit>& live,
                         const std::optional<Rect>& dirty) {
    // The live layer's id lets RenderOrder keep a layer under edit that has no stored image yet.
    const std::vector<Item> items = RenderOrder(document, live ? std::optional<Guid>(live->LayerId) : std::nullopt);
    bool adjusts = false;
    for (const Item& item : items) adjusts = adjusts || IsAdjustment(*item.Layer);
    if (!adjusts) {
        DrawItems(document, items, surface, backend, projection, live);
        // The layers' pixels may change once this returns; a backend that keeps draws waiting runs them now.
        surface.Flush();
        return;
    }
    // Adjustment layers read and rewrite the pixels below them, so the document is composed where nothing
    // but its own layers lies, and only then drawn onto the target.
    SurfaceGuard off(backend.CreateSurface(surface.Width(), surface.Height()));
    off->Clear();
    // The dirty clip limits the offscreen draws to the region being redrawn.
    if (dirty) off->PushClip(*dirty);
    DrawItems(document, items, *off, backend, projection, live);
    PixelBufferRef pixels = off->Read();
    // The composed document goes onto the target at Normal blend and full opacity; the layers' own
    // blending has already happened offscreen.
    surface.Draw(WholeDraw(surface, pixels.Get(), LayerBlendMode::Normal));
    surface.Flush();
}

CanvasProjection LayerOrmolite::Placed(const CanvasProjection& projection, const Point& point) {
    // Only the offset moves: offset (10, 5) on a projection offset of (100, 0) gives (110, 5) at
    // the same scale.
    return {projection.Scale, {projection.Offset.X + point.X, projection.Offset.Y + point.Y}};
}

// ---- render order ------------------------------------------------------------------------------------------

std::vector<LayerOrmolite::Item> LayerOrmolite::RenderOrder(const CanvasDocument& document,
                                                           const std::optional<Guid>& liveLayer) {
    std::vector<ImageLayerPtr> roots;
    // Children are grouped by parent id in document order. A layer whose parent id names no
    // visited folder is never reached, so it is never drawn.
    std::unordered_map<Guid, std::vector<ImageLayerPtr>> children;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer) continue;
        if (layer->ParentId)
            children[*layer->ParentId].push_back(layer);
        else
            roots.push_back(layer);
    }

    std::vector<Item> items;
    // Recursion depth is bounded by the 64-folder limit.
    auto visit = [&](auto&& self, const std::optional<Guid>& parent, bool visible, const MaskClipList& clips,
                     int depth) -> void {
        // The depth check also ends the recursion when parent ids form a cycle.
        if (depth > 64) return;
        const std::vector<ImageLayerPtr>* list = &roots;
        if (parent) {
            auto it = children.find(*parent);
            if (it == children.end()) return;
            list = &it->second;
        }
        for (const ImageLayerPtr& layer : *list) {
            const ImageLayer& L = *layer;
            // Visibility is inherited: a hidden folder hides everything inside it.
            const bool v = visible && L.IsVisible;
            if (L.IsGroup) {
                MaskClipList inner = clips;
                // A folder's mask goes onto a copy of the outer clips, so the folder's siblings
                // keep the outer list while every layer inside gets both.
                if (HasMask(L)) {
                    auto extended = clips ? std::vector<MaskClip>(*clips) : std::vector<MaskClip>();
                    extended.push_back(PlacedClip(*L.Mask, L.Transform));
                    inner = std::make_shared<const std::vector<MaskClip>>(std::move(extended));
                }
                // Folders themselves never become items; only their contents are visited.
                self(self, std::optional<Guid>(L.Id), v, inner, depth + 1);
                continue;
            }
            // Hidden layers take no part, whatever they are: a hidden adjustment layer adjusts nothing and
            // a hidden layer being edited stays hidden.
            if (v && (L.Image || (liveLayer && L.Id == *liveLayer) || L.Adjustment)) items.push_back(Item{layer, clips});
        }
    };
    // The walk starts at the top level, visible, with no clips.
    visit(visit, std::nullopt, true, nullptr, 0);
    return items;
}

// ---- drawing -----------------------------------------------------------------------------------------------

void LayerOrmolite::DrawItems(const CanvasDocument& document, std::span<const Item> items, IRenderSurface& surface,
                              IRenderBackend& backend, const CanvasProjection& projection,
                              const std::optional<LiveEdit>& live) {
    // Each id may appear only once; a repeat is an argument error raised before anything is drawn.
    std::unordered_map<Guid, ImageLayerPtr> byId;
    byId.reserve(size_t(document.Layers.Count()));
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer) continue;
        if (!byId.emplace(layer->Id, layer).second)
            throw ArgumentError("layer " + layer->Id.ToString() + " appears more than once in this document",
                                "document");
    }
    const LayerTransform whole = Whole(surface);
    // Marks items already drawn as members of an earlier clipping group.
    std::vector<bool> done(items.size(), false);

    for (size_t i = 0; i < items.size(); ++i) {
        if (done[i]) continue;
        const Item& item = items[i];
        const ImageLayer& L = *item.Layer;

        if (IsAdjustment(L)) {
            // An adjustment clipped to a base it does not directly follow is applied alone,
            // limited by the base's freshly rendered alpha; a missing base skips it.
            if (L.MaskSourceId) {
                auto base = byId.find(*L.MaskSourceId);
                if (base == byId.end()) continue;
                PixelBufferRef cov = Coverage(base->second, surface, backend, projection);
                const AdjustmentStep step{item, MaskClip{cov.Get(), whole, 0}};
                ApplyAdjustments(std::span<const AdjustmentStep>(&step, 1), surface, backend, projection);
            } else {
                // Consecutive unclipped adjustments share one surface Read and one Write. i jumps
                // to the run's last item so the loop resumes after it; j always passes i, since
                // item i itself qualifies.
                std::vector<AdjustmentStep> run;
                size_t j = i;
                for (; j < items.size() && IsAdjustment(*items[j].Layer) && !items[j].Layer->MaskSourceId; ++j)
                    run.push_back({items[j], std::nullopt});
                ApplyAdjustments(run, surface, backend, projection);
                i = j - 1;
            }
            continue;
        }

        if (L.MaskSourceId) {
            // A clipping mask away from its base: drawn with the base's alpha as a clip.
            auto base = byId.find(*L.MaskSourceId);
            if (base == byId.end()) continue;
            PixelBufferRef cov = Coverage(base->second, surface, backend, projection);
            const MaskClip clip{cov.Get(), whole, 0};
            const EffectDraws effects = EffectRendering::For(L);
            // Below effects, then the layer, then above effects, all through the same base clip.
            DrawEffects(item, effects.List, false, surface, projection, clip);
            DrawOne(item, surface, projection, clip, std::nullopt, live);
            DrawEffects(item, effects.List, true, surface, projection, clip);
            continue;
        }

        const EffectDraws effects = EffectRendering::For(L);
        DrawEffects(item, effects.List, false, surface, projection, std::nullopt);
        // Clipped layers that follow directly in the same folder are drawn with this one as a
        // group. They sit at indexes i + 1 to i + members.size(), which done then marks.
        const std::vector<Item> members = ContiguousClipped(items, i, L.Id);
        if (!members.empty()) {
            DrawClippingGroup(item, members, surface, backend, projection, live);
            for (size_t k = 1; k <= members.size(); ++k) done[i + k] = true;
        } else {
            DrawOne(item, surface, projection, std::nullopt, std::nullopt, live);
        }
        DrawEffects(item, effects.List, true, surface, projection, std::nullopt);
    }
}

void LayerOrmolite::DrawOne(const Item& item, IRenderSurface& surface, const CanvasProjection& projection,
                            const std::optional<MaskClip>& clip, std::optional<LayerBlendMode> blend,
                            const std::optional<LiveEdit>& live) {
    const ImageLayer& L = *item.Layer;
    // Adjustment layers have no pixels of their own; they act only through ApplyAdjustments.
    if (IsAdjustment(L)) return;
    const LiveEdit* e = live && live->LayerId == L.Id ? &*live : nullptr;
    PixelSourcePtr source;
    // A live source under edit replaces the stored image; a layer with neither draws nothing.
    if (e && e->Source)
        source = e->Source;
    else if (L.Image)
        source = std::make_shared<BufferSource>(L.Image, true);
    else
        return;

    std::vector<MaskClip> clips = ProjectedClips(item, projection);
    PixelBufferPtr mask;
    if (HasMask(L)) {
        // Four cases, in order. A mask with its own placement becomes a clip there. A live mask
        // replaces the stored one. A live placement turns the stored mask into a clip at the
        // stored transform. Otherwise the stored mask travels with the draw.
        if (L.Mask->Placement) {
            clips.push_back(projection.Apply(PlacedClip(*L.Mask, L.Transform)));
        } else if (e && e->Mask) {
            mask = e->Mask;
        } else if (e && e->Placement) {
            // The pixels move with the live placement; the mask stays where the layer stands.
            clips.push_back(projection.Apply(MaskClip{L.Mask->Coverage, L.Transform, 0}));
        } else {
            mask = L.Mask->Coverage;
        }
    }
    // The outer clip comes last, after the folder clips and the mask.
    if (clip) clips.push_back(*clip);

    LayerDraw draw;
    draw.Source = std::move(source);
    // A live placement, when present, moves the pixels in place of the stored transform.
    draw.Placement = projection.Apply(e && e->Placement ? *e->Placement : L.Transform);
    draw.Opacity = L.Opacity;
    // blend overrides the layer's own mode; Coverage and the clipping-group base pass Normal.
    draw.Blend = blend.value_or(L.BlendMode);
    draw.Mask = std::move(mask);
    draw.Clips = Shared(std::move(clips));
    surface.Draw(draw);
}

void LayerOrmolite::DrawEffects(const Item& item, std::span<const EffectDraw> effects, bool above,
                                IRenderSurface& surface, const CanvasProjection& projection,
                                const std::optional<MaskClip>& clip) {
    // With no effects, the function returns before building a clip list.
    if (effects.empty()) return;
    const ImageLayer& L = *item.Layer;
    std::vector<MaskClip> list = ProjectedClips(item, projection);
    if (clip) list.push_back(*clip);
    // One clip list is shared by every effect draw of this layer.
    const MaskClipList clips = Shared(std::move(list));
    for (const EffectDraw& e : effects) {
        // Only effects on the requested side are drawn; DrawItems calls this once before the layer
        // and once after it.
        if (e.Above != above) continue;
        LayerDraw draw;
        draw.Source = std::make_shared<BufferSource>(e.Pixels, true);
        // Each effect keeps its own placement but samples like its layer.
        draw.Placement = projection.Apply(e.Placement.WithSampling(L.Transform.Sampling));
        // Effect opacity is scaled by the layer's, so a layer at 0.5 with an effect at 0.8 draws
        // the effect at 0.4.
        draw.Opacity = L.Opacity * e.Opacity;
        draw.Blend = e.Blend;
        draw.Clips = clips;
        surface.Draw(draw);
    }
}

MaskClip LayerOrmolite::PlacedClip(const LayerMask& mask, const LayerTransform& transform) {
    // A mask with its own placement carries Beyond() as the third field; a mask that follows the
    // layer uses the layer's transform and 0.
    if (mask.Placement) return MaskClip{mask.Coverage, *mask.Placement, mask.Beyond()};
    return MaskClip{mask.Coverage, transform, 0};
}

PixelBufferRef LayerOrmolite::Coverage(const ImageLayerPtr& base, IRenderSurface& surface, IRenderBackend& backend,
                                       const CanvasProjection& projection) {
    SurfaceGuard tmp(backend.CreateSurface(surface.Width(), surface.Height()));
    tmp->Clear();
    // The base is drawn alone, with Normal blend, no folder clips and no live edit. A folder as
    // base leaves the surface clear, so its coverage is empty.
    if (base && !base->IsGroup)
        DrawOne(Item{base, nullptr}, *tmp, projection, std::nullopt, LayerBlendMode::Normal, std::nullopt);
    PixelBufferRef pixels = tmp->Read();
    const ClippingGroup::Coverage alpha = ClippingGroup::ExtractAlpha(pixels.Get());
    return ClippingGroup::AsMask(alpha);
}

// A folder carrying an adjustment is treated as a folder, not as an adjustment.
bool LayerOrmolite::IsAdjustment(const ImageLayer& layer) { return layer.Adjustment.has_value() && !layer.IsGroup; }

LayerTransform LayerOrmolite::Whole(const IRenderSurface& surface) {
    LayerTransform t;
    t.Origin = {0, 0};
    t.Size = {double(surface.Width()), double(surface.Height())};
    // Nearest sampling at the surface's own size maps each buffer pixel onto one surface pixel
    // with no filtering.
    t.Sampling = LayerSampling::Nearest;
    return t;
}

// ---- clipping groups ---------------------------------------------------------------------------------------

std::vector<LayerOrmolite::Item> LayerOrmolite::ContiguousClipped(std::span<const Item> items, size_t index,
                                                                 const Guid& baseId) {
    std::vector<Item> members;
    if (index >= items.size()) return members;
    const std::optional<Guid>& folder = items[index].Layer->ParentId;
    for (size_t j = index + 1; j < items.size(); ++j) {
        const ImageLayer& L = *items[j].Layer;
        // The first item that is not clipped to baseId in the same folder ends the members. For
        // [A, B on A, C on A, D, E on A] at index 0 the members are B and C; E is drawn later as a
        // clipped layer away from its base.
        if (L.MaskSourceId != baseId || L.ParentId != folder) break;
        members.push_back(items[j]);
    }
    return members;
}

namespace {

// Where a group's base can leave any alpha on a surface of `width` x `height`: the bounds of its draw,
// when that is all that can matter. Outside them the base leaves the group surface transparent, so
// RestoreAlpha makes every pixel there transparent and the group's draw skips it; the members' pixels
// there are thrown away. Only an adjustment among the members reads the surface beyond one pixel's
// reach, so a group with one keeps the whole surface.
std::optional<PixelRect> GroupBounds(const LayerOrmolite::Item& base, std::span<const LayerOrmolite::Item> members,
                                     const CanvasProjection& projection, const std::optional<LiveEdit>& live,
                                     int32_t width, int32_t height) {
    for (const LayerOrmolite::Item& member : members)
        if (LayerOrmolite::IsAdjustment(*member.Layer)) return std::nullopt;
    const ImageLayer& L = *base.Layer;
    const LiveEdit* e = live && live->LayerId == L.Id ? &*live : nullptr;
    const LayerTransform placement = projection.Apply(e && e->Placement ? *e->Placement : L.Transform);
    // A base that cannot be drawn gives no bounds, so the whole surface is used.
    if (!placement.IsDrawable()) return std::nullopt;
    // The intersection is empty when the base lies off the surface; DrawClippingGroup then draws
    // nothing.
    return LayerGeometry::Bounds(placement).Intersect(PixelRect{0, 0, width, height});
}

Rect AsRect(const PixelRect& r) { return Rect{double(r.X), double(r.Y), double(r.Width), double(r.Height)}; }

}  // namespace

void LayerOrmolite::DrawClippingGroup(const Item& base, std::span<const Item> members, IRenderSurface& surface,
                                      IRenderBackend& backend, const CanvasProjection& projection,
                                      const std::optional<LiveEdit>& live) {
    const std::optional<PixelRect> bounds =
        GroupBounds(base, members, projection, live, surface.Width(), surface.Height());
    if (bounds && (bounds->Width <= 0 || bounds->Height <= 0)) return;  // the base covers nothing
    // Only the bounds matter, so a backend that can keep just them makes a surface of that part: the
    // draws keep the surface's coordinates, so the part's pixels are the ones a whole surface would hold,
    // and the buffers read and written are the part's. Otherwise the whole surface is made and clipped.
    std::unique_ptr<IRenderSurface> part;
    // A part surface is requested only when bounds exist, and the backend may still return null.
    if (bounds) part = backend.CreatePartSurface(surface.Width(), surface.Height(), *bounds);
    const bool held = part != nullptr;
    // Where the bounds lie in the buffers Read gives.
    const PixelRect region = held     ? PixelRect{0, 0, bounds->Width, bounds->Height}
                             : bounds ? *bounds
                                      : PixelRect{0, 0, surface.Width(), surface.Height()};
    SurfaceGuard group(held ? std::move(part) : backend.CreateSurface(surface.Width(), surface.Height()));
    group->Clear();
    ClipGuard groupClip(*group);
    // A whole surface is clipped to the bounds so that nothing is drawn outside them.
    if (bounds && !held) groupClip.Push(AsRect(*bounds));
    // The base goes on at Normal blend so the group surface holds its plain pixels. Its own blend
    // mode applies only when the group is drawn onto the target.
    DrawOne(base, *group, projection, std::nullopt, LayerBlendMode::Normal, live);
    // The base's colours at full opacity (black where it is transparent), its alpha kept aside. A surface
    // that keeps draws waiting runs this and the alpha's return band by band among them: one pass over
    // the group's rows instead of five, each band in the cache throughout.
    auto alpha = std::make_shared<ClippingGroup::Coverage>(ClippingGroup::Coverage::Uncleared(region.Width, region.Height));
    const bool deferred = group->DeferRows(region, [alpha](int32_t y, int32_t n, uint8_t* first, int64_t stride) {
        ClippingGroup::ExtractAlphaAndMakeOpaqueRows(first, stride, alpha->Data() + int64_t(y) * alpha->Width(),
                                                     alpha->Width(), n);
    });
    // Without deferral the same work happens now: the region is read, made opaque and written
    // back.
    if (!deferred) {
        PixelBufferRef b = group->Read();
        *alpha = ClippingGroup::ExtractAlphaAndMakeOpaque(b.Get(), region);
        group->Write(b.Get());
    }
    for (const Item& member : members) {
        // Adjustments inside the group act on the group surface alone, one step each.
        if (IsAdjustment(*member.Layer)) {
            const AdjustmentStep step{member, std::nullopt};
            ApplyAdjustments(std::span<const AdjustmentStep>(&step, 1), *group, backend, projection);
        } else {
            DrawOne(member, *group, projection, std::nullopt, std::nullopt, live);
        }
    }
    const auto restore = [alpha](int32_t y, int32_t n, uint8_t* first, int64_t stride) {
        ClippingGroup::RestoreAlphaRows(first, stride, alpha->Data() + int64_t(y) * alpha->Width(), alpha->Width(), n);
    };
    // The restore is deferred only if the extraction was; otherwise it is done on the read buffer,
    // after every member.
    const bool restored = deferred && group->DeferRows(region, restore);
    PixelBufferRef r = group->Read();
    if (!restored) ClippingGroup::RestoreAlpha(r.Get(), *alpha, region);
    ClipGuard targetClip(surface);
    // The target is clipped to the bounds too, and targetClip pops the clip when it leaves scope.
    if (bounds) targetClip.Push(AsRect(*bounds));
    // The group as a whole takes the base's blend mode.
    LayerDraw draw = WholeDraw(surface, r.Get(), base.Layer->BlendMode);
    // The part's pixels drawn where they belong, one to one like a whole surface's.
    if (held) draw.Placement = draw.Placement.WithOrigin({double(bounds->X), double(bounds->Y)})
                                   .WithSize({double(bounds->Width), double(bounds->Height)});
    surface.Draw(draw);
}

// ---- adjustment layers -------------------------------------------------------------------------------------

bool LayerOrmolite::Changes(const ImageLayer& layer) {
    if (!layer.Adjustment) return false;
    // Zero opacity never changes anything. A non-Normal blend can change pixels even when the
    // adjustment itself is identity.
    return layer.Opacity > 0 &&
           (layer.BlendMode != LayerBlendMode::Normal || !AdjustmentRendering::IsIdentity(*layer.Adjustment));
}

void LayerOrmolite::ApplyAdjustments(std::span<const AdjustmentStep> steps, IRenderSurface& surface,
                                     IRenderBackend& backend, const CanvasProjection& projection) {
    bool any = false;
    for (const AdjustmentStep& step : steps) any = any || Changes(*step.first.Layer);
    // With nothing to change, the surface read and write are skipped.
    if (!any) return;
    PixelBufferRef current = surface.Read();
    for (const AdjustmentStep& step : steps) {
        if (!Changes(*step.first.Layer)) continue;
        // Each step takes the previous step's output, and the surface is written once, after the
        // last step.
        current = Adjusted(step.first, current, step.second, surface, backend, projection);
    }
    surface.Write(current.Get());
}

PixelBufferRef LayerOrmolite::Adjusted(const Item& item, const PixelBufferPtr& current,
                                       const std::optional<MaskClip>& clip, IRenderSurface& surface,
                                       IRenderBackend& backend, const CanvasProjection& projection) {
    const ImageLayer& L = *item.Layer;
    if (!L.Adjustment) throw ArgumentError("the layer is not an adjustment layer", "item");
    // An adjustment layer's mask always acts as a clip: it has no pixels of its own to carry a mask.
    std::vector<MaskClip> clips = ProjectedClips(item, projection);
    if (HasMask(L)) clips.push_back(projection.Apply(PlacedClip(*L.Mask, L.Transform)));
    if (clip) clips.push_back(*clip);

    // The adjustment works on a full copy, so current keeps the unadjusted pixels for blending and
    // mixing.
    PixelBufferRef adjusted = current->CopyRegion(PixelRect{0, 0, current->Width(), current->Height()});
    AdjustmentRendering::Apply(*L.Adjustment, adjusted.Get(), PixelPlacement::For(projection));
    if (L.BlendMode != LayerBlendMode::Normal)
        adjusted = BlendAtFullCoverage(current, adjusted, L.BlendMode, backend);
    if (!clips.empty()) {
        // With clips, opacity is baked into the weights and Mix gets factor 1. Without clips,
        // opacity is the factor and no weights are made.
        PixelBufferRef weights = Weights(surface, Shared(std::move(clips)), L.Opacity, backend);
        AdjustmentRendering::Mix(current, adjusted.Get(), weights.Get(), 1.0);
    } else {
        AdjustmentRendering::Mix(current, adjusted.Get(), nullptr, L.Opacity);
    }
    return adjusted;
}

PixelBufferRef LayerOrmolite::BlendAtFullCoverage(const PixelBufferPtr& below, const PixelBufferPtr& adjusted,
                                                  LayerBlendMode mode, IRenderBackend& backend) {
    // Both images are made opaque so the blend works on colours alone; the alpha of the lower
    // image is put back on the result.
    const ClippingGroup::Coverage alpha = ClippingGroup::ExtractAlpha(below);
    const PixelRect all{0, 0, below->Width(), below->Height()};
    PixelBufferRef b = below->CopyRegion(all);
    PixelBufferRef t = adjusted->CopyRegion(all);
    ClippingGroup::MakeOpaque(b.Get());
    ClippingGroup::MakeOpaque(t.Get());
    SurfaceGuard s(backend.CreateSurface(below->Width(), below->Height()));
    // The lower pixels are written straight into the surface, then the adjusted ones are drawn
    // over them in the given mode.
    s->Write(b.Get());
    s->Draw(WholeDraw(*s, t.Get(), mode));
    PixelBufferRef r = s->Read();
    ClippingGroup::RestoreAlpha(r.Get(), alpha);
    return r;
}

PixelBufferRef LayerOrmolite::Weights(const IRenderSurface& surface, const MaskClipList& clips, double opacity,
                                      IRenderBackend& backend) {
    // A single white pixel is stretched over the whole surface at the given opacity, through the
    // clips. Each pixel of the result holds how much of the adjustment reaches it.
    PixelBufferRef white = PixelBuffer::Allocate(1, 1);
    auto row = white->Row(0);
    row[0] = row[1] = row[2] = row[3] = 255;
    SurfaceGuard s(backend.CreateSurface(surface.Width(), surface.Height()));
    s->Clear();
    LayerDraw draw = WholeDraw(*s, white.Get(), LayerBlendMode::Normal);
    draw.Opacity = opacity;
    draw.Clips = clips;
    s->Draw(draw);
    return s->Read();
}

}  // namespace ormolite
