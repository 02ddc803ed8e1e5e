#pragma once
// SelectionTools: the selection group of the tool set (select, modify_selection, fill_selection,
// copy_to_layer) and the steps the pixel, mask and path tools share with it: reading point lists,
// intersecting selections, and the pixels a tool may paint on.
//
// The selection lives beside each open document (EditorSession::Open: a selection or none, and a
// feather radius); select and modify_selection change only that and record no history step, while
// fill_selection and copy_to_layer are one step each. Every refusal is settled before anything changes.
//
// Selections from automation are plain doubles: a box far off the canvas stays whole (the canvas cuts
// it only where pixels are read), but a change that would make a point no longer a finite number is
// refused, so the outline never holds a point that no rasteriser can place.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolArguments.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/PixelCommands.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/project/JsonValue.h"

namespace ormolite {

class McpTools;

class SelectionTools {
public:
    // Adds select, modify_selection, fill_selection and copy_to_layer, in that order.
    static void Register(McpTools& tools);

    // The point list of the argument `name`: absent gives no points. Items are [x, y] arrays (numbers,
    // or strings holding numbers), {"x", "y"} objects, or plain numbers, which are paired in order after
    // all the other items. Refusals name the argument: "'name' should be a list of points, [[x, y], …].",
    // "A point's coordinates should be numbers.", "'name' has a point that is not a number.".
    static std::vector<Point> Points(const ToolArguments& arguments, std::string_view name);
    static std::vector<Point> Points(const JsonValue& list, std::string_view name);

    // How a new selection combines with the one there is (select's "mode"); add_path combines a mask
    // the same way, in its own words.
    static constexpr std::string_view ModeWords[] = {"replace", "add", "subtract", "intersect"};
    static constexpr ChoiceArgument Mode{.Name = "mode", .Sentence = "Default replace.", .Words = ModeWords};

    // The pixels both selections cover at least half (levels 128 and up) over the canvas, traced into
    // a pixel-exact outline; the empty selection when they share none.
    static DocumentSelection Intersection(const CanvasDocument& document, const DocumentSelection& a,
                                          const DocumentSelection& b);
    // The new selection combined with the open document's by mode: replace, add, subtract (refused when
    // nothing is selected) or intersect (Mode's words; any other is refused).
    static DocumentSelection Combined(const EditorSession::Open& open, const DocumentSelection& selection,
                                      std::string_view mode);
    // The answer of select and modify_selection: where the selection lies on the canvas and its feather.
    static std::string Summary(const EditorSession::Open& open);

    // The pixels a tool may paint on: the layer's image, or for a layer without one a new transparent
    // canvas-sized buffer placed over the canvas (Made). Folders and adjustment layers are refused
    // with a sentence pointing at their mask.
    static EditableLayer Editable(const CanvasDocument& document, const ImageLayer& layer);
    // A copy of the image with every pixel scaled by its coverage byte (keep) or by 255 minus it.
    static PixelBufferRef Scaled(const PixelBufferPtr& image, std::span<const uint8_t> coverage, bool keep);
};

}  // namespace ormolite
