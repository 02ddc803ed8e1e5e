/*
 * Exercises the ProjectJson helpers and converters: identifier parsing and writing, curve channel
 * arrays, color-range maps, record lists, enum values, and whole-document reading and writing.
 * Local mapping structs supply the static Read/Write pair that the generic converters call for
 * each element. MemberValue leaves a JsonReader positioned on a value inside an object, so each
 * converter is driven mid-document as it would be inside a record. Failures are checked through
 * MessageOf. This separates the converters' own messages from errors raised by the reader itself.
 */
#include "core/project/ProjectJson.h"

#include <gtest/gtest.h>

#include "core/model/HueSaturationSettings.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Small stand-ins for the stored records' own mappings, which live with those records.
struct RangeAdjustmentMapping {
    // The callback returns true once it has consumed a known member's value and false for any
    // other name, which ReadObject then skips. Members that are absent keep their defaults, so
    // {"hue": 10} reads as {10, 0, 0}.
    static RangeAdjustment Read(JsonReader& reader) {
        RangeAdjustment value;
        ProjectJson::ReadObject(reader, [&](std::string_view name) {
            if (name == "hue") value.Hue = ProjectJson::ReadDouble(reader);
            else if (name == "saturation") value.Saturation = ProjectJson::ReadDouble(reader);
            else if (name == "lightness") value.Lightness = ProjectJson::ReadDouble(reader);
            else return false;
            return true;
        });
        return value;
    }
    // All three members are always written, in this fixed order, and the expected text in
    // ColorRangeMaps depends on it.
    static void Write(JsonWriter& writer, const RangeAdjustment& value) {
        writer.StartObject();
        writer.PropertyName("hue");
        writer.Double(value.Hue);
        writer.PropertyName("saturation");
        writer.Double(value.Saturation);
        writer.PropertyName("lightness");
        writer.Double(value.Lightness);
        writer.EndObject();
    }
};
using RangeMapConverter = ColorRangeMapConverter<RangeAdjustment, RangeAdjustmentMapping>;

// Optional members let the tests tell an absent member from a present one, while Count shows a
// plain member defaulting to 0.
struct Named {
    std::optional<std::string> Name;
    int32_t Count = 0;
    std::optional<Guid> Parent;
};
struct NamedMapping {
    static Named Read(JsonReader& reader) {
        Named value;
        ProjectJson::ReadObject(reader, [&](std::string_view name) {
            if (name == "name") value.Name = ProjectJson::ReadText(reader);
            else if (name == "count") value.Count = ProjectJson::ReadInt32(reader);
            else if (name == "parentID") value.Parent = ProjectJson::ReadNullable(reader, UppercaseGuidConverter::Read);
            else return false;
            return true;
        });
        return value;
    }
    static void Write(JsonWriter& writer, const Named& value) {
        // The encoded names are built once and reused by every later write.
        static const JsonEncodedName NameName("name"), CountName("count"), ParentName("parentID");
        writer.StartObject();
        // Empty optionals are omitted rather than written as null; Count is always written, even
        // when 0.
        if (value.Name) {
            writer.PropertyName(NameName);
            writer.String(*value.Name);
        }
        writer.PropertyName(CountName);
        writer.Int(value.Count);
        if (value.Parent) {
            writer.PropertyName(ParentName);
            UppercaseGuidConverter::Write(writer, *value.Parent);
        }
        writer.EndObject();
    }
};

// Positions a reader on the value of the only member of {"v": …}.
struct MemberValue {
    // The three reads consume the start of the object, the property name, and the first token of
    // the value. A converter therefore starts on its value, and the closing brace stays behind so
    // a test can see where the converter stopped.
    explicit MemberValue(const std::string& json) : reader("{\"v\": " + json + "}") {
        reader.Read();
        reader.Read();
        reader.Read();
    }
    JsonReader reader;
};

// Runs the call, expects it to throw JsonError, and returns that error's message for comparison.
std::string MessageOf(const std::function<void()>& call) {
    return ExpectThrow<JsonError>(call).Message();
}

const Guid Sample = *UppercaseGuidConverter::Parse("0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F");

