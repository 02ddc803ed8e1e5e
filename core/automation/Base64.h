#pragma once
// Standard Base64 (the + and / alphabet, = padding, no line breaks): how image bytes travel inside an
// automation answer.
#include <cstdint>
#include <span>
#include <string>

namespace ormolite {

std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace ormolite
