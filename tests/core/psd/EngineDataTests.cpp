// Text engine data: the parser's syntax and refusals, number formatting, escaping and the writer's exact bytes.
#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/psd/EngineData.h"
#include "core/psd/PsdFormat.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

using testing::Ascii;
using testing::Hex;

EngineValue Parsed(std::string_view text) { return EngineData::ParseOrThrow(Ascii(text)); }

// Returns the message of the FormatError that ParseOrThrow throws, and also checks that Parse
// refuses the same bytes with nullopt, so both entry points agree. Input that parses returns
// "parsed", so an unexpected success fails the comparison with a readable value.
std::string Refusal(const std::vector<uint8_t>& bytes) {
    try {
        EngineData::ParseOrThrow(bytes);
    } catch (const FormatError& error) {
        EXPECT_EQ(EngineData::Parse(bytes), std::nullopt);
        return error.Message();
    }
    return "parsed";
}

TEST(EngineDataTests, ValuesOfEverySyntax) {
    // One input covers every value form: numbers with a leading dot, a sign, an exponent or a
    // plus; a string in parentheses; a slash name as a value; both booleans; an empty nested
    // dictionary; and a repeated key /A. The text after the closing >> is not an error. The
    // dictionary has seven entries because the second /A takes the place of the first.
    auto v = Parsed("<< /A 1 /B [ 1 .5 -.25 1e3 +2 ] /C (x) /D /Photoshop /E true /F false /A 2 /G << >> >> junk");
    ASSERT_TRUE(std::holds_alternative<EngineDict>(v));
    EXPECT_EQ(std::get<EngineDict>(v).size(), 7u);
    EXPECT_EQ(std::get<double>(*v.Find("A")), 2.0);  // the later value replaces the earlier
    EXPECT_EQ(std::get<EngineArray>(*v.Find("B")), (EngineArray{1.0, 0.5, -0.25, 1000.0, 2.0}));
    EXPECT_EQ(std::get<std::string>(*v.Find("C")), "x");
    // A name used as a value keeps its leading slash and is stored as a string.
    EXPECT_EQ(std::get<std::string>(*v.Find("D")), "/Photoshop");
    EXPECT_EQ(std::get<bool>(*v.Find("E")), true);
    EXPECT_EQ(std::get<bool>(*v.Find("F")), false);
    EXPECT_TRUE(std::get<EngineDict>(*v.Find("G")).empty());
    // Name values are not keys, so looking up the name without its slash finds nothing.
    EXPECT_EQ(v.Find("Photoshop"), nullptr);

    // Keys and values need no blanks between them where a delimiter ends the token.
    auto tight = Parsed("<</K[1 2]/N/Name/S(t)>>");
    // The ] ending the array and the / starting the next key end each token without blanks.
    EXPECT_EQ(std::get<EngineArray>(*tight.Find("K")).size(), 2u);
    EXPECT_EQ(std::get<std::string>(*tight.Find("N")), "/Name");
}

// A backslash makes the next byte literal, so \n gives 'n'. A leading FE FF means UTF-16
// big-endian, and any other bytes are read as Latin-1, so E9 becomes C3 A9 in UTF-8. In the last
// case the escapes apply before pairing: D5 5C 5C 00 5C 28 becomes D5 5C 00 28, which gives U+D55C
// (ED 95 9C) and then '('.
TEST(EngineDataTests, Strings) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {Ascii("(a\\)b)"), "a)b"},
        {Ascii("(a\\nb)"), "anb"},
        {Hex("28 FE FF 00 48 00 69 29"), "Hi"},
        {Hex("28 FE FF 00 48 00 29"), "H"},  // an odd last byte is ignored
        {Hex("28 48 69 29"), "Hi"},
        {Hex("28 E9 29"), "\xC3\xA9"},  // Latin-1
        {Hex("28 FE FF D5 5C 5C 00 5C 28 29"), "\xED\x95\x9C("},  // escaped bytes inside UTF-16
    };
    for (const auto& c : cases) EXPECT_EQ(std::get<std::string>(EngineData::ParseOrThrow(c.bytes)), c.text);
}

// For example, NestedArrays(2, "1") gives "[[1]]".
std::string NestedArrays(int levels, std::string_view inner) {
    return std::string(static_cast<size_t>(levels), '[') + std::string(inner) + std::string(static_cast<size_t>(levels), ']');
}

