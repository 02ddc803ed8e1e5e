#pragma once
// JsonWriter: the one JSON writer of the program, for the project manifest and for the automation
// protocol's lines. It writes UTF-8 into one growing string.
//
// Layouts:
//   Compact  - no white space at all: {"a":1,"b":[1,2]}
//   Indented - each member and element on its own line, two spaces per nesting level, CR LF line ends,
//              one space after a member's colon, an empty object or array as {} or [] on its member's
//              line, and no line end after the root value.
//
// Escaping (both layouts): printable ASCII is written as it is except " & ' + < > \ and `; line feed,
// carriage return, tab, backspace, form feed and backslash get their two-character escapes; every
// other character (those six signs, the other control characters, U+007F and everything beyond ASCII)
// becomes \u with four upper-case hex digits, a character past U+FFFF as its UTF-16 surrogate pair.
// So the output is pure ASCII whatever the text, and safe to embed in HTML or a script.
//
// Numbers: integers as plain decimal digits; doubles in the shortest form that reads back to the same
// double (std::to_chars), integral values without a fraction ("72").
//
// Failures: a double that is not finite and text that is not valid UTF-8 (which includes encoded
// surrogate halves) cannot be written: ArgumentError, and the caller should drop the partial output.
// Calls out of structure (a value where a member name is due, an end without a start, a second root
// value) are programming errors: InvalidOperationError.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

class JsonValue;

enum class JsonLayout { Compact, Indented };

// A member name escaped and quoted once, for names written many times.
class JsonEncodedName {
public:
    explicit JsonEncodedName(std::string_view name);
    // The quoted, escaped text, e.g. "\"documentID\"".
    const std::string& Quoted() const noexcept { return quoted_; }

private:
    std::string quoted_;
};

class JsonWriter {
public:
    explicit JsonWriter(JsonLayout layout = JsonLayout::Compact);

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void PropertyName(std::string_view name);
    void PropertyName(const JsonEncodedName& name);

    void String(std::string_view utf8);
    // Writes the bytes' standard Base64 text as a string, exactly as String(Base64Encode(bytes)) does,
    // encoded in one pass straight into the output, which grows once: a large picture in an answer
    // is held as its bytes and the answer, not also as separate text and a quoted copy of it.
    void Base64(std::span<const uint8_t> bytes);
    void Int(int64_t value);
    void UInt(uint64_t value);
    void Double(double value);
    void Bool(bool value);
    void Null();
    // Writes a whole parsed value (numbers keep their original text).
    void Value(const JsonValue& value);

    // True once one complete root value has been written.
    bool IsComplete() const noexcept { return complete_; }
    const std::string& Text() const noexcept { return out_; }
    // Hands the text over; the writer is left empty and ready for a new root value.
    std::string Take();

    // Appends the quoted, escaped form of UTF-8 text to `out` (ArgumentError for invalid UTF-8).
    static void AppendQuoted(std::string& out, std::string_view utf8);

private:
    struct Scope {
        bool isObject;
        int32_t count;
    };
    void BeforeValue();
    void BeforeName();
    void NewLine(size_t depth);
    void End(bool isObject);

    JsonLayout layout_;
    std::string out_;
    std::vector<Scope> scopes_;
    bool nameWritten_ = false;
    bool complete_ = false;
};

}  // namespace ormolite
