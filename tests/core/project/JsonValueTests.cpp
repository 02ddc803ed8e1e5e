/*
 * Checks the JsonValue tree parser against the token reader. Both must accept and refuse the same
 * texts. Error sentences must be plain ASCII with a byte position counted from 1. Numbers must
 * keep their source text while their doubles saturate. Values taken out of a parsed document must
 * stay usable after the root handle is gone.
 */
#include "core/project/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/project/JsonReader.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Only JsonError counts as a refusal; any other exception escapes and fails the test.
bool Parses(const std::string& text) {
    try {
        JsonValue::Parse(text);
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

bool TokenReaderParses(const std::string& text) {
    try {
        JsonReader reader(text);
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

// Requests (JsonValue) and manifests (JsonReader) are read by two parsers; both hold the same rules.
TEST(JsonValueTests, BothParsersAcceptAndRefuseTheSameTexts) {
    // 65 levels is one past the 64-level cap, and 64 levels is the deepest text accepted.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const std::string deepest = std::string(64, '[') + std::string(64, ']');
    const std::vector<std::string> accepted = {
        "[1.5e-3,-0,0,true,false,null,\"\\u00e9\\ud83d\\ude00\",{},[]]",
        " {\"a\" : [ 1 , 2 ] , \"a\" : \"x\" } ",
        "\xEF\xBB\xBF[1]",
        "\"\x7F \xC3\xA9 \xF0\x9F\x98\x80 \\/ \\b\\f\\n\\r\\t\"",
        "-12.5E+7",
        deepest,
    };
    // std::string(text, 4) keeps the embedded zero byte that a plain C string would cut off.
    const std::vector<std::string> refused = {
        "", " ", "01", "1.", ".5", "+1", "-", "1e", "1e+", "[1,]", "{\"a\":1,}", "{'a':1}", "[1] [2]", "[1] x",
        std::string("[1]\0", 4), std::string("[1\0]", 4), "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
        "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xFF\"", "\"\xE2\x80\"", "tru", "nul", "NaN",
        "Infinity", "\"a\nb\"", "[", "{\"a\"}", "{\"a\" 1}", "{1:2}", "\xFF\xFE[1]", "\xE2\x80\x9C" "a\xE2\x80\x9D",
        deep,
    };
    for (const std::string& text : accepted) {
        EXPECT_TRUE(Parses(text)) << text;
        EXPECT_TRUE(TokenReaderParses(text)) << text;
    }
    for (const std::string& text : refused) {
        EXPECT_FALSE(Parses(text)) << text;
        EXPECT_FALSE(TokenReaderParses(text)) << text;
    }
}

// Error sentences never quote raw input: they are plain ASCII whatever the bytes were.
TEST(JsonValueTests, ErrorSentencesArePlainAscii) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"\xE2\x80\x9C", "Malformed JSON: unexpected byte 0xE2 (byte 1)."},
        {"[1,\"\xFF\"]", "Malformed JSON: a string that is not valid UTF-8 (byte 5)."},
        {"{\"a\":1", "Malformed JSON: the input ends where ',' or '}' belongs (byte 7)."},
        {"\"abc", "Malformed JSON: the input ends inside a string (byte 5)."},
        {"", "Malformed JSON: the input holds no value (byte 1)."},
        {std::string(65, '['), "The JSON nests objects and arrays deeper than 64 levels."},
    };
    // Positions count from 1. "{\"a\":1" is 6 bytes, so its end is reported at byte 7; "\"abc" is
    // 4 bytes and reports byte 5; the empty input reports byte 1.
    for (const Case& c : cases) EXPECT_EQ(ExpectThrow<JsonError>([&] { JsonValue::Parse(c.text); }).Message(), c.message);
}

// Numbers keep their text; one past the double range reads as an infinity, one too small as zero.
TEST(JsonValueTests, NumbersKeepTheirTextAndSaturateToInfinity) {
    JsonValue value = JsonValue::Parse("[1e400,-1e400,1e-400," + std::string(400, '9') + ",1.50]");
    std::vector<JsonValue> items(value.Items().begin(), value.Items().end());
    EXPECT_EQ(items[0].GetNumberText(), "1e400");
    EXPECT_EQ(items[0].GetDouble(), INFINITY);
    EXPECT_EQ(items[1].GetDouble(), -INFINITY);
    EXPECT_EQ(items[2].GetDouble(), 0.0);
    EXPECT_EQ(items[3].GetDouble(), INFINITY);
    EXPECT_EQ(items[4].GetNumberText(), "1.50");
    // The 400 nines read as infinity for GetDouble, yet GetInt64 still refuses them.
    ExpectThrow<JsonError>([&] { items[3].GetInt64(); });
}

// A handle keeps its document: values taken out of a parsed request outlive the request's own handle.
TEST(JsonValueTests, HandlesKeepTheirDocumentAndStringsWithEscapesAreUndone) {
    std::optional<JsonValue> text;
    {
        JsonValue request = JsonValue::Parse(R"({"plain":"abc","escaped":"a\"b\\c\u00e9\ud83d\ude00","n":[1,[2,3],{"k":4}]})");
        // `text` takes its own handle inside the scope and is read only after `request` is
        // destroyed.
        text = request.Find("escaped");
        EXPECT_EQ(request.Find("plain")->GetString(), "abc");
        JsonValue n = *request.Find("n");
        EXPECT_EQ(n.Items().size(), 3u);
        EXPECT_EQ(n.Items()[1].Items()[1].GetInt32(), 3);
        EXPECT_EQ(n.Items()[2].Find("k")->GetInt32(), 4);
        // Indexing past the end of Items throws ArgumentOutOfRangeError.
        ExpectThrow<ArgumentOutOfRangeError>([&] { n.Items()[3]; });
    }
    EXPECT_EQ(text->GetString(), "a\"b\\c\xC3\xA9\xF0\x9F\x98\x80");
    // Values built in code hold copies of what they are made of.
    JsonValue built = JsonValue::FromObject({{"t", *text}, {"list", JsonValue::FromArray({JsonValue::FromInt(-7), JsonValue()})}});
    EXPECT_EQ(built, JsonValue::Parse(R"({"t":"a\"b\\c\u00e9\ud83d\ude00","list":[-7,null]})"));
    // FromString refuses bytes that are not valid UTF-8, throwing ArgumentError.
    ExpectThrow<ArgumentError>([] { JsonValue::FromString("\xFF"); });
}

}  // namespace
}  // namespace ormolite
