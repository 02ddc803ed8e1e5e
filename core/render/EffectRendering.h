#pragma once
// Effect rendering: one layer's drop shadow, outer glow and stroke turned into effect images, premultiplied
// buffers a margin larger than the layer's image on every side, each with its placement in the document.
//
// All geometry is computed in the pixel grid of the layer's own image: sizes in document pixels are
// divided by the layer's scale (document pixels per image pixel), and the images are placed back into
// the document through the layer's transform, so rotation and flips come for free.
//
// Building an image costs a distance transform and a blur over the whole field, so results live in one
// process-wide cache of at most CacheEntries entries and CacheBytes bytes of effect images, least recently
// used first out past either bound; the entry just made stays even when it alone is past the bytes (it is
// what the frame draws, and without it a large layer's effects would be built for every frame). An entry
// is keyed by the serial numbers of the layer's image and of the mask that shapes the effects (never their
// addresses, so a buffer made later can never match), the effects by value and the scale rounded to 6
// decimals. The key takes no pixel reference on the layer's buffers; the entry holds one reference to
// each of its own effect images and releases it when it is evicted, when the cache is cleared, or once no
// document holds the layer's image or mask any more: at the next For, or at ReleaseUnheld, which the
// closing of a document calls.
//
// Ownership: For hands the caller one reference to each returned image (taken under the cache's lock, so
// a concurrent eviction cannot free an image being drawn); the caller releases them after drawing.
//
// Concurrency: one lock serialises For and ClearCache; building runs while it is held, so two callers
// asking for the same effects build them once.
#include <cstdint>
#include <span>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerEffects.h"

namespace ormolite {

// A layer's effect images ready to draw, with the references that keep their pixels.
struct EffectDraws {
    std::vector<EffectDraw> List;
    PixelBufferSet Owned;  // one reference to each List[i].Pixels

    bool empty() const noexcept { return List.empty(); }
    size_t size() const noexcept { return List.size(); }
    const EffectDraw& operator[](size_t i) const noexcept { return List[i]; }
};

class EffectRendering {
public:
    static constexpr int CacheEntries = 32;
    static constexpr int64_t CacheBytes = Limits::MaxEffectCacheBytes;
    // Fields (image plus margins) beyond this many samples get no effects at all.
    static constexpr int64_t MaxFieldSamples = 120'000'000;

    // One built effect image.
    struct EffectImage {
        PixelBufferRef Pixels;  // (W + 2 Margin) x (H + 2 Margin)
        double Opacity = 1;
        int32_t Margin = 0;
        LayerBlendMode Blend = LayerBlendMode::Normal;
        bool Above = false;
        Point Offset{};  // document pixels; the shadow's offset, (0, 0) otherwise
    };

    // The layer has visible effects, an image, and is neither a folder nor an adjustment layer.
    static bool HasEffects(const ImageLayer& layer);
    // The layer's effect images in the order shadow, glow, stroke (those drawn only); empty without
    // effects. The result owns one reference to each draw's Pixels.
    static EffectDraws For(const ImageLayer& layer);
    // Releases every cached image and empties the cache.
    static void ClearCache();
    // Releases the entries whose layer image or mask no document holds any more (their pixels were
    // released): for whoever has just closed a document.
    static void ReleaseUnheld();
    // Entries held, and the bytes of their effect images; for tests and diagnostics.
    static int32_t CacheCount();
    static int64_t CachedBytes();
    // Sets the bound on the bytes of effect images (CacheBytes unless a test sets another) and answers
    // the one it replaces; takes effect at the next entry made.
    static int64_t SetCacheBound(int64_t bytes);

    // ---- the steps, exposed for the tests ----

    // Document pixels per image pixel: the geometric mean of the two axes; 1 when not finite or <= 1e-6.
    static double Scale(const LayerTransform& transform, const PixelBuffer& image);
    // The images for the effects that are present, enabled and not fully transparent; empty when the field
    // would exceed MaxFieldSamples.
    static std::vector<EffectImage> Build(const PixelBufferPtr& image, const PixelBufferPtr& mask,
                                          const LayerEffects& effects, double scale);
    // The margin Build uses for these effects at this scale (int64, so an invalid size cannot overflow).
    static int64_t Margin(const LayerEffects& effects, double scale);
    // W2 x H2 alpha samples (0..1), the image's alpha (times the mask's red channel, nearest-scaled onto
    // the image) at (m + x, m + y), 0 in the margin.
    static std::vector<float> Alpha(PixelBuffer& image, PixelBuffer* mask, int32_t margin, int32_t w2, int32_t h2);
    // Signed distance to the shape (alpha >= 0.5) in pixels, positive outside, with sub-pixel correction.
    static std::vector<float> SignedDistance(std::span<const float> alpha, int32_t w2, int32_t h2);
    // Exact squared Euclidean distance transform in place: columns, then rows.
    static void DistanceTransform(std::span<float> f, int32_t w, int32_t h);
    // The lower envelope of the parabolas (q - p)^2 + f[p] for one line of n samples. v holds n ints and
    // z n + 1 doubles of working memory.
    static void Envelope(const float* f, int32_t n, float* out, int32_t* v, double* z);
    // clamp(amount - d + 0.5, 0, 1): the shape grown by amount pixels with a one-pixel soft edge.
    static std::vector<float> Grown(std::span<const float> distance, double amount);
    // A new w2 x h2 buffer of the colour at each sample's coverage.
    static PixelBufferRef Painted(std::span<const float> coverage, int32_t w2, int32_t h2, const Rgba& colour);
    // Painted, then blurred when sigma >= 0.3.
    static PixelBufferRef Blurred(std::span<const float> coverage, int32_t w2, int32_t h2, const Rgba& colour,
                                  double sigma);
};

}  // namespace ormolite
