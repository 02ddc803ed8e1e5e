/*
 * Checks LineReader, which turns bytes from a read callback into lines. CR, LF and CR LF each end
 * a line, and a leading byte-order mark chooses UTF-8, UTF-16 or UTF-32, with the text always
 * coming out as UTF-8. Bytes that cannot be decoded become U+FFFD. Lines many megabytes long come
 * through whole, while a reader given a bound throws LongLineError for a longer line, skips the
 * rest of it and serves the next. Most tables run twice, from a whole string through FromText and
 * from a source that hands over one byte per read, so no result may depend on where reads split.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/automation/LineReader.h"

namespace ormolite {
namespace {

// Takes the reader by value and calls ReadLine until it returns an empty optional; a throw from
// ReadLine ends the test instead.
std::vector<std::string> AllLines(LineReader reader) {
    std::vector<std::string> lines;
    while (auto line = reader.ReadLine()) lines.push_back(*line);
    return lines;
}

// The same bytes handed over one at a time: line ends and marks split across reads.
LineReader Trickle(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    // The text and the read position live behind shared pointers so the lambda stays copyable and
    // every copy advances the same position.
    auto at = std::make_shared<size_t>(0);
    return LineReader([data, at](char* buffer, size_t) -> size_t {
        // Returning 0 marks the end of input; otherwise exactly one byte is written, whatever
        // capacity the reader offers.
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
    // The odd length and the single '+' inside make a line that was cut, doubled or joined out of
    // order compare unequal.
    big[12345] = '+';
    std::string input = "first\r\n" + big + "\r\nlast";
    auto lines = AllLines(LineReader::FromText(input));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1].size(), big.size());
    // EXPECT_TRUE keeps gtest from printing two 40 MiB strings when they differ.
    EXPECT_TRUE(lines[1] == big);
    EXPECT_EQ(lines[2], "last");
}

// Lines as read, with "!" for each line refused as longer than the reader takes.
Lines LinesOrRefusals(LineReader reader) {
    Lines lines;
    for (;;) {
        try {
            std::optional<std::string> line = reader.ReadLine();
            if (!line) return lines;
            lines.push_back(*line);
        } catch (const LongLineError& error) {
            EXPECT_EQ(error.Message(), "The line is longer than 4 bytes; it was not read.");
            lines.push_back("!");
        }
    }
}

// A line past the longest is refused and skipped whole, wherever its end falls; the lines around it
// come through as they were.
TEST(LineReaderTest, LinesPastTheLongestAreRefusedAndSkipped) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"exactly the longest passes", "abcd\nabcde\nxy", {"abcd", "!", "xy"}},
        {"the last line without an end", "ok\nabcdefghij", {"ok", "!"}},
        {"cr lf after a long line is one end", "abcdefgh\r\nok\n", {"!", "ok"}},
        {"cr alone", "abcdefgh\rok", {"!", "ok"}},
        {"empty lines around", "\nabcdef\n\n", {"", "!", ""}},
        {"two in a row", "abcdef\nghijkl\nmn", {"!", "!", "mn"}},
        {"counted in utf-8 after decoding", std::string("\xFF\xFE" "a\0b\0\n\0\x5C\xD5\x5C\xD5\n\0", 14), {"ab", "!"}},
    };
    for (const Case& c : cases) {
        // With a bound of 4, 'abcd' is exactly 4 bytes and passes, while 'abcde' is refused.
        EXPECT_EQ(LinesOrRefusals(LineReader::FromText(c.bytes, 4)), c.lines) << c.name;
        auto data = std::make_shared<std::string>(c.bytes);
        auto at = std::make_shared<size_t>(0);
        // The one-byte source is written out here because Trickle does not pass a bound.
        LineReader trickle([data, at](char* buffer, size_t) -> size_t {
            if (*at == data->size()) return 0;
            buffer[0] = (*data)[(*at)++];
            return 1;
        }, 4);
        EXPECT_EQ(LinesOrRefusals(std::move(trickle)), c.lines) << c.name << " (one byte at a time)";
    }
}

// A long line is refused as soon as it passes the bound, not once all of it has arrived; the rest of it
// is then read and dropped chunk by chunk.
TEST(LineReaderTest, ALongLineIsDroppedAsItArrives) {
    const size_t longest = 1 << 20;
    // handed counts every byte the source has given, so it shows how far the reader read before
    // refusing.
    size_t handed = 0;
    const size_t lineBytes = 50 * longest;
    // Each call fills up to capacity: lineBytes 'x' bytes, then LF, 'ok', LF, then 0 for the end
    // of input.
    LineReader reader([&](char* buffer, size_t capacity) -> size_t {
        if (handed >= lineBytes + 4) return 0;
        const size_t n = std::min(capacity, lineBytes + 4 - handed);
        for (size_t i = 0; i < n; ++i) buffer[i] = handed + i < lineBytes ? 'x' : "\nok\n"[handed + i - lineBytes];
        handed += n;
        return n;
    }, longest);
    EXPECT_THROW(reader.ReadLine(), LongLineError);
    EXPECT_LT(handed, longest + (size_t(1) << 17));  // about the bound and one chunk, not the whole line
    // The next call reads past the rest of the x's and returns the line after them.
    EXPECT_EQ(reader.ReadLine(), std::optional<std::string>("ok"));
    EXPECT_EQ(reader.ReadLine(), std::nullopt);
}

TEST(LineReaderTest, DecodeTextFollowsTheMark) {
    // DecodeText only decodes by the mark: the mark is dropped, but CR LF stays inside the string.
    EXPECT_EQ(LineReader::DecodeText("\xEF\xBB\xBFx\r\ny"), "x\r\ny");
    EXPECT_EQ(LineReader::DecodeText(std::string("\xFE\xFF\0x", 4)), "x");
    // Each of the three bytes after 'a' becomes its own U+FFFD.
    EXPECT_EQ(LineReader::DecodeText("a\xE0\x80\x80"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ormolite
