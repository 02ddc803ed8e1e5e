/*
 * Tests the streaming JSON token reader. It covers the non-strict inputs refused when a reader is
 * constructed, the nesting cap, the range checks of the typed getters, and how Read, Skip,
 * CurrentDepth and ReadValue move through tokens. It also covers the JsonValue tree's member
 * order, duplicate names and number text. Constructing a reader validates the whole text, since
 * the refusal cases throw from the constructor alone. Read then advances one token at a time,
 * starting from TokenType None.
 */
#include "core/project/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Builds `depth` levels of nesting, with an empty innermost level so that every depth is valid
// JSON. Example: Nested(2,'{','}') adds {"a": at i=0 and { at i=1, then two closers, giving
// {"a":{}}.
std::string Nested(int depth, char open, char close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open == '{' ? (i + 1 < depth ? "{\"a\":" : "{") : "[";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonReaderTests, RefusesWhatIsNotStrictJson) {
    const std::string cases[] = {
        "",
        "   ",
        "{\"a\": 1,}",                  // trailing comma in an object
        "[1, 2,]",                      // trailing comma in an array
        "{\"a\": 1} // note",           // comment after the value
        "{/* note */ \"a\": 1}",        // comment inside
        "{'a': 1}",                     // single quotes
        "{a: 1}",                       // bare name
        "[NaN]", "[Infinity]", "[-Infinity]",
        "[01]", "[+1]", "[.5]", "[1.]", "[1e]", "[0x10]",
        "{\"a\": 1} {\"b\": 2}",        // two roots
        "[1] x",                        // garbage after the root
        "[\"\xC3\"]",                   // cut UTF-8
        "[\"\xED\xA0\x80\"]",           // encoded surrogate half
        "[\"\\uD800\"]",                // unpaired surrogate escape
        "[\"\\x41\"]",                  // no such escape
        "[\"a\nb\"]",                   // raw control character
        "\xFF\xFE[\x00]",               // UTF-16 byte-order mark
        "[1e400]",                      // beyond the double range
        "[true",
        "{\"a\"}",
    };
    // Each case must throw from the constructor, before any Read, with a non-empty message.
    for (const auto& text : cases) {
        auto error = ExpectThrow<JsonError>([&] { JsonReader reader(text); });
        EXPECT_FALSE(error.Message().empty());
    }
}

TEST(JsonReaderTests, AcceptsAUtf8ByteOrderMarkAndAnyEscape) {
    JsonReader reader("\xEF\xBB\xBF[\"\\u0022\\uAC00\\ud83d\\ude00\\n\\/\\\\ \xEB\xA0\x88\"]");
    ASSERT_TRUE(reader.Read());
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetString(), "\"\xEA\xB0\x80\xF0\x9F\x98\x80\n/\\ \xEB\xA0\x88");
}

TEST(JsonReaderTests, CapsNestingDepth) {
    for (char open : {'[', '{'}) {
        char close = open == '[' ? ']' : '}';
        // The default cap is 64 levels: 64 passes, and 65 fails with a message naming 64. A second
        // argument sets the cap, so with 3, three levels pass and four fail.
        EXPECT_NO_THROW(JsonReader(Nested(64, open, close)));
        auto error = ExpectThrow<JsonError>([&] { JsonReader reader(Nested(65, open, close)); });
        EXPECT_NE(error.Message().find("64"), std::string::npos) << error.Message();
        EXPECT_NO_THROW(JsonReader(Nested(3, open, close), 3));
        ExpectThrow<JsonError>([&] { JsonReader reader(Nested(4, open, close), 3); });
    }
    // Far deeper input fails the same way, without exhausting the stack.
    ExpectThrow<JsonError>([&] { JsonReader reader(std::string(1'000'000, '[')); });
}

