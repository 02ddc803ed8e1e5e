#pragma once
// Standard Base64 (the + and / alphabet, = padding, no line breaks): how image bytes travel inside an
// automation answer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

// The 64 digits, digit i standing for the six bits of value i.
inline constexpr std::string_view Base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::span<const uint8_t> bytes);
// The bytes of standard Base64 text. White space (blanks, tabs, line breaks) between characters is
// skipped, as mail and pasted text carry it; the final "=" padding may be left out. None for any other
// character, padding anywhere but at the end, or a length that no byte string encodes to.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace ormolite