TEST(EngineDataTests, Refusals) {
    // Sixty-five levels of empty arrays parse, but the same nesting around one number is refused,
    // so the limit is reached only when a value sits inside the innermost array.
    EXPECT_NO_THROW(EngineData::ParseOrThrow(Ascii(NestedArrays(65, ""))));
    struct Case {
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {Ascii(NestedArrays(65, "1")), "nested too deep"},
        {Ascii(NestedArrays(100000, "")), "nested too deep"},
        {Ascii("<< 1 2 >>"), "a key without a slash"},
        {Ascii("abc"), "unexpected 'abc'"},
        {Ascii(">"), "unexpected ''"},
        {Ascii("1.2.3"), "unexpected '1.2.3'"},
        {{}, "ended early"},
        {Ascii("  \t\r\n"), "ended early"},
        {Ascii("<< /A 1"), "ran past the end"},
        {Ascii("[ 1 2"), "ran past the end"},
        {Ascii("(abc"), "ran past the end"},
        {Ascii("(abc\\"), "ran past the end"},
        {Ascii("<< /A >>"), "unexpected ''"},
    };
    // The failure message shows at most the first 20 input bytes, so the 100000-level case prints
    // only a short prefix.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.bytes), c.reason) << std::string(c.bytes.begin(), c.bytes.begin() + std::min<size_t>(c.bytes.size(), 20));
}

// Real rounds to five decimals, as in 12.3456789 giving 12.34568. It drops the leading zero below
// one (.25, -.25) and writes whole numbers with ".0". Zero, negative zero and negatives that round
// to zero all print "0.0" with no sign. Both 0.000015 and 0.000025 print ".00002".
TEST(EngineDataTests, RealNumbers) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.000004, "0.0"}, {1.999996, "2.0"},  {-1.5, "-1.5"},      {0.25, ".25"},     {0.5, ".5"},
        {-0.25, "-.25"},   {0, "0.0"},         {-0.0, "0.0"},       {72, "72.0"},      {12.3456789, "12.34568"},
        {-0.000001, "0.0"}, {0.000015, ".00002"}, {0.000025, ".00002"}, {1200, "1200.0"}, {1.2, "1.2"},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineData::Real(c.value), c.text) << c.value;
}

// Utf16 writes "(", the FE FF mark and each character as two big-endian bytes. The '(' inside the
// text is written as 00 5C 28, so the backslash goes between the high byte and the escaped low
// byte.
TEST(EngineDataTests, WriterEscapesAndEncodes) {
    EngineDataWriter out;
    out.Utf16("a(b");
    EXPECT_EQ(out.Bytes(), Hex("28 FE FF 00 61 00 5C 28 00 62 29"));
    EngineDataWriter ascii;
    // Ascii writes one '?' for each non-ASCII character, whether its UTF-8 form has two bytes (é)
    // or three (U+D55C).
    ascii.Ascii("caf\xC3\xA9 \xED\x95\x9C");
    EXPECT_EQ(ascii.Bytes(), Ascii("caf? ?"));
}

TEST(EngineDataTests, WrittenEngineDataParsesAndCountsTheFinalReturn) {
    LayerText text;
    text.Text = "Hello";
    text.Font = "Arial";
    text.Size = 24;
    text.Align = TextAlign::Center;
    text.Tracking = 12.5;
    LayerText bold = text;
    bold.Weight = 700;
    bold.Font = "Arial Bold";
    bold.Red = 0.5;
    auto fontOf = [](const LayerText& style) { return style.Font + "-PS"; };
    // The style runs 2 and 4 add up to 6: the five letters plus the final carriage return. The
    // paragraph run is written as the single length 6.
    auto bytes = EngineData::Write(text, "Hello\r", {{text, 2}, {bold, 4}}, fontOf);
    // No line breaks anywhere.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 0);
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_NE(written.find(" >> ] /RunLengthArray [ 6 ] /IsJoinable 1 >>"), std::string::npos);
    EXPECT_NE(written.find("] /RunLengthArray [ 2 4 ] /IsJoinable 2 >>"), std::string::npos);
    EXPECT_NE(written.find("/Justification 2 /FirstLineIndent"), std::string::npos);
    EXPECT_NE(written.find("/AutoLeading 1.2 /LeadingType 1 "), std::string::npos);
    // This is the bold run. Font 1 is its entry in the font set, and Leading 28.8 is the size 24
    // times the auto leading 1.2 shown above.
    EXPECT_NE(written.find("/Font 1 /FontSize 24.0 /FauxBold true /FauxItalic false /AutoLeading false /Leading 28.8 "),
              std::string::npos);
    EXPECT_NE(written.find("/Tracking 12 /AutoKerning"), std::string::npos);  // 12.5 to even
    // The fill colour lists 1.0 first, then red .5, then the other two zeros.
    EXPECT_NE(written.find("/Values [ 1.0 .5 0.0 0.0 ]"), std::string::npos);
    // The document ends with " >>" and nothing after it.
    EXPECT_EQ(written.rfind(" >>"), written.size() - 3);

    auto parsed = EngineData::ParseOrThrow(bytes);
    const auto* editor = parsed.Find("EngineDict")->Find("Editor");
    EXPECT_EQ(std::get<std::string>(*editor->Find("Text")), "Hello\r");
    const auto& fonts = std::get<EngineArray>(*parsed.Find("ResourceDict")->Find("FontSet"));
    // The font set lists the names returned by fontOf in the order the runs use them, then
    // AdobeInvisFont.
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(std::get<std::string>(*fonts[0].Find("Name")), "Arial-PS");
    EXPECT_EQ(std::get<std::string>(*fonts[1].Find("Name")), "Arial Bold-PS");
    EXPECT_EQ(std::get<std::string>(*fonts[2].Find("Name")), "AdobeInvisFont");
    EXPECT_EQ(*parsed.Find("DocumentResources"), *parsed.Find("ResourceDict"));

    // A text of five characters and one style counts its final carriage return in both arrays.
    auto one = EngineData::Write(text, "Hello\r", {{text, 6}}, fontOf);
    const std::string single(one.begin(), one.end());
    EXPECT_NE(single.find("/RunLengthArray [ 6 ] /IsJoinable 1"), std::string::npos);
    EXPECT_NE(single.find("/RunLengthArray [ 6 ] /IsJoinable 2"), std::string::npos);
}

