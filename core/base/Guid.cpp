/*
 * Makes, prints, parses and hashes 16-byte identifiers. NewGuid draws two 64-bit numbers from one
 * shared generator and stamps the version and variant bits into them. ToString and ToStorageString
 * share one formatter that differs only in its digit table, and TryParse reads back that same
 * layout.
 */
#include "core/base/Guid.h"

#include <mutex>
#include <random>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"

namespace ormolite {

const Guid Guid::Empty{};

// The static engine is seeded once, on the first call, with eight words from std::random_device;
// the lock serializes draws because each one changes the engine's state.
Guid Guid::NewGuid() {
    // One generator seeded from the platform's entropy source, shared under a lock.
    static std::mutex lock;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::array<uint8_t, 16> bytes;
    {
        std::lock_guard guard(lock);
        uint64_t a = engine(), b = engine();
        // Byte i takes bits 8i to 8i + 7 of a and byte 8 + i the same bits of b, so the low byte
        // of each draw comes first.
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(a >> (i * 8));
            bytes[8 + i] = static_cast<uint8_t>(b >> (i * 8));
        }
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Guid(bytes);
}

namespace {
// Dashes go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits, 36 characters
// in all.
std::string Format(const std::array<uint8_t, 16>& bytes, const char* digits) {
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}
}  // namespace

std::optional<Guid> Guid::TryParse(std::string_view text) {
    // Braces are removed only when both are present on a 38-character text; a single brace leaves
    // the length wrong, and the check below fails.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    size_t pos = 0;
    // The loop consumes exactly 36 characters, so once the length check has passed no extra text
    // can remain.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        int hi = HexDigitValue(text[pos]), lo = HexDigitValue(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    return Guid(bytes);
}

Guid Guid::Parse(std::string_view text) {
    auto parsed = TryParse(text);
    if (!parsed) throw FormatError("The text is not a GUID in the hyphenated 8-4-4-4-12 form.");
    return *parsed;
}

std::string Guid::ToString() const { return Format(bytes_, HexDigitsLower.data()); }
std::string Guid::ToStorageString() const { return Format(bytes_, HexDigitsUpper.data()); }

// Folds the bytes in order with xor then multiply, so the result depends on where each byte sits
// as well as on its value.
uint64_t Guid::Hash() const noexcept {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes_) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

}  // namespace ormolite
