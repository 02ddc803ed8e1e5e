#pragma once
// Standard Base64 (the + and / alphabet, = padding, no line breaks): how image bytes travel inside an
// automation answer.
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

std::string Base64Encode(std::span<const uint8_t> bytes);
// Standard base64 with or without its "=" padding; none when the text holds anything else (white space
// included) or its length cannot be base64.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace ormolite
