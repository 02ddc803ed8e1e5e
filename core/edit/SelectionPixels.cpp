/*
 * Moves a selection's pixels within one buffer. Move copies the buffer and lifts the selected
 * pixels, scaled by their coverage, into a buffer the size of the selection's clipped area. It
 * then erases them from the copy unless duplicating, and stamps the lifted pixels source-over at
 * the rounded offset. Erase and Stamp work in place and clip to the target, so an offset far off
 * the buffer only drops pixels.
 */
#include "core/edit/SelectionPixels.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"

namespace ormolite::SelectionPixels {

void Erase(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage) {
    if (region.IsEmpty()) return;
    // The product is taken in 64 bits, so a large region cannot overflow the size check.
    if (coverage.size() != uint64_t(region.Width) * uint64_t(region.Height))
        throw ArgumentError("one coverage byte per pixel of the region", "coverage");
    // The region is clipped to the target in 64 bits because X + Width may pass the 32-bit range.
    const int64_t x0 = std::max<int64_t>(0, region.X), x1 = std::min<int64_t>(target.Width(), int64_t(region.X) + region.Width);
    const int64_t y0 = std::max<int64_t>(0, region.Y), y1 = std::min<int64_t>(target.Height(), int64_t(region.Y) + region.Height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = target.Row(int32_t(y)).data();
        const uint8_t* c = coverage.data() + size_t(y - region.Y) * size_t(region.Width);
        for (int64_t x = x0; x < x1; ++x) {
            const int32_t level = c[x - region.X];
            if (level == 0) continue;
            uint8_t* p = row + x * 4;
            // For example, coverage 128 leaves a byte of 200 at 200 * 127 / 255 = 99, and coverage
            // 255 clears the pixel.
            for (int ch = 0; ch < 4; ++ch) p[ch] = uint8_t(p[ch] * (255 - level) / 255);
        }
    }
}

void Stamp(PixelBuffer& target, PixelBuffer& source, int64_t x, int64_t y) {
    const int64_t x0 = std::max<int64_t>(0, x), x1 = std::min<int64_t>(target.Width(), x + source.Width());
    const int64_t y0 = std::max<int64_t>(0, y), y1 = std::min<int64_t>(target.Height(), y + source.Height());
    for (int64_t ty = y0; ty < y1; ++ty) {
        uint8_t* out = target.Row(int32_t(ty)).data();
        const uint8_t* in = source.Row(int32_t(ty - y)).data();
        for (int64_t tx = x0; tx < x1; ++tx) {
            const uint8_t* s = in + (tx - x) * 4;
            if (s[3] == 0) continue;
            uint8_t* d = out + tx * 4;
            // Premultiplied source-over: the destination keeps 1 - alpha of itself, so a source
            // alpha of 255 replaces it entirely.
            const double keep = 1 - s[3] / 255.0;
            for (int ch = 0; ch < 4; ++ch) d[ch] = ClampToByte(int32_t(RoundHalfAway(s[ch] + d[ch] * keep)));
        }
    }
}

PixelBufferRef Move(const PixelBufferPtr& pixels, const DocumentSelection& selection, const Point& offset, bool duplicate) {
    if (!pixels) throw ArgumentNullError("pixels");
    const int32_t w = pixels->Width(), h = pixels->Height();
    const SelectionClip clip = selection.Clip(w, h);
    PixelBufferRef result = pixels->CopyRegion({0, 0, w, h});
    const PixelRect& bounds = clip.Area;
    if (bounds.Width < 1 || bounds.Height <= 0) return result;
    const int64_t dx = ToInt32(RoundHalfAway(offset.X)), dy = ToInt32(RoundHalfAway(offset.Y));

    PixelBufferRef lifted = PixelBuffer::Allocate(bounds.Width, bounds.Height);
    // Made whole first because the loop below reads its rows directly.
    pixels->EnsureMaterialized();
    for (int32_t y = 0; y < bounds.Height; ++y) {
        const uint8_t* in = pixels->Row(bounds.Y + y).data() + size_t(bounds.X) * 4;
        uint8_t* out = lifted->Row(y).data();
        const uint8_t* c = clip.Levels.data() + size_t(y) * size_t(bounds.Width);
        for (int32_t x = 0; x < bounds.Width; ++x) {
            const int32_t level = c[x];
            if (level == 0) continue;
            // Premultiplied bytes are scaled by coverage and rounded to nearest: 200 at coverage
            // 128 gives (25600 + 127) / 255 = 100.
            for (int ch = 0; ch < 4; ++ch) out[x * 4 + ch] = uint8_t((in[x * 4 + ch] * level + 127) / 255);
        }
    }
    // Erasing before stamping lets moved pixels that land on their old place survive; with
    // duplicate the originals stay underneath.
    if (!duplicate) Erase(*result, bounds, clip.Levels);
    // The position is summed in 64 bits so a huge offset cannot overflow.
    Stamp(*result, *lifted, int64_t(bounds.X) + dx, int64_t(bounds.Y) + dy);
    return result;
}

}  // namespace ormolite::SelectionPixels
