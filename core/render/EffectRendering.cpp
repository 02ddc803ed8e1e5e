#include "core/render/EffectRendering.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

namespace {

struct CacheKey {
    uint64_t Image = 0;
    std::optional<uint64_t> Mask;
    LayerEffects Effects;
    double Scale = 1;

    bool operator==(const CacheKey& other) const {
        return Image == other.Image && Mask == other.Mask && Effects == other.Effects && Scale == other.Scale;
    }
};

struct CacheKeyHash {
    size_t operator()(const CacheKey& key) const noexcept {
        uint64_t h = key.Image * 0x9E3779B97F4A7C15ull;
        h ^= (key.Mask ? *key.Mask + 1 : 0) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= key.Effects.Hash() + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h ^= std::hash<double>()(key.Scale) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

// The mask that shapes a layer's effects: its own enabled mask that moves with it; none otherwise.
PixelBufferPtr ShapingMask(const ImageLayer& layer) {
    if (layer.Mask && layer.Mask->IsEnabled && !layer.Mask->Placement) return layer.Mask->Coverage;
    return nullptr;
}

// Whether the entry of `key` is of the layer as it is now (its image, mask and effects), at any scale.
bool OfLayerNow(const CacheKey& key, const ImageLayer& layer) {
    if (!EffectRendering::HasEffects(layer) || layer.Image->SerialNumber() != key.Image) return false;
    const PixelBufferPtr mask = ShapingMask(layer);
    if (mask ? key.Mask != mask->SerialNumber() : key.Mask.has_value()) return false;
    return *layer.Effects == key.Effects;
}

struct CacheEntry {
    CacheKey Key;
    std::vector<EffectRendering::EffectImage> Images;  // the cache's references
    // The layer's own pictures, held without a reference: once no document holds them the entry can
    // never be asked for again (a later buffer has another serial number), and it goes.
    std::weak_ptr<PixelBuffer> Image, Mask;
    int64_t Bytes = 0;   // of Images
    uint64_t Id = 0;     // never given twice, so a frame or viewer naming an entry gone names nothing
    uint64_t Used = 0;   // the cache's clock at its last use
    int32_t Holds = 0;   // the open frames that asked for it and the viewers' layers that keep it

    bool Unheld() const {
        const auto gone = [](const std::weak_ptr<PixelBuffer>& buffer) {
            const PixelBufferPtr held = buffer.lock();
            return !held || held->IsReleased();
        };
        return gone(Image) || (Key.Mask && gone(Mask));
    }
};

// What one layer keeps for a viewer: its pictures at the scales it was last drawn at, the latest first.
struct LayerPictures {
    struct Kept {
        uint64_t Entry = 0;
        double Scale = 1;  // the entry's key scale
    };
    static constexpr size_t Scales = 2;
    std::array<Kept, Scales> List{};
    size_t Count = 0;
    uint64_t Seen = 0;  // the frame end that last found the layer in the viewer's document
};

// Everything here is used under Lock. Taking an entry out moves it to a list the caller releases once the
// lock is let go.
struct Cache {
    std::mutex Lock;
    std::unordered_map<uint64_t, CacheEntry> Entries;  // by Id
    std::unordered_map<CacheKey, uint64_t, CacheKeyHash> Ids;
    // What the layers of each living viewer keep, by layer; a viewer is here from its making to its end.
    std::unordered_map<uint64_t, std::unordered_map<Guid, LayerPictures>> Viewers;
    int64_t Bytes = 0;     // of every entry
    int32_t Free = 0;      // entries nothing holds
    int64_t Bound = EffectRendering::CacheBytes;
    uint64_t Clock = 0;
    uint64_t NextId = 1;
    uint64_t FrameEnds = 0;
    int64_t Builds = 0;

    bool Over() const { return Entries.size() > size_t(EffectRendering::CacheEntries) || Bytes > Bound; }

    void Take(std::unordered_map<uint64_t, CacheEntry>::iterator it, std::vector<CacheEntry>& out) {
        out.push_back(std::move(it->second));
        const CacheEntry& entry = out.back();
        Bytes -= entry.Bytes;
        if (entry.Holds == 0) --Free;
        Ids.erase(entry.Key);
        Entries.erase(it);
    }

    void Hold(uint64_t id) {
        const auto it = Entries.find(id);
        if (it != Entries.end() && it->second.Holds++ == 0) --Free;
    }

    void Let(uint64_t id) {
        const auto it = Entries.find(id);
        if (it != Entries.end() && --it->second.Holds == 0) ++Free;
    }

    // The layer's pictures become `entry` at its scale, first of its list: it replaces the layer's picture
    // at that scale, or else, when the layer keeps as many scales as it may, the one drawn longest ago.
    void Keep(LayerPictures& pictures, const CacheEntry& entry) {
        auto& list = pictures.List;
        size_t at = 0;
        while (at < pictures.Count && list[at].Scale != entry.Key.Scale) ++at;
        if (at == pictures.Count) {
            if (pictures.Count == LayerPictures::Scales) Let(list[--pictures.Count].Entry);
            Hold(entry.Id);
            std::move_backward(list.begin(), list.begin() + ptrdiff_t(pictures.Count),
                               list.begin() + ptrdiff_t(pictures.Count) + 1);
            list[0] = {entry.Id, entry.Key.Scale};
            ++pictures.Count;
            return;
        }
        if (list[at].Entry != entry.Id) {
            Hold(entry.Id);
            Let(list[at].Entry);
            list[at].Entry = entry.Id;
        }
        std::rotate(list.begin(), list.begin() + ptrdiff_t(at), list.begin() + ptrdiff_t(at) + 1);
    }

    // Lets go what a layer keeps at `at`.
    void Forget(LayerPictures& pictures, size_t at) {
        Let(pictures.List[at].Entry);
        std::move(pictures.List.begin() + ptrdiff_t(at) + 1, pictures.List.begin() + ptrdiff_t(pictures.Count),
                  pictures.List.begin() + ptrdiff_t(at));
        --pictures.Count;
    }

    // The viewer lets go what its document no longer draws: the pictures of layers it no longer has, and
    // of another image, mask or effects than the layer has now (a hidden layer edited).
    void KeepToDocument(std::unordered_map<Guid, LayerPictures>& layers, const CanvasDocument& document) {
        const uint64_t seen = ++FrameEnds;
        for (const ImageLayerPtr& layer : document.Layers) {
            if (!layer) continue;
            const auto found = layers.find(layer->Id);
            if (found == layers.end()) continue;
            LayerPictures& pictures = found->second;
            pictures.Seen = seen;
            for (size_t at = pictures.Count; at-- > 0;) {
                const auto entry = Entries.find(pictures.List[at].Entry);
                if (entry == Entries.end() || !OfLayerNow(entry->second.Key, *layer)) Forget(pictures, at);
            }
        }
        for (auto it = layers.begin(); it != layers.end();) {
            LayerPictures& pictures = it->second;
            if (pictures.Seen == seen && pictures.Count > 0) {
                ++it;
                continue;
            }
            while (pictures.Count > 0) Forget(pictures, pictures.Count - 1);
            it = layers.erase(it);
        }
    }

    // Takes out the entries whose layer pictures are gone, held or not: they can never be asked for again.
    void TakeUnheld(std::vector<CacheEntry>& out) {
        for (auto it = Entries.begin(); it != Entries.end();) {
            const auto next = std::next(it);
            if (it->second.Unheld()) Take(it, out);
            it = next;
        }
    }

    // While past either bound, takes out the least recently used of the entries nothing holds, except
    // `keep` (the entry just made outside any frame; 0 for none).
    void Trim(std::vector<CacheEntry>& out, uint64_t keep) {
        if (!Over() || Free == 0) return;
        std::vector<std::pair<uint64_t, uint64_t>> candidates;  // (Used, Id)
        candidates.reserve(size_t(Free));
        for (const auto& [id, entry] : Entries)
            if (entry.Holds == 0 && id != keep) candidates.emplace_back(entry.Used, id);
        std::sort(candidates.begin(), candidates.end());
        for (const auto& candidate : candidates) {
            if (!Over()) break;
            Take(Entries.find(candidate.second), out);
        }
    }
};

int64_t BytesOf(const std::vector<EffectRendering::EffectImage>& images) {
    int64_t bytes = 0;
    for (const EffectRendering::EffectImage& image : images)
        if (image.Pixels) bytes += int64_t(image.Pixels->Stride()) * image.Pixels->Height();
    return bytes;
}

// Made once and never destroyed: the entries may still hold buffers when the process exits, and their
// release must not depend on the order in which statics go away.
Cache& TheCache() {
    static Cache* cache = new Cache();
    return *cache;
}

std::atomic<uint64_t> nextViewer{1};

// The innermost frame open on this thread.
thread_local EffectRendering::Frame* openFrame = nullptr;

template <class F>
void ForRows(int64_t rows, int64_t rowLength, F&& body) {
    const int64_t grain = std::max<int64_t>(1, 65536 / std::max<int64_t>(1, rowLength));
    ParallelForRange(0, rows, grain, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) body(y);
    });
}

constexpr float kFar = 1e20f;

}  // namespace

