/*
 * Draws layers onto Direct2D bitmaps for the core renderer. Direct2DUploads lends device bitmaps
 * from a pool keyed by size and kind. A PooledBitmap hands its bitmap back on reset, unless the
 * device has changed since it was lent. Each Surface draw resolves its source to a bitmap, which
 * comes from a cache or a fresh upload, and places it with a matrix. Clips are chained through
 * alpha-mask effects and blend modes through the Blend effect. When the device lacks an effect,
 * the draw goes to a software surface instead. TargetScope brackets every BeginDraw/EndDraw, and
 * the backend keeps a tally of the bitmaps that surfaces hold.
 */
#include "shell/platform/windows/Direct2DBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <d2d1effects.h>

#include "core/render/SoftwareSurface.h"

namespace ormolite::shell {

namespace {

// Missing from the MinGW-w64 headers.
const CLSID AlphaMaskEffect = {0xc80ecff0, 0x3fd5, 0x4f05, {0x83, 0x28, 0xc5, 0xd1, 0x72, 0x4b, 0x4f, 0x0a}};

// Every upload and offscreen target uses this four-byte R, G, B, A premultiplied layout, which
// matches the core's PixelBuffer.
D2D1_BITMAP_PROPERTIES1 RgbaProperties(D2D1_BITMAP_OPTIONS options) {
    return D2D1::BitmapProperties1(options, D2D1::PixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                   0, 0, nullptr);
}

// Only window back buffers use these B, G, R, A formats. ReadRect swaps their bytes to R, G, B, A.
bool IsBgra(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

// Which bitmaps may stand for each other in the pool: the same format, alpha mode and options.
uint32_t KindOf(const D2D1_PIXEL_FORMAT& format, D2D1_BITMAP_OPTIONS options) {
    // Packs the kind into one key. For R8G8B8A8_UNORM (28), premultiplied alpha (1) and the TARGET
    // option (1), this gives 28<<8 | 1<<4 | 1 = 7185. Only the low four option bits are kept.
    return (uint32_t(format.format) << 8) | (uint32_t(format.alphaMode) << 4) | (uint32_t(options) & 0xF);
}

const D2D1_PIXEL_FORMAT UploadFormat = D2D1::PixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);

}  // namespace

// A one-line summary of the creation and upload counters.
std::string GraphicsCreations::ToString() const {
    return "bitmaps " + std::to_string(Bitmaps) + " targets " + std::to_string(Targets) + " effects " +
           std::to_string(Effects) + " uploads " + std::to_string(Uploads) + " pixels " + std::to_string(UploadedPixels);
}

// ---- pooled bitmaps ----

PooledBitmap::PooledBitmap(Direct2DUploads& owner, ID2D1Bitmap1* bitmap, const PoolKey& key) noexcept
    : owner_(&owner), bitmap_(bitmap), key_(key), generation_(owner.Generation()) {}

// Our own bitmap is given back first, then the other's is taken. The other is left with nulls, so
// its Reset does nothing.
PooledBitmap& PooledBitmap::operator=(PooledBitmap&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    owner_ = std::exchange(other.owner_, nullptr);
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    key_ = other.key_;
    generation_ = other.generation_;
    return *this;
}

void PooledBitmap::Reset() noexcept {
    // owner_ is used only while a bitmap is held, so an empty or moved-from PooledBitmap never
    // touches it.
    if (bitmap_) owner_->GiveBack(bitmap_, key_, generation_);
    bitmap_ = nullptr;
    owner_ = nullptr;
}

// ---- bitmaps ----

ID2D1Bitmap1* Direct2DUploads::Create(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
    // A pooled bitmap of the same size and upload kind is overwritten rather than created anew.
    const PoolKey key{width, height, KindOf(UploadFormat, D2D1_BITMAP_OPTIONS_NONE)};
    if (const std::optional<ID2D1Bitmap1*> kept = pool_.Take(key)) {
        try {
            Write(*kept, 0, 0, pixels, stride, width, height);
        } catch (...) {
            // If the write throws, the taken bitmap goes to release_ instead of back to the pool,
            // and the error continues.
            release_.Release(*kept);
            throw;
        }
        return *kept;
    }
    const D2D1_BITMAP_PROPERTIES1 properties = RgbaProperties(D2D1_BITMAP_OPTIONS_NONE);
    ID2D1Bitmap1* bitmap = nullptr;
    // A miss creates the bitmap with its pixels in one call. It counts as one new bitmap and one
    // upload.
    CheckHResult(context_->CreateBitmap(D2D1::SizeU(UINT32(width), UINT32(height)), pixels, UINT32(stride),
                                        &properties, &bitmap),
                 "ID2D1DeviceContext::CreateBitmap");
    ++created_.Bitmaps;
    ++created_.Uploads;
    created_.UploadedPixels += int64_t(width) * height;
    return bitmap;
}

void Direct2DUploads::Write(ID2D1Bitmap1* bitmap, int32_t x, int32_t y, const uint8_t* pixels, int32_t stride,
                            int32_t width, int32_t height) {
    // The pixels land at (x, y) inside the bitmap and cover width by height. The stride is the
    // byte distance between source rows.
    const D2D1_RECT_U at{UINT32(x), UINT32(y), UINT32(x + width), UINT32(y + height)};
    CheckHResult(bitmap->CopyFromMemory(&at, pixels, UINT32(stride)), "ID2D1Bitmap::CopyFromMemory");
    ++created_.Uploads;
    created_.UploadedPixels += int64_t(width) * height;
}

// The bitmap goes into the pool under the upload kind at its own pixel size, so a later Create of
// that size can take it.
void Direct2DUploads::Release(ID2D1Bitmap1* bitmap) noexcept {
    if (!bitmap) return;
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    pool_.Give(PoolKey{int32_t(size.width), int32_t(size.height), KindOf(UploadFormat, D2D1_BITMAP_OPTIONS_NONE)},
               bitmap);
}

PooledBitmap Direct2DUploads::Lend(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
    ID2D1Bitmap1* bitmap = Create(pixels, stride, width, height);
    // Each lent upload goes back to the pool through PooledBitmap when it is reset.
    return PooledBitmap(*this, bitmap, PoolKey{width, height, KindOf(UploadFormat, D2D1_BITMAP_OPTIONS_NONE)});
}

PooledBitmap Direct2DUploads::Lend(int32_t width, int32_t height, const D2D1_PIXEL_FORMAT& format,
                                   D2D1_BITMAP_OPTIONS options) {
    const PoolKey key{width, height, KindOf(format, options)};
    // Targets, read-back bitmaps and other kinds are pooled separately because their keys differ.
    // A hit comes back with whatever pixels it last held.
    if (const std::optional<ID2D1Bitmap1*> kept = pool_.Take(key)) return PooledBitmap(*this, *kept, key);
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(options, format, 0, 0, nullptr);
    ID2D1Bitmap1* bitmap = nullptr;
    CheckHResult(context_->CreateBitmap(D2D1::SizeU(UINT32(width), UINT32(height)), nullptr, 0, &properties, &bitmap),
                 "ID2D1DeviceContext::CreateBitmap");
    // Targets and plain bitmaps are counted apart in the creation tally.
    if (options & D2D1_BITMAP_OPTIONS_TARGET)
        ++created_.Targets;
    else
        ++created_.Bitmaps;
    return PooledBitmap(*this, bitmap, key);
}

void Direct2DUploads::GiveBack(ID2D1Bitmap1* bitmap, const PoolKey& key, int64_t generation) noexcept {
    // A bitmap lent before the latest DeviceChanged belongs to the old device, so it is handed to
    // release_ rather than pooled for the new one.
    if (generation == generation_)
        pool_.Give(key, bitmap);
    else
        release_.Release(bitmap);
}

// The pool is emptied and the generation advanced. Bitmaps still lent out then fail the generation
// test in GiveBack.
void Direct2DUploads::DeviceChanged(ID2D1DeviceContext* context) noexcept {
    pool_.Dispose();
    context_ = context;
    ++generation_;
}

// ---- backend ----

Direct2DBackend::Direct2DBackend(GraphicsDevice& device, MissingEffects missing)
    : device_(&device), missing_(missing), gpu_(device.Context()), uploads_(gpu_), dynamicUploads_(gpu_) {}

Direct2DBackend::~Direct2DBackend() { Dispose(); }

std::string Direct2DBackend::Name() const { return device_->IsWarp() ? "direct2d (warp)" : "direct2d"; }

std::unique_ptr<IRenderSurface> Direct2DBackend::CreateSurface(int32_t width, int32_t height) {
    // A surface must be at least 1 by 1. Its target is an offscreen bitmap lent from the pool.
    if (width < 1 || height < 1) throw ArgumentOutOfRangeError("width", "a surface needs at least one pixel");
    PooledBitmap bitmap = gpu_.Lend(width, height, UploadFormat, D2D1_BITMAP_OPTIONS_TARGET);
    ID2D1Bitmap1* target = bitmap.Get();
    return std::make_unique<Surface>(*this, target, std::move(bitmap), width, height);
}

std::unique_ptr<IRenderSurface> Direct2DBackend::CreateWindowSurface(int32_t width, int32_t height) {
    if (!device_->BackBuffer()) throw InvalidOperationError("no window has been bound");
    // The back buffer is the device's. The empty PooledBitmap keeps it out of the held tally and
    // out of the pool.
    return std::make_unique<Surface>(*this, device_->BackBuffer(), PooledBitmap(), width, height);
}

// The caches and effects belong to the old context, so they are dropped before the lender switches
// to the new context.
void Direct2DBackend::DeviceChanged() {
    uploads_.Dispose();
    dynamicUploads_.Dispose();
    alphaMasks_.clear();
    blend_.Reset();
    gpu_.DeviceChanged(device_->Context());
    capabilities_.reset();  // the new device is asked again when an effect is next needed
}

bool Direct2DBackend::DrawsInSoftware(const LayerDraw& draw) {
    // Only under the DrawInSoftware policy, and only for draws that need the Blend or AlphaMask
    // effect. Normal, unclipped draws never leave the device.
    if (missing_ != MissingEffects::DrawInSoftware) return false;
    const bool blends = draw.Blend != LayerBlendMode::Normal, clips = !draw.ClipList().empty();
    if (!blends && !clips) return false;
    // The probe draws on surfaces of its own, each in its own BeginDraw/EndDraw, so asking it here, between
    // two draws of a frame, leaves the frame's drawing alone.
    if (!capabilities_) capabilities_ = GraphicsCapabilities::Probe(*device_);
    // A non-empty entry for the effect a draw needs sends that draw to software. The probe runs
    // once and stays until the device changes.
    return (blends && !capabilities_->BlendEffect.empty()) || (clips && !capabilities_->AlphaMaskEffect.empty());
}

// Caches first, then the pool, the effects and the pyramid.
void Direct2DBackend::Dispose() {
    uploads_.Dispose();
    dynamicUploads_.Dispose();
    gpu_.Dispose();
    alphaMasks_.clear();
    blend_.Reset();
    pyramid_.Dispose();
}

void Direct2DBackend::ReleaseUnheld() {
    uploads_.ReleaseUnheld();
    dynamicUploads_.ReleaseUnheld();
    // The pool's bitmaps were the sizes of the closed picture's regions as much as of the window: a close
    // gives them all back, and the next frames make what they need once more.
    gpu_.Dispose();
    pyramid_.ReleaseUnheld();
}

Direct2DBackend::HeldBitmaps Direct2DBackend::Held() const noexcept {
    HeldBitmaps held = surfaceBitmaps_;
    // Surface targets and read-backs, plus both upload caches and the pool, in count and pixels.
    held.Count += int64_t(uploads_.Count() + dynamicUploads_.Count() + gpu_.Pool().Count());
    held.Pixels += uploads_.Pixels() + dynamicUploads_.Pixels() + gpu_.Pool().Pixels();
    return held;
}

// One instance per clip position, because clip i's output is the input of clip i+1. Three clips
// create three effects on the first such draw and reuse them afterwards.
ID2D1Effect* Direct2DBackend::AlphaMask(size_t index) {
    while (alphaMasks_.size() <= index) {
        ComPtr<ID2D1Effect> effect;
        CheckHResult(device_->Context()->CreateEffect(AlphaMaskEffect, &effect),
                     "ID2D1DeviceContext::CreateEffect(AlphaMask)");
        ++gpu_.Created().Effects;
        alphaMasks_.push_back(std::move(effect));
    }
    return alphaMasks_[index].Get();
}

// Made on first use and shared by every blended draw until the device changes.
ID2D1Effect* Direct2DBackend::Blend() {
    if (!blend_) {
        CheckHResult(device_->Context()->CreateEffect(CLSID_D2D1Blend, &blend_), "ID2D1DeviceContext::CreateEffect(Blend)");
        ++gpu_.Created().Effects;
    }
    return blend_.Get();
}

D2D1_BLEND_MODE Direct2DBackend::ToBlendMode(LayerBlendMode mode) {
    switch (mode) {
        case LayerBlendMode::Multiply: return D2D1_BLEND_MODE_MULTIPLY;
        case LayerBlendMode::Screen: return D2D1_BLEND_MODE_SCREEN;
        case LayerBlendMode::Overlay: return D2D1_BLEND_MODE_OVERLAY;
        case LayerBlendMode::Darken: return D2D1_BLEND_MODE_DARKEN;
        case LayerBlendMode::Lighten: return D2D1_BLEND_MODE_LIGHTEN;
        case LayerBlendMode::Difference: return D2D1_BLEND_MODE_DIFFERENCE;
        case LayerBlendMode::ColorDodge: return D2D1_BLEND_MODE_COLOR_DODGE;
        case LayerBlendMode::ColorBurn: return D2D1_BLEND_MODE_COLOR_BURN;
        case LayerBlendMode::Hue: return D2D1_BLEND_MODE_HUE;
        case LayerBlendMode::Saturation: return D2D1_BLEND_MODE_SATURATION;
        case LayerBlendMode::Color: return D2D1_BLEND_MODE_COLOR;
        case LayerBlendMode::Luminosity: return D2D1_BLEND_MODE_LUMINOSITY;
        // Normal, and any mode not listed here, gets Multiply. Draw uses the Blend effect only
        // when the mode is not Normal.
        default: return D2D1_BLEND_MODE_MULTIPLY;  // Normal draws without the Blend effect
    }
}

// ---- surface ----

// Brackets drawing on one bitmap: the context's target is set to it and restored afterwards, and an
// axis-aligned clip is pushed when one is given. End reports a failing EndDraw; a scope left by an
// exception still ends the drawing, quietly, so the first failure is the one that is raised.
class Direct2DBackend::Surface::TargetScope {
public:
    // The context's current target is saved before it is replaced, so nested or later drawing
    // finds it as it was.
    TargetScope(ID2D1DeviceContext* context, ID2D1Bitmap1* bitmap, std::optional<PixelRect> clip = std::nullopt)
        : context_(context) {
        context_->GetTarget(&previous_);
        context_->SetTarget(bitmap);
        context_->BeginDraw();
        // An empty or zero-sized clip pushes nothing, and the whole bitmap stays drawable.
        if (clip && clip->Width > 0 && clip->Height > 0) {
            context_->PushAxisAlignedClip(D2D1::RectF(float(clip->X), float(clip->Y), float(clip->Right()),
                                                      float(clip->Bottom())),
                                          D2D1_ANTIALIAS_MODE_ALIASED);
            clipped_ = true;
        }
    }
    ~TargetScope() {
        // Reached only when End was not called, which in practice means an exception. The HRESULT
        // is dropped.
        if (!ended_) Finish();
    }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