TEST(EngineDataTests, ResourcesAreByteExact) {
    EngineDataWriter out;
    EngineData::WriteResources(out, {"F"});
    const std::string text(out.Bytes().begin(), out.Bytes().end());
    // The explicit length of 20 keeps the embedded NUL bytes. Without it the string would be built
    // only up to the first NUL. This is the UTF-16 text "Normal RGB", ten characters of two bytes
    // each.
    const std::string normal = "(\xFE\xFF" + std::string("\0N\0o\0r\0m\0a\0l\0 \0R\0G\0B", 20) + ")";
    const std::string expected =
        "<< /KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 /ParagraphSheetSet [ << "
        "/Name " + normal + " /DefaultStyleSheet 0 /Properties << /Justification 0 /FirstLineIndent 0.0 /StartIndent "
        "0.0 /EndIndent 0.0 /SpaceBefore 0.0 /SpaceAfter 0.0 /AutoHyphenate true /HyphenatedWordSize 6 /PreHyphen 2 "
        "/PostHyphen 2 /ConsecutiveHyphens 8 /Zone 36.0 /WordSpacing [ .8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] "
        "/GlyphSpacing [ 1.0 1.0 1.0 ] /AutoLeading 1.2 /LeadingType 0 /Hanging false /Burasagari false /KinsokuOrder "
        "0 /EveryLineComposer false >> >> ] /StyleSheetSet [ << /Name " + normal + " /StyleSheetData << /Font 0 "
        "/FontSize 12.0 /FauxBold false /FauxItalic false /AutoLeading true /Leading 0.0 /HorizontalScale 1.0 "
        "/VerticalScale 1.0 /Tracking 0 /AutoKerning true /Kerning 0 /BaselineShift 0.0 /FontCaps 0 /FontBaseline 0 "
        "/Underline false /Strikethrough false /Ligatures true /DLigatures false /BaselineDirection 2 /Tsume 0.0 "
        "/StyleRunAlignment 2 /Language 0 /NoBreak false /FillColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> "
        "/StrokeColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> /FillFlag true /StrokeFlag false /FillFirst true "
        "/YUnderline 1 /OutlineWidth 1.0 /CharacterDirection 0 /HindiNumbers false /Kashida 1 /DiacriticPos 2 >> >> ] "
        "/FontSet [ << /Name (\xFE\xFF" + std::string("\0F", 2) + ") /Script 0 /FontType 1 /Synthetic 0 >> << /Name "
        "(\xFE\xFF" + std::string("\0A\0d\0o\0b\0e\0I\0n\0v\0i\0s\0F\0o\0n\0t", 28) + ") /Script 0 /FontType 0 "
        "/Synthetic 0 >> ] /SuperscriptSize .583 /SuperscriptPosition .333 /SubscriptSize .583 /SubscriptPosition "
        ".333 /SmallCapSize .7 >>";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace ormolite
