/*
 * Parses JSON text into a flat, shared Document of 16-byte nodes in preorder, and creates and
 * reads JsonValue handles over it. The Parser runs twice over the same text: a first pass checks
 * everything and counts nodes and unescaped string bytes, then a second pass fills a node vector
 * and pool of exactly that size. Strings without escapes and all numbers point into the kept
 * source text; escaped strings are unescaped into the pool. Each container stores its item count
 * and the index just past its subtree, so Next skips a whole subtree in one step; the iterators,
 * Find and operator== walk siblings that way. JsonValueBuilder makes fresh documents for values
 * made in code, copying subtrees and rebasing their container offsets.
 */
#include "core/project/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/Errors.h"
#include "core/base/Utf16.h"

namespace ormolite {

// ---- numbers -------------------------------------------------------------------------------------

namespace {

// The text is an optional minus sign and digits only (JSON integer syntax; the parser has already
// refused leading zeros and a plus sign).
bool IsIntegerText(std::string_view text) {
    // i skips one leading minus, so an empty text or a lone "-" leaves i equal to the size and is
    // refused on the next line.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Number texts reach messages only after the parser or FromNumberText has checked their syntax, so
// they are plain ASCII.
[[noreturn]] void NotAnInteger(std::string_view text, const char* type) {
    throw JsonError("The number " + std::string(text) + " is not " + type + ".");
}

// The syntax check comes first because from_chars would read a prefix: for "8e2" it stops after
// "8", and for "800.0" it stops at the dot. A value past the int64 range, e.g.
// "9223372036854775808", fails in from_chars and gets the same message.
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
    // The 64-bit parse makes the range check simple: "2147483648" parses to 2147483648, which is
    // above INT32_MAX, so it is refused.
    if (value < INT32_MIN || value > INT32_MAX) NotAnInteger(text, Type);
    return static_cast<int32_t>(value);
}

uint32_t JsonNumberToUInt32(std::string_view text) {
    constexpr const char* Type = "a 32-bit unsigned integer";
    int64_t value = ParseInteger(text, Type);
    // "-1" and "4294967296" are refused here; "-0" parses to 0 and is accepted.
    if (value < 0 || value > UINT32_MAX) NotAnInteger(text, Type);
    return static_cast<uint32_t>(value);
}

int64_t JsonNumberToInt64(std::string_view text) { return ParseInteger(text, "a 64-bit signed integer"); }

// Kept apart from ParseInteger so that values above INT64_MAX, e.g. "18446744073709551615", still
// parse. The sign is dealt with before from_chars runs, so the unsigned parse only ever sees
// digits.
uint64_t JsonNumberToUInt64(std::string_view text) {
    constexpr const char* Type = "a 64-bit unsigned integer";
    if (!IsIntegerText(text)) NotAnInteger(text, Type);
    // For "-5", find_first_not_of('0', 1) finds '5' and the text is refused; for "-0" nothing is
    // found and the result is 0.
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
    // An empty text leaves ptr at its end, so the empty check is what refuses it. A leading '+' is
    // refused explicitly.
    if (result.ptr != text.data() + text.size() || text.empty() || text[0] == '+')
        throw JsonError("The text " + std::string(text) + " is not a number.");
    // On out-of-range input the value is not used. The result depends only on the sign of the
    // exponent: "1e-400" gives 0.0 and "-1e400" gives negative infinity.
    if (result.ec == std::errc::result_out_of_range) {
        // Past the double range: a magnitude too small rounds to zero, one too large is an infinity.
        const bool negative = text[0] == '-';
        auto e = text.find_first_of("eE");
        // e + 1 < text.size() keeps the look-ahead inside the text when the 'e' is the last byte.
        if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (result.ec != std::errc()) throw JsonError("The text " + std::string(text) + " is not a number.");
    return value;
}

// ---- the document --------------------------------------------------------------------------------

namespace json_detail {

// One value. Strings and numbers: `length` bytes at `offset` of the source text (or of the pool, for
// strings whose escapes were undone). Arrays and objects: `count` items or members (an object's member
// is its name's string node followed by the value's nodes) and `offset` = the node after the subtree.
struct Node {
    // kind holds a JsonValueKind as a byte; flags holds InPool and True bits; count is a byte
    // length for texts and an item or member count for containers; offset is a byte offset for
    // texts and, for containers, the node index just past the subtree.
    uint8_t kind;
    uint8_t flags;
    uint16_t unused;
    uint32_t count;
    uint64_t offset;
};
// Keeps the node array compact; changing a field's width breaks this check.
static_assert(sizeof(Node) == 16);

// Set on String and Number nodes whose bytes are in pool rather than source.
constexpr uint8_t InPool = 1;
// Set on a Bool node that is true; a Bool node without it is false.
constexpr uint8_t True = 2;

struct Document {
    // Owns the parsed text, so nodes of unescaped strings and of numbers can refer to it by
    // offset.
    std::string source;
    std::string pool;
    std::vector<Node> nodes;

    // Picks the buffer by the InPool flag and reads count bytes at offset; only String and Number
    // nodes give meaningful text.
    std::string_view Text(const Node& node) const {
        const std::string& text = (node.flags & InPool) ? pool : source;
        return std::string_view(text.data() + node.offset, node.count);
    }
    // The index of the next sibling. For [1,[2],3] the nodes are 0 array(offset 5), 1 number, 2
    // array(offset 4), 3 number, 4 number, so Next(2) is 4 and Next(0) is 5.
    size_t Next(size_t index) const {
        const Node& node = nodes[index];
        return node.kind == uint8_t(JsonValueKind::Array) || node.kind == uint8_t(JsonValueKind::Object)
                   ? size_t(node.offset)
                   : index + 1;
    }
};

}  // namespace json_detail

using json_detail::Document;
using json_detail::Node;

namespace {

constexpr uint8_t KindByte(JsonValueKind kind) { return static_cast<uint8_t>(kind); }

// The length of the well-formed UTF-8 sequence at `p` (before `end`), or 0 when it is malformed.
size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    // A decoded U+FFFD with length 1 is taken as malformed; a real U+FFFD in the text is three
    // bytes long, so it still counts as valid.
    const std::string_view rest(reinterpret_cast<const char*>(p), size_t(end - p));
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(rest, length);
    return cp == 0xFFFD && length == 1 ? 0 : length;
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes 1 to 4 bytes and advances out; the caller must have room. For U+00E9 it writes 0xC3 0xA9.
void PutUtf8(char*& out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
}

// Must use the same thresholds as PutUtf8, or the counting pass would reserve a different pool
// size than the fill pass writes.
size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The parser runs twice over the text: the first pass checks everything and counts the nodes and the
// bytes of unescaped strings, the second fills storage of exactly that size. Nothing is allocated while
// checking, and nothing grows while filling.
class Parser {
public:
    Parser(std::string_view text, int32_t maxDepth)
        : begin_(reinterpret_cast<const unsigned char*>(text.data())), end_(begin_ + text.size()), maxDepth_(maxDepth) {}

    // With fill null this is the counting pass; with a Document it is the fill pass. The counters
    // are reset so that both passes assign the same node indices and pool offsets. Input that is
    // empty or only white space fails, and so does anything left after the root value.
    void Run(Document* fill) {
        doc_ = fill;
        p_ = begin_;
        nodes_ = 0;
        pool_ = 0;
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
        SkipWhiteSpace();
        if (p_ == end_) Fail("the input holds no value");
        Value(0);
        SkipWhiteSpace();
        if (p_ != end_) Unexpected("after the value");
    }
    size_t Nodes() const { return nodes_; }
    size_t PoolBytes() const { return pool_; }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        // The byte position is 1-based and counts a skipped byte-order mark.
        throw JsonError("Malformed JSON: " + what + " (byte " + std::to_string(p_ - begin_ + 1) + ").");
    }
    // Printable ASCII is quoted and any other byte is shown in hex, so the message stays valid
    // UTF-8 even when the input is not. For example, 0xFF gives "unexpected byte 0xFF".
    [[noreturn]] void Unexpected(const char* where = nullptr) const {
        if (p_ == end_) Fail(std::string("the input ends") + (where ? std::string(" ") + where : std::string(" too early")));
        const unsigned char c = *p_;
        std::string what;
        if (c > 0x20 && c < 0x7F) {
            what = std::string("unexpected '") + char(c) + "'";
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            what = std::string("unexpected byte 0x") + digits[c >> 4] + digits[c & 15];
        }
        Fail(where ? what + " " + where : what);
    }

    // Only the four JSON white-space bytes count; a form feed or a NUL stops the skip and is
    // refused by the caller.
    void SkipWhiteSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // The index is taken in both passes, so a node gets the same index twice. A container is added
    // before its children, which gives preorder.
    size_t Add(JsonValueKind kind) {
        if (doc_) doc_->nodes[nodes_] = Node{KindByte(kind), 0, 0, 0, 0};
        return nodes_++;
    }

    // Dispatches on the first byte; '+', '.' and any other start byte reach Unexpected.
    void Value(int32_t depth) {
        if (p_ == end_) Unexpected();
        switch (*p_) {
        case '{': Container(depth, JsonValueKind::Object); return;
        case '[': Container(depth, JsonValueKind::Array); return;
        case '"': String(); return;
        case 't': Literal("true", JsonValueKind::Bool, json_detail::True); return;
        case 'f': Literal("false", JsonValueKind::Bool, 0); return;
        case 'n': Literal("null", JsonValueKind::Null, 0); return;
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                Number();
                return;
            }
            Unexpected();
        }
    }

    void Literal(std::string_view word, JsonValueKind kind, uint8_t flags) {
        for (char c : word) {
            // A cut-off literal such as "tru" at the end of the input is reported as the input
            // ending. A following byte, as in "trux", is refused by the caller.
            if (p_ == end_ || *p_ != static_cast<unsigned char>(c)) Unexpected();
            ++p_;
        }
        size_t node = Add(kind);
        if (doc_) doc_->nodes[node].flags = flags;
    }

    void Container(int32_t depth, JsonValueKind kind) {
        // The root container is at depth 0, so with maxDepth 64 the 64th nested level (depth 63)
        // passes and the 65th fails before its node is added.
        if (depth >= maxDepth_)
            throw JsonError("The JSON nests objects and arrays deeper than " + std::to_string(maxDepth_) + " levels.");
        const bool object = kind == JsonValueKind::Object;
        const unsigned char close = object ? '}' : ']';
        size_t node = Add(kind);
        ++p_;
        uint64_t count = 0;
        SkipWhiteSpace();
        // Only an empty container may close right away. After a comma a value is required, so
        // "[1,]" fails in Value and "{\"a\":1,}" fails where a member name belongs.
        if (p_ < end_ && *p_ == close) {
            ++p_;
        } else {
            for (;;) {
                SkipWhiteSpace();
                if (object) {
                    if (p_ == end_ || *p_ != '"') Unexpected("where a member name belongs");
                    // The name becomes a String node placed directly before its value's nodes,
                    // which is the member layout that Find and MemberRange rely on.
                    String();
                    SkipWhiteSpace();
                    if (p_ == end_ || *p_ != ':') Unexpected("where ':' belongs");
                    ++p_;
                    SkipWhiteSpace();
                }
                Value(depth + 1);
                // count counts items or members, not nodes, so {"a":[1,2]} gets count 1.
                ++count;
                SkipWhiteSpace();
                if (p_ < end_ && *p_ == ',') {
                    ++p_;
                    continue;
                }
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    break;
                }
                Unexpected(object ? "where ',' or '}' belongs" : "where ',' or ']' belongs");
            }
        }
        if (count > UINT32_MAX) Fail("too many items in one array or object");
        if (doc_) {
            doc_->nodes[node].count = uint32_t(count);
            // Set after the children are added, so it is the index just past the subtree; the fill
            // pass is the only pass that writes it.
            doc_->nodes[node].offset = nodes_;
        }
    }

