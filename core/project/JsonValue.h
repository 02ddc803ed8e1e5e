#pragma once
// JsonValue: a parsed JSON document (the automation protocol's requests) and values built in code.
//
// Memory is proportional to the text and small: a parsed document keeps the text itself, one 16-byte
// node per value and, for strings that hold escapes, their unescaped bytes; a string without escapes
// (a Base64 image) is read in place. A JsonValue is a handle of a node and the document it lives in, so
// copies are cheap and keep the document alive; lists of items and members are walked, not stored.
//
// Parsing is strict RFC 8259 JSON, checked in full before anything is handed out:
// - no comments, trailing commas, single quotes or NaN/Infinity literals; nothing after the top-level
//   value but white space (a NUL byte included); a UTF-8 byte-order mark at the start is skipped;
// - text must be valid UTF-8; every JSON escape is accepted, an unpaired \uD800-style escape is not;
// - objects and arrays nest at most `maxDepth` levels (64 by default);
// - numbers keep their source text and are not converted: a number past the range of a double is read
//   as an infinity by GetDouble, and the integer reads accept only JSON integers within their range.
// Every failure is a JsonError whose sentence is plain ASCII (a byte that does not belong is named by
// its hexadecimal value, never quoted), so it can go into any answer.
//
// Objects keep their members in source order, duplicates included; Find answers the last member of a
// name, which is the one a typed read keeps. Member names are compared exactly.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormolite {

inline constexpr int32_t JsonDefaultMaxDepth = 64;

// Strict conversions of a JSON number's text; JsonError when the text is not such a number (a fraction
// or exponent for the integer forms) or is out of the type's range. JsonNumberToDouble gives an infinity
// of the number's sign for a magnitude past the double range and a zero for one too small.
int32_t JsonNumberToInt32(std::string_view text);
uint32_t JsonNumberToUInt32(std::string_view text);
int64_t JsonNumberToInt64(std::string_view text);
uint64_t JsonNumberToUInt64(std::string_view text);
double JsonNumberToDouble(std::string_view text);

enum class JsonValueKind { Null, Bool, Number, String, Array, Object };

namespace json_detail {
struct Document;
}

class JsonValue {
public:
    using Member = std::pair<std::string, JsonValue>;
    class ItemRange;
    class MemberRange;

    JsonValue() = default;  // null
    // Parses the whole text (JsonError when it is not one valid JSON value). The text is copied, or taken
    // over when it is handed in as a string.
    static JsonValue Parse(std::string_view utf8, int32_t maxDepth = JsonDefaultMaxDepth);
    static JsonValue Parse(std::string&& utf8, int32_t maxDepth = JsonDefaultMaxDepth);
    static JsonValue Parse(const char* utf8, int32_t maxDepth = JsonDefaultMaxDepth) {
        return Parse(std::string_view(utf8), maxDepth);
    }
    static JsonValue FromBool(bool value);
    // The text must be valid UTF-8 (ArgumentError otherwise).
    static JsonValue FromString(std::string_view value);
    // The text must be JSON number syntax (checked: ArgumentError otherwise).
    static JsonValue FromNumberText(std::string_view text);
    static JsonValue FromInt(int64_t value);
    static JsonValue FromDouble(double value);  // ArgumentError when not finite
    static JsonValue FromArray(const std::vector<JsonValue>& items);
    static JsonValue FromObject(const std::vector<Member>& members);

    JsonValueKind Kind() const noexcept;
    bool IsNull() const noexcept { return Kind() == JsonValueKind::Null; }
    bool IsString() const noexcept { return Kind() == JsonValueKind::String; }
    bool IsNumber() const noexcept { return Kind() == JsonValueKind::Number; }
    bool IsObject() const noexcept { return Kind() == JsonValueKind::Object; }
    bool IsArray() const noexcept { return Kind() == JsonValueKind::Array; }

    // Typed access; JsonError when the value is of another kind. Views stay valid while a handle of the
    // document lives.
    bool GetBool() const;
    std::string_view GetString() const;
    std::string_view GetNumberText() const;
    int32_t GetInt32() const { return JsonNumberToInt32(GetNumberText()); }
    uint32_t GetUInt32() const { return JsonNumberToUInt32(GetNumberText()); }
    int64_t GetInt64() const { return JsonNumberToInt64(GetNumberText()); }
    double GetDouble() const { return JsonNumberToDouble(GetNumberText()); }
    // The items of an array and the members of an object, in source order.
    ItemRange Items() const;
    MemberRange Members() const;
    // The last member named exactly `name`, or none when there is none (or this is not an object).
    std::optional<JsonValue> Find(std::string_view name) const;

    // Structural equality; numbers compare by their text.
    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    friend class JsonValueBuilder;
    JsonValue(std::shared_ptr<const json_detail::Document> document, size_t node) noexcept
        : document_(std::move(document)), node_(node) {}
    size_t Next() const noexcept;  // the node after this value's subtree

    std::shared_ptr<const json_detail::Document> document_;  // none: null
    size_t node_ = 0;
};

// The items of an array, walked in order; indexing walks from the start.
class JsonValue::ItemRange {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JsonValue;
        JsonValue operator*() const { return JsonValue(*document_, node_); }
        Iterator& operator++() noexcept;
        Iterator operator++(int) noexcept {
            Iterator copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.node_ == b.node_; }

    private:
        friend class ItemRange;
        friend class MemberRange;
        Iterator(const std::shared_ptr<const json_detail::Document>* document, size_t node) noexcept
            : document_(document), node_(node) {}
        const std::shared_ptr<const json_detail::Document>* document_;
        size_t node_;
    };

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Iterator begin() const noexcept { return Iterator(&owner_.document_, first_); }
    Iterator end() const noexcept { return Iterator(&owner_.document_, end_); }
    // ArgumentOutOfRangeError past the end.
    JsonValue operator[](size_t index) const;
    JsonValue at(size_t index) const { return (*this)[index]; }

private:
    friend class JsonValue;
    ItemRange(JsonValue owner, size_t first, size_t end, size_t size)
        : owner_(std::move(owner)), first_(first), end_(end), size_(size) {}
    JsonValue owner_;
    size_t first_, end_, size_;
};

// The members of an object as (name, value) pairs, walked in order.
class JsonValue::MemberRange {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<std::string_view, JsonValue>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        value_type operator*() const;
        Iterator& operator++() noexcept;
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.node_ == b.node_; }

    private:
        friend class MemberRange;
        Iterator(const std::shared_ptr<const json_detail::Document>* document, size_t node) noexcept
            : document_(document), node_(node) {}
        const std::shared_ptr<const json_detail::Document>* document_;
        size_t node_;  // the member's name
    };

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Iterator begin() const noexcept { return Iterator(&owner_.document_, first_); }
    Iterator end() const noexcept { return Iterator(&owner_.document_, end_); }

private:
    friend class JsonValue;
    MemberRange(JsonValue owner, size_t first, size_t end, size_t size)
        : owner_(std::move(owner)), first_(first), end_(end), size_(size) {}
    JsonValue owner_;
    size_t first_, end_, size_;
};

}  // namespace ormolite
