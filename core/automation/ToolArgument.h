#pragma once
// ToolArgument: a tool argument described once. One descriptor holds what the tool set says about an
// argument (its name, the sentence of its schema, the range a number is held to and what an absent one
// reads as, the enumeration a word names) and gives both the schema property tools/list publishes and
// the checked read the handler makes, so the published words and ranges are the ones the tool takes.
//
// Common rules:
// - Reads go through ToolArguments and keep its rules (absent is missing or null; numbers finite or
//   refused with "'name' should be a number.").
// - A number outside its range is held to the nearer end, never refused: assistants send rough values.
//   Holding is std::clamp, so a value inside the range passes through bit for bit.
// - Words are an enumeration's member names in snake_case (SnakeCaseNames, derived from ORMOLITE_ENUM),
//   matched exactly, plus the few other spellings a descriptor lists. Anything else is refused with the
//   schema's own list: "'position' is outside, inside or center." (or in the sentence a tool has always
//   used, its WordRefusal, made from the same list). A word never falls back to a default,
//   except where a ChoiceArgument is Lenient (the few arguments that take any other word as their usual case).
// - Where two tools describe one argument differently, each has its own descriptor (Described makes the
//   copy that only says it in other words), and the read of either is the same.
// - Descriptors are constant and may be read from any thread; the schema lists they make are built on
//   every call, as the tool set is built once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Ascii.h"
#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"

namespace ormolite {

namespace ToolWords {
// "a, b or c"; a lone word as it is.
std::string Listed(std::span<const std::string_view> words);
// "a, b, c".
std::string Joined(std::span<const std::string_view> words);
// The refusal of a word the argument does not take: "'name' is a, b or c."
[[noreturn]] void Refuse(std::string_view name, std::span<const std::string_view> words);
}  // namespace ToolWords

// How a word an argument does not take is refused, where a tool has always worded it otherwise than
// "'name' is a, b or c.": Lead, in which "{}" stands for the word given, then the words (with "or"
// before the last, or only commas where Commas says so), then a full stop. An empty Lead is the usual form.
struct WordRefusal {
    std::string_view Lead = {};
    bool Commas = false;

    [[noreturn]] void Refuse(std::string_view name, std::string_view word,
                             std::span<const std::string_view> words) const;
};

// A number held to [Min, Max]; an absent one reads as Default (or the value the caller already has).
struct NumberArgument {
    std::string_view Name;
    std::string_view Sentence = {};
    double Min = -std::numeric_limits<double>::infinity();
    double Max = std::numeric_limits<double>::infinity();
    double Default = 0;

    constexpr NumberArgument Described(std::string_view sentence) const {
        NumberArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    ToolSchema::Property Property(bool required = false) const {
        return ToolSchema::Of(std::string(Name), "number", std::string(Sentence), required);
    }
    double Read(const ToolArguments& arguments) const { return Read(arguments, Default); }
    double Read(const ToolArguments& arguments, double absent) const {
        return std::clamp(arguments.Number(Name).value_or(absent), Min, Max);
    }
    // A number the tool cannot do without: an absent one is refused with "'name' is required."
    double Required(const ToolArguments& arguments) const {
        return std::clamp(arguments.RequiredNumber(Name), Min, Max);
    }
    // None when absent, for a tool whose answer depends on whether the number was given at all.
    std::optional<double> Given(const ToolArguments& arguments) const {
        const std::optional<double> value = arguments.Number(Name);
        return value ? std::optional<double>(std::clamp(*value, Min, Max)) : std::nullopt;
    }
};

// A whole number, read as ToolArguments::Int reads one (halves to even, saturated to 32 bits), then held
// to [Min, Max]; an absent one reads as Default.
struct IntegerArgument {
    std::string_view Name;
    std::string_view Sentence = {};
    int32_t Min = std::numeric_limits<int32_t>::min();
    int32_t Max = std::numeric_limits<int32_t>::max();
    int32_t Default = 0;

