/*
 * Carries out pixel and mask commands on image layers. Each pixel command copies the layer's
 * buffer, turns the selection into one level per image pixel (Coverage) and applies its change
 * through those levels. WithPixels then hands the copy to a new layer. Editable and Filled let a
 * layer without an image be painted on a fresh document-sized buffer, and LayerVia combines Copy
 * and Clear into a new document. Buffers travel as PixelBufferRef owners until a layer or document
 * holds them, and only then is the owner detached.
 */
#include "core/edit/PixelCommands.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MaskEditing.h"
#include "core/edit/Painting.h"
#include "core/edit/SpotHeal.h"
#include "core/kernels/InvertKernels.h"
#include "core/model/TextKey.h"
#include "core/render/PixelFilters.h"

namespace ormolite::PixelCommands {

namespace {

// Rounded v * k / 255: v 200 at k 128 gives (25600 + 127) / 255 = 100; k 255 leaves v as it is and
// k 0 gives 0.
inline uint8_t Scaled(uint8_t v, int32_t k) { return uint8_t((v * k + 127) / 255); }

// Every byte of every pixel whose level passes `touch` scaled by level(l).
template <class Touch, class Factor>
void ScaleBytes(PixelBuffer& pixels, std::span<const uint8_t> levels, Touch touch, Factor factor) {
    // levels must hold Width x Height bytes; ScaleByLevels checks that before calling.
    const int32_t w = pixels.Width();
    for (int32_t y = 0; y < pixels.Height(); ++y) {
        uint8_t* p = pixels.Row(y).data();
        const uint8_t* l = levels.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            // Pixels whose factor would be 255 are skipped, as scaling by 255 would leave them
            // unchanged.
            if (!touch(l[x])) continue;
            const int32_t k = factor(l[x]);
            p[0] = Scaled(p[0], k);
            p[1] = Scaled(p[1], k);
            p[2] = Scaled(p[2], k);
            p[3] = Scaled(p[3], k);
        }
    }
}

// The owner is detached only after the layer holding the buffer exists, so an exception before
// that leaves the buffer with its owner.
ImageLayer WithPixels(const ImageLayer& layer, PixelBufferRef pixels) {
    ImageLayer result = layer.WithImage(pixels.Get()).WithShape(std::nullopt);
    static_cast<void>(pixels.Detach());
    return result;
}

}  // namespace

void ScaleByLevels(PixelBuffer& pixels, std::span<const uint8_t> levels, bool keep) {
    // A mismatch throws before any byte changes.
    if (levels.size() != size_t(pixels.Width()) * size_t(pixels.Height()))
        throw ArgumentError("one level per pixel of the image", "levels");
    // keep: level 255 is left alone and level 0 clears the pixel; without keep it is the reverse.
    if (keep)
        ScaleBytes(pixels, levels, [](uint8_t l) { return l != 255; }, [](uint8_t l) { return int32_t(l); });
    else
        ScaleBytes(pixels, levels, [](uint8_t l) { return l != 0; }, [](uint8_t l) { return 255 - int32_t(l); });
}

std::vector<uint8_t> Coverage(const ImageLayer& layer, const PixelBuffer& pixels, const std::optional<DocumentSelection>& selection) {
    const int32_t w = pixels.Width(), h = pixels.Height();
    if (!selection) return std::vector<uint8_t>(size_t(w) * size_t(h), 255);
    return LayerFilters::SelectionLevels(*selection, layer.Transform, w, h, 1, {0, 0, w, h});
}

EditableLayer Editable(const CanvasDocument& document, const ImageLayer& layer) {
    // A layer with an image is painted on that image; Made stays empty, so Filled copies before
    // writing.
    if (layer.Image) return {layer, layer.Image, {}};
    // Otherwise a transparent buffer of the document's size is made, and the layer is placed at
    // the origin with the document's size so the buffer covers the canvas.
    PixelBufferRef made = PixelBuffer::Allocate(document.Width, document.Height);
    LayerTransform canvas;
    canvas.Origin = {0, 0};
    canvas.Size = document.Size();
    canvas.Sampling = LayerSampling::High;
    ImageLayer placed = layer.WithTransform(canvas);
    PixelBufferPtr pixels = made.Get();
    return {std::move(placed), std::move(pixels), std::move(made)};
}

