#include "core/automation/ToolArgument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/edit/BrushSettings.h"
#include "core/model/CanvasDocument.h"
#include "core/model/GradientSettings.h"
#include "core/model/LayerEffects.h"
#include "core/model/LayerText.h"
#include "core/project/JsonReader.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

ToolArguments Read(const std::string& json, JsonValue& holder) {
    holder = JsonValue::Parse(json);
    return ToolArguments(&holder);
}

// The schema lists exactly the words the read takes: every listed word reads back as its member, and
// the refusal of any other word repeats the list.
template <DescribedEnum E>
void ExpectSchemaAndReadAgree(const WordArgument<E>& argument, std::string_view refusal) {
    const ToolSchema::Property property = argument.Property();
    ASSERT_TRUE(property.Values);
    ASSERT_EQ(property.Values->size(), argument.Words().size());
    for (size_t i = 0; i < property.Values->size(); ++i) {
        EXPECT_EQ((*property.Values)[i], argument.Words()[i]);
        EXPECT_EQ(argument.Parse((*property.Values)[i]), static_cast<E>(argument.First + i)) << (*property.Values)[i];
    }
    EXPECT_EQ(RefusalOf([&] { argument.Parse("nonsense"); }), refusal);
}

TEST(ToolArgumentTest, WordsComeFromTheEnumeration) {
    static constexpr WordArgument<StrokePosition>::Alias centre[] = {{"centre", StrokePosition::Center}};
    constexpr WordArgument<StrokePosition> position{.Name = "position", .Aliases = centre};
    ExpectSchemaAndReadAgree(position, "'position' is outside, inside or center.");
    EXPECT_EQ(position.Parse("centre"), StrokePosition::Center);
    EXPECT_EQ(RefusalOf([&] { position.Parse("Center"); }), "'position' is outside, inside or center.");

    constexpr WordArgument<TextWarpStyle> preset{.Name = "style", .First = 1};
    const std::string presets = "'style' is arc, arc_lower, arc_upper, arch, bulge, shell_lower, shell_upper, flag, "
                                "wave, fish, rise, fisheye, inflate, squeeze or twist.";
    ExpectSchemaAndReadAgree(preset, presets);
    // A member before First is no word of the argument, though the enumeration names it.
    EXPECT_EQ(RefusalOf([&] { preset.Parse("none"); }), presets);

    constexpr WordArgument<GradientKind> kind{.Name = "kind", .IgnoringCase = true};
    ExpectSchemaAndReadAgree(kind, "'kind' is linear or radial.");
    EXPECT_EQ(kind.Parse("Radial"), GradientKind::Radial);
    EXPECT_EQ(kind.Parse(std::nullopt), std::nullopt);
    EXPECT_EQ(RefusalOf([&] { kind.Parse(""); }), "'kind' is linear or radial.");
}

