#pragma once
// The inputs a fuzz target keeps under tests/: its seeds and every input that once made it fail. The
// replay tests read them through the fuzzer's own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ormolite::testing {

// Every file of the folder (relative to the checkout) with its bytes; a test fails when there are none.
inline std::vector<std::pair<std::filesystem::path, std::string>> KeptFuzzInputs(const std::string& folder) {
    std::vector<std::pair<std::filesystem::path, std::string>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORMOLITE_SOURCE_DIR) / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path(), std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    EXPECT_FALSE(inputs.empty()) << "no kept inputs in " << folder;
    return inputs;
}

}  // namespace ormolite::testing
