#pragma once
// The Edit and Layer menu commands that change the pixels or the mask of one layer (Invert, Fill, Clear,
// Content-Aware Fill, Layer via Copy and via Cut, adding, deleting and toggling masks) and the copy of
// selected pixels that the clipboard and floating pixels use. Each takes the current layer (or
// document) and selection and returns a new layer (or document), or none when it does not apply.
//
// Common rules: arithmetic is on the stored premultiplied bytes, a byte v scaled by a level k becomes
// (v k + 127) / 255; a selection limits a command through its coverage over the layer image's pixel grid
// (Coverage); a layer whose pixels change gets a new image and loses its shape style (and stops being
// live text). New buffers belong to the returned layer or document (one reference each); everything
// else made here is released on every path, also when an exception passes.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/base/WorkProgress.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

// Selected pixels lifted off a layer: trimmed to their visible bounds (one reference for the caller) and
// the transform that puts them exactly where they stand in the document.
struct CopiedPixels {
    PixelBufferRef Pixels;
    LayerTransform Placement;
};

// A layer ready to be painted: its image, or for a layer without one a new transparent document-sized
// buffer (owned by Made) placed over the canvas.
struct EditableLayer {
    ImageLayer Layer;
    PixelBufferPtr Pixels;
    PixelBufferRef Made;
};

namespace PixelCommands {

// One level per pixel of `pixels` (the layer's image grid): the selection through the layer's transform,
// 255 everywhere without one.
std::vector<uint8_t> Coverage(const ImageLayer& layer, const PixelBuffer& pixels, const std::optional<DocumentSelection>& selection);
EditableLayer Editable(const CanvasDocument& document, const ImageLayer& layer);
// Every pixel's four bytes scaled by its level (keep) or by 255 minus it (keep false); pixels whose
// factor is 255 are left alone. One level per pixel, row by row.
void ScaleByLevels(PixelBuffer& pixels, std::span<const uint8_t> levels, bool keep);

// A copy of the pixels with their colours inverted: A - min(C, A) per colour channel
// (PixelKernels::InvertRow, in row bands on the worker pool). The one inversion of the window's Invert and
// of the invert filter of the tools, so both give the same bytes also for pixels whose colour exceeds
// their alpha (not validly premultiplied), which it clamps to black.
PixelBufferRef Inverted(const PixelBufferPtr& pixels);
// The layer's colours inverted (Inverted), confined to the selection; none without an image.
std::optional<ImageLayer> Invert(const ImageLayer& layer, const std::optional<DocumentSelection>& selection);
// The layer with the colour laid over its editable pixels at `opacity`, by the levels (one per pixel of
// editable.Pixels): the fill of the window's Fill commands and of the tools' fill_selection. A buffer
// editable.Made holds is filled in place; any other is copied first. The new image belongs to the result.
ImageLayer Filled(EditableLayer editable, Rgba colour, double opacity, std::span<const uint8_t> levels);
// The colour laid over the selection (or everything); none for a folder or an adjustment layer.
std::optional<ImageLayer> Fill(const CanvasDocument& document, const ImageLayer& layer, Rgba colour,
                               const std::optional<DocumentSelection>& selection);
// Every byte scaled by 255 - level; none without an image.
std::optional<ImageLayer> Clear(const ImageLayer& layer, const std::optional<DocumentSelection>& selection);
// Content-aware fill, in two rules side by side because the window and the tools are given different ones:
//  - ContentAwareFill, the window's: every pixel the selection touches (level above 0) is rebuilt. The
//    window's selections have no feather, only anti-aliased edges, whose faint pixels belong to the object
//    being removed.
//  - RebuiltWhereHalfCovered, fill_selection's: the pixels covered at least half (level 128 and up) are
//    rebuilt, and with a feather the result is mixed back by the soft coverage, so a wide feather does not
//    make its whole faint fringe a hole to invent.
// The selected area rebuilt from its surroundings; none without an image or with nothing to rebuild from.
// A progress (the window's background job) is told how far the fill came and may stop it: a cancelled
// fill throws OperationCancelledError and keeps nothing.
std::optional<ImageLayer> ContentAwareFill(const ImageLayer& layer, const std::optional<DocumentSelection>& selection,
                                           WorkProgress* progress = nullptr);
// A copy of the pixels rebuilt where the coverage (one level per pixel) is at least 128, mixed back by the
// coverage when `feathered`; none (nothing kept) when there is nothing to rebuild from.
std::optional<PixelBufferRef> RebuiltWhereHalfCovered(const PixelBufferPtr& pixels, std::span<const uint8_t> coverage,
                                                      bool feathered);
// The selected pixels; none without an image or when nothing visible is selected.
std::optional<CopiedPixels> Copy(const ImageLayer& layer, const std::optional<DocumentSelection>& selection);
// The selected pixels as a new layer "Layer {n}" just above the source in its folder; with `cut` they
// are cleared from the source. None for a missing layer or when nothing is copied.
std::optional<std::pair<CanvasDocumentPtr, Guid>> LayerVia(const CanvasDocumentPtr& document, const Guid& layerId,
                                                           const std::optional<DocumentSelection>& selection, bool cut);
// A solid mask without a selection; with one, a mask of the image's (else the document's) size showing
// (reveal) or hiding the selection. None when the layer has a mask, or is a folder and a selection is given.
std::optional<ImageLayer> AddMask(const CanvasDocument& document, const ImageLayer& layer,
                                  const std::optional<DocumentSelection>& selection, bool reveal);
std::optional<ImageLayer> DeleteMask(const ImageLayer& layer);
std::optional<ImageLayer> ToggleMask(const ImageLayer& layer);

}  // namespace PixelCommands

}  // namespace ormolite