PixelBufferRef Inverted(const PixelBufferPtr& pixels) {
    // The copy is inverted, never the layer's own image.
    PixelBufferRef copy = PixelFilters::Copy(pixels);
    PixelBuffer& image = *copy;
    const int32_t width = image.Width();
    // Rows are independent, so each is inverted on the pool without sharing state.
    ParallelFor(0, image.Height(), [&](int64_t y) {
        PixelKernels::InvertRow(image.Row(static_cast<int32_t>(y)).data(), uint64_t(width));
    });
    return copy;
}

std::optional<ImageLayer> Invert(const ImageLayer& layer, const std::optional<DocumentSelection>& selection) {
    if (!layer.Image) return std::nullopt;
    PixelBufferRef copy = Inverted(layer.Image);
    // With a selection, the unchanged image and the coverage limit the inverted copy to the
    // selected area.
    if (selection) PixelFilters::Confine(*layer.Image, *copy, Coverage(layer, *copy, selection));
    return WithPixels(layer, std::move(copy));
}

ImageLayer Filled(EditableLayer editable, Rgba colour, double opacity, std::span<const uint8_t> levels) {
    // A buffer made for a layer without an image is transparent and ours: it is filled in place, which
    // gives the bytes a filled copy of it would.
    PixelBufferRef filled = editable.Made ? std::move(editable.Made) : PixelFilters::Copy(editable.Pixels);
    PixelBuffer& pixels = *filled;
    // levels must be exactly this buffer's Width x Height bytes, else Painting::Fill throws before
    // painting.
    Painting::Fill(pixels, {0, 0, pixels.Width(), pixels.Height()}, levels, colour, opacity);
    return WithPixels(editable.Layer, std::move(filled));
}

std::optional<ImageLayer> Fill(const CanvasDocument& document, const ImageLayer& layer, Rgba colour,
                               const std::optional<DocumentSelection>& selection) {
    if (!layer.IsPixelLayer()) return std::nullopt;
    EditableLayer editable = Editable(document, layer);
    // For a layer without an image, editable.Layer carries the canvas transform, so the selection
    // maps onto the new buffer.
    const std::vector<uint8_t> levels = Coverage(editable.Layer, *editable.Pixels, selection);
    return Filled(std::move(editable), colour, 1, levels);
}

std::optional<ImageLayer> Clear(const ImageLayer& layer, const std::optional<DocumentSelection>& selection) {
    if (!layer.Image) return std::nullopt;
    PixelBufferRef copy = PixelFilters::Copy(layer.Image);
    // Fully selected pixels become transparent; at level 128 the factor is 127, so alpha 255
    // becomes 127.
    ScaleByLevels(*copy, Coverage(layer, *copy, selection), false);
    return WithPixels(layer, std::move(copy));
}

std::optional<ImageLayer> ContentAwareFill(const ImageLayer& layer, const std::optional<DocumentSelection>& selection,
                                           WorkProgress* progress) {
    if (!layer.Image) return std::nullopt;
    PixelBufferRef copy = PixelFilters::Copy(layer.Image);
    // A false result means nothing to rebuild from; the copy is dropped together with its owner.
    if (!SpotHeal::ContentAwareFill(*copy, Coverage(layer, *copy, selection), progress)) return std::nullopt;
    return WithPixels(layer, std::move(copy));
}

std::optional<PixelBufferRef> RebuiltWhereHalfCovered(const PixelBufferPtr& pixels, std::span<const uint8_t> coverage,
                                                      bool feathered) {
    std::vector<uint8_t> hard(coverage.size());
    // Hard threshold at half coverage: 127 becomes 0 and 128 becomes 255.
    std::transform(coverage.begin(), coverage.end(), hard.begin(), [](uint8_t l) { return uint8_t(l >= 128 ? 255 : 0); });
    PixelBufferRef copy = PixelFilters::Copy(pixels);
    if (!SpotHeal::ContentAwareFill(*copy, hard)) return std::nullopt;
    // With a feather, the original pixels are mixed back in by the soft coverage.
    if (feathered) PixelFilters::Confine(*pixels, *copy, coverage);
    return copy;
}

