/*
 * Converts between UTF-8, UTF-32 and UTF-16, and maps UTF-16 unit indexes onto UTF-8 byte offsets,
 * all built on one decoder, Next, which every reader calls position by position. Next turns each
 * malformed byte into U+FFFD while stepping one byte, so every loop that calls it until pos
 * reaches the end terminates and counts each bad byte separately. AppendUtf8 is the single
 * encoder; it replaces surrogates and out-of-range values, so whatever it writes decodes back
 * without replacement. Trimming and the simple upper-case mapping also walk text through Next.
 */
#include "core/base/Utf16.h"

namespace ormolite {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos by at least one byte.
char32_t Next(std::string_view text, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off at the end of the text yields one replacement for its lead byte; each
    // byte after it is then decoded on its own, again as a replacement since it is a continuation
    // byte.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + i);
        // A lead byte followed by a non-continuation byte also advances only one byte, so the next
        // byte is still decoded as itself: E2 41 gives U+FFFD, then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}
}  // namespace

char32_t DecodeUtf8At(std::string_view text, size_t& pos) { return Next(text, pos); }

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out.push_back(Next(text, pos));
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string EncodeUtf8(const std::vector<char32_t>& codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) AppendUtf8(out, cp);
    return out;
}

bool IsValidUtf8(std::string_view text) noexcept {
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t start = pos;
        // A well-formed U+FFFD advances three bytes, while a malformed byte gives U+FFFD after
        // one, so the position check tells the two apart.
        if (Next(text, pos) == kReplacement && pos == start + 1) return false;
    }
    return true;
}

std::string ValidUtf8(std::string text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    // Reserving half again the size allows for replacements, since each malformed byte becomes the
    // three bytes of U+FFFD.
    out.reserve(text.size() + text.size() / 2);
    for (size_t pos = 0; pos < text.size();) AppendUtf8(out, Next(text, pos));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = Next(text, pos);
        // Code points above the BMP split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // Only a high surrogate directly followed by a low one combines; the extra ++i then skips
        // the low half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

int32_t Utf16Length(std::string_view text) {
    int32_t units = 0;
    // Each code point at or above U+10000 counts two units; every other one, each U+FFFD from a
    // malformed byte included, counts one.
    for (size_t pos = 0; pos < text.size();) units += Next(text, pos) >= 0x10000 ? 2 : 1;
    return units;
}

size_t Utf8OffsetOfUtf16Index(std::string_view text, int32_t index) {
    if (index <= 0) return 0;
    int32_t units = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        int32_t width = Next(text, pos) >= 0x10000 ? 2 : 1;
        // An index inside a pair returns the start of that character: for 'a' followed by a
        // four-byte emoji, index 2 gives offset 1 and index 3 gives offset 5; an index past the
        // end falls through to the text size.
        if (units + width > index) return start;
        units += width;
        if (units == index) return pos;
    }
    return text.size();
}

std::string Utf16Substring(std::string_view text, int32_t start, int32_t count) {
    if (count <= 0) return {};
    size_t from = Utf8OffsetOfUtf16Index(text, start);
    // The end is computed in 64 bits from the start clamped at zero, so a large count cannot
    // overflow, and a negative start keeps count units from the beginning.
    int64_t end = static_cast<int64_t>(start < 0 ? 0 : start) + count;
    size_t to = Utf8OffsetOfUtf16Index(text, end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end));
    return std::string(text.substr(from, to - from));
}

bool IsWhiteSpace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view text) noexcept {
    // start stays at the size and end at 0 until a non-white code point is seen, so empty or
    // all-white text gives an empty view; end ends up just past the last non-white code point, and
    // malformed bytes decode as U+FFFD, which is not white.
    size_t start = text.size(), end = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t at = pos;
        if (!IsWhiteSpace(Next(text, pos))) {
            if (start == text.size()) start = at;
            end = pos;
        }
    }
    return start < end ? text.substr(start, end - start) : std::string_view();
}

char32_t SimpleUpper(char32_t c) noexcept {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    // Latin-1 small letters sit 32 above their capitals, except 0xF7, the division sign; 0xFF and
    // 0xB5 have capitals outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A alternates upper and lower case, with the pairs shifted by one in two runs.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return U'I';
        if (c == 0x17F) return U'S';
        // 0x138 and 0x149 have no capital, and 0x130 is already one.
        if (c == 0x138 || c == 0x149 || c == 0x130) return c;
        // Everywhere else in the block the capital is even and the small letter odd, so 0x101 maps
        // to 0x100.
        return (c % 2 == 1) ? c - 1 : c;
    }
    // Greek small letters sit 32 above their capitals, except final sigma, which maps to the same
    // capital as 0x3C3; the accented vowels that follow have their own offsets.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    // Cyrillic 0x430 to 0x44F sit 32 above their capitals and 0x450 to 0x45F sit 80 above 0x400 to
    // 0x40F; full-width a to z sit 32 above full-width A to Z.
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

std::string SimpleUpperText(std::string_view text) {
    std::string upper;
    upper.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) AppendUtf8(upper, SimpleUpper(DecodeUtf8At(text, pos)));
    return upper;
}

}  // namespace ormolite
