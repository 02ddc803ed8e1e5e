/*
 * Tests typed tool arguments against the JSON they read. Each argument both reads a value out of a
 * ToolArguments view and describes itself as a ToolSchema property, and these tests hold both
 * sides to the same words, ranges and defaults. Every read goes through a JsonValue holder that
 * the Read helper refills. Each refusal is caught by RefusalOf and compared as the exact sentence
 * a caller would see. The cases keep contrasting absent or null input with present input, and
 * Read, Given and Required with one another.
 */
#include "core/automation/ToolArgument.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/BrushSettings.h"
#include "core/edit/LiquifyField.h"
#include "core/model/CanvasDocument.h"
#include "core/model/GradientSettings.h"
#include "core/model/LayerEffects.h"
#include "core/model/LayerText.h"
#include "core/project/JsonReader.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

// The returned reader holds the address of holder, so holder must outlive it. Reusing one holder
// means a reader is only meaningful until the next Read into that same holder, which is why each
// case builds its reader right before using it.
ToolArguments Read(const std::string& json, JsonValue& holder) {
    holder = JsonValue::Parse(json);
    return ToolArguments(&holder);
}

// The schema lists exactly the words the read takes: every listed word reads back as its member, and
// the refusal of any other word repeats the list.
template <DescribedEnum E>
void ExpectSchemaAndReadAgree(const WordArgument<E>& argument, std::string_view refusal) {
    // Property and Words are read from the same argument, so a mismatch in count or order between
    // schema and parser shows up here.
    const ToolSchema::Property property = argument.Property();
    ASSERT_TRUE(property.Values);
    ASSERT_EQ(property.Values->size(), argument.Words().size());
    for (size_t i = 0; i < property.Values->size(); ++i) {
        EXPECT_EQ((*property.Values)[i], argument.Words()[i]);
        // Word i stands for member First + i. For TextWarpStyle with First = 1, the word at index
        // 0 ("arc") is expected to read as member 1.
        EXPECT_EQ(argument.Parse((*property.Values)[i]), static_cast<E>(argument.First + i)) << (*property.Values)[i];
    }
    // Any word outside the list must produce the exact refusal the caller passes, which spells out
    // the same list the schema gives.
    EXPECT_EQ(RefusalOf([&] { argument.Parse("nonsense"); }), refusal);
}

