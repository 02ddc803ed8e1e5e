// Replays the manifest fuzzer's seeds and every input that once made it fail (kept beside the seeds in
// fuzz-inputs/manifest/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "tests/FuzzInputs.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ManifestFuzzTarget.h"

namespace ormolite {
namespace {

TEST(ManifestFuzzInputTests, KeptInputsReadOrFailAsNotAValidProject) {
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/core/project/fuzz-inputs/manifest")) {
        std::string failure;
        EXPECT_NO_THROW(failure = fuzzing::CheckManifestBytes(bytes)) << file;
        EXPECT_EQ(failure, "") << file;
        if (file.filename().string().rfind("seed-", 0) == 0) {
            // Seeds are manifests that read; "seed-valid-" ones also pass validation.
            EXPECT_NO_THROW(ProjectManifest::Parse(bytes)) << file;
            if (file.filename().string().rfind("seed-valid-", 0) == 0) {
                EXPECT_EQ(fuzzing::Verdict(ProjectManifest::Parse(bytes)), "") << file;
            }
        }
    }
}

}  // namespace
}  // namespace ormolite
