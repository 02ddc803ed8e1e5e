#pragma once
// The alpha operations behind clipping groups. A group is drawn on a surface of its own: the base's alpha
// is taken out into a plane (ExtractAlpha), the base is made opaque (MakeOpaque) so the members blend
// with its straight colour, and at the end the plane is put back (RestoreAlpha), which cuts the group to
// the base's shape. AsMask turns a plane into a coverage buffer, the form masks and clips are read in.
//
// Every operation makes a deferred buffer whole first and runs its kernel over whole rows, split into
// row bands on the worker pool; the bytes never depend on the band layout.
#include <cstdint>
#include <memory>

#include "core/base/PixelBuffer.h"

namespace ormolite {

class ClippingGroup {
public:
    // One alpha plane: width x height bytes, row after row without gaps, zeroed when made. Moved, not
    // copied.
    class Coverage {
    public:
        // A width x height product beyond the int32 range is an overflow error; a negative side an
        // argument-out-of-range error.
        Coverage(int32_t width, int32_t height);
        // The same plane left as the allocator gives it, for whoever writes every byte at once.
        static Coverage Uncleared(int32_t width, int32_t height);
        int32_t Width() const noexcept { return width_; }
        int32_t Height() const noexcept { return height_; }
        uint8_t* Data() noexcept { return plane_.get(); }
        const uint8_t* Data() const noexcept { return plane_.get(); }
        // Drops the plane; a disposed coverage must not be used.
        void Dispose() noexcept { plane_.reset(); }

    private:
        Coverage(int32_t width, int32_t height, bool clear);
        int32_t width_, height_;
        std::unique_ptr<uint8_t[]> plane_;
    };

    // A new plane of the buffer's size holding each pixel's alpha.
    static Coverage ExtractAlpha(const PixelBufferPtr& pixels);
    // In place: every pixel unpremultiplied ((c x 255 + a / 2) / a, capped at 255) and made opaque; a
    // transparent pixel becomes opaque black.
    static void MakeOpaque(const PixelBufferPtr& pixels);
    // In place: every pixel's colour premultiplied by its plane byte a ((c x a + 127) / 255) and its alpha
    // set to a. A plane of another size is an argument error "coverage is not the same size as the
    // pixels" naming "coverage", and the buffer is unchanged.
    static void RestoreAlpha(const PixelBufferPtr& pixels, const Coverage& coverage);
    // A new buffer whose pixels are (a, a, a, 255) for each plane byte a.
    static PixelBufferRef AsMask(const Coverage& coverage);

    // The same operations on the part `region` of the buffer (the plane holds the region's pixels,
    // row after row); the pixels outside it are neither read nor changed. A region reaching outside the
    // buffer is an argument error naming "region".
    static Coverage ExtractAlpha(const PixelBufferPtr& pixels, const PixelRect& region);
    static void MakeOpaque(const PixelBufferPtr& pixels, const PixelRect& region);
    static void RestoreAlpha(const PixelBufferPtr& pixels, const Coverage& coverage, const PixelRect& region);
    // ExtractAlpha then MakeOpaque of the region, each band of rows taken through both while it is in
    // the cache.
    static Coverage ExtractAlphaAndMakeOpaque(const PixelBufferPtr& pixels, const PixelRect& region);

    // The kernels of ExtractAlphaAndMakeOpaque and RestoreAlpha on `count` rows of `width` pixels, the
    // first at `pixels` and the next `stride` bytes on, with plane rows of `width` bytes from `plane`:
    // for a surface that runs them band by band among its draws (IRenderSurface::DeferRows).
    static void ExtractAlphaAndMakeOpaqueRows(uint8_t* pixels, int64_t stride, uint8_t* plane, int32_t width,
                                              int32_t count);
    static void RestoreAlphaRows(uint8_t* pixels, int64_t stride, const uint8_t* plane, int32_t width,
                                 int32_t count);
};

}  // namespace ormolite
