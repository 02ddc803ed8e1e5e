#pragma once
// The software backend's compositing of a row under a mask read on its pixels, taking the mask's bytes
// instead of a row of coverages. Beside SoftwareComposite.h rather than in it, which most of the program
// includes through the backend's header.
#include <cstdint>

#include "core/model/LayerBlendMode.h"

namespace ormolite::SoftwareComposite {

// Composites n samples onto a target row under a mask read on its pixels: pixel i's coverage is
// (levels[4 i] / 255.0) * opacity (the mask's red bytes four apart), the bytes those coverages give
// through SpanFor's function, without the row of coverages. Null where the mode or the opacity has no
// such path on this processor; the caller then fills the coverages and takes SpanFor's function.
using MaskedSpanFunction = void (*)(uint8_t* target, const uint8_t* samples, const uint8_t* levels, double opacity,
                                    int32_t n, bool lower);
MaskedSpanFunction MaskedSpanFor(LayerBlendMode mode, double opacity);

}  // namespace ormolite::SoftwareComposite
