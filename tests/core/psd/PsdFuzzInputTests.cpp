// Replays the PSD fuzzers' seeds (blocks taken from the fixture files) and every input that once failed a
// fuzzer, kept beside them in fuzz-inputs/<kind>/, through the fuzzers' own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/PsdFuzzTargets.h"
#include "fuzz/PsdImportFuzzTarget.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

std::vector<std::filesystem::path> Inputs(const char* kind) {
    std::vector<std::filesystem::path> files;
    auto dir = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/core/psd/fuzz-inputs" / kind;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsSeed(const std::filesystem::path& file) { return file.filename().string().rfind("seed-", 0) == 0; }

TEST(PsdFuzzInputTests, DescriptorInputs) {
    auto files = Inputs("descriptor");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto bytes = testing::FileBytes(file);
        EXPECT_EQ(fuzzing::CheckDescriptorBytes(bytes), "") << file;
        if (IsSeed(file)) {  // seeds are blocks of real files: they read
            PsdReader reader(bytes);
            EXPECT_NO_THROW(PsdDescriptor::Read(reader)) << file;
        }
    }
}

TEST(PsdFuzzInputTests, EngineDataInputs) {
    auto files = Inputs("engine-data");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto bytes = testing::FileBytes(file);
        EXPECT_EQ(fuzzing::CheckEngineDataBytes(bytes), "") << file;
        if (IsSeed(file)) {
            auto parsed = EngineData::Parse(bytes);
            ASSERT_TRUE(parsed.has_value()) << file;
            EXPECT_NE(parsed->Find("EngineDict"), nullptr) << file;
        }
    }
}

TEST(PsdFuzzInputTests, WholeFileInputs) {
    testing::LiveBufferCheck live;
    auto files = Inputs("psd");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto bytes = testing::FileBytes(file);
        EXPECT_EQ(fuzzing::CheckPsdBytes(bytes), "") << file;
        if (IsSeed(file)) {
            PsdNotes notes;
            EXPECT_NO_THROW(fuzzing::ReadEverything(PsdFile::Read(bytes), notes, true)) << file;
        }
    }
}

// The whole-file inputs and the import fuzzer's kept inputs through the import: a document or the project
// error, and no buffer left behind either way.
TEST(PsdFuzzInputTests, ImportInputs) {
    testing::LiveBufferCheck live;
    for (const char* kind : {"psd", "import"})
        for (const auto& file : Inputs(kind)) EXPECT_EQ(fuzzing::CheckImportBytes(testing::FileBytes(file)), "") << file;
}

}  // namespace
}  // namespace ormolite
