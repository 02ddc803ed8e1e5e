/*
 * Tests for the word lists the tools accept and print. Blend mode names are read loosely, and enum
 * values and their words must stay aligned by index. The blend argument descriptor reads its JSON
 * member and describes itself as a schema property. Channel fractions are rounded to bytes, and
 * the shared document, layer and warp properties must produce fixed schemas.
 */
#include "core/automation/ToolVocabulary.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

TEST(ToolVocabularyTest, BlendModeNamesReadLoosely) {
    struct Case {
        const char* name;
        LayerBlendMode mode;
    };
    // Blend ignores case and surrounding spaces, and treats a space, a hyphen or an underscore
    // between words alike. So "Color Dodge", "color-burn" and "COLOR_DODGE" all match.
    const Case cases[] = {{"Multiply", LayerBlendMode::Multiply},     {"  screen ", LayerBlendMode::Screen},
                          {"Color Dodge", LayerBlendMode::ColorDodge}, {"color-burn", LayerBlendMode::ColorBurn},
                          {"COLOR_DODGE", LayerBlendMode::ColorDodge}, {"normal", LayerBlendMode::Normal},
                          {"luminosity", LayerBlendMode::Luminosity}};
    for (const Case& c : cases) EXPECT_EQ(ToolVocabulary::Blend(c.name), c.mode) << c.name;
    // The refusal quotes the input as given, leading space included, and lists every name in
    // BlendModeNames order as snake_case words.
    EXPECT_EQ(RefusalOf([] { ToolVocabulary::Blend(" colour"); }),
              "' colour' is not a blend mode: normal, multiply, screen, overlay, darken, lighten, difference, "
              "color_dodge, color_burn, hue, saturation, color, luminosity.");
}

TEST(ToolVocabularyTest, EnumerationWordsMatchTheVocabularies) {
    // The enum is walked by value from 0 to 15, so WarpStyleNames[i] must name the style whose
    // value is i.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(ToolVocabulary::WarpName(static_cast<TextWarpStyle>(i)), ToolVocabulary::WarpStyleNames[i]) << i;
    // Each listed name must read back to the mode at its own index, so reordering one list without
    // the other fails here.
    for (int32_t i = 0; i < LayerBlendModeCount; ++i)
        EXPECT_EQ(ToolVocabulary::Blend(ToolVocabulary::BlendModeNames[i]), static_cast<LayerBlendMode>(i));
    // Adjustment words are snake_case and need not match the enum's name: Hsv prints as
    // hue_saturation.
    EXPECT_EQ(ToolVocabulary::AdjustmentName(AdjustmentKind::Hsv), "hue_saturation");
    EXPECT_EQ(ToolVocabulary::AdjustmentName(AdjustmentKind::GradientMap), "gradient_map");
    EXPECT_EQ(ToolVocabulary::AdjustmentName(AdjustmentKind::Grain), "grain");
    EXPECT_EQ(ToolVocabulary::AdjustmentName(AdjustmentKind::Levels), "levels");
}

// A blend mode argument reads what Blend reads, keeps an absent one absent, and lists the thirteen names.
TEST(ToolVocabularyTest, BlendArgumentsReadLooselyAndListEveryMode) {
    // Only Sentence is set here, yet the member name read and reported is blend_mode.
    constexpr BlendArgument blend{.Sentence = "Default screen."};
    // An absent or null member gives no value and no refusal. An empty string and a number are
    // both refused, with the number quoted by its JSON text.
    const testing::GivenCase<LayerBlendMode> cases[] = {
        {R"({})", std::nullopt, nullptr},
        {R"({"blend_mode": null})", std::nullopt, nullptr},
        {R"({"blend_mode": "Color Dodge"})", LayerBlendMode::ColorDodge, nullptr},
        {R"({"blend_mode": " multiply "})", LayerBlendMode::Multiply, nullptr},
        {R"({"blend_mode": "screen"})", LayerBlendMode::Screen, nullptr},
        {R"({"blend_mode": ""})", std::nullopt,
         "'' is not a blend mode: normal, multiply, screen, overlay, darken, lighten, difference, color_dodge, "
         "color_burn, hue, saturation, color, luminosity."},
        {R"({"blend_mode": 3})", std::nullopt,
         "'3' is not a blend mode: normal, multiply, screen, overlay, darken, lighten, difference, color_dodge, "
         "color_burn, hue, saturation, color, luminosity."},
    };
    testing::ExpectGiven(blend, cases);
    // The property takes its description from Sentence and its enum from the full BlendModeNames
    // list.
    const ToolSchema::Property property = blend.Property();
    EXPECT_EQ(property.Name, "blend_mode");
    EXPECT_EQ(property.Description, "Default screen.");
    ASSERT_TRUE(property.Values);
    EXPECT_EQ(*property.Values,
              std::vector<std::string>(ToolVocabulary::BlendModeNames.begin(), ToolVocabulary::BlendModeNames.end()));
}

TEST(ToolVocabularyTest, ChannelsRoundHalvesToEven) {
    struct Case {
        double fraction;
        int expected;
    };
    // Each fraction is multiplied by 255, rounded half to even and clamped to 0–255. For example
    // 0.5 gives 127.5 and so 128, and 0.3 gives 76 rather than 77. Values over 1 or infinite give
    // 255, and negatives or NaN give 0.
    const Case cases[] = {{0.5, 128}, {0.3, 76}, {0.1, 26}, {1.2, 255}, {-0.1, 0}, {1, 255}, {0, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 255}};
    for (const Case& c : cases) EXPECT_EQ(ToolVocabulary::Channel(c.fraction), c.expected) << c.fraction;
    // Each fraction goes through Channel, so 0.2 × 255 = 51 becomes 33 in hex.
    EXPECT_EQ(ToolVocabulary::Hex(1, 0.2, 0), "#FF3300");
}

TEST(ToolVocabularyTest, SharedPropertiesWriteTheirSchemas) {
    EXPECT_EQ(ToolSchema::Build({ToolVocabulary::DocumentProperty(), ToolVocabulary::LayerProperty()}),
              R"({"type":"object","properties":{)"
              R"("document":{"type":"string","description":"Which open document (doc1, doc2\u2026 or its title). Defaults to the current one."},)"
              R"("layer":{"type":"string","description":"The layer\u0027s id (from get_document) or its name."}},"required":["layer"]})");
    // Warp is an optional nested object: only its style is required, and that style's enum holds
    // all sixteen warp names.
    std::string warp = ToolSchema::Build({ToolVocabulary::WarpProperty()});
    EXPECT_EQ(warp,
              R"({"type":"object","properties":{"warp":{"type":"object","properties":{)"
              R"("style":{"type":"string","description":"The warp.","enum":["none","arc","arc_lower","arc_upper","arch","bulge","shell_lower","shell_upper","flag","wave","fish","rise","fisheye","inflate","squeeze","twist"]},)"
              R"("bend":{"type":"number","description":"-100\u2013100. Default 50."},)"
              R"("horizontal":{"type":"number","description":"Horizontal distortion -100\u2013100."},)"
              R"("vertical":{"type":"number","description":"Vertical distortion -100\u2013100."}},)"
              R"("required":["style"],"description":"Bend the text, as Photoshop\u0027s Warp Text."}}})");
    // Points and strokes are arrays whose items are themselves arrays.
    EXPECT_EQ(ToolVocabulary::PointsProperty().Items, "array");
    EXPECT_EQ(ToolVocabulary::StrokesProperty().Items, "array");
    EXPECT_FALSE(ToolVocabulary::PointsProperty().Required);
}

}  // namespace
}  // namespace ormolite