TEST(ToolArgumentTest, WordsComeFromTheEnumeration) {
    // An alias adds an extra spelling for a member. It is accepted by Parse but left out of the
    // listed words, so the refusal below still names only outside, inside and center.
    static constexpr WordArgument<StrokePosition>::Alias centre[] = {{"centre", StrokePosition::Center}};
    constexpr WordArgument<StrokePosition> position{.Name = "position", .Aliases = centre};
    ExpectSchemaAndReadAgree(position, "'position' is outside, inside or center.");
    EXPECT_EQ(position.Parse("centre"), StrokePosition::Center);
    // Without IgnoringCase, matching is exact: "Center" is refused even though "center" and the
    // alias "centre" are read.
    EXPECT_EQ(RefusalOf([&] { position.Parse("Center"); }), "'position' is outside, inside or center.");

    // First = 1 drops the enumeration's member 0 from both the schema list and the accepted words.
    constexpr WordArgument<TextWarpStyle> preset{.Name = "style", .First = 1};
    const std::string presets = "'style' is arc, arc_lower, arc_upper, arch, bulge, shell_lower, shell_upper, flag, "
                                "wave, fish, rise, fisheye, inflate, squeeze or twist.";
    ExpectSchemaAndReadAgree(preset, presets);
    // A member before First is no word of the argument, though the enumeration names it.
    EXPECT_EQ(RefusalOf([&] { preset.Parse("none"); }), presets);

    // IgnoringCase lets "Radial" match "radial". A missing value (nullopt) passes through as
    // nullopt, while an empty string counts as a wrong word and is refused.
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
    // A null refusal means the case reads without complaint; only the last two cases are expected
    // to be refused.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", nullptr},
        {R"({"heal_mode": null})", nullptr},
        {R"({"heal_mode": "proximity_match"})", nullptr},
        {R"({"heal_mode": "proximity"})", "'heal_mode' is content_aware, create_texture or proximity_match."},
        {R"({"heal_mode": 1})", "'heal_mode' is content_aware, create_texture or proximity_match."},
    };
    // With the two-argument Read, an empty object and an explicit null both fall back to the
    // caller's CreateTexture.
    EXPECT_EQ(mode.Read(Read(cases[0].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::CreateTexture);
    EXPECT_EQ(mode.Read(Read(cases[1].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::CreateTexture);
    // A listed word wins over the default, so proximity_match gives ProximityMatch even though a
    // default was passed.
    EXPECT_EQ(mode.Read(Read(cases[2].first, holder), SpotHealingMode::CreateTexture), SpotHealingMode::ProximityMatch);
    // The bare number 1 is refused with the same sentence as a wrong word; a number is not taken
    // as a member's position.
    for (const auto& [json, refusal] : cases) {
        if (refusal) {
            EXPECT_EQ(RefusalOf([&] { mode.Read(Read(json, holder)); }), refusal) << json;
        }
    }
}

TEST(ToolArgumentTest, NumbersAreHeldToTheirRange) {
    // Min and Max clamp the value, Default fills in when it is absent, and Sentence becomes the
    // schema description.
    constexpr NumberArgument size{.Name = "size", .Sentence = "0\u2013250.", .Min = 0, .Max = 250, .Default = 10};
    // With no range or default given, angle reads 0 when absent and lets values such as 1e300 and
    // -720.25 through unchanged.
    constexpr NumberArgument angle{.Name = "angle"};
    struct Case {
        const char* json;
        double size;
        double angle;
    };
    // Number text such as "300" is read like a JSON number and then clamped, here to 250. A value
    // just below Min, such as -1e-300, is raised to 0.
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
    // The text "NaN" parses as a non-finite value, and any non-finite value is refused as not a
    // number.
    EXPECT_EQ(RefusalOf([&] { size.Read(Read(R"({"size": "NaN"})", holder)); }), "'size' should be a number.");
    // Passing true to Property marks the schema property as required. Sizes in the next test leave
    // it false.
    const ToolSchema::Property property = size.Property(true);
    EXPECT_EQ(property.Name, "size");
    EXPECT_EQ(property.Type, "number");
    EXPECT_EQ(property.Description, "0\u2013250.");
    EXPECT_TRUE(property.Required);
}

// A read of `json` whose Given value is `given`: Required then gives the same, or is refused when none.
template <class Value>
struct GivenCase {
    // The JSON object to read.
    const char* json;
    // What Given should return; nullopt means Given gives nothing and Required refuses.
    std::optional<Value> given;
};

template <class Value, class Argument>
void ExpectGivenAndRequiredAgree(const Argument& argument, std::initializer_list<GivenCase<Value>> cases) {
    // The expected refusal is built from the argument's own Name, so one helper serves any
    // argument type.
    const std::string required = "'" + std::string(argument.Name) + "' is required.";
    JsonValue holder;
    for (const GivenCase<Value>& c : cases) {
        const ToolArguments arguments = Read(c.json, holder);
        EXPECT_EQ(argument.Given(arguments), c.given) << c.json;
        // Whenever Given has a value, Required must return that exact value. Whenever Given has
        // none, Required must refuse with the required sentence.
        if (c.given) EXPECT_EQ(argument.Required(arguments), *c.given) << c.json;
        else EXPECT_EQ(RefusalOf([&] { argument.Required(arguments); }), required) << c.json;
    }
}

// Required and Given hold a value to the range as Read does (a whole number rounded first); only
// absence differs: refused, or none.
TEST(ToolArgumentTest, RequiredAndGivenValuesKeepTheRange) {
    // With Min = 1, a sent 0 is raised to 1. Default plays no part in Given or Required: absence
    // stays nullopt or is refused.
    constexpr NumberArgument size{.Name = "size", .Min = 1, .Max = 250, .Default = 10};
    ExpectGivenAndRequiredAgree<double>(size, {
                                                  {R"({"size": 12.5})", 12.5},
                                                  {R"({"size": "300"})", 250},
                                                  {R"({"size": 0})", 1},
                                                  {R"({"size": null})", std::nullopt},
                                                  {R"({})", std::nullopt},
                                              });
    // Worked cases: "0" is text, reads as 0 and is raised to 1. 1e300 saturates and is held to
    // 999. 2.5 rounds half to even, giving 2.
    constexpr IntegerArgument weight{.Name = "weight", .Min = 1, .Max = 999};
    ExpectGivenAndRequiredAgree<int32_t>(weight, {
                                                     {R"({"weight": 700})", 700},
                                                     {R"({"weight": "0"})", 1},
                                                     {R"({"weight": 1e300})", 999},
                                                     {R"({"weight": 2.5})", 2},
                                                     {R"({"weight": null})", std::nullopt},
                                                     {R"({})", std::nullopt},
                                                 });
    JsonValue holder;
    // Given still refuses a value that is present but malformed; only absence gives nullopt.
    EXPECT_EQ(RefusalOf([&] { size.Given(Read(R"({"size": "NaN"})", holder)); }), "'size' should be a number.");
    // The word "bold" is not a number, so it is refused as one rather than reported as missing.
    EXPECT_EQ(RefusalOf([&] { weight.Required(Read(R"({"weight": "bold"})", holder)); }), "'weight' should be a number.");
}

// A flag reads its default only when absent; Given tells absence apart from false.
TEST(ToolArgumentTest, FlagsTellAbsenceFromFalse) {
    // With Default = true, only a present false can make Read return false.
    constexpr FlagArgument contiguous{.Name = "contiguous", .Default = true};
    struct Case {
        const char* json;
        bool read;
        std::optional<bool> given;
    };
    // An explicit null counts as absent in both Read and Given, exactly like a missing member.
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
    // A flag's schema type is boolean, while the number arguments above use number.
    EXPECT_EQ(contiguous.Property().Type, "boolean");
}

// A whole number is rounded as ToolArguments::Int rounds (halves to even, saturating) before it is held.
TEST(ToolArgumentTest, IntegersAreRoundedThenHeld) {
    // Rounding comes before the range check. "2.5" rounds half to even to 2, which is then raised
    // to Min, giving 3. The value 1e300 saturates and is held to 64.
    constexpr IntegerArgument sides{.Name = "sides", .Sentence = "3\u201364.", .Min = 3, .Max = 64, .Default = 5};
    struct Case {
        const char* json;
        int32_t sides;
    };
    // 6.5 and 7.5 round to 6 and 8, both to the even neighbour.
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
    // Property called without an argument leaves Required false.
    EXPECT_FALSE(property.Required);
}

// A fraction reads a value above 1 as a percentage; exactly 1 is the whole, not one percent.
TEST(ToolArgumentTest, UnitsReadFractionsAndPercentages) {
    // UnitArgument has no Min, Max or Default here, so absence gives nothing from Given and the
    // caller's value from Read.
    constexpr UnitArgument opacity{.Name = "opacity", .Sentence = "0\u20131."};
    // Worked cases: 50 becomes 0.5. 1.5 is above 1, so it is a percentage: 1.5 / 100 = 0.015. 150
    // becomes 1.5 and is held to 1. -2 is held to 0. "\"60\"" is number text and reads 0.6.
    const std::pair<const char*, double> cases[] = {
        {"50", 0.5},   {"75", 0.75}, {"100", 1}, {"0.3", 0.3}, {"0.4", 0.4}, {"1.5", 0.015},
        {"-2", 0},     {"-3", 0},    {"150", 1}, {"250", 1},   {"1", 1},     {"0", 0},
        {"\"60\"", 0.6},
    };
    JsonValue holder;
    // Each raw text is spliced in as the member's value, so quoted entries arrive as JSON strings
    // and the others as JSON numbers.
    for (const auto& [text, want] : cases)
        EXPECT_EQ(opacity.Given(Read(std::string(R"({"opacity": )") + text + "}", holder)), want) << text;
    EXPECT_EQ(opacity.Given(Read(R"({})", holder)), std::nullopt);
    EXPECT_EQ(opacity.Read(Read(R"({})", holder), 0.75), 0.75);  // the caller's own value when absent
    // A present 20 is read as 20 percent and overrides the caller's 0.75.
    EXPECT_EQ(opacity.Read(Read(R"({"opacity": 20})", holder), 0.75), 0.2);
    EXPECT_EQ(RefusalOf([&] { opacity.Given(Read(R"({"opacity": "half"})", holder)); }), "'opacity' should be a number.");
    EXPECT_EQ(opacity.Property().Type, "number");
    EXPECT_EQ(opacity.Property().Description, "0\u20131.");
}

// A box is four required numbers, read in order, and refused when its far edge is past any number.
TEST(ToolArgumentTest, BoxesReadFourRequiredNumbers) {
    // Only X gets a Sentence, which is checked at the end. The other edges take none.
    constexpr BoxArgument box{.X = {.Name = "x", .Sentence = "Left."},
                              .Y = {.Name = "y"},
                              .Width = {.Name = "width"},
                              .Height = {.Name = "height"}};
    JsonValue holder;
    // The edges take the same forms a NumberArgument does: number text "2" reads 2, and the
    // unbounded 1e300 passes.
    const Rect read = box.Read(Read(R"({"x": -1.5, "y": "2", "width": 1e300, "height": 0})", holder));
    EXPECT_EQ(read.X, -1.5);
    EXPECT_EQ(read.Y, 2);
    EXPECT_EQ(read.Width, 1e300);
    EXPECT_EQ(read.Height, 0);
    // The edges are read in the order x, y, width, height, and the first problem is the one
    // reported. The second case lacks both y and height, yet only 'y' is named.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"y": 0, "width": 1, "height": 1})", "'x' is required."},
        {R"({"x": 0, "width": 1})", "'y' is required."},
        {R"({"x": 0, "y": 0, "width": 1})", "'height' is required."},
        {R"({"x": 0, "y": 0, "width": "wide", "height": 1})", "'width' should be a number."},
        {R"({"x": 1e308, "y": 0, "width": 1e308, "height": 1})", "That box reaches past any number of pixels."},
        {R"({"x": 0, "y": -1e308, "width": 1, "height": -1e308})", "That box reaches past any number of pixels."},
    };
    for (const auto& [json, refusal] : refusals)
        EXPECT_EQ(RefusalOf([&] { box.Read(Read(json, holder)); }), refusal) << json;
    EXPECT_EQ(box.X.Property().Description, "Left.");
}

// A word out of a fixed list: the schema lists the words the read takes; the refusal lists them too,
// or the fewer words a tool names; a lenient argument reads any other word as its first.
TEST(ToolArgumentTest, ChoicesReadTheirListedWords) {
    // Words is what the argument accepts and what the schema lists. Named, used below, is the
    // shorter list a refusal may name instead.
    static constexpr std::string_view words[] = {"layer", "mask", "selection"};
    static constexpr std::string_view named[] = {"layer", "mask"};
    constexpr ChoiceArgument as{.Name = "as", .Sentence = "Default layer.", .Words = words};
    constexpr ChoiceArgument shorter{.Name = "as", .Words = words, .Named = named};
    constexpr ChoiceArgument lenient{.Name = "as", .Words = words, .Lenient = true};
    const ToolSchema::Property property = as.Property(true);
    EXPECT_EQ(property.Type, "string");
    EXPECT_EQ(property.Description, "Default layer.");
    EXPECT_TRUE(property.Required);
    ASSERT_TRUE(property.Values);
    EXPECT_EQ(*property.Values, (std::vector<std::string>{"layer", "mask", "selection"}));
    // Described gives an argument with a new description while keeping the same listed words.
    EXPECT_EQ(as.Described("Other words.").Property().Description, "Other words.");
    EXPECT_EQ(*as.Described("Other words.").Property().Values, *property.Values);

    struct Case {
        const char* json;
        const char* read;     // as Read(arguments, "layer") gives it, or the refusal
        const char* lenient;  // as the lenient argument reads it
    };
    const Case cases[] = {
        {R"({})", "layer", "layer"},
        {R"({"as": null})", "layer", "layer"},
        {R"({"as": "selection"})", "selection", "selection"},
        {R"({"as": "Mask"})", "'as' is layer, mask or selection.", "layer"},
        {R"({"as": ""})", "'as' is layer, mask or selection.", "layer"},
        {R"({"as": 2})", "'as' is layer, mask or selection.", "layer"},
    };
    JsonValue holder;
    for (const Case& c : cases) {
        const ToolArguments arguments = Read(c.json, holder);
        std::string read;
        // RefusalOf returns "(no refusal)" when nothing is refused, which is how the next line
        // tells a read word from a refusal.
        const std::string refusal = RefusalOf([&] { read = std::string(as.Read(arguments, "layer")); });
        EXPECT_EQ(refusal == "(no refusal)" ? read : refusal, c.read) << c.json;
        // Where the strict argument refuses ("Mask", "", 2), the lenient one falls back to
        // "layer".
        EXPECT_EQ(lenient.Read(arguments, "layer"), c.lenient) << c.json;
    }
    // The refusal lists only the Named words, although Words still holds "selection".
    EXPECT_EQ(RefusalOf([&] { shorter.Parse("image"); }), "'as' is layer or mask.");
    // For Required, an empty string counts as absent, so it gives the required sentence rather
    // than the wrong-word sentence.
    EXPECT_EQ(RefusalOf([&] { as.Required(Read(R"({"as": ""})", holder)); }), "'as' is required.");
    EXPECT_EQ(RefusalOf([&] { as.Required(Read(R"({})", holder)); }), "'as' is required.");
    EXPECT_EQ(as.Required(Read(R"({"as": "mask"})", holder)), "mask");
}

// Where a tool lists an enumeration's members in an order of its own, the schema keeps that order, every
// listed word reads as its member, a member left out is no word, and a refusal worded the tool's own way
// names the word given and the list.
TEST(ToolArgumentTest, WordsInAToolsOwnOrderAndItsOwnRefusal) {
    // Order sets both which members are words and the order the schema lists them in. Members left
    // out, such as twirl, are refused.
    static constexpr LiquifyTool order[] = {LiquifyTool::PushLeft, LiquifyTool::Forward, LiquifyTool::Thaw};
    // The '{}' in Lead is replaced by the word that was given, and the listed words follow it.
    constexpr WordArgument<LiquifyTool> tool{
        .Name = "tool", .Sentence = "The brush.", .Order = order, .Refusal = {.Lead = "'{}' is not a brush: "}};
    const ToolSchema::Property property = tool.Property();
    ASSERT_TRUE(property.Values);
    EXPECT_EQ(*property.Values, (std::vector<std::string>{"push_left", "forward", "thaw"}));
    // The i-th listed word must read back as order[i], not as the member's position in the
    // enumeration.
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(tool.Parse((*property.Values)[i]), order[i]);
    struct Case {
        const char* word;
        std::string refusal;
    };
    const Case cases[] = {
        {"twirl", "'twirl' is not a brush: push_left, forward or thaw."},  // a member the tool leaves out
        {"Forward", "'Forward' is not a brush: push_left, forward or thaw."},
        {"", "'' is not a brush: push_left, forward or thaw."},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusalOf([&] { tool.Parse(c.word); }), c.refusal) << c.word;
    EXPECT_EQ(tool.Described("Other words.").Property().Description, "Other words.");
    EXPECT_EQ(*tool.Described("Other words.").Property().Values, *property.Values);
}

TEST(ToolArgumentTest, ChoicesMayKeepTheirOwnRefusal) {
    static constexpr std::string_view words[] = {"reproduce", "design", "retouch"};
    struct Case {
        WordRefusal refusal;
        const char* expected;
    };
    // An empty WordRefusal gives the default "'name' is a, b or c." sentence. Commas joins every
    // word with commas instead of ending on "or". A Lead without '{}' is used as written.
    const Case cases[] = {
        {{}, "'topic' is reproduce, design or retouch."},
        {{.Lead = "'{}' is not a topic: ", .Commas = true}, "'Design' is not a topic: reproduce, design, retouch."},
        {{.Lead = "'{}' is not a topic: "}, "'Design' is not a topic: reproduce, design or retouch."},
        {{.Lead = "'topic' is not one of ", .Commas = true}, "'topic' is not one of reproduce, design, retouch."},
    };
    JsonValue holder;
    for (const Case& c : cases) {
        // A plain const is used because each case builds its argument from a different
        // WordRefusal.
        const ChoiceArgument topic{.Name = "topic", .Words = words, .Refusal = c.refusal};
        EXPECT_EQ(RefusalOf([&] { topic.Read(Read(R"({"topic": "Design"})", holder)); }), c.expected);
        // The refusal wording changes nothing about which words are read.
        EXPECT_EQ(topic.Read(Read(R"({"topic": "design"})", holder)), "design");
    }
    constexpr ChoiceArgument topic{.Name = "topic", .Words = words};
    // Find gives the index in Words, matching case exactly. Empty text or a case variant gives
    // nullopt.
    EXPECT_EQ(topic.Find("retouch"), 2u);
    EXPECT_EQ(topic.Find("Retouch"), std::nullopt);
    EXPECT_EQ(topic.Find(""), std::nullopt);
}

// A colour reads every form ToolArguments::Colour takes; a bad one is refused by name, never read as the
// default an absent one gets.
TEST(ToolArgumentTest, ColoursReadTheirFormsAndRefuseTheRest) {
    constexpr ColourArgument colour{.Name = "color", .Sentence = "Default black."};
    // Each case holds the JSON, the expected Given value and the expected refusal, with nullptr
    // meaning none.
    const testing::GivenCase<Rgba> cases[] = {
        {R"({})", std::nullopt, nullptr},
        {R"({"color": null})", std::nullopt, nullptr},
        {R"({"color": "#f30"})", Rgba{255, 51, 0, 255}, nullptr},
        {R"({"color": " Transparent "})", Rgba{0, 0, 0, 0}, nullptr},
        {R"({"color": "#FF330080"})", Rgba{255, 51, 0, 128}, nullptr},
        {R"({"color": [300, -4, 1.5]})", Rgba{255, 0, 2, 255}, nullptr},
        {R"({"color": "reddish"})", std::nullopt, "'color' is not a colour: reddish."},
        {R"({"color": 5})", std::nullopt, "'color' should be a colour such as \"#FF3300\"."},
    };
    testing::ExpectGiven(colour, cases);
    JsonValue holder;
    EXPECT_EQ(colour.Read(Read(R"({})", holder), Rgba::White()), Rgba::White());
    // A named colour that is present, here "none", is read as transparent rather than replaced by
    // the caller's white.
    EXPECT_EQ(colour.Read(Read(R"({"color": "none"})", holder), Rgba::White()), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(RefusalOf([&] { colour.Read(Read(R"({"color": "reddish"})", holder), Rgba::White()); }),
              "'color' is not a colour: reddish.");
    const ToolSchema::Property property = colour.Property();
    EXPECT_EQ(property.Type, "string");
    EXPECT_FALSE(property.Required);
    // The schema description is the Sentence followed by a fixed hint on the accepted forms.
    EXPECT_EQ(property.Description,
              "Default black. Hex like \"#FF3300\" or \"#FF330080\" with alpha, or \"transparent\".");
    // Described and Property(true) together must match the schema that ToolSchema::Colour builds
    // directly.
    EXPECT_EQ(colour.Described("Pale.").Property(true), ToolSchema::Colour("color", "Pale.", true));
}

// A box described once gives the members of an object argument, each required there, in its own words.
TEST(ToolArgumentTest, BoxesDescribeTheirObject) {
    constexpr BoxArgument box{.X = {.Name = "x", .Sentence = "Left."},
                              .Y = {.Name = "y", .Sentence = "Top."},
                              .Width = {.Name = "width", .Sentence = "Width."},
                              .Height = {.Name = "height", .Sentence = "Height."}};
    // The four edges become the nested object's properties in x, y, width, height order. All four
    // are listed under required there, and the name and description passed to Object are used for
    // the outer member.
    EXPECT_EQ(ToolSchema::Build({box.Object("region", "Only this part.")}),
              R"({"type":"object","properties":{"region":{"type":"object",)"
              R"("properties":{"x":{"type":"number","description":"Left."},"y":{"type":"number","description":"Top."},)"
              R"("width":{"type":"number","description":"Width."},"height":{"type":"number","description":"Height."}},)"
              R"("required":["x","y","width","height"],"description":"Only this part."}}})");
}

}  // namespace
}  // namespace ormolite