    // Finish marks the scope ended before CheckHResult can throw, so the destructor never ends the
    // drawing a second time.
    void End() { CheckHResult(Finish(), "ID2D1RenderTarget::EndDraw"); }

private:
    HRESULT Finish() {
        ended_ = true;
        // The clip is popped before EndDraw, so every push is matched inside the same BeginDraw.
        if (clipped_) context_->PopAxisAlignedClip();
        const HRESULT result = context_->EndDraw();
        // The target is restored after EndDraw, and the saved reference is released.
        context_->SetTarget(previous_.Get());
        previous_.Reset();
        return result;
    }

    ID2D1DeviceContext* context_;
    ComPtr<ID2D1Image> previous_;
    bool clipped_ = false;
    bool ended_ = false;
};

// A bitmap for one draw, owned by the draw or lent by a cache.
struct Direct2DBackend::Surface::Resolved {
    // Empty when the bitmap belongs to a cache. Otherwise it holds the upload until the draw is
    // over.
    PooledBitmap Owned;
    ID2D1Bitmap1* Bitmap = nullptr;
    int32_t Width = 0, Height = 0;
};

Direct2DBackend::Surface::Surface(Direct2DBackend& backend, ID2D1Bitmap1* target, PooledBitmap owned, int32_t width,
                                  int32_t height)
    : backend_(&backend),
      context_(backend.Device().Context()),
      target_(target),
      owned_(std::move(owned)),
      width_(width),
      height_(height),
      clips_(width, height) {
    // Only pooled offscreen targets count toward the backend's held bitmaps.
    if (owned_) Count(+1);
}

Direct2DBackend::Surface::~Surface() { Dispose(); }

// One bitmap of the surface's size is added or removed. For 800 by 600, Pixels moves by 480000.
void Direct2DBackend::Surface::Count(int32_t sign) noexcept {
    backend_->surfaceBitmaps_.Count += sign;
    backend_->surfaceBitmaps_.Pixels += sign * int64_t(width_) * height_;
}

void Direct2DBackend::Surface::Dispose() {
    // The read-back bitmap was counted at the surface's size in ReadRect, so the same amount comes
    // off here.
    if (readBack_) Count(-1);
    readBack_.Reset();
    if (owned_) Count(-1);
    target_.Reset();  // the back buffer stays the device's; an offscreen bitmap goes back to the pool
    owned_.Reset();
}

ID2D1Bitmap1* Direct2DBackend::Surface::Live() const {
    // Every drawing or reading call goes through this check, so a disposed surface throws instead
    // of drawing to nothing.
    if (!target_) throw ObjectDisposedError("Direct2DBackend.Surface");
    return target_.Get();
}

PooledBitmap Direct2DBackend::Surface::LendTarget(int32_t width, int32_t height) const {
    return backend_->Gpu().Lend(width, height, UploadFormat, D2D1_BITMAP_OPTIONS_TARGET);
}

// Deferred buffers are made concrete first, because the upload needs their bytes.
PooledBitmap Direct2DBackend::Surface::Upload(PixelBuffer& pixels) const {
    pixels.EnsureMaterialized();
    return backend_->Gpu().Lend(pixels.Data(), pixels.Stride(), pixels.Width(), pixels.Height());
}

void Direct2DBackend::Surface::Clear() {
    TargetScope scope(context_, Live());
    // A fully transparent clear across the whole target.
    context_->Clear(D2D1::ColorF(0, 0, 0, 0));
    scope.End();
}

void Direct2DBackend::Surface::Draw(const LayerDraw& d) {
    ID2D1Bitmap1* target = Live();
    if (!d.Source) throw ArgumentNullError("draw", "a draw needs a source");
    // Draws that cannot be placed or that have no opacity are skipped quietly.
    if (!d.Placement.IsDrawable() || !(d.Opacity > 0)) return;
    // visible is the part of the surface the layer can reach inside the current clip. Nothing is
    // drawn when it is empty.
    const PixelRect visible = LayerGeometry::Bounds(d.Placement).Intersect(clips_.Current());
    if (visible.Width < 1 || visible.Height < 1) return;
    const int32_t sourceWidth = d.Source->Width(), sourceHeight = d.Source->Height();
    const int32_t level = LayerGeometry::LevelFor(d.Placement, sourceWidth);
    // The source region is snapped to the level's step. At level 2 its edges fall on multiples of
    // 4, kept inside the source.
    const PixelRect region = LayerGeometry::Snap(LayerGeometry::SourceRegion(visible, d.Placement, sourceWidth, sourceHeight),
                                                 1 << level, sourceWidth, sourceHeight);
    // The software path decides on its own which pixels it needs, so nothing is resolved or
    // uploaded here.
    if (backend_->DrawsInSoftware(d)) {
        DrawInSoftware(d, visible);
        return;
    }
    Resolved resolved = Resolve(d, region, level);
    const LayerTransform placed = LayerGeometry::Place(d.Placement, region, sourceWidth, sourceHeight);

    // A plain draw goes straight onto the target under the current clip.
    if (d.Blend == LayerBlendMode::Normal && d.ClipList().empty()) {
        TargetScope scope(context_, target, clips_.Top());
        DrawPlaced(resolved.Bitmap, resolved.Width, resolved.Height, placed, d.Opacity);
        scope.End();
        return;
    }

    // The layer alone on a transparent bitmap of the surface's size, then cut by each clip.
    PooledBitmap layer = LendTarget(width_, height_);
    {
        TargetScope scope(context_, layer.Get());
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        DrawPlaced(resolved.Bitmap, resolved.Width, resolved.Height, placed, d.Opacity);
        scope.End();
    }
    // The effects are the backend's, used by every such draw: when the draw ends they let go of this one's
    // bitmaps and images, before the bitmaps go back to the pool.
    std::vector<PooledBitmap> masks;
    std::vector<ID2D1Effect*> used;
    ComPtr<ID2D1Image> image = layer.Get();
    // Declared after masks, used and image, so it is destroyed first. Its destructor drops the
    // image and clears every effect's inputs before the masks and the layer go back to the pool.
    struct LetGo {
        std::vector<ID2D1Effect*>& effects;
        ComPtr<ID2D1Image>& image;
        ~LetGo() {
            image.Reset();
            for (auto it = effects.rbegin(); it != effects.rend(); ++it)
                for (UINT32 i = 0; i < (*it)->GetInputCount(); ++i) (*it)->SetInput(i, nullptr);
        }
    } letGo{used, image};
    for (size_t index = 0; index < d.ClipList().size(); ++index) {
        masks.push_back(RenderClip(d.ClipList()[index]));
        ID2D1Effect* effect = backend_->AlphaMask(index);
        used.push_back(effect);
        effect->SetInput(0, image.Get());
        effect->SetInput(1, masks.back().Get());
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        // The next clip masks the result of this one, so the clips multiply in order.
        image = output;
    }

    if (d.Blend != LayerBlendMode::Normal) {
        // The blend result replaces the target inside the clip, so the target is copied as the
        // destination input first.
        const D2D1_SIZE_U size = target->GetPixelSize();
        // The background has the target's format, so CopyFromBitmap can copy it as it stands.
        PooledBitmap background =
            backend_->Gpu().Lend(int32_t(size.width), int32_t(size.height), target->GetPixelFormat(), D2D1_BITMAP_OPTIONS_NONE);
        const D2D1_POINT_2U origin{0, 0};
        CheckHResult(background.Get()->CopyFromBitmap(&origin, target, nullptr), "ID2D1Bitmap::CopyFromBitmap");
        ID2D1Effect* blend = backend_->Blend();
        used.push_back(blend);
        const UINT32 mode = ToBlendMode(d.Blend);
        CheckHResult(blend->SetValue(D2D1_BLEND_PROP_MODE, D2D1_PROPERTY_TYPE_ENUM,
                                     reinterpret_cast<const BYTE*>(&mode), sizeof mode),
                     "ID2D1Effect::SetValue(D2D1_BLEND_PROP_MODE)");
        blend->SetInput(0, background.Get());
        blend->SetInput(1, image.Get());
        TargetScope scope(context_, target, clips_.Top());
        ComPtr<ID2D1Image> blended;
        blend->GetOutput(&blended);
        // SOURCE_COPY, because the blend output already contains the background. Blending it over
        // the target again would count the background twice.
        context_->DrawImage(blended.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                            D2D1_COMPOSITE_MODE_SOURCE_COPY);
        scope.End();
        blended.Reset();
        // The background is destroyed at the end of this block, before LetGo runs, so the blend
        // lets go of it here.
        blend->SetInput(0, nullptr);  // before the background goes back to the pool
        blend->SetInput(1, nullptr);
    } else {
        TargetScope scope(context_, target, clips_.Top());
        // Masked layers are composited over the target in the usual way.
        context_->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                            D2D1_COMPOSITE_MODE_SOURCE_OVER);
        scope.End();
    }
}

