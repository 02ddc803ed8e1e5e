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

    // Carries a selection of path loops into the pixel space where the coverage is wanted.
    using Place = std::function<DocumentSelection(const DocumentSelection&)>;

    // The figures of "d" when it is a non-empty string; else one closed figure of "points"; else none.
    static std::vector<PathData::Figure> Figures(const ToolArguments& arguments);
    // The coverage of the loops over `area` (after `place`, when given): even-odd as the soft exclusive-or
    // of each loop alone, else one anti-aliased shape holding them all. An empty loop list gives no bytes
    // under even-odd. Each loop under even-odd is rasterised only where it lies, so far-flung small loops
    // cost what they cover, not the area once each.
    static std::vector<uint8_t> Coverage(const std::vector<SelectionLoop>& loops, bool evenOdd, const PixelRect& area,
                                         const Place& place = {});
    // The new layer "Path": its image holds one reference for the caller, handed on with the layer. A box past
    // the limits on one image is cut to the part over the document's canvas.
    static ImageLayer Layer(const CanvasDocument& document, const std::vector<SelectionLoop>& loops, bool evenOdd,
                            const ToolArguments& arguments);
    // The layer with the path as its mask, combined by mode; its new coverage holds one reference.
    static ImageLayer Mask(const CanvasDocument& document, const ImageLayer& layer, const std::vector<SelectionLoop>& loops,
                           bool evenOdd, const std::string& mode, bool invert);
};

}  // namespace ormolite