std::optional<CopiedPixels> Copy(const ImageLayer& layer, const std::optional<DocumentSelection>& selection) {
    if (!layer.Image) return std::nullopt;
    PixelBufferRef masked = PixelFilters::Copy(layer.Image);
    // Unselected pixels become transparent, so Trim finds the bounds of what stays visible.
    ScaleByLevels(*masked, Coverage(layer, *masked, selection), true);
    const PixelRect bounds = LayerFilters::Trim(masked.Get());
    // Nothing visible, for example a selection over transparent pixels, gives none.
    if (bounds.IsEmpty()) return std::nullopt;
    return CopiedPixels{masked->CopyRegion(bounds),
                        LayerGeometry::Place(layer.Transform, bounds, layer.Image->Width(), layer.Image->Height())};
}

std::optional<std::pair<CanvasDocumentPtr, Guid>> LayerVia(const CanvasDocumentPtr& document, const Guid& layerId,
                                                           const std::optional<DocumentSelection>& selection, bool cut) {
    if (!document) return std::nullopt;
    const ImageLayerPtr source = document->Layer(layerId);
    if (!source) return std::nullopt;
    std::optional<CopiedPixels> copied = Copy(*source, selection);
    if (!copied) return std::nullopt;

    ImageLayer layer;
    layer.Name = LayerCommands::NextName(*document, TextKey::LayerNameNumbered);
    layer.Transform = copied->Placement;
    layer.IsVisible = true;
    layer.Opacity = 1;
    layer.Image = copied->Pixels.Get();
    // The id is read now because the layer is moved into the document below.
    const Guid id = layer.Id;

    CanvasDocumentPtr base = document;
    PixelBufferRef cleared;
    // Copy succeeded, so the source has an image and Clear returns a layer; cut without a
    // selection only copies.
    if (cut && selection) {
        std::optional<ImageLayer> hole = Clear(*source, selection);
        // cleared owns the new image until the document is made, so it is released if Replacing or
        // InsertAbove throws.
        cleared = PixelBufferRef::Adopt(hole->Image);
        base = std::make_shared<const CanvasDocument>(document->Replacing(std::move(*hole)));
    }
    // Directly above the source in its folder, by the window's insertion: it joins no clipping run (the
    // tools' copy_to_layer places its layer by their own rule, LayerPlacement::InsertAt).
    CanvasDocumentPtr result = LayerCommands::InsertAbove(*base, std::move(layer), layerId);
    // The document is made: it takes over the new buffers.
    static_cast<void>(copied->Pixels.Detach());
    static_cast<void>(cleared.Detach());
    return std::pair{std::move(result), id};
}

std::optional<ImageLayer> AddMask(const CanvasDocument& document, const ImageLayer& layer,
                                  const std::optional<DocumentSelection>& selection, bool reveal) {
    // A layer that has a mask gets none, and so does a folder when a selection is given; a folder
    // without a selection gets a solid mask.
    if (layer.Mask || (layer.IsGroup && selection)) return std::nullopt;
    if (!selection) return layer.WithMask(LayerMask::Solid(reveal));
    const int32_t w = layer.Image ? layer.Image->Width() : document.Width;
    const int32_t h = layer.Image ? layer.Image->Height() : document.Height;
    std::vector<uint8_t> levels = LayerFilters::SelectionLevels(*selection, layer.Transform, w, h, 1, {0, 0, w, h});
    // Hiding inverts the levels, so a fully selected pixel gets mask level 0.
    if (!reveal)
        for (uint8_t& l : levels) l = uint8_t(255 - l);
    return MaskEditing::WithNewMask(layer, w, h, levels);
}

std::optional<ImageLayer> DeleteMask(const ImageLayer& layer) {
    if (!layer.Mask) return std::nullopt;
    return layer.WithMask(std::nullopt);
}

std::optional<ImageLayer> ToggleMask(const ImageLayer& layer) {
    if (!layer.Mask) return std::nullopt;
    // Only the enabled state flips; the mask's contents stay as they are.
    return layer.WithMask(layer.Mask->WithIsEnabled(!layer.Mask->IsEnabled));
}

}  // namespace ormolite::PixelCommands
