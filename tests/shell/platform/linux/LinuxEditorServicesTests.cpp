#include "shell/platform/linux/LinuxEditorServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/automation/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/base/Ascii.h"
#include "core/project/JsonReader.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/linux/FreeTypeGlyphSource.h"

namespace ormolite::shell {
namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The fonts setup installs (fonts-dejavu-core, fonts-nanum) reach the tools by their English names.
TEST(LinuxEditorServicesTest, ListsTheInstalledFamilies) {
    LinuxEditorServices services;
    std::vector<std::string> families = services.FontFamilies();
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "NanumGothic", "NanumMyeongjo"})
        EXPECT_TRUE(Has(families, family)) << family;
    EXPECT_FALSE(Has(families, "\xEB\x82\x98\xEB\x88\x94\xEA\xB3\xA0\xEB\x94\x95"));  // 나눔고딕: English names only
    // In the order people read a font menu: letter case aside ("tahoma" among the T's, not after "Z").
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return AsciiLowered(a) < AsciiLowered(b);
    }));
    EXPECT_EQ(services.Glyphs().get(), &FreeTypeGlyphSource::Shared());

    EditorSession session(services, true);
    McpTools tools(session);
    JsonValue arguments = JsonValue::Parse(R"({"query":"NANUMgothic"})");
    ToolResult result = tools.Call("list_fonts", ToolArguments(&arguments));
    EXPECT_FALSE(result.IsError);
    EXPECT_EQ(*result.Content.at(0).Text, "NanumGothic\nNanumGothicCoding");
}

}  // namespace
}  // namespace ormolite::shell