    constexpr IntegerArgument Described(std::string_view sentence) const {
        IntegerArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    ToolSchema::Property Property(bool required = false) const {
        return ToolSchema::Of(std::string(Name), "integer", std::string(Sentence), required);
    }
    int32_t Read(const ToolArguments& arguments) const {
        return std::clamp(arguments.Int(Name).value_or(Default), Min, Max);
    }
    // A number the tool cannot do without: an absent one is refused with "'name' is required."
    int32_t Required(const ToolArguments& arguments) const;
    // None when absent, for a tool that keeps what it has unless the number is given.
    std::optional<int32_t> Given(const ToolArguments& arguments) const {
        const std::optional<int32_t> value = arguments.Int(Name);
        return value ? std::optional<int32_t>(std::clamp(*value, Min, Max)) : std::nullopt;
    }
};

// true or false; an absent one reads as Default.
struct FlagArgument {
    std::string_view Name;
    std::string_view Sentence = {};
    bool Default = false;

    constexpr FlagArgument Described(std::string_view sentence) const {
        FlagArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    ToolSchema::Property Property() const { return ToolSchema::Of(std::string(Name), "boolean", std::string(Sentence)); }
    bool Read(const ToolArguments& arguments) const { return arguments.Bool(Name).value_or(Default); }
    // None when absent, for a flag that changes something only when it is given.
    std::optional<bool> Given(const ToolArguments& arguments) const { return arguments.Bool(Name); }
};

// A colour ("#RRGGBB", "#RRGGBBAA", a few names, "transparent", or [r, g, b(, a)]), read as
// ToolArguments::Colour reads it; the schema's sentence says which forms it takes after the argument's own.
struct ColourArgument {
    std::string_view Name;
    std::string_view Sentence = {};

    constexpr ColourArgument Described(std::string_view sentence) const {
        ColourArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    ToolSchema::Property Property(bool required = false) const {
        return ToolSchema::Colour(std::string(Name), std::string(Sentence), required);
    }
    // None when absent.
    std::optional<Rgba> Given(const ToolArguments& arguments) const { return arguments.Colour(Name); }
    Rgba Read(const ToolArguments& arguments, Rgba absent) const { return Given(arguments).value_or(absent); }
};

// A fraction such as an opacity or a spread: a value above 1 is a percentage (50 reads as 0.5, 1.5 as
// 0.015), then held to 0..1. Assistants send either form; 1 itself is the whole.
struct UnitArgument {
    std::string_view Name;
    std::string_view Sentence = {};

    ToolSchema::Property Property() const { return ToolSchema::Of(std::string(Name), "number", std::string(Sentence)); }
    // None when absent.
    std::optional<double> Given(const ToolArguments& arguments) const {
        const std::optional<double> value = arguments.Number(Name);
        if (!value) return std::nullopt;
        return std::clamp(*value > 1 ? *value / 100 : *value, 0.0, 1.0);
    }
    // The caller's own value, as it is, when absent.
    double Read(const ToolArguments& arguments, double absent) const { return Given(arguments).value_or(absent); }
};

// The box of "x", "y", "width" and "height", each described as the tool describes it (the same four
// numbers are a box's edges in one tool and also a point or a picture's placement in another).
struct BoxArgument {
    NumberArgument X;
    NumberArgument Y;
    NumberArgument Width;
    NumberArgument Height;

    // The four numbers, each required, in that order. Numbers whose sum runs past any double
    // (1e308 + 1e308) are refused with "That box reaches past any number of pixels.".
    Rect Read(const ToolArguments& arguments) const;
    // The four as the members of an object argument, each required there.
    ToolSchema::Property Object(std::string_view name, std::string_view sentence) const {
        return ToolSchema::Nested(std::string(name), std::string(sentence),
                                  {X.Property(true), Y.Property(true), Width.Property(true), Height.Property(true)});
    }
};

// A word out of a fixed list that the tool names itself, where no enumeration stands behind the words:
// matched exactly. A word not listed is refused with the list, or, where the argument is Lenient, reads
// as the first word.
struct ChoiceArgument {
    std::string_view Name;
    std::string_view Sentence = {};
    std::span<const std::string_view> Words = {};
    // The words the refusal names, where it names fewer than the argument takes (none: all of Words).
    std::span<const std::string_view> Named = {};
    bool Lenient = false;
    WordRefusal Refusal = {};

