/*
 * Checks the three spellings of each blend mode in both directions: the member name used in stored
 * JSON, the lowercase automation name and the four-character PSD key. It also checks how
 * out-of-range values and loosely written input are handled. One table drives the round-trip test,
 * so adding a mode means adding a row whose position matches the mode's numeric value.
 */
#include "core/model/LayerBlendMode.h"

#include <gtest/gtest.h>

namespace ormolite {
namespace {

// Every spelling of every mode, in value order.
struct Spelling {
    LayerBlendMode mode;
    const char* member;      // enumeration member, also the stored JSON name
    const char* automation;  // automation tools
    const char* psd;         // PSD layer record key
};
// Rows must stay in enumeration order, because the round-trip test compares each row's position
// with the mode's numeric value: Normal is 0 and Luminosity is 12.
constexpr Spelling Spellings[] = {
    {LayerBlendMode::Normal, "Normal", "normal", "norm"},
    {LayerBlendMode::Multiply, "Multiply", "multiply", "mul "},
    {LayerBlendMode::Screen, "Screen", "screen", "scrn"},
    {LayerBlendMode::Overlay, "Overlay", "overlay", "over"},
    {LayerBlendMode::Darken, "Darken", "darken", "dark"},
    {LayerBlendMode::Lighten, "Lighten", "lighten", "lite"},
    {LayerBlendMode::Difference, "Difference", "difference", "diff"},
    {LayerBlendMode::ColorDodge, "ColorDodge", "color_dodge", "div "},
    {LayerBlendMode::ColorBurn, "ColorBurn", "color_burn", "idiv"},
    {LayerBlendMode::Hue, "Hue", "hue", "hue "},
    {LayerBlendMode::Saturation, "Saturation", "saturation", "sat "},
    {LayerBlendMode::Color, "Color", "color", "colr"},
    {LayerBlendMode::Luminosity, "Luminosity", "luminosity", "lum "},
};

TEST(LayerBlendMode, EverySpellingOfEveryMode) {
    int32_t value = 0;
    for (const Spelling& s : Spellings) {
        // value counts up from 0 alongside the rows, so a row out of place or a mode renumbered
        // fails here before any name is compared.
        EXPECT_EQ(static_cast<int32_t>(s.mode), value++);
        EXPECT_EQ(ToString(s.mode), s.member);
        EXPECT_EQ(BlendModeNames::AutomationName(s.mode), s.automation);
        EXPECT_EQ(BlendModeNames::PsdKey(s.mode), s.psd);
        EXPECT_EQ(BlendModeNames::FromAutomationName(s.automation), s.mode);
        EXPECT_EQ(BlendModeNames::FromMemberName(s.member), s.mode);
        EXPECT_EQ(BlendModeNames::FromPsdKey(s.psd), s.mode);
    }
    // After the loop value equals the number of rows, 13, so this fails if a mode is added to the
    // enumeration without a matching row.
    EXPECT_EQ(value, LayerBlendModeCount);
}

TEST(LayerBlendMode, OutOfRangeValues) {
    // 13 is one past Luminosity, the last defined value, so it is the first undefined value above
    // the range.
    const auto undefined = static_cast<LayerBlendMode>(13);
    EXPECT_FALSE(IsDefined(undefined));
    EXPECT_FALSE(IsDefined(static_cast<LayerBlendMode>(-1)));
    // An undefined mode prints as its number. For PSD it falls back to the normal key, but it has
    // no automation name, so the two writers treat it differently.
    EXPECT_EQ(ToString(undefined), "13");
    EXPECT_EQ(BlendModeNames::PsdKey(undefined), "norm");
    EXPECT_EQ(BlendModeNames::AutomationName(undefined), std::nullopt);
}

TEST(LayerBlendMode, AutomationNamesAreReadLeniently) {
    struct Case {
        const char* text;
        std::optional<LayerBlendMode> mode;
    };
    // Automation input ignores case and surrounding whitespace, and accepts a single space or
    // hyphen in place of the underscore. A dropped separator, a doubled space or a different
    // spelling gives no mode.
    const Case cases[] = {
        {"Multiply", LayerBlendMode::Multiply},  {"  screen\t", LayerBlendMode::Screen},
        {"Color Dodge", LayerBlendMode::ColorDodge}, {"color-burn", LayerBlendMode::ColorBurn},
        {"COLOR_DODGE", LayerBlendMode::ColorDodge}, {"colour", std::nullopt},
        {"", std::nullopt},                          {"colordodge", std::nullopt},
        {"color  dodge", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendModeNames::FromAutomationName(c.text), c.mode) << c.text;
    // The list joins the automation names with a comma and a space, in value order.
    EXPECT_EQ(BlendModeNames::AutomationList(),
              "normal, multiply, screen, overlay, darken, lighten, difference, color_dodge, color_burn, hue, "
              "saturation, color, luminosity");
}

TEST(LayerBlendMode, StoredNamesIgnoreCaseAndSurroundingSpace) {
    // Stored names ignore case and surrounding spaces but match only the member spelling, so the
    // automation form color_dodge and the shortened Norm are rejected.
    EXPECT_EQ(BlendModeNames::FromMemberName(" colordodge "), LayerBlendMode::ColorDodge);
    EXPECT_EQ(BlendModeNames::FromMemberName("MULTIPLY"), LayerBlendMode::Multiply);
    EXPECT_EQ(BlendModeNames::FromMemberName("color_dodge"), std::nullopt);
    EXPECT_EQ(BlendModeNames::FromMemberName("Norm"), std::nullopt);
}

TEST(LayerBlendMode, PsdKeysAreExactFourCharacterStrings) {
    // PSD keys must match exactly: case, leading or trailing spaces and length all count. A key
    // whose padding space was trimmed, like "mul", matches nothing.
    for (const char* key : {"mul", "Norm", "NORM", "mul  ", "hue", "lum", " mul", ""})
        EXPECT_EQ(BlendModeNames::FromPsdKey(key), std::nullopt) << '"' << key << '"';
    // Keys from other programs that this system does not know give no mode.
    for (const char* key : {"pass", "diss", "lbrn", "fsub"}) EXPECT_EQ(BlendModeNames::FromPsdKey(key), std::nullopt);
}

}  // namespace
}  // namespace ormolite