    void Number() {
        const unsigned char* start = p_;
        auto digits = [&] {
            const unsigned char* first = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ > first;
        };
        if (*p_ == '-') ++p_;
        // A leading zero takes no more digits, so in "012" the number ends after "0" and the
        // caller refuses the '1'.
        if (p_ < end_ && *p_ == '0') ++p_;
        else if (!digits()) Unexpected("in a number");
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits()) Unexpected("in a number");
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) Unexpected("in a number");
        }
        if (size_t(p_ - start) > UINT32_MAX) Fail("a number longer than 4 GiB");
        // Number nodes always refer to the source text and never to the pool.
        size_t node = Add(JsonValueKind::Number);
        if (doc_) {
            doc_->nodes[node].count = uint32_t(p_ - start);
            doc_->nodes[node].offset = uint64_t(start - begin_);
        }
    }

    // The four hex digits of a \u escape at p_ (after the "\u"), as a code unit.
    uint32_t CodeUnit() {
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            // Upper- and lower-case hex digits are both accepted; fewer than four fail.
            if (p_ == end_ || HexDigit(*p_) < 0) Unexpected("in a \\u escape");
            unit = unit * 16 + uint32_t(HexDigit(*p_++));
        }
        return unit;
    }

    // Reads one string from its opening quote to past its closing quote. With `out`, writes the string's
    // unescaped bytes there.
    uint64_t Scan(char* out) {
        // Runs in both passes. length counts unescaped bytes; a raw byte below 0x20, NUL included,
        // is refused.
        ++p_;
        uint64_t length = 0;
        for (;;) {
            if (p_ == end_) Fail("the input ends inside a string");
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return length;
            }
            if (c < 0x20) Unexpected("inside a string (control characters must be escaped)");
            if (c == '\\') {
                ++p_;
                if (p_ == end_) Fail("the input ends inside a string");
                uint32_t cp;
                switch (*p_++) {
                case '"': cp = '"'; break;
                case '\\': cp = '\\'; break;
                case '/': cp = '/'; break;
                case 'b': cp = '\b'; break;
                case 'f': cp = '\f'; break;
                case 'n': cp = '\n'; break;
                case 'r': cp = '\r'; break;
                case 't': cp = '\t'; break;
                case 'u': {
                    cp = CodeUnit();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("a \\u escape of a lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') Fail("a \\u escape of a high surrogate without its low surrogate");
                        p_ += 2;
                        uint32_t low = CodeUnit();
                        if (low < 0xDC00 || low > 0xDFFF) Fail("a \\u escape of a high surrogate without its low surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    break;
                }
                default:
                    // Steps back so the error points at the byte after the backslash instead of
                    // past it.
                    --p_;
                    Unexpected("after a backslash in a string");
                }
                if (out) PutUtf8(out, cp);
                length += Utf8Length(cp);
                continue;
            }
            size_t n = 1;
            if (c >= 0x80) {
                // Multi-byte sequences are checked and then copied whole, so the pool never holds
                // invalid UTF-8.
                n = Utf8SequenceLength(p_, end_);
                if (n == 0) Fail("a string that is not valid UTF-8");
            }
            if (out) {
                std::memcpy(out, p_, n);
                out += n;
            }
            p_ += n;
            length += n;
        }
    }

    void String() {
        const unsigned char* start = p_;
        const uint64_t length = Scan(nullptr);
        if (length > UINT32_MAX) Fail("a string longer than 4 GiB");
        // Without escapes the string's bytes are exactly those between its quotes.
        const bool escaped = length != uint64_t(p_ - start - 2);
        size_t node = Add(JsonValueKind::String);
        // In the counting pass, only escaped strings add to the pool size.
        if (escaped && !doc_) pool_ += length;
        if (!doc_) return;
        Node& n = doc_->nodes[node];
        n.count = uint32_t(length);
        if (!escaped) {
            n.offset = uint64_t(start + 1 - begin_);
            return;
        }
        n.flags = json_detail::InPool;
        n.offset = pool_;
        const unsigned char* after = p_;
        // Rewinds to the opening quote and scans again, writing at this string's pool offset. In
        // the fill pass pool_ advances in the same order as in the counting pass, so every write
        // fits the reserved size.
        p_ = start;
        Scan(doc_->pool.data() + pool_);
        p_ = after;
        pool_ += length;
    }

    const unsigned char* begin_;
    const unsigned char* end_;
    const unsigned char* p_ = nullptr;
    int32_t maxDepth_;
    Document* doc_ = nullptr;
    size_t nodes_ = 0;
    size_t pool_ = 0;
};

