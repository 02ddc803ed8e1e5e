#pragma once
// Where a clone stamp stroke copies from: any pixel source plus the offset the stroke adds to its own
// pixel coordinates, read one pixel at a time through a cache of 256 x 256 tiles materialised on first
// use. Reads may come from several worker threads of one dab at once.
//
// Locking: one lock guards the tile map and the disposed flag, and only lookups, stores and the disposed
// test happen under it. Materialising a tile (which may render a whole document area) happens outside
// it, so two threads may materialise the same tile; the second to store drops its copy. Stored tiles are
// never written.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

class CloneSource {
public:
    // owner: called once when the clone source is disposed (may be empty).
    CloneSource(PixelSourcePtr source, Point offset, std::function<void()> owner = {});
    ~CloneSource();
    CloneSource(const CloneSource&) = delete;
    CloneSource& operator=(const CloneSource&) = delete;

    const PixelSourcePtr& Source() const noexcept { return source_; }
    // Added by the brush stroke to each of its pixel coordinates before reading (the stroke rounds the sum).
    const Point& Offset() const noexcept { return offset_; }

    // Copies source pixel (x, y), 4 premultiplied bytes, into destination; false outside the source.
    // After Dispose (also racing with it) an object-disposed error naming CloneSource. A destination
    // shorter than 4 bytes is an argument error.
    bool Read(int32_t x, int32_t y, std::span<uint8_t> destination);
    // Releases the cached tiles and disposes the owner, the first time only.
    void Dispose() noexcept;

    // Tiles held now (for tests of the cache).
    size_t CachedTiles() const;

private:
    PixelSourcePtr source_;
    Point offset_;
    std::function<void()> owner_;
    mutable std::mutex lock_;
    std::unordered_map<int64_t, PixelBufferRef> tiles_;
    bool disposed_ = false;
};

template <>
struct PrintedTypeName<CloneSource> {
    static constexpr std::string_view value = "Ormolite_rodedi_rov.Tools.CloneSource";
};

namespace CloneSampling {

// The composited document (every visible layer) seen in a painted layer's pixel space: each layer pixel
// takes the document pixel that contains its mapped centre, without interpolation. It holds no pixels
// between calls and renders afresh, only the area under the asked region, on every Materialize; it sees
// the document as it was when it was made.
class DocumentSource final : public IPixelSource {
public:
    DocumentSource(CanvasDocumentPtr document, LayerTransform transform, int32_t width, int32_t height);

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    PixelBufferRef Materialize(const PixelRect& region) const override;
    std::string_view PrintedName() const override { return "Ormolite_rodedi_rov.Tools.CloneSampling+DocumentSource"; }

private:
    CanvasDocumentPtr document_;
    LayerTransform transform_;
    int32_t width_, height_;
};

}  // namespace CloneSampling

}  // namespace ormolite
