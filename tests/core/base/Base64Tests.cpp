// Base64 both ways: the answers' images out, pictures from assistants in.
#include "core/base/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormolite {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, DecodesWhatEncodingMakesAtEveryLength) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 70; ++n) {
        const std::string text = Base64Encode(bytes);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
        bytes.push_back(static_cast<uint8_t>(n * 37 + 200));
    }
}

TEST(Base64Test, ReadsLooseFormsAndRefusesWhatIsNotBase64) {
    const std::pair<const char*, std::optional<std::vector<uint8_t>>> cases[] = {
        {"TWFu", Bytes("Man")},
        {"TWE=", Bytes("Ma")},
        {"TWE", Bytes("Ma")},  // padding left out
        {"TQ==", Bytes("M")},
        {"TQ", Bytes("M")},
        {"TW Fu\r\nTW\tE=", Bytes("ManMa")},  // white space anywhere
        {"TWFuTWFuTWFu\nTWFu", Bytes("ManManManMan")},
        {"", std::vector<uint8_t>{}},
        {"+/+/", std::vector<uint8_t>{0xFB, 0xFF, 0xBF}},
        {"T", std::nullopt},      // a lone character holds no byte
        {"TQ===", std::nullopt},  // too much padding
        {"TQ=a", std::nullopt},   // characters after padding
        {"T=Q=", std::nullopt},
        {"TWFu-_", std::nullopt},  // the URL alphabet is not this one
        {"TWF\xC3\xA9", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(Base64Decode(text), want) << text;
    EXPECT_EQ(Base64Decode(std::string_view("TWFu\0", 5)), std::nullopt);
}

}  // namespace
}  // namespace ormolite
