// Replays the request-line fuzzer's seeds and every input that once made it fail (kept beside the seeds
// in fuzz-inputs/mcp-line/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/McpLineFuzzTarget.h"

namespace ormolite {
namespace {

TEST(McpLineFuzzInputTests, KeptInputsAreAnsweredLineByLine) {
    const auto dir = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/core/automation/fuzz-inputs/mcp-line";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(fuzzing::CheckRequestBytes(bytes), "") << file;
    }
}

// The checks themselves catch what they are there for.
TEST(McpLineFuzzInputTests, TheAnswerCheckRefusesBrokenAnswers) {
    EXPECT_EQ(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","id":1,"result":{}})"), "");
    EXPECT_EQ(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"x"}})"), "");
    EXPECT_NE(fuzzing::CheckAnswer("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"t\":\"\xFF\"}}"), "");
    EXPECT_NE(fuzzing::CheckAnswer("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"), "");
    EXPECT_NE(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","result":{}})"), "");
    EXPECT_NE(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","id":1,"error":{"code":"x","message":"y"}})"), "");
    EXPECT_NE(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","id":1})"), "");
    EXPECT_NE(fuzzing::CheckAnswer(R"({"jsonrpc":"2.0","id":1,"result":{}} x)"), "");
}

}  // namespace
}  // namespace ormolite
