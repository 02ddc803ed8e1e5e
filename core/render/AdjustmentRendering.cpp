#include "core/render/AdjustmentRendering.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/kernels/AdjustmentKernels.h"
#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/render/HueSaturationFilter.h"

namespace ormolite {

namespace {

std::atomic<uint64_t> adjustedPixels{0};
std::atomic<uint64_t> lookupBuilds{0};

PixelRect Bounds(const PixelBuffer& pixels) { return {0, 0, pixels.Width(), pixels.Height()}; }

// Rows per band: about 64 K pixels, enough to outweigh the cost of handing a band to a worker.
int32_t BandRows(int32_t width) { return std::max<int32_t>(1, (65536 + width - 1) / width); }

// Calls body(band) for row bands covering `area`, in parallel when there is more than one. Every
// per-pixel operation here depends on nothing but its own pixel, so the band layout never shows.
template <class Body>
void ForBands(const PixelRect& area, Body&& body) {
    const int32_t rows = BandRows(area.Width);
    const int64_t bands = (int64_t(area.Height) + rows - 1) / rows;
    if (bands <= 1) {
        body(area);
        return;
    }
    ParallelForRange(0, bands, 1, [&](int64_t lo, int64_t hi) {
        for (int64_t b = lo; b < hi; ++b) {
            const int32_t y = area.Y + static_cast<int32_t>(b * rows);
            body(PixelRect{area.X, y, area.Width, std::min(rows, area.Bottom() - y)});
        }
    });
}

void RequireBuffer(const PixelBufferPtr& pixels, const char* name) {
    if (!pixels) throw ArgumentNullError(name);
}

// The lookup cache: the most recently used entry first. Each entry keeps its own copy of the curve
// tables it was built from, which is its key. The lock is held only to search and to store, never
// while a table is built; two threads that miss together both build equal tables.
struct LookupCache {
    std::mutex lock;
    std::vector<std::pair<CurveTables, std::shared_ptr<const PremultipliedLookup>>> entries;
};

LookupCache& Cache() {
    static LookupCache cache;
    return cache;
}

bool SameTables(const CurveTables& a, const CurveTables& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// 65,536 (value, alpha) pairs through the lookup kernel, whose rounding thus defines every entry.
std::shared_ptr<const PremultipliedLookup> BuildLookup(const CurveTables& tables) {
    auto table = std::make_shared<PremultipliedLookup>(3 * AdjustmentRendering::LookupPlane);
    uint8_t* out = table->data();
    ParallelForRange(1, 256, 16, [&](int64_t lo, int64_t hi) {
        uint8_t row[256 * 4];
        for (int64_t a = lo; a < hi; ++a) {
            for (int v = 0; v < 256; ++v) {
                row[v * 4 + 0] = row[v * 4 + 1] = row[v * 4 + 2] = static_cast<uint8_t>(v);
                row[v * 4 + 3] = static_cast<uint8_t>(a);
            }
            PixelKernels::ApplyLookup(row, 256, tables.data());
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v)
                    out[c * AdjustmentRendering::LookupPlane + a * 256 + v] = row[v * 4 + c];
        }
    });
    lookupBuilds.fetch_add(1, std::memory_order_relaxed);
    return table;
}

}  // namespace

void AdjustmentRendering::Apply(const LayerAdjustment& adjustment, const PixelBufferPtr& pixels,
                                const PixelPlacement& placement) {
    RequireBuffer(pixels, "pixels");
    Apply(adjustment, pixels, Bounds(*pixels), placement);
}

void AdjustmentRendering::Apply(const LayerAdjustment& adjustment, const PixelBufferPtr& pixels,
                                const PixelRect& region, const PixelPlacement& placement) {
    RequireBuffer(pixels, "pixels");
    const PixelRect area = region.Intersect(Bounds(*pixels));
    if (area.Width < 1 || area.Height < 1) return;
    if (IsIdentity(adjustment)) return;
    adjustedPixels.fetch_add(uint64_t(area.Width) * uint64_t(area.Height), std::memory_order_relaxed);

    switch (adjustment.Kind) {
        case AdjustmentKind::Hsv: {
            // Rebuilt on every call: 35,937 evaluations, independent of the region's size.
            const std::vector<float> cube = HueSaturationFilter::Cube(adjustment.ResolvedHsv());
            Address(*pixels, area.X, area.Y);
            ForBands(area, [&](const PixelRect& band) { HueSaturationFilter::Apply(*pixels, band, cube); });
            break;
        }
        case AdjustmentKind::Levels: ApplyTables(pixels, area, LevelsTables(adjustment.Levels)); break;
        case AdjustmentKind::Curves: ApplyTables(pixels, area, adjustment.Curves.Table()); break;
        case AdjustmentKind::Exposure: {
            const std::array<float, 256> curve = adjustment.Exposure().Normalized().Table();
            CurveTables tables;
            for (int c = 0; c < 3; ++c) std::copy(curve.begin(), curve.end(), tables.begin() + c * 256);
            ApplyTables(pixels, area, tables);
            break;
        }
        case AdjustmentKind::GradientMap:
            ApplyGradientMap(pixels, area, adjustment.GradientMap().Normalized().Table());
            break;
        case AdjustmentKind::Grain:
            ApplyGrain(pixels, area, adjustment.Grain().Normalized(), placement.Offset(area.X, area.Y));
            break;
    }
}

bool AdjustmentRendering::IsIdentity(const LayerAdjustment& adjustment) {
    switch (adjustment.Kind) {
        case AdjustmentKind::Hsv: return HueSaturationFilter::IsIdentity(adjustment.ResolvedHsv());
        case AdjustmentKind::Levels: return adjustment.Levels.IsIdentity();
        case AdjustmentKind::Curves: {
            // Invalid curves are skipped, never evaluated.
            if (!adjustment.Curves.IsValid()) return true;
            for (const CurvePoints& curve : adjustment.Curves.Channels)
                if (!IsDiagonal(curve)) return false;
            return true;
        }
        case AdjustmentKind::Exposure: {
            const ExposureSettings n = adjustment.Exposure().Normalized();
            return n.Exposure == 0 && n.Offset == 0 && n.Gamma == 1;
        }
        case AdjustmentKind::GradientMap: return false;
        case AdjustmentKind::Grain: return adjustment.Grain().Normalized().Amount <= 0;
    }
    return true;
}

bool AdjustmentRendering::IsDiagonal(const CurvePoints& points) {
    for (const CurvePoint& p : points)
        if (!(p.X == p.Y)) return false;
    return true;
}

CurveTables AdjustmentRendering::LevelsTables(const LevelsSettings& levels) {
    CurveTables tables{};
    for (int c = 0; c < 3; ++c) {
        const auto channel = static_cast<LevelsChannel>(c + 1);
        for (int i = 0; i < 256; ++i) tables[c * 256 + i] = static_cast<float>(levels.Apply(i / 255.0, channel));
    }
    return tables;
}

std::shared_ptr<const PremultipliedLookup> AdjustmentRendering::Lookup(const CurveTables& tables) {
    LookupCache& cache = Cache();
    {
        std::lock_guard guard(cache.lock);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (SameTables(it->first, tables)) {
                std::rotate(cache.entries.begin(), it, it + 1);
                return cache.entries.front().second;
            }
    }
    std::shared_ptr<const PremultipliedLookup> built = BuildLookup(tables);
    std::lock_guard guard(cache.lock);
    // A thread that missed at the same time may have stored an equal table meanwhile: replace it rather
    // than keep two entries for one key.
    auto same = std::find_if(cache.entries.begin(), cache.entries.end(),
                             [&](const auto& entry) { return SameTables(entry.first, tables); });
    if (same != cache.entries.end()) cache.entries.erase(same);
    cache.entries.insert(cache.entries.begin(), {tables, built});
    if (cache.entries.size() > static_cast<size_t>(LookupCacheEntries)) cache.entries.pop_back();
    return built;
}

void AdjustmentRendering::ApplyTables(const PixelBufferPtr& pixels, const PixelRect& region, const CurveTables& tables) {
    RequireBuffer(pixels, "pixels");
    const PixelRect area = region.Intersect(Bounds(*pixels));
    if (area.IsEmpty()) return;
    const std::shared_ptr<const PremultipliedLookup> lookup = Lookup(tables);
    const uint8_t* red = lookup->data();
    const uint8_t* green = red + LookupPlane;
    const uint8_t* blue = green + LookupPlane;
    Address(*pixels, area.X, area.Y);
    ForBands(area, [&](const PixelRect& band) {
        for (int32_t y = band.Y; y < band.Bottom(); ++y) {
            uint8_t* p = Address(*pixels, band.X, y);
            for (int32_t x = 0; x < band.Width; ++x, p += 4) {
                const uint32_t a = p[3];
                if (a == 0) continue;
                const uint32_t row = a * 256;
                p[0] = red[row + p[0]];
                p[1] = green[row + p[1]];
                p[2] = blue[row + p[2]];
            }
        }
    });
}

void AdjustmentRendering::ApplyGradientMap(const PixelBufferPtr& pixels, const PixelRect& region,
                                           const std::array<uint8_t, 768>& table) {
    RequireBuffer(pixels, "pixels");
    const PixelRect area = region.Intersect(Bounds(*pixels));
    if (area.IsEmpty()) return;
    const uint64_t stride = static_cast<uint64_t>(pixels->Stride());
    Address(*pixels, area.X, area.Y);
    ForBands(area, [&](const PixelRect& band) {
        PixelKernels::GradientMap(Address(*pixels, band.X, band.Y), uint64_t(band.Width), uint64_t(band.Height),
                                  stride, table.data());
    });
}

void AdjustmentRendering::ApplyGrain(const PixelBufferPtr& pixels, const PixelRect& region, const GrainSettings& grain,
                                     const PixelPlacement& placement) {
    RequireBuffer(pixels, "pixels");
    const PixelRect area = region.Intersect(Bounds(*pixels));
    if (area.IsEmpty()) return;
    // The placement belongs to the region's first pixel; cutting the region moves it along.
    const PixelPlacement origin = placement.Offset(area.X - region.X, area.Y - region.Y);
    const uint64_t stride = static_cast<uint64_t>(pixels->Stride());
    uint8_t* first = Address(*pixels, area.X, area.Y);
    const auto run = [&](int32_t firstRow, int32_t rows, double originY) {
        PixelKernels::Grain(first + uint64_t(firstRow) * stride, uint64_t(area.Width), uint64_t(rows), stride,
                            grain.Amount, grain.Size, grain.Roughness, grain.Seed, origin.X, originY, origin.Scale);
    };

    // A band given the document origin of its first row draws the same grain as one call over the whole
    // area only where the kernel's row positions come out bit-identical. They do for every scale whose
    // multiples are exact (1, 2, 0.5 ... : every usual zoom); for any other, one call on this thread keeps
    // the grain exactly independent of how the work was split.
    const int32_t rows = BandRows(area.Width);
    const double scale = origin.Scale;
    bool exact = area.Height > rows;
    for (int32_t y0 = 0; exact && y0 < area.Height; y0 += rows) {
        const double bandY = origin.Y + y0 * scale;
        for (int32_t i = 0; i < rows && y0 + i < area.Height; ++i)
            if (!((static_cast<double>(i) + 0.5) * scale + bandY ==
                  (static_cast<double>(y0 + i) + 0.5) * scale + origin.Y)) {
                exact = false;
                break;
            }
    }
    if (!exact) {
        run(0, area.Height, origin.Y);
        return;
    }
    ForBands({0, 0, area.Width, area.Height},
             [&](const PixelRect& band) { run(band.Y, band.Height, origin.Y + band.Y * scale); });
}

uint8_t* AdjustmentRendering::Address(PixelBuffer& pixels, int32_t x, int32_t y) {
    pixels.EnsureMaterialized();
    return pixels.Data() + int64_t(y) * pixels.Stride() + int64_t(x) * 4;
}

void AdjustmentRendering::Mix(const PixelBufferPtr& source, const PixelBufferPtr& adjusted,
                              const PixelBufferPtr& weights, double amount) {
    RequireBuffer(source, "source");
    RequireBuffer(adjusted, "adjusted");
    if (source->Width() != adjusted->Width() || source->Height() != adjusted->Height())
        throw ArgumentError("the two frames differ in size", "adjusted");
    if (weights && (weights->Width() != adjusted->Width() || weights->Height() != adjusted->Height()))
        throw ArgumentError("the weights differ in size", "weights");
    const double clamped = amount < 0 ? 0 : (amount > 1 ? 1 : amount);
    const int32_t w0 = RoundToInt32(clamped * 255);  // a NaN amount gives 0: the source comes back
    const PixelRect area = Bounds(*adjusted);
    if (area.IsEmpty()) return;
    Address(*source, 0, 0);
    Address(*adjusted, 0, 0);
    if (weights) Address(*weights, 0, 0);
    ForBands(area, [&](const PixelRect& band) {
        for (int32_t y = band.Y; y < band.Bottom(); ++y) {
            const uint8_t* s = Address(*source, 0, y);
            uint8_t* d = Address(*adjusted, 0, y);
            const uint8_t* wt = weights ? Address(*weights, 0, y) : nullptr;
            for (int32_t x = 0; x < band.Width; ++x, s += 4, d += 4) {
                const int32_t w = wt ? (w0 * wt[x * 4 + 3] + 127) / 255 : w0;
                if (w >= 255) continue;
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>((s[c] * (255 - w) + d[c] * w + 127) / 255);
            }
        }
    });
}

uint64_t AdjustmentRendering::AdjustedPixels() noexcept { return adjustedPixels.load(); }

uint64_t AdjustmentRendering::LookupBuilds() noexcept { return lookupBuilds.load(); }

}  // namespace ormolite