TEST(JsonReaderTests, IntegersAreStrict) {
    struct Case {
        const char* json;
        bool isInt32;
        int32_t value;
    };
    const Case cases[] = {
        {"800", true, 800},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"-0", true, 0},
        {"800.0", false, 0},
        {"8e2", false, 0},
        {"8E+2", false, 0},
        {"\"800\"", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"true", false, 0},
        {"null", false, 0},
    };
    for (const auto& c : cases) {
        // With a bare scalar as the root, one Read lands on the value itself.
        JsonReader reader(c.json);
        reader.Read();
        if (c.isInt32) {
            EXPECT_EQ(reader.GetInt32(), c.value) << c.json;
        } else {
            // A value that is not an int32 throws rather than being converted. This covers
            // decimals and exponents even when the value is integral, quoted numbers, values out
            // of range, and non-numbers.
            ExpectThrow<JsonError>([&] { reader.GetInt32(); });
        }
    }
    // The first Read gives StartArray and the second the first number. Each getter checks its own
    // range: -1 fits Int64 but no unsigned type, 4294967296 is one past UInt32, the fourth value
    // fits UInt64 but not Int64, and the last is INT64_MIN.
    JsonReader big("[4294967295, -1, 4294967296, 18446744073709551615, -9223372036854775808]");
    big.Read();
    big.Read();
    EXPECT_EQ(big.GetUInt32(), 4294967295u);
    big.Read();
    ExpectThrow<JsonError>([&] { big.GetUInt32(); });
    ExpectThrow<JsonError>([&] { big.GetUInt64(); });
    // A failed getter leaves the reader on the same token, so another getter on it still succeeds.
    EXPECT_EQ(big.GetInt64(), -1);
    big.Read();
    ExpectThrow<JsonError>([&] { big.GetUInt32(); });
    big.Read();
    EXPECT_EQ(big.GetUInt64(), 18446744073709551615ull);
    ExpectThrow<JsonError>([&] { big.GetInt64(); });
    big.Read();
    EXPECT_EQ(big.GetInt64(), INT64_MIN);
}

TEST(JsonReaderTests, DoublesAcceptAnyNumberSyntax) {
    struct Case {
        const char* json;
        double value;
    };
    const Case cases[] = {{"800", 800}, {"800.0", 800}, {"8e2", 800}, {"8E+2", 800}, {"0.25", 0.25},
                          {"-1.5e-3", -0.0015}, {"1e-400", 0}, {"123456789012345678901234567890", 1.2345678901234568e29}};
    for (const auto& c : cases) {
        JsonReader reader(c.json);
        reader.Read();
        EXPECT_EQ(reader.GetDouble(), c.value) << c.json;
    }
    JsonReader negativeZero("[-0, -0.0, -1e-400]");
    negativeZero.Read();
    // The loop stops at EndArray. All three values keep their negative sign, including the
    // underflowed -1e-400.
    while (negativeZero.Read() && negativeZero.TokenType() == JsonTokenType::Number)
        EXPECT_TRUE(std::signbit(negativeZero.GetDouble())) << negativeZero.GetNumberText();
    JsonReader text("\"1.5\"");
    text.Read();
    // A quoted number is a string, so GetDouble refuses it.
    ExpectThrow<JsonError>([&] { text.GetDouble(); });
}

