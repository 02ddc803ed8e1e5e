#pragma once
// Moving the selected pixels of one buffer by whole pixels (the Move tool dragging a selection), cutting
// them out of their old place or leaving them there (duplicating). Works in one layer's pixel grid on
// premultiplied buffers; inputs are never changed, results are new buffers owned by the caller.
#include <cstdint>
#include <span>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/DocumentSelection.h"

namespace ormolite::SelectionPixels {

// A copy of `pixels` with the selection's pixels (its coverage over the buffer, DocumentSelection::Clip)
// moved by the offset rounded to whole pixels, halves away from zero (NaN as 0, past the 32-bit range
// held at its ends); pixels moved off the buffer are dropped. An empty selection gives the plain copy.
PixelBufferRef Move(const PixelBufferPtr& pixels, const DocumentSelection& selection, const Point& offset, bool duplicate);

// In place: every pixel of `region` whose coverage c (indexed relative to the region, one byte a pixel)
// is not 0 keeps v (255 - c) / 255 of each byte, truncated. Parts of the region off the target are
// skipped. A coverage of the wrong size is an argument error naming "coverage".
void Erase(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage);

// In place: `source` laid source-over with its top-left corner at (x, y) of the target (positions in 64
// bits, so any offset is safe); each byte src + dst (1 - a / 255) in doubles, rounded half away from
// zero and clamped. Transparent source pixels and those off the target change nothing.
void Stamp(PixelBuffer& target, PixelBuffer& source, int64_t x, int64_t y);

}  // namespace ormolite::SelectionPixels
