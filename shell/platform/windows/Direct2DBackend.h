#pragma once
// The GPU render backend: the layer renderer's draw commands carried out with Direct2D on the graphics
// device's one device context. It must give the software backend's image within the self-test's
// tolerances; the software backend stays the reference for every pixel.
//
// How a draw reaches the GPU: only the part of the source that can show is taken, grown to the grid of
// its pyramid level (one cell of margin) so that a pan does not change the region on every frame;
// below half scale that region is reduced on the CPU (whole unchanging images take the shared pyramid's
// copy) and uploaded. Regions of unchanging layer images are kept in the upload cache, sources edited
// in place (the liquify preview) in the dynamic cache, which writes only what changed; anything else
// (masked draws, buffers made for one render) is uploaded on every draw.
//
// A Normal draw without clips is one DrawBitmap. Clips go through the Alpha Mask effect and other blend
// modes through the Blend effect over a copy of the target; both effects are part of Direct2D on
// Windows. Wine registers neither. A backend made to draw such draws in software (the window's) asks
// the capability probe once, on the first draw that needs an effect, and where the device lacks it
// composites that one draw with the software backend: the target's pixels under the draw are read
// back, the software surface draws over them, and the result replaces them. The rest of the frame
// stays on the GPU. A backend made to raise (the render comparison's, which measures what the device
// itself draws) lets the effect's failure leave the draw.
//
// Bitmaps the backend makes are R8G8B8A8 premultiplied, so a PixelBuffer's bytes are uploaded as they
// are; a window surface may be B8G8R8A8, and Read of it gives R, G, B, A all the same.
//
// UI thread only; every Draw, Clear, Read and Write opens and closes its own BeginDraw/EndDraw, so none
// may be called while the context is drawing into another target.
#include <cstdint>
#include <memory>
#include <string>

#include <optional>

#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"
#include "shell/platform/UploadCaches.h"
#include "shell/platform/windows/GraphicsCapabilities.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

// Bitmaps for the upload caches: R8G8B8A8 premultiplied, DPI 96, no options.
class Direct2DUploads {
public:
    using Bitmap = ID2D1Bitmap1*;
    explicit Direct2DUploads(ID2D1DeviceContext* context) : context_(context) {}

    Bitmap Create(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
    void Write(Bitmap bitmap, int32_t x, int32_t y, const uint8_t* pixels, int32_t stride, int32_t width,
               int32_t height);
    void Release(Bitmap bitmap) noexcept;

    // Bitmaps made and pixels sent since the backend was made (for the tests and the benchmark).
    int64_t Created() const noexcept { return created_; }
    int64_t PixelsSent() const noexcept { return pixelsSent_; }

private:
    ID2D1DeviceContext* context_;
    int64_t created_ = 0;
    int64_t pixelsSent_ = 0;
};

// What a backend does with a draw that needs an effect the device lacks.
enum class MissingEffects {
    Raise,           // the effect's failure leaves the draw (what the device itself can draw is measured)
    DrawInSoftware,  // that draw is composited by the software backend (the window: no frame fails)
};

class Direct2DBackend final : public IRenderBackend {
public:
    class Surface;

    // The device must outlive the backend.
    explicit Direct2DBackend(GraphicsDevice& device, MissingEffects missing = MissingEffects::Raise);
    ~Direct2DBackend() override;
    Direct2DBackend(const Direct2DBackend&) = delete;
    Direct2DBackend& operator=(const Direct2DBackend&) = delete;

