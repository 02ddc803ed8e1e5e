#pragma once
// ToolVocabulary: the words and argument descriptions that several tool groups share: the names of
// blend modes, adjustment kinds, filters, hue ranges, guide topics and warp styles, the shared schema
// properties ("document", "layer", "points", "strokes", "warp"), and the conversions between those
// words and the document's values. Everything here is constant once made and may be read from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/automation/ToolArgument.h"
#include "core/automation/ToolDefinition.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/LayerBlendMode.h"
#include "core/model/LayerText.h"

namespace ormolite {

// A blend mode's word, read as loosely as ToolVocabulary::Blend reads it and refused with its sentence;
// the schema lists the thirteen names in value order.
struct BlendArgument {
    std::string_view Name = "blend_mode";
    std::string_view Sentence = {};

    ToolSchema::Property Property() const;
    // None when absent.
    std::optional<LayerBlendMode> Given(const ToolArguments& arguments) const;
};

struct ToolVocabulary {
    // Where a position is meaningful the comment says so.
    // Position = the layer blend mode's value (0 to 12).
    static constexpr std::array<std::string_view, LayerBlendModeCount> BlendModeNames =
        SnakeCaseNames<LayerBlendMode>;
    // The "kind" vocabulary of the adjustment tools, in its own order (not the adjustment kind values).
    static constexpr std::array<std::string_view, 6> AdjustmentKinds{"levels",   "curves",       "hue_saturation",
                                                                     "exposure", "gradient_map", "grain"};
    // The filter kinds after Adjustment in value order (position + 1 = the kind's value), then "invert",
    // which is a pass of its own rather than a kind.
    static constexpr std::array<std::string_view, EnumCount<FilterKind>> FilterNames = [] {
        std::array<std::string_view, EnumCount<FilterKind>> names{};
        for (size_t i = 0; i + 1 < names.size(); ++i) names[i] = SnakeCaseNames<FilterKind>[i + 1];
        names.back() = "invert";
        return names;
    }();
    // Position + 1 = the colour range's value (reds 1 to magentas 6).
    static constexpr std::array<std::string_view, ColorRangeCount - 1> HueRanges = [] {
        std::array<std::string_view, ColorRangeCount - 1> names{};
        for (size_t i = 0; i < names.size(); ++i) names[i] = SnakeCaseNames<ColorRange>[i + 1];
        return names;
    }();
    // The topics of guide, in the order the tool lists them.
    static constexpr std::array<std::string_view, 3> GuideTopics{"reproduce", "design", "retouch"};
    // Position = the text warp style's value (0 to 15).
    static constexpr std::array<std::string_view, EnumCount<TextWarpStyle>> WarpStyleNames =
        SnakeCaseNames<TextWarpStyle>;

    // The amounts of a warp preset, of text or of a layer's pixels.
    static constexpr NumberArgument WarpBend{
        .Name = "bend", .Sentence = "-100\u2013100. Default 50.", .Min = -100, .Max = 100, .Default = 50};
    static constexpr NumberArgument WarpHorizontal{
        .Name = "horizontal", .Sentence = "Horizontal distortion -100\u2013100.", .Min = -100, .Max = 100};
    static constexpr NumberArgument WarpVertical{
        .Name = "vertical", .Sentence = "Vertical distortion -100\u2013100.", .Min = -100, .Max = 100};
    // The warp a preset makes from those amounts.
    static TextWarp Warp(TextWarpStyle style, const ToolArguments& amounts);

    // A box as "x", "y", "width" and "height", said in the fewest words: a region to look at or copy, or
    // where a layer goes.
    static constexpr BoxArgument PlainBox{.X = {.Name = "x", .Sentence = "Left."},
                                          .Y = {.Name = "y", .Sentence = "Top."},
                                          .Width = {.Name = "width", .Sentence = "Width."},
                                          .Height = {.Name = "height", .Sentence = "Height."}};

    // Shared argument descriptions, made once.
    static const ToolSchema::Property& DocumentProperty();
    static const ToolSchema::Property& LayerProperty();
    static const ToolSchema::Property& PointsProperty();
    static const ToolSchema::Property& StrokesProperty();
    static const ToolSchema::Property& WarpProperty();

    // A blend-mode name: trimmed, lower-cased, blanks and "-" read as "_" ("Color Dodge", "color-burn");
    // a ToolException listing the 13 names otherwise.
    static LayerBlendMode Blend(std::string_view name);
    // The "kind" word of an adjustment kind ("hue_saturation" for Hsv).
    static std::string AdjustmentName(AdjustmentKind kind);
    // The snake_case word of a warp style, from its member name ("ArcLower" gives "arc_lower").
    static std::string WarpName(TextWarpStyle style);
    // A colour fraction as a byte: times 255, halves to even, clamped to 0..255 (NaN gives 0).
    static uint8_t Channel(double fraction);
    // An opaque colour from fractions as "#RRGGBB".
    static std::string Hex(double red, double green, double blue);
};

}  // namespace ormolite
