#pragma once
// SelectionArguments: the steps that tools making or combining a selection share: point lists as
// assistants send them, combining a new selection with the open document's by "mode", the pixel-exact
// intersection of two selections, and the sentence that reports a selection.
//
// Every refusal is a ToolException naming the argument; nothing here changes the session.
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/base/Geometry.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

struct SelectionArguments {
    // The argument `name` as a list of points (absent: empty). Items are [x, y] (numbers or strings
    // holding numbers), {"x": .., "y": ..}, or plain numbers, which are paired in order after all other
    // items (an odd last one is ignored). Every coordinate must be finite.
    static std::vector<Point> Points(const ToolArguments& arguments, std::string_view name);
    static std::vector<Point> Points(const JsonValue& value, std::string_view name);
    // The new selection combined with the open document's by mode: replace, add, subtract (refused when
    // nothing is selected) or intersect (exact, case-sensitive).
    static DocumentSelection Combined(const EditorSession::Open& open, const DocumentSelection& selection,
                                      const std::string& mode);
    // The pixels that both cover at least halfway, over the canvas, as a pixel-exact outline; the empty
    // selection when there are none.
    static DocumentSelection Intersection(const CanvasDocument& document, const DocumentSelection& a,
                                          const DocumentSelection& b);
    // The outline of the pixels whose level is at least 128 in a width x height map; the empty selection
    // when there are none.
    static DocumentSelection Traced(std::vector<uint8_t> levels, int32_t width, int32_t height);
    // "Nothing is selected.", "Selected within x 10, y 5, 20×30[, feathered 2.5 px]." or the sentence
    // for a selection without area on the canvas.
    static std::string Summary(const EditorSession::Open& open);
};

}  // namespace ormolite
