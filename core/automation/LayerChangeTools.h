#pragma once
// LayerChangeTools: the tools of the layer group that change layers already in a document:
// update_layer, arrange_layer, delete_layers, duplicate_layer, group_layers, ungroup, merge_layers,
// rasterize_layer and set_clipping. Each resolves its layers by id or name, computes the new document
// with the layer commands (or a changed copy of the layer) and records it as one history step; a refusal
// leaves the document and its history as they were.
//
// Placements are checked as the layer-creating tools check them: a change that would leave any layer
// with a transform the editor does not accept (LayerTransform::IsValid) is refused, a moved folder's
// contents included.
#include <optional>

#include "core/automation/ToolArguments.h"
#include "core/base/Geometry.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class LayerChangeTools {
public:
    // Adds the nine tools to the tool set, in list order.
    static void Register(McpTools& tools);

    // The document after update_layer's changes to the layer.
    static CanvasDocumentPtr Updated(const CanvasDocument& document, const ImageLayer& layer,
                                     const ToolArguments& arguments);
    // The union of the integer bounds of every layer with pixels inside the folder, at any depth; none
    // when there is no such layer.
    static std::optional<PixelRect> GroupBounds(const CanvasDocument& document, const Guid& folder);
    // The document after arrange_layer's move, or null when the move changes nothing.
    static CanvasDocumentPtr Arranged(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                      const ToolArguments& arguments);
};

}  // namespace ormolite
