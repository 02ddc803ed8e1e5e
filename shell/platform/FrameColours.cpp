/*
 * Packs a palette colour with red in the low byte, then green, then blue.
 */
#include "shell/platform/FrameColours.h"

#include "core/base/Numeric.h"

namespace ormolite::shell {

namespace {

// A half rounds to even: 0.5 scales to 127.5 and gives 128. Results are clamped to 0–255.
uint32_t Channel(float value) {
    const float scaled = value * 255.0f;  // single precision, as the palette is
    const double rounded = RoundHalfEven(static_cast<double>(scaled));
    return static_cast<uint32_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

uint32_t ColourRef(PaletteColour colour) {
    return Channel(colour.R) | Channel(colour.G) << 8 | Channel(colour.B) << 16;
}

}  // namespace ormolite::shell
