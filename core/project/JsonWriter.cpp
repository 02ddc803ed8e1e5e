#include "core/project/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/base/Ascii.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/project/JsonReader.h"

namespace ormolite {
namespace {

// What each ASCII byte becomes inside a string: 0 itself, 'u' a \u escape, or the letter of its
// two-character escape.
constexpr std::array<char, 128> MakeAsciiEscapes() {
    // Built at compile time in three steps whose order matters: every control byte and 0x7F starts
    // as 'u', then the listed signs become 'u', then newline, carriage return, tab, backspace,
    // form feed and backslash overwrite their entries with their short escape letters.
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c) table[c] = (c < 0x20 || c == 0x7F) ? 'u' : 0;
    for (char c : {'"', '&', '\'', '+', '<', '>', '`'}) table[static_cast<unsigned char>(c)] = 'u';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 128> AsciiEscapes = MakeAsciiEscapes();

void AppendUnitEscape(std::string& out, uint32_t unit) {
    const std::string_view hex = HexDigitsUpper;
    char text[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
    out.append(text, 6);
}

[[noreturn]] void InvalidText() { throw ArgumentError("Cannot write text that is not valid UTF-8.", "value"); }

// Decodes one multi-byte UTF-8 sequence at text[i] (lead byte >= 0x80), strictly: no overlong forms,
// no surrogate halves, nothing past U+10FFFF. Advances i past it.
uint32_t DecodeSequence(std::string_view text, size_t& i) {
    // lo and hi bound only the second byte: after E0 it must be at least A0 (no overlong
    // three-byte forms), after ED at most 9F (no surrogates), after F0 at least 90 (no overlong
    // four-byte forms), after F4 at most 8F (nothing past U+10FFFF). Leads C0, C1 and F5 and above
    // fall to the else branch. For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
    const auto byte = [&](size_t k) -> uint32_t { return static_cast<unsigned char>(text[k]); };
    uint32_t lead = byte(i);
    size_t length;
    uint32_t lo = 0x80, hi = 0xBF, cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // U+D800 ... U+DFFF are not characters
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        InvalidText();
    }
    // A sequence cut off by the end of the text is refused here, before any byte past the view is
    // read.
    if (i + length > text.size()) InvalidText();
    for (size_t k = 1; k < length; ++k) {
        uint32_t b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) InvalidText();
        cp = (cp << 6) | (b & 0x3F);
    }
    i += length;
    return cp;
}

// The decimal text of an integer, or the shortest round-trip text of a double: to_chars writes
// integral doubles without a fraction ("72") and uses an exponent only where it is shorter, which
// JSON accepts ("1e+21"). 32 characters hold every int64, uint64 and double.
template <class T>
void AppendNumber(std::string& out, T value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

namespace {

// The text's characters as a JSON string's contents (no quotes).
void AppendEscaped(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Runs of plain characters are copied at once.
        size_t start = i;
        while (i < text.size()) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80 || AsciiEscapes[c] != 0) break;
            ++i;
        }
        out.append(text.data() + start, i - start);
        if (i == text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            char escape = AsciiEscapes[c];
            if (escape == 'u') {
                AppendUnitEscape(out, c);
            } else {
                out.push_back('\\');
                out.push_back(escape);
            }
            ++i;
            continue;
        }
        // DecodeSequence throws on malformed UTF-8 after part of the text is already in out, which
        // is why String and PropertyName escape into a scratch string first.
        uint32_t cp = DecodeSequence(text, i);
        // A code point past U+FFFF becomes a surrogate pair: for U+1F600, cp - 0x10000 = 0xF600,
        // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            AppendUnitEscape(out, 0xD800 + (cp >> 10));
            AppendUnitEscape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUnitEscape(out, cp);
        }
    }
}

}  // namespace

void JsonWriter::AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    AppendEscaped(out, text);
    out.push_back('"');
}

JsonEncodedName::JsonEncodedName(std::string_view name) { JsonWriter::AppendQuoted(quoted_, name); }

JsonWriter::JsonWriter(JsonLayout layout) : layout_(layout) {}