void Direct2DBackend::Surface::DrawPlaced(ID2D1Bitmap1* bitmap, int32_t width, int32_t height,
                                          const LayerTransform& t, double opacity) const {
    // Quarter turns (and angles within about 0.001 degree of one) get exact entries, so an upright or
    // quarter-turned layer lands on whole pixels and nearest sampling stays exact.
    const float r = std::remainder(float(t.Radians()), 6.2831855f);
    float cosine, sine;
    if (r > -1.7453294e-5f && r < 1.7453294e-5f) {
        cosine = 1, sine = 0;
    } else if (r > 1.570779f && r < 1.5708138f) {
        cosine = 0, sine = 1;
    } else if (r < -3.1415753f || r > 3.1415753f) {
        cosine = -1, sine = 0;
    } else if (r > -1.5708138f && r < -1.570779f) {
        cosine = 0, sine = -1;
    } else {
        cosine = std::cos(r), sine = std::sin(r);
    }
    // Scale from bitmap pixels to placed size. max guards against a zero width or height. A
    // 10-pixel-wide bitmap placed 20 wide gives sx = 2.
    float sx = float(t.Size.Width / std::max(width, 1));
    float sy = float(t.Size.Height / std::max(height, 1));
    if (t.FlipX) sx = -sx;
    if (t.FlipY) sy = -sy;
    const Point center = t.Center();
    // Row vectors: translate by (-w/2, -h/2), scale, rotate by (c, s; -s, c), translate to the centre.
    const float x0 = -float(width) / 2 * sx, y0 = -float(height) / 2 * sy;
    // With width 10, height 10, sx = sy = 2, no turn and centre (50, 50), the offset is -10 + 50 =
    // 40. The bitmap's corner (0, 0) lands at (40, 40) and (10, 10) at (60, 60).
    const D2D1_MATRIX_3X2_F matrix = D2D1::Matrix3x2F(sx * cosine, sx * sine, -sy * sine, sy * cosine,
                                                      x0 * cosine - y0 * sine + float(center.X),
                                                      x0 * sine + y0 * cosine + float(center.Y));
    context_->SetTransform(matrix);
    const D2D1_RECT_F whole = D2D1::RectF(0, 0, float(width), float(height));
    context_->DrawBitmap(bitmap, &whole, float(opacity),
                         t.Sampling == LayerSampling::Nearest ? D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                                              : D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC,
                         &whole, nullptr);
    // The transform is reset, so later clears and draws on this context are not moved.
    context_->SetTransform(D2D1::Matrix3x2F::Identity());
}