std::shared_ptr<Document> ParseDocument(std::string&& text, int32_t maxDepth) {
    auto document = std::make_shared<Document>();
    // The source is moved in before the Parser is made, so the Parser's pointers and the node
    // offsets refer to the document's own copy.
    document->source = std::move(text);
    Parser parser(document->source, maxDepth);
    parser.Run(nullptr);
    document->nodes.resize(parser.Nodes());
    document->pool.resize(parser.PoolBytes());
    // The second run repeats the checks on the same text while filling storage that was sized by
    // the first.
    parser.Run(document.get());
    return document;
}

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

// Used by the typed getters to name both the expected and the found kind.
[[noreturn]] void WrongKind(const char* expected, JsonValueKind found) {
    throw JsonError(std::string("Expected ") + expected + ", found " + KindText(found) + ".");
}

}  // namespace

// ---- building values in code ---------------------------------------------------------------------

// Appends values to one new document; their texts go to its pool.
class JsonValueBuilder {
public:
    JsonValueBuilder() : document_(std::make_shared<Document>()) {}

    // Appends one node with count and offset zero and returns its index; containers are finished
    // later by Close.
    size_t Add(JsonValueKind kind, uint8_t flags = 0) {
        document_->nodes.push_back(Node{KindByte(kind), flags, 0, 0, 0});
        return document_->nodes.size() - 1;
    }
    void AddText(JsonValueKind kind, std::string_view text) {
        size_t node = Add(kind, json_detail::InPool);
        document_->nodes[node].count = uint32_t(text.size());
        // Stores an offset and not a pointer, so growing the pool later does not invalidate
        // earlier nodes.
        document_->nodes[node].offset = document_->pool.size();
        document_->pool.append(text);
    }
    // A copy of another value's subtree.
    void Copy(const JsonValue& value) {
        // A JsonValue without a document reads as null (see Kind), so it is copied as a Null node.
        if (!value.document_) {
            Add(JsonValueKind::Null);
            return;
        }
        const Document& from = *value.document_;
        const size_t last = value.Next();
        // Each copied node lands at the current size, one for one, because AddText also pushes
        // exactly one node. The unsigned difference may wrap, but the addition wraps back: offset
        // 8 with node_ 5 copied into a builder of 1 node becomes 4.
        const size_t shift = document_->nodes.size() - value.node_;
        for (size_t i = value.node_; i < last; ++i) {
            Node node = from.nodes[i];
            if (node.kind == KindByte(JsonValueKind::String) || node.kind == KindByte(JsonValueKind::Number)) {
                // Texts are copied into this builder's pool because the other document's buffers
                // are not shared.
                AddText(JsonValueKind(node.kind), from.Text(node));
                continue;
            }
            if (node.kind == KindByte(JsonValueKind::Array) || node.kind == KindByte(JsonValueKind::Object))
                node.offset += shift;
            document_->nodes.push_back(node);
        }
    }
    // Must be called after all children are appended, so offset is the index past the subtree.
    void Close(size_t node, size_t count) {
        document_->nodes[node].count = uint32_t(count);
        document_->nodes[node].offset = document_->nodes.size();
    }
    // The root is node 0. After the move the builder holds no document, so it must not be used
    // again.
    JsonValue Finish() { return JsonValue(std::move(document_), 0); }

private:
    std::shared_ptr<Document> document_;
};

