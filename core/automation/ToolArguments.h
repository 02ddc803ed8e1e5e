#pragma once
// ToolArguments: the typed reader of a tool call's "arguments" object. Assistants send values loosely
// (numbers as strings, one string where a list is expected, colours by name), so each reader accepts a
// fixed set of forms, converts them, and refuses anything else with a ToolException whose message names
// the argument in single quotes. The published schema is not enforced: an argument nobody asks for is
// ignored.
//
// Common rules:
// - An argument is absent when the object has no member of that name or its value is null; when a
//   name occurs twice the last occurrence counts. A reader made from anything but an object is empty.
// - Numbers (JSON numbers, or strings holding one) must be finite: "NaN", "Infinity" and values beyond
//   the range of a double are refused with the reader's "should be a number" message, so no tool ever
//   receives a non-finite value or converts one to an integer. Finite values past the 32-bit range
//   saturate where an integer is read.
// - The reader holds a handle of the parsed request (JsonValue documents are shared, not copied).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Geometry.h"
#include "core/project/JsonValue.h"

namespace ormolite {

class ToolArguments {
public:
    ToolArguments() = default;  // empty: every argument reads as absent
    // Holds `value` when it is an object; any other kind (or none) gives an empty reader.
    explicit ToolArguments(const JsonValue* value);
    explicit ToolArguments(const std::optional<JsonValue>& value);

    bool IsEmpty() const noexcept { return !object_.has_value(); }

    // The member's value when present and not null.
    std::optional<JsonValue> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }

    // A string unchanged; a number as its JSON text as sent; true/false as "true"/"false"; an object
    // or array reads as absent.
    std::optional<std::string> String(std::string_view name) const;
    // String, present and not empty; "'name' is required." otherwise.
    std::string Required(std::string_view name) const;
    // String, as a file's path: a NUL character (which would cut the path short where the system reads
    // it, after its extension was checked on the whole text) and a path that does not start at a root
    // (which would land wherever the server was started: "~/x.orml" is "./~/x.orml") are refused.
    std::optional<std::string> Path(std::string_view name) const;
    std::optional<double> Number(std::string_view name) const;
    double RequiredNumber(std::string_view name) const;
    // Number rounded half to even, saturated to the 32-bit range.
    std::optional<int32_t> Int(std::string_view name) const;
    std::optional<bool> Bool(std::string_view name) const;
    // A nested object as a reader; any other kind reads as absent.
    std::optional<ToolArguments> Object(std::string_view name) const;
    std::optional<std::vector<std::string>> Strings(std::string_view name) const;
    std::optional<Point> Position(std::string_view name) const;
    std::optional<Rgba> Colour(std::string_view name) const;

    // "#f30", "FF330080", "transparent", ... (see the colour syntax in the source); none when not a colour.
    static std::optional<Rgba> ParseColour(std::string_view text);
    // "#RRGGBB", with "AA" appended only when alpha is not 255; upper-case digits.
    static std::string Hex(const Rgba& colour);
    // Backslash-n to a line feed and a doubled backslash to one; everything else unchanged.
    static std::string Unescape(std::string_view text);
    // Culture-invariant number text with surrounding white space, a sign, a point and an exponent;
    // "NaN"/"Infinity" in any case; magnitudes past a double's range give infinity. None when the text
    // is not a number. (The readers then refuse what is not finite.)
    static std::optional<double> ParseNumber(std::string_view text);

private:
    std::optional<JsonValue> object_;
};

}  // namespace ormolite