std::string JsonWriter::Take() {
    // clear() after the move makes sure the writer starts out empty. Resetting the scopes and both
    // flags lets the next call begin a new root value.
    std::string text = std::move(out_);
    out_.clear();
    scopes_.clear();
    nameWritten_ = false;
    complete_ = false;
    return text;
}

void JsonWriter::NewLine(size_t depth) {
    // CR LF, then two spaces for each level of depth.
    out_.append("\r\n", 2);
    out_.append(depth * 2, ' ');
}

void JsonWriter::BeforeValue() {
    // At the root, a value is allowed only while nothing complete has been written yet.
    if (scopes_.empty()) {
        if (complete_) throw InvalidOperationError("The JSON text already holds its one root value.");
        return;
    }
    Scope& scope = scopes_.back();
    // In an object, BeforeName has already written the comma and the line break, so the value only
    // uses up the waiting name.
    if (scope.isObject) {
        if (!nameWritten_) throw InvalidOperationError("A member name must come before a value inside a JSON object.");
        nameWritten_ = false;
        return;
    }
    // The post-increment leaves out the comma before the first item. Depth is the number of open
    // scopes, so an item of the root array is indented by two spaces.
    if (scope.count++ > 0) out_.push_back(',');
    if (layout_ == JsonLayout::Indented) NewLine(scopes_.size());
}

void JsonWriter::BeforeName() {
    // Refuses a name outside an object, or a second name before the first one's value.
    if (scopes_.empty() || !scopes_.back().isObject || nameWritten_)
        throw InvalidOperationError("A member name can only be written inside a JSON object, before its value.");
    if (scopes_.back().count++ > 0) out_.push_back(',');
    if (layout_ == JsonLayout::Indented) NewLine(scopes_.size());
    nameWritten_ = true;
}

void JsonWriter::PropertyName(std::string_view name) {
    // Escape first so that a refused name leaves the output as it was.
    std::string quoted;
    AppendQuoted(quoted, name);
    BeforeName();
    out_ += quoted;
    out_.append(layout_ == JsonLayout::Indented ? ": " : ":");
}

void JsonWriter::PropertyName(const JsonEncodedName& name) {
    BeforeName();
    out_ += name.Quoted();
    out_.append(layout_ == JsonLayout::Indented ? ": " : ":");
}

void JsonWriter::StartObject() {
    BeforeValue();
    out_.push_back('{');
    // A count of zero marks a scope with nothing in it yet: no comma goes before its first entry,
    // and End keeps it on one line.
    scopes_.push_back({true, 0});
}

void JsonWriter::StartArray() {
    BeforeValue();
    out_.push_back('[');
    scopes_.push_back({false, 0});
}

