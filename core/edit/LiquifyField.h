#pragma once
// Liquify: a displacement field over one layer's image that brush dabs push, twist, pinch, swell, freeze
// and thaw, with its own stroke undo, its rendering, its application to the layer, and the live preview.
//
// The field is a grid of nodes every CellSize image pixels (about a million nodes at most, whatever the
// image size); node (i, j) sits at image pixel (i c, j c) and holds the displacement (X, Y) from which
// that spot of the output takes its pixels, and a Frozen weight 0..1 that shields it from every tool but
// Freeze and Thaw. Between nodes the field is read bilinearly, in single precision.
//
// Undo keeps, per stroke, the values each touched node had before it (16 bytes a node); strokes beyond
// 64 MiB, oldest first, are forgotten, but the newest is always kept. Dab inputs are held before they
// reach any arithmetic: a non-finite centre lays nothing, a non-finite direction moves nothing, a NaN
// radius is the smallest (1) and a NaN pressure is 0, and centre, radius and direction are held within
// +-10^9 so that every stored displacement stays finite.
//
// A field and its preview are used from one thread at a time. Dabs compute their rows, and renders their
// rows, in parallel; each row's result depends on nothing but the field as it was before the call, so
// the bytes are the same at any thread count.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"
#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

ORMOLITE_ENUM(LiquifyTool, int32_t, Forward = 0, Reconstruct = 1, Twirl = 2, Pucker = 3, Bloat = 4, PushLeft = 5,
              Freeze = 6, Thaw = 7)

class LiquifyField {
public:
    // What undo holds of one stroke: the touched nodes and their values from before it. Compared by the
    // identity of its lists.
    struct Change {
        std::shared_ptr<const std::vector<int32_t>> Indices;
        std::shared_ptr<const std::vector<float>> X, Y, Frozen;

        int64_t Bytes() const { return Indices ? 16 * int64_t(Indices->size()) : 0; }
        static constexpr std::string_view TypeName = "Change";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Indices", &Change::Indices), RecordMember("X", &Change::X),
                              RecordMember("Y", &Change::Y), RecordMember("Frozen", &Change::Frozen)};
        }
        friend bool operator==(const Change& a, const Change& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const;
    };

    // The field read at a point: displacement and frozen weight.
    struct Sample {
        float Dx = 0, Dy = 0, Frozen = 0;
    };

    static constexpr int64_t UndoLimit = 67108864;

    // Width or height not above 0 is an argument-out-of-range error naming "width", "a layer of no size".
    LiquifyField(int32_t width, int32_t height);

    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }
    int32_t CellSize() const noexcept { return cell_; }
    int32_t GridWidth() const noexcept { return gw_; }
    int32_t GridHeight() const noexcept { return gh_; }

    // No node is displaced (frozen weights are not a displacement).
    bool IsIdentity() const;
    bool CanUndo() const;
    bool HasFrozen() const noexcept { return hasFrozen_; }

    // Ends an open stroke first; the next dabs are recorded as one undo step until EndStroke.
    void BeginStroke();
    void EndStroke();

    // One round brush dab of `tool` at `centre` (image pixels) with the radius and pressure (0..1);
    // `direction` moves Forward and PushLeft; `reverse` turns Twirl the other way.
    void Dab(LiquifyTool tool, Point centre, double radius, double pressure, Point direction, bool reverse);
    // The nodes such a dab visits: those of its square on the grid, whatever the tool; 0 when it lays nothing.
    int64_t DabNodes(Point centre, double radius) const;
    // Takes back the last stroke (closing an open one first); false when there is none.
    bool Undo();
    // Every node keeps only its frozen share of its displacement; one undoable stroke.
    void Reset();

    // The field at an image position, clamped to the grid.
    Sample Read(double x, double y) const;

    // A new buffer of the region's size: each pixel the source (the image itself for scale 1, the image
    // halved for 2, 4, ...) sampled through the field; the region is in source pixels. With showFrozen,
    // frozen areas are tinted red (at most half way).
    PixelBufferRef Render(const PixelBufferPtr& source, int32_t scale, const PixelRect& region, bool showFrozen) const;
    // The same into `target`, whose pixel (0, 0) stands for targetArea's origin; only region within
    // targetArea is written.
    void RenderInto(PixelBuffer& target, const PixelRect& targetArea, const PixelBufferPtr& source, int32_t scale,
                    const PixelRect& region, bool showFrozen) const;

    // The layer with its image rendered through the field, and a linked mask of the image's own grid
    // rendered with it; the layer itself when it has no image or the field displaces nothing. New buffers
    // belong to the returned layer.
    ImageLayer Apply(const ImageLayer& layer) const;

    // Grows with every change; the preview compares it.
    int64_t ChangeCount() const noexcept { return changes_; }
    // Image pixels changed since the dirty rectangle was last taken ((0, 0, 0, 0) when none).
    PixelRect Dirty() const noexcept { return dirty_; }
    PixelRect TakeDirty() noexcept;
    // Bytes held by undo, and the strokes it holds.
    int64_t UndoBytes() const noexcept { return undoBytes_; }
    size_t UndoDepth() const noexcept { return undo_.size(); }
    // The stored values of node (i, j); for tests and diagnostics.
    Sample Node(int32_t i, int32_t j) const;

private:
    void Changed(const PixelRect& area);
    void Remember(int64_t node);
    PixelRect NodeArea(int64_t i0, int64_t j0, int64_t i1, int64_t j1) const;

    int32_t width_, height_, cell_, gw_, gh_;
    std::vector<float> x_, y_, frozen_;
    std::vector<int32_t> stamp_;
    int32_t stroke_ = 0;
    // A stroke records each node once, 16 bytes: its index and its values before the stroke.
    struct Before {
        int32_t Index;
        float X, Y, Frozen;
    };
    struct OpenStroke {
        std::vector<Before> Nodes;
    };
    std::optional<OpenStroke> open_;
    std::vector<Change> undo_;
    int64_t undoBytes_ = 0;
    std::vector<float> scratchX_, scratchY_, scratchFrozen_;
    bool hasFrozen_ = false;
    int64_t changes_ = 0;
    PixelRect dirty_{};
};

// The live preview of a liquify: the layer's image at the view's pyramid level, rendered through the
// field over the visible part only, and after the first frame only where the field changed since, in
// place, announced through the mutable source's dirty rectangle. Owns its pyramid and buffer.
class LiquifyPreview {
public:
    explicit LiquifyPreview(ImageLayer layer);
    ~LiquifyPreview();
    LiquifyPreview(const LiquifyPreview&) = delete;
    LiquifyPreview& operator=(const LiquifyPreview&) = delete;

    // None without an image or when nothing of the layer is in view.
    std::optional<LiveEdit> Frame(LiquifyField& field, const CanvasProjection& projection, int32_t viewWidth,
                                  int32_t viewHeight);
    // Releases the buffer and the pyramid's levels; may be called more than once.
    void Dispose();

private:
    ImageLayer layer_;
    DownsamplePyramid pyramid_;
    PixelBufferRef buffer_;
    std::shared_ptr<MutableBufferSource> source_;
    int32_t level_ = -1;
    PixelRect region_{};
    int64_t changes_ = -1;
};

}  // namespace ormolite