// Copies the view into an owned string, which the document then keeps.
JsonValue JsonValue::Parse(std::string_view utf8, int32_t maxDepth) { return Parse(std::string(utf8), maxDepth); }

JsonValue JsonValue::Parse(std::string&& utf8, int32_t maxDepth) {
    return JsonValue(ParseDocument(std::move(utf8), maxDepth), 0);
}

JsonValue JsonValue::FromBool(bool value) {
    JsonValueBuilder builder;
    builder.Add(JsonValueKind::Bool, value ? json_detail::True : 0);
    return builder.Finish();
}

JsonValue JsonValue::FromString(std::string_view value) {
    // The same UTF-8 rule the parser applies. The size limit exists because a node's count is
    // 32-bit.
    if (!IsValidUtf8(value)) throw ArgumentError("Cannot hold text that is not valid UTF-8.", "value");
    if (value.size() > UINT32_MAX) throw ArgumentError("Cannot hold a string longer than 4 GiB.", "value");
    JsonValueBuilder builder;
    builder.AddText(JsonValueKind::String, value);
    return builder.Finish();
}

// Checks the same grammar as Parser::Number for texts made in code: "1.", "+1", ".5" and "" are
// refused.
JsonValue JsonValue::FromNumberText(std::string_view text) {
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
    if (!ok || i != n || n > UINT32_MAX) throw ArgumentError("Not a JSON number.", "text");
    JsonValueBuilder builder;
    builder.AddText(JsonValueKind::Number, text);
    return builder.Finish();
}

