#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/automation/AiRules.h"
#include "core/automation/LineReader.h"
#include "shell/bridge/McpHost.h"
#include "shell/bridge/RulesLocation.h"

namespace ormolite::shell {
namespace {

// The host serves with the platform's services: the fonts that fontconfig (Linux) or DirectWrite (Windows)
// knows; the test machine has fonts-nanum.
TEST(McpHostTest, ServesUntilTheInputEnds) {
    AiRules rules(std::filesystem::temp_directory_path() / "ormolite-no-such-folder" / "ai-rules.md",
                  [] { return std::string("Rules."); });
    LineReader input = LineReader::FromText(
        "\xEF\xBB\xBF\n  \r\n{\"id\":1,\"method\":\"ping\"}\r\n{\"method\":\"tools/call\",\"params\":{\"name\":\"x\"}}\n"
        "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"list_fonts\",\"arguments\":{\"query\":\"nanumgothic\"}}}");
    std::ostringstream output, error;
    EXPECT_EQ(McpHost::Serve(input, output, error, rules), 0);
    const std::string fonts = "NanumGothic\\nNanumGothicCoding";
    EXPECT_EQ(output.str(),
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"" + fonts + "\"}],"
              "\"isError\":false}}\n");
#ifdef _WIN32
    EXPECT_EQ(error.str(), "ormolite MCP server " + McpHost::Version() + " ready\r\n");
#else
    EXPECT_EQ(error.str(), "ormolite MCP server " + McpHost::Version() + " ready\n");
#endif
}

TEST(McpHostTest, RulesLiveInTheXdgConfigFolder) {
    // The environment decides the folder; the test only checks the fixed tail of the path.
    std::filesystem::path path = RulesFilePath();
    EXPECT_EQ(path.filename(), "ai-rules.md");
    EXPECT_EQ(path.parent_path().filename(), "Ormolite_rodedi_rov");
}

}  // namespace
}  // namespace ormolite::shell