Direct2DBackend::Surface::Resolved Direct2DBackend::Surface::Resolve(const LayerDraw& d, const PixelRect& region,
                                                                     int32_t level) {
    Resolved out;
    // An unmasked full-resolution draw of a buffer being edited uses the dynamic upload cache for
    // its region.
    if (level == 0 && !d.Mask) {
        if (auto editing = std::dynamic_pointer_cast<MutableBufferSource>(d.Source)) {
            auto found = backend_->DynamicUploads().Resolve(editing, region);
            out.Bitmap = found.Handle, out.Width = found.Width, out.Height = found.Height;
            return out;
        }
    }
    const auto* fixed = dynamic_cast<const BufferSource*>(d.Source.get());
    // Masked draws are never cached, since the mask changes their pixels.
    const bool cacheable = !d.Mask && fixed && fixed->Cacheable();
    std::optional<UploadKey> key;
    if (cacheable) {
        key = UploadKey::Of(*fixed->Buffer(), level, region);
        // A hit returns the cache's bitmap without uploading anything.
        if (auto hit = backend_->Uploads().TryGet(*key)) {
            out.Bitmap = hit->Handle, out.Width = hit->Width, out.Height = hit->Height;
            return out;
        }
    }
    bool shared = false;
    // The pixels are either the pyramid's retained level (shared) or a buffer made for this draw.
    PixelBufferRef pixels = Reduce(*d.Source, region, level, shared);
    if (d.Mask) {
        // The mask is applied in place, so it must never reach the layer image or a pyramid level: a
        // shared buffer is copied first.
        if (shared)
            pixels = pixels->CopyRegion({0, 0, pixels->Width(), pixels->Height()});
        // The mask covers the whole source, so the region and source size map each pixel onto it.
        ApplyMask(*pixels, *d.Mask, region, d.Source->Width(), d.Source->Height());
    }
    out.Width = pixels->Width(), out.Height = pixels->Height();
    if (key) {
        pixels->EnsureMaterialized();
        // The cache keeps the new bitmap and Resolved does not own it, so it outlives this draw.
        out.Bitmap = backend_->Gpu().Create(pixels->Data(), pixels->Stride(), out.Width, out.Height);
        backend_->Uploads().Put(*key, fixed->Buffer(), out.Bitmap, out.Width, out.Height);
    } else {
        // An uncached upload is owned by Resolved and goes back to the pool when the draw ends.
        out.Owned = Upload(*pixels);
        out.Bitmap = out.Owned.Get();
    }
    return out;
}

