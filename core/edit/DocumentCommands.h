#pragma once
// Commands over whole documents: a new document, canvas size, crop, image size, an image as the canvas
// and an image as a new layer.
//
// Rules common to every command here:
//  - Pure functions: each returns a new document, or none (a null pointer) when nothing would change or
//    the request is not allowed, and then the caller records no undo step. They never release the
//    buffers of the document they are given: those still belong to it and its history.
//  - Every document they make stays within what a project file can hold: canvas sides 1..Limits::MaxSide
//    and at most Limits::MaxPixels pixels, a finite resolution in 1..9600, images and masks within the
//    same limits, non-blank layer names, and no placement pushed out of the range
//    LayerTransform::IsValid accepts. A request beyond those gives none, or an error where the
//    command's result cannot be none (New, UseImageAsCanvas, AddImage).
//  - A failing command releases every buffer it made before it returns none or the error passes on.
//  - New layers ("plain layers") get a new id, the given or derived name in the current interface
//    language, visible, opacity 1, normal blending, no parent, clipping, mask or settings, and a
//    transform from an origin and a size (no rotation or flips, High sampling).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"

namespace ormolite::DocumentCommands {

// 1 <= width, height <= Limits::MaxSide and width x height <= Limits::MaxPixels (in 64 bits).
bool IsValidSize(int32_t width, int32_t height);

// A document of that size with one plain layer covering the canvas: "Background", filled with the
// colour, when a background is given; otherwise the numbered layer name with 1 and no image. The
// resolution is limited to 1..9600. A size IsValidSize refuses is an ArgumentOutOfRangeError naming
// "width" ("not a canvas size the format allows"); a NaN resolution one naming "resolution".
CanvasDocumentPtr New(int32_t width, int32_t height, double resolution, std::optional<Rgba> background);

// Where the old canvas's top-left lands in the new one for an anchor 0..8 (row by row over a 3 x 3
// grid; values outside are clamped): floor(column x (newW - oldW) x 0.5), likewise for rows.
Point AnchorOffset(int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight, int32_t anchor);

// The canvas changed to width x height with the content placed by the anchor. With a fill colour, a
// canvas that grows gets a bottom layer "Canvas Extension" coloured only where it grew. None for a size
// IsValidSize refuses or the same size. A null document is an ArgumentNullError ("document").
CanvasDocumentPtr ResizeCanvas(const CanvasDocumentPtr& document, int32_t width, int32_t height, int32_t anchor,
                               std::optional<Rgba> fill);

// The canvas cut to `area`: the layers only move (by -area.X, -area.Y) and keep all their pixels. None
// for an area IsValidSize refuses or exactly the whole canvas. A null document is an ArgumentNullError.
CanvasDocumentPtr Crop(const CanvasDocumentPtr& document, const PixelRect& area);

// Every layer and mask resampled to the new canvas size; rotation and flips are baked into the new
// pixels (QuadWarp::Resample). The same size only changes the resolution (none when that stays too).
// None when the size is refused or any layer cannot be resampled; a null document gives none.
CanvasDocumentPtr ResizeImage(const CanvasDocumentPtr& document, int32_t width, int32_t height, double resolution);

// The document (same id and resolution) turned into the image's size with the image as its only layer,
// stored without copying (the document takes over the caller's reference). An ArgumentNullError for a
// null document or image; an ArgumentOutOfRangeError ("image") for an image IsValidSize refuses; an
// ArgumentError ("name") for a blank name or one over 16,384 UTF-8 bytes.
std::pair<CanvasDocumentPtr, Guid> UseImageAsCanvas(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                                    const std::string& name);

// The image placed as a new plain layer, stored without copying: above the layer `above` (into it when
// it is a folder, else into its folder), or at the top without one; it enters through
// LayerCommands::InsertNew, the window's insertion, so it joins no clipping run. Without a fit the image
// keeps its size and lands centred on whole pixels (halves to even); with a fit its box is scaled down to at most
// `fit` of the canvas and centred exactly. The same refusals as UseImageAsCanvas.
std::pair<CanvasDocumentPtr, Guid> AddImage(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                            const std::string& name, std::optional<Guid> above,
                                            std::optional<double> fit);
// The same with a plain fit, clamped to 0.01..1 (NaN counts as 1).
std::pair<CanvasDocumentPtr, Guid> AddImage(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                            const std::string& name, std::optional<Guid> above, double fit);

// ---- the steps above, public for their tests ----

// Every layer moved by `offset` (and masks with a placement of their own), the canvas set to
// width x height, and with a fill the "Canvas Extension" layer when the canvas grew. None when a move
// would push a valid placement out of range.
CanvasDocumentPtr Shifted(const CanvasDocument& document, int32_t width, int32_t height, const Point& offset,
                          std::optional<Rgba> fill);

// A new width x height buffer holding the premultiplied colour (halves to even) everywhere outside `hole`.
PixelBufferRef Extension(int32_t width, int32_t height, const Rgba& colour, const PixelRect& hole);

// The box corners (top-left, top-right, bottom-right, bottom-left) reordered to where the image's own
// corners stand under the transform's flips.
std::array<Point, 4> Unflipped(const std::array<Point, 4>& corners, const LayerTransform& transform);

// Makes a resampled mask coverage opaque in place: colour unpremultiplied (min(255, c x 255 / a) where
// 0 < a < 255), then alpha 255 everywhere. Returns the same buffer.
const PixelBufferPtr& Opaque(const PixelBufferPtr& buffer);

}  // namespace ormolite::DocumentCommands