TEST(ProjectJsonTests, IdentifiersAcceptTheDocumentedForms) {
    // Accepted forms include either case, braces or parentheses, no hyphens, and surrounding
    // whitespace. The \\t becomes a JSON tab escape inside the string. The hexadecimal structure
    // form is accepted with or without spaces.
    const char* forms[] = {
        "0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F",
        "0f3c2a1e-7b5d-4c6a-9e8f-1a2b3c4d5e6f",
        "{0f3c2a1e-7b5d-4c6a-9e8f-1a2b3c4d5e6f}",
        "(0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F)",
        "0f3c2a1e7b5d4c6a9e8f1a2b3c4d5e6f",
        "  0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F\\t",
        "{0x0f3c2a1e,0x7b5d,0x4c6a,{0x9e,0x8f,0x1a,0x2b,0x3c,0x4d,0x5e,0x6f}}",
        "{0x0F3C2A1E, 0x7B5D, 0x4C6A, {0x9E, 0x8F, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F}}",
    };
    for (const char* form : forms) {
        MemberValue m(std::string("\"") + form + "\"");
        EXPECT_EQ(UppercaseGuidConverter::Read(m.reader), Sample) << form;
    }
    // In the structure form each field is left-padded to its width, so 0x1 fills the first group
    // as 00000001.
    EXPECT_EQ(*UppercaseGuidConverter::Parse("{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xa,0xb}}"),
              *UppercaseGuidConverter::Parse("00000001-0002-0003-0405-060708090a0b"));

    // Refused inputs include an empty string, JSON null, a short last group, mismatched brackets,
    // a misplaced hyphen, a non-hex digit, seven trailing bytes instead of eight, and a byte above
    // 0xFF. A JSON null also ends as "not a UUID".
    const char* refused[] = {
        "\"\"", "null", "\"0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6\"", "\"{0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F)\"",
        "\"0F3C2A1E-7B5D-4C6A-9E8F1-A2B3C4D5E6F\"", "\"0G3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F\"",
        "\"{0x0f3c2a1e,0x7b5d,0x4c6a,{0x9e,0x8f,0x1a,0x2b,0x3c,0x4d,0x5e}}\"",
        "\"{0x0f3c2a1e,0x7b5d,0x4c6a,{0x9e,0x8f,0x1a,0x2b,0x3c,0x4d,0x5e,0x16f}}\"",
    };
    for (const char* json : refused) {
        MemberValue m(json);
        EXPECT_EQ(MessageOf([&] { UppercaseGuidConverter::Read(m.reader); }), "not a UUID") << json;
    }
    // Another JSON kind is the reader's own error, not "not a UUID".
    for (const char* json : {"12", "{}", "true"}) {
        MemberValue m(json);
        EXPECT_NE(MessageOf([&] { UppercaseGuidConverter::Read(m.reader); }), "not a UUID") << json;
    }

    // Whatever form was read, the writer emits the uppercase hyphenated form without brackets.
    JsonWriter w;
    UppercaseGuidConverter::Write(w, *UppercaseGuidConverter::Parse("{0f3c2a1e-7b5d-4c6a-9e8f-1a2b3c4d5e6f}"));
    EXPECT_EQ(w.Text(), "\"0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F\"");
}

