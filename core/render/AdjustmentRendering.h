#pragma once
// AdjustmentRendering: the one place where a LayerAdjustment changes pixels, in place, in a region of a
// premultiplied RGBA buffer; and Mix, which blends an adjusted frame back towards the frame it came from.
//
// Levels, curves and exposure become three 256-entry curves (CurveTables) run through a premultiplied
// lookup table, so their pixel loop is three byte lookups indexed by alpha and premultiplied value (no
// division, no floating point). Hue/saturation runs through a 33 x 33 x 33 colour cube, gradient map and
// grain through the adjustment kernels.
//
// Threads: Apply and Mix may run on several threads at once on different buffers; the buffer being
// adjusted must not be touched by anyone else during the call. Large regions are split into row bands
// run with ParallelFor; the bytes never depend on the thread count or on the band layout.
//
// How an adjustment layer is rendered (the compositing engine's side): skip the layer when IsIdentity
// says so and its blend mode is Normal; otherwise copy the surface, Apply to the copy with the
// placement that maps surface pixels to the document, and Mix the copy back by opacity and masks.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerAdjustment.h"

namespace ormolite {

// Three planes of 256 x 256 bytes (red, green, blue): the byte at c * 65,536 + a * 256 + v is the new
// premultiplied value of channel c for a pixel of alpha a whose premultiplied channel value is v. It is
// never above a; rows for a = 0 are never read.
using PremultipliedLookup = std::vector<uint8_t>;

class AdjustmentRendering {
public:
    static constexpr int LookupPlane = 256 * 256;
    // How many lookup tables stay cached: enough for every levels, curves and exposure layer of a usual
    // document to reuse its table frame after frame (about 192 KB each).
    static constexpr int LookupCacheEntries = 8;

    // Apply over the whole buffer.
    static void Apply(const LayerAdjustment& adjustment, const PixelBufferPtr& pixels, const PixelPlacement& placement);
    // Adjusts the pixels of `region` (cut to the buffer) in place. `placement` says where buffer pixel
    // (0, 0) lies in the document and how many document pixels one buffer pixel spans; only grain uses
    // it, so that grain stays fixed to the document across tiles, regions and zoom levels. Nothing
    // happens (and nothing is counted) for an empty cut or an identity adjustment. A null buffer is a
    // null-argument error naming "pixels".
    static void Apply(const LayerAdjustment& adjustment, const PixelBufferPtr& pixels, const PixelRect& region,
                      const PixelPlacement& placement);

    // True when applying the adjustment would change nothing: hue/saturation without colorize and with
    // only zero changes, identity levels, invalid or all-diagonal curves, normalised exposure (0, 0, 1),
    // grain of amount 0, or an unknown kind. A gradient map always changes the image.
    static bool IsIdentity(const LayerAdjustment& adjustment);
    // Every point has X = Y.
    static bool IsDiagonal(const CurvePoints& points);

    // The curve tables of levels: each colour channel's range, then the master range.
    static CurveTables LevelsTables(const LevelsSettings& levels);
    // Runs the curve tables over the region (cut to the buffer) through the premultiplied lookup table.
    static void ApplyTables(const PixelBufferPtr& pixels, const PixelRect& region, const CurveTables& tables);
    // The premultiplied lookup table of the curve tables, from the cache or newly built. The table is
    // shared and immutable; it stays valid after the cache lets go of it.
    static std::shared_ptr<const PremultipliedLookup> Lookup(const CurveTables& tables);

    // The gradient-map kernel over the region (cut to the buffer), with a 768-byte colour table.
    static void ApplyGradientMap(const PixelBufferPtr& pixels, const PixelRect& region,
                                 const std::array<uint8_t, 768>& table);
    // The grain kernel over the region (cut to the buffer). `placement` is that of the region's first
    // pixel (the buffer's placement moved by Offset(region.X, region.Y)).
    static void ApplyGrain(const PixelBufferPtr& pixels, const PixelRect& region, const GrainSettings& grain,
                           const PixelPlacement& placement);

    // The address of pixel (x, y), materialising a deferred buffer first.
    static uint8_t* Address(PixelBuffer& pixels, int32_t x, int32_t y);

    // Blends `adjusted` back towards `source`, in place in `adjusted`, by amount (clamped to 0..1, as a
    // level 0..255) times, when `weights` is given, its alpha / 255 at each pixel. Weight 255 keeps the
    // adjusted pixel, 0 restores the source pixel exactly. Frames of different sizes are argument errors
    // ("the two frames differ in size" naming "adjusted", "the weights differ in size" naming "weights");
    // a null source or adjusted frame is a null-argument error.
    static void Mix(const PixelBufferPtr& source, const PixelBufferPtr& adjusted, const PixelBufferPtr& weights,
                    double amount);

    // Pixels adjusted since the process started (never reset): the adjustment benchmark reads it.
    static uint64_t AdjustedPixels() noexcept;
    // Lookup tables built since the process started (cache misses); for diagnostics and tests.
    static uint64_t LookupBuilds() noexcept;
};

}  // namespace ormolite
