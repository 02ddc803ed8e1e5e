/*
 * Implements the non-template part of the project JSON mapping: reading texts and enumeration
 * values, writing enumeration values, and the converters for identifiers and curve channels.
 * Identifiers go through Parse, which picks a form by the trimmed text's length and first
 * character and hands it to ParseDigits or ParseHexConstants; both fill sixteen bytes in text
 * order for a Guid. Every reader expects the JsonReader on the value's first token and throws
 * JsonError with a fixed message on a wrong shape.
 */
#include "core/project/ProjectJson.h"

#include <array>
#include <charconv>

#include "core/base/Ascii.h"

namespace ormolite {
namespace {

// Exactly 32 hex digits, optionally with hyphens after digits 8, 12, 16 and 20 (all four or none).
std::optional<Guid> ParseDigits(std::string_view text, bool hyphens) {
    if (text.size() != (hyphens ? 36u : 32u)) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    size_t digit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Indices 8, 13, 18 and 23 are where the hyphens fall after 8, 12, 16 and 20 digits, once
        // the earlier hyphens are counted; any other character there refuses the text.
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int v = HexDigitValue(text[i]);
        if (v < 0) return std::nullopt;
        // Even digits fill a byte's high nibble and odd ones its low nibble, so "3f" gives 0x3F;
        // the bytes start at zero, so OR-ing in each nibble is enough.
        bytes[digit / 2] = uint8_t(bytes[digit / 2] | (digit % 2 ? v : v << 4));
        ++digit;
    }
    return Guid(bytes);
}

// {0xXXXXXXXX,0xXXXX,0xXXXX,{0xXX,0xXX,0xXX,0xXX,0xXX,0xXX,0xXX,0xXX}}: each constant has a "0x"
// prefix and 1 to (its width) hex digits; white space between the parts is ignored.
std::optional<Guid> ParseHexConstants(std::string_view text) {
    // White space is dropped before parsing, so spaces anywhere are accepted, even inside a
    // constant ("0x 1F" reads as 0x1F).
    std::string compact;
    for (char c : text)
        if (!IsAsciiSpace(c)) compact.push_back(c);
    std::string_view s = compact;
    const auto take = [&s](char c) {
        if (s.empty() || s.front() != c) return false;
        s.remove_prefix(1);
        return true;
    };
    const auto constant = [&](int maxDigits, uint64_t& value) {
        if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
        s.remove_prefix(2);
        int count = 0;
        value = 0;
        while (!s.empty() && HexDigitValue(s.front()) >= 0) {
            // The limit counts leading zeros too, so 0x000000001 is refused for the 8-digit
            // constant; at most eight digits are summed, so the value cannot overflow.
            if (++count > maxDigits) return false;
            value = value * 16 + uint64_t(HexDigitValue(s.front()));
            s.remove_prefix(1);
        }
        return count > 0;
    };
    std::array<uint8_t, 16> bytes{};
    uint64_t a, b, c;
    if (!take('{') || !constant(8, a) || !take(',') || !constant(4, b) || !take(',') || !constant(4, c) || !take(',') || !take('{'))
        return std::nullopt;
    // The first constant is stored big-endian: 0x12345678 gives the bytes 12 34 56 78. The two
    // 4-digit constants follow it in the same way.
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(a >> (24 - 8 * i));
    bytes[4] = uint8_t(b >> 8), bytes[5] = uint8_t(b);
    bytes[6] = uint8_t(c >> 8), bytes[7] = uint8_t(c);
    for (int i = 0; i < 8; ++i) {
        uint64_t v;
        // The eighth byte is closed by '}' instead of ','. The outer '}' is taken after the loop,
        // and nothing may follow it.
        if (!constant(2, v) || !take(i < 7 ? ',' : '}')) return std::nullopt;
        bytes[8 + i] = uint8_t(v);
    }
    if (!take('}') || !s.empty()) return std::nullopt;
    return Guid(bytes);
}

}  // namespace

