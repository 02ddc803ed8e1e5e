/*
 * Drives JsonWriter through its public calls and compares what it writes against literal text. The
 * cases cover the indented and compact layouts, string escaping, Base64 output and double
 * formatting. They also cover the errors thrown for malformed UTF-8, for non-finite numbers and
 * for calls made out of structure. Each test builds a writer, issues start, name, value and end
 * calls in the order the JSON needs, then checks Text() and IsComplete(). The structural cases
 * show that the writer tracks whether a name is waiting for its value and whether a root value is
 * already complete.
 */
#include "core/project/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/project/JsonReader.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Appends into an empty string, so the result is exactly the escaped text with its surrounding
// quotes, and escaping can be tested without any object or array around it.
std::string Quoted(std::string_view text) {
    std::string out;
    JsonWriter::AppendQuoted(out, text);
    return out;
}

// The expected text shows the indented rules: CR LF line ends, two spaces per level and ": " after
// each name. Empty containers stay on one line as [] and {}, and nothing follows the final brace.
TEST(JsonWriterTests, IndentedLayoutIsByteExact) {
    JsonWriter w(JsonLayout::Indented);
    w.StartObject();
    w.PropertyName("format");
    w.String("com.ormolite.project");
    w.PropertyName("version");
    w.Int(7);
    w.PropertyName("size");
    w.StartObject();
    w.PropertyName("width");
    // Written as 72 rather than 72.0, because doubles use the shortest text that reads back to the
    // same value.
    w.Double(72);
    w.EndObject();
    w.PropertyName("layers");
    w.StartArray();
    w.StartObject();
    w.PropertyName("visible");
    w.Bool(true);
    w.EndObject();
    w.Null();
    w.EndArray();
    w.PropertyName("empty");
    w.StartArray();
    w.EndArray();
    w.PropertyName("none");
    w.StartObject();
    w.EndObject();
    w.EndObject();
    EXPECT_TRUE(w.IsComplete());
    const char* expected =
        "{\r\n"
        "  \"format\": \"com.ormolite.project\",\r\n"
        "  \"version\": 7,\r\n"
        "  \"size\": {\r\n"
        "    \"width\": 72\r\n"
        "  },\r\n"
        "  \"layers\": [\r\n"
        "    {\r\n"
        "      \"visible\": true\r\n"
        "    },\r\n"
        "    null\r\n"
        "  ],\r\n"
        "  \"empty\": [],\r\n"
        "  \"none\": {}\r\n"
        "}";
    EXPECT_EQ(w.Text(), expected);
}

TEST(JsonWriterTests, CompactLayoutHasNoWhiteSpace) {
    JsonWriter w;
    w.StartObject();
    w.PropertyName(JsonEncodedName("jsonrpc"));
    w.String("2.0");
    w.PropertyName("id");
    // The largest uint64 value is written out in full, with no sign and no exponent.
    w.UInt(18446744073709551615ull);
    w.PropertyName("result");
    w.StartArray();
    w.Int(-3);
    w.Double(0.5);
    w.StartArray();
    w.EndArray();
    w.EndArray();
    w.EndObject();
    EXPECT_EQ(w.Text(), R"({"jsonrpc":"2.0","id":18446744073709551615,"result":[-3,0.5,[]]})");
    // Take hands over the text and resets the writer: Text() is empty, IsComplete() is false, and
    // a new root value may be written.
    std::string taken = w.Take();
    EXPECT_TRUE(w.Text().empty());
    EXPECT_FALSE(w.IsComplete());
    w.Bool(false);  // a fresh root after Take
    EXPECT_EQ(w.Text(), "false");
}

TEST(JsonWriterTests, EscapesTheSpecifiedCharacters) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain Text 123 ,.:;!?#$%()*-/=@[]^_{|}~", "\"plain Text 123 ,.:;!?#$%()*-/=@[]^_{|}~\""},
        {"\"", R"("\u0022")"},
        {"&'+<>`", R"("\u0026\u0027\u002B\u003C\u003E\u0060")"},
        {"\\", R"("\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1F\x7F", 3), R"("\u0001\u001F\u007F")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\xC3\xA9", R"("\u00E9")"},                      // é
        {"\xEB\xA0\x88\xEC\x9D\xB4\xEC\x96\xB4", R"("\uB808\uC774\uC5B4")"},  // 레이어
        {"\xEF\xBF\xBF", R"("\uFFFF")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},        // U+1F600
        {"\xF4\x8F\xBF\xBF", R"("\uDBFF\uDFFF")"},        // U+10FFFF
        {"", "\"\""},
    };
    // Streaming c.written onto the failure names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.written) << c.written;
    // Member names follow the same rules.
    EXPECT_EQ(JsonEncodedName("a<b").Quoted(), R"("a\u003Cb")");
}

