/*
 * Converts bytes to and from standard Base64 text. Encoding writes each full three-byte group as
 * four digits and pads the last partial group with "=". Decoding first runs a table-driven fast
 * loop over clean groups of four. It then falls back to a character-by-character pass that skips
 * white space, counts padding and checks that the tail has a length some byte string encodes to.
 */
#include "core/base/Base64.h"

#include <array>

namespace ormolite {

std::string Base64Encode(std::span<const uint8_t> bytes) {
    constexpr std::string_view kAlphabet = Base64Digits;
    std::string out;
    // Four characters for each started group of three: 5 bytes give (5 + 2) / 3 * 4 = 8
    // characters, one full group and one padded group.
    out.resize((bytes.size() + 2) / 3 * 4);
    size_t o = 0, i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte yields two digits and "==", and two yield three digits and "="; the
        // zero bits shifted in fill the low bits of the last digit.
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

namespace {

// Each marker is 64 or above, so a single OR of four table entries tells the fast loop whether any
// of them is not a digit.
constexpr uint8_t kSpace = 64;    // skipped between characters
constexpr uint8_t kPadding = 65;  // "="
constexpr uint8_t kInvalid = 255;

constexpr std::array<uint8_t, 256> DecodingTable() {
    std::array<uint8_t, 256> table{};
    for (uint8_t& entry : table) entry = kInvalid;
    constexpr std::string_view alphabet = Base64Digits;
    for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    for (char c : {' ', '\t', '\r', '\n'}) table[static_cast<uint8_t>(c)] = kSpace;
    table['='] = kPadding;
    return table;
}

constexpr std::array<uint8_t, 256> kDecoding = DecodingTable();

}  // namespace

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    std::vector<uint8_t> out;
    // Room for every byte the text could decode to; the final resize trims it to what was written.
    out.resize(text.size() / 4 * 3 + 3);
    uint8_t* o = out.data();
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    // Whole groups of four alphabet characters, the bulk of any image: no per-character branching.
    while (end - p >= 4) {
        const uint32_t a = kDecoding[p[0]], b = kDecoding[p[1]], c = kDecoding[p[2]], d = kDecoding[p[3]];
        // Any space, padding or invalid character stops the fast loop at the start of its group,
        // and the slow pass picks up from there with an empty group.
        if ((a | b | c | d) >= 64) break;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
        o += 3;
        p += 4;
    }
    // The rest one character at a time: white space, a partial last group, padding.
    uint32_t group = 0;
    int count = 0, padding = 0;
    for (; p < end; ++p) {
        const uint8_t value = kDecoding[*p];
        if (value == kSpace) continue;
        if (value == kInvalid) return std::nullopt;
        if (value == kPadding) {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // characters after padding
        group = (group << 6) | value;
        if (++count == 4) {
            o[0] = static_cast<uint8_t>(group >> 16);
            o[1] = static_cast<uint8_t>(group >> 8);
            o[2] = static_cast<uint8_t>(group);
            o += 3;
            group = 0;
            count = 0;
        }
    }
    // A last group of two or three characters holds one or two bytes; padding, when given, completes it.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) return std::nullopt;
    // Worked: "QQ" leaves 12 bits in group, and shifting out the 4 surplus bits gives one byte;
    // three digits leave 18 bits, whose top 16 make two bytes. A lone digit or "QQ=" was refused
    // above.
    if (count == 2) {
        *o++ = static_cast<uint8_t>(group >> 4);
    } else if (count == 3) {
        *o++ = static_cast<uint8_t>(group >> 10);
        *o++ = static_cast<uint8_t>(group >> 2);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

}  // namespace ormolite
