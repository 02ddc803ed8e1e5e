#pragma once
// Thumbnails: the small canvas pictures of the layers panel's rows.
//
// A thumbnail is the whole canvas shrunk into the row's box with the layer's (or mask's) pixels drawn
// where they sit on it, so it tells at a glance how big a layer is and where it lies. Pixels are reduced
// once per buffer to at most 64 pixels on the longer side and kept as device bitmaps while rows show
// them: a buffer belongs to one document state and never changes, so its serial number is a valid key.
// After every frame the bitmaps the frame did not ask for are dropped, so the cache never outlives the
// rows on screen. Mask edge tones (the level a mask has outside its own buffer) are cached the same way
// and emptied as a whole when they pass 256 entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "shell/chrome/ChromePainter.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class Thumbnails {
public:
    // Bitmaps are reduced by halving until neither side exceeds this.
    static constexpr int32_t MaxSide = 64;
    static constexpr size_t MaxEdgeTones = 256;

    // A folder or adjustment layer shows its icon; any other layer its pixels on the canvas.
    void Thumbnail(Ui& ui, const Rect& box, const ImageLayer& layer, ormolite::Size canvas);
    // The canvas (size `canvas`, each side at least 1) fitted into the box, and the pixels drawn at their
    // placement on it; a tone fills the canvas with that grey instead of the checkerboard.
    void CanvasPicture(Ui& ui, const Rect& box, const PixelBufferPtr& pixels, const std::optional<LayerTransform>& placement,
                       std::optional<float> tone, ormolite::Size canvas);
    // The mean mask level (red channel) of the buffer's border pixels, 0..1; 1 for an empty buffer.
    float EdgeTone(const PixelBufferPtr& coverage);
    // The reduced device bitmap of the buffer, made on first use and marked as shown this frame.
    std::shared_ptr<IChromeBitmap> ThumbnailBitmap(IChromePainter& painter, const PixelBufferPtr& pixels);
    // After a frame: drops every bitmap the frame did not ask for and starts the next frame's marks.
    void EndFrame();
    // Drops every bitmap (the chrome is disposed).
    void Clear();

    size_t BitmapCount() const { return bitmaps_.size(); }
    size_t EdgeToneCount() const { return edgeTones_.size(); }
    bool HasBitmap(const PixelBuffer& buffer) const { return bitmaps_.contains(buffer.SerialNumber()); }
    // The rectangle the canvas takes in a box: the fitted size, centred, rounded halves to even.
    static Rect PictureRect(const Rect& box, ormolite::Size canvas);

private:
    struct Cached {
        PixelBufferPtr Buffer;  // keeps the object (not its pixels) alive so the serial is not reused
        std::shared_ptr<IChromeBitmap> Bitmap;
    };
    std::unordered_map<uint64_t, Cached> bitmaps_;
    std::unordered_set<uint64_t> shown_;
    std::unordered_map<uint64_t, float> edgeTones_;
};

}  // namespace ormolite::shell
