#pragma once
// JsonReader: strict JSON reading for the project manifest, as a pull reader over tokens. (Requests of
// the automation protocol are read as JsonValue documents, JsonValue.h, by the same rules.)
//
// Strictness, for every use:
// - RFC 8259 JSON only: no comments, no trailing commas, no single quotes, no NaN/Infinity literals,
//   nothing after the root value but white space (a NUL byte anywhere is refused). A UTF-8 byte-order
//   mark at the start is skipped.
// - Text must be valid UTF-8; every JSON escape is accepted, an unpaired \uD800-style escape is not.
// - Objects and arrays nest at most `maxDepth` levels (64 by default); deeper input fails before any
//   token is handed out.
// - Numbers keep their source text. An integer read (GetInt32, GetUInt32, GetInt64, ...) accepts only
//   a JSON integer within the type's range: 800.0, 8e2 and the string "800" are not integers. Doubles
//   accept any JSON number.
// - Member names are compared exactly (case-sensitive); the reader never renames.
// Every failure is a JsonError with a sentence of its own, valid UTF-8 (input bytes it quotes that are
// not become U+FFFD); a failed parse hands out nothing.
//
// The whole input is checked and tokenised when the reader is made (the texts read here are small:
// manifests and protocol lines), so a malformed end is found before the first token is looked at.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "core/base/EnumNames.h"

#include "core/project/JsonValue.h"

namespace ormolite {

ORMOLITE_ENUM(JsonTokenType, int, None, StartObject, EndObject, StartArray, EndArray, PropertyName, String, Number, True, False, Null)

class JsonReader {
public:
    // Checks and tokenises the whole input; JsonError when it is not one valid JSON value.
    explicit JsonReader(std::string_view utf8, int32_t maxDepth = JsonDefaultMaxDepth);

    // Moves to the next token; false (token None) after the last one.
    bool Read();
    JsonTokenType TokenType() const noexcept;
    // Nesting level of the current token: 0 for the root value and its closing token.
    int32_t CurrentDepth() const noexcept;

    // The unescaped text of a String or PropertyName token; JsonError on any other token.
    const std::string& GetString() const;
    // The source text of a Number token; JsonError on any other token.
    const std::string& GetNumberText() const;
    int32_t GetInt32() const { return JsonNumberToInt32(GetNumberText()); }
    uint32_t GetUInt32() const { return JsonNumberToUInt32(GetNumberText()); }
    int64_t GetInt64() const { return JsonNumberToInt64(GetNumberText()); }
    uint64_t GetUInt64() const { return JsonNumberToUInt64(GetNumberText()); }
    double GetDouble() const { return JsonNumberToDouble(GetNumberText()); }
    // True or False token; JsonError otherwise.
    bool GetBool() const;

    // On a PropertyName: moves to its value and, when that is an object or array, on to its end. On a
    // StartObject or StartArray: moves to the matching end. On any other token: stays.
    void Skip();
    // Reads the value that starts at the current token (moving to a PropertyName's value first) and
    // leaves the reader on the value's last token.
    JsonValue ReadValue();

    // A JsonError naming the current token, for callers that refuse it ("expected X, found Y").
    [[noreturn]] void Fail(std::string_view expected) const;

    struct Token {
        JsonTokenType type;
        int32_t depth;
        uint32_t match;  // for a start token: index of its end token
        std::string text;
    };

private:
    const Token& Current() const;

    std::vector<Token> tokens_;
    size_t next_ = 0;  // index of the token after the current one
};

}  // namespace ormolite
