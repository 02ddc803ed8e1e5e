#pragma once
// LayerPlacement: the one way every layer-creating tool finishes. The tool prepares an ImageLayer with
// its own defaults; AddLayer applies the assistant's "opacity", "blend_mode" and "name", inserts the layer
// where "above" or "into" say (InsertAt), records one history step, makes the layer active and answers
// "Added <noun> '<name>' <id> at <bounds>.". The placing properties join each such tool's schema through
// With. Everything but AddLayer's one history step is a pure function of a document and the arguments.
//
// The layer list runs bottom to top; a folder stands before the layers it holds (their ParentId is its
// Id); a clipping mask carries its base's id in MaskSourceId.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class LayerPlacement {
public:
    // The tool's own properties, then "above", "into", "opacity", "blend_mode", "name", then "document".
    static std::vector<ToolSchema::Property> With(std::vector<ToolSchema::Property> properties);
    // "opacity" as a fraction: values above 1 are percentages (50 gives 0.5), then clamped to 0..1.
    static std::optional<double> Opacity(const ToolArguments& arguments);
    // Adds the prepared layer as one history step named `stepName` and answers with `noun`. A layer (not a
    // folder) whose transform is not valid is refused with "That placement is out of range." first.
    static ToolResult AddLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments,
                               const std::string& stepName, ImageLayer layer, std::string_view noun);
    // InsertAt with the "into" and "above" arguments.
    static CanvasDocumentPtr Insert(const CanvasDocument& document, const ImageLayer& layer, const ToolArguments& arguments);
    // The document with the layer inserted: at the top of the folder `into` (which wins), directly above
    // the layer `above` in its folder, or at the top of the document; joining the clipping group it lands
    // in, and releasing clipping masks whose base is no longer right below them.
    static CanvasDocumentPtr InsertAt(const CanvasDocument& document, const ImageLayer& layer,
                                      std::optional<std::string> into, std::optional<std::string> above);
    // "x 10, y -4, 300×120": the integer bounds of the layer's placed box.
    static std::string Bounds(const ImageLayer& layer);
    // The transform of a canvas-sized layer: origin (0, 0), the document's size, no rotation or flips,
    // high-quality sampling.
    static LayerTransform Canvas(const CanvasDocument& document);
};

}  // namespace ormolite