TEST(ProjectJsonTests, CurveChannels) {
    {
        // The unknown "z" member and its array are skipped, and the fractional y of 255.5 is kept.
        MemberValue m(R"([[{"x": 0, "y": 0}, {"x": 255, "y": 255.5, "z": [1]}], []])");
        auto channels = CurveChannelsConverter::Read(m.reader);
        ASSERT_EQ(channels.Count(), 2);
        EXPECT_EQ(channels[0], (CurvePoints{{0, 0}, {255, 255.5}}));
        EXPECT_TRUE(channels[1].IsEmpty());
        EXPECT_EQ(m.reader.TokenType(), JsonTokenType::EndArray);
        m.reader.Read();
        EXPECT_EQ(m.reader.TokenType(), JsonTokenType::EndObject);  // the reader ends on the value's last token
    }
    {
        MemberValue m("[]");
        EXPECT_TRUE(CurveChannelsConverter::Read(m.reader).IsEmpty());
    }
    {
        // Member names are case-sensitive: "X" is unknown and skipped, so x reads as 0.
        MemberValue m(R"([[{"X": 7, "y": 1}]])");
        EXPECT_EQ(CurveChannelsConverter::Read(m.reader)[0][0], (CurvePoint{0, 1}));
    }
    struct Case {
        const char* json;
        const char* message;  // null: a JSON error other than the converter's messages
    };
    const Case cases[] = {
        {R"([{"x": 0, "y": 0}])", "expected a curve"},
        {"[[], 5]", "expected a curve"},
        {"{}", "expected an array"},
        {"\"[]\"", "expected an array"},
        {"[[null]]", nullptr},
        {R"([[{"x": "1", "y": 0}]])", nullptr},
        {"[[[]]]", nullptr},
    };
    for (const auto& c : cases) {
        MemberValue m(c.json);
        std::string message = MessageOf([&] { CurveChannelsConverter::Read(m.reader); });
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.json;
        } else {
            EXPECT_NE(message, "expected a curve") << c.json;
            EXPECT_NE(message, "expected an array") << c.json;
        }
    }

    JsonWriter w;
    // Output is compact with no spaces, a whole number such as 128 has no decimal part, and an
    // empty curve becomes [].
    CurveChannelsConverter::Write(w, EquatableList<CurvePoints>{CurvePoints{{0, 0}, {128, 64.5}}, CurvePoints{}});
    EXPECT_EQ(w.Text(), R"([[{"x":0,"y":0},{"x":128,"y":64.5}],[]])");
    JsonReader back(w.Text());
    // A single Read is enough here because the text is a bare array, not wrapped in an object.
    back.Read();
    EXPECT_EQ(CurveChannelsConverter::Read(back)[0][1], (CurvePoint{128, 64.5}));
}

TEST(ProjectJsonTests, ColorRangeMaps) {
    const RangeAdjustment a{10, 0, 0}, b{-5, 20, 30};
    {
        JsonWriter w;
        // The pairs are given as Reds then Master, yet Master is written first, so the output
        // follows range order rather than insertion order. The map is stored as one flat array of
        // alternating name and value.
        RangeMapConverter::Write(w, ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Reds, b}, {ColorRange::Master, a}}));
        EXPECT_EQ(w.Text(), R"(["Master",{"hue":10,"saturation":0,"lightness":0},"Reds",{"hue":-5,"saturation":20,"lightness":30}])");
        JsonWriter empty;
        RangeMapConverter::Write(empty, ColorRangeMap<RangeAdjustment>());
        EXPECT_EQ(empty.Text(), "[]");
    }
    struct Read {
        const char* json;
        ColorRangeMap<RangeAdjustment> expected;
    };
    // Names match ignoring case and surrounding whitespace. Digit strings and bare integers pick
    // ranges by number ("4" gives Cyans, 6 gives Magentas). When a range repeats, the later entry
    // wins, so "REDS" replaces the first Reds value.
    const Read reads[] = {
        {R"(["reds", {"hue": 10, "saturation": 0, "lightness": 0}])", ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Reds, a}})},
        {R"([" Blues\t", {"hue": 10}])", ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Blues, a}})},
        {R"(["4", {"hue": 10}, 6, {"hue": 10}])",
         ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Cyans, a}, {ColorRange::Magentas, a}})},
        {R"(["Reds", {"hue": 10}, "REDS", {"hue": -5, "saturation": 20, "lightness": 30}])",
         ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Reds, b}})},
        {"[]", ColorRangeMap<RangeAdjustment>()},
    };
    for (const auto& r : reads) {
        MemberValue m(r.json);
        EXPECT_EQ(RangeMapConverter::Read(m.reader), r.expected) << r.json;
        EXPECT_EQ(m.reader.TokenType(), JsonTokenType::EndArray);
    }
    struct Refused {
        const char* json;
        const char* message;  // null: a JSON error of its own
    };
    // Only a null adjustment and a non-array top level have converter messages. A missing value,
    // an index of 9 or -1, an unknown name, a fractional index, or a swapped order all fail in the
    // reader.
    const Refused refused[] = {
        {R"(["Reds", null])", "a null value"},
        {R"(["Reds"])", nullptr},
        {R"([9, {"hue": 1}])", nullptr},
        {R"([-1, {"hue": 1}])", nullptr},
        {R"(["Purples", {"hue": 1}])", nullptr},
        {R"([1.5, {"hue": 1}])", nullptr},
        {R"([{"hue": 1}, "Reds"])", nullptr},
        {R"({"Reds": {"hue": 1}})", "expected an array"},
        {"null", "expected an array"},
    };
    for (const auto& r : refused) {
        MemberValue m(r.json);
        std::string message = MessageOf([&] { RangeMapConverter::Read(m.reader); });
        if (r.message) EXPECT_EQ(message, r.message) << r.json;
        else EXPECT_TRUE(message != "a null value" && message != "expected an array" && !message.empty()) << r.json;
    }
}