    constexpr ChoiceArgument Described(std::string_view sentence) const {
        ChoiceArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    ToolSchema::Property Property(bool required = false) const {
        return ToolSchema::Of(std::string(Name), "string", std::string(Sentence), required)
            .WithValues(std::vector<std::string>(Words.begin(), Words.end()));
    }
    // The listed word that `word` is (its text lives as long as the list).
    std::string_view Parse(std::string_view word) const;
    // The position of `word` in Words; none for a word not listed. Refuses nothing.
    std::optional<size_t> Find(std::string_view word) const {
        for (size_t i = 0; i < Words.size(); ++i)
            if (Words[i] == word) return i;
        return std::nullopt;
    }
    // None when absent.
    std::optional<std::string_view> Read(const ToolArguments& arguments) const {
        const std::optional<std::string> word = arguments.String(Name);
        return word ? std::optional<std::string_view>(Parse(*word)) : std::nullopt;
    }
    std::string_view Read(const ToolArguments& arguments, std::string_view absent) const {
        return Read(arguments).value_or(absent);
    }
    // An absent or empty word is refused with "'name' is required.", as ToolArguments::Required does.
    std::string_view Required(const ToolArguments& arguments) const { return Parse(arguments.Required(Name)); }
    // "'name' is a, b or c." with the words Named, else every word (or the Refusal's own sentence about `word`).
    [[noreturn]] void Refuse(std::string_view word = {}) const {
        Refusal.Refuse(Name, word, Named.empty() ? Words : Named);
    }
};

// A word naming a member of E: the members from First on, in value order, by their snake_case names
// (members before First, such as a None, are not words of the argument), or the members of Order in that
// order where a tool lists them in an order of its own; and Aliases besides; without regard to ASCII
// letter case where IgnoringCase says so.
template <DescribedEnum E>
struct WordArgument {
    struct Alias {
        std::string_view Word;
        E Value;
    };

    std::string_view Name;
    std::string_view Sentence = {};
    size_t First = 0;
    std::span<const Alias> Aliases = {};
    bool IgnoringCase = false;
    std::span<const E> Order = {};
    WordRefusal Refusal = {};

    constexpr WordArgument Described(std::string_view sentence) const {
        WordArgument copy = *this;
        copy.Sentence = sentence;
        return copy;
    }
    // The words the schema lists, in value order or in Order.
    std::vector<std::string_view> Words() const {
        if (Order.empty()) {
            const std::span<const std::string_view> names = std::span<const std::string_view>(SnakeCaseNames<E>).subspan(First);
            return {names.begin(), names.end()};
        }
        std::vector<std::string_view> words;
        words.reserve(Order.size());
        for (E value : Order) words.push_back(SnakeCaseName(value));
        return words;
    }
    // Whether the argument takes `value` by its own name.
    bool Takes(E value) const {
        if (Order.empty()) return static_cast<size_t>(value) >= First;
        return std::find(Order.begin(), Order.end(), value) != Order.end();
    }
    ToolSchema::Property Property(bool required = false) const {
        const std::vector<std::string_view> words = Words();
        return ToolSchema::Of(std::string(Name), "string", std::string(Sentence), required)
            .WithValues(std::vector<std::string>(words.begin(), words.end()));
    }
    // The member a word names; none for none; the refusal listing Words() for any other word.
    std::optional<E> Parse(std::optional<std::string_view> word) const {
        if (!word) return std::nullopt;
        const std::string lowered = IgnoringCase ? AsciiLowered(*word) : std::string();
        const std::string_view key = IgnoringCase ? std::string_view(lowered) : *word;
        if (std::optional<E> value = EnumFromSnakeCaseName<E>(key); value && Takes(*value)) return value;
        for (const Alias& alias : Aliases)
            if (alias.Word == key) return alias.Value;
        Refusal.Refuse(Name, *word, Words());
    }
    std::optional<E> Read(const ToolArguments& arguments) const {
        const std::optional<std::string> word = arguments.String(Name);
        return word ? Parse(std::string_view(*word)) : std::nullopt;
    }
    E Read(const ToolArguments& arguments, E absent) const { return Read(arguments).value_or(absent); }
};

}  // namespace ormolite
