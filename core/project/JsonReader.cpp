/*
 * Turns UTF-8 JSON text into a flat token list and lets callers walk it with a cursor. The
 * constructor runs nlohmann's SAX parser over the whole input at once, so malformed text throws
 * JsonError before anything is read. TokenCollector records each token with its nesting depth and
 * links every container start to its end. A TrackingIterator records how far the parser has read,
 * which is how the source spelling of "-0" is recovered. next_ is one past the current token: 0
 * before the first Read, and size + 1 after the last. Skip and ReadValue use the start-to-end
 * links, leaving the cursor on a value's last token.
 */
#include "core/project/JsonReader.h"

#include <cctype>
#include <cstring>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"

namespace ormolite {

// ---- tokenising ----------------------------------------------------------------------------------

namespace {

// A byte iterator that records how far the parser has read, so that the source text of an integer
// can be recovered when the parser reports it (it hands integers over as values only).
struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The high-water mark lives outside the iterator because the parser copies iterators, and
    // every copy must advance the same mark.
    const char* position = nullptr;
    const char** furthest = nullptr;

    reference operator*() const { return *position; }
    TrackingIterator& operator++() {
        ++position;
        if (position > *furthest) *furthest = position;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator copy = *this;
        ++*this;
        return copy;
    }
    // Compares positions only, so the end iterator matches however the mark has moved.
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.position == b.position; }
};

// The bytes a JSON number can contain, used to walk back over an integer's source text.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

class TokenCollector {
public:
    using Json = nlohmann::json;
    TokenCollector(std::vector<JsonReader::Token>& tokens, int32_t maxDepth, const char* begin, const char** furthest)
        : tokens_(tokens), maxDepth_(maxDepth), begin_(begin), furthest_(furthest) {}

    bool null() { return Add(JsonTokenType::Null); }
    bool boolean(bool value) { return Add(value ? JsonTokenType::True : JsonTokenType::False); }
    // Integers become canonical decimal text; only "-0" needs the source text, which to_string
    // turns into "0".
    bool number_integer(Json::number_integer_t value) { return AddInteger(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return AddInteger(std::to_string(value)); }
    // Floats keep the spelling the parser hands over, so their text is not rebuilt from the value.
    bool number_float(Json::number_float_t, const Json::string_t& text) { return Add(JsonTokenType::Number, text); }
    bool string(Json::string_t& value) { return Add(JsonTokenType::String, std::move(value)); }
    bool binary(Json::binary_t&) { return false; }  // never produced by the JSON text format
    bool key(Json::string_t& name) { return Add(JsonTokenType::PropertyName, std::move(name)); }
    bool start_object(std::size_t) { return Start(JsonTokenType::StartObject); }
    bool start_array(std::size_t) { return Start(JsonTokenType::StartArray); }
    bool end_object() { return End(JsonTokenType::EndObject); }
    bool end_array() { return End(JsonTokenType::EndArray); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // nlohmann's message starts with "[json.exception.parse_error.101] "; the rest is the sentence.
        std::string message = error.what();
        // Erases only a bracketed prefix, so a message without one is kept whole.
        if (auto close = message.find("] "); !message.empty() && message[0] == '[' && close != std::string::npos)
            message.erase(0, close + 2);
        if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
        // The message quotes the bytes last read, which may be part of a character or not UTF-8 at all.
        throw JsonError("Malformed JSON: " + ValidUtf8(std::move(message)));
    }

private:
    bool Add(JsonTokenType type, std::string text = {}) {
        // A member name sits one level inside its object, like the member's value.
        tokens_.push_back({type, static_cast<int32_t>(open_.size()), 0, std::move(text)});
        return true;
    }
    bool AddInteger(std::string canonical) {
        // The parser has read the integer and at most one byte after it (none at the end of input).
        // Integers have one JSON spelling per value except "-0", which the source text tells apart.
        const char* end = *furthest_;
        // Trace for "[-0]": reading stopped past ']', so furthest is begin + 4; ']' is not a
        // number byte, so end becomes begin + 3. Walking back over '0' and '-' stops at '[',
        // giving "-0". For a bare "-0", end[-1] is '0' and end stays put.
        if (end > begin_ && !IsNumberChar(end[-1])) --end;
        const char* start = end;
        while (start > begin_ && IsNumberChar(start[-1])) --start;
        std::string_view source(start, static_cast<size_t>(end - start));
        if (source == "-0" && canonical == "0") canonical = "-0";
        return Add(JsonTokenType::Number, std::move(canonical));
    }
    bool Start(JsonTokenType type) {
        // The check comes before the push. With maxDepth 2, "[[[" throws at the third opening
        // bracket.
        if (static_cast<int32_t>(open_.size()) >= maxDepth_)
            throw JsonError("The JSON nests objects and arrays deeper than " + std::to_string(maxDepth_) + " levels.");
        Add(type);
        open_.push_back(static_cast<uint32_t>(tokens_.size() - 1));
        return true;
    }
    bool End(JsonTokenType type) {
        // open_ is never empty here because the parser reports only balanced ends.
        uint32_t start = open_.back();
        open_.pop_back();
        Add(type);
        // This link is what lets Skip jump over a whole container in one step.
        tokens_[start].match = static_cast<uint32_t>(tokens_.size() - 1);
        return true;
    }

    std::vector<JsonReader::Token>& tokens_;
    int32_t maxDepth_;
    const char* begin_;
    const char** furthest_;
    std::vector<uint32_t> open_;
};

std::string Describe(const JsonReader::Token* token) {
    // A null token means the cursor is before the first token or past the last.
    if (!token) return "the end of the input";
    switch (token->type) {
    case JsonTokenType::None: return "the end of the input";
    case JsonTokenType::StartObject: return "an object";
    case JsonTokenType::EndObject: return "the end of an object";
    case JsonTokenType::StartArray: return "an array";
    case JsonTokenType::EndArray: return "the end of an array";
    case JsonTokenType::PropertyName: return "the member name \"" + token->text + "\"";
    case JsonTokenType::String: return "a string";
    case JsonTokenType::Number: return "the number " + token->text;
    case JsonTokenType::True: return "true";
    case JsonTokenType::False: return "false";
    case JsonTokenType::Null: return "null";
    }
    return "a token";
}

}  // namespace