bool EffectRendering::HasEffects(const ImageLayer& layer) {
    return layer.Effects && layer.Effects->IsVisible() && layer.Image && layer.IsPixelLayer();
}

double EffectRendering::Scale(const LayerTransform& transform, const PixelBuffer& image) {
    const double s = std::sqrt(std::abs(transform.Size.Width) / std::max(1, image.Width()) *
                               (std::abs(transform.Size.Height) / std::max(1, image.Height())));
    if (!std::isfinite(s) || s <= 0.000001) return 1;
    return s;
}

int64_t EffectRendering::Margin(const LayerEffects& effects, double scale) {
    const auto& s = effects.Shadow;
    const auto& g = effects.Glow;
    const auto& k = effects.Stroke;
    double reach = 0;
    if (s && s->Enabled && s->Opacity > 0) reach = std::max(0.0, s->Size / scale * 1.5);
    if (g && g->Enabled && g->Opacity > 0) reach = std::max(reach, g->Size / scale * 1.5);
    if (k && k->Enabled && k->Opacity > 0) reach = std::max(reach, k->Size / scale);
    return int64_t(ToInt32(std::ceil(reach))) + 2;
}

std::vector<float> EffectRendering::Alpha(PixelBuffer& image, PixelBuffer* mask, int32_t margin, int32_t w2,
                                          int32_t h2) {
    std::vector<float> alpha(size_t(w2) * size_t(h2), 0.0f);
    const int32_t w = image.Width(), h = image.Height();
    image.EnsureMaterialized();
    if (mask) mask->EnsureMaterialized();
    const int64_t mw = mask ? mask->Width() : 0, mh = mask ? mask->Height() : 0;
    ForRows(h, w, [&](int64_t y) {
        const uint8_t* row = image.Data() + y * image.Stride();
        float* out = alpha.data() + (margin + y) * int64_t(w2) + margin;
        const uint8_t* maskRow = nullptr;
        if (mask) maskRow = mask->Data() + std::min(y * mh / h, mh - 1) * mask->Stride();
        for (int64_t x = 0; x < w; ++x) {
            double a = row[x * 4 + 3] / 255.0;
            if (maskRow) a = a * (maskRow[std::min(x * mw / w, mw - 1) * 4] / 255.0);
            out[x] = static_cast<float>(a);
        }
    });
    return alpha;
}

