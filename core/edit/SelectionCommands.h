#pragma once
// Commands that make a new selection from an existing one or from a layer: invert, select a layer's
// pixels, grow and shrink. They are pure: they read their arguments and return a new selection, or none
// (a null pointer) when the request gives nothing; the caller then makes the result the document's
// current selection and records a history step only when there is one.
//
// Selections made from pixels (FromLayer, Grow) end in MagicWand::Outline, so they follow whole pixels
// and are not anti-aliased.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

using DocumentSelectionPtr = std::shared_ptr<const DocumentSelection>;

class SelectionCommands {
public:
    SelectionCommands() = delete;

    // Everything of the width x height canvas outside the selection: the canvas rectangle as an Add shape
    // followed by every shape of the selection as a Subtract shape; anti-aliased whatever the given
    // selection's flag. None without a selection.
    static DocumentSelectionPtr Inverse(const DocumentSelectionPtr& selection, int32_t width, int32_t height);

    // The pixels where the layer, rendered alone onto the canvas, has alpha of at least 128. The layer is
    // drawn visible, at the top level, unclipped, at opacity 1 in Normal blending; its transform, mask
    // and effects take part. None for a folder, a layer without an image, or nothing opaque enough.
    static DocumentSelectionPtr FromLayer(const CanvasDocument& document, const ImageLayer& layer);

    // The selection grown (amount > 0) or shrunk (amount < 0) by exactly |amount| pixels: a pixel of the
    // width x height canvas is selected afterwards when its centre lies within |amount| of a selected
    // pixel's centre (growing), or when it was selected and lies farther than |amount| from every
    // unselected canvas pixel (shrinking; the canvas edge does not eat into the selection). A pixel counts
    // as selected when its coverage is at least 128. Amount 0 hands back the given selection object
    // itself. None without a selection, when nothing of the selection's neighbourhood lies on the canvas,
    // or when nothing is left.
    static DocumentSelectionPtr Grow(const DocumentSelectionPtr& selection, int32_t width, int32_t height,
                                     int32_t amount);

    // Exact squared Euclidean distance transform in place: grid holds width x height floats, row by row,
    // 0 at a seed and +infinity elsewhere; afterwards each entry is the squared distance in pixels to the
    // nearest seed (+infinity when there is none). seedBeyond(x, y) tells whether the virtual pixel just
    // outside the grid (x = -1 or width, y = -1 or height) is a seed; it is called from worker threads.
    // Lines are independent, so the result is the same at every thread count.
    static void DistanceTransform(std::span<float> grid, int32_t width, int32_t height,
                                  const std::function<bool(int32_t, int32_t)>& seedBeyond);
};

}  // namespace ormolite