    // "direct2d", or "direct2d (warp)" on the WARP device.
    std::string Name() const override;
    // An offscreen surface over a new bitmap that the surface owns.
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t width, int32_t height) override;
    // A surface over the device's back buffer, valid until the next BindWindow or ReleaseBackBuffer;
    // "no window has been bound" without one.
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t width, int32_t height) override;
    // Empties the upload caches, then the pyramid.
    void Dispose() override;
    // Gives back the upload caches' bitmaps and the pyramid's levels of buffers that were finally
    // released.
    void ReleaseUnheld() override;
    // The device was made anew (GraphicsDevice::Recreate): the bitmaps of the old one are forgotten and
    // uploads go to the new device context. Surfaces made before are not to be used again.
    void DeviceChanged();

    // Takes what the device can draw as given, instead of probing for it on the first draw that needs
    // an effect (a device known to lack an effect, or a test that makes one lack it).
    void AssumeCapabilities(const GraphicsCapabilities& capabilities) { capabilities_ = capabilities; }
    // Whether `draw` goes through the software backend: it needs an effect the device lacks, and this
    // backend draws such draws in software. Probes the device the first time an effect is needed.
    bool DrawsInSoftware(const LayerDraw& draw);
    // Draws composited in software since the backend was made (for the tests).
    int64_t SoftwareDraws() const noexcept { return softwareDraws_; }

    // The device bitmaps the backend keeps beyond a single draw: the upload caches' and those of its
    // surfaces still alive (offscreen targets, read-back copies), and their pixels.
    struct HeldBitmaps {
        int64_t Count = 0;
        int64_t Pixels = 0;
        friend bool operator==(const HeldBitmaps&, const HeldBitmaps&) = default;
    };
    HeldBitmaps Held() const noexcept;

    static D2D1_BLEND_MODE ToBlendMode(LayerBlendMode mode);

    GraphicsDevice& Device() const noexcept { return *device_; }
    DownsamplePyramid& Pyramid() noexcept { return pyramid_; }
    Direct2DUploads& Gpu() noexcept { return gpu_; }
    UploadCache<Direct2DUploads>& Uploads() noexcept { return uploads_; }
    DynamicUploadCache<Direct2DUploads>& DynamicUploads() noexcept { return dynamicUploads_; }

private:
    GraphicsDevice* device_;
    MissingEffects missing_;
    std::optional<GraphicsCapabilities> capabilities_;  // probed on first need
    int64_t softwareDraws_ = 0;
    HeldBitmaps surfaceBitmaps_;  // of the surfaces alive
    DownsamplePyramid pyramid_;
    Direct2DUploads gpu_;
    UploadCache<Direct2DUploads> uploads_;
    DynamicUploadCache<Direct2DUploads> dynamicUploads_;
};

class Direct2DBackend::Surface final : public IRenderSurface {
public:
    // `target` is kept (one reference of its own); `owns` surfaces release it on Dispose, window
    // surfaces leave the back buffer alone either way.
    Surface(Direct2DBackend& backend, ID2D1Bitmap1* target, bool owns, int32_t width, int32_t height);
    ~Surface() override;

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    std::optional<PixelRect> Clip() const { return clips_.Top(); }
    void PushClip(const Rect& rect) override { clips_.Push(rect); }
    void PopClip() override { clips_.Pop(); }
    void Clear() override;
    void Draw(const LayerDraw& draw) override;
    PixelBufferRef Read() override;
    void Write(const PixelBufferPtr& pixels) override;
    void Dispose() override;

    // Multiplies a reduced region by a layer mask that covers the whole source at its own resolution:
    // each pixel takes the mask's red byte g at the point its centre maps to, and each byte c becomes
    // floor(c * g / 255) (255 leaves the pixel alone).
    static void ApplyMask(PixelBuffer& pixels, PixelBuffer& mask, const PixelRect& region, int32_t sourceWidth,
                          int32_t sourceHeight);

private:
    struct Resolved;
    class TargetScope;

    ComPtr<ID2D1Bitmap1> CreateBitmap(int32_t width, int32_t height, D2D1_BITMAP_OPTIONS options) const;
    ComPtr<ID2D1Bitmap1> Upload(PixelBuffer& pixels) const;
    Resolved Resolve(const LayerDraw& draw, const PixelRect& region, int32_t level);
    // `shared` tells whether the answer is the source's own buffer or a pyramid level (not to be changed).
    PixelBufferRef Reduce(const IPixelSource& source, const PixelRect& region, int32_t level, bool& shared);
    void DrawPlaced(ID2D1Bitmap1* bitmap, int32_t width, int32_t height, const LayerTransform& placement,
                    double opacity) const;
    ComPtr<ID2D1Bitmap1> RenderClip(const MaskClip& clip) const;
    // The draw composited by the software backend over the target's pixels of `visible`, which then
    // replace those pixels.
    void DrawInSoftware(const LayerDraw& draw, const PixelRect& visible);
    // The target's pixels of `rect` (inside the surface) as R, G, B, A.
    PixelBufferRef ReadRect(const PixelRect& rect);
    ID2D1Bitmap1* Live() const;
    // Counts a bitmap of this surface in the backend's held bitmaps (sign +1 when made, -1 when let go).
    void Count(int32_t sign) noexcept;

    Direct2DBackend* backend_;
    ID2D1DeviceContext* context_;
    ComPtr<ID2D1Bitmap1> target_;
    bool owns_;
    ComPtr<ID2D1Bitmap1> readBack_;
    int32_t width_, height_;
    ClipStack clips_;
};

}  // namespace ormolite::shell