JsonReader::JsonReader(std::string_view utf8, int32_t maxDepth) {
    // The parser takes a NUL byte for the end of the input and would ignore whatever follows it; JSON
    // allows no raw NUL anywhere (inside strings it must be escaped), so one is refused outright.
    if (const void* nul = std::memchr(utf8.data(), 0, utf8.size()))
        throw JsonError("Malformed JSON: a NUL byte (byte " +
                        std::to_string(static_cast<const char*>(nul) - utf8.data() + 1) + ").");
    const char* begin = utf8.data();
    const char* furthest = begin;
    TokenCollector collector(tokens_, maxDepth, begin, &furthest);
    TrackingIterator first{begin, &furthest};
    TrackingIterator last{begin + utf8.size(), &furthest};
    // strict is true, so anything after the single top-level value is a parse error; comments are
    // not allowed.
    nlohmann::json::sax_parse(first, last, &collector, nlohmann::json::input_format_t::json, true, false);
}

const JsonReader::Token& JsonReader::Current() const {
    // Reading before the first Read or after the end fails with "Expected a token".
    if (next_ == 0 || next_ > tokens_.size()) Fail("a token");
    return tokens_[next_ - 1];
}

bool JsonReader::Read() {
    // Stops at size + 1, so extra Reads past the end keep returning false and TokenType stays
    // None. With 3 tokens, next_ goes 1, 2, 3 (each true), then 4 (false) and stays 4.
    if (next_ <= tokens_.size()) ++next_;
    return next_ <= tokens_.size();
}

JsonTokenType JsonReader::TokenType() const noexcept {
    return next_ == 0 || next_ > tokens_.size() ? JsonTokenType::None : tokens_[next_ - 1].type;
}

int32_t JsonReader::CurrentDepth() const noexcept {
    return next_ == 0 || next_ > tokens_.size() ? 0 : tokens_[next_ - 1].depth;
}

void JsonReader::Fail(std::string_view expected) const {
    const Token* token = next_ == 0 || next_ > tokens_.size() ? nullptr : &tokens_[next_ - 1];
    // For example, "Expected a number, found the member name \"x\"."
    throw JsonError("Expected " + std::string(expected) + ", found " + Describe(token) + ".");
}

const std::string& JsonReader::GetString() const {
    auto type = TokenType();
    // Also accepts member names, so the same call reads a name and a string value.
    if (type != JsonTokenType::String && type != JsonTokenType::PropertyName) Fail("a string");
    return tokens_[next_ - 1].text;
}

const std::string& JsonReader::GetNumberText() const {
    if (TokenType() != JsonTokenType::Number) Fail("a number");
    return tokens_[next_ - 1].text;
}

bool JsonReader::GetBool() const {
    auto type = TokenType();
    if (type != JsonTokenType::True && type != JsonTokenType::False) Fail("true or false");
    return type == JsonTokenType::True;
}

void JsonReader::Skip() {
    if (TokenType() == JsonTokenType::PropertyName) Read();
    auto type = TokenType();
    // Lands on the matching end token, with the next Read moving past it; on a scalar the cursor
    // stays where it is.
    if (type == JsonTokenType::StartObject || type == JsonTokenType::StartArray) next_ = tokens_[next_ - 1].match + 1;
}

JsonValue JsonReader::ReadValue() {
    if (TokenType() == JsonTokenType::PropertyName) Read();
    switch (TokenType()) {
    case JsonTokenType::Null: return JsonValue();
    case JsonTokenType::True: return JsonValue::FromBool(true);
    case JsonTokenType::False: return JsonValue::FromBool(false);
    case JsonTokenType::String: return JsonValue::FromString(GetString());
    case JsonTokenType::Number: return JsonValue::FromNumberText(GetNumberText());
    // Each element is read by a recursive ReadValue call that leaves the cursor on its last token,
    // so the following Read reaches the next element or the end.
    case JsonTokenType::StartArray: {
        std::vector<JsonValue> items;
        while (Read() && TokenType() != JsonTokenType::EndArray) items.push_back(ReadValue());
        return JsonValue::FromArray(items);
    }
    case JsonTokenType::StartObject: {
        std::vector<JsonValue::Member> members;
        // After a member's value, Read reaches either the next member name or the end of the
        // object, which ends the loop.
        while (Read() && TokenType() == JsonTokenType::PropertyName) {
            std::string name = GetString();
            Read();
            members.emplace_back(std::move(name), ReadValue());
        }
        return JsonValue::FromObject(members);
    }
    // Covers an end token or no token at all; Fail throws here, so no value is returned.
    default: Fail("a value");
    }
}

}  // namespace ormolite
