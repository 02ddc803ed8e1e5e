#pragma once
// One stroke of the brush family (paint, erase, heal, clone stamp, blur) over a copy of one layer's pixels,
// from the pointer press to the release.
//
// The layer's own buffer (the target) is read, never written and not retained: the caller keeps it alive
// until the stroke is disposed. The stroke keeps its own copies of the 256 x 256 tiles it touched (the
// pixels before, its result and a coverage byte per pixel that only grows) and commits as a deferred
// buffer: the target with the tiles' results laid over it, which copies no pixels.
//
// Calling order: constructor, any number of Append (Patches or TakeDirty between them for display), then
// optionally Heal (heal strokes) and Commit (only when Patches is not empty), then Dispose, which is always
// called (the destructor calls it too). The committed buffer shares the tiles' result buffers, so Append
// after Heal or Commit is refused.
//
// Why a stroke never exceeds its opacity: each tile's result is recomputed from the pixels before the
// stroke and the tile's coverage, which a pass over the same pixels can only raise to 255.
//
// Values that would reach an integer conversion are held to safe ones: a NaN diameter acts as 0 and a
// diameter above MaxDiameter as MaxDiameter; a NaN hardness acts as 0; the opacity is held to 0..1 (NaN as
// 0); points whose X or Y is not finite are ignored, and coordinates are held to +-FarAway, where nothing
// can be painted any more.
//
// Threads: a stroke serves one thread at a time. Inside one large dab (MinParallelPixels or more over two
// or more tiles) the (tile, part) pairs run on worker threads; each touches only its own tile, and tiles
// are made beforehand on the calling thread. The bytes never depend on the thread count.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/kernels/BrushKernels.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

class BrushStroke {
public:
    static constexpr int32_t TileSide = 256;
    static constexpr double MaxDiameter = 5000;
    static constexpr double FarAway = 1e15;
    static constexpr int64_t MinParallelPixels = 65536;
    // How many tips the process-wide cache keeps (the oldest added goes first).
    static constexpr size_t TipCacheSize = 8;

    // The tip cache's key. Two NaNs compare equal.
    struct TipKey {
        double Diameter = 0, Hardness = 0;

        static constexpr std::string_view TypeName = "TipKey";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Diameter", &TipKey::Diameter), RecordMember("Hardness", &TipKey::Hardness)};
        }
        friend bool operator==(const TipKey& a, const TipKey& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    // A square byte mask, Size x Size, shared with the cache and never written.
    struct Tip {
        int32_t Size = 0;
        std::vector<uint8_t> Bytes;
    };
    using TipPtr = std::shared_ptr<const Tip>;

    // One touched tile.
    struct Tile {
        PixelRect Region;               // (tx * 256, ty * 256, 256, 256) clipped to the stroke's pixels
        std::vector<uint8_t> Coverage;  // Region.Width x Region.Height, row-major, 0..255
        PixelBufferRef Before;          // the target's pixels when the tile was made
        PixelBufferRef After;           // the stroke's result
        PixelBufferRef Softened;        // blur strokes: the blurred target, made on first use
    };

    // target may be null (a layer without pixels). selection: limits the stroke through its coverage.
    BrushStroke(PixelBufferPtr target, int32_t width, int32_t height, BrushSettings settings,
                const std::optional<DocumentSelection>& selection);
    ~BrushStroke();
    BrushStroke(const BrushStroke&) = delete;
    BrushStroke& operator=(const BrushStroke&) = delete;

    // Lays the dabs that the new point calls for: every Spacing pixels along the polyline of the appended
    // points, continuing across its corners.
    void Append(const Point& point);
    // One patch per tile in the order the tiles were made: (Region, After); the buffers stay the stroke's.
    const std::vector<RasterPatch>& Patches() const noexcept { return patches_; }
    // Heal strokes: replaces the covered area with healed pixels; false (nothing changed) for other
    // strokes, an untouched stroke, or when the healing kernel could not get its memory.
    bool Heal(uint32_t seed);
    // The target (or a new transparent buffer) with the patches laid over it. It holds its own
    // references, so it outlives the stroke.
    PixelBufferRef Commit();
    // The union of the dab rectangles since the last call; then empty.
    PixelRect TakeDirty() noexcept;
    // The union of every dab rectangle of the stroke.
    PixelRect Touched() const noexcept { return touched_; }
    // Releases every tile's buffers and disposes the settings' CloneFrom. Later calls do nothing.
    void Dispose() noexcept;

    const BrushSettings& Settings() const noexcept { return settings_; }
    double Spacing() const noexcept { return spacing_; }
    double Carry() const noexcept { return carry_; }
    std::optional<Point> LastPoint() const noexcept { return last_; }
    const TipPtr& CurrentTip() const noexcept { return tip_; }
    size_t TileCount() const noexcept { return tiles_.size(); }
    // The tile at a position in making order (read-only; for display and tests).
    const Tile& TileAtIndex(size_t index) const { return *tiles_.at(index); }

    // What the strokes would cost in a layer of that size, weighed without laying a dab: the pixels of
    // every dab's square within the layer (at least MinDabWork a dab, for the stepping itself) and the
    // union of those squares. Weighing stops once the pixels pass `limit`.
    static constexpr int64_t MinDabWork = 64;
    struct Weight {
        int64_t DabPixels = 0;
        PixelRect Touched;
    };
    static Weight Weigh(const BrushSettings& settings, int32_t width, int32_t height,
                        const std::vector<std::vector<Point>>& strokes, int64_t limit);

    // The process-wide tip for (Diameter, Hardness); computed outside the cache's lock on a miss.
    static TipPtr CachedTip(const TipKey& key);
    // A new tip; Diameter and Hardness must be finite or held as the stroke holds them.
    static TipPtr MakeTip(const TipKey& key);

private:
    struct Part {
        Tile* tile;
        PixelRect area;
    };
    struct Scratch;

    void Dab(const Point& centre);
    void LaySegment(const Point& from, const Point& to);
    Tile& TileAt(int32_t tx, int32_t ty);
    void Process(Tile& tile, const PixelRect& part, const Point& centre, Scratch& scratch);
    void Soften(Tile& tile);
    void CheckDrawing() const;

    const PixelBufferPtr target_;
    const int32_t width_, height_;
    BrushSettings settings_;
    double radius_ = 0.5, opacity_ = 0, hardness_ = 1;
    TipPtr tip_;
    std::unique_ptr<PixelKernels::BrushTable> table_;
    bool hasSelection_ = false;
    std::vector<uint8_t> selectionLevels_;
    PixelRect selectionArea_;
    double spacing_ = 0.25, carry_ = 0;
    std::optional<Point> last_;
    PixelRect touched_, dirty_;
    std::vector<std::unique_ptr<Tile>> tiles_;
    std::unordered_map<int64_t, size_t> tileIndex_;
    std::vector<RasterPatch> patches_;
    std::unique_ptr<Scratch> scratch_;
    bool committed_ = false, disposed_ = false;
};

}  // namespace ormolite
