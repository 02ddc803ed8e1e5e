#pragma once
// The software backend's surface: a premultiplied buffer that draw commands composite into.
//
// Draw's arithmetic is fixed (the Direct2D backend is measured against it, tiles must agree with whole
// renders), and its loop is the hottest of the program, so it is written to be fast without changing a
// single byte of that arithmetic:
//  - every double expression keeps the written operand order; what depends only on a column or only on
//    a row of an unrotated draw (sin 0 is exactly 0, so u depends on x alone and v on y alone) is
//    computed once per column or row and reused, which is the same arithmetic hoisted, not a shortcut;
//  - sampling follows SoftwareSampling, blending goes through SoftwareComposite's span of the draw's
//    mode, whose fast paths are proven equal to Blending::CompositeAs;
//  - rows are split over ParallelFor; each row writes only its own target row, and nothing is allocated
//    per pixel;
//  - draws wait until the pixels are looked at (Read, Pixels, Flush) and then run band by band: every
//    waiting draw's rows of one band of the surface, in the order drawn, before the next band. A draw
//    reads and writes only its own target row, so every row goes through the same arithmetic in the same
//    order as one draw after another would take it, byte for byte; but a band stays in the core's cache
//    through all of a document's layers instead of making a trip to memory for each. Clear and Write
//    replace every pixel, so they drop the draws still waiting; Clear itself waits as well, and the
//    flush clears each band just before drawing on it. Row passes (DeferRows, a clipping group's alpha
//    taken out and put back) wait among the draws the same way and run on each band in their turn.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class SoftwareSurface final : public IRenderSurface {
public:
    // A transparent width x height surface drawing through `pyramid` (shared, not owned); a size below 1
    // is refused by PixelBuffer::Allocate.
    SoftwareSurface(int32_t width, int32_t height, DownsamplePyramid& pyramid);
    // A surface holding only the pixels of `part` (see IRenderBackend::CreatePartSurface); a part that is
    // empty or not inside width x height is an argument error naming "part".
    SoftwareSurface(int32_t width, int32_t height, const PixelRect& part, DownsamplePyramid& pyramid);
    ~SoftwareSurface() override;

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // The pixels this surface holds: the whole surface, or its part.
    const PixelRect& Part() const noexcept { return part_; }
    // The top clip, or the part held when none is pushed.
    PixelRect Clip() const { return clips_.Current(); }
    void PushClip(const Rect& rect) override { clips_.Push(rect); }
    void PopClip() override { clips_.Pop(); }
    void Clear() override;
    void Draw(const LayerDraw& draw) override;
    // Hands out the surface's own buffer (the part's pixels), without a copy; the surface moves to a buffer of its own the
    // next time it changes, so the buffer handed out never changes under its holder. A holder that
    // changes it in place may write it back with Write.
    PixelBufferRef Read() override;
    void Write(const PixelBufferPtr& pixels) override;
    void Flush() override;
    // Always taken (a part outside the pixels held is an argument error naming "rows").
    bool DeferRows(const PixelRect& rows, RowPass pass) override;
    void Dispose() override;

    // The surface's own pixels (borrowed), every draw done, for callers that read them in place.
    const PixelBufferPtr& Pixels();

private:
    const PixelBufferPtr& Live() const;
    // The pixels, ready to change: never a buffer that Read handed out and that is still held.
    PixelBuffer& Writable(bool keep);

    int32_t width_, height_;
    PixelRect part_;
    DownsamplePyramid* pyramid_;
    PixelBufferRef pixels_;
    ClipStack clips_;
    bool clear_ = false;  // every pixel is known to be transparent black
    // The bytes held are stale and count as transparent black: the next flush clears each band of rows
    // just before it draws there, while the band is in the cache, rather than in a pass of its own.
    bool clearing_ = true;
    // Draws and row passes recorded and not yet run, oldest first; each holds what it reads.
    struct Pending;
    std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace ormolite