void JsonWriter::End(bool isObject) {
    // Also refuses to close while a name waits for its value. The scope is popped before NewLine
    // so the closing bracket is indented at the parent's depth; an empty scope closes on the same
    // line as {} or [].
    if (scopes_.empty() || scopes_.back().isObject != isObject || nameWritten_)
        throw InvalidOperationError(isObject ? "No JSON object to end here." : "No JSON array to end here.");
    bool empty = scopes_.back().count == 0;
    scopes_.pop_back();
    if (!empty && layout_ == JsonLayout::Indented) NewLine(scopes_.size());
    out_.push_back(isObject ? '}' : ']');
    // Closing the last open scope completes the root value.
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::EndObject() { End(true); }
void JsonWriter::EndArray() { End(false); }

void JsonWriter::Base64(std::span<const uint8_t> bytes) {
    // Each digit is written as a string writes it: most as themselves, "+" as a six-character escape.
    // The escapes are counted first so that the output is made large enough once (with room for the rest
    // of a typical answer); then every whole group of three bytes goes straight into it, its four digits
    // at once unless one of them is escaped.
    struct Digits {
        char plain[64];
        uint8_t extra[64];  // characters beyond the first
        char text[64][8];
    };
    // Built once, on the first call, by escaping each Base64 digit on its own: plain holds its
    // first output character, extra the count of characters beyond it, and text the whole form,
    // which fits in 8 bytes.
    static const Digits digits = [] {
        Digits d{};
        for (size_t i = 0; i < 64; ++i) {
            std::string text;
            AppendEscaped(text, Base64Digits.substr(i, 1));
            d.plain[i] = text[0];
            d.extra[i] = uint8_t(text.size() - 1);
            std::copy(text.begin(), text.end(), d.text[i]);
        }
        return d;
    }();
    // Only whole groups of three bytes are counted here. The last one or two bytes, with their
    // padding, are encoded by Base64Encode and escaped into tail together with the closing quote.
    const size_t groups = bytes.size() / 3;
    const uint8_t* in = bytes.data();
    size_t extra = 0;
    for (size_t g = 0; g < groups; ++g, in += 3) {
        const uint32_t v = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        extra += digits.extra[v >> 18] + digits.extra[(v >> 12) & 63] + digits.extra[(v >> 6) & 63] + digits.extra[v & 63];
    }
    std::string tail;
    AppendEscaped(tail, Base64Encode(bytes.subspan(groups * 3)));
    tail.push_back('"');
    // Runs only after every size is known, so the comma or line break goes in before the opening
    // quote's position `at`.
    BeforeValue();
    // One quote, four digits for each group and the extra escape characters: 6 bytes give 1 + 8 =
    // 9 when no digit is escaped.
    const size_t body = 1 + groups * 4 + extra;
    out_.reserve(out_.size() + body + tail.size() + 65536);
    const size_t at = out_.size();
    // The second loop writes exactly what the first counted (four digits plus their extras for
    // each group), so p ends at at + body.
    out_.resize(at + body);
    char* p = out_.data() + at;
    *p++ = '"';
    in = bytes.data();
    for (size_t g = 0; g < groups; ++g, in += 3) {
        const uint32_t v = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        const uint32_t four[4] = {v >> 18, (v >> 12) & 63, (v >> 6) & 63, v & 63};
        // Fast path: none of the four digits needs an escape, so each is one character.
        if ((digits.extra[four[0]] | digits.extra[four[1]] | digits.extra[four[2]] | digits.extra[four[3]]) == 0) {
            p[0] = digits.plain[four[0]], p[1] = digits.plain[four[1]], p[2] = digits.plain[four[2]], p[3] = digits.plain[four[3]];
            p += 4;
            continue;
        }
        for (uint32_t d : four) {
            std::memcpy(p, digits.text[d], 1 + size_t(digits.extra[d]));
            p += 1 + digits.extra[d];
        }
    }
    out_ += tail;
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::String(std::string_view utf8) {
    // The text is escaped before BeforeValue, so invalid UTF-8 throws while the output and the
    // structure state are still unchanged.
    std::string quoted;
    AppendQuoted(quoted, utf8);
    BeforeValue();
    out_ += quoted;
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::Int(int64_t value) {
    BeforeValue();
    AppendNumber(out_, value);
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::UInt(uint64_t value) {
    BeforeValue();
    AppendNumber(out_, value);
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::Double(double value) {
    // The finite check comes before BeforeValue, so a refused number leaves the writer as it was.
    if (!std::isfinite(value)) throw ArgumentError("Cannot write a number that is not finite.", "value");
    BeforeValue();
    AppendNumber(out_, value);
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_.append(value ? "true" : "false");
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::Null() {
    BeforeValue();
    out_.append("null");
    if (scopes_.empty()) complete_ = true;
}

void JsonWriter::Value(const JsonValue& value) {
    switch (value.Kind()) {
    case JsonValueKind::Null: Null(); break;
    case JsonValueKind::Bool: Bool(value.GetBool()); break;
    case JsonValueKind::String: String(value.GetString()); break;
    case JsonValueKind::Number:
        BeforeValue();
        // A number's source text is copied as it stands, so "1.50" stays "1.50" and is not
        // rewritten as a double.
        out_ += value.GetNumberText();
        if (scopes_.empty()) complete_ = true;
        break;
    case JsonValueKind::Array:
        StartArray();
        for (const JsonValue& item : value.Items()) Value(item);
        EndArray();
        break;
    case JsonValueKind::Object:
        StartObject();
        // Members are walked in source order with duplicate names included, so each one is written
        // again; names are escaped anew through PropertyName.
        for (const auto& [name, member] : value.Members()) {
            PropertyName(name);
            Value(member);
        }
        EndObject();
        break;
    }
}

}  // namespace ormolite
