/*
 * Previews a filter on a reduced copy of the layer. Frame hands back the remembered edit when the
 * kind and settings are unchanged (and, for local filters, the projection and view size too);
 * otherwise it builds a new frame with LocalFrame or GeometricFrame. Both paths run
 * PixelFilters::Run on reduced pixels with a scale of 1/g or 1/u, confine the result to the
 * selection against the unfiltered input, and place it back in layer space by scaling the reduced
 * rectangle up with Scaled. Remember stores the buffer and the key that Frame compares next time;
 * the geometric path also keeps its reduced source across frames.
 */
#include "core/edit/FilterPreview.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/PixelSource.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/QuadWarp.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

namespace {

// Clamps a 64-bit product into int32 so that Scaled cannot wrap: a side of 2^30 scaled by 4 gives
// INT32_MAX rather than a negative value.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ceil(a / b) for a >= 0 and b >= 1.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

FilterPreview::FilterPreview(ImageLayer layer, FilterKind kind, FilterSettings settings,
                             std::optional<DocumentSelection> selection)
    : layer_(std::move(layer)), kind_(kind), settings_(std::move(settings)), selection_(std::move(selection)) {
    // The only check on the image: every frame and Commit read layer_.Image without testing it.
    if (!layer_.Image) throw ArgumentError("the layer has no pixels to filter", "layer");
}

FilterPreview::~FilterPreview() { Dispose(); }

void FilterPreview::Dispose() {
    filtered_.Reset();
    // Clearing last_ makes the next Frame rebuild instead of handing back an edit whose buffer was
    // just released; the null reduced source likewise makes GeometricFrame rebuild its copy.
    last_.reset();
    reducedSource_.Reset();
    reducedRect_ = {};
    reducedUnit_ = 0;
    pyramid_.Dispose();
}

bool FilterPreview::IsGeometric(FilterKind kind) noexcept {
    const int32_t k = static_cast<int32_t>(kind);
    // Depends on the enum keeping the geometric kinds contiguous from LensCorrection to
    // PolarCoordinates; any kind declared between them counts as geometric.
    return k >= static_cast<int32_t>(FilterKind::LensCorrection) && k <= static_cast<int32_t>(FilterKind::PolarCoordinates);
}

double FilterPreview::PreviewUnit(int32_t width, int32_t height) {
    // Negative sides count as 0, which gives u = 1 at once.
    const int64_t w = std::max(0, width), h = std::max(0, height);
    int64_t u = 1;
    while (true) {
        const int64_t rw = CeilDiv(w, u), rh = CeilDiv(h, u);
        // Example: 3000 x 2000 is refused at u = 1 and u = 2, and at u = 4 (750 x 500 = 375,000
        // pixels), then accepted at u = 8 (375 x 250). The loop always ends, because once u
        // reaches a side both ceilings are 1.
        if (rw <= 1024 && rh <= 1024 && rw * rh <= 262144) return double(u);
        u *= 2;
    }
}

PixelRect FilterPreview::Scaled(const PixelRect& r, int32_t f) {
    return {Saturate(int64_t(r.X) * f), Saturate(int64_t(r.Y) * f), Saturate(int64_t(r.Width) * f),
            Saturate(int64_t(r.Height) * f)};
}

PixelBufferRef FilterPreview::ReducedCopy(const PixelBufferPtr& pixels, int32_t width, int32_t height) {
    if (!pixels) throw ArgumentNullError("pixels");
    if (pixels->Width() == width && pixels->Height() == height) return PixelBufferRef::RetainOf(pixels);
    const double w = width, h = height;
    // The corners span the whole target rectangle, so the whole source is stretched to exactly
    // width x height.
    const Point corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::optional<QuadWarp::ResampleResult> r =
        QuadWarp::Resample(pixels, corners, nullptr, PixelRect{0, 0, width, height}, false, true);
    if (!r) throw InvalidOperationError("The layer could not be reduced for the preview.");
    return std::move(r->Pixels);
}

PixelBufferRef FilterPreview::ReducedCopy(const PixelBufferPtr& pixels, int32_t width, int32_t height, int32_t margin) {
    PixelBufferRef plain = ReducedCopy(pixels, width, height);
    if (margin == 0) return plain;
    // The region starts margin pixels before the origin and reaches margin pixels past each side:
    // 100 x 80 with a margin of 3 gives 106 x 86, with the image at (3, 3).
    return plain->CopyRegion({-margin, -margin, width + 2 * margin, height + 2 * margin});
}

ImageLayer FilterPreview::Commit(WorkProgress* progress) const {
    return LayerFilters::Apply(layer_, kind_, settings_, selection_, progress);
}

LiveEdit FilterPreview::Frame(const CanvasProjection& projection, int32_t width, int32_t height) {
    const bool geometric = IsGeometric(kind_);
    // The key holds neither the layer nor the selection, which never change after construction.
    // Geometric frames cover the whole layer, so they stay valid whatever the projection and view
    // size.
    if (last_ && lastKind_ == kind_ && lastSettings_ == settings_ &&
        (geometric || (lastProjection_ == projection && lastWidth_ == width && lastHeight_ == height)))
        return *last_;
    return geometric ? GeometricFrame(projection, width, height) : LocalFrame(projection, width, height);
}

LiveEdit FilterPreview::LocalFrame(const CanvasProjection& projection, int32_t width, int32_t height) {
    const int32_t imageWidth = layer_.Image->Width(), imageHeight = layer_.Image->Height();
    const int32_t wanted = LayerGeometry::LevelFor(projection.Apply(layer_.Transform), imageWidth);
    // The pyramid may return a level other than the wanted one; g below is the factor of the level
    // it actually returned.
    auto [reduced, level] = pyramid_.ReducedRetained(layer_.Image, wanted);
    const int32_t g = 1 << level;
    // The filter's margin in full-size pixels, rounded up to reduced pixels: a margin of 5 at
    // level 2 (g = 4) gives 2.
    const int32_t m = static_cast<int32_t>(CeilDiv(LayerFilters::Margin(layer_, kind_, settings_), g));
    const int32_t grownWidth = reduced->Width() + 2 * m, grownHeight = reduced->Height() + 2 * m;
    const PixelRect grown{-m, -m, grownWidth, grownHeight};

    // Places the grown rectangle, scaled back to full size, in the layer and then in the view, so
    // the visible part can be mapped back to grown-rectangle pixels.
    const LayerTransform view =
        projection.Apply(LayerGeometry::Place(layer_.Transform, Scaled(grown, g), imageWidth, imageHeight));
    PixelRect shown = LayerGeometry::Bounds(view).Intersect({0, 0, width, height});
    // A layer entirely off screen still gets a one-pixel frame, so the crop and the filter never
    // see an empty buffer.
    if (shown.IsEmpty()) shown = {0, 0, 1, 1};
    // SourceRegion gives coordinates from the grown rectangle's corner; the margin plus one pixel
    // keeps the filter's neighbourhood and the sampling at the edge inside the crop.
    PixelRect region = LayerGeometry::SourceRegion(shown, view, grownWidth, grownHeight)
                           .Inflate(m + 1)
                           .Intersect({0, 0, grownWidth, grownHeight});
    if (region.IsEmpty()) region = {0, 0, 1, 1};
    // Back from grown-rectangle coordinates to reduced-image coordinates; the region may start at
    // -m, so CopyRegion reads past the image edge.
    region.X -= m;
    region.Y -= m;

    PixelBufferRef crop = reduced->CopyRegion(region);
    // The crop's origin in full-size pixels and the size of one reduced pixel, so the filter knows
    // where the crop lies in the layer.
    const PixelPlacement where{double(region.X) * g, double(region.Y) * g, double(g)};
    PixelBufferRef filtered = PixelFilters::Run(crop.Get(), kind_, settings_, 1.0 / g, where);
    if (selection_) {
        // Selection levels at the same unit and region as the crop, so they line up pixel for
        // pixel with the filtered buffer.
        const std::vector<uint8_t> levels =
            LayerFilters::SelectionLevels(*selection_, layer_.Transform, imageWidth, imageHeight, g, region);
        PixelFilters::Confine(*crop, *filtered, levels);
    }
    filteredPixels_ = int64_t(region.Width) * region.Height;
    const LayerTransform placement =
        LayerGeometry::Place(layer_.Transform, Scaled(region, g), imageWidth, imageHeight);
    return Remember(std::move(filtered), placement, projection, width, height);
}

LiveEdit FilterPreview::GeometricFrame(const CanvasProjection& projection, int32_t width, int32_t height) {
    const int32_t imageWidth = layer_.Image->Width(), imageHeight = layer_.Image->Height();
    const int32_t d = LayerFilters::Margin(layer_, kind_, settings_);
    // The unit is chosen for the image grown by the margin on both sides, so the padded copy also
    // stays within the preview limits.
    const int32_t u = static_cast<int32_t>(PreviewUnit(imageWidth + 2 * d, imageHeight + 2 * d));
    // Example: 4000 x 3000 with no margin gives u = 8, a 500 x 375 copy (187,500 pixels); u = 4
    // would give 750,000.
    const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(CeilDiv(imageWidth, u)));
    const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(CeilDiv(imageHeight, u)));
    const int32_t k = static_cast<int32_t>(CeilDiv(d, u));
    const PixelRect rect{-k, -k, w + 2 * k, h + 2 * k};
    // The copy is rebuilt only when its rectangle or unit changes; settings that leave the margin
    // as it is reuse it.
    if (!reducedSource_ || rect != reducedRect_ || u != reducedUnit_) {
        reducedSource_ = ReducedCopy(layer_.Image, w, h, k);
        reducedRect_ = rect;
        reducedUnit_ = u;
    }
    PixelBufferRef filtered = PixelFilters::Run(reducedSource_, kind_, settings_, 1.0 / u, std::nullopt);
    if (selection_) {
        const std::vector<uint8_t> levels =
            LayerFilters::SelectionLevels(*selection_, layer_.Transform, imageWidth, imageHeight, u, rect);
        // Confines against the unfiltered reduced source, which therefore must not be changed by
        // the filter run.
        PixelFilters::Confine(*reducedSource_, *filtered, levels);
    }
    filteredPixels_ = int64_t(rect.Width) * rect.Height;
    const LayerTransform placement = LayerGeometry::Place(layer_.Transform, Scaled(rect, u), imageWidth, imageHeight);
    return Remember(std::move(filtered), placement, projection, width, height);
}

LiveEdit FilterPreview::Remember(PixelBufferRef filtered, const LayerTransform& placement,
                                 const CanvasProjection& projection, int32_t width, int32_t height) {
    // Assigning releases the previous frame's buffer.
    filtered_ = std::move(filtered);
    LiveEdit edit;
    edit.LayerId = layer_.Id;
    edit.Source = std::make_shared<BufferSource>(filtered_, true);
    edit.Placement = placement;
    // The stored copy is what Frame returns while its key still matches.
    last_ = edit;
    lastKind_ = kind_;
    lastSettings_ = settings_;
    lastProjection_ = projection;
    lastWidth_ = width;
    lastHeight_ = height;
    return edit;
}

}  // namespace ormolite
