/*
 * Reads point lists from tool arguments and combines or describes selections for the selection
 * tools. Points accepts {x, y} objects, [x, y] pairs and a flat run of numbers taken two by two,
 * and refuses any point that is not finite. Combined applies a mode to the open selection.
 * Intersection rasterises both selections over the canvas, keeps what is in both and traces the
 * result back into an outline through Traced. Summary describes the open selection's bounds and
 * feather for an answer.
 */
#include "core/automation/SelectionArguments.h"

#include <algorithm>
#include <cmath>

#include "core/automation/ToolDefinition.h"
#include "core/base/Numeric.h"
#include "core/edit/MagicWand.h"

namespace ormolite {

namespace {

[[noreturn]] void NotPoints(std::string_view name) {
    throw ToolException("'" + std::string(name) + "' should be a list of points, [[x, y], \u2026].");
}

// A coordinate may be a JSON number or a string that ToolArguments::ParseNumber reads.
double Coordinate(const JsonValue& value) {
    std::optional<double> number;
    if (value.IsNumber()) number = value.GetDouble();
    else if (value.IsString()) number = ToolArguments::ParseNumber(value.GetString());
    if (!number) throw ToolException("A point's coordinates should be numbers.");
    return *number;
}

}  // namespace

std::vector<Point> SelectionArguments::Points(const ToolArguments& arguments, std::string_view name) {
    const std::optional<JsonValue> value = arguments.Get(name);
    // An absent argument is an empty list, not a refusal.
    if (!value) return {};
    return Points(*value, name);
}

std::vector<Point> SelectionArguments::Points(const JsonValue& value, std::string_view name) {
    if (!value.IsArray()) NotPoints(name);
    std::vector<Point> points;
    std::vector<double> loose;
    // The forms may be mixed. Items past the second of a pair are ignored, and a shorter array or
    // any other kind refuses.
    for (const JsonValue& item : value.Items()) {
        if (item.IsObject()) {
            const ToolArguments point(&item);
            const double x = point.RequiredNumber("x");
            points.push_back({x, point.RequiredNumber("y")});
        } else if (item.IsArray() && item.Items().size() >= 2) {
            const double x = Coordinate(item.Items()[0]);
            points.push_back({x, Coordinate(item.Items()[1])});
        } else if (item.IsNumber()) {
            loose.push_back(item.GetDouble());
        } else {
            NotPoints(name);
        }
    }
    // Loose numbers are paired after all other points, in order; an odd last one is dropped. So
    // [[1, 2], 3, 4, 5] gives (1, 2), (3, 4).
    for (size_t i = 0; i + 1 < loose.size(); i += 2) points.push_back({loose[i], loose[i + 1]});
    // Checked after all points are read, so a non-finite value refuses whichever form it came in.
    for (const Point& p : points)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            throw ToolException("'" + std::string(name) + "' has a point that is not a number.");
    return points;
}

DocumentSelection SelectionArguments::Combined(const EditorSession::Open& open, const DocumentSelection& selection,
                                               const std::string& mode) {
    if (mode == "replace") return selection;
    // With nothing selected, add and intersect fall back to the new selection, while subtract
    // refuses.
    if (mode == "add") return open.Selection ? open.Selection->Adding(selection) : selection;
    if (mode == "subtract") {
        if (!open.Selection) throw ToolException("Nothing is selected to subtract from.");
        return open.Selection->Subtracting(selection);
    }
    if (mode == "intersect")
        return open.Selection ? Intersection(*open.Document, *open.Selection, selection) : selection;
    throw ToolException("'mode' is replace, add, subtract or intersect.");
}

DocumentSelection SelectionArguments::Traced(std::vector<uint8_t> levels, int32_t width, int32_t height) {
    // Levels become hard 0 or 255 at 128, so soft edges are lost and the traced outline is crisp.
    // No outline at all gives the empty selection.
    for (uint8_t& level : levels) level = level >= 128 ? 255 : 0;
    std::optional<DocumentSelection> outline = MagicWand::Outline(levels, width, height).first;
    return outline ? *outline : DocumentSelection::Empty();
}

DocumentSelection SelectionArguments::Intersection(const CanvasDocument& document, const DocumentSelection& a,
                                                   const DocumentSelection& b) {
    const PixelRect canvas{0, 0, document.Width, document.Height};
    // Both selections are read over the canvas only, so any part outside it is lost. A pixel is
    // kept only when both levels are at least 128.
    std::vector<uint8_t> both = a.Levels(canvas);
    const std::vector<uint8_t> other = b.Levels(canvas);
    for (size_t i = 0; i < both.size(); ++i) both[i] = both[i] >= 128 && other[i] >= 128 ? 255 : 0;
    return Traced(std::move(both), document.Width, document.Height);
}

std::string SelectionArguments::Summary(const EditorSession::Open& open) {
    if (!open.Selection) return "Nothing is selected.";
    const PixelRect canvas{0, 0, open.Document->Width, open.Document->Height};
    // Bounds are cut to the canvas, so a selection lying wholly off the canvas is reported as
    // empty too.
    const PixelRect bounds = open.Selection->IsEmpty() ? PixelRect{} : open.Selection->Bounds().EnclosingWithin(canvas);
    if (bounds.Width <= 0 || bounds.Height <= 0)
        return "The selection is empty: pixel tools will change nothing until it is changed or cleared (select "
               "shape none).";
    std::string text = "Selected within x " + std::to_string(bounds.X) + ", y " + std::to_string(bounds.Y) + ", " +
                       std::to_string(bounds.Width) + "\u00d7" + std::to_string(bounds.Height);
    // The feather is shown with up to one decimal, and only when it is above zero.
    if (open.Feather > 0) text += ", feathered " + FormatFixed(open.Feather, 0, 1) + " px";
    return text + ".";
}

}  // namespace ormolite
