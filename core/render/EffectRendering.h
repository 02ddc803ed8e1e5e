#pragma once
// Effect rendering: one layer's drop shadow, outer glow and stroke turned into effect images, premultiplied
// buffers a margin larger than the layer's image on every side, each with its placement in the document.
//
// All geometry is computed in the pixel grid of the layer's own image: sizes in document pixels are
// divided by the layer's scale (document pixels per image pixel), and the images are placed back into
// the document through the layer's transform, so rotation and flips come for free.
//
// Building an image costs a distance transform and a blur over the whole field, so results live in one
// process-wide cache. An entry is keyed by the serial numbers of the layer's image and of the mask that
// shapes the effects (never their addresses, so a buffer made later can never match), the effects by value
// and the scale rounded to 6 decimals. The key takes no pixel reference on the layer's buffers; the entry
// holds one reference to each of its own effect images and releases it when it is evicted, when the cache
// is cleared, or once no document holds the layer's image or mask any more.
//
// What is kept: whoever draws a document (a window tab, a session document) is a Viewer, and draws inside
// a Frame opened around the whole of one picture (a window frame, every band of one render or export).
// What a frame asks for stays until the frame ends, however much it is. Then each layer it drew keeps, for
// its viewer, the pictures it drew: a viewer keeps, for every layer of its document, the pictures that
// layer last drew at the scales it was last drawn at (two at most: the scale it is drawn at now and the one
// before), while the viewer lives. A layer's new pictures replace its old ones at their scale; a frame that
// does not draw a layer (a render of other layers, a hidden layer, a region that misses it) leaves what the
// layer drew before; and at a frame's end the viewer lets go the pictures of layers its document no longer
// has, and those drawn from another image, mask or effects than the layer now has. So the next frame of
// an unchanged document (or one whose layers only moved, were hidden and shown, or were scaled back) builds
// nothing, whichever of its layers the frames in between drew. Nothing else is protected: entries that no
// open frame and no viewer keeps go least recently used first while the cache holds more than
// CacheEntries entries or CacheBytes bytes of effect images, counting the protected ones. A frame drawn
// banding a large document past either bound would otherwise evict, band after band, the very entry the
// next layer needs. Outside any frame an entry just made stays even when it alone is past the bounds.
// Entries whose layer pictures no document holds any more go at ReleaseUnheld (which closing a document
// calls), at the end of a frame, or at a For outside any frame.
//
// Ownership: For hands the caller one reference to each returned image (taken under the cache's lock, so
// a concurrent eviction cannot free an image being drawn); the caller releases them after drawing.
//
// Concurrency: one lock serialises the cache; building runs while it is held, so two callers asking for
// the same effects build them once. A frame covers the For calls of the thread that opened it (frames
// nest on a thread; an entry asked for inside nested frames is held by each); a render draws its bands and
// layers on its own thread, and only the pixel loops inside a build run on workers. Bookkeeping is a hash
// lookup per For; scans over all entries, and over the layers of the frame's document, happen only when an
// entry is built or a frame ends.
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/base/Guid.h"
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
    // Who draws: a window tab or a session document. Its number is never given twice, so a viewer made
    // later can never take over what an earlier one drew. Going away, it forgets what its layers drew
    // (which then ages out like any other entry).
    class Viewer {
    public:
        Viewer();
        ~Viewer();
        Viewer(const Viewer&) = delete;
        Viewer& operator=(const Viewer&) = delete;
        uint64_t Id() const noexcept { return id_; }

    private:
        uint64_t id_;
    };

    // One whole picture of a viewer's document, open on the calling thread from construction to
    // destruction: what For gives inside it is not evicted before it ends, and when it ends normally the
    // layers it drew keep what they drew for the viewer, and the viewer lets go what `document` (the
    // viewer's document as it is now, whatever part of it the picture shows) no longer draws. A frame
    // left by an exception keeps the viewer's pictures as they were. Frames are scoped objects: they close
    // on the thread that opened them, innermost first.
    class Frame {
    public:
        // An ArgumentNullError naming "document" when it is null.
        Frame(const Viewer& viewer, CanvasDocumentPtr document);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        friend class EffectRendering;
        // An entry asked for, for a layer (two layers of one image and effects share an entry).
        struct Drawn {
            Guid Layer;
            uint64_t Entry = 0;
            bool operator==(const Drawn& other) const noexcept {
                return Entry == other.Entry && Layer == other.Layer;
            }
        };
        struct DrawnHash {
            size_t operator()(const Drawn& drawn) const noexcept {
                return std::hash<Guid>()(drawn.Layer) ^ size_t(drawn.Entry * 0x9E3779B97F4A7C15ull);
            }
        };
        uint64_t viewer_;
        CanvasDocumentPtr document_;
        std::unordered_set<Drawn, DrawnHash> drawn_;
        Frame* outer_;
        int exceptions_;
    };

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
    // Entries held, the bytes of their effect images, and how many entries were built since the process
    // began; for tests and diagnostics.
    static int32_t CacheCount();
    static int64_t CachedBytes();
    static int64_t BuildCount();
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
