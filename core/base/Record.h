#pragma once
// Helpers shared by every immutable record: the printed form, value equality of members and hashing.
//
// Printed form: the type name, " { ", each member as its name, " = " and its value separated by ", ",
// and " }"; an empty record prints "TypeName { }". Booleans print "True"/"False", doubles as their
// shortest round-trip text, absent optionals as nothing, enumerations by member name (through an ADL
// `ToString(E)`), nested records through their own `ToString()`.
//
// Pointers carry meaning: `std::shared_ptr<const T>` holds a record by value (equality compares the
// pointees), a `shared_ptr<const std::vector<T>>` is a read-only list compared by identity, and any
// other `shared_ptr` (a pixel buffer, a mutable object) compares by identity.
//
// Member tables. A record describes its members once, beside its fields:
//
//     static constexpr std::string_view TypeName = "ExposureSettings";
//     static constexpr auto Members() {
//         return std::tuple{RecordMember("Exposure", &ExposureSettings::Exposure, "exposure"), ...};
//     }
//
// Each entry is the printed name, the member and, for records that are stored, the stored (JSON) name.
// MembersEqual, MembersHash and PrintMembers walk the table in order, so equality, the hash and the
// printed form cannot leave a member out; the project's JSON mappings (core/project/RecordJson.h) and
// any other reader or writer walk the same table. Computed members are not in the table: a ToString
// adds them after PrintMembers. A record whose equality is not member by member keeps its own.
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/base/Numeric.h"
#include "core/base/RecordKind.h"

