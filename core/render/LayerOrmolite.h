#pragma once
// LayerOrmolite: the one road from a document to pixels. It decides the order in which layers are drawn
// and how folders, visibility, masks, clipping masks, layer effects, adjustment layers and a tool's live
// edit take part, and expresses all of it as draw commands on render surfaces; the pixel arithmetic
// belongs to the backend and to Blending.
//
// The rules in one place:
//  - Folders are pass-through: their contents are drawn straight into the target in document order; a
//    folder adds only its visibility and its enabled mask (as a clip) to what it holds. Its own opacity
//    and blend mode take no part. Nesting deeper than 64 folders is not drawn.
//  - A clipping mask (a layer with MaskSourceId) directly above its base in the same folder joins the
//    base's clipping group: members blend over the base made opaque, the result takes the base's alpha
//    and reaches the target in the base's blend mode. Any other clipping mask is drawn with its base's
//    alpha (the base drawn alone) as a clip.
//  - An adjustment layer draws nothing: it rewrites what lies below it. A document holding one is
//    composed offscreen so the adjustment never sees what the target held before (a checkerboard).
//  - Shadow and glow are drawn below their layer, the stroke above it; the layer's own mask does not
//    shape them, its folders' masks do.
//
// Ownership: the renderer keeps nothing between calls. Documents, layers and live edits are borrowed.
// Render hands the caller one reference to the buffer it returns. Every surface and buffer made during a
// call (offscreen, group, coverage and weight surfaces, read-backs, coverage planes, effect images) is
// released before the call returns, also when it fails; a failure leaves DrawView's clip stack as found.
//
// Threads: everything runs on the caller's thread; a backend and its surfaces serve one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/base/Geometry.h"
#include "core/render/EffectRendering.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class LayerOrmolite {
public:
    // One entry of the render order: a layer and the masks of the folders around it, outermost first,
    // placed in document coordinates. Equality: the layer by value, the clip list by identity.
    struct Item {
        ImageLayerPtr Layer;
        MaskClipList Clips;

        std::span<const MaskClip> ClipList() const noexcept {
            return Clips ? std::span<const MaskClip>(*Clips) : std::span<const MaskClip>();
        }
        Item WithLayer(ImageLayerPtr v) const { auto c = *this; c.Layer = std::move(v); return c; }
        Item WithClips(MaskClipList v) const { auto c = *this; c.Clips = std::move(v); return c; }
        static constexpr std::string_view TypeName = "Item";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Layer", &Item::Layer), RecordMember("Clips", &Item::Clips)};
        }
        friend bool operator==(const Item& a, const Item& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    // An adjustment layer to apply, with an extra clip already in surface pixels (a clipping base's alpha).
    using AdjustmentStep = std::pair<Item, std::optional<MaskClip>>;

    // ---- entry points ----

    // The whole document as a new premultiplied buffer of its size, through a new surface of `backend`
    // (a fresh SoftwareRenderBackend for every caller outside the canvas view). The document's buffers
    // are only read.
    static PixelBufferRef Render(const CanvasDocument& document, IRenderBackend& backend);
    // The pixels of `part` (a rectangle inside the document's) exactly as Render gives them there, as a
    // new buffer of the part's size. Through a part surface the layers' draws touch only the part, so a
    // large document can be rendered band by band without ever holding all of its pixels; a backend
    // without part surfaces renders the whole document and cuts the part out. A part not inside the
    // document is an argument error naming "part".
    static PixelBufferRef RenderPart(const CanvasDocument& document, IRenderBackend& backend, const PixelRect& part);
    // Whether RenderPart's cost follows the part's size: true unless the document draws an adjustment
    // layer or a clipping mask, which compose on surfaces of the document's own size (or of the clipping
    // base's bounds) whatever the part, so rendering such a document band by band would repeat that
    // work and hold those surfaces for every band.
    static bool RendersByParts(const CanvasDocument& document);
    // Draws the document into a view surface through the viewport's device projection moved by `offset`
    // (surface pixels), with the live edit, limited to the document's rectangle and to `dirty` (surface
    // pixels) when given; nothing outside them changes.
    static void DrawView(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                         IRenderBackend& backend, const std::optional<LiveEdit>& live, const Point& offset,
                         const std::optional<Rect>& dirty);
    // Draws the document into `surface` through `projection` (document to surface pixels). `dirty` limits
    // the offscreen composition of a document with adjustment layers; the caller's clips limit the rest.
    static void Draw(const CanvasDocument& document, IRenderSurface& surface, IRenderBackend& backend,
                     const CanvasProjection& projection, const std::optional<LiveEdit>& live,
                     const std::optional<Rect>& dirty);
    // The projection with its offset moved by `point`.
    static CanvasProjection Placed(const CanvasProjection& projection, const Point& point);

    // ---- steps, exposed for the tests and for callers that draw parts of a document ----

    // The drawable layers bottom to top; never a folder. `liveLayer` is drawn even without an image.
    static std::vector<Item> RenderOrder(const CanvasDocument& document, const std::optional<Guid>& liveLayer);
    // A document with a repeated layer id is an argument error, raised before anything is drawn.
    static void DrawItems(const CanvasDocument& document, std::span<const Item> items, IRenderSurface& surface,
                          IRenderBackend& backend, const CanvasProjection& projection,
                          const std::optional<LiveEdit>& live);
    // One layer's pixels with its mask, its folders' masks, `clip` (surface pixels) and the blend mode
    // `blend` in place of its own when given.
    static void DrawOne(const Item& item, IRenderSurface& surface, const CanvasProjection& projection,
                        const std::optional<MaskClip>& clip, std::optional<LayerBlendMode> blend,
                        const std::optional<LiveEdit>& live);
    // The effect images whose Above equals `above`.
    static void DrawEffects(const Item& item, std::span<const EffectDraw> effects, bool above,
                            IRenderSurface& surface, const CanvasProjection& projection,
                            const std::optional<MaskClip>& clip);
    // A mask as a clip in document coordinates: at its own placement with its Beyond value outside, or
    // following the layer's transform with 0 outside.
    static MaskClip PlacedClip(const LayerMask& mask, const LayerTransform& transform);
    // The base layer drawn alone (its opacity and mask; no folder masks, effects or live edit) as a
    // coverage buffer of the surface's size: (a, a, a, 255). Folders, adjustment layers and layers
    // without an image give zero.
    static PixelBufferRef Coverage(const ImageLayerPtr& base, IRenderSurface& surface, IRenderBackend& backend,
                                   const CanvasProjection& projection);
    // A layer with an Adjustment that is not a folder.
    static bool IsAdjustment(const ImageLayer& layer);
    // Origin (0, 0), the surface's size, no rotation or flips, Nearest sampling.
    static LayerTransform Whole(const IRenderSurface& surface);

    // ---- clipping groups ----

    // The members of the clipping group of the base at `index`: the items right after it clipped to
    // `baseId` in the base's folder; stops at the first that is not.
    static std::vector<Item> ContiguousClipped(std::span<const Item> items, size_t index, const Guid& baseId);
    static void DrawClippingGroup(const Item& base, std::span<const Item> members, IRenderSurface& surface,
                                  IRenderBackend& backend, const CanvasProjection& projection,
                                  const std::optional<LiveEdit>& live);

    // ---- adjustment layers ----

    // Applies the steps in order to the surface's pixels: one read and one write for the whole list, and
    // none at all when no step changes anything. The surface is written only after every step succeeded.
    static void ApplyAdjustments(std::span<const AdjustmentStep> steps, IRenderSurface& surface,
                                 IRenderBackend& backend, const CanvasProjection& projection);
    // `current` with one adjustment layer applied, as a new buffer.
    static PixelBufferRef Adjusted(const Item& item, const PixelBufferPtr& current, const std::optional<MaskClip>& clip,
                                   IRenderSurface& surface, IRenderBackend& backend, const CanvasProjection& projection);
    // `adjusted` blended over `below` in `mode` as if both were opaque, then given below's alpha.
    static PixelBufferRef BlendAtFullCoverage(const PixelBufferPtr& below, const PixelBufferPtr& adjusted,
                                              LayerBlendMode mode, IRenderBackend& backend);
    // A buffer of the surface's size whose alpha is opacity times every clip's coverage.
    static PixelBufferRef Weights(const IRenderSurface& surface, const MaskClipList& clips, double opacity,
                                  IRenderBackend& backend);
    // Whether the adjustment layer changes anything: opacity above 0, and a blend mode other than Normal
    // or settings that are not the identity.
    static bool Changes(const ImageLayer& layer);
};

}  // namespace ormolite