void EffectRendering::Envelope(const float* f, int32_t n, float* out, int32_t* v, double* z) {
    if (n <= 0) return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto intersection = [f](int32_t p, int32_t q) {
        const double dq = q, dp = p;
        return ((double(f[q]) + dq * dq) - (double(f[p]) + dp * dp)) / (2 * dq - 2 * dp);
    };
    int32_t k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int32_t q = 1; q < n; ++q) {
        double s = intersection(v[k], q);
        while (k > 0 && s <= z[k]) {
            --k;
            s = intersection(v[k], q);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const double d = double(q) - v[k];
        out[q] = static_cast<float>(d * d + double(f[v[k]]));
    }
}

void EffectRendering::DistanceTransform(std::span<float> f, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    if (f.size() < size_t(w) * size_t(h)) throw ArgumentError("the field is smaller than its size", "f");
    // One pass over lines of length n, `count` of them, line i starting at start(i) with step `step`.
    auto pass = [&](int32_t count, int32_t n, int64_t lineStep, int64_t step) {
        const int64_t grain = std::max<int64_t>(1, 16384 / std::max(1, n));
        ParallelForRange(0, count, grain, [&](int64_t lo, int64_t hi) {
            const size_t length = static_cast<size_t>(n);
            std::vector<float> in(length), out(length);
            std::vector<int32_t> v(length);
            std::vector<double> z(length + 1);
            for (int64_t i = lo; i < hi; ++i) {
                float* line = f.data() + i * lineStep;
                for (int32_t q = 0; q < n; ++q) in[size_t(q)] = line[q * step];
                Envelope(in.data(), n, out.data(), v.data(), z.data());
                for (int32_t q = 0; q < n; ++q) line[q * step] = out[size_t(q)];
            }
        });
    };
    pass(w, h, 1, w);  // every column
    pass(h, w, w, 1);  // then every row
}

