// Replays the manifest fuzzer's seeds and every input that once made it fail (kept beside the seeds in
// fuzz-inputs/manifest/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ManifestFuzzTarget.h"

namespace ormolite {
namespace {

TEST(ManifestFuzzInputTests, KeptInputsReadOrFailAsNotAValidProject) {
    const auto dir = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/core/project/fuzz-inputs/manifest";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
