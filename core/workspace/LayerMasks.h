#pragma once
// LayerMasks: the masks a layer, folder or adjustment layer is given from a gradient, a picture or a grid
// of levels, and softened, for the mask tool and the path tool. A mask is built on the layer's own pixel
// grid (Grid), so it follows the layer's placement; the mask itself is made by MaskEditing::WithNewMask,
// as the window's Add Layer Mask makes it, and the window's other mask commands are MaskEditing's and
// PixelCommands' too.
//
// A mask made here is grey with alpha 255 (R = G = B = the coverage), enabled, linked and without a
// placement of its own. Gradient ends far past any canvas are refused and softening is limited to what
// a buffer can hold, so no number given can steer an allocation or an integer.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class LayerMasks {
public:
    // The mask grid of a layer: its image's pixel size, else the canvas size.
    static std::pair<int32_t, int32_t> Grid(const CanvasDocument& document, const ImageLayer& layer);
    // A width x height grey coverage buffer: pixel (i, j) takes value(j * width + i).
    static PixelBufferRef Coverage(int32_t width, int32_t height, const std::function<uint8_t(int64_t)>& value);
    // The layer with a new mask of these levels (one per grid pixel, row by row):
    // MaskEditing::WithNewMask. The mask's buffer belongs to the returned layer.
    static ImageLayer WithNewMask(const ImageLayer& layer, int32_t width, int32_t height,
                                  const std::vector<uint8_t>& levels);
    // The layer with its mask blurred by `feather` document pixels (edges extended outwards first); the
    // layer itself without a mask or with one too large to expand. New buffers belong to the returned layer.
    static ImageLayer SoftenedMask(const ImageLayer& layer, double feather);

    // Levels over the grid fading from shown (255) at `start` to hidden at `end`, along the line or, when
    // radial, around `start`; swapped when inverted. Ends farther than 1e9 pixels out are refused.
    static std::vector<uint8_t> Gradient(const ImageLayer& layer, int32_t width, int32_t height, bool radial,
                                         bool invert, Point start, Point end);
    // How new levels meet the mask a layer has.
    enum class Combination { Add, Subtract, Intersect };
    // Combines the levels (one per mask pixel, row by row) with the mask's coverage in place: the larger of
    // the two (Add), the mask less the levels (Subtract), or the smaller (Intersect). The mask has the
    // levels' size.
    static void Combine(std::vector<uint8_t>& levels, PixelBuffer& mask, Combination combination);
    // The picture's lightness (or alpha) sampled over the grid: placed in the document at `placement`, or
    // stretched over the layer without one; inverted when asked. The picture must be materialised.
    static std::vector<uint8_t> FromPicture(const ImageLayer& layer, int32_t width, int32_t height,
                                            const PixelBuffer& picture, bool alpha, const std::optional<Rect>& placement,
                                            bool invert);
};

}  // namespace ormolite
