/*
 * Implements a layer mask's border test and its solid masks, the layers' and document's printed
 * forms and a layer's hash, and the document's layer lookups. Lookups search Layers in order by
 * Id, skipping null entries. Replacing returns a new document with the layer at its old position
 * and throws when the layer is null or its Id is absent. A mask's coverage is read from the first
 * byte of each pixel.
 */
#include "core/model/CanvasDocument.h"

#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

// ---- LayerMask

uint8_t LayerMask::Beyond() const {
    // The border, each pixel once: all of the first and last rows, then the first and last pixel of each
    // row between (a one-pixel-wide coverage gives its single pixel).
    uint64_t sum = 0, samples = 0;
    // A majority test: with 4 border samples summing 500, 1000 < 1020 gives 0 (hidden beyond the
    // edge), while a sum of 510 ties at 1020 and gives 255.
    if (Coverage && Coverage->Width() > 0 && Coverage->Height() > 0) {
        const int32_t w = Coverage->Width(), h = Coverage->Height();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = Coverage->Row(y).data();
            if (y == 0 || y == h - 1) {
                for (int32_t x = 0; x < w; ++x) sum += row[x * 4];
                samples += static_cast<uint64_t>(w);
            } else {
                sum += row[0];
                samples += 1;
                if (w > 1) {
                    sum += row[(w - 1) * 4];
                    samples += 1;
                }
            }
        }
    }
    // Nothing to sample (no coverage, or an empty one) shows the layer: 0 < 0 is false, so 255.
    return sum * 2 < samples * 255 ? 0 : 255;
}

// A single opaque pixel whose grey is 255 to reveal or 0 to hide, so Beyond on it returns that
// same value.
LayerMask LayerMask::Solid(bool reveal) {
    PixelBufferRef coverage = PixelBuffer::Allocate(1, 1);
    uint8_t v = reveal ? 255 : 0;
    auto pixel = coverage->Row(0);
    pixel[0] = v;
    pixel[1] = v;
    pixel[2] = v;
    pixel[3] = 255;
    LayerMask mask;
    mask.Coverage = coverage.Detach();
    return mask;
}

// ---- LayerShapeStyle

std::string LayerShapeStyle::ToString() const {
    return PrintMembers(*this).Finish();
}

// ---- ImageLayer

uint64_t ImageLayer::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ImageLayer");
    // Only Id, Name, Transform, ParentId, Opacity and BlendMode feed the hash, so other members
    // leave it unchanged.
    return HashOf(kind, Id, Name, Transform, ParentId, Opacity, BlendMode);
}

std::string ImageLayer::ToString() const {
    return PrintMembers(*this)
        .Field("IsLiveText", IsLiveText())
        .Field("Origin", Origin())
        .Field("Size", Size())
        .Finish();
}

// ---- CanvasDocument

ImageLayerPtr CanvasDocument::Layer(const Guid& id) const {
    for (const ImageLayerPtr& layer : Layers)
        if (layer && layer->Id == id) return layer;
    return nullptr;
}

int32_t CanvasDocument::IndexOf(const Guid& id) const {
    for (int32_t i = 0; i < Layers.Count(); ++i)
        if (Layers[i] && Layers[i]->Id == id) return i;
    return -1;
}

CanvasDocument CanvasDocument::Replacing(const ImageLayerPtr& layer) const {
    if (!layer) throw ArgumentNullError("layer");
    const int32_t index = IndexOf(layer->Id);
    if (index < 0) throw ArgumentError("no layer " + layer->Id.ToString() + " in this document", "layer");
    return WithLayers(Layers.With(index, layer));
}

CanvasDocument CanvasDocument::Replacing(ImageLayer layer) const {
    // Wraps the value in a shared const layer and defers to the pointer overload, so the same
    // checks apply.
    return Replacing(std::make_shared<const ImageLayer>(std::move(layer)));
}

std::string CanvasDocument::ToString() const {
    return PrintMembers(*this)
        .Field("Size", Size())
        .Finish();
}

}  // namespace ormolite