std::vector<float> EffectRendering::SignedDistance(std::span<const float> alpha, int32_t w2, int32_t h2) {
    const size_t count = size_t(w2) * size_t(h2);
    std::vector<float> toInside(count), toOutside(count);
    for (size_t i = 0; i < count; ++i) {
        const bool inside = alpha[i] >= 0.5f;
        toInside[i] = inside ? 0.0f : kFar;
        toOutside[i] = inside ? kFar : 0.0f;
    }
    DistanceTransform(toInside, w2, h2);
    DistanceTransform(toOutside, w2, h2);
    std::vector<float> d(count);
    ForRows(h2, w2, [&](int64_t y) {
        for (size_t i = size_t(y) * w2, end = i + w2; i < end; ++i) {
            const double a = alpha[i];
            if (a >= 0.5)
                d[i] = static_cast<float>((1 - a) - (std::sqrt(double(toOutside[i])) - 0.5));
            else
                d[i] = static_cast<float>(std::sqrt(double(toInside[i])) - 0.5 - a);
        }
    });
    return d;
}

std::vector<float> EffectRendering::Grown(std::span<const float> distance, double amount) {
    std::vector<float> cov(distance.size());
    for (size_t i = 0; i < distance.size(); ++i)
        cov[i] = static_cast<float>(std::clamp(amount - distance[i] + 0.5, 0.0, 1.0));
    return cov;
}

PixelBufferRef EffectRendering::Painted(std::span<const float> coverage, int32_t w2, int32_t h2, const Rgba& colour) {
    PixelBufferRef result = PixelBuffer::Allocate(w2, h2);
    PixelBuffer& b = *result;
    b.EnsureMaterialized();
    ForRows(h2, w2, [&](int64_t y) {
        uint8_t* row = b.Data() + y * b.Stride();
        const float* c = coverage.data() + y * w2;
        for (int32_t x = 0; x < w2; ++x) {
            const float v = c[x];
            if (!(v > 0)) continue;  // also NaN: nothing is painted
            const uint32_t a = static_cast<uint32_t>(std::nearbyintf(std::min(1.0f, v) * 255.0f));
            row[x * 4 + 0] = static_cast<uint8_t>((colour.R * a + 127) / 255);
            row[x * 4 + 1] = static_cast<uint8_t>((colour.G * a + 127) / 255);
            row[x * 4 + 2] = static_cast<uint8_t>((colour.B * a + 127) / 255);
            row[x * 4 + 3] = static_cast<uint8_t>(a);
        }
    });
    return result;
}

PixelBufferRef EffectRendering::Blurred(std::span<const float> coverage, int32_t w2, int32_t h2, const Rgba& colour,
                                        double sigma) {
    PixelBufferRef painted = Painted(coverage, w2, h2, colour);
    if (!(sigma >= 0.3)) return painted;
    return PixelFilters::GaussianBlur(painted.Get(), sigma);
}

