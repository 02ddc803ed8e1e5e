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
// Nothing a draw or a surface uses is made for it alone when it can be had again: device bitmaps go back
// to a pool when the draw, the surface or the upload cache lets them go, and the next that asks for one
// of the same kind and size writes into it; the effects are made once. A frame of an unchanged document,
// panned or zoomed to scales already seen, so makes nothing on the device (Created counts what is made).
// The pool is emptied when a document closes (ReleaseUnheld), on Dispose and when the device is made anew.
//
// UI thread only; every Draw, Clear, Read and Write opens and closes its own BeginDraw/EndDraw, so none
// may be called while the context is drawing into another target.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"
#include "shell/platform/BitmapPool.h"
#include "shell/platform/UploadCaches.h"
#include "shell/platform/windows/GraphicsCapabilities.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

// What the backend made on its device and sent to it, counted since the backend was made: a frame of an
// unchanged document, panned or zoomed to scales already seen, makes nothing (the window's trace and the
// tests read the difference over a frame).
struct GraphicsCreations {
    int64_t Bitmaps = 0;         // device bitmaps made to hold pixels: uploads, read-back and background copies
    int64_t Targets = 0;         // bitmaps made to be drawn on: surfaces, a draw's layer and its masks
    int64_t Effects = 0;         // effects made
    int64_t Uploads = 0;         // transfers of pixels from memory into a device bitmap, made or kept
    int64_t UploadedPixels = 0;  // the pixels those transfers carried
    int64_t Resources() const noexcept { return Bitmaps + Targets + Effects; }
    GraphicsCreations operator-(const GraphicsCreations& o) const noexcept {
        return {Bitmaps - o.Bitmaps, Targets - o.Targets, Effects - o.Effects, Uploads - o.Uploads,
                UploadedPixels - o.UploadedPixels};
    }
    friend bool operator==(const GraphicsCreations&, const GraphicsCreations&) = default;
    std::string ToString() const;
};

// What the pool lets go is released for good.
struct Direct2DRelease {
    using Bitmap = ID2D1Bitmap1*;
    void Release(Bitmap bitmap) noexcept {
        if (bitmap) bitmap->Release();
    }
};

class Direct2DUploads;

// A device bitmap lent from the pool for one draw or one surface: it goes back to the pool when this is
// reset or destroyed, or is released for good when the device was made anew since it was lent.
class PooledBitmap {
public:
    PooledBitmap() = default;
    PooledBitmap(Direct2DUploads& owner, ID2D1Bitmap1* bitmap, const PoolKey& key) noexcept;
    ~PooledBitmap() { Reset(); }
    PooledBitmap(PooledBitmap&& other) noexcept { *this = std::move(other); }
    PooledBitmap& operator=(PooledBitmap&& other) noexcept;
    PooledBitmap(const PooledBitmap&) = delete;
    PooledBitmap& operator=(const PooledBitmap&) = delete;

    ID2D1Bitmap1* Get() const noexcept { return bitmap_; }
    explicit operator bool() const noexcept { return bitmap_ != nullptr; }
    void Reset() noexcept;

private:
    Direct2DUploads* owner_ = nullptr;
    ID2D1Bitmap1* bitmap_ = nullptr;
    PoolKey key_;
    int64_t generation_ = 0;
};

// Every device bitmap the backend uses comes from here: taken from the pool of bitmaps given back when
// one of the same kind and size is there, made otherwise, and counted. Upload bitmaps (for the upload
// caches and one draw's pixels) are R8G8B8A8 premultiplied, DPI 96, no options; released ones go back to
// the pool.
class Direct2DUploads {
public:
    using Bitmap = ID2D1Bitmap1*;
    explicit Direct2DUploads(ID2D1DeviceContext* context) : context_(context) {}
    Direct2DUploads(const Direct2DUploads&) = delete;
    Direct2DUploads& operator=(const Direct2DUploads&) = delete;

