// The placing arguments every layer-creating tool shares: the opacity reading and the placing properties.
#include "core/automation/PlacementArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/project/JsonReader.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

TEST(PlacementArgumentsTest, OpacityReadsFractionsAndPercentages) {
    const std::pair<const char*, double> cases[] = {{"50", 0.5}, {"100", 1}, {"0.3", 0.3}, {"1.5", 0.015},
                                                    {"-2", 0},   {"250", 1}, {"1", 1},     {"0", 0}};
    for (const auto& [text, want] : cases) {
        JsonValue value = JsonValue::Parse(std::string(R"({"opacity": )") + text + "}");
        EXPECT_DOUBLE_EQ(*PlacementArguments::Opacity(ToolArguments(&value)), want) << text;
    }
    EXPECT_FALSE(PlacementArguments::Opacity(ToolArguments()));
}

TEST(PlacementArgumentsTest, PlacingPropertiesFollowTheToolsOwn) {
    ToolSchema::Property own;
    own.Name = "text";
    std::vector<std::string> names;
    for (const ToolSchema::Property& p : PlacementArguments::With({own})) names.push_back(p.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"text", "above", "into", "opacity", "blend_mode", "name", "document"}));
}

}  // namespace
}  // namespace ormolite
