// Replays the clipboard and drop fuzzer's seeds and every input that once made it fail (kept beside the
// seeds in fuzz-inputs/clipboard-drop/) through the fuzzer's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include "tests/FuzzInputs.h"
#include "tests/TestSupport.h"

#include "fuzz/ClipboardDropFuzzTarget.h"

namespace ormolite {
namespace {

TEST(ClipboardDropFuzzInputTests, KeptInputsAreReadOrRefusedWithASentence) {
    testing::LiveBufferCheck live;
    for (const auto& [file, bytes] : testing::KeptFuzzInputs("tests/shell/platform/fuzz-inputs/clipboard-drop")) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(fuzzing::CheckClipboardDrop(data), "") << file;
        // Seeds are sound data of their kind: its reader must take them.
        const std::string name = file.filename().string();
        if (name.starts_with("seed-dib")) {
            EXPECT_NO_THROW(shell::ClipboardImages::FromDib(data)) << file;
        }
        if (name.starts_with("seed-hdrop")) {
            EXPECT_FALSE(shell::DropData::DroppedFiles(data).empty()) << file;
        }
        if (name.starts_with("seed-file-group")) {
            EXPECT_EQ(shell::DropData::VirtualFileNames(data).size(), 2u) << file;
        }
    }
}

}  // namespace
}  // namespace ormolite