TEST(ProjectJsonTests, Lists) {
    using Converter = EquatableListConverter<Named, NamedMapping>;
    {
        // The "extra" member is skipped along with its nested object and array, and {} yields an
        // all-default record.
        MemberValue m(R"([{"name": "a", "count": 1}, {"count": 2, "extra": {"deep": [1, 2]}}, {}])");
        auto list = Converter::Read(m.reader);
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(list[0].Name, "a");
        EXPECT_FALSE(list[1].Name.has_value());
        EXPECT_EQ(list[1].Count, 2);
        EXPECT_EQ(list[2].Count, 0);  // missing members read as empty values
    }
    {
        MemberValue m("[]");
        EXPECT_TRUE(Converter::Read(m.reader).IsEmpty());
    }
    for (const char* json : {"{}", "3", "\"[]\""}) {
        MemberValue m(json);
        EXPECT_EQ(MessageOf([&] { Converter::Read(m.reader); }), "expected an array") << json;
    }
    {
        // Plain records cannot hold an absent element: the read fails rather than invent one.
        MemberValue m(R"([{"count": 1}, null])");
        EXPECT_EQ(MessageOf([&] { Converter::Read(m.reader); }), "a null element");
    }
    JsonWriter w;
    // The first record has no parent, and the second has no name, so each omits that member; the
    // identifier is written in uppercase.
    Converter::Write(w, EquatableList<Named>{Named{"x", 1, std::nullopt}, Named{std::nullopt, 2, Sample}});
    EXPECT_EQ(w.Text(), R"([{"name":"x","count":1},{"count":2,"parentID":"0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F"}])");
}

// The element type is a pointer, so a list can represent an absent element as nullptr.
struct SharedIntMapping {
    static std::shared_ptr<const int32_t> Read(JsonReader& reader) { return std::make_shared<const int32_t>(reader.GetInt32()); }
    static void Write(JsonWriter& writer, const std::shared_ptr<const int32_t>& value) { writer.Int(*value); }
};

TEST(ProjectJsonTests, ListsOfNullableElementsKeepNulls) {
    using Converter = EquatableListConverter<std::shared_ptr<const int32_t>, SharedIntMapping>;
    // Unlike the plain-record list, which fails on null with "a null element", a pointer element
    // keeps the null and writes it back as null.
    MemberValue m("[1, null, 3]");
    auto list = Converter::Read(m.reader);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(*list[0], 1);
    EXPECT_EQ(list[1], nullptr);
    JsonWriter w;
    Converter::Write(w, list);
    EXPECT_EQ(w.Text(), "[1,null,3]");
}