// Bytes written as Base64 straight into the output read exactly as their Base64 text written as a
// string, escapes of "+" included, at every length around a group of three and past a piece.
TEST(JsonWriterTests, Base64BytesAreTheStringOfTheirText) {
    // Lengths 0 to 4 cover every remainder modulo 3, which is what decides the padding. 12288 is a
    // multiple of 3 and 12287 is not, and 40001 leaves a remainder of 2.
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(12287), size_t(12288), size_t(40001)}) {
        std::vector<uint8_t> bytes(length);
        // Each index divisible by 3 begins a three-byte Base64 group. The top six bits of 0xFB are
        // 62, so every group's first character is '+'; the other bytes vary as i*37 truncated to a
        // byte.
        for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i % 3 == 0 ? 0xFB : i * 37);  // 0xFB starts a "+"
        JsonWriter direct, text;
        // Both writers get the same array prefix, so the Base64 value is checked as an element
        // after a comma and not only as a root.
        for (JsonWriter* w : {&direct, &text}) {
            w->StartArray();
            w->Int(1);
        }
        direct.Base64(bytes);
        text.String(Base64Encode(bytes));
        for (JsonWriter* w : {&direct, &text}) w->EndArray();
        EXPECT_EQ(direct.Text(), text.Text()) << length;
        EXPECT_TRUE(direct.IsComplete());
    }
    JsonWriter root;
    root.Base64(std::vector<uint8_t>{0xFB, 0xEF});
    // Worked example: FB EF is 11111011 11101111, grouped as 111110 111110 1111(00), which gives
    // indices 62, 62, 60 and the text "++8=". Each '+' is then escaped.
    EXPECT_EQ(root.Text(), "\"\\u002B\\u002B8=\"");
    EXPECT_TRUE(root.IsComplete());
}

TEST(JsonWriterTests, RefusesTextThatIsNotValidUtf8) {
    const std::string cases[] = {
        "\x80",              // stray continuation byte
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong slash
        "\xED\xA0\x80",      // encoded surrogate half U+D800
        "\xED\xBF\xBF",      // encoded surrogate half U+DFFF
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE2\x82",          // cut short
        "ab\xFF",
    };
    for (const auto& text : cases) {
        JsonWriter w;
        // The array is opened first, so the check that the output is still "[" shows that a
        // refused value leaves neither partial text nor a comma.
        w.StartArray();
        ExpectThrow<ArgumentError>([&] { w.String(text); });
        ExpectThrow<ArgumentError>([&] { JsonEncodedName{text}; });
        // A refused value leaves the output untouched.
        EXPECT_EQ(w.Text(), "[");
    }
}

// -0.0 keeps its sign as "-0", 1e21 switches to exponent form with an explicit plus, and
// 123456789012 stays in plain digits.
TEST(JsonWriterTests, DoublesAreShortestRoundTripText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {72, "72"}, {0.1, "0.1"}, {-1.5, "-1.5"}, {1e21, "1e+21"}, {-0.0, "-0"},
        {0.30000000000000004, "0.30000000000000004"}, {123456789012, "123456789012"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        w.Double(c.value);
        EXPECT_EQ(w.Text(), c.text);
    }
    // Every written double reads back bit for bit.
    const double values[] = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -0.0, 1.0 / 3, 0.1 + 0.2, 1e-7, 255};
    for (double v : values) {
        JsonWriter w;
        w.Double(v);
        JsonReader r(w.Text());
        ASSERT_TRUE(r.Read());
        double back = r.GetDouble();
        // memcmp is used rather than ==, because == treats -0.0 and 0.0 as equal and would miss a
        // lost sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << w.Text();
    }
}

// The refusal comes before anything is written, so the output stays empty.
TEST(JsonWriterTests, RefusesNonFiniteDoubles) {
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        JsonWriter w;
        ExpectThrow<ArgumentError>([&] { w.Double(v); });
        EXPECT_EQ(w.Text(), "");
    }
}

TEST(JsonWriterTests, RefusesCallsOutOfStructure) {
    {
        JsonWriter w;
        w.StartObject();
        ExpectThrow<InvalidOperationError>([&] { w.Int(1); });  // value without a name
    }
    {
        JsonWriter w;
        w.StartArray();
        // Inside an array, both a property name and EndObject are refused.
        ExpectThrow<InvalidOperationError>([&] { w.PropertyName("a"); });
        ExpectThrow<InvalidOperationError>([&] { w.EndObject(); });
    }
    {
        JsonWriter w;
        w.StartObject();
        w.PropertyName("a");
        // While a name waits for its value, neither closing the object nor starting a second name
        // is allowed.
        ExpectThrow<InvalidOperationError>([&] { w.EndObject(); });  // name without a value
        ExpectThrow<InvalidOperationError>([&] { w.PropertyName("b"); });
    }
    {
        JsonWriter w;
        w.Int(1);
        // Once a root value is complete, both a further value and a closing call are refused.
        ExpectThrow<InvalidOperationError>([&] { w.Int(2); });  // second root
        ExpectThrow<InvalidOperationError>([&] { w.EndArray(); });
    }
}

TEST(JsonWriterTests, WritesParsedValuesBack) {
    const char* text = R"({"a":[1,-0,2.50,1E+3,"x\u00e9"],"b":{"c":null,"d":true},"a":false})";
    JsonWriter w;
    w.Value(JsonValue::Parse(text));
    // Numbers keep their source text, duplicates and member order survive, text is re-escaped.
    EXPECT_EQ(w.Text(), R"({"a":[1,-0,2.50,1E+3,"x\u00E9"],"b":{"c":null,"d":true},"a":false})");
}

}  // namespace
}  // namespace ormolite
