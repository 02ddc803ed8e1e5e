#pragma once
// ProjectJson: the rules shared by every typed JSON mapping of the project manifest, and the four
// member converters (identifiers, curve channels, colour-range maps, lists of records).
//
// How a stored type is mapped: specialise JsonMapping<T> with
//     static T Read(JsonReader& reader);               // reader on the value's first token; leaves it
//                                                      // on the value's last token
//     static void Write(JsonWriter& writer, const T&);
// Mappings are fixed descriptions, not run-time type inspection: member names are JsonEncodedName
// statics (encoded once, on first use), members are written in their fixed order, and a record is
// built once with all its fields.
//
// The rules every mapping follows (ReadObject and the Read... helpers below implement them):
// - Member names match exactly (case-sensitive); unknown members are skipped with their whole value,
//   at every level; a member that is missing reads as the empty value of its type (0, false, the
//   enumeration's 0 member, absent), never as the defaults records get in code.
// - Numbers are strict: a number member must be a JSON number; integers must be JSON integers in range
//   (800.0, 8e2 and "800" are not integers). Doubles take any JSON number.
// - The JSON null reads as absent for texts, optional values, nested records and lists, and is refused
//   for plain numbers, bools, enumerations and the Point and Size values.
// - Enumerations are written as the member's name (a value with no name as its number); read from a
//   name in any letter case with white space around it trimmed, or from decimal digits in a string, or
//   from a JSON number (also when no member has that value).
// - Objects and arrays nest at most 64 levels; comments and trailing commas are refused.
// - Output is the indented layout of JsonWriter (two spaces, CR LF, \u escapes, no final line end).
// Every read failure is a JsonError; the converters' own failures carry exactly their fixed messages
// ("not a UUID", "expected an array", "expected a curve", "a key with no value", "a null value"), which
// the store puts unchanged into the project error's detail.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/ColorRangeMap.h"
#include "core/base/EnumNames.h"
#include "core/base/EquatableList.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"
#include "core/model/CurvesSettings.h"

namespace ormolite {

template <class T>
struct JsonMapping;

// One named member of an enumeration, for reading and writing it as text.
struct JsonEnumMember {
    std::string_view Name;
    int32_t Value;
};

// The members of a described enumeration (core/base/EnumNames.h) in value order.
template <DescribedEnum E>
inline constexpr auto JsonEnumMembersOf = [] {
    std::array<JsonEnumMember, EnumCount<E>> members{};
    for (size_t i = 0; i < EnumCount<E>; ++i) members[i] = {EnumNames<E>()[i], static_cast<int32_t>(i)};
    return members;
}();

namespace ProjectJson {

inline constexpr int32_t MaxDepth = 64;

// Reads a whole document as T; none when the document is the JSON literal null.
template <class T, class Mapping = JsonMapping<T>>
std::optional<T> Read(std::string_view utf8) {
    JsonReader reader(utf8, MaxDepth);
    reader.Read();
    if (reader.TokenType() == JsonTokenType::Null) return std::nullopt;
    return Mapping::Read(reader);
}

// The indented UTF-8 text of `value`. A value the writer cannot represent (a double that is not
// finite, text that is not valid Unicode) throws, and no text is produced.
template <class T, class Mapping = JsonMapping<T>>
std::string Write(const T& value) {
    JsonWriter writer(JsonLayout::Indented);
    Mapping::Write(writer, value);
    return writer.Take();
}

// Walks an object: for each member, `member(name)` is called with the reader on the member's value; it
// reads the value (leaving the reader on the value's last token) and returns true, or returns false
// to have the value skipped. The reader must be on StartObject (JsonError otherwise) and ends on the
// matching EndObject.
template <class F>
void ReadObject(JsonReader& reader, F&& member) {
    if (reader.TokenType() != JsonTokenType::StartObject) reader.Fail("an object");
    while (reader.Read() && reader.TokenType() == JsonTokenType::PropertyName) {
        std::string name = reader.GetString();
        reader.Read();
        if (!member(std::string_view(name))) reader.Skip();
    }
}

// Plain values: the JSON null and every other kind are refused.
inline int32_t ReadInt32(JsonReader& reader) { return reader.GetInt32(); }
inline uint32_t ReadUInt32(JsonReader& reader) { return reader.GetUInt32(); }
inline double ReadDouble(JsonReader& reader) { return reader.GetDouble(); }
inline bool ReadBool(JsonReader& reader) { return reader.GetBool(); }
// Text: the JSON null reads as absent.
std::optional<std::string> ReadText(JsonReader& reader);
// Optional values: the JSON null reads as absent, anything else through `read`.
template <class F>
auto ReadNullable(JsonReader& reader, F&& read) -> std::optional<decltype(read(reader))> {
    if (reader.TokenType() == JsonTokenType::Null) return std::nullopt;
    return read(reader);
}

// The numeric value of an enumeration member read under the rules above; `typeName` names the
// enumeration in the error for a string that fits no member.
int32_t ReadEnumValue(JsonReader& reader, std::span<const JsonEnumMember> members, std::string_view typeName);
void WriteEnumValue(JsonWriter& writer, int32_t value, std::span<const JsonEnumMember> members);

// The seven colour ranges by name.
constexpr std::span<const JsonEnumMember> ColorRangeMembers() { return JsonEnumMembersOf<ColorRange>; }

// One member of a record whose stored form is nothing but named numbers: doubles, or unsigned 32-bit
// integers written as JSON integers. A function-local static table of these, in stored member order,
// serves both directions, so the names read and the names written cannot drift apart.
template <class T>
struct NumberMember {
    NumberMember(std::string_view name, double T::*member) : Name(name), Encoded(name), Double(member) {}
    NumberMember(std::string_view name, uint32_t T::*member) : Name(name), Encoded(name), UInt32(member) {}

