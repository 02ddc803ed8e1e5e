#pragma once
// The live preview of a filter while its sheet is open: each frame filters a reduced copy of only what
// the view needs and hands back a LiveEdit that the compositing engine draws in place of the layer's
// pixels; the document is never touched. Commit is LayerFilters::Apply with the current settings.
//
// Two ways of previewing:
//  - Geometric filters (LensCorrection to PolarCoordinates) move pixels across the whole layer, so the
//    whole layer is reduced to at most 1,024 pixels a side and 262,144 pixels (PreviewUnit), grown by
//    the reduced margin; that copy is kept while only the settings change, and a frame is reused
//    unchanged while the view pans or zooms.
//  - The others (adjustments, blurs, noise) are local: they work at the pyramid level matching the zoom,
//    on the visible part plus the reduced margin and one pixel, and are redone when the view changes.
// Used by one thread (the UI thread, or the automation thread).
#include <cstdint>
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/WorkProgress.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/FilterSettings.h"
#include "core/render/CanvasViewport.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class FilterPreview {
public:
    // A layer without an image is an argument error "the layer has no pixels to filter" naming "layer".
    // Keeps a copy of the layer record, not references to its buffers (the document keeps those).
    FilterPreview(ImageLayer layer, FilterKind kind, FilterSettings settings, std::optional<DocumentSelection> selection);
    ~FilterPreview();
    FilterPreview(const FilterPreview&) = delete;
    FilterPreview& operator=(const FilterPreview&) = delete;

    // The current settings; the next frame uses what was set last.
    const FilterSettings& Settings() const noexcept { return settings_; }
    void SetSettings(const FilterSettings& settings) { settings_ = settings; }
    // Pixels filtered for the last frame that was not reused.
    int64_t FilteredPixels() const noexcept { return filteredPixels_; }

    // The preview for a view of width x height view pixels seen through `projection`. The buffers behind
    // the edit belong to the preview until the next frame that is not reused, or Dispose.
    LiveEdit Frame(const CanvasProjection& projection, int32_t width, int32_t height);
    // LayerFilters::Apply of the layer with the kind, the current settings and the selection (and the
    // progress, which may stop it). Does not dispose, and needs nothing Dispose releases: it reads only
    // the layer record, the settings and the selection, so a disposed preview still commits (the
    // window's background job commits on a worker thread what the UI thread no longer touches).
    ImageLayer Commit(WorkProgress* progress = nullptr) const;
    // Releases the last filtered buffer, the reduced source and the pyramid's levels; may be called again.
    void Dispose();

    // Geometric kinds are previewed over the whole layer (see the header comment).
    static bool IsGeometric(FilterKind kind) noexcept;
    // The smallest power of two u >= 1 with ceil(width / u) <= 1,024, ceil(height / u) <= 1,024 and
    // ceil(width / u) x ceil(height / u) <= 262,144.
    static double PreviewUnit(int32_t width, int32_t height);
    // The whole buffer as width x height pixels: the buffer itself retained when it already has that size,
    // else resampled by QuadWarp::Resample (no pyramid, no reduction, parallel rows); a failed resample is
    // an invalid-operation error. With a margin the copy is padded by that many transparent pixels a side.
    static PixelBufferRef ReducedCopy(const PixelBufferPtr& pixels, int32_t width, int32_t height);
    static PixelBufferRef ReducedCopy(const PixelBufferPtr& pixels, int32_t width, int32_t height, int32_t margin);
    // X, Y, Width and Height multiplied by the factor (saturating at the ends of int32).
    static PixelRect Scaled(const PixelRect& rect, int32_t factor);

private:
    LiveEdit LocalFrame(const CanvasProjection& projection, int32_t width, int32_t height);
    LiveEdit GeometricFrame(const CanvasProjection& projection, int32_t width, int32_t height);
    // Keeps `filtered` (taking over its reference) as the last frame's buffer, releasing the previous one.
    LiveEdit Remember(PixelBufferRef filtered, const LayerTransform& placement, const CanvasProjection& projection,
                      int32_t width, int32_t height);

    DownsamplePyramid pyramid_;
    ImageLayer layer_;
    FilterKind kind_;
    FilterSettings settings_;
    std::optional<DocumentSelection> selection_;
    PixelBufferRef reducedSource_;
    PixelRect reducedRect_{};
    int32_t reducedUnit_ = 0;
    PixelBufferRef filtered_;  // the source of the last frame
    std::optional<LiveEdit> last_;
    FilterKind lastKind_ = FilterKind::Adjustment;
    FilterSettings lastSettings_;
    CanvasProjection lastProjection_{};
    int32_t lastWidth_ = 0, lastHeight_ = 0;
    int64_t filteredPixels_ = 0;
};

}  // namespace ormolite
