// Replays the outline-text fuzzer's seeds and every input that once made it fail (kept beside the seeds
// in fuzz-inputs/path-data/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "tests/FuzzInputs.h"

#include "fuzz/PathDataFuzzTarget.h"

namespace ormolite {
namespace {

TEST(PathDataFuzzInputTests, KeptInputsReadOrAreRefusedWithASentence) {
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/core/edit/fuzz-inputs/path-data"))
        EXPECT_EQ(fuzzing::CheckPathText(bytes), "") << file;
}

}  // namespace
}  // namespace ormolite
