#pragma once
// The kind of a record is part of its value. Equality is a hidden friend taking two values of the same
// record type, and no record converts implicitly into another (single-value constructors are explicit),
// so comparing an AdjustmentColor with a RangeAdjustment, or a GlowEffect with a ShadowEffect, does not
// even compile. Hashes start from a seed made from the type name, so records of different types whose
// members happen to be equal do not hash alike either.
#include <cstdint>
#include <string_view>

namespace ormolite {

// FNV-1a of the type name, evaluated at compile time.
constexpr uint64_t RecordKindSeed(std::string_view typeName) noexcept {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : typeName) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace ormolite
