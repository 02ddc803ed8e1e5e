#pragma once
// What the outline-text fuzzer checks for one input, shared with the test that replays kept inputs.
//
// Any bytes are read as outline text. Whatever they are, reading either gives figures or refuses with
// one of its five sentences (valid UTF-8); each figure holds points; no text makes more than 257 points
// per character (every segment flattens into at most 256 pieces); and the figures rasterise as one
// selection over a small canvas without fault, infinities and all.
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/edit/PathData.h"
#include "core/model/DocumentSelection.h"

namespace ormolite::fuzzing {

inline std::string CheckPathText(std::string_view bytes) {
    std::vector<PathData::Figure> figures;
    try {
        figures = PathData::Parse(bytes);
    } catch (const FormatError& error) {
        const std::string& message = error.Message();
        if (!IsValidUtf8(message)) return "a refusal that is not valid UTF-8";
        for (std::string_view known : {"Path data starts with a command, such as M.",
                                       "Numbers after Z need a command of their own.", "An arc's two flags are 0 or 1."})
            if (message == known) return "";
        if (message.starts_with("Path data has something that is not a number at character ") && message.ends_with("\"."))
            return "";
        if (message.starts_with("'") && message.ends_with("' is not a path command (M L H V C S Q T A Z)."))
            return "";
        return "an unknown refusal: " + message;
    } catch (const std::exception& error) {
        return std::string("a failure that is not a refusal: ") + error.what();
    }
    size_t points = 0;
    auto loops = std::make_shared<std::vector<SelectionLoop>>();
    for (const PathData::Figure& figure : figures) {
        if (!figure.Points || figure.Points->empty()) return "a figure without points";
        points += figure.Points->size();
        loops->push_back({figure.Points});
    }
    if (points > 257 * (Utf8ToUtf16(bytes).size() + 1)) return "more points than the text can make";
    const DocumentSelection selection = DocumentSelection{}.WithShapes(std::make_shared<const std::vector<SelectionShape>>(
        std::vector<SelectionShape>{{SelectionOperation::Add, std::move(loops)}}));
    if (selection.Levels({-8, -8, 64, 64}).size() != 64 * 64) return "a coverage of the wrong size";
    return "";
}

}  // namespace ormolite::fuzzing
