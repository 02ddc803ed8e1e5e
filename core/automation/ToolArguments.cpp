/*
 * Reads a tool call's arguments object through typed accessors that each accept a fixed set of
 * loose forms and throw ToolException for anything else. Every reader starts from Get, which
 * treats a null member like a missing one. Number rests on ParseNumber and FiniteNumber, and Int
 * and RequiredNumber rest on Number. Object and the object form of Position read an inner object
 * through a new ToolArguments, so the same rules apply at every level. ParseColour, Hex, Unescape
 * and ParseNumber are static and need no arguments object.
 */
#include "core/automation/ToolArguments.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/automation/ToolDefinition.h"
#include "core/base/Ascii.h"
#include "core/base/Utf16.h"
#include "core/base/Numeric.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"

namespace ormolite {

namespace {

// Builds the argument name in single quotes followed by the rest, so Refuse("size", " is
// required.") throws "'size' is required."; the reserve counts the two quotes.
[[noreturn]] void Refuse(std::string_view name, std::string_view rest) {
    std::string message;
    message.reserve(name.size() + rest.size() + 2);
    message.append(1, '\'').append(name).append(1, '\'').append(rest);
    throw ToolException(message);
}

// Finite values only: the readers refuse NaN and the infinities with their own message.
std::optional<double> FiniteNumber(std::string_view text) {
    // ParseNumber itself accepts "NaN" and "Infinity" and turns out-of-range magnitudes into
    // infinity, so the isfinite test is what makes all of those none here.
    auto value = ToolArguments::ParseNumber(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// The compact JSON text of a value, for list items that are not strings.
std::string JsonText(const JsonValue& value) {
    // A number keeps the text it was sent with, so 1.50 stays "1.50"; strings are handled by the
    // caller, and objects, arrays and bools are rewritten by the compact writer.
    if (value.IsNumber()) return std::string(value.GetNumberText());
    JsonWriter writer(JsonLayout::Compact);
    writer.Value(value);
    return writer.Take();
}

}  // namespace

// Any value that is not an object leaves object_ empty, so every later Get returns none instead of
// failing.
ToolArguments::ToolArguments(const JsonValue* value) {
    if (value && value->IsObject()) object_ = *value;
}

// Passes a pointer into the optional, or null when the optional is empty.
ToolArguments::ToolArguments(const std::optional<JsonValue>& value) : ToolArguments(value ? &*value : nullptr) {}

std::optional<JsonValue> ToolArguments::Get(std::string_view name) const {
    // An empty name is raised before the object is checked, so the error appears even on an empty
    // reader.
    if (name.empty()) throw ArgumentError("An argument needs a name.", "name");
    if (!object_) return std::nullopt;
    std::optional<JsonValue> member = object_->Find(name);
    // A null value is reported as absent, so {"size": null} behaves like no size at all.
    if (member && member->IsNull()) return std::nullopt;
    return member;
}

std::optional<std::string> ToolArguments::String(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    // Scalars become text, so a number or flag sent where text is expected still reads; objects
    // and arrays fall to the default and read as absent instead of being refused.
    switch (value->Kind()) {
        case JsonValueKind::String: return std::string(value->GetString());
        case JsonValueKind::Number: return std::string(value->GetNumberText());
        case JsonValueKind::Bool: return std::string(value->GetBool() ? "true" : "false");
        default: return std::nullopt;
    }
}

std::string ToolArguments::Required(std::string_view name) const {
    auto text = String(name);
    // An empty string counts as missing, and so does an object or array, because String returns
    // none for those.
    if (!text || text->empty()) Refuse(name, " is required.");
    return *text;
}

std::optional<std::string> ToolArguments::Path(std::string_view name) const {
    std::optional<std::string> path = String(name);
    // None is returned unchanged; an empty string skips the root check below and is returned as it
    // is.
    if (!path) return path;
    if (path->find('\0') != std::string::npos) Refuse(name, " cannot contain a NUL character.");
    // The bytes are taken as UTF-8, so names with non-ASCII characters keep their meaning in the
    // path.
    const std::filesystem::path file(std::u8string(reinterpret_cast<const char8_t*>(path->data()), path->size()));
    // On Windows a path from the root of the current drive ("\work\a.png", "/work/a.png") is taken as
    // full too: it never depends on the working folder, and clients under Wine send such paths.
    if (!path->empty() && !file.has_root_directory())
        Refuse(name, " should be a full path; '" + *path + "' is not one.");
    return path;
}

std::optional<double> ToolArguments::Number(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    std::optional<double> number;
    // A JSON number is parsed from its sent text and a string by the same parser, so 12.5 and
    // "12.5" both give 12.5; a bool, object or array leaves number empty and is refused.
    if (value->IsNumber()) number = FiniteNumber(value->GetNumberText());
    else if (value->IsString()) number = FiniteNumber(value->GetString());
    if (!number) Refuse(name, " should be a number.");
    return number;
}

double ToolArguments::RequiredNumber(std::string_view name) const {
    // Has is tested first so that a missing value gives "is required"; once the value is present,
    // Number either returns it or throws, so the dereference never meets none.
    if (!Has(name)) Refuse(name, " is required.");
    return *Number(name);
}

std::optional<int32_t> ToolArguments::Int(std::string_view name) const {
    auto number = Number(name);
    if (!number) return std::nullopt;
    // Rounds half to even before saturating: 2.5 gives 2, 3.5 gives 4, and 1e12 becomes the
    // largest int32.
    return ToInt32(RoundHalfEven(*number));
}

std::optional<bool> ToolArguments::Bool(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    if (value->Kind() == JsonValueKind::Bool) return value->GetBool();
    if (value->IsString()) {
        // Strings are trimmed and compared without regard to case, so " TRUE " reads as true; the
        // numbers 1 and 0 are refused.
        std::string_view text = TrimWhiteSpace(value->GetString());
        if (EqualsIgnoringAsciiCase(text, "true")) return true;
        if (EqualsIgnoringAsciiCase(text, "false")) return false;
    }
    Refuse(name, " should be true or false.");
}

std::optional<ToolArguments> ToolArguments::Object(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    // Any other kind reads as absent instead of being refused, unlike most other readers.
    if (!value || !value->IsObject()) return std::nullopt;
    return ToolArguments(&*value);
}

std::optional<std::vector<std::string>> ToolArguments::Strings(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    // A lone string is taken as a list of one item.
    if (value->IsString()) return std::vector<std::string>{std::string(value->GetString())};
    if (!value->IsArray()) Refuse(name, " should be a list of strings.");
    std::vector<std::string> texts;
    texts.reserve(value->Items().size());
    // Items that are not strings are kept as their compact JSON text, so [1, true] gives "1" and
    // "true"; no list item is ever refused.
    for (const JsonValue& item : value->Items()) texts.push_back(item.IsString() ? std::string(item.GetString()) : JsonText(item));
    return texts;
}

std::optional<Point> ToolArguments::Position(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    if (value->IsObject()) {
        // x and y may be numbers or numeric strings here; a missing one throws "'x' is required.",
        // which names the member and not the position argument.
        ToolArguments inner(&*value);
        double x = inner.RequiredNumber("x");
        double y = inner.RequiredNumber("y");
        return Point{x, y};
    }
    if (value->IsArray() && value->Items().size() == 2) {
        // An item that is not a number fails as the JSON reader's type error, as any misuse of the
        // request's values does.
        auto x = FiniteNumber(value->Items()[0].GetNumberText());
        auto y = FiniteNumber(value->Items()[1].GetNumberText());
        // Only two finite numbers make a point; a non-finite item, or a list of any other length,
        // falls through to the refusal.
        if (x && y) return Point{*x, *y};
    }
    Refuse(name, " should be {\"x\": \u2026, \"y\": \u2026}.");
}

std::optional<Rgba> ToolArguments::Colour(std::string_view name) const {
    std::optional<JsonValue> value = Get(name);
    if (!value) return std::nullopt;
    if (value->IsString()) {
        auto colour = ParseColour(value->GetString());
        if (!colour) Refuse(name, " is not a colour: " + std::string(value->GetString()) + ".");
        return colour;
    }
    if (value->IsArray() && (value->Items().size() == 3 || value->Items().size() == 4)) {
        // Alpha starts opaque, so a list of three items gives an opaque colour.
        uint8_t channels[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < value->Items().size(); ++i) {
            // Array items are JSON numbers, so never NaN; values past a double's range saturate.
            double v = ParseNumber(value->Items()[i].GetNumberText()).value_or(0.0);
            // Each channel is rounded half to even and then clamped, so [300, -4, 127.5] gives
            // 255, 0 and 128.
            channels[i] = ClampToByte(ToInt32(RoundHalfEven(v)));
        }
        return Rgba{channels[0], channels[1], channels[2], channels[3]};
    }
    Refuse(name, " should be a colour such as \"#FF3300\".");
}

std::optional<Rgba> ToolArguments::ParseColour(std::string_view text) {
    // Surrounding white space is trimmed and the text is lowered, so names and hex digits match in
    // any case.
    std::string s(TrimWhiteSpace(text));
    for (char& c : s) c = AsciiLower(c);

    struct Named {
        const char* name;
        Rgba colour;
    };
    static constexpr Named kNames[] = {
        {"black", {0, 0, 0, 255}},       {"white", {255, 255, 255, 255}}, {"red", {255, 0, 0, 255}},
        {"green", {0, 128, 0, 255}},     {"blue", {0, 0, 255, 255}},      {"yellow", {255, 255, 0, 255}},
        {"gray", {128, 128, 128, 255}},  {"grey", {128, 128, 128, 255}},  {"transparent", {0, 0, 0, 0}},
        {"none", {0, 0, 0, 0}},
    };
    // Names are tried before hex digits.
    for (const Named& named : kNames)
        if (s == named.name) return named.colour;

    // The leading '#' is optional, so "FF3300" and "#FF3300" give the same colour.
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    // Three digits are doubled, so "f30" becomes "ff3300"; a four-digit short form is not expanded
    // and fails the length check.
    if (s.size() == 3) s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    uint8_t channels[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < s.size(); i += 2) {
        // Pairs are read as R, G, B, and then A when there are eight digits; six digits leave
        // alpha at 255.
        int high = HexDigitValue(s[i]), low = HexDigitValue(s[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "ff" gives 15 * 16 + 15 = 255.
        channels[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

std::string ToolArguments::Hex(const Rgba& colour) {
    std::string text = "#";
    auto append = [&](uint8_t v) {
        // High nibble first, so 0x3C is written as "3C".
        text += HexDigitsUpper[v >> 4];
        text += HexDigitsUpper[v & 15];
    };
    append(colour.R);
    append(colour.G);
    append(colour.B);
    // Alpha is written only when the colour is not opaque, and ParseColour reads either form back
    // to the same colour.
    if (colour.A != 255) append(colour.A);
    return text;
}

std::string ToolArguments::Unescape(std::string_view text) {
    // Text without a backslash is returned at once, without the copy loop.
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash before n or before another backslash is an escape; a backslash before
        // any other character, or at the very end, is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            // Skips the escaped character, so a doubled backslash followed by n gives one
            // backslash and a plain n, not a line feed.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<double> ToolArguments::ParseNumber(std::string_view text) {
    // Only ASCII white space is trimmed, from both ends.
    size_t begin = 0, end = text.size();
    while (begin < end && IsAsciiSpace(text[begin])) ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1])) --end;
    std::string_view s = text.substr(begin, end - begin);

    bool negative = false;
    // One sign is taken off and applied at the end, so it works the same for NaN, Infinity and
    // digits; from_chars then never sees a sign.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    // The words must be the whole remaining text, so "-infinity" gives negative infinity, while
    // "inf" has no digits and gives none.
    if (EqualsIgnoringAsciiCase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (EqualsIgnoringAsciiCase(s, "infinity")) return sign * std::numeric_limits<double>::infinity();

    // Digits, an optional point with digits, an optional exponent; at least one digit in the mantissa.
    size_t i = 0, intDigits = 0, fracDigits = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++intDigits;
    // Keeps where the mantissa ends, because the out-of-range fallback below looks for the first
    // significant digit only up to that point.
    const size_t mantissaEnd = [&] {
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++fracDigits;
        }
        return i;
    }();
    // Rejects ".", "e5" and the empty string; ".5" and "5." pass.
    if (intDigits + fracDigits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        size_t expDigits = 0;
        while (i < s.size() && IsAsciiDigit(s[i])) {
            // Accumulation stops once the exponent reaches 100000, which keeps it from overflowing
            // while still leaving it far past any double's range.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
            ++i, ++expDigits;
        }
        // An exponent marker with no digits, as in "1e" or "1e+", is not a number.
        if (expDigits == 0) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    // Any character left over, as in "12px", makes the whole text invalid.
    if (i != s.size()) return std::nullopt;

    double value = 0;
    // The text has already been checked by hand, so from_chars sees only an unsigned decimal.
    auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == s.data() + s.size()) return sign * value;
    // Any failure other than out of range means the text is not a number.
    if (result.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: past the largest double reads as infinity, below the smallest as zero. The decimal
    // exponent of the first significant digit decides which.
    long long firstSignificant = -1;  // index of the first non-zero digit among all mantissa digits
    long long index = 0;
    // Counts the leading zeros across the integer and fraction digits, skipping the point; in
    // "0.000123" the 1 is at index 4.
    for (size_t k = 0; k < mantissaEnd; ++k) {
        if (!IsAsciiDigit(s[k])) continue;
        if (s[k] != '0') {
            firstSignificant = index;
            break;
        }
        ++index;
    }
    // A mantissa with no non-zero digit gives a signed zero.
    if (firstSignificant < 0) return sign * 0.0;
    // Decimal exponent of the first significant digit: "0.000123e-400" gives 1 - 4 - 1 - 400 =
    // -404, so zero; "123e400" gives 3 - 0 - 1 + 400 = 402, so infinity.
    long long magnitude = static_cast<long long>(intDigits) - firstSignificant - 1 + exponent;
    return magnitude > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
}

}  // namespace ormolite
