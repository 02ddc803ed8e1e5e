// Replays the request-line fuzzer's seeds and every input that once made it fail (kept beside the seeds
// in fuzz-inputs/mcp-line/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "tests/FuzzInputs.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/McpLineFuzzTarget.h"

namespace ormolite {
namespace {

TEST(McpLineFuzzInputTests, KeptInputsAreAnsweredLineByLine) {
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/core/automation/fuzz-inputs/mcp-line")) {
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
