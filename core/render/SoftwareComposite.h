#pragma once
// The software backend's compositing of a row of samples: Blending::CompositeAs with the mode fixed per
// row, and the fast paths that give exactly its bytes without running it per pixel. Each fast path
// carries the algebra that shows it equals the general arithmetic; tables are made by calling
// CompositeAs itself, and the tests compare every path with Blending::Composite byte for byte.
#include <cstdint>

#include "core/model/LayerBlendMode.h"

namespace ormolite::SoftwareComposite {

// Blending::ToByte's conversion without the library call: x = v * 255 is rounded half away from zero
// (truncating x + 0.49999999999999994 for x > 0, which a conversion to int does) and clamped to 0..255.
// Every x <= 0 gives 0 there too (its rounding is <= 0), and every x >= 255 gives 255.
inline uint8_t ScaledToByte(double x) noexcept {
    // Written as selections rather than branches so that it compiles without jumps (NaN gives 0).
    x = x > 0 ? x : 0.0;
    x = x < 255 ? x + 0.49999999999999994 : 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

inline void LowerToAlpha(uint8_t* p) noexcept {
    const uint8_t a = p[3];
    if (p[0] > a) p[0] = a;
    if (p[1] > a) p[1] = a;
    if (p[2] > a) p[2] = a;
}

// Composites n samples onto a target row. k: per-pixel coverage, or null for `constK` everywhere.
// lower: the samples come straight from an image under smooth sampling, whose colour must still be
// lowered to alpha (a no-op for valid premultiplied pixels, and for opaque ones always).
using SpanFunction = void (*)(uint8_t* target, const uint8_t* samples, const double* k, double constK, int32_t n,
                              bool lower);

// The span function of a blend mode.
SpanFunction SpanFor(LayerBlendMode mode);

}  // namespace ormolite::SoftwareComposite