namespace ProjectJson {

std::optional<std::string> ReadText(JsonReader& reader) {
    if (reader.TokenType() == JsonTokenType::Null) return std::nullopt;
    if (reader.TokenType() != JsonTokenType::String) reader.Fail("a string");
    return reader.GetString();
}

int32_t ReadEnumValue(JsonReader& reader, std::span<const JsonEnumMember> members, std::string_view typeName) {
    // A JSON number is taken as it is, even when no member has that value.
    if (reader.TokenType() == JsonTokenType::Number) return reader.GetInt32();
    if (reader.TokenType() != JsonTokenType::String) reader.Fail(std::string("a ") + std::string(typeName) + " name");
    const std::string& raw = reader.GetString();
    // Names match after trimming and ignoring ASCII case, so " master " matches a member named
    // Master.
    std::string_view text = TrimAscii(raw);
    for (const auto& member : members)
        if (EqualsIgnoringAsciiCase(text, member.Name)) return member.Value;
    // Decimal digits, with an optional sign, give the numeric value itself.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        int32_t value = 0;
        // std::from_chars refuses a leading '+', so it is skipped here; a '-' is left for
        // from_chars to parse.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        auto result = std::from_chars(first, text.data() + text.size(), value);
        // Digits out of the int32 range, such as "99999999999", fail here and fall through to the
        // error.
        if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return value;
    }
    // The message quotes the raw text, with its white space untrimmed.
    throw JsonError("The text \"" + raw + "\" names no member of " + std::string(typeName) + ".");
}

void WriteEnumValue(JsonWriter& writer, int32_t value, std::span<const JsonEnumMember> members) {
    for (const auto& member : members) {
        if (member.Value == value) {
            writer.String(member.Name);
            return;
        }
    }
    // A value with no member is written as its number, which ReadEnumValue reads back.
    writer.Int(value);
}


}  // namespace ProjectJson

// ---- identifiers --------------------------------------------------------------------------------

std::optional<Guid> UppercaseGuidConverter::Parse(std::string_view text) {
    text = TrimAscii(text);
    // The trimmed length picks the form: 32 plain digits, 36 hyphenated, or 38 wrapped in a
    // matching pair of braces or parentheses. Any other text that starts with '{' is tried as hex
    // constants.
    if (text.size() == 32) return ParseDigits(text, false);
    if (text.size() == 36) return ParseDigits(text, true);
    if (text.size() == 38 && ((text.front() == '{' && text.back() == '}') || (text.front() == '(' && text.back() == ')')))
        return ParseDigits(text.substr(1, 36), true);
    if (!text.empty() && text.front() == '{') return ParseHexConstants(text);
    return std::nullopt;
}

Guid UppercaseGuidConverter::Read(JsonReader& reader) {
    // Null gets the same "not a UUID" message as a string that does not parse.
    if (reader.TokenType() == JsonTokenType::Null) throw JsonError("not a UUID");
    if (reader.TokenType() != JsonTokenType::String) reader.Fail("a string");
    auto parsed = Parse(reader.GetString());
    if (!parsed) throw JsonError("not a UUID");
    return *parsed;
}

void UppercaseGuidConverter::Write(JsonWriter& writer, const Guid& value) { writer.String(value.ToStorageString()); }

// ---- curves -------------------------------------------------------------------------------------

EquatableList<CurvePoints> CurveChannelsConverter::Read(JsonReader& reader) {
    if (reader.TokenType() != JsonTokenType::StartArray) throw JsonError("expected an array");
    std::vector<CurvePoints> channels;
    // Each inner array is one channel, and an empty one is kept. The point mapping leaves the
    // reader on each point's last token, so the next Read moves on to the following point or to
    // the closing bracket.
    while (reader.Read() && reader.TokenType() != JsonTokenType::EndArray) {
        if (reader.TokenType() != JsonTokenType::StartArray) throw JsonError("expected a curve");
        std::vector<CurvePoint> points;
        while (reader.Read() && reader.TokenType() != JsonTokenType::EndArray)
            points.push_back(JsonMapping<CurvePoint>::Read(reader));
        channels.emplace_back(std::move(points));
    }
    return EquatableList<CurvePoints>(std::move(channels));
}

void CurveChannelsConverter::Write(JsonWriter& writer, const EquatableList<CurvePoints>& channels) {
    writer.StartArray();
    for (const CurvePoints& points : channels) {
        writer.StartArray();
        // Writing mirrors reading: one array per channel, in list order, with each point written
        // by its own mapping.
        for (const CurvePoint& point : points) JsonMapping<CurvePoint>::Write(writer, point);
        writer.EndArray();
    }
    writer.EndArray();
}

}  // namespace ormolite
