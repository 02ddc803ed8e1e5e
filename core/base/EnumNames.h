#pragma once
// One description per enumeration. An enumeration whose member names the program prints, stores or
// reads is declared through ORMOLITE_ENUM, which makes the enumeration and, beside it, a compile-time
// table of its member names from the same list, so the two cannot drift apart:
//
//     ORMOLITE_ENUM(TextAlign, int32_t, Left = 0, Center = 1, Right = 2)
//
// Values run from 0 without gaps, in list order; a member may spell its value out ("= 2"), and a value
// that is not its position fails the build. Comments between members are allowed.
//
// Every vocabulary derives from that one table: the printed form (ToString: the member name, or the
// number for a value no member has), the stored JSON names (core/project), the automation words
// (SnakeCaseNames: "ColorDodge" is "color_dodge") and lookups by name. A vocabulary that is not derived
// from the member names (PSD keys, say) is its own table beside the enumeration, in value order.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/Ascii.h"

namespace ormolite {

template <class E, size_t N>
struct EnumDescription {
    std::string_view TypeName;
    std::array<std::string_view, N> Names;  // in value order
};

namespace detail {

constexpr size_t CountEnumMembers(std::string_view list) {
    size_t count = 0;
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (!TrimAscii(list.substr(0, comma)).empty()) ++count;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return count;
}

template <size_t N>
consteval std::array<std::string_view, N> ParseEnumMembers(std::string_view list) {
    std::array<std::string_view, N> names{};
    size_t index = 0;
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = TrimAscii(list.substr(0, comma));
        if (!item.empty()) {
            size_t equals = item.find('=');
            names[index] = TrimAscii(item.substr(0, equals));
            if (equals != std::string_view::npos) {
                std::string_view digits = TrimAscii(item.substr(equals + 1));
                size_t value = 0;
                for (char c : digits) {
                    if (!IsAsciiDigit(c)) throw "an enumeration value must be a plain decimal number";
                    value = value * 10 + static_cast<size_t>(c - '0');
                }
                if (digits.empty() || value != index) throw "enumeration values must run from 0 without gaps";
            }
            ++index;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace detail

#define ORMOLITE_ENUM(Type, Underlying, ...)                                                                  \
    enum class Type : Underlying { __VA_ARGS__ };                                                             \
    consteval ::ormolite::EnumDescription<Type, ::ormolite::detail::CountEnumMembers(#__VA_ARGS__)>           \
    DescribeEnum(Type) {                                                                                      \
        return {#Type, ::ormolite::detail::ParseEnumMembers<::ormolite::detail::CountEnumMembers(#__VA_ARGS__)>( \
                           #__VA_ARGS__)};                                                                    \
    }

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { DescribeEnum(E{}); };

template <DescribedEnum E>
inline constexpr auto EnumDescriptionOf = DescribeEnum(E{});

template <DescribedEnum E>
inline constexpr size_t EnumCount = EnumDescriptionOf<E>.Names.size();

// The member names in value order.
template <DescribedEnum E>
constexpr std::span<const std::string_view, EnumCount<E>> EnumNames() noexcept {
    return EnumDescriptionOf<E>.Names;
}

template <DescribedEnum E>
constexpr std::string_view EnumTypeName() noexcept {
    return EnumDescriptionOf<E>.TypeName;
}

// True for the values that have a member.
template <DescribedEnum E>
constexpr bool IsDefined(E value) noexcept {
    auto v = static_cast<std::underlying_type_t<E>>(value);
    if constexpr (std::is_signed_v<decltype(v)>)
        if (v < 0) return false;
    return static_cast<size_t>(v) < EnumCount<E>;
}

// The member name; empty for a value no member has.
template <DescribedEnum E>
constexpr std::string_view EnumName(E value) noexcept {
    return IsDefined(value) ? EnumDescriptionOf<E>.Names[static_cast<size_t>(value)] : std::string_view();
}

// The printed form: the member name, or the value's decimal number when no member has it.
template <DescribedEnum E>
std::string ToString(E value) {
    if (IsDefined(value)) return std::string(EnumName(value));
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

// The member whose name is exactly `name`; none otherwise.
template <DescribedEnum E>
constexpr std::optional<E> EnumFromName(std::string_view name) noexcept {
    for (size_t i = 0; i < EnumCount<E>; ++i)
        if (EnumDescriptionOf<E>.Names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// The member whose name equals `name` with ASCII white space around it removed and without regard to
// ASCII letter case (the stored-name rule); none otherwise.
template <DescribedEnum E>
constexpr std::optional<E> EnumFromNameIgnoringCase(std::string_view name) noexcept {
    name = TrimAscii(name);
    for (size_t i = 0; i < EnumCount<E>; ++i)
        if (EqualsIgnoringAsciiCase(EnumDescriptionOf<E>.Names[i], name)) return static_cast<E>(i);
    return std::nullopt;
}

namespace detail {

// A member name in snake_case: an upper-case letter after the first character starts a new word.
constexpr size_t SnakeCaseLength(std::string_view name) noexcept {
    size_t length = name.size();
    for (size_t i = 1; i < name.size(); ++i)
        if (IsAsciiUpper(name[i])) ++length;
    return length;
}

template <DescribedEnum E>
constexpr size_t SnakeCaseTotal() noexcept {
    size_t total = 0;
    for (std::string_view name : EnumDescriptionOf<E>.Names) total += SnakeCaseLength(name);
    return total;
}

template <DescribedEnum E>
inline constexpr auto SnakeCaseText = [] {
    std::array<char, SnakeCaseTotal<E>() + 1> text{};
    size_t at = 0;
    for (std::string_view name : EnumDescriptionOf<E>.Names) {
        for (size_t i = 0; i < name.size(); ++i) {
            if (i > 0 && IsAsciiUpper(name[i])) text[at++] = '_';
            text[at++] = AsciiLower(name[i]);
        }
    }
    return text;
}();

}  // namespace detail

// The member names in snake_case, in value order ("ArcLower" is "arc_lower"): the automation words.
template <DescribedEnum E>
inline constexpr std::array<std::string_view, EnumCount<E>> SnakeCaseNames = [] {
    std::array<std::string_view, EnumCount<E>> names{};
    size_t at = 0;
    for (size_t i = 0; i < EnumCount<E>; ++i) {
        size_t length = detail::SnakeCaseLength(EnumDescriptionOf<E>.Names[i]);
        names[i] = std::string_view(detail::SnakeCaseText<E>.data() + at, length);
        at += length;
    }
    return names;
}();

// The member whose snake_case word is exactly `word`; none otherwise.
template <DescribedEnum E>
constexpr std::optional<E> EnumFromSnakeCaseName(std::string_view word) noexcept {
    for (size_t i = 0; i < EnumCount<E>; ++i)
        if (SnakeCaseNames<E>[i] == word) return static_cast<E>(i);
    return std::nullopt;
}

// The snake_case word of a member; empty for a value no member has.
template <DescribedEnum E>
constexpr std::string_view SnakeCaseName(E value) noexcept {
    return IsDefined(value) ? SnakeCaseNames<E>[static_cast<size_t>(value)] : std::string_view();
}

}  // namespace ormolite
