#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/automation/LineReader.h"

namespace ormolite {
namespace {

std::vector<std::string> AllLines(LineReader reader) {
    std::vector<std::string> lines;
    while (auto line = reader.ReadLine()) lines.push_back(*line);
    return lines;
}

// The same bytes handed over one at a time: line ends and marks split across reads.
LineReader Trickle(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<size_t>(0);
    return LineReader([data, at](char* buffer, size_t) -> size_t {
        if (*at == data->size()) return 0;
        buffer[0] = (*data)[(*at)++];
        return 1;
    });
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, LineEndsAndEncodings) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const std::string hangul = "\xED\x95\x9C";  // U+D55C
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    const Case cases[] = {
        {"line ends", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines stay", "\n\r\n\r\rx\n", {"", "", "", "", "x"}},
        {"cr then lf is one end", "a\r\n\nb", {"a", "", "b"}},
        {"nothing", "", {}},
        {"utf-8 mark", "\xEF\xBB\xBF{}\n", {"{}"}},
        {"mark only at the start", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"utf-16 le", std::string("\xFF\xFE" "a\0\n\0\x5C\xD5\x3D\xD8\x00\xDE", 12), {"a", hangul + emoji}},
        {"utf-16 be", std::string("\xFE\xFF\0a\0\r\0\n\xD5\x5C", 10), {"a", hangul}},
        {"utf-32 le", std::string("\xFF\xFE\0\0" "a\0\0\0\n\0\0\0\x00\xF6\x01\0", 16), {"a", emoji}},
        {"utf-32 be", std::string("\0\0\xFE\xFF\0\0\0a", 8), {"a"}},
        {"lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), {"\xEF\xBF\xBD" "a"}},
        {"odd trailing byte", std::string("\xFE\xFF\0a\0", 5), {"a\xEF\xBF\xBD"}},
        {"malformed utf-8", "ok\xC3\n\xFF\xFE", {"ok\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"mark prefix alone", "\xFF", {"\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllLines(LineReader::FromText(c.bytes)), c.lines) << c.name;
        EXPECT_EQ(AllLines(Trickle(c.bytes)), c.lines) << c.name << " (one byte at a time)";
    }
}

TEST(LineReaderTest, LinesOfManyMegabytesComeThroughWhole) {
    std::string big(40 * 1024 * 1024 + 7, 'Q');
    big[12345] = '+';
    std::string input = "first\r\n" + big + "\r\nlast";
    auto lines = AllLines(LineReader::FromText(input));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1].size(), big.size());
    EXPECT_TRUE(lines[1] == big);
    EXPECT_EQ(lines[2], "last");
}

TEST(LineReaderTest, DecodeTextFollowsTheMark) {
    EXPECT_EQ(LineReader::DecodeText("\xEF\xBB\xBFx\r\ny"), "x\r\ny");
    EXPECT_EQ(LineReader::DecodeText(std::string("\xFE\xFF\0x", 4)), "x");
    EXPECT_EQ(LineReader::DecodeText("a\xE0\x80\x80"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ormolite
