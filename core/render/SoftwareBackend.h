#pragma once
// The CPU render backend: the reference for every pixel the layer renderer produces. Every render that
// does not go to the window makes one, renders through it and disposes it.
//
// Draw's arithmetic is fixed (the Direct2D backend is measured against it, tiles must agree with whole
// renders), and the loop below is the hottest of the program, so it is written to be fast without
// changing a single byte of that arithmetic:
//  - every double expression keeps the written operand order; what depends only on a column or only on
//    a row of an unrotated draw (sin 0 is exactly 0, so u depends on x alone and v on y alone) is
//    computed once per column or row and reused, which is the same arithmetic hoisted, not a shortcut;
//  - blending goes through Blending::CompositeAs with the mode fixed per row; a few cases are answered
//    without it where the formula provably gives a known byte: an opaque Normal source at full coverage
//    is copied, and for the separable modes an opaque source over an opaque target at full coverage is
//    a 256 x 256 table per mode made by that same function (each channel depends on its own two bytes
//    only), and over a fully transparent target gives the source;
//  - rows are split over ParallelFor; each row writes only its own target row, and nothing is allocated
//    per pixel.
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/PixelBuffer.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class SoftwareRenderBackend final : public IRenderBackend {
public:
    class Surface;
    class SampledSource;

    SoftwareRenderBackend();
    ~SoftwareRenderBackend() override;

    // "software".
    std::string Name() const override;
    // A new transparent surface over this backend's pyramid; the caller disposes it before the backend.
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t width, int32_t height) override;
    // The software backend has no window: an invalid-operation error "no window has been bound".
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t width, int32_t height) override;
    // Empties the pyramid (it stays usable, so a backend disposed twice is harmless).
    void Dispose() override;

    DownsamplePyramid& Pyramid() noexcept { return pyramid_; }

private:
    DownsamplePyramid pyramid_;
};

class SoftwareRenderBackend::Surface final : public IRenderSurface {
public:
    // A transparent width x height surface drawing through `pyramid` (shared, not owned); a size below 1
    // is refused by PixelBuffer::Allocate.
    Surface(int32_t width, int32_t height, DownsamplePyramid& pyramid);
    ~Surface() override;

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // The top clip, or the whole surface when none is pushed.
    PixelRect Clip() const { return clips_.Current(); }
    void PushClip(const Rect& rect) override { clips_.Push(rect); }
    void PopClip() override { clips_.Pop(); }
    void Clear() override;
    void Draw(const LayerDraw& draw) override;
    PixelBufferRef Read() override;
    void Write(const PixelBufferPtr& pixels) override;
    void Dispose() override;

    // The surface's own pixels (borrowed), for callers that read them in place.
    const PixelBufferPtr& Pixels() const;

private:
    const PixelBufferPtr& Live() const;

    int32_t width_, height_;
    DownsamplePyramid* pyramid_;
    PixelBufferRef pixels_;
    ClipStack clips_;
};

// The pixels one draw samples from: the whole image's cached pyramid level, or the covered part of the
// image copied and halved. Lives for one draw and releases what it holds when disposed.
class SoftwareRenderBackend::SampledSource {
public:
    SampledSource(const IPixelSource& source, DownsamplePyramid& pyramid, int32_t level, const PixelRect& region,
                  const LayerTransform& placement);
    SampledSource(const SampledSource&) = delete;
    SampledSource& operator=(const SampledSource&) = delete;
    ~SampledSource() { Dispose(); }

    // The four bytes at the unit point (su, sv) of the source's box.
    void Sample(double su, double sv, bool nearest, uint8_t* out) const;
    void Dispose() noexcept { buffer_.Reset(); }

    const PixelBufferPtr& Buffer() const noexcept { return buffer_.Get(); }
    int32_t Level() const noexcept { return level_; }
    int32_t OffsetX() const noexcept { return offsetX_; }
    int32_t OffsetY() const noexcept { return offsetY_; }
    int32_t SourceWidth() const noexcept { return sourceWidth_; }
    int32_t SourceHeight() const noexcept { return sourceHeight_; }
    // True when the buffer was made for this draw; false when it is the pyramid's (then this object
    // holds a reference of its own, taken under the pyramid's lock, so a concurrent eviction cannot
    // free it mid-draw).
    bool Owned() const noexcept { return owned_; }

private:
    PixelBufferRef buffer_;
    int32_t level_ = 0;
    int32_t offsetX_ = 0, offsetY_ = 0;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0;
    bool owned_ = false;
};

// The sampling rules of Draw, exposed for the tests and for callers that sample the same way.
namespace SoftwareSampling {

// The pixel (x, y), or transparent black outside the buffer. `buffer` must be materialised.
void Read(const PixelBuffer& buffer, int32_t x, int32_t y, uint8_t* out);
// Nearest: the pixel under (x, y). Smooth: bilinear on the premultiplied bytes around (x - 0.5, y - 0.5),
// rounded half away from zero, colour lowered to alpha; the image fades to transparent at its border.
void SampleBuffer(const PixelBuffer& buffer, double x, double y, bool nearest, uint8_t* out);
// The red byte at (x, y) with coordinates clamped into the buffer, as a coverage 0..1; smooth sampling
// interpolates without reducing to a byte.
double MaskLevel(const PixelBuffer& buffer, double x, double y, bool nearest);
// MaskLevel at the unit point (su, sv) of the mask's box.
double SampleCoverage(const PixelBuffer& mask, double su, double sv, bool nearest);
// The clip's coverage at the surface point (x, y): Outside / 255 beyond its box.
double SampleClip(const MaskClip& clip, double x, double y, bool nearest);

}  // namespace SoftwareSampling

}  // namespace ormolite
