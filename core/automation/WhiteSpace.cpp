#include "core/automation/WhiteSpace.h"

#include <cstddef>
#include <cstdint>

namespace ormolite {

bool IsWhiteSpace(char32_t c) noexcept {
    if (c == U' ' || (c >= U'\t' && c <= U'\r')) return true;
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes one well-formed UTF-8 sequence starting at `i`; malformed bytes give U+FFFD (not white space)
// and a length of 1, which is all trimming needs.
char32_t DecodeAt(std::string_view s, size_t i, size_t& length) noexcept {
    auto b = static_cast<uint8_t>(s[i]);
    length = 1;
    if (b < 0x80) return b;
    size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (need == 0 || i + need > s.size()) return 0xFFFD;
    char32_t c = b & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
        auto t = static_cast<uint8_t>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (t & 0x3F);
    }
    length = need;
    return c;
}

// Start of the UTF-8 sequence that ends just before `end`.
size_t StartBefore(std::string_view s, size_t end) noexcept {
    size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) noexcept {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length;
        if (!IsWhiteSpace(DecodeAt(text, begin, length))) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = StartBefore(text, end);
        size_t length;
        char32_t c = DecodeAt(text, start, length);
        if (start + length != end || !IsWhiteSpace(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace ormolite
