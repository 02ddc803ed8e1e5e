#include "core/project/JsonReader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/Errors.h"

namespace ormolite {

// ---- numbers -------------------------------------------------------------------------------------

namespace {

// The text is an optional minus sign and digits only (JSON integer syntax; the parser has already
// refused leading zeros and a plus sign).
bool IsIntegerText(std::string_view text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

[[noreturn]] void NotAnInteger(std::string_view text, const char* type) {
    throw JsonError("The number " + std::string(text) + " is not " + type + ".");
}

int64_t ParseInteger(std::string_view text, const char* type) {
    if (!IsIntegerText(text)) NotAnInteger(text, type);
    int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) NotAnInteger(text, type);
    return value;
}

}  // namespace

int32_t JsonNumberToInt32(std::string_view text) {
    constexpr const char* Type = "a 32-bit signed integer";
    int64_t value = ParseInteger(text, Type);
    if (value < INT32_MIN || value > INT32_MAX) NotAnInteger(text, Type);
    return static_cast<int32_t>(value);
}

uint32_t JsonNumberToUInt32(std::string_view text) {
    constexpr const char* Type = "a 32-bit unsigned integer";
    int64_t value = ParseInteger(text, Type);
    if (value < 0 || value > UINT32_MAX) NotAnInteger(text, Type);
    return static_cast<uint32_t>(value);
}

int64_t JsonNumberToInt64(std::string_view text) { return ParseInteger(text, "a 64-bit signed integer"); }

uint64_t JsonNumberToUInt64(std::string_view text) {
    constexpr const char* Type = "a 64-bit unsigned integer";
    if (!IsIntegerText(text)) NotAnInteger(text, Type);
    if (text[0] == '-') {
        // Only "-0" (and "-00..." which JSON forbids anyway) is a non-negative value with a sign.
        if (text.find_first_not_of('0', 1) != std::string_view::npos) NotAnInteger(text, Type);
        return 0;
    }
    uint64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) NotAnInteger(text, Type);
    return value;
}

double JsonNumberToDouble(std::string_view text) {
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ptr != text.data() + text.size() || text.empty() || text[0] == '+')
        throw JsonError("The text " + std::string(text) + " is not a number.");
    if (result.ec == std::errc::result_out_of_range) {
        // Past the double range: a magnitude too small rounds to zero; one too large cannot be held.
        auto e = text.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-')
            return text[0] == '-' ? -0.0 : 0.0;
        throw JsonError("The number " + std::string(text) + " is too large for a double.");
    }
    if (result.ec != std::errc()) throw JsonError("The text " + std::string(text) + " is not a number.");
    return value;
}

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
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.position == b.position; }
};

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

class TokenCollector {
public:
    using Json = nlohmann::json;
    TokenCollector(std::vector<JsonReader::Token>& tokens, int32_t maxDepth, const char* begin, const char** furthest)
        : tokens_(tokens), maxDepth_(maxDepth), begin_(begin), furthest_(furthest) {}

    bool null() { return Add(JsonTokenType::Null); }
    bool boolean(bool value) { return Add(value ? JsonTokenType::True : JsonTokenType::False); }
    bool number_integer(Json::number_integer_t value) { return AddInteger(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return AddInteger(std::to_string(value)); }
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
        if (auto close = message.find("] "); !message.empty() && message[0] == '[' && close != std::string::npos)
            message.erase(0, close + 2);
        if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
        throw JsonError("Malformed JSON: " + message);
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
        if (end > begin_ && !IsNumberChar(end[-1])) --end;
        const char* start = end;
        while (start > begin_ && IsNumberChar(start[-1])) --start;
        std::string_view source(start, static_cast<size_t>(end - start));
        if (source == "-0" && canonical == "0") canonical = "-0";
        return Add(JsonTokenType::Number, std::move(canonical));
    }
    bool Start(JsonTokenType type) {
        if (static_cast<int32_t>(open_.size()) >= maxDepth_)
            throw JsonError("The JSON nests objects and arrays deeper than " + std::to_string(maxDepth_) + " levels.");
        Add(type);
        open_.push_back(static_cast<uint32_t>(tokens_.size() - 1));
        return true;
    }
    bool End(JsonTokenType type) {
        uint32_t start = open_.back();
        open_.pop_back();
        Add(type);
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
    const char* begin = utf8.data();
    const char* furthest = begin;
    TokenCollector collector(tokens_, maxDepth, begin, &furthest);
    TrackingIterator first{begin, &furthest};
    TrackingIterator last{begin + utf8.size(), &furthest};
    nlohmann::json::sax_parse(first, last, &collector, nlohmann::json::input_format_t::json, true, false);
}

const JsonReader::Token& JsonReader::Current() const {
    if (next_ == 0 || next_ > tokens_.size()) Fail("a token");
    return tokens_[next_ - 1];
}

bool JsonReader::Read() {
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
    throw JsonError("Expected " + std::string(expected) + ", found " + Describe(token) + ".");
}

const std::string& JsonReader::GetString() const {
    auto type = TokenType();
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
    case JsonTokenType::StartArray: {
        std::vector<JsonValue> items;
        while (Read() && TokenType() != JsonTokenType::EndArray) items.push_back(ReadValue());
        return JsonValue::FromArray(std::move(items));
    }
    case JsonTokenType::StartObject: {
        std::vector<JsonValue::Member> members;
        while (Read() && TokenType() == JsonTokenType::PropertyName) {
            std::string name = GetString();
            Read();
            members.emplace_back(std::move(name), ReadValue());
        }
        return JsonValue::FromObject(std::move(members));
    }
    default: Fail("a value");
    }
}