PixelBufferRef Direct2DBackend::Surface::Reduce(const IPixelSource& source, const PixelRect& region, int32_t level,
                                                bool& shared) {
    const auto* fixed = dynamic_cast<const BufferSource*>(&source);
    // Only an unreduced view of a whole, concrete, fixed buffer can be served by the pyramid.
    shared = fixed && region == PixelRect{0, 0, source.Width(), source.Height()} && !fixed->Buffer()->IsDeferred();
    if (shared) return backend_->Pyramid().ReducedRetained(fixed->Buffer(), level).first;
    PixelBufferRef pixels = source.Materialize(region);
    // Each pass halves the region, stopping at 1 by 1. A 100 by 60 region at level 2 becomes 50 by
    // 30, then 25 by 15.
    for (int32_t i = 0; i < level && (pixels->Width() > 1 || pixels->Height() > 1); ++i)
        pixels = DownsamplePyramid::Halve(pixels.Get());
    return pixels;
}

void Direct2DBackend::Surface::ApplyMask(PixelBuffer& pixels, PixelBuffer& mask, const PixelRect& region,
                                         int32_t sourceWidth, int32_t sourceHeight) {
    const int32_t w = pixels.Width(), h = pixels.Height();
    const int32_t mw = mask.Width(), mh = mask.Height();
    std::vector<int32_t> columns(static_cast<size_t>(w));
    for (int32_t j = 0; j < w; ++j) {
        // The centre of output column j is mapped into mask coordinates. With region X 0, width
        // 100, w 50, a source width of 100 and a mask width of 200, j = 0 gives 2.
        const double u = (region.X + (j + 0.5) * region.Width / w) / sourceWidth * mw;
        columns[size_t(j)] = std::clamp(int32_t(std::min(u, double(mw))), 0, mw - 1);
    }
    for (int32_t i = 0; i < h; ++i) {
        const double v = (region.Y + (i + 0.5) * region.Height / h) / sourceHeight * mh;
        const uint8_t* maskRow = mask.Row(std::clamp(int32_t(std::min(v, double(mh))), 0, mh - 1)).data();
        uint8_t* row = pixels.Row(i).data();
        for (int32_t j = 0; j < w; ++j) {
            // The mask's first byte of each pixel is the coverage value.
            const uint32_t g = maskRow[size_t(columns[size_t(j)]) * 4];
            if (g == 255) continue;
            uint8_t* p = row + size_t(j) * 4;
            // All four premultiplied bytes scale by g/255 with integer division. 200 × 128 / 255
            // gives 100.
            for (int k = 0; k < 4; ++k) p[k] = uint8_t(p[k] * g / 255);
        }
    }
}

