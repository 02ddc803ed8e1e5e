/*
 * Tests the ToolArguments reader that tools use on a request's JSON. Each test parses one JSON
 * text into an Args fixture, calls accessors by member name, and compares either the value or the
 * exact refusal that RefusalOf captures. Across the accessors, null is treated as absent, number
 * text is accepted like numbers, non-finite values are refused, and integers round half to even
 * and saturate. The static helpers ParseColour, Hex and Unescape are checked directly, without a
 * request.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/project/JsonReader.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Arguments parsed from one JSON text; the parsed value lives as long as the fixture.
struct Args {
    // value is declared before reader, so it is built first and reader gets the address of this
    // object's own parsed value.
    explicit Args(const std::string& json) : value(JsonValue::Parse(json)), reader(&value) {}
    JsonValue value;
    ToolArguments reader;
};

using testing::RefusalOf;

TEST(ToolArgumentsTest, NullIsExactlyLikeMissing) {
    // An explicit null must behave like a missing member everywhere. Has and Get see nothing, the
    // required forms refuse, and the optional forms give nothing.
    Args a(R"({"v": null})");
    EXPECT_FALSE(a.reader.Has("v"));
    EXPECT_FALSE(a.reader.Get("v"));
    EXPECT_EQ(RefusalOf([&] { a.reader.Required("v"); }), "'v' is required.");
    EXPECT_EQ(RefusalOf([&] { a.reader.RequiredNumber("v"); }), "'v' is required.");
    EXPECT_FALSE(a.reader.Colour("v"));
    EXPECT_FALSE(a.reader.Number("v"));
    EXPECT_FALSE(a.reader.Strings("v"));
    EXPECT_FALSE(a.reader.Position("v"));
}

TEST(ToolArgumentsTest, StringAndRequiredForms) {
    // Scalars of every JSON type give their text, and a number keeps its text as sent, so 1.50 is
    // not shortened to 1.5.
    Args a(R"({"s": "text", "n": 1.50, "i": 12, "t": true, "f": false, "e": "", "o": {}, "a": [1]})");
    EXPECT_EQ(a.reader.String("s"), "text");
    EXPECT_EQ(a.reader.String("n"), "1.50");  // the number's text as sent
    EXPECT_EQ(a.reader.Required("i"), "12");
    EXPECT_EQ(a.reader.String("t"), "true");
    EXPECT_EQ(a.reader.String("f"), "false");
    EXPECT_FALSE(a.reader.String("o"));
    EXPECT_FALSE(a.reader.String("a"));
    // Required refuses an empty string, an object and an array with the same sentence it uses for
    // a missing member.
    for (const char* name : {"e", "o", "a", "missing"})
        EXPECT_EQ(RefusalOf([&] { a.reader.Required(name); }), std::string("'") + name + "' is required.");
}

// A file path starts at a root: anything else would land wherever the server was started.
TEST(ToolArgumentsTest, PathsStartAtARoot) {
    struct Case {
        const char* Json;
        const char* Refusal;  // empty: taken as given
    };
    // An empty Refusal marks a path expected to come back exactly as String gives it. An empty
    // path is passed through, not refused.
    const Case cases[] = {
        {R"("/home/me/a.png")", ""},
        {R"("/")", ""},
        {R"("")", ""},  // nothing to resolve: the tool says what it needs
        {R"("~/x.orml")", "'path' should be a full path; '~/x.orml' is not one."},
        {R"("x.png")", "'path' should be a full path; 'x.png' is not one."},
        {R"("./a/../b.psd")", "'path' should be a full path; './a/../b.psd' is not one."},
        {R"("/a\u0000.png")", "'path' cannot contain a NUL character."},
#ifdef _WIN32
        {R"("C:\\work\\a.png")", ""},
        {R"("\\\\server\\share\\a.png")", ""},
        {R"("C:a.png")", "'path' should be a full path; 'C:a.png' is not one."},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        Args a(std::string(R"({"path": )") + c.Json + "}");
        if (*c.Refusal == '\0') EXPECT_EQ(a.reader.Path("path"), a.reader.String("path"));
        else EXPECT_EQ(RefusalOf([&] { a.reader.Path("path"); }), c.Refusal);
    }
    // With no path member at all, Path gives nothing and refuses nothing.
    EXPECT_EQ(Args("{}").reader.Path("path"), std::nullopt);
}

TEST(ToolArgumentsTest, NumbersAcceptJsonNumbersAndNumberText) {
    struct Case {
        const char* json;
        double expected;
    };
    // Number text is trimmed of whitespace and may carry a leading '+', start or end with '.', or
    // use an upper-case exponent. The unquoted 1e-400 underflows to 0 while parsing.
    const Case cases[] = {
        {R"(" 1e3 ")", 1000},  {"2.5", 2.5},         {R"("-0.25")", -0.25}, {R"("+4")", 4},
        {R"(".5")", 0.5},      {R"("\t7.\n")", 7},   {"1e-400", 0},         {R"("1E2")", 100},
        {"-12", -12},
    };
    for (const Case& c : cases) {
        Args a(std::string(R"({"v": )") + c.json + "}");
        EXPECT_EQ(a.reader.Number("v"), c.expected) << c.json;
    }
}

TEST(ToolArgumentsTest, NumbersRefuseTextThatIsNotANumberAndEveryNonFiniteValue) {
    // NaN and the infinities would otherwise reach integer conversions and geometry; no tool can use them.
    // (A JSON number past a double's range never gets this far: the request fails to parse.)
    const char* cases[] = {R"("12px")", "true", R"("")",         R"("1,000")",  R"("0x10")",      R"("NaN")",
                           R"("nan")",  R"("Infinity")", R"("-INFINITY")", R"("1e400")", R"("-1e400")", R"("inf")",
                           "[1]",       "{}",         R"("1e")",     R"(".")"};
    for (const char* json : cases) {
        Args a(std::string(R"({"v": )") + json + "}");
        EXPECT_EQ(RefusalOf([&] { a.reader.Number("v"); }), "'v' should be a number.") << json;
        EXPECT_EQ(RefusalOf([&] { a.reader.Int("v"); }), "'v' should be a number.") << json;
        EXPECT_EQ(RefusalOf([&] { a.reader.RequiredNumber("v"); }), "'v' should be a number.") << json;
    }
}

TEST(ToolArgumentsTest, IntRoundsHalvesToEvenAndSaturates) {
    struct Case {
        const char* json;
        int32_t expected;
    };
    // Worked cases: 2.5 gives 2, -2.5 gives -2 and 3.5 gives 4, each going to the even neighbour.
    // 1e12 and -1e300 saturate at the int32_t limits, and 2147483647.4 rounds down to INT32_MAX.
    const Case cases[] = {{"2.5", 2},           {"-2.5", -2},         {"3.5", 4},
                          {R"("0.5")", 0},      {"1e12", INT32_MAX},  {"-1e300", INT32_MIN},
                          {"2147483647.4", INT32_MAX}, {R"("1e300")", INT32_MAX}};
    for (const Case& c : cases) {
        Args a(std::string(R"({"v": )") + c.json + "}");
        EXPECT_EQ(a.reader.Int("v"), c.expected) << c.json;
    }
}

TEST(ToolArgumentsTest, BoolAcceptsLiteralsAndTheirText) {
    // Text literals are trimmed and matched without regard to case. The number 1, the word "yes"
    // and an array are all refused.
    Args a(R"({"a": " TRUE ", "b": "false ", "c": true, "d": 1, "e": "yes", "f": []})");
    EXPECT_EQ(a.reader.Bool("a"), true);
    EXPECT_EQ(a.reader.Bool("b"), false);
    EXPECT_EQ(a.reader.Bool("c"), true);
    for (const char* name : {"d", "e", "f"})
        EXPECT_EQ(RefusalOf([&] { a.reader.Bool(name); }), std::string("'") + name + "' should be true or false.");
}

TEST(ToolArgumentsTest, StringsTakeListsAndSingleStrings) {
    // A single string becomes a one-item list. Other list items become their compact JSON text, so
    // [1, "x"] turns into [1,"x"] and null turns into "null".
    Args a(R"({"one": "a", "list": ["a", 5, true, null, [1, "x"]], "num": 5, "obj": {}})");
    EXPECT_EQ(a.reader.Strings("one"), std::vector<std::string>{"a"});
    EXPECT_EQ(a.reader.Strings("list"), (std::vector<std::string>{"a", "5", "true", "null", "[1,\"x\"]"}));
    EXPECT_EQ(RefusalOf([&] { a.reader.Strings("num"); }), "'num' should be a list of strings.");
    EXPECT_EQ(RefusalOf([&] { a.reader.Strings("obj"); }), "'obj' should be a list of strings.");
}

TEST(ToolArgumentsTest, ObjectGivesANestedReaderOrNothing) {
    Args a(R"({"o": {"x": 3}, "s": "x"})");
    // Object gives a reader over the nested object. A member that is not an object, such as a
    // string, gives nothing.
    auto inner = a.reader.Object("o");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Number("x"), 3);
    EXPECT_FALSE(a.reader.Object("s"));
}

TEST(ToolArgumentsTest, PositionForms) {
    // A position is either an [x, y] array or an {x, y} object whose members may be number text. A
    // one-item array and the text "10,20" both fit neither form.
    Args a(R"({"arr": [10, 20], "obj": {"x": "3", "y": 4.5}, "short": [10], "text": "10,20",
               "noy": {"x": 1}, "nany": {"x": 1, "y": "NaN"}, "mixed": [1, "2"]})");
    EXPECT_EQ(a.reader.Position("arr"), (Point{10, 20}));
    EXPECT_EQ(a.reader.Position("obj"), (Point{3, 4.5}));
    const std::string shape = "should be {\"x\": \u2026, \"y\": \u2026}.";
    EXPECT_EQ(RefusalOf([&] { a.reader.Position("short"); }), "'short' " + shape);
    EXPECT_EQ(RefusalOf([&] { a.reader.Position("text"); }), "'text' " + shape);
    // In the object form, x and y are read like ordinary members, so the refusal names 'y' itself.
    EXPECT_EQ(RefusalOf([&] { a.reader.Position("noy"); }), "'y' is required.");
    EXPECT_EQ(RefusalOf([&] { a.reader.Position("nany"); }), "'y' should be a number.");
    // A non-number inside the array form is a misuse of the request's values, not a tool refusal.
    ExpectThrow<JsonError>([&] { a.reader.Position("mixed"); });
}

TEST(ToolArgumentsTest, ColourForms) {
    // Colour text is trimmed, may omit '#', and named colours match regardless of case.
    Args a(R"({"short": " #F30 ", "long": "ff330080", "name": "Transparent", "grey": "GREY",
               "bad": "#FF33", "arr": [255, 128, 0, 0.5], "arr3": [300, -5, 1e300], "num": 5, "two": [1, 2]})");
    EXPECT_EQ(a.reader.Colour("short"), (Rgba{255, 51, 0, 255}));
    EXPECT_EQ(a.reader.Colour("long"), (Rgba{255, 51, 0, 128}));
    EXPECT_EQ(a.reader.Colour("name"), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(a.reader.Colour("grey"), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(a.reader.Colour("arr"), (Rgba{255, 128, 0, 0}));  // items are 0-255 values, not fractions
    EXPECT_EQ(a.reader.Colour("arr3"), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(RefusalOf([&] { a.reader.Colour("bad"); }), "'bad' is not a colour: #FF33.");
    EXPECT_EQ(RefusalOf([&] { a.reader.Colour("num"); }), "'num' should be a colour such as \"#FF3300\".");
    EXPECT_EQ(RefusalOf([&] { a.reader.Colour("two"); }), "'two' should be a colour such as \"#FF3300\".");
}

TEST(ToolArgumentsTest, ParseColourSyntax) {
    struct Case {
        const char* text;
        std::optional<Rgba> expected;
    };
    // "#aBcDeF" reads pair by pair, case-insensitively: ab gives 171, cd gives 205 and ef gives
    // 239. Four hex digits, a lone '#', a doubled '#' and names outside the known set all give
    // nothing.
    const Case cases[] = {
        {"black", Rgba{0, 0, 0, 255}},        {"WHITE", Rgba{255, 255, 255, 255}}, {"red", Rgba{255, 0, 0, 255}},
        {"green", Rgba{0, 128, 0, 255}},      {"blue", Rgba{0, 0, 255, 255}},      {"yellow", Rgba{255, 255, 0, 255}},
        {"gray", Rgba{128, 128, 128, 255}},   {"none", Rgba{0, 0, 0, 0}},          {"f30", Rgba{255, 51, 0, 255}},
        {"#aBcDeF", Rgba{171, 205, 239, 255}}, {"#", std::nullopt},                {"#FF33", std::nullopt},
        {"rgb(1,2,3)", std::nullopt},         {"orange", std::nullopt},            {"#GG0000", std::nullopt},
        {"##f30", std::nullopt},              {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolArguments::ParseColour(c.text), c.expected) << c.text;
}

TEST(ToolArgumentsTest, HexAndUnescape) {
    // An alpha of 255 gives six digits. Any other alpha is appended as a fourth pair, with 128
    // shown as 80.
    EXPECT_EQ(ToolArguments::Hex({255, 51, 0, 255}), "#FF3300");
    EXPECT_EQ(ToolArguments::Hex({255, 51, 0, 128}), "#FF330080");
    EXPECT_EQ(ToolArguments::Unescape("a\\nb"), "a\nb");
    EXPECT_EQ(ToolArguments::Unescape("a\\\\n"), "a\\n");
    EXPECT_EQ(ToolArguments::Unescape("a\\t"), "a\\t");
    EXPECT_EQ(ToolArguments::Unescape("end\\"), "end\\");
}

TEST(ToolArgumentsTest, AnythingButAnObjectGivesAnEmptyReader) {
    // Arrays, strings, numbers and null all give a reader that is empty and has no members. A null
    // pointer gives a reader that reads nothing.
    for (const char* json : {R"(["a"])", R"("text")", "5", "null"}) {
        JsonValue value = JsonValue::Parse(json);
        ToolArguments reader(&value);
        EXPECT_TRUE(reader.IsEmpty()) << json;
        EXPECT_FALSE(reader.Has("0")) << json;
    }
    ToolArguments none(nullptr);
    EXPECT_FALSE(none.String("x"));
}

TEST(ToolArgumentsTest, TheLastOfTwoMembersCounts) {
    // When the same member is sent twice, the later value is the one read.
    Args a(R"({"v": 1, "v": 2})");
    EXPECT_EQ(a.reader.Int("v"), 2);
}

}  // namespace
}  // namespace ormolite