TEST(ProjectJsonTests, EnumerationsReadNamesDigitsAndNumbers) {
    // Maps the stored names to their integer values for ReadEnumValue and WriteEnumValue.
    static constexpr JsonEnumMember Blend[] = {{"Normal", 0}, {"Multiply", 1}, {"Screen", 2}};
    struct Case {
        const char* json;
        int32_t value;
    };
    // Values outside the table, such as 99 and -3, pass through unchanged whether written as a
    // number or as a digit string.
    const Case cases[] = {{"\"multiply\"", 1}, {"\" Multiply \"", 1}, {"\"MULTIPLY\"", 1}, {"1", 1},
                          {"\"2\"", 2}, {"99", 99}, {"\"99\"", 99}, {"-3", -3}};
    for (const auto& c : cases) {
        MemberValue m(c.json);
        EXPECT_EQ(ProjectJson::ReadEnumValue(m.reader, Blend, "LayerBlendMode"), c.value) << c.json;
    }
    // Refused inputs include an unknown name, an empty name, comma-joined names, 1.0 even though
    // it is integral, non-string kinds, and an exponent inside a string.
    for (const char* json : {"\"Multiplied\"", "\"\"", "\"Multiply,Screen\"", "1.0", "null", "true", "{}", "\"1e2\""}) {
        MemberValue m(json);
        ExpectThrow<JsonError>([&] { ProjectJson::ReadEnumValue(m.reader, Blend, "LayerBlendMode"); });
    }
    JsonWriter w;
    w.StartArray();
    ProjectJson::WriteEnumValue(w, 1, Blend);
    // A value found in the table is written as its name, and any other value, such as 42, is
    // written as a bare number.
    ProjectJson::WriteEnumValue(w, 42, Blend);
    w.EndArray();
    EXPECT_EQ(w.Text(), R"(["Multiply",42])");
}

TEST(ProjectJsonTests, DocumentsAreIndentedAndReadStrictly) {
    Named value{"say \"hi\" & <bye>", 3, Sample};
    std::string text = ProjectJson::Write<Named, NamedMapping>(value);
    EXPECT_EQ(text,
              "{\r\n"
              "  \"name\": \"say \\u0022hi\\u0022 \\u0026 \\u003Cbye\\u003E\",\r\n"
              "  \"count\": 3,\r\n"
              "  \"parentID\": \"0F3C2A1E-7B5D-4C6A-9E8F-1A2B3C4D5E6F\"\r\n"
              "}");
    auto back = ProjectJson::Read<Named, NamedMapping>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Name, value.Name);
    EXPECT_EQ(back->Parent, Sample);

    // A top-level null reads as an empty optional rather than an error, and null members become
    // empty optionals.
    EXPECT_FALSE((ProjectJson::Read<Named, NamedMapping>("null").has_value()));
    EXPECT_FALSE((ProjectJson::Read<Named, NamedMapping>(R"({"parentID": null})")->Parent.has_value()));
    EXPECT_FALSE((ProjectJson::Read<Named, NamedMapping>(R"({"name": null})")->Name.has_value()));
    EXPECT_EQ((ProjectJson::Read<Named, NamedMapping>("\xEF\xBB\xBF{\"count\": 4}")->Count), 4);
    // The strict reader refuses a trailing comma, comments, a count written as 800.0, 8e2, a
    // string or null, and 2147483648, which is one past the int32 maximum. It also refuses wrongly
    // typed name or parentID values and a top-level array.
    const char* refused[] = {
        R"({"count": 1,})",
        R"({"count": 1 /* c */})",
        R"({"count": 800.0})",
        R"({"count": 8e2})",
        R"({"count": "800"})",
        R"({"count": null})",
        R"({"count": 2147483648})",
        R"({"name": 5})",
        R"({"parentID": 5})",
        "[]",
    };
    for (const char* json : refused) ExpectThrow<JsonError>([&] { ProjectJson::Read<Named, NamedMapping>(json); });
    // Depth beyond 64 fails even inside a skipped member.
    std::string deep = "{\"skip\": " + std::string(64, '[') + std::string(64, ']') + "}";
    ExpectThrow<JsonError>([&] { ProjectJson::Read<Named, NamedMapping>(deep); });
    std::string fits = "{\"skip\": " + std::string(63, '[') + std::string(63, ']') + "}";
    EXPECT_EQ((ProjectJson::Read<Named, NamedMapping>(fits)->Count), 0);

    // A value the writer cannot represent stops the write.
    Named broken{std::string("\xED\xA0\x80"), 0, std::nullopt};
    // Write reports this as ArgumentError, not JsonError, so callers catching only JsonError will
    // not see it.
    ExpectThrow<ArgumentError>([&] { ProjectJson::Write<Named, NamedMapping>(broken); });
}

}  // namespace
}  // namespace ormolite
