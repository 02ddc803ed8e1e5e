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
#include <tuple>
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
#include "core/base/Record.h"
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

// Identifiers stored in a member table are written and read as the converter does.
template <>
struct JsonMapping<Guid> {
    static Guid Read(JsonReader& reader) { return UppercaseGuidConverter::Read(reader); }
    static void Write(JsonWriter& writer, const Guid& value) { UppercaseGuidConverter::Write(writer, value); }
};

// "channels" of the curves settings: an array of arrays of {"x": …, "y": …} points.
struct CurveChannelsConverter {
    static EquatableList<CurvePoints> Read(JsonReader& reader);
    static void Write(JsonWriter& writer, const EquatableList<CurvePoints>& channels);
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


// Described enumerations (core/base/EnumNames.h): the member's name from the enumeration's own table
// (a value no member has as its number); read by name in any letter case, trimmed, or by number.
template <DescribedEnum E>
struct JsonMapping<E> {
    static E Read(JsonReader& reader) {
        return static_cast<E>(ProjectJson::ReadEnumValue(reader, JsonEnumMembersOf<E>, EnumTypeName<E>()));
    }
    static void Write(JsonWriter& writer, E value) {
        ProjectJson::WriteEnumValue(writer, static_cast<int32_t>(value), JsonEnumMembersOf<E>);
    }
};

// ---- records described by a member table (core/base/Record.h) ------------------------------------
//
// A record whose table gives stored names maps to JSON through its table alone: members are written
// in table order, each by its type (below), and read back by exact name under the rules above. A
// stored value of type V is written and read as follows:
// - double, bool, int32_t, uint32_t: the JSON number or bool (refused when null);
// - std::string: a JSON string, always written; null or missing reads as "";
// - an enumeration: by name (JsonMapping of described enumerations);
// - std::optional<V>: written only when present; null reads as absent;
// - std::shared_ptr<const std::vector<V>> (a read-only list): written only when present, as an array;
//   null reads as absent, a null element is refused;
// - EquatableList<V>, ColorRangeMap<V>, the curve channels: through their converters, always written;
//   null or missing reads as empty;
// - Guid: the upper-case hyphenated text (UppercaseGuidConverter; null is "not a UUID");
// - any other record: through its JsonMapping (null is refused).
// A missing member reads as its empty value (0, false, the enumeration's 0 member, "", absent, empty,
// a nested record's own empty value), never as a default a record gets in code. A member whose table
// entry carries a RequiredMessage is refused with that text when it is missing or null; one that carries
// a MissingMessage is refused with that text when it is missing (checked in table order after the
// whole object is read).

namespace ProjectJson {

template <class T>
constexpr bool HasStoredMembers() {
    if constexpr (HasMemberTable<T>) {
        return std::apply([](const auto&... entry) { return (!entry.Stored.empty() || ...); }, T::Members());
    } else {
        return false;
    }
}

// A record whose member table names at least one stored member.
template <class T>
concept StoredRecord = HasStoredMembers<T>();

namespace detail {

template <class V> struct IsOptional : std::false_type {};
template <class V> struct IsOptional<std::optional<V>> : std::true_type {};
template <class V> struct IsSharedList : std::false_type {};
template <class V> struct IsSharedList<std::shared_ptr<const std::vector<V>>> : std::true_type {};
template <class V> struct IsEquatableList : std::false_type {};
template <class V> struct IsEquatableList<EquatableList<V>> : std::true_type { using Item = V; };
template <class V> struct IsColorRangeMap : std::false_type {};
template <class V> struct IsColorRangeMap<ColorRangeMap<V>> : std::true_type { using Item = V; };

// The kinds of member value the stored form knows (see above); members of other types (pixel buffers,
// say) can only be in a table without a stored name.
template <class V>
concept StoredValue = std::is_same_v<V, double> || std::is_same_v<V, bool> || std::is_same_v<V, int32_t> ||
                      std::is_same_v<V, uint32_t> || std::is_same_v<V, std::string> || IsOptional<V>::value ||
                      IsSharedList<V>::value || IsEquatableList<V>::value || IsColorRangeMap<V>::value ||
                      requires(JsonReader& reader) { JsonMapping<V>::Read(reader); };

// The empty value of a stored member's type.
template <class V>
V EmptyValue();

template <StoredRecord T>
T EmptyRecord() {
    T record{};
    ForEachMember<T>([&](const auto& entry) {
        using V = typename std::remove_cvref_t<decltype(entry)>::Value;
        if constexpr (StoredValue<V>)
            if (!entry.Stored.empty()) entry.Of(record) = EmptyValue<V>();
    });
    return record;
}

template <class V>
V EmptyValue() {
    if constexpr (StoredRecord<V>) return EmptyRecord<V>();
    else return V{};
}

// Writes one value of a present member (the member name is already written).
template <class V>
void WriteValue(JsonWriter& writer, const V& value) {
    if constexpr (std::is_same_v<V, double>) writer.Double(value);
    else if constexpr (std::is_same_v<V, bool>) writer.Bool(value);
    else if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, uint32_t>) writer.Int(value);
    else if constexpr (std::is_same_v<V, std::string>) writer.String(value);
    else if constexpr (std::is_same_v<V, EquatableList<CurvePoints>>) CurveChannelsConverter::Write(writer, value);
    else if constexpr (IsEquatableList<V>::value) EquatableListConverter<typename IsEquatableList<V>::Item>::Write(writer, value);
    else if constexpr (IsColorRangeMap<V>::value) ColorRangeMapConverter<typename IsColorRangeMap<V>::Item>::Write(writer, value);
    else if constexpr (IsSharedList<V>::value) {
        writer.StartArray();
        for (const auto& item : *value) JsonMapping<std::remove_cvref_t<decltype(item)>>::Write(writer, item);
        writer.EndArray();
    } else JsonMapping<V>::Write(writer, value);
}

// Reads one value (the reader on its first token).
template <class V>
V ReadValue(JsonReader& reader) {
    if constexpr (std::is_same_v<V, double>) return ReadDouble(reader);
    else if constexpr (std::is_same_v<V, bool>) return ReadBool(reader);
    else if constexpr (std::is_same_v<V, int32_t>) return ReadInt32(reader);
    else if constexpr (std::is_same_v<V, uint32_t>) return ReadUInt32(reader);
    else if constexpr (std::is_same_v<V, std::string>) return ReadText(reader).value_or(std::string());
    else if constexpr (IsOptional<V>::value)
        return ReadNullable(reader, ReadValue<typename V::value_type>);
    else if constexpr (std::is_same_v<V, EquatableList<CurvePoints>>)
        return ReadNullable(reader, CurveChannelsConverter::Read).value_or(V());
    else if constexpr (IsEquatableList<V>::value)
        return ReadNullable(reader, EquatableListConverter<typename IsEquatableList<V>::Item>::Read).value_or(V());
    else if constexpr (IsColorRangeMap<V>::value)
        return ReadNullable(reader, ColorRangeMapConverter<typename IsColorRangeMap<V>::Item>::Read).value_or(V());
    else if constexpr (IsSharedList<V>::value) {
        if (reader.TokenType() == JsonTokenType::Null) return V();
        using Item = typename V::element_type::value_type;
        return std::make_shared<const std::vector<Item>>(EquatableListConverter<Item>::Read(reader).Vector());
    } else return JsonMapping<V>::Read(reader);
}

template <class V>
bool IsPresent(const V& value) {
    if constexpr (IsOptional<V>::value || IsSharedList<V>::value) return static_cast<bool>(value);
    else return true;
}

template <class V>
const auto& Present(const V& value) {
    if constexpr (IsOptional<V>::value || IsSharedList<V>::value) {
        if constexpr (IsOptional<V>::value) return *value;
        else return value;
    } else {
        return value;
    }
}

// The stored names of T's members, encoded once, in table order (empty for members not stored).
template <StoredRecord T>
const auto& EncodedNames() {
    static const auto names = std::apply(
        [](const auto&... entry) { return std::array<JsonEncodedName, sizeof...(entry)>{JsonEncodedName(entry.Stored)...}; },
        T::Members());
    return names;
}

}  // namespace detail

template <StoredRecord T>
void WriteMembers(JsonWriter& writer, const T& value) {
    const auto& names = detail::EncodedNames<T>();
    size_t index = 0;
    writer.StartObject();
    ForEachMember<T>([&](const auto& entry) {
        const size_t i = index++;
        using V = typename std::remove_cvref_t<decltype(entry)>::Value;
        if constexpr (detail::StoredValue<V>) {
            if (entry.Stored.empty() || !detail::IsPresent(entry.Of(value))) return;
            writer.PropertyName(names[i]);
            if constexpr (detail::IsOptional<V>::value) detail::WriteValue(writer, *entry.Of(value));
            else detail::WriteValue(writer, entry.Of(value));
        }
    });
    writer.EndObject();
}

template <StoredRecord T>
T ReadMembers(JsonReader& reader) {
    T record = detail::EmptyRecord<T>();
    constexpr size_t count = std::tuple_size_v<decltype(T::Members())>;
    std::array<bool, count> seen{};
    ReadObject(reader, [&](std::string_view name) {
        bool found = false;
        size_t index = 0;
        ForEachMember<T>([&](const auto& entry) {
            const size_t i = index++;
            using V = typename std::remove_cvref_t<decltype(entry)>::Value;
            if constexpr (detail::StoredValue<V>) {
                if (found || entry.Stored.empty() || entry.Stored != name) return;
                found = true;
                seen[i] = true;
                if (!entry.RequiredMessage.empty() && reader.TokenType() == JsonTokenType::Null)
                    throw JsonError(std::string(entry.RequiredMessage));
                entry.Of(record) = detail::ReadValue<V>(reader);
            }
        });
        return found;
    });
    size_t index = 0;
    ForEachMember<T>([&](const auto& entry) {
        const size_t i = index++;
        if (!seen[i] && !entry.MissingRefusal().empty()) throw JsonError(std::string(entry.MissingRefusal()));
    });
    return record;
}

}  // namespace ProjectJson

// Records described by a stored member table map through it unless a mapping of their own is declared.
template <class T>
    requires ProjectJson::StoredRecord<T>
struct JsonMapping<T> {
    static T Read(JsonReader& reader) { return ProjectJson::ReadMembers<T>(reader); }
    static void Write(JsonWriter& writer, const T& value) { ProjectJson::WriteMembers(writer, value); }
};

}  // namespace ormolite
