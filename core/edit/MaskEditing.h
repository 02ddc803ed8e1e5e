#pragma once
// Pure operations on the mask of one layer: each takes a layer and returns a new layer (or none) and
// never changes its arguments. The canvas view uses them while a mask is edited; the automation tools
// for set_mask, painting on masks and path masks. Adding, deleting and enabling masks are pixel commands.
//
// Invariant kept by every operation here: a mask's own placement equal to the layer's transform is
// stored as none. A coverage of 1 x 1 stands for a uniform mask of any size.
//
// Ownership: buffers made here and handed to a returned layer belong to whoever keeps that layer (one
// reference each); everything else made here is released on every path, also when an exception passes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

// The whole mask at full size (a new buffer, one reference for the caller) and where it lies.
struct MaskCanvas {
    PixelBufferRef Pixels;
    LayerTransform Placement;
};

namespace MaskEditing {

// The largest canvas a uniform mask is spread over.
constexpr int64_t MaxCanvasPixels = Limits::MaxPixels;

// None without a mask. A coverage larger than 1 x 1 is copied; a 1 x 1 coverage is spread over the
// layer image's size, or, with an own placement or without an image, over the placement's size rounded
// half to even (at least 1); none past MaxCanvasPixels (worked out in 64 bits before anything is made).
std::optional<MaskCanvas> Canvas(const ImageLayer& layer);
// The mask's own placement, else the layer's transform; none without a mask.
std::optional<LayerTransform> PlacementOf(const ImageLayer& layer);
// The layer moved to `transform`, its mask carried: a linked mask's own placement follows the layer, an
// unlinked mask stays where it is in the document.
ImageLayer WithTransform(const ImageLayer& layer, const LayerTransform& transform);
// The mask at `placement` (none: on the layer); the layer itself without a mask.
ImageLayer WithMaskPlacement(const ImageLayer& layer, const std::optional<LayerTransform>& placement);
std::optional<ImageLayer> ToggleLink(const ImageLayer& layer);
// The target with the source's mask (the same coverage buffer) covering the same place in the document;
// none without a source mask, onto the same layer or onto a folder.
std::optional<ImageLayer> CopyTo(const ImageLayer& source, const ImageLayer& target);
// A new pixel layer (new id, the source's name) holding the mask as opaque grey at the mask placement.
std::optional<ImageLayer> AsPixels(const ImageLayer& layer);
// The layer with its mask's coverage replaced by `pixels`, whose reference the layer takes over; the
// layer itself without a mask (the reference is then released).
ImageLayer WithMask(const ImageLayer& layer, PixelBufferRef pixels);
// The layer with a new mask of these levels, one per pixel of a width x height grid, row by row: grey
// coverage (R = G = B = the level, A = 255), enabled, linked, with no placement of its own. Every mask
// made from levels goes through it: the window's Add Layer Mask over a selection and the masks the tools
// build. The coverage's one reference belongs to the result.
ImageLayer WithNewMask(const ImageLayer& layer, int32_t width, int32_t height, std::span<const uint8_t> levels);
// The mask inverted, within the selection when one is given.
std::optional<ImageLayer> Invert(const ImageLayer& layer, const std::optional<DocumentSelection>& selection);
// The mask filled white (reveal) or black, within the selection when one is given.
std::optional<ImageLayer> Fill(const ImageLayer& layer, bool reveal, const std::optional<DocumentSelection>& selection);
// The mask's dark (hiding, red below 128) pixels as a document selection; none when there are none.
std::optional<DocumentSelection> Selection(const ImageLayer& layer);
// The selection over the canvas pixels placed by `placement`, one byte per pixel.
std::vector<uint8_t> Levels(const DocumentSelection& selection, const LayerTransform& placement, const PixelBuffer& pixels);
// 255 for every pixel of the canvas.
std::vector<uint8_t> Everything(const PixelBuffer& pixels);

}  // namespace MaskEditing

}  // namespace ormolite