// std::to_string of an integer always fits the JSON integer grammar, e.g. "-42".
JsonValue JsonValue::FromInt(int64_t value) { return FromNumberText(std::to_string(value)); }

JsonValue JsonValue::FromDouble(double value) {
    // to_chars would write "inf" or "nan", which are not JSON numbers, so those values are refused
    // first.
    if (!std::isfinite(value)) throw ArgumentError("Cannot hold a number that is not finite.", "value");
    char buffer[32];
    // Shortest round-trip form; output such as "1e+20" fits the grammar, since an exponent may
    // have a sign.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return FromNumberText(std::string_view(buffer, size_t(result.ptr - buffer)));
}

JsonValue JsonValue::FromArray(const std::vector<JsonValue>& items) {
    JsonValueBuilder builder;
    size_t node = builder.Add(JsonValueKind::Array);
    // Each item is copied whole, so the array owns its contents independently of the items'
    // documents.
    for (const JsonValue& item : items) builder.Copy(item);
    builder.Close(node, items.size());
    return builder.Finish();
}

JsonValue JsonValue::FromObject(const std::vector<Member>& members) {
    JsonValueBuilder builder;
    size_t node = builder.Add(JsonValueKind::Object);
    for (const Member& member : members) {
        // Names go through FromString, so a name that is not valid UTF-8 throws ArgumentError.
        // Duplicate names are kept as given.
        builder.Copy(FromString(member.first));
        builder.Copy(member.second);
    }
    builder.Close(node, members.size());
    return builder.Finish();
}

