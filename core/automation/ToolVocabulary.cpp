/*
 * Builds the schema pieces and word conversions that several tool groups share. Each shared
 * property is made once, in a function-local static on first call, so callers get a reference that
 * lasts for the whole program. List-valued fields such as Values hold one shared immutable vector,
 * so copying a property does not copy its names. Blend reads a user's word into a LayerBlendMode,
 * and AdjustmentName and WarpName turn values back into words. Channel and Hex turn colour
 * fractions into bytes and hex text.
 */
#include "core/automation/ToolVocabulary.h"

#include <memory>
#include <vector>

#include "core/automation/ToolArguments.h"
#include "core/base/Numeric.h"
#include "core/base/Utf16.h"

namespace ormolite {

namespace {

// Every property made here is a string, and required defaults to false, so only callers that pass
// true mark one required.
ToolSchema::Property StringProperty(std::string name, std::string description, bool required = false) {
    ToolSchema::Property p;
    p.Name = std::move(name);
    p.Type = "string";
    p.Description = std::move(description);
    p.Required = required;
    return p;
}

template <size_t N>
std::shared_ptr<const std::vector<std::string>> ListOf(const std::array<std::string_view, N>& names) {
    return std::make_shared<const std::vector<std::string>>(names.begin(), names.end());
}

}  // namespace

const ToolSchema::Property& ToolVocabulary::DocumentProperty() {
    static const ToolSchema::Property property =
        StringProperty("document", "Which open document (doc1, doc2\u2026 or its title). Defaults to the current one.");
    return property;
}

const ToolSchema::Property& ToolVocabulary::LayerProperty() {
    static const ToolSchema::Property property =
        StringProperty("layer", "The layer's id (from get_document) or its name.", true);
    return property;
}

const ToolSchema::Property& ToolVocabulary::PointsProperty() {
    static const ToolSchema::Property property = [] {
        ToolSchema::Property p;
        p.Name = "points";
        p.Type = "array";
        p.Description = "Points in document pixels: [[x, y], \u2026] (or [{\"x\": \u2026, \"y\": \u2026}, \u2026]).";
        p.Items = "array";
        return p;
    }();
    return property;
}

const ToolSchema::Property& ToolVocabulary::StrokesProperty() {
    static const ToolSchema::Property property = [] {
        ToolSchema::Property p;
        p.Name = "strokes";
        p.Type = "array";
        p.Description = "Several strokes in one step, each a list of points: [[[x, y], \u2026], \u2026].";
        p.Items = "array";
        return p;
    }();
    return property;
}

const ToolSchema::Property& ToolVocabulary::WarpProperty() {
    static const ToolSchema::Property property = [] {
        // Style is required and may only be one of WarpStyleNames; the three amounts come from the
        // header's NumberArguments, so their limits and default live in one place.
        ToolSchema::Property style = StringProperty("style", "The warp.", true);
        style.Values = ListOf(WarpStyleNames);
        ToolSchema::Property p;
        p.Name = "warp";
        p.Type = "object";
        p.Description = "Bend the text, as Photoshop's Warp Text.";
        p.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(std::vector<ToolSchema::Property>{
            style,
            WarpBend.Property(),
            WarpHorizontal.Property(),
            WarpVertical.Property(),
        });
        return p;
    }();
    return property;
}

ToolSchema::Property BlendArgument::Property() const {
    // Built on the first call and shared by every BlendArgument's property, whatever its Name or
    // Sentence.
    static const auto names = ListOf(ToolVocabulary::BlendModeNames);
    ToolSchema::Property property = StringProperty(std::string(Name), std::string(Sentence));
    property.Values = names;
    return property;
}

std::optional<LayerBlendMode> BlendArgument::Given(const ToolArguments& arguments) const {
    const std::optional<std::string> word = arguments.String(Name);
    // An absent argument gives none without calling Blend; a word that is present but unknown goes
    // through Blend's refusal rather than reading as absent.
    return word ? std::optional<LayerBlendMode>(ToolVocabulary::Blend(*word)) : std::nullopt;
}

LayerBlendMode ToolVocabulary::Blend(std::string_view name) {
    // The name is trimmed of Unicode white space before the lookup, so blanks pasted around a
    // name, no-break spaces included, do not stop a match.
    if (auto mode = ormolite::BlendModeNames::FromAutomationName(TrimWhiteSpace(name))) return *mode;
    constexpr WordRefusal kNotABlendMode{.Lead = "'{}' is not a blend mode: ", .Commas = true};
    // The refusal quotes the untrimmed name and lists BlendModeNames separated by commas.
    kNotABlendMode.Refuse("blend_mode", name, BlendModeNames);
}

std::string ToolVocabulary::AdjustmentName(AdjustmentKind kind) {
    // The tools say "hue_saturation" where the member says Hsv; a value no member has reads as grain.
    if (kind == AdjustmentKind::Hsv) return "hue_saturation";
    return std::string(IsDefined(kind) ? SnakeCaseName(kind) : SnakeCaseName(AdjustmentKind::Grain));
}

std::string ToolVocabulary::WarpName(TextWarpStyle style) {
    // A value no member has gives its decimal number through ToString, so 99 gives "99" rather
    // than an empty word.
    return IsDefined(style) ? std::string(SnakeCaseName(style)) : ToString(style);
}

TextWarp ToolVocabulary::Warp(TextWarpStyle style, const ToolArguments& amounts) {
    return TextWarp{style, WarpBend.Read(amounts), WarpHorizontal.Read(amounts), WarpVertical.Read(amounts)};
}

// Worked: 0.5 gives 127.5, which rounds to the even 128; 1.2 gives 306, clamped to 255; -0.1 gives
// -25.5, which rounds to -26 and is clamped to 0.
uint8_t ToolVocabulary::Channel(double fraction) { return ClampToByte(ToInt32(RoundHalfEven(fraction * 255.0))); }

std::string ToolVocabulary::Hex(double red, double green, double blue) {
    // Alpha is fixed at 255, so the colour is opaque.
    return ToolArguments::Hex(Rgba{Channel(red), Channel(green), Channel(blue), 255});
}

}  // namespace ormolite
