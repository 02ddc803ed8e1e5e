/*
 * Composites a row of pixels at one coverage, choosing the blend mode once rather than per pixel.
 */
#include "core/render/Blending.h"

namespace ormolite::Blending {

void CompositeRow(LayerBlendMode mode, uint8_t* target, const uint8_t* source, int32_t count, double opacity) noexcept {
    // A NaN or non-positive opacity leaves the row untouched, as each per-pixel call would.
    if (!(opacity > 0)) return;
    WithMode(mode, [&](auto m) {
        for (int32_t i = 0; i < count; ++i) CompositeAs<decltype(m)::value>(target + i * 4, source + i * 4, opacity);
    });
}

}  // namespace ormolite::Blending
