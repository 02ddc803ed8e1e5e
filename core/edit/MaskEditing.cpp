/*
 * Pure edits of a layer's mask go through a full-size canvas. PlacementOf gives the mask's
 * effective placement, and Canvas either copies the coverage or spreads a 1 x 1 uniform coverage
 * over the right size. Invert and Fill change that canvas, and WithMask hands its reference back
 * into the layer. Stored keeps the rule that a placement equal to the layer's transform is stored
 * as none. Selection runs the other way: it thresholds the coverage into a map, traces it with
 * MagicWand::Outline, and maps the loops into document coordinates.
 */
#include "core/edit/MaskEditing.h"

#include <cmath>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Numeric.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MagicWand.h"
#include "core/edit/Painting.h"
#include "core/render/PixelFilters.h"

namespace ormolite::MaskEditing {

namespace {

// A 1 x 1 coverage is the uniform-mask form; any other size is a real pixel grid.
bool IsSolid(const PixelBufferPtr& coverage) { return coverage->Width() == 1 && coverage->Height() == 1; }

// The placement to store: none where it equals the layer's transform.
std::optional<LayerTransform> Stored(std::optional<LayerTransform> placement, const LayerTransform& layerTransform) {
    // Callers pass the transform the layer will have afterwards, so the comparison is made against
    // the new transform.
    if (placement && *placement == layerTransform) return std::nullopt;
    return placement;
}

}  // namespace

std::optional<LayerTransform> PlacementOf(const ImageLayer& layer) {
    if (!layer.Mask) return std::nullopt;
    // This has a value whenever a mask exists. That is why Canvas, CopyTo and Selection
    // dereference it only after checking the mask.
    return layer.Mask->Placement ? *layer.Mask->Placement : layer.Transform;
}

std::optional<MaskCanvas> Canvas(const ImageLayer& layer) {
    if (!layer.Mask || !layer.Mask->Coverage) return std::nullopt;
    const LayerMask& mask = *layer.Mask;
    const LayerTransform placement = *PlacementOf(layer);
    // The coverage is copied so that edits to the canvas never reach the buffer the layer still
    // holds.
    if (!IsSolid(mask.Coverage)) return MaskCanvas{PixelFilters::Copy(mask.Coverage), placement};

    int64_t width, height;
    if (mask.Placement || !layer.Image) {
        // Placements come from files and automation: sizes are rounded and checked as doubles, so a
        // NaN, an infinity or a product past 64 bits never reaches a conversion.
        if (!std::isfinite(placement.Size.Width) || !std::isfinite(placement.Size.Height)) return std::nullopt;
        // Rounding is half to even and then at least 1: 2.5 gives 2, 3.5 gives 4, and 0.3 gives 0
        // and then 1.
        const double w = std::max(1.0, RoundHalfEven(placement.Size.Width));
        const double h = std::max(1.0, RoundHalfEven(placement.Size.Height));
        // The comparison is written negated so that an infinite product also fails. The limit is
        // checked while the size is still a double, so the int64 conversions below cannot
        // overflow.
        if (!(w * h <= double(MaxCanvasPixels))) return std::nullopt;
        width = int64_t(w);
        height = int64_t(h);
    } else {
        width = layer.Image->Width();
        height = layer.Image->Height();
    }
    // This check covers the image branch; a product of two int32 sizes fits in int64.
    if (width * height > MaxCanvasPixels) return std::nullopt;
    PixelBufferRef pixels = PixelBuffer::Allocate(int32_t(width), int32_t(height));
    uint8_t value[4];
    // The single pixel's four bytes, alpha included, are repeated across every pixel of the new
    // canvas.
    std::memcpy(value, mask.Coverage->Row(0).data(), 4);
    for (int32_t y = 0; y < pixels->Height(); ++y) {
        uint8_t* row = pixels->Row(y).data();
        for (int32_t x = 0; x < pixels->Width(); ++x) std::memcpy(row + 4 * size_t(x), value, 4);
    }
    return MaskCanvas{std::move(pixels), placement};
}

ImageLayer WithTransform(const ImageLayer& layer, const LayerTransform& transform) {
    if (!layer.Mask || transform == layer.Transform) return layer.WithTransform(transform);
    const LayerTransform& old = layer.Transform;
    std::optional<LayerTransform> placement = layer.Mask->Placement;
    // A linked mask with its own placement moves with the layer. A linked mask without one stays
    // none and rides on the layer's transform. An unlinked mask without a placement takes the old
    // transform, so it stays where it was in the document.
    if (layer.Mask->IsLinked) {
        if (placement) placement = placement->Following(old, transform);
    } else if (!placement) {
        placement = old;
    }
    // Stored drops a placement that now equals the new transform, for example an unlinked mask
    // whose layer is moved onto it.
    return layer.WithTransform(transform).WithMask(layer.Mask->WithPlacement(Stored(placement, transform)));
}

ImageLayer WithMaskPlacement(const ImageLayer& layer, const std::optional<LayerTransform>& placement) {
    if (!layer.Mask) return layer;
    return layer.WithMask(layer.Mask->WithPlacement(Stored(placement, layer.Transform)));
}

std::optional<ImageLayer> ToggleLink(const ImageLayer& layer) {
    if (!layer.Mask) return std::nullopt;
    return layer.WithMask(layer.Mask->WithIsLinked(!layer.Mask->IsLinked));
}

std::optional<ImageLayer> CopyTo(const ImageLayer& source, const ImageLayer& target) {
    if (!source.Mask || source.Id == target.Id || target.IsGroup) return std::nullopt;
    LayerMask mask = *source.Mask;
    // The source's effective placement, own or from its transform, keeps the mask over the same
    // document area. It becomes none when it equals the target's transform.
    mask.Placement = Stored(*PlacementOf(source), target.Transform);
    return target.WithMask(mask);
}

std::optional<ImageLayer> AsPixels(const ImageLayer& layer) {
    std::optional<MaskCanvas> canvas = Canvas(layer);
    if (!canvas) return std::nullopt;
    ImageLayer pixels;
    pixels.Id = Guid::NewGuid();
    pixels.Name = layer.Name;
    pixels.Transform = canvas->Placement;
    pixels.IsVisible = true;
    pixels.Opacity = 1;
    // Detach moves the canvas's one reference into the new layer's image.
    pixels.Image = canvas->Pixels.Detach();
    return pixels;
}

ImageLayer WithNewMask(const ImageLayer& layer, int32_t width, int32_t height, std::span<const uint8_t> levels) {
    if (levels.size() != size_t(width) * size_t(height)) throw ArgumentError("one level per pixel of the mask", "levels");
    PixelBufferRef coverage = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = coverage->Row(y).data();
        const uint8_t* l = levels.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[0] = p[1] = p[2] = l[x];
            p[3] = 255;
        }
    }
    // Detach comes only after the layer is built. If building throws, coverage still releases the
    // buffer.
    ImageLayer result = layer.WithMask(LayerMask{coverage.Get(), true, std::nullopt, true});
    static_cast<void>(coverage.Detach());
    return result;
}