    std::string_view Name;
    JsonEncodedName Encoded;
    double T::*Double = nullptr;
    uint32_t T::*UInt32 = nullptr;
};

// Reads such a record under the rules above, starting from `empty`, the record with every member at
// its empty value (names match exactly, unknown members are skipped, a missing member stays empty).
template <class T>
T ReadNumbers(JsonReader& reader, T empty, std::span<const std::type_identity_t<NumberMember<T>>> members) {
    ReadObject(reader, [&](std::string_view name) {
        for (const NumberMember<T>& m : members) {
            if (name != m.Name) continue;
            if (m.Double) empty.*m.Double = ReadDouble(reader);
            else empty.*m.UInt32 = ReadUInt32(reader);
            return true;
        }
        return false;
    });
    return empty;
}

// Writes every member, in table order.
template <class T>
void WriteNumbers(JsonWriter& writer, const T& value, std::span<const std::type_identity_t<NumberMember<T>>> members) {
    writer.StartObject();
    for (const NumberMember<T>& m : members) {
        writer.PropertyName(m.Encoded);
        if (m.Double) writer.Double(value.*m.Double);
        else writer.Int(value.*m.UInt32);
    }
    writer.EndObject();
}

}  // namespace ProjectJson

// "documentID", "activeLayerID", "id", "parentID", "maskSourceID": the upper-case hyphenated string.
struct UppercaseGuidConverter {
    // The reader on the member's value: a string that parses as an identifier, else "not a UUID" (also
    // for the JSON null); any other JSON kind is a JsonError of the reader.
    static Guid Read(JsonReader& reader);
    static void Write(JsonWriter& writer, const Guid& value);
    // White space around the text is ignored, and letter case: 32 hex digits plain, hyphenated
    // 8-4-4-4-12, hyphenated in braces or parentheses, or {0x…,0x…,0x…,{0x…,0x…,0x…,0x…,0x…,0x…,0x…,0x…}}.
    static std::optional<Guid> Parse(std::string_view text);
};

// "channels" of the curves settings: an array of arrays of {"x": …, "y": …} points.
struct CurveChannelsConverter {
    static EquatableList<CurvePoints> Read(JsonReader& reader);
    static void Write(JsonWriter& writer, const EquatableList<CurvePoints>& channels);
};

// The stored form of a curve point.
template <>
struct JsonMapping<CurvePoint> {
    static CurvePoint Read(JsonReader& reader);
    static void Write(JsonWriter& writer, const CurvePoint& point);
};

// "adjustments" and "bands" of the hue/saturation settings: a flat array of alternating colour-range
// names and T objects, ranges in enumeration order, Master first.
template <class T, class Mapping = JsonMapping<T>>
struct ColorRangeMapConverter {
    static ColorRangeMap<T> Read(JsonReader& reader) {
        if (reader.TokenType() != JsonTokenType::StartArray) throw JsonError("expected an array");
        std::vector<std::pair<ColorRange, T>> pairs;
        while (reader.Read() && reader.TokenType() != JsonTokenType::EndArray) {
            int32_t key = ProjectJson::ReadEnumValue(reader, ProjectJson::ColorRangeMembers(), EnumTypeName<ColorRange>());
            if (!reader.Read()) throw JsonError("a key with no value");
            if (reader.TokenType() == JsonTokenType::Null) throw JsonError("a null value");
            T value = Mapping::Read(reader);
            if (key < 0 || key >= ColorRangeCount)
                throw JsonError("The value " + std::to_string(key) + " is not a colour range.");
            pairs.emplace_back(static_cast<ColorRange>(key), std::move(value));
        }
        return ColorRangeMap<T>::FromPairs(pairs);
    }
    static void Write(JsonWriter& writer, const ColorRangeMap<T>& map) {
        writer.StartArray();
        for (const auto& [range, value] : map.Pairs()) {
            ProjectJson::WriteEnumValue(writer, static_cast<int32_t>(range), ProjectJson::ColorRangeMembers());
            Mapping::Write(writer, value);
        }
        writer.EndArray();
    }
};

// "layers" of the manifest and "ranges" of the levels settings: an array of T objects in list order.
// A JSON null element becomes an absent element where T can hold one (std::optional, std::shared_ptr);
// for plain records, which cannot, it fails the read with "a null element" so that no absent element
// ever reaches code that does not expect one.
template <class T, class Mapping = JsonMapping<T>>
struct EquatableListConverter {
    static EquatableList<T> Read(JsonReader& reader) {
        if (reader.TokenType() != JsonTokenType::StartArray) throw JsonError("expected an array");
        std::vector<T> items;
        while (reader.Read() && reader.TokenType() != JsonTokenType::EndArray) {
            if (reader.TokenType() == JsonTokenType::Null) {
                if constexpr (IsNullable) {
                    items.push_back(T{});
                    continue;
                } else {
                    throw JsonError("a null element");
                }
            }
            items.push_back(Mapping::Read(reader));
        }
        return EquatableList<T>(std::move(items));
    }
    static void Write(JsonWriter& writer, const EquatableList<T>& list) {
        writer.StartArray();
        for (const T& item : list) {
            if constexpr (IsNullable) {
                if (!item) {
                    writer.Null();
                    continue;
                }
            }
            Mapping::Write(writer, item);
        }
        writer.EndArray();
    }

private:
    template <class U>
    struct Nullable : std::false_type {};
    template <class U>
    struct Nullable<std::optional<U>> : std::true_type {};
    template <class U>
    struct Nullable<std::shared_ptr<U>> : std::true_type {};
    static constexpr bool IsNullable = Nullable<T>::value;
};

}  // namespace ormolite