namespace ormolite {

template <class T>
concept HasToStringMember = requires(const T& v) {
    { v.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasFreeToString = requires(const T& v) {
    { ToString(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasHashMember = requires(const T& v) {
    { v.Hash() } -> std::convertible_to<uint64_t>;
};

// What a shared pointer to a non-record prints as (its type name); specialise per type.
template <class T>
struct PrintedTypeName {
    static constexpr std::string_view value = "Object";
};

// A read-only list of records prints as the record's type name followed by "[]" ("MaskClip[]").
template <class T>
    requires requires { std::string_view(T::TypeName); }
struct PrintedTypeName<std::vector<T>> {
private:
    static constexpr auto text = [] {
        std::array<char, T::TypeName.size() + 2> chars{};
        for (size_t i = 0; i < T::TypeName.size(); ++i) chars[i] = T::TypeName[i];
        chars[T::TypeName.size()] = '[';
        chars[T::TypeName.size() + 1] = ']';
        return chars;
    }();

public:
    static constexpr std::string_view value{text.data(), text.size()};
};

inline void AppendValue(std::string& out, bool v) { out += v ? "True" : "False"; }
inline void AppendValue(std::string& out, double v) { out += FormatDouble(v); }
inline void AppendValue(std::string& out, float v) { out += FormatFloat(v); }
inline void AppendValue(std::string& out, std::string_view v) { out += v; }
inline void AppendValue(std::string& out, const std::string& v) { out += v; }
inline void AppendValue(std::string& out, const char* v) { out += v; }
template <std::integral T>
    requires(!std::same_as<T, bool>)
void AppendValue(std::string& out, T v) {
    out += std::to_string(static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(v));
}
template <class T>
    requires(std::is_enum_v<T> && HasFreeToString<T>)
void AppendValue(std::string& out, T v) {
    out += ToString(v);
}
template <HasToStringMember T>
void AppendValue(std::string& out, const T& v) {
    out += v.ToString();
}
template <class T>
void AppendValue(std::string& out, const std::optional<T>& v) {
    if (v) AppendValue(out, *v);
}
template <class T>
void AppendValue(std::string& out, const std::shared_ptr<T>& v) {
    if (!v) return;
    if constexpr (std::is_const_v<T> && HasToStringMember<T>) {
        out += v->ToString();
    } else {
        out += PrintedTypeName<std::remove_const_t<T>>::value;
    }
}

class RecordPrinter {
public:
    explicit RecordPrinter(std::string_view typeName) : text_(typeName) { text_ += " {"; }
    template <class T>
    RecordPrinter& Field(std::string_view name, const T& value) {
        text_ += first_ ? " " : ", ";
        first_ = false;
        text_ += name;
        text_ += " = ";
        AppendValue(text_, value);
        return *this;
    }
    std::string Finish() {
        text_ += " }";  // an empty record prints "TypeName { }"
        return std::move(text_);
    }

private:
    std::string text_;
    bool first_ = true;
};

// Member equality as records use it.
inline bool ValueEquals(double a, double b) noexcept { return DoubleEquals(a, b); }
inline bool ValueEquals(float a, float b) noexcept { return FloatEquals(a, b); }
template <class T>
    requires(!std::is_floating_point_v<T>)
bool ValueEquals(const T& a, const T& b);
// A shared pointer to a const record compares through the pointee; any other (a pixel buffer, a
// read-only map or source) by identity, as its hash does.
template <class T>
bool ValueEquals(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    if constexpr (std::is_const_v<T> && HasHashMember<T>) {
        return a == b || (a && b && *a == *b);
    } else {
        return a == b;
    }
}
template <class T>
bool ValueEquals(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || ValueEquals(*a, *b);
}
template <class T>
bool ValueEquals(const std::shared_ptr<const std::vector<T>>& a, const std::shared_ptr<const std::vector<T>>& b) {
    return a == b;
}
template <class T>
    requires(!std::is_floating_point_v<T>)
bool ValueEquals(const T& a, const T& b) {
    return a == b;
}

// Member hashing consistent with ValueEquals.
inline uint64_t ValueHash(double v) noexcept { return HashDouble(v); }
inline uint64_t ValueHash(float v) noexcept { return HashDouble(static_cast<double>(v)); }
inline uint64_t ValueHash(bool v) noexcept { return v ? 1 : 0; }
template <std::integral T>
    requires(!std::same_as<T, bool>)
uint64_t ValueHash(T v) noexcept {
    return static_cast<uint64_t>(v);
}
template <class T>
    requires std::is_enum_v<T>
uint64_t ValueHash(T v) noexcept {
    return static_cast<uint64_t>(v);
}
inline uint64_t ValueHash(std::string_view v) noexcept { return std::hash<std::string_view>{}(v); }
inline uint64_t ValueHash(const std::string& v) noexcept { return std::hash<std::string_view>{}(v); }
template <HasHashMember T>
uint64_t ValueHash(const T& v) {
    return v.Hash();
}
template <class T>
uint64_t ValueHash(const std::optional<T>& v) {
    return v ? HashCombine(1, ValueHash(*v)) : 0;
}
template <class T>
uint64_t ValueHash(const std::shared_ptr<T>& v) {
    if constexpr (std::is_const_v<T> && HasHashMember<T>) {
        return v ? v->Hash() : 0;
    } else {
        return std::hash<const void*>{}(v.get());
    }
}

// Hash of several members in order.
template <class... T>
uint64_t HashOf(const T&... values) {
    uint64_t seed = 0xCBF29CE484222325ull;
    ((seed = HashCombine(seed, ValueHash(values))), ...);
    return seed;
}

// One entry of a member table.
template <class T, class V>
struct RecordMember {
    using Record = T;
    using Value = V;

    using Printer = void (*)(std::string& out, const V& value);

    constexpr RecordMember(std::string_view name, V T::*member, std::string_view stored = {},
                           std::string_view requiredMessage = {})
        : Name(name), Member(member), Stored(stored), RequiredMessage(requiredMessage) {}

    // The same entry printing its value through `printer` instead of AppendValue (a list printed item by
    // item, a source printed by its own name).
    constexpr RecordMember PrintedBy(Printer printer) const {
        RecordMember copy = *this;
        copy.Print = printer;
        return copy;
    }
    // The same entry refusing a file that leaves the member out with `message` (a null value still reads
    // by the rule of its type, or is refused with RequiredMessage when that is given).
    constexpr RecordMember MissingRefusedWith(std::string_view message) const {
        RecordMember copy = *this;
        copy.MissingMessage = message;
        return copy;
    }

    std::string_view Name;    // the printed name ("Blend")
    V T::*Member;
    std::string_view Stored;  // the stored name ("blendMode"); empty for a member that is not stored
    // A stored member the rest of the program relies on: a file without it, or with null for it, is
    // refused with this text. Empty for the usual rule (a missing member reads as its empty value).
    std::string_view RequiredMessage;
    // A file without the member is refused with this text (before RequiredMessage); empty for none.
    std::string_view MissingMessage;
    Printer Print = nullptr;  // null: AppendValue

    // The text a file without this member is refused with; empty when such a file reads.
    constexpr std::string_view MissingRefusal() const noexcept {
        return MissingMessage.empty() ? RequiredMessage : MissingMessage;
    }

    constexpr const V& Of(const T& record) const noexcept { return record.*Member; }
    constexpr V& Of(T& record) const noexcept { return record.*Member; }
};

template <class T>
concept HasMemberTable = requires {
    { T::TypeName } -> std::convertible_to<std::string_view>;
    T::Members();
};

// Calls f(entry) for each entry of T's member table, in order.
template <HasMemberTable T, class F>
constexpr void ForEachMember(F&& f) {
    std::apply([&](const auto&... entry) { (f(entry), ...); }, T::Members());
}

// Every member equal under ValueEquals.
template <HasMemberTable T>
bool MembersEqual(const T& a, const T& b) {
    return std::apply([&](const auto&... entry) { return (ValueEquals(entry.Of(a), entry.Of(b)) && ...); },
                      T::Members());
}

// The hash of the record kind's seed followed by every member in table order.
template <HasMemberTable T>
uint64_t MembersHash(const T& value) {
    static constexpr uint64_t kind = RecordKindSeed(T::TypeName);
    return std::apply([&](const auto&... entry) { return HashOf(kind, entry.Of(value)...); }, T::Members());
}

// The hash of every member in table order without a kind seed: the geometry values and the transform,
// whose hashes came before the seeds.
template <HasMemberTable T>
uint64_t MembersHashUnseeded(const T& value) {
    return std::apply([&](const auto&... entry) { return HashOf(entry.Of(value)...); }, T::Members());
}

// A printer holding the type name and every member in table order; add computed members, then Finish.
template <HasMemberTable T>
RecordPrinter PrintMembers(const T& value) {
    RecordPrinter printer(T::TypeName);
    ForEachMember<T>([&](const auto& entry) {
        if (entry.Print) {
            std::string text;
            entry.Print(text, entry.Of(value));
            printer.Field(entry.Name, std::string_view(text));
        } else {
            printer.Field(entry.Name, entry.Of(value));
        }
    });
    return printer;
}

}  // namespace ormolite