// An unknown word is refused, never read as the default an absent argument gets.
TEST(ToolArgumentTest, OnlyAnAbsentWordTakesTheDefault) {
    constexpr WordArgument<SpotHealingMode> mode{.Name = "heal_mode"};
    JsonValue holder;
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", nullptr},
        {R"({"heal_mode": null})", nullptr},
        {R"({"heal_mode": "proximity_match"})", nullptr},
        {R"({"heal_mode": "proximity"})", "'heal_mode' is content_aware, create_texture or proximity_match."},
        {R"({"heal_mode": 1})", "'heal_mode' is content_aware, create_texture or proximity_match."},
    };
    EXPECT_EQ(mode.Read(Read(cases[0].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::CreateTexture);
    EXPECT_EQ(mode.Read(Read(cases[1].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::CreateTexture);
    EXPECT_EQ(mode.Read(Read(cases[2].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::ProximityMatch);
    for (const auto& [json, refusal] : cases) {
        if (refusal) {
            EXPECT_EQ(RefusalOf([&] { mode.Read(Read(json, holder)); }), refusal) << json;
        }
    }
}

TEST(ToolArgumentTest, NumbersAreHeldToTheirRange) {
    constexpr NumberArgument size{.Name = "size", .Sentence = "0\u2013250.", .Min = 0, .Max = 250, .Default = 10};
    constexpr NumberArgument angle{.Name = "angle"};
    struct Case {
        const char* json;
        double size;
        double angle;
    };
    const Case cases[] = {
        {R"({})", 10, 0},
        {R"({"size": 12.5, "angle": -720.25})", 12.5, -720.25},
        {R"({"size": "300", "angle": 1e300})", 250, 1e300},
        {R"({"size": -0.0})", -0.0, 0},
        {R"({"size": -1e-300})", 0, 0},
    };
    JsonValue holder;
    for (const Case& c : cases) {
        const ToolArguments arguments = Read(c.json, holder);
        EXPECT_EQ(size.Read(arguments), c.size) << c.json;
        EXPECT_EQ(angle.Read(arguments), c.angle) << c.json;
    }
    EXPECT_EQ(size.Read(Read(R"({})", holder), 99), 99);  // the caller's own value when absent
    EXPECT_EQ(RefusalOf([&] { size.Read(Read(R"({"size": "NaN"})", holder)); }), "'size' should be a number.");
    const ToolSchema::Property property = size.Property(true);
    EXPECT_EQ(property.Name, "size");
    EXPECT_EQ(property.Type, "number");
    EXPECT_EQ(property.Description, "0\u2013250.");
    EXPECT_TRUE(property.Required);
}

// Required and Given hold a number to the range as Read does; only absence differs: refused, or none.
TEST(ToolArgumentTest, RequiredAndGivenNumbersKeepTheRange) {
    constexpr NumberArgument size{.Name = "size", .Min = 1, .Max = 250, .Default = 10};
    struct Case {
        const char* json;
        std::optional<double> given;
    };
    const Case cases[] = {
        {R"({"size": 12.5})", 12.5},
        {R"({"size": "300"})", 250},
        {R"({"size": 0})", 1},
        {R"({"size": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    JsonValue holder;
    for (const Case& c : cases) {
        const ToolArguments arguments = Read(c.json, holder);
        EXPECT_EQ(size.Given(arguments), c.given) << c.json;
        if (c.given) EXPECT_EQ(size.Required(arguments), *c.given) << c.json;
        else EXPECT_EQ(RefusalOf([&] { size.Required(arguments); }), "'size' is required.") << c.json;
    }
    EXPECT_EQ(RefusalOf([&] { size.Given(Read(R"({"size": "NaN"})", holder)); }), "'size' should be a number.");
}

// A flag reads its default only when absent; Given tells absence apart from false.
TEST(ToolArgumentTest, FlagsTellAbsenceFromFalse) {
    constexpr FlagArgument contiguous{.Name = "contiguous", .Default = true};
    struct Case {
        const char* json;
        bool read;
        std::optional<bool> given;
    };
    const Case cases[] = {
        {R"({})", true, std::nullopt},
        {R"({"contiguous": null})", true, std::nullopt},
        {R"({"contiguous": false})", false, false},
        {R"({"contiguous": true})", true, true},
    };
    JsonValue holder;
    for (const Case& c : cases) {
        const ToolArguments arguments = Read(c.json, holder);
        EXPECT_EQ(contiguous.Read(arguments), c.read) << c.json;
        EXPECT_EQ(contiguous.Given(arguments), c.given) << c.json;
    }
    EXPECT_EQ(contiguous.Property().Type, "boolean");
}

// A whole number is rounded as ToolArguments::Int rounds (halves to even, saturating) before it is held.
TEST(ToolArgumentTest, IntegersAreRoundedThenHeld) {
    constexpr IntegerArgument sides{.Name = "sides", .Sentence = "3\u201364.", .Min = 3, .Max = 64, .Default = 5};
    struct Case {
        const char* json;
        int32_t sides;
    };
    const Case cases[] = {
        {R"({})", 5},
        {R"({"sides": 6.5})", 6},
        {R"({"sides": 7.5})", 8},
        {R"({"sides": "2.5"})", 3},
        {R"({"sides": 1e300})", 64},
        {R"({"sides": -1e300})", 3},
    };
    JsonValue holder;
    for (const Case& c : cases) EXPECT_EQ(sides.Read(Read(c.json, holder)), c.sides) << c.json;
    const ToolSchema::Property property = sides.Property();
    EXPECT_EQ(property.Type, "integer");
    EXPECT_EQ(property.Description, "3\u201364.");
    EXPECT_FALSE(property.Required);
}

}  // namespace
}  // namespace ormolite
