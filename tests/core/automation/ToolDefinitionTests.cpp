#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

// Builds a Property with its Values and Properties lists left null. Required defaults to false, so
// a property stays out of the "required" array unless a test asks for it.
ToolSchema::Property Prop(std::string name, std::string type, std::string description, bool required = false) {
    ToolSchema::Property p;
    p.Name = std::move(name);
    p.Type = std::move(type);
    p.Description = std::move(description);
    p.Required = required;
    return p;
}

TEST(ToolSchemaTest, EmptyPropertyListHasNoRequiredMember) {
    // With no required property, no "required" member is written at all, not even an empty array.
    EXPECT_EQ(ToolSchema::Build({}), R"({"type":"object","properties":{}})");
}

TEST(ToolSchemaTest, PlainEnumAndArrayProperties) {
    ToolSchema::Property mode = Prop("mode", "string", "How.", true);
    // A non-null Values list adds an "enum" member, written after the description.
    mode.Values = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    // Properties are written in input order, and required names are collected in that same order.
    // Here that gives mode then colour, with the optional names skipped.
    std::string schema = ToolSchema::Build({mode, ToolSchema::Strings("names", "Names.", false),
                                            ToolSchema::Colour("colour", "Fill.", true)});
    EXPECT_EQ(schema,
              R"({"type":"object","properties":{)"
              R"("mode":{"type":"string","description":"How.","enum":["a","b"]},)"
              R"("names":{"type":"array","description":"Names.","items":{"type":"string"}},)"
              R"("colour":{"type":"string","description":"Fill. Hex like \u0022#FF3300\u0022 or \u0022#FF330080\u0022 with alpha, or \u0022transparent\u0022."}},)"
              R"("required":["mode","colour"]})");
}

TEST(ToolSchemaTest, NestedObjectsCloseWithTheirDescription) {
    std::string point = ToolSchema::Build({ToolSchema::PointOf("at", "Where.", true)});
    EXPECT_EQ(point,
              R"({"type":"object","properties":{"at":{"type":"object","properties":{)"
              R"("x":{"type":"number","description":"Pixels from the left edge."},)"
              R"("y":{"type":"number","description":"Pixels from the top edge."}},)"
              R"("required":["x","y"],)"
              R"("description":"Where. As {\u0022x\u0022: \u2026, \u0022y\u0022: \u2026} in document pixels."}},)"
              R"("required":["at"]})");

    // None of this nested object's members is required, so neither the inner nor the outer object
    // gets a "required" array.
    ToolSchema::Property optionalInside = Prop("o", "object", "Opt.");
    optionalInside.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(
        std::vector<ToolSchema::Property>{Prop("k", "number", "K.")});
    EXPECT_EQ(ToolSchema::Build({optionalInside}),
              R"({"type":"object","properties":{"o":{"type":"object","properties":{"k":{"type":"number","description":"K."}},"description":"Opt."}}})");

    // "object" without members is written like any other property; absent texts are null.
    ToolSchema::Property bare;
    bare.Name = "b";
    bare.Type = "object";
    EXPECT_EQ(ToolSchema::Build({bare}), R"({"type":"object","properties":{"b":{"type":"object","description":null}}})");
}

TEST(ToolSchemaTest, APropertyWithoutANameStopsTheBuild) {
    // An empty name makes Build throw an ArgumentError instead of writing an empty key.
    testing::ExpectThrow<ArgumentError>([] { ToolSchema::Build({Prop("", "string", "x")}); });
}

TEST(ToolSchemaTest, PropertiesCompareListsByIdentity) {
    ToolSchema::Property a = ToolSchema::PointOf("p", "d", false);
    ToolSchema::Property b = ToolSchema::PointOf("p", "d", false);
    EXPECT_NE(a, b);  // equal members, but separate lists
    // WithRequired copies the property but keeps the same list pointers. The copy is equal while
    // the flag is unchanged and unequal once it flips.
    EXPECT_EQ(a, a.WithRequired(false));
    EXPECT_NE(a, a.WithRequired(true));
    // A copy shares the list pointers, so its hash matches the original's.
    EXPECT_EQ(a.Hash(), ToolSchema::Property(a).Hash());
    // ToString prints null lists as nothing after "=", prints a true flag as True, and prints
    // Items by its type name.
    EXPECT_EQ(ToolSchema::Strings("n", "d", true).ToString(),
              "Property { Name = n, Type = array, Description = d, Required = True, Values = , Properties = , Items = string }");
}

TEST(ToolResultTest, ContentEqualityAndResults) {
    EXPECT_EQ(ToolContent::OfText("x"), ToolContent::OfText("x"));
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    auto same = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    EXPECT_EQ(ToolContent::Png(bytes), ToolContent::Png(bytes));
    // Png contents compare by the byte list's pointer: identical bytes held in a separate list
    // compare unequal.
    EXPECT_NE(ToolContent::Png(bytes), ToolContent::Png(same));
    EXPECT_EQ(ToolContent::Png(bytes).MimeType, "image/png");
    EXPECT_EQ(ToolContent::Png(bytes).Type, "image");

    ToolResult error = ToolResult::Error("x"), text = ToolResult::Text("x");
    EXPECT_TRUE(error.IsError);
    EXPECT_FALSE(text.IsError);
    // Error and Text build the same content and differ only in the IsError flag.
    EXPECT_EQ(error.Content, text.Content);
}

TEST(ToolDefinitionTest, RunsItsHandlerAndComparesItByIdentity) {
    auto def = ToolDefinition::Make("t", "d", "{}", [](const ToolArguments&) { return ToolResult::Text("ran"); });
    EXPECT_EQ(*def.Invoke(ToolArguments()).Content[0].Text, "ran");
    // WithDescription with an unchanged description keeps the same handler, so the result still
    // compares equal.
    EXPECT_EQ(def, def.WithDescription("d"));
    // A second lambda with an identical body is a distinct handler, so the two definitions differ.
    EXPECT_NE(def, ToolDefinition::Make("t", "d", "{}", [](const ToolArguments&) { return ToolResult::Text("ran"); }));
    // rfind at position 0 returning 0 checks only the prefix; whatever ToString prints after
    // "System.Func" for the handler is left unchecked.
    EXPECT_EQ(def.ToString().rfind("ToolDefinition { Name = t, Description = d, InputSchema = {}, Run = System.Func", 0), 0u);
}

}  // namespace
}  // namespace ormolite