// ---- JsonValue -----------------------------------------------------------------------------------

JsonValue JsonValue::Parse(std::string_view utf8, int32_t maxDepth) {
    JsonReader reader(utf8, maxDepth);
    reader.Read();
    return reader.ReadValue();
}

JsonValue JsonValue::FromBool(bool value) {
    JsonValue v;
    v.kind_ = JsonValueKind::Bool;
    v.bool_ = value;
    return v;
}

JsonValue JsonValue::FromString(std::string value) {
    JsonValue v;
    v.kind_ = JsonValueKind::String;
    v.text_ = std::move(value);
    return v;
}

JsonValue JsonValue::FromNumberText(std::string text) {
    // JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    size_t i = 0, n = text.size();
    const auto digits = [&] {
        size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    bool ok = true;
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0') ++i;
    else ok = digits() > 0;
    if (ok && i < n && text[i] == '.') {
        ++i;
        ok = digits() > 0;
    }
    if (ok && i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        ok = digits() > 0;
    }
    if (!ok || i != n) throw ArgumentError("Not a JSON number: " + text, "text");
    JsonValue v;
    v.kind_ = JsonValueKind::Number;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::FromInt(int64_t value) {
    JsonValue v;
    v.kind_ = JsonValueKind::Number;
    v.text_ = std::to_string(value);
    return v;
}

JsonValue JsonValue::FromDouble(double value) {
    if (!std::isfinite(value)) throw ArgumentError("Cannot hold a number that is not finite.", "value");
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    JsonValue v;
    v.kind_ = JsonValueKind::Number;
    v.text_.assign(buffer, result.ptr);
    return v;
}

JsonValue JsonValue::FromArray(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind_ = JsonValueKind::Array;
    v.items_ = std::make_shared<const std::vector<JsonValue>>(std::move(items));
    return v;
}

JsonValue JsonValue::FromObject(std::vector<Member> members) {
    JsonValue v;
    v.kind_ = JsonValueKind::Object;
    v.members_ = std::make_shared<const std::vector<Member>>(std::move(members));
    return v;
}

namespace {
const char* KindText(JsonValueKind kind) {
    switch (kind) {
    case JsonValueKind::Null: return "null";
    case JsonValueKind::Bool: return "a bool";
    case JsonValueKind::Number: return "a number";
    case JsonValueKind::String: return "a string";
    case JsonValueKind::Array: return "an array";
    case JsonValueKind::Object: return "an object";
    }
    return "a value";
}
[[noreturn]] void WrongKind(const char* expected, JsonValueKind found) {
    throw JsonError(std::string("Expected ") + expected + ", found " + KindText(found) + ".");
}
}  // namespace

bool JsonValue::GetBool() const {
    if (kind_ != JsonValueKind::Bool) WrongKind("true or false", kind_);
    return bool_;
}

const std::string& JsonValue::GetString() const {
    if (kind_ != JsonValueKind::String) WrongKind("a string", kind_);
    return text_;
}

const std::string& JsonValue::GetNumberText() const {
    if (kind_ != JsonValueKind::Number) WrongKind("a number", kind_);
    return text_;
}

const std::vector<JsonValue>& JsonValue::Items() const {
    if (kind_ != JsonValueKind::Array) WrongKind("an array", kind_);
    return *items_;
}

const std::vector<JsonValue::Member>& JsonValue::Members() const {
    if (kind_ != JsonValueKind::Object) WrongKind("an object", kind_);
    return *members_;
}

const JsonValue* JsonValue::Find(std::string_view name) const noexcept {
    if (kind_ != JsonValueKind::Object) return nullptr;
    for (auto it = members_->rbegin(); it != members_->rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case JsonValueKind::Null: return true;
    case JsonValueKind::Bool: return a.bool_ == b.bool_;
    case JsonValueKind::Number:
    case JsonValueKind::String: return a.text_ == b.text_;
    case JsonValueKind::Array: return *a.items_ == *b.items_;
    case JsonValueKind::Object: return *a.members_ == *b.members_;
    }
    return false;
}

}  // namespace ormolite
