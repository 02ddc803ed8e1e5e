#pragma once
// The entries, with their argument checks, into the two repair kernels: spot healing (a heal stroke's end)
// and content-aware fill (the fill command and the automation fill). Both change a whole premultiplied
// buffer in place (a deferred one is made whole first) under a coverage of exactly one byte per pixel.
// They run on the caller's thread, hold no lock, and a false result leaves the pixels as they were.
#include <cstdint>
#include <span>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/WorkProgress.h"
#include "core/edit/BrushSettings.h"

namespace ormolite::SpotHeal {

// How far around a region healing may look: ceil((max(width, height) + 32) * 3.2).
int32_t ReachFor(const PixelRect& region);

// coverage: 0 leaves a pixel, 1..255 say how strongly it is replaced; strength is held to 0..1 (NaN as 0).
// A coverage of another size than the buffer is an argument error "one byte per pixel of the region"
// naming "coverage". True when the kernel ran to its end (also with nothing to do); false when it could
// not get its working memory.
bool Heal(PixelBuffer& pixels, std::span<const uint8_t> coverage, double strength, SpotHealingMode mode,
          uint32_t seed);

// Any non-zero coverage byte marks a pixel to rebuild. A coverage of another size is an argument error
// "one byte per pixel of the image" naming "coverage". True when every marked pixel was rebuilt or none
// was marked; false when there is no fully opaque unmarked patch to copy from, or no memory. With a
// progress that is cancelled it throws OperationCancelledError, the pixels partly rebuilt (the caller
// works on a copy it then drops).
bool ContentAwareFill(PixelBuffer& pixels, std::span<const uint8_t> coverage, WorkProgress* progress = nullptr);

}  // namespace ormolite::SpotHeal