// ---- reading -------------------------------------------------------------------------------------

JsonValueKind JsonValue::Kind() const noexcept {
    // A JsonValue without a document reads as null instead of failing.
    return document_ ? JsonValueKind(document_->nodes[node_].kind) : JsonValueKind::Null;
}

size_t JsonValue::Next() const noexcept { return document_ ? document_->Next(node_) : node_ + 1; }

bool JsonValue::GetBool() const {
    if (Kind() != JsonValueKind::Bool) WrongKind("true or false", Kind());
    // Truth is the True flag bit, set by the parser for "true" and by FromBool.
    return (document_->nodes[node_].flags & json_detail::True) != 0;
}

std::string_view JsonValue::GetString() const {
    if (Kind() != JsonValueKind::String) WrongKind("a string", Kind());
    return document_->Text(document_->nodes[node_]);
}

std::string_view JsonValue::GetNumberText() const {
    if (Kind() != JsonValueKind::Number) WrongKind("a number", Kind());
    return document_->Text(document_->nodes[node_]);
}

JsonValue::ItemRange JsonValue::Items() const {
    if (Kind() != JsonValueKind::Array) WrongKind("an array", Kind());
    const Node& node = document_->nodes[node_];
    // The range starts at the first child and ends at the container's offset; count gives the size
    // without walking.
    return ItemRange(*this, node_ + 1, size_t(node.offset), node.count);
}

