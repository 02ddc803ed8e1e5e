#pragma once
// MaskTool: set_mask, the last tool of the layer group. It gives a layer, folder or adjustment layer a
// mask built on the layer's own pixel grid (so the mask follows the layer's placement) from a shape, a
// gradient, the session's selection or a picture; or it inverts, softens, switches off or removes the
// mask the layer has. One history step "Layer Mask" per call that changes something.
//
// A mask made here is grey with alpha 255 (R = G = B = the coverage), enabled, linked and without a
// placement of its own. Gradient ends far past any canvas are refused and softening is limited to what
// a buffer can hold, so no argument can steer an allocation or an integer.
#include <cstdint>
#include <functional>
#include <utility>

#include "core/automation/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class MaskTool {
public:
    // Adds set_mask.
    static void Register(McpTools& tools);

    // The mask grid of a layer: its image's pixel size, else the canvas size.
    static std::pair<int32_t, int32_t> Grid(const CanvasDocument& document, const ImageLayer& layer);
    // A width x height grey coverage buffer: pixel (i, j) takes value(j * width + i).
    static PixelBufferRef Coverage(int32_t width, int32_t height, const std::function<uint8_t(int64_t)>& value);
    // The layer with its mask blurred by `feather` document pixels (edges extended outwards first); the
    // layer itself without a mask or with one too large to expand. New buffers belong to the returned layer.
    static ImageLayer SoftenedMask(const ImageLayer& layer, double feather);
    // The layer after set_mask's arguments. New buffers belong to the returned layer.
    static ImageLayer Masked(const EditorSession& session, const EditorSession::Open& open,
                             const CanvasDocument& document, const ImageLayer& layer, const ToolArguments& arguments);
};

}  // namespace ormolite
