#pragma once
// AdjustmentArguments: the settings of an adjustment as tool arguments, shared by add_adjustment,
// edit_adjustment and apply_filter: the 26 schema properties and the builder that merges arguments into
// an adjustment. Numbers are clamped to their documented ranges rather than refused; what stays out of
// range after that (a grain size below 0.5, say) is left for LayerAdjustment::IsValid to refuse.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/ToolArgument.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/automation/ToolVocabulary.h"
#include "core/model/CurvesSettings.h"
#include "core/model/LayerAdjustment.h"

namespace ormolite {

struct AdjustmentArguments {
    // The 26 adjustment properties in their fixed order, built afresh on every call.
    static std::vector<ToolSchema::Property> Properties();

    // The "kind" words, in the tool set's own order; edit_adjustment describes it in other words.
    static constexpr ChoiceArgument Kind{
        .Name = "kind", .Sentence = "Which adjustment.", .Words = ToolVocabulary::AdjustmentKinds};
    // The adjustment of the kind named `kind` (exact: "levels", "curves", "hue_saturation", "exposure",
    // "gradient_map", "grain") from the arguments, merged into `existing` when that is of the same kind,
    // else into the kind's defaults. Only that kind's settings are carried; the result holds default
    // levels and curves besides. "'kind' is levels, curves, hue_saturation, exposure, gradient_map or
    // grain." for anything else.
    static LayerAdjustment Adjustment(const std::optional<std::string>& kind, const ToolArguments& arguments,
                                      const std::optional<LayerAdjustment>& existing);
    // One curve from a JSON array of [input, output] pairs or {"input"/"x", "output"/"y"} objects: clamped
    // to 0..255, sorted by input (the first of equal inputs kept), completed to run from 0 to 255; at
    // most 32 points.
    static CurvePoints Curve(const JsonValue& value, std::string_view name);
    // True when the argument is present and is the literal false.
    static bool Removed(const ToolArguments& arguments, std::string_view name);
    // The English name of a new adjustment layer of that kind.
    static std::string Title(AdjustmentKind kind);
};

}  // namespace ormolite
