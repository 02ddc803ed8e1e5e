#pragma once
// MaskTool: set_mask, the last tool of the layer group. It gives a layer, folder or adjustment layer a
// mask built on the layer's own pixel grid (so the mask follows the layer's placement) from a shape, a
// gradient, the session's selection or a picture; or it inverts, softens, switches off or removes the
// mask the layer has. One history step "Layer Mask" per call that changes something.
//
// The masks themselves are made by LayerMasks (grey, enabled, linked, on the layer's grid).
#include <cstdint>
#include <utility>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class MaskTool {
public:
    // Adds set_mask.
    static void Register(McpTools& tools);

    // The layer after set_mask's arguments. New buffers belong to the returned layer.
    static ImageLayer Masked(const EditorSession& session, const EditorSession::Open& open,
                             const CanvasDocument& document, const ImageLayer& layer, const ToolArguments& arguments);
};

}  // namespace ormolite
