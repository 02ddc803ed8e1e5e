#pragma once
// PathTool: add_path, the free shape of the reference group. An outline from SVG path data ("d") or a
// list of points becomes a new layer (filled and outlined), the mask of a layer (replacing or combined
// with the mask it has) or the selection (combined with the current one). Fills follow the selection
// rasteriser's non-zero rule with all loops in one shape, or the even-odd rule as the soft exclusive-or
// of each loop's own coverage.
//
// Every refusal comes before the document changes; buffers made on the way are released on every path
// and the new image or mask belongs to the document only once the step is recorded.
#include <functional>
#include <string>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/edit/PathData.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

class McpTools;

class PathTool {
public:
    static ToolDefinition Definition(McpTools& tools);

    using Rasterise = std::function<std::vector<uint8_t>(const DocumentSelection&)>;

    // The figures of "d" when it is a non-empty string; else one closed figure of "points"; else none.
    static std::vector<PathData::Figure> Figures(const ToolArguments& arguments);
    // The coverage of the loops: even-odd as the soft exclusive-or of each loop alone, else one
    // anti-aliased shape holding them all. An empty loop list gives no bytes under even-odd.
    static std::vector<uint8_t> Coverage(const std::vector<SelectionLoop>& loops, bool evenOdd, const Rasterise& rasterise);
    // The new layer "Path": its image holds one reference for the caller, handed on with the layer.
    static ImageLayer Layer(const std::vector<SelectionLoop>& loops, bool evenOdd, const ToolArguments& arguments);
    // The layer with the path as its mask, combined by mode; its new coverage holds one reference.
    static ImageLayer Mask(const CanvasDocument& document, const ImageLayer& layer, const std::vector<SelectionLoop>& loops,
                           bool evenOdd, const std::string& mode, bool invert);
};

}  // namespace ormolite