std::vector<EffectRendering::EffectImage> EffectRendering::Build(const PixelBufferPtr& image,
                                                                 const PixelBufferPtr& mask,
                                                                 const LayerEffects& effects, double scale) {
    if (!image) throw ArgumentNullError("image");
    auto drawn = [](const auto& e) { return e && e->Enabled && e->Opacity > 0; };
    const bool hasShadow = drawn(effects.Shadow), hasGlow = drawn(effects.Glow), hasStroke = drawn(effects.Stroke);
    if (!hasShadow && !hasGlow && !hasStroke) return {};

    const int64_t m = Margin(effects, scale);
    const int64_t w2 = image->Width() + 2 * m, h2 = image->Height() + 2 * m;
    // Sides are tested first so that the product cannot overflow.
    if (w2 > MaxFieldSamples || h2 > MaxFieldSamples || w2 * h2 > MaxFieldSamples) return {};
    const int32_t margin = int32_t(m), W2 = int32_t(w2), H2 = int32_t(h2);

    const std::vector<float> alpha = Alpha(*image, mask.get(), margin, W2, H2);
    std::optional<std::vector<float>> distance;
    auto signedDistance = [&]() -> const std::vector<float>& {
        if (!distance) distance = SignedDistance(alpha, W2, H2);
        return *distance;
    };

    std::vector<EffectImage> images;
    auto blurredShape = [&](double size, double spread, const Rgba& colour) {
        const double sigma = (1 - spread) * size / 2.5;
        if (spread > 0) {
            const std::vector<float> grown = Grown(signedDistance(), size * spread);
            return Blurred(grown, W2, H2, colour, sigma);
        }
        return Blurred(alpha, W2, H2, colour, sigma);
    };
    if (hasShadow) {
        const ShadowEffect& s = *effects.Shadow;
        images.push_back({blurredShape(s.Size / scale, s.Spread, s.Colour()), s.Opacity, margin, s.Blend, false,
                          s.Offset()});
    }
    if (hasGlow) {
        const GlowEffect& g = *effects.Glow;
        images.push_back({blurredShape(g.Size / scale, g.Spread, g.Colour()), g.Opacity, margin, g.Blend, false,
                          Point{0, 0}});
    }
    if (hasStroke) {
        const StrokeEffect& k = *effects.Stroke;
        const double t = k.Size / scale;
        double lo = 0, hi = t;
        if (k.Position == StrokePosition::Inside) {
            lo = -t;
            hi = 0;
        } else if (k.Position == StrokePosition::Center) {
            lo = -t / 2;
            hi = t / 2;
        }
        const std::vector<float>& d = signedDistance();
        std::vector<float> cov(d.size());
        for (size_t i = 0; i < d.size(); ++i) {
            const double di = d[i];
            cov[i] = static_cast<float>(std::max(0.0, std::min(di + 0.5, hi) - std::max(di - 0.5, lo)));
        }
        images.push_back({Painted(cov, W2, H2, k.Colour()), k.Opacity, margin, LayerBlendMode::Normal, true, Point{0, 0}});
    }
    return images;
}

EffectRendering::Viewer::Viewer() : id_(nextViewer.fetch_add(1)) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    cache.Viewers.try_emplace(id_);
}

EffectRendering::Viewer::~Viewer() {
    std::vector<CacheEntry> evicted;  // released once the lock is let go
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    const auto it = cache.Viewers.find(id_);
    if (it == cache.Viewers.end()) return;
    for (const auto& [layer, pictures] : it->second)
        for (size_t at = 0; at < pictures.Count; ++at) cache.Let(pictures.List[at].Entry);
    cache.Viewers.erase(it);
    try {
        cache.Trim(evicted, 0);
    } catch (...) {
        // Out of memory while listing: the entries stay until the next trim.
    }
}

EffectRendering::Frame::Frame(const Viewer& viewer, CanvasDocumentPtr document)
    : viewer_(viewer.Id()), document_(std::move(document)), outer_(openFrame),
      exceptions_(std::uncaught_exceptions()) {
    if (!document_) throw ArgumentNullError("document");
    openFrame = this;
}

EffectRendering::Frame::~Frame() {
    openFrame = outer_;
    const bool completed = std::uncaught_exceptions() <= exceptions_;
    std::vector<CacheEntry> evicted;  // released once the lock is let go
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    try {
        // The layers drawn keep what they drew; the viewer lets go what its document no longer draws.
        const auto viewer = completed ? cache.Viewers.find(viewer_) : cache.Viewers.end();
        if (viewer != cache.Viewers.end()) {
            for (const Drawn& drawn : drawn_) {
                const auto entry = cache.Entries.find(drawn.Entry);
                if (entry != cache.Entries.end()) cache.Keep(viewer->second[drawn.Layer], entry->second);
            }
            cache.KeepToDocument(viewer->second, *document_);
        }
    } catch (...) {
        // Out of memory part-way: the viewer keeps what it kept so far, every hold counted as it was taken.
    }
    for (const Drawn& drawn : drawn_) cache.Let(drawn.Entry);
    try {
        cache.TakeUnheld(evicted);
        cache.Trim(evicted, 0);
    } catch (...) {
        // Out of memory while listing: the entries stay until the next trim.
    }
}

