/*
 * Lays one brush stroke tile by tile. Append turns each point into dabs spaced along the polyline
 * by Walk. Dab makes the 256-pixel tiles its square touches and hands each (tile, part) pair to
 * Process, which stamps the shared cached tip into the tile's coverage and recomputes the pixels
 * of After from Before through the brush kernels. Blur strokes blur a grown copy of the target
 * once per tile, and clone strokes read their source pixel by pixel. Heal gathers every tile's
 * coverage into one mask around the touched area, heals a copy of the target there and writes it
 * back into the tiles; Commit lays the tiles' results over the target. Weigh replays the same walk
 * with a counting dab.
 */
#include "core/edit/BrushStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/CloneSource.h"
#include "core/edit/SpotHeal.h"

namespace ormolite {

namespace {

// NaN becomes 0 so no ceil or integer conversion downstream sees it; only the top is held here
// (8000 gives 5000), and callers apply the 0.5 floor of the radius.
double HeldDiameter(double diameter) {
    if (std::isnan(diameter)) return 0;
    return std::min(diameter, BrushStroke::MaxDiameter);
}

// Coordinates stay finite yet far outside any layer; a difference of up to 2e15 squares to 4e30,
// still finite in Walk's distance.
double HeldCoordinate(double v) { return std::clamp(v, -BrushStroke::FarAway, BrushStroke::FarAway); }

double RadiusOf(const BrushSettings& settings) { return std::max(0.5, HeldDiameter(settings.Diameter) / 2); }
// A hard tip steps 1.5% of the diameter and a soft one 2.5%, never below a quarter pixel: diameter
// 40 gives 0.6 hard and 1.0 soft, and diameter 10 hard gives 0.15, raised to 0.25. A NaN hardness
// counts as soft.
double SpacingOf(const BrushSettings& settings) {
    const double hardness = std::isnan(settings.Hardness) ? 0 : settings.Hardness;
    return std::max(0.25, HeldDiameter(settings.Diameter) * (hardness >= 1 ? 0.015 : 0.025));
}

// The square a dab centred there touches, within the stroke's pixels.
PixelRect DabArea(const Point& centre, double radius, int32_t width, int32_t height) {
    // The square reaches one pixel past the radius on each side, the same 2 radius + 2 side as the
    // tip: radius 20 at (100, 100) gives (79, 79, 42, 42) before the intersection.
    return Rect{centre.X - radius - 1, centre.Y - radius - 1, 2 * radius + 2, 2 * radius + 2}.Enclosing().Intersect(
        {0, 0, width, height});
}

// Calls dab(centre) at distances carry, carry + spacing, ... along the segment, by repeated addition, until
// it answers false; returns the carry into the next segment. A segment that would take more than about a
// million steps can only be one that runs far outside the pixels (the longest diagonal inside them takes
// fewer), so it is cut to the pixels grown by the brush first, and the carry is worked out by
// multiplication; nothing is painted differently, only the empty stretches skipped.
template <class Dab>
double Walk(const Point& from, const Point& to, double carry, double spacing, double radius, int32_t width,
            int32_t height, Dab&& dab) {
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // A zero or NaN length lays nothing and keeps the carry, so repeated points do not shift the
    // spacing.
    if (!(distance > 0)) return carry;
    double f = carry;
    if ((distance - f) / spacing <= double(1 << 20)) {
        while (f <= distance) {
            // When the dab answers false (Weigh past its limit) the incoming carry is returned
            // unchanged; that caller stops anyway.
            if (!dab(Point{from.X + dx * f / distance, from.Y + dy * f / distance})) return carry;
            f += spacing;
        }
        // Example: carry 0.6, spacing 0.6 and length 2 lay dabs at 0.6, 1.2 and 1.8; f ends at
        // 2.4, so the next segment's first dab falls 0.4 along it.
        return f - distance;
    }
    // Clip [0, distance] to the box where a dab can still touch the pixels.
    const double margin = radius + 2;
    double lo = 0, hi = distance;
    // Narrows [lo, hi] to the distances at which this coordinate lies in [low, high]; a coordinate
    // that does not move and lies outside empties the interval by setting hi to -1.
    auto clip = [&](double start, double delta, double low, double high) {
        const double rate = delta / distance;  // change per unit of distance
        if (rate == 0) {
            if (start < low || start > high) hi = -1;
            return;
        }
        double t0 = (low - start) / rate, t1 = (high - start) / rate;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    };
    clip(from.X, dx, -margin, width + margin);
    clip(from.Y, dy, -margin, height + margin);
    if (lo <= hi && f <= hi) {
        // Moves to the first member of f, f + spacing, ... at or past lo, so the dabs sit where
        // the step-by-step loop would put them: f 0.5, spacing 1 and lo 1000000.2 give skip
        // 1000000 and first 1000000.5.
        const double skip = f < lo ? std::ceil((lo - f) / spacing) : 0;
        const double first = f + skip * spacing;
        // When first already lies past hi, the count is 0 or less and no dab is laid.
        const int64_t count = ToInt64(std::floor((hi - first) / spacing)) + 1;
        for (int64_t i = 0; i < count; ++i) {
            const double at = first + double(i) * spacing;
            if (!dab(Point{from.X + dx * at / distance, from.Y + dy * at / distance})) return carry;
        }
    }
    // The carry covers the whole segment whatever was clipped: f 0.5, spacing 1 and length 3e6
    // give 3000000 steps and next 0.5. When rounding leaves next outside (0, spacing], the spacing
    // itself is used.
    const double steps = std::floor((distance - f) / spacing) + 1;
    const double next = f + steps * spacing - distance;
    return (next > 0 && next <= spacing) ? next : spacing;
}

// The process-wide tip cache: a map in insertion order, at most TipCacheSize entries, first in first out.
struct TipCache {
    std::mutex lock;
    // Searched linearly, which stays cheap at TipCacheSize entries.
    std::vector<std::pair<BrushStroke::TipKey, BrushStroke::TipPtr>> entries;  // oldest first
};
TipCache& Tips() {
    // A function-local static: built on first use, with initialisation the language makes
    // thread-safe.
    static TipCache cache;
    return cache;
}

}  // namespace

// Per-pair working rows, reused between dabs on the calling thread.
struct BrushStroke::Scratch {
    std::vector<int32_t> columns, changed;
    std::vector<uint8_t> selection, sampled, present;
    // Only grows, and all rows together, judged by columns alone; sampled holds four bytes per
    // column for clone reads.
    void Fit(int32_t width) {
        const size_t n = size_t(width);
        if (columns.size() < n) {
            columns.resize(n);
            changed.resize(n);
            selection.resize(n);
            present.resize(n);
            sampled.resize(n * 4);
        }
    }
};

BrushStroke::TipPtr BrushStroke::MakeTip(const TipKey& key) {
    const double radius = std::max(0.5, HeldDiameter(key.Diameter) / 2);
    const double hardness = std::isnan(key.Hardness) ? 0 : key.Hardness;
    auto tip = std::make_shared<Tip>();
    // Radius 20 gives Size 42, the dab square's own side, so Process maps the square onto the tip
    // at a scale of about 1.
    tip->Size = ToInt32(std::ceil(2 + 2 * radius));
    tip->Bytes.resize(size_t(tip->Size) * size_t(tip->Size));
    // Each iteration writes only its own row, so the tip's bytes do not depend on the thread
    // count.
    ParallelFor(0, tip->Size, [&](int64_t j) {
        PixelKernels::BrushTipRow(tip->Bytes.data() + size_t(j) * size_t(tip->Size), tip->Size, int32_t(j), radius,
                                  hardness);
    });
    return tip;
}

BrushStroke::TipPtr BrushStroke::CachedTip(const TipKey& key) {
    TipCache& cache = Tips();
    auto find = [&]() -> TipPtr {
        for (const auto& [k, tip] : cache.entries)
            if (k == key) return tip;
        return nullptr;
    };
    {
        std::lock_guard guard(cache.lock);
        if (TipPtr hit = find()) return hit;
    }
    // Made outside the lock so other threads can use the cache meanwhile; two threads missing the
    // same key may both make a tip, and the second search keeps the first stored so strokes share
    // one.
    TipPtr made = MakeTip(key);
    std::lock_guard guard(cache.lock);
    if (TipPtr stored = find()) return stored;  // another thread stored it meanwhile: ours is dropped
    cache.entries.emplace_back(key, made);
    while (cache.entries.size() > TipCacheSize) cache.entries.erase(cache.entries.begin());
    return made;
}

BrushStroke::BrushStroke(PixelBufferPtr target, int32_t width, int32_t height, BrushSettings settings,
                         const std::optional<DocumentSelection>& selection)
    : target_(std::move(target)), width_(width), height_(height), settings_(std::move(settings)),
      scratch_(std::make_unique<Scratch>()) {
    // Zero is allowed: every dab area is then empty and nothing is touched.
    if (width_ < 0 || height_ < 0) throw ArgumentOutOfRangeError("width", "The stroke's size must not be negative.");
    const double diameter = HeldDiameter(settings_.Diameter);
    hardness_ = std::isnan(settings_.Hardness) ? 0 : settings_.Hardness;
    // NaN fails the test and becomes 0; 1.7 becomes 1.
    opacity_ = settings_.Opacity > 0 ? std::min(settings_.Opacity, 1.0) : 0.0;
    radius_ = RadiusOf(settings_);
    spacing_ = SpacingOf(settings_);
    // The key holds the held values, so a NaN diameter shares the tip of 0 and 8000 shares that of
    // 5000.
    tip_ = CachedTip({diameter, hardness_});
    table_ = std::make_unique<PixelKernels::BrushTable>();
    const uint8_t colour[4] = {settings_.Color.R, settings_.Color.G, settings_.Color.B, settings_.Color.A};
    PixelKernels::FillBrushTable(opacity_, colour, *table_);
    if (selection) {
        hasSelection_ = true;
        SelectionClip clip = selection->Clip(width_, height_);
        selectionLevels_ = std::move(clip.Levels);
        // An empty level list empties the area, so no row copies levels in Process and each
        // selection row stays all zeros.
        selectionArea_ = selectionLevels_.empty() ? PixelRect{} : clip.Area;
    }
}

BrushStroke::~BrushStroke() { Dispose(); }

void BrushStroke::CheckDrawing() const {
    if (disposed_) throw ObjectDisposedError("BrushStroke");
    if (committed_) throw InvalidOperationError("The stroke was healed or committed; it takes no more points.");
}

void BrushStroke::Append(const Point& point) {
    CheckDrawing();
    // The point is dropped entirely: last_ keeps the previous point and the next segment joins
    // from there.
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return;
    const Point p{HeldCoordinate(point.X), HeldCoordinate(point.Y)};
    if (!last_) {
        Dab(p);
        // The first point gets a dab at once; the next falls one spacing along the first segment.
        carry_ = spacing_;
    } else {
        LaySegment(*last_, p);
    }
    last_ = p;
}

void BrushStroke::LaySegment(const Point& from, const Point& to) {
    // This dab always answers true, so Walk never stops early here.
    carry_ = Walk(from, to, carry_, spacing_, radius_, width_, height_, [this](const Point& centre) {
        Dab(centre);
        return true;
    });
}

BrushStroke::Weight BrushStroke::Weigh(const BrushSettings& settings, int32_t width, int32_t height,
                                       const std::vector<std::vector<Point>>& strokes, int64_t limit) {
    const double radius = RadiusOf(settings), spacing = SpacingOf(settings);
    Weight weight;
    const auto dab = [&](const Point& centre) {
        const PixelRect area = DabArea(centre, radius, width, height);
        // Example: a radius-20 dab wholly inside adds 42 x 42 + 64 = 1828.
        weight.DabPixels += MinDabWork + int64_t(area.Width) * area.Height;
        weight.Touched = weight.Touched.Union(area);
        return weight.DabPixels <= limit;
    };
    for (const std::vector<Point>& points : strokes) {
        std::optional<Point> last;
        // Never read before the first finite point sets it to the spacing.
        double carry = 0;
        for (const Point& point : points) {
            if (!std::isfinite(point.X) || !std::isfinite(point.Y)) continue;
            const Point p{HeldCoordinate(point.X), HeldCoordinate(point.Y)};
            if (!last) {
                dab(p);
                carry = spacing;
            } else {
                carry = Walk(*last, p, carry, spacing, radius, width, height, dab);
            }
            // The dab's false stops Walk part way; this check then ends the weighing as soon as
            // the limit is passed.
            if (weight.DabPixels > limit) return weight;
            last = p;
        }
    }
    return weight;
}

void BrushStroke::Dab(const Point& centre) {
    const PixelRect rect = DabArea(centre, radius_, width_, height_);
    if (rect.IsEmpty()) return;
    std::vector<Part> parts;
    // Example: rect (250, 10, 42, 42) gives tx0 0 and tx1 291 / 256 = 1, two tiles in one row.
    const int32_t ty0 = rect.Y / TileSide, ty1 = (rect.Bottom() - 1) / TileSide;
    const int32_t tx0 = rect.X / TileSide, tx1 = (rect.Right() - 1) / TileSide;
    parts.reserve(size_t(ty1 - ty0 + 1) * size_t(tx1 - tx0 + 1));
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        for (int32_t tx = tx0; tx <= tx1; ++tx) {
            // Tiles are made here on the calling thread before any parallel work, since TileAt
            // changes tiles_ and tileIndex_; the Tile references stay valid because each tile
            // lives in its own heap object.
            Tile& tile = TileAt(tx, ty);
            const PixelRect part = rect.Intersect(tile.Region);
            if (!part.IsEmpty()) parts.push_back({&tile, part});
        }
    }
    touched_ = touched_.Union(rect);
    dirty_ = dirty_.Union(rect);
    // A diameter-300 dab covers 302 x 302 = 91204 pixels; unclipped it spans at least two tiles,
    // so its parts run on workers.
    if (int64_t(rect.Width) * rect.Height >= MinParallelPixels && parts.size() >= 2) {
        ParallelFor(0, int64_t(parts.size()), [&](int64_t i) {
            // Each worker gets its own Scratch; scratch_ serves only the serial path.
            Scratch own;
            Process(*parts[size_t(i)].tile, parts[size_t(i)].area, centre, own);
        });
    } else {
        for (const Part& part : parts) Process(*part.tile, part.area, centre, *scratch_);
    }
}

