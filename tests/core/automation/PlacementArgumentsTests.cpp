// The placing arguments every layer-creating tool shares: the placing properties.
#include "core/automation/PlacementArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/project/JsonReader.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

TEST(PlacementArgumentsTest, PlacingPropertiesFollowTheToolsOwn) {
    ToolSchema::Property own;
    own.Name = "text";
    std::vector<std::string> names;
    for (const ToolSchema::Property& p : PlacementArguments::With({own})) names.push_back(p.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"text", "above", "into", "opacity", "blend_mode", "name", "document"}));
}

}  // namespace
}  // namespace ormolite
