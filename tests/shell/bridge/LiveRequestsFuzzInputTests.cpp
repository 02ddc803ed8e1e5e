// Replays the window pipe fuzzer's seeds and every input that once made it fail (kept beside the seeds in
// fuzz-inputs/live-requests/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "fuzz/LiveRequestsFuzzTarget.h"
#include "tests/FuzzInputs.h"

namespace ormolite {
namespace {

TEST(LiveRequestsFuzzInputTests, KeptInputsAreReadAndAnsweredInTheirForm) {
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/shell/bridge/fuzz-inputs/live-requests"))
        EXPECT_EQ(fuzzing::CheckLiveBytes(bytes), "") << file;
}

// The checks themselves catch what they are there for.
TEST(LiveRequestsFuzzInputTests, TheAnswerCheckRefusesAnswersOfTheWrongForm) {
    EXPECT_EQ(fuzzing::CheckLiveAnswer(R"({"ok":true,"text":null,"images":[]})", false), "");
    EXPECT_EQ(fuzzing::CheckLiveAnswer(R"({"jsonrpc":"2.0","id":null,"result":{}})", true), "");
    EXPECT_NE(fuzzing::CheckLiveAnswer(R"({"jsonrpc":"2.0","id":null,"result":{}})", false), "");
    EXPECT_NE(fuzzing::CheckLiveAnswer(R"({"ok":true,"text":"a","images":[]})", true), "");
    EXPECT_NE(fuzzing::CheckLiveAnswer("{\"ok\":true,\"text\":\"\n\",\"images\":[]}", false), "");
    EXPECT_NE(fuzzing::CheckLiveAnswer("{\"ok\":true,\"text\":\"\xFF\",\"images\":[]}", false), "");
    EXPECT_NE(fuzzing::CheckLiveAnswer(R"({"ok":1,"text":"a","images":[]})", false), "");
}

}  // namespace
}  // namespace ormolite