BrushStroke::Tile& BrushStroke::TileAt(int32_t tx, int32_t ty) {
    // Row-major tile index: a width of 1000 gives 4 tiles a row, so tile (1, 2) has key 9.
    const int64_t key = int64_t(tx) + int64_t(ty) * ((int64_t(width_) + TileSide - 1) / TileSide);
    if (auto found = tileIndex_.find(key); found != tileIndex_.end()) return *tiles_[found->second];
    auto tile = std::make_unique<Tile>();
    tile->Region = PixelRect{tx * TileSide, ty * TileSide, TileSide, TileSide}.Intersect({0, 0, width_, height_});
    tile->Before = target_ ? target_->CopyRegion(tile->Region)
                                                 : PixelBuffer::Allocate(tile->Region.Width, tile->Region.Height);
    tile->After = tile->Before->CopyRegion({0, 0, tile->Region.Width, tile->Region.Height});
    tile->Coverage.assign(size_t(tile->Region.Width) * size_t(tile->Region.Height), 0);
    // Only now, with every buffer in hand, does the tile join the stroke (a failure above releases them).
    tiles_.reserve(tiles_.size() + 1);
    patches_.reserve(patches_.size() + 1);
    tileIndex_.emplace(key, tiles_.size());
    // The patch points at the tile's After buffer, which the tile owns; Dispose clears patches
    // before tiles.
    patches_.push_back({tile->Region, tile->After.Get()});
    tiles_.push_back(std::move(tile));
    return *tiles_.back();
}

