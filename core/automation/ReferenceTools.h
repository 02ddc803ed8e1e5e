#pragma once
// ReferenceTools: the last group of the tool set, what an assistant uses to recreate a reference
// picture faithfully: guide (the way of working, in general or for one kind of job, in the interface
// language), put_pixels (a picture's pixels carried exactly onto a new or an existing layer), add_path
// (PathTool) and compare_image (how close the document looks to a reference, with the differences in red).
//
// compare_image reads the document and changes nothing; put_pixels records one step "Put Pixels". Every
// refusal comes before a document changes, and every buffer made on the way is released on every path.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class ReferenceTools {
public:
    // Adds guide, put_pixels, add_path and compare_image, in that order.
    static void Register(McpTools& tools);

    // The layer after the picture's region was written into it at `destination` (document pixels,
    // `scale` canvas pixels per picture pixel): exact pixels at scale 1, bilinear samples otherwise,
    // mixed by the selection's coverage when `withinSelection`. Its new image holds one reference for
    // the caller; its shape style is dropped (text stops being live).
    static ImageLayer Written(const CanvasDocument& document, const EditorSession::Open& open, const ImageLayer& layer,
                              const PixelBufferPtr& picture, const PixelRect& region, const Rect& destination,
                              double scale, bool withinSelection);
    // compare_image over an open document: the text and the picture of the differences.
    static ToolResult Compared(const EditorSession& session, const EditorSession::Open& open,
                               const ToolArguments& arguments);
};

}  // namespace ormolite