PooledBitmap Direct2DBackend::Surface::RenderClip(const MaskClip& clip) const {
    // The coverage's red byte as a premultiplied grey with that alpha: only alpha matters to the effect.
    PixelBuffer& coverage = *clip.Coverage;
    PixelBufferRef alpha = PixelBuffer::Allocate(coverage.Width(), coverage.Height());
    for (int32_t y = 0; y < coverage.Height(); ++y) {
        const uint8_t* from = coverage.Row(y).data();
        uint8_t* to = alpha->Row(y).data();
        // All four bytes are set to the red value, so the result is a valid premultiplied grey.
        for (int32_t x = 0; x < coverage.Width(); ++x) std::memset(to + size_t(x) * 4, from[size_t(x) * 4], 4);
    }
    PooledBitmap uploaded = Upload(*alpha);
    PooledBitmap mask = LendTarget(width_, height_);
    TargetScope scope(context_, mask.Get());
    // Where the coverage does not reach, the mask takes the clip's Outside value as its alpha.
    context_->Clear(D2D1::ColorF(0, 0, 0, clip.Outside / 255.0f));
    const D2D1_PRIMITIVE_BLEND previous = context_->GetPrimitiveBlend();
    // COPY makes the coverage replace the cleared alpha instead of compositing over it. The
    // context's previous blend is put back after.
    context_->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_COPY);
    DrawPlaced(uploaded.Get(), alpha->Width(), alpha->Height(), clip.Placement, 1.0);
    context_->SetPrimitiveBlend(previous);
    scope.End();
    return mask;
}