void BrushStroke::Process(Tile& tile, const PixelRect& part, const Point& centre, Scratch& scratch) {
    const BrushMode mode = settings_.Mode;
    const bool clone = mode == BrushMode::Clone;
    // A clone stroke without a source changes nothing, and neither does a stroke of no strength; coverage
    // still grows, as it would have, so that later settings of the same stroke see the same tile.
    const Tip& tip = *tip_;
    const double r = radius_;
    // Maps stroke pixels onto tip cells: radius 20.3 gives a 42.6-pixel square and Size 43, a
    // scale of about 1.0094.
    const double scale = tip.Size / (2 * r + 2);
    const double originX = centre.X - r - 1, originY = centre.Y - r - 1;
    scratch.Fit(part.Width);
    for (int32_t i = 0; i < part.Width; ++i) {
        // The pixel centre's distance from the square's corner, in tip cells; columns beyond the
        // tip are marked -1.
        const int32_t column = ToInt32((part.X + i + 0.5 - originX) * scale);
        scratch.columns[size_t(i)] = (column >= 0 && column < tip.Size) ? column : -1;
    }
    // Made once per tile on its first blur dab and reused, so blur always mixes a blurred copy of
    // the target, not of the stroke's result.
    if (mode == BrushMode::Blur && !tile.Softened) Soften(tile);

    const PixelRect& region = tile.Region;
    PixelBuffer& after = *tile.After;
    PixelBuffer& before = *tile.Before;
    const bool hard = hardness_ >= 1;
    const uint8_t colour[4] = {settings_.Color.R, settings_.Color.G, settings_.Color.B, settings_.Color.A};
    CloneSource* source = clone ? settings_.CloneFrom.get() : nullptr;

    for (int32_t y = part.Y; y < part.Bottom(); ++y) {
        const int32_t tipRow = ToInt32((y + 0.5 - originY) * scale);
        if (tipRow < 0 || tipRow >= tip.Size) continue;
        const int32_t ly = y - region.Y, lx = part.X - region.X;
        // Coverage row of this part inside the tile, which BrushStamp raises from the tip row.
        uint8_t* coverage = tile.Coverage.data() + size_t(ly) * size_t(region.Width) + size_t(lx);
        const int32_t n = PixelKernels::BrushStamp(coverage, tip.Bytes.data() + size_t(tipRow) * size_t(tip.Size),
                                                   scratch.columns.data(), part.Width, hard, scratch.changed.data());
        if (n == 0 || opacity_ <= 0 || (clone && !source)) continue;

        const uint8_t* selection = nullptr;
        if (hasSelection_) {
            // Zero-filled first, so columns outside the selection's area read level 0.
            std::fill_n(scratch.selection.data(), part.Width, uint8_t(0));
            const PixelRect span = PixelRect{part.X, y, part.Width, 1}.Intersect(selectionArea_);
            if (!span.IsEmpty())
                std::memcpy(scratch.selection.data() + (span.X - part.X),
                            selectionLevels_.data() + size_t(y - selectionArea_.Y) * size_t(selectionArea_.Width) +
                                size_t(span.X - selectionArea_.X),
                            size_t(span.Width));
            selection = scratch.selection.data();
        }
        // Tile-local addresses, four bytes per pixel, in the result and in the pixels before the
        // stroke.
        uint8_t* out = after.Data() + int64_t(ly) * after.Stride() + int64_t(lx) * 4;
        const uint8_t* in = before.Data() + int64_t(ly) * before.Stride() + int64_t(lx) * 4;
        const int32_t* list = scratch.changed.data();
        switch (mode) {
            case BrushMode::Paint:
            case BrushMode::Heal:
                PixelKernels::BrushLayColour(out, in, coverage, selection, list, n, *table_, colour);
                break;
            case BrushMode::Erase:
                PixelKernels::BrushErase(out, in, coverage, selection, list, n, *table_);
                break;
            case BrushMode::Blur: {
                const PixelBuffer& soft = *tile.Softened;
                const uint8_t* sampled = soft.Data() + int64_t(ly) * soft.Stride() + int64_t(lx) * 4;
                PixelKernels::BrushMix(out, in, coverage, selection, sampled, nullptr, list, n, *table_);
                break;
            }
            case BrushMode::Clone: {
                // Only pixels of some strength are read, so a disposed source fails on the next pixel that
                // would actually take its colour.
                const Point offset = source->Offset();
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t i = list[k];
                    // Columns at selection level 0 never read the source.
                    const bool strong = !selection || selection[i] > 0;
                    scratch.present[size_t(i)] =
                        strong && source->Read(RoundToInt32(offset.X + (part.X + i)), RoundToInt32(offset.Y + y),
                                               std::span<uint8_t>(scratch.sampled.data() + size_t(i) * 4, 4));
                }
                PixelKernels::BrushMix(out, in, coverage, selection, scratch.sampled.data(), scratch.present.data(),
                                       list, n, *table_);
                break;
            }
        }
    }
}