ImageLayer WithMask(const ImageLayer& layer, PixelBufferRef pixels) {
    if (!layer.Mask) return layer;
    // Without a mask, the early return lets pixels release its reference on leaving.
    ImageLayer result = layer.WithMask(layer.Mask->WithCoverage(pixels.Get()));
    static_cast<void>(pixels.Detach());
    return result;
}

std::vector<uint8_t> Levels(const DocumentSelection& selection, const LayerTransform& placement, const PixelBuffer& pixels) {
    return LayerFilters::SelectionLevels(selection, placement, pixels.Width(), pixels.Height(), 1,
                                         {0, 0, pixels.Width(), pixels.Height()});
}

std::vector<uint8_t> Everything(const PixelBuffer& pixels) {
    return std::vector<uint8_t>(size_t(pixels.Width()) * size_t(pixels.Height()), 255);
}

std::optional<ImageLayer> Invert(const ImageLayer& layer, const std::optional<DocumentSelection>& selection) {
    std::optional<MaskCanvas> canvas = Canvas(layer);
    if (!canvas) return std::nullopt;
    PixelBuffer& pixels = *canvas->Pixels;
    // The untouched copy is kept so that Confine can limit the inversion to the selection's
    // levels.
    PixelBufferRef before = PixelFilters::Copy(canvas->Pixels.Get());
    for (int32_t y = 0; y < pixels.Height(); ++y) {
        uint8_t* p = pixels.Row(y).data();
        for (int32_t x = 0; x < pixels.Width(); ++x, p += 4) {
            // Only red is read; all three channels get the inverse, and alpha becomes opaque. Red
            // 200, for example, becomes 55.
            p[0] = p[1] = p[2] = uint8_t(255 - p[0]);
            p[3] = 255;
        }
    }
    if (selection) PixelFilters::Confine(*before, pixels, Levels(*selection, canvas->Placement, pixels));
    return WithMask(layer, std::move(canvas->Pixels));
}

std::optional<ImageLayer> Fill(const ImageLayer& layer, bool reveal, const std::optional<DocumentSelection>& selection) {
    std::optional<MaskCanvas> canvas = Canvas(layer);
    if (!canvas) return std::nullopt;
    PixelBuffer& pixels = *canvas->Pixels;
    const std::vector<uint8_t> levels = selection ? Levels(*selection, canvas->Placement, pixels) : Everything(pixels);
    // Opacity 1 with full coverage sets selected pixels outright to white or black.
    Painting::Fill(pixels, {0, 0, pixels.Width(), pixels.Height()}, levels, reveal ? Rgba::White() : Rgba::Black(), 1);
    return WithMask(layer, std::move(canvas->Pixels));
}

std::optional<DocumentSelection> Selection(const ImageLayer& layer) {
    if (!layer.Mask || !layer.Mask->Coverage) return std::nullopt;
    const PixelBufferPtr& coverage = layer.Mask->Coverage;
    const int32_t w = coverage->Width(), h = coverage->Height();
    std::vector<uint8_t> map(size_t(w) * size_t(h));
    bool any = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = coverage->Row(y).data();
        uint8_t* out = map.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            // Red below 128 counts as hiding, so 127 is inside the map and 128 is outside.
            out[x] = p[4 * size_t(x)] < 128 ? 1 : 0;
            any = any || out[x];
        }
    }
    if (!any) return std::nullopt;
    std::optional<DocumentSelection> traced = MagicWand::Outline(map, w, h).first;
    if (!traced) return std::nullopt;
    const LayerTransform placement = *PlacementOf(layer);
    // Outline's points are corners of coverage pixels. They are mapped through the placement
    // together with the coverage size w x h.
    return traced->Transformed([&](const Point& p) { return LayerGeometry::ToDocument(placement, p, w, h); });
}

}  // namespace ormolite::MaskEditing
