#pragma once
// DocumentDescription: the JSON an assistant reads to learn a document — its size, resolution, path,
// unsaved state, selection and every layer from the top down with the ids the other tools take — and the
// compact summaries of adjustment settings and layer effects.
//
// Layout of the description: indented JSON (two blanks a level, CR LF line ends, a blank after each
// colon), pure ASCII (everything else is a \u escape). Members appear in a fixed order and optional
// members are left out rather than written as null. Numbers are culture-invariant: doubles in their
// shortest round-trip form after the rounding named per member (halves to even, and only for
// magnitudes below 1e16); the effect summaries use fixed formats with a "." whatever the locale.
//
// Nothing is cached: every description is built from the values it is given, and describing changes
// nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolDefinition.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class JsonWriter;

class DocumentDescription {
public:
    // The description of an open document.
    static std::string Describe(const EditorSession::Open& open);
    // The document answer of the tools: the summary, a line feed and the description; the description
    // alone when the summary is empty.
    static ToolResult Described(const EditorSession::Open& open, std::string_view summary);

    // One layer object; `depth` is its folder nesting (see Depths).
    static void WriteLayer(JsonWriter& writer, const CanvasDocument& document, const ImageLayer& layer, int32_t depth);
    // The settings object of an adjustment, chosen by its kind.
    static void WriteAdjustment(JsonWriter& writer, const LayerAdjustment& adjustment);
    // The settings object alone as compact JSON.
    static std::string AdjustmentSummary(const LayerAdjustment& adjustment);

    // "on, #000000, opacity 0.75, angle 120, distance 10, size 10" and the like.
    static std::string ShadowSummary(const ShadowEffect& shadow);
    static std::string GlowSummary(const GlowEffect& glow);
    static std::string StrokeSummary(const StrokeEffect& stroke);

    // Walking the layers bottom to top, a layer whose folder was met before it is one deeper than the
    // folder; every other layer has depth 0. One entry per layer, in list order.
    static std::vector<int32_t> Depths(const CanvasDocument& document);
    // value rounded to `decimals` places, halves to even; magnitudes of 1e16 and more (and NaN) unchanged.
    static double Rounded(double value, int decimals);
};

}  // namespace ormolite