void BrushStroke::Soften(Tile& tile) {
    // Rounded and held to 1..64, so the grown copy stays bounded.
    const int32_t n = ClampInt(RoundToInt32(settings_.BlurRadius), 1, 64);
    // Grown by twice the radius: each direction gets two box passes of radius n, so the tile's
    // border pixels blend their real neighbours where the layer has them.
    const PixelRect grown = tile.Region.Inflate(2 * n).Intersect({0, 0, width_, height_});
    PixelBufferRef source = target_ ? target_->CopyRegion(grown)
                                                          : PixelBuffer::Allocate(grown.Width, grown.Height);
    PixelBufferRef a = PixelBuffer::Allocate(grown.Width, grown.Height);
    PixelBufferRef b = PixelBuffer::Allocate(grown.Width, grown.Height);
    // Four passes alternating the last argument, two per direction; repeating a box blur smooths
    // it towards a tent-shaped kernel.
    PixelKernels::BoxBlurPass(source->Data(), uint64_t(source->Stride()), a->Data(), uint64_t(a->Stride()),
                              grown.Width, grown.Height, n, true);
    PixelKernels::BoxBlurPass(a->Data(), uint64_t(a->Stride()), b->Data(), uint64_t(b->Stride()), grown.Width,
                              grown.Height, n, false);
    PixelKernels::BoxBlurPass(b->Data(), uint64_t(b->Stride()), a->Data(), uint64_t(a->Stride()), grown.Width,
                              grown.Height, n, true);
    PixelKernels::BoxBlurPass(a->Data(), uint64_t(a->Stride()), b->Data(), uint64_t(b->Stride()), grown.Width,
                              grown.Height, n, false);
    // Only the tile's own region of the blurred copy is kept.
    tile.Softened =
        b->CopyRegion({tile.Region.X - grown.X, tile.Region.Y - grown.Y, tile.Region.Width, tile.Region.Height});
}

