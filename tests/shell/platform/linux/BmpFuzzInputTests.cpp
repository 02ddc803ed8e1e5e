// Replays the BMP fuzzer's seeds and every input that once made it fail (kept beside the seeds in
// fuzz-inputs/bmp/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "tests/FuzzInputs.h"
#include "tests/TestSupport.h"

#include "fuzz/BmpFuzzTarget.h"

namespace ormolite {
namespace {

TEST(BmpFuzzInputTests, KeptInputsDecodeOrAreRefusedWithASentence) {
    testing::LiveBufferCheck live;
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/shell/platform/linux/fuzz-inputs/bmp")) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(fuzzing::CheckBmp(data), "") << file;
        // Seeds are sound files: the reader must take them.
        if (file.filename().string().starts_with("seed-")) {
            EXPECT_NO_THROW(shell::ImageDecoding::Bmp(data)) << file;
        }
    }
}

}  // namespace
}  // namespace ormolite