PixelBufferRef Direct2DBackend::Surface::Read() { return ReadRect(PixelRect{0, 0, width_, height_}); }

PixelBufferRef Direct2DBackend::Surface::ReadRect(const PixelRect& rect) {
    ID2D1Bitmap1* target = Live();
    const D2D1_PIXEL_FORMAT format = target->GetPixelFormat();
    if (!readBack_) {
        // Lent once, at the surface's size and format, then reused by every read. It is counted
        // like the surface's own bitmap.
        readBack_ = backend_->Gpu().Lend(width_, height_, format, D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
        Count(+1);
    }
    // The rectangle lands at the read-back bitmap's corner, so a part costs only its own pixels.
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U from{UINT32(rect.X), UINT32(rect.Y), UINT32(rect.Right()), UINT32(rect.Bottom())};
    // The copy must finish before Map can see the pixels.
    CheckHResult(readBack_.Get()->CopyFromBitmap(&origin, target, &from), "ID2D1Bitmap::CopyFromBitmap");
    D2D1_MAPPED_RECT mapped{};
    CheckHResult(readBack_.Get()->Map(D2D1_MAP_OPTIONS_READ, &mapped), "ID2D1Bitmap1::Map");
    struct Unmap {
        ID2D1Bitmap1* bitmap;
        ~Unmap() { bitmap->Unmap(); }
    } unmap{readBack_.Get()};
    PixelBufferRef pixels = PixelBuffer::Allocate(rect.Width, rect.Height);
    const bool bgra = IsBgra(format.format);  // a window surface: its bytes are turned into R, G, B, A
    for (int32_t y = 0; y < rect.Height; ++y) {
        uint8_t* to = pixels->Row(y).data();
        // Each row starts at its own pitch in the mapped bitmap and is copied width × 4 bytes
        // long.
        std::memcpy(to, mapped.bits + size_t(y) * mapped.pitch, size_t(rect.Width) * 4);
        if (bgra)
            for (int32_t x = 0; x < rect.Width; ++x) std::swap(to[size_t(x) * 4], to[size_t(x) * 4 + 2]);
    }
    return pixels;
}

void Direct2DBackend::Surface::DrawInSoftware(const LayerDraw& d, const PixelRect& visible) {
    ID2D1Bitmap1* target = Live();
    // Only the pixels the draw can reach make the trip: the software surface holds `visible` alone and
    // draws in the whole surface's coordinates, so the draw's placement and clips stay as they are.
    PixelBufferRef below = ReadRect(visible);
    SoftwareSurface software(width_, height_, visible, backend_->Pyramid());
    // The software surface starts from the target's current pixels, so blends and clips see the
    // true background.
    software.Write(below.Get());
    below.Reset();
    software.Draw(d);
    PixelBufferRef drawn = software.Read();
    software.Dispose();
    PooledBitmap uploaded = Upload(*drawn);
    TargetScope scope(context_, target, visible);
    // Cleared first, so the result replaces the pixels rather than going over them.
    context_->Clear(D2D1::ColorF(0, 0, 0, 0));
    const D2D1_RECT_F from = D2D1::RectF(0, 0, float(visible.Width), float(visible.Height));
    const D2D1_RECT_F to = D2D1::RectF(float(visible.X), float(visible.Y), float(visible.Right()), float(visible.Bottom()));
    // The upload's corner is drawn at visible's corner, pixel for pixel.
    context_->DrawBitmap(uploaded.Get(), &to, 1.0f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &from, nullptr);
    scope.End();
    // Counts the draws that took the software path.
    ++backend_->softwareDraws_;
}

void Direct2DBackend::Surface::Write(const PixelBufferPtr& pixels) {
    ID2D1Bitmap1* target = Live();
    // Only an image of exactly the surface's size is accepted.
    if (!pixels || pixels->Width() != width_ || pixels->Height() != height_) ThrowNotSurfaceSize();
    PooledBitmap uploaded = Upload(*pixels);
    TargetScope scope(context_, target);
    // Cleared first, so transparent pixels in the written image replace what was there rather than
    // letting it show through.
    context_->Clear(D2D1::ColorF(0, 0, 0, 0));
    const D2D1_RECT_F whole = D2D1::RectF(0, 0, float(width_), float(height_));
    context_->DrawBitmap(uploaded.Get(), &whole, 1.0f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &whole, nullptr);
    scope.End();
}

}  // namespace ormolite::shell