bool BrushStroke::Heal(uint32_t seed) {
    if (disposed_) throw ObjectDisposedError("BrushStroke");
    // Nothing to heal: another mode, or no dab that touched the pixels.
    if (settings_.Mode != BrushMode::Heal || tiles_.empty() || touched_.IsEmpty()) return false;
    // Grown in 64 bits: the reach of a stroke over a very wide layer does not fit twice into 32.
    const int64_t reach = SpotHeal::ReachFor(touched_);
    const int64_t x0 = std::max<int64_t>(0, touched_.X - reach), y0 = std::max<int64_t>(0, touched_.Y - reach);
    const int64_t x1 = std::min<int64_t>(width_, int64_t(touched_.Right()) + reach);
    const int64_t y1 = std::min<int64_t>(height_, int64_t(touched_.Bottom()) + reach);
    // The grown area can still be empty after clipping to the layer.
    if (x1 <= x0 || y1 <= y0) return false;
    const PixelRect region{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    PixelBufferRef copy =
        target_ ? target_->CopyRegion(region) : PixelBuffer::Allocate(region.Width, region.Height);
    // Pixels that no tile covers stay 0 in the mask; they serve only as surroundings for the
    // healing kernel.
    std::vector<uint8_t> mask(size_t(region.Width) * size_t(region.Height), 0);
    for (const auto& tile : tiles_) {
        const PixelRect overlap = tile->Region.Intersect(region);
        for (int32_t y = overlap.Y; y < overlap.Bottom(); ++y) {
            const uint8_t* from = tile->Coverage.data() + size_t(y - tile->Region.Y) * size_t(tile->Region.Width) +
                                  size_t(overlap.X - tile->Region.X);
            std::memcpy(mask.data() + size_t(y - region.Y) * size_t(region.Width) + size_t(overlap.X - region.X), from,
                        size_t(overlap.Width));
        }
    }
    // On failure the stroke stays open for more points and its tiles are unchanged.
    if (!SpotHeal::Heal(*copy, mask, opacity_, settings_.HealingMode, seed)) return false;
    committed_ = true;
    // Written back only where tiles exist; the rest of the region was read-only context.
    for (const auto& tile : tiles_) {
        const PixelRect overlap = tile->Region.Intersect(region);
        PixelBuffer& after = *tile->After;
        for (int32_t y = overlap.Y; y < overlap.Bottom(); ++y)
            std::memcpy(after.Data() + int64_t(y - tile->Region.Y) * after.Stride() +
                            int64_t(overlap.X - tile->Region.X) * 4,
                        copy->Data() + int64_t(y - region.Y) * copy->Stride() + int64_t(overlap.X - region.X) * 4,
                        size_t(overlap.Width) * 4);
    }
    return true;
}

PixelBufferRef BrushStroke::Commit() {
    if (disposed_) throw ObjectDisposedError("BrushStroke");
    committed_ = true;
    // Retained here so the committed buffer holds its own reference to the target.
    PixelBufferRef base = target_ ? PixelBufferRef::RetainOf(target_)
                                  : PixelBuffer::Allocate(width_, height_);
    return PixelBuffer::Layered(base.Get(), patches_);
}

PixelRect BrushStroke::TakeDirty() noexcept {
    const PixelRect dirty = dirty_;
    dirty_ = {};
    return dirty;
}

void BrushStroke::Dispose() noexcept {
    if (disposed_) return;
    disposed_ = true;
    // Patches go first, since they point into the tiles' After buffers.
    patches_.clear();
    tileIndex_.clear();
    tiles_.clear();  // each tile's guards release its buffers
    // The stroke ends the clone source it was given, as the settings' contract says.
    if (settings_.CloneFrom) settings_.CloneFrom->Dispose();
}

}  // namespace ormolite
