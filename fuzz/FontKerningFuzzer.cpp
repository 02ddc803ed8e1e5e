// Fonts come from anywhere: their kerning tables must never crash, hang or exhaust memory. The input is
// split into a GPOS table and a "kern" table at a position taken from its first two bytes; every pair of
// a few glyph ranges is then asked for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/text/FontKerning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t split = (size_t(data[0]) << 8 | data[1]) % (size - 1);
    std::span<const uint8_t> rest(data + 2, size - 2);
    auto kerning = ormolite::FontKerning::Read(rest.subspan(0, split), rest.subspan(split), 2048);
    if (!kerning) return 0;
    for (uint16_t left = 0; left < 64; ++left)
        for (uint16_t right = 0; right < 64; ++right)
            if (!std::isfinite(kerning->Pair(left, right))) std::abort();
    return 0;
}