JsonValue::MemberRange JsonValue::Members() const {
    if (Kind() != JsonValueKind::Object) WrongKind("an object", Kind());
    const Node& node = document_->nodes[node_];
    return MemberRange(*this, node_ + 1, size_t(node.offset), node.count);
}

// Returns nullopt for a non-object instead of throwing. The loop does not stop at a match, so with
// duplicate names the last one wins: {"a":1,"a":2} finds 2.
std::optional<JsonValue> JsonValue::Find(std::string_view name) const {
    if (Kind() != JsonValueKind::Object) return std::nullopt;
    const Document& document = *document_;
    std::optional<JsonValue> found;
    const size_t end = size_t(document.nodes[node_].offset);
    for (size_t key = node_ + 1; key < end;) {
        const size_t value = key + 1;
        if (document.Text(document.nodes[key]) == name) found = JsonValue(document_, value);
        // The next member name starts after the whole value subtree, not at value + 1.
        key = document.Next(value);
    }
    return found;
}

JsonValue::ItemRange::Iterator& JsonValue::ItemRange::Iterator::operator++() noexcept {
    // Next skips a nested container's entire subtree in one step.
    node_ = (*document_)->Next(node_);
    return *this;
}

// Walks from the start, so each call costs time in proportion to index.
JsonValue JsonValue::ItemRange::operator[](size_t index) const {
    if (index >= size_) throw ArgumentOutOfRangeError("The index is past the array's end.", "index");
    auto it = begin();
    for (size_t i = 0; i < index; ++i) ++it;
    return *it;
}

JsonValue::MemberRange::Iterator::value_type JsonValue::MemberRange::Iterator::operator*() const {
    const Document& document = **document_;
    // A member's name is its own node and its value starts at the following node.
    return {document.Text(document.nodes[node_]), JsonValue(*document_, node_ + 1)};
}

JsonValue::MemberRange::Iterator& JsonValue::MemberRange::Iterator::operator++() noexcept {
    // Moves past the value's subtree to the next member's name node.
    node_ = (*document_)->Next(node_ + 1);
    return *this;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind()) {
    case JsonValueKind::Null: return true;
    case JsonValueKind::Bool: return a.GetBool() == b.GetBool();
    case JsonValueKind::Number: return a.GetNumberText() == b.GetNumberText();
    case JsonValueKind::String: return a.GetString() == b.GetString();
    case JsonValueKind::Array: {
        auto x = a.Items(), y = b.Items();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (!(*i == *j)) return false;
        return true;
    }
    case JsonValueKind::Object: {
        auto x = a.Members(), y = b.Members();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            auto [nameA, valueA] = *i;
            auto [nameB, valueB] = *j;
            if (nameA != nameB || !(valueA == valueB)) return false;
        }
        return true;
    }
    }
    return false;
}

}  // namespace ormolite
