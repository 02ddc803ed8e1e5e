#pragma once
// LayerChangeTools: the tools of the layer group that change layers already in a document:
// update_layer, arrange_layer, delete_layers, duplicate_layer, group_layers, ungroup, merge_layers,
// rasterize_layer and set_clipping. Each resolves its layers by id or name and hands them to LayerChanges,
// which records the change as one history step and checks placements; a refusal leaves the document and
// its history as they were.
#include <optional>

#include "core/automation/ToolArguments.h"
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
    // The document after arrange_layer's move, or null when the move changes nothing.
    static CanvasDocumentPtr Arranged(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                      const ToolArguments& arguments);
};

}  // namespace ormolite