TEST(JsonReaderTests, WalksTokensWithDepthsAndSkips) {
    JsonReader reader(R"({"a": {"x": [1, {"y": 2}]}, "b": [true, false, null], "c": "text"})");
    using T = JsonTokenType;
    EXPECT_EQ(reader.TokenType(), T::None);
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.TokenType(), T::StartObject);
    // A start token reports the depth outside it: 0 for the root object, and 1 for the names
    // inside it.
    EXPECT_EQ(reader.CurrentDepth(), 0);
    reader.Read();
    EXPECT_EQ(reader.TokenType(), T::PropertyName);
    EXPECT_EQ(reader.GetString(), "a");
    EXPECT_EQ(reader.CurrentDepth(), 1);
    // Skip from a property name consumes the whole nested value and stops on its closing token, at
    // the name's depth.
    reader.Skip();  // over the whole value of "a"
    EXPECT_EQ(reader.TokenType(), T::EndObject);
    EXPECT_EQ(reader.CurrentDepth(), 1);
    reader.Read();
    EXPECT_EQ(reader.GetString(), "b");
    reader.Read();
    EXPECT_EQ(reader.TokenType(), T::StartArray);
    reader.Read();
    EXPECT_TRUE(reader.GetBool());
    EXPECT_EQ(reader.CurrentDepth(), 2);
    reader.Read();
    EXPECT_FALSE(reader.GetBool());
    reader.Read();
    EXPECT_EQ(reader.TokenType(), T::Null);
    // Getters throw when the current token is of another type.
    ExpectThrow<JsonError>([&] { reader.GetBool(); });
    ExpectThrow<JsonError>([&] { reader.GetString(); });
    reader.Read();
    EXPECT_EQ(reader.TokenType(), T::EndArray);
    reader.Read();
    reader.Skip();  // on a name with a plain value: moves onto the value
    EXPECT_EQ(reader.TokenType(), T::String);
    EXPECT_EQ(reader.GetString(), "text");
    reader.Skip();  // on a plain value: stays
    EXPECT_EQ(reader.GetString(), "text");
    reader.Read();
    EXPECT_EQ(reader.TokenType(), T::EndObject);
    EXPECT_EQ(reader.CurrentDepth(), 0);
    // After the root closes, Read returns false and the token becomes None. Further Reads stay
    // there, and getters report the end of the input.
    EXPECT_FALSE(reader.Read());
    EXPECT_EQ(reader.TokenType(), T::None);
    EXPECT_FALSE(reader.Read());
    auto error = ExpectThrow<JsonError>([&] { reader.GetInt32(); });
    EXPECT_EQ(error.Message(), "Expected a number, found the end of the input.");
}

TEST(JsonReaderTests, ValueTreeKeepsOrderAndMatchesNamesExactly) {
    JsonValue value = JsonValue::Parse(R"({"Name": 1, "name": 2, "list": [1, "two", null, {}], "name": 3})");
    ASSERT_TRUE(value.IsObject());
    // All four members are kept, duplicates included, while Find returns the last member with a
    // given name.
    EXPECT_EQ(value.Members().size(), 4u);
    EXPECT_EQ(value.Find("Name")->GetInt32(), 1);
    EXPECT_EQ(value.Find("name")->GetInt32(), 3);  // the last of duplicates
    EXPECT_FALSE(value.Find("NAME"));
    const auto& list = value.Find("list")->Items();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].GetString(), "two");
    EXPECT_TRUE(list[2].IsNull());
    EXPECT_TRUE(list[3].Members().empty());
    ExpectThrow<JsonError>([&] { list[1].GetInt32(); });
    ExpectThrow<JsonError>([&] { value.Items(); });
    // Equality ignores whitespace but compares number text, so 1.0 differs from 1.
    EXPECT_EQ(JsonValue::Parse("[1, {\"a\": null}]"), JsonValue::Parse("[1,{\"a\":null}]"));
    EXPECT_FALSE(JsonValue::Parse("[1.0]") == JsonValue::Parse("[1]"));
    // FromNumberText applies the same number grammar, but refuses with ArgumentError rather than
    // JsonError.
    ExpectThrow<ArgumentError>([] { JsonValue::FromNumberText("01"); });
    ExpectThrow<ArgumentError>([] { JsonValue::FromNumberText("1e"); });
    EXPECT_EQ(JsonValue::FromNumberText("-0.5E-3").GetDouble(), -0.0005);
}

TEST(JsonReaderTests, ReadValueFromAMemberName) {
    JsonReader reader(R"({"a": [1, 2], "b": 3})");
    reader.Read();
    reader.Read();
    // Called on a property name, ReadValue reads the value that follows and leaves the reader on
    // that value's last token, here EndArray. The next Read therefore reaches "b".
    JsonValue a = reader.ReadValue();
    EXPECT_EQ(a.Items().size(), 2u);
    EXPECT_EQ(reader.TokenType(), JsonTokenType::EndArray);
    reader.Read();
    EXPECT_EQ(reader.GetString(), "b");
}

}  // namespace
}  // namespace ormolite
