/*
 * Converts between bytes and standard base64 text. Encoding packs each 3 bytes into four 6-bit
 * alphabet indices and pads a short tail with '='. Decoding strips the padding, maps each
 * character back to 6 bits and emits bytes every four characters, then handles the leftover
 * characters.
 */
#include "core/automation/Base64.h"

namespace ormolite {

std::string Base64Encode(std::span<const uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to four characters per started group of three bytes: 5 bytes give 8 characters.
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
    // A one-byte tail yields two characters plus "==", a two-byte tail three plus "=".
    if (rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    size_t length = text.size();
    // Padding is stripped only from a length that is a multiple of four: "QQ==" is read as "QQ".
    // Any '=' left elsewhere is rejected below.
    if (length % 4 == 0 && length > 0 && text[length - 1] == '=') length -= text[length - 2] == '=' ? 2 : 1;
    // A single leftover character holds only 6 bits, too few for a byte.
    if (length % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(length / 4 * 3 + 2);
    uint32_t bits = 0;
    int32_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        uint32_t v;
        if (c >= 'A' && c <= 'Z') v = uint32_t(c - 'A');
        else if (c >= 'a' && c <= 'z') v = uint32_t(c - 'a' + 26);
        else if (c >= '0' && c <= '9') v = uint32_t(c - '0' + 52);
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return std::nullopt;
        bits = (bits << 6) | v;
        if (++count == 4) {
            out.push_back(uint8_t(bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two leftover characters carry 12 bits: the top 8 form one byte and the low 4 are dropped.
    // Three carry 18 bits: two bytes, with 2 bits dropped.
    if (count == 2) out.push_back(uint8_t(bits >> 4));
    if (count == 3) {
        out.push_back(uint8_t(bits >> 10));
        out.push_back(uint8_t(bits >> 2));
    }
    return out;
}

}  // namespace ormolite
