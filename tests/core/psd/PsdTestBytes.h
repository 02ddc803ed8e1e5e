#pragma once
// Byte helpers of the PSD tests: hexadecimal literals and bytes built through the real writer.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>
#include <functional>
#include <string_view>
#include <vector>

#include "core/psd/PsdWriter.h"

namespace ormolite::testing {

// "FE AA 01" -> {0xFE, 0xAA, 0x01}; blanks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

inline std::vector<uint8_t> Written(const std::function<void(PsdWriter&)>& write) {
    PsdMemorySink sink;
    PsdWriter writer(sink);
    write(writer);
    return sink.Take();
}

// A file's bytes; a file that cannot be opened fails the test that reads it with its path (an empty
// vector would surface later as a confusing format error).
inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the test input " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Ascii(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace ormolite::testing