    Bitmap Create(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
    void Write(Bitmap bitmap, int32_t x, int32_t y, const uint8_t* pixels, int32_t stride, int32_t width,
               int32_t height);
    // Back to the pool (the upload caches' bitmaps all are upload bitmaps).
    void Release(Bitmap bitmap) noexcept;

    // An upload bitmap holding `pixels`, lent until the answer goes.
    PooledBitmap Lend(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
    // A bitmap of that format and options whose pixels are whatever it last held, lent until the answer
    // goes. Targets (D2D1_BITMAP_OPTIONS_TARGET) count as targets, the rest as bitmaps.
    PooledBitmap Lend(int32_t width, int32_t height, const D2D1_PIXEL_FORMAT& format, D2D1_BITMAP_OPTIONS options);
    // Takes back a lent bitmap; one lent before the device was made anew is released instead.
    void GiveBack(ID2D1Bitmap1* bitmap, const PoolKey& key, int64_t generation) noexcept;

    // The device was made anew: the pool's bitmaps are released and bitmaps come from `context`.
    void DeviceChanged(ID2D1DeviceContext* context) noexcept;
    // Releases the pool's bitmaps (a document closed, or the backend goes).
    void Dispose() noexcept { pool_.Dispose(); }

    int64_t Generation() const noexcept { return generation_; }
    GraphicsCreations& Created() noexcept { return created_; }
    const GraphicsCreations& Created() const noexcept { return created_; }
    const BitmapPool<Direct2DRelease>& Pool() const noexcept { return pool_; }

private:
    ID2D1DeviceContext* context_;
    Direct2DRelease release_;
    BitmapPool<Direct2DRelease> pool_{release_};
    GraphicsCreations created_;
    int64_t generation_ = 0;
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

    // The device bitmaps the backend keeps beyond a single draw: the upload caches', those of its
    // surfaces still alive (offscreen targets, read-back copies) and the pool's, and their pixels.
    struct HeldBitmaps {
        int64_t Count = 0;
        int64_t Pixels = 0;
        friend bool operator==(const HeldBitmaps&, const HeldBitmaps&) = default;
    };
    HeldBitmaps Held() const noexcept;
    // What the backend made and uploaded since it was made.
    const GraphicsCreations& Created() const noexcept { return gpu_.Created(); }

    static D2D1_BLEND_MODE ToBlendMode(LayerBlendMode mode);

    GraphicsDevice& Device() const noexcept { return *device_; }
    DownsamplePyramid& Pyramid() noexcept { return pyramid_; }
    Direct2DUploads& Gpu() noexcept { return gpu_; }
    UploadCache<Direct2DUploads>& Uploads() noexcept { return uploads_; }
    DynamicUploadCache<Direct2DUploads>& DynamicUploads() noexcept { return dynamicUploads_; }

private:
    // The index-th Alpha Mask effect of a chain of clips, and the Blend effect: made on first need.
    ID2D1Effect* AlphaMask(size_t index);
    ID2D1Effect* Blend();

    GraphicsDevice* device_;
    MissingEffects missing_;
    std::optional<GraphicsCapabilities> capabilities_;  // probed on first need
    int64_t softwareDraws_ = 0;
    HeldBitmaps surfaceBitmaps_;  // of the surfaces alive
    DownsamplePyramid pyramid_;
    Direct2DUploads gpu_;
    // The effects of clipped and blended draws, made on first need and used again by every such draw
    // (their inputs are let go after each): the Alpha Mask effects of a chain of clips, and the Blend.
    std::vector<ComPtr<ID2D1Effect>> alphaMasks_;
    ComPtr<ID2D1Effect> blend_;
    UploadCache<Direct2DUploads> uploads_;
    DynamicUploadCache<Direct2DUploads> dynamicUploads_;
};

class Direct2DBackend::Surface final : public IRenderSurface {
public:
    // `target` is kept (one reference of its own). An offscreen surface owns its target, lent from the
    // backend's pool (`owned`), and gives it back on Dispose; a window surface leaves the back buffer alone.
    Surface(Direct2DBackend& backend, ID2D1Bitmap1* target, PooledBitmap owned, int32_t width, int32_t height);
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

    // A transparent-or-stale R8G8B8A8 target of that size, lent for one draw.
    PooledBitmap LendTarget(int32_t width, int32_t height) const;
    // The pixels in an upload bitmap lent for one draw.
    PooledBitmap Upload(PixelBuffer& pixels) const;
    Resolved Resolve(const LayerDraw& draw, const PixelRect& region, int32_t level);
    // `shared` tells whether the answer is the source's own buffer or a pyramid level (not to be changed).
    PixelBufferRef Reduce(const IPixelSource& source, const PixelRect& region, int32_t level, bool& shared);
    void DrawPlaced(ID2D1Bitmap1* bitmap, int32_t width, int32_t height, const LayerTransform& placement,
                    double opacity) const;
    PooledBitmap RenderClip(const MaskClip& clip) const;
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
    PooledBitmap owned_;
    PooledBitmap readBack_;
    int32_t width_, height_;
    ClipStack clips_;
};

}  // namespace ormolite::shell