EffectDraws EffectRendering::For(const ImageLayer& layer) {
    if (!HasEffects(layer)) return {};
    const PixelBufferPtr& image = layer.Image;
    const PixelBufferPtr mask = ShapingMask(layer);

    const double scale = Scale(layer.Transform, *image);
    const double keyScale = std::abs(scale) < 1e16 ? RoundHalfEven(scale * 1000000) / 1000000 : scale;
    CacheKey key{image->SerialNumber(), mask ? std::optional<uint64_t>(mask->SerialNumber()) : std::nullopt,
                 *layer.Effects, keyScale};

    EffectDraws draws;
    const int32_t w = image->Width(), h = image->Height();
    Frame* const frame = openFrame;
    std::vector<CacheEntry> evicted;  // released once the lock is let go
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.Lock);
        // Inside a frame this waits for its end: a scan per layer would make a frame of many layers cost
        // their square.
        if (!frame) cache.TakeUnheld(evicted);
        CacheEntry* entry = nullptr;
        const auto found = cache.Ids.find(key);
        const bool built = found == cache.Ids.end();
        if (!built) {
            entry = &cache.Entries.at(found->second);
        } else {
            CacheEntry made{key, Build(image, mask, *layer.Effects, scale), image, mask};
            made.Bytes = BytesOf(made.Images);
            made.Id = cache.NextId++;
            ++cache.Builds;
            // Nothing can fail between keeping the entry and counting it.
            const uint64_t id = made.Id;
            cache.Ids.reserve(cache.Ids.size() + 1);
            entry = &cache.Entries.emplace(id, std::move(made)).first->second;
            try {
                cache.Ids.emplace(key, id);
            } catch (...) {
                cache.Entries.erase(id);
                throw;
            }
            cache.Bytes += entry->Bytes;
            ++cache.Free;
        }
        entry->Used = ++cache.Clock;
        for (Frame* f = frame; f; f = f->outer_)
            if (f->drawn_.insert({layer.Id, entry->Id}).second) cache.Hold(entry->Id);
        // Past the bounds the entries nothing holds go, least recently used first; the entry just made
        // stays even alone past them (outside any frame nothing else holds it), or a large layer's effects
        // would be built again for every picture of it.
        if (built) cache.Trim(evicted, entry->Id);
        // The caller's references are taken under the lock, so an eviction on another thread cannot free
        // the pixels in between.
        for (const EffectImage& e : entry->Images) {
            const int32_t m = e.Margin;
            LayerTransform placement =
                LayerGeometry::Place(layer.Transform, PixelRect{-m, -m, w + 2 * m, h + 2 * m}, w, h);
            placement.Origin = {placement.Origin.X + e.Offset.X, placement.Origin.Y + e.Offset.Y};
            draws.List.push_back(
                EffectDraw{draws.Owned.Retain(e.Pixels), placement, e.Opacity, e.Blend, e.Above});
        }
    }
    return draws;
}

void EffectRendering::ClearCache() {
    std::unordered_map<uint64_t, CacheEntry> entries;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.Lock);
        entries.swap(cache.Entries);
        cache.Ids.clear();
        for (auto& [viewer, layers] : cache.Viewers) layers.clear();
        cache.Bytes = 0;
        cache.Free = 0;
    }
}

void EffectRendering::ReleaseUnheld() {
    std::vector<CacheEntry> unheld;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    cache.TakeUnheld(unheld);
}

int32_t EffectRendering::CacheCount() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return int32_t(cache.Entries.size());
}

int64_t EffectRendering::CachedBytes() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Bytes;
}

int64_t EffectRendering::BuildCount() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Builds;
}

int64_t EffectRendering::SetCacheBound(int64_t bytes) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return std::exchange(cache.Bound, bytes);
}

}  // namespace ormolite
