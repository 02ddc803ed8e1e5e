/*
 * Builds the golden-scene documents from small buffers filled pixel by pixel. Disc and MaskRow
 * fill new buffers, MaskOf wraps one as a layer mask, and each scene function assembles layers
 * with the With builders and passes them to Document at a fixed canvas size. Every buffer is added
 * to the caller's pool before its pixels are written. Layers that others point at, by parent id or
 * mask source id, are made as named locals first, so their Id can be read when the list is built.
 */
#pragma once
// The documents of the renderer's golden scenes (GoldenScenesTests draws each through every backend) and
// the small images they are made of; the pool owns every buffer a document uses.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/model/CanvasDocument.h"
#include "tests/PixelPatterns.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite::testing {

// A disc of the straight colour with a one-pixel soft edge, premultiplied.
inline PixelBufferPtr Disc(PixelBufferSet& pool, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto image = pool.Add(PixelBuffer::Allocate(w, h));
    // The radius keeps half a pixel inside the smaller side, so a 10 x 10 disc has its centre at
    // (5, 5) and a radius of 4.5.
    const double cx = w / 2.0, cy = h / 2.0, radius = std::min(w, h) / 2.0 - 0.5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The distance is taken from each pixel's centre, hence the half-pixel offsets.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Alpha falls from 255 to 0 across one pixel around the radius. With a radius of 4.5,
            // a distance of 4 or less gives 255, a distance of 4.5 gives lround(127.5) = 128, and
            // a distance of 5 or more gives 0.
            const int a = int(std::lround(std::clamp(radius - d + 0.5, 0.0, 1.0) * 255));
            // Each channel is premultiplied by alpha with rounding: red 250 at alpha 128 gives
            // (32000 + 127) / 255 = 125.
            SetPixel(*image, x, y, uint8_t((r * a + 127) / 255), uint8_t((g * a + 127) / 255), uint8_t((b * a + 127) / 255),
                     uint8_t(a));
        }
    return image;
}

// A grey coverage buffer with the given red values, one row.
inline PixelBufferPtr MaskRow(PixelBufferSet& pool, std::initializer_list<uint8_t> values) {
    auto mask = pool.Add(PixelBuffer::Allocate(int(values.size()), 1));
    int x = 0;
    // Each value goes to red, green and blue alike, and the pixel is always opaque.
    for (uint8_t v : values) SetPixel(*mask, x++, 0, v, v, v, 255);
    return mask;
}

inline LayerMask MaskOf(const PixelBufferPtr& coverage) { return LayerMask{}.WithCoverage(coverage); }

inline CanvasDocument FoldersAndMasks(PixelBufferSet& pool) {
    auto bg = pool.Add(Filled(24, 16, 220, 220, 200, 255));
    auto gradient = pool.Add(PixelBuffer::Allocate(24, 1));
    // Red rises by 11 per column and reaches 253 at x = 23, so it stays within a byte.
    for (int x = 0; x < 24; ++x) SetPixel(*gradient, x, 0, uint8_t(x * 11), 0, 0, 255);
    auto checker = pool.Add(PixelBuffer::Allocate(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(*checker, x, y, (x + y) % 2 ? 255 : 40, 0, 0, 255);
    ImageLayer folder = Folder().WithMask(MaskOf(gradient));
    // The folder's transform is set as a field and covers the whole 24 x 16 canvas.
    folder.Transform = LayerTransform{{0, 0}, {24, 16}};
    ImageLayer nested = Folder().WithParentId(folder.Id).WithOpacity(0.3).WithBlendMode(LayerBlendMode::Screen);
    ImageLayer hiddenFolder = Folder().WithIsVisible(false);
    LayerTransform turned{{14, 5}, {8, 8}};
    turned.Rotation = 30;
    // Only (0, 0) and (1, 1) are set; the other two pixels stay as Allocate left them.
    auto diagonal = pool.Add(PixelBuffer::Allocate(2, 2));
    SetPixel(*diagonal, 0, 0, 255, 0, 0, 255);
    SetPixel(*diagonal, 1, 1, 255, 0, 0, 255);
    // The diagonal mask gets its own 6 x 6 placement at (12, 4) with nearest sampling, separate
    // from the rotated layer's transform.
    const LayerMask placed = MaskOf(diagonal).WithPlacement(LayerTransform{{12, 4}, {6, 6}}.WithSampling(LayerSampling::Nearest));
    return Document(24, 16, {
        PixelLayer(bg),
        folder,
        PixelLayer(Disc(pool, 10, 10, 250, 30, 30), 2, 2).WithParentId(folder.Id).WithBlendMode(LayerBlendMode::Multiply),
        nested,
        PixelLayer(Disc(pool, 8, 8, 30, 30, 250), 12, 4).WithParentId(nested.Id).WithMask(MaskOf(checker)),
        PixelLayer(pool.Add(Filled(24, 16, 0, 255, 0, 255))).WithParentId(folder.Id).WithIsVisible(false),
        hiddenFolder,
        PixelLayer(pool.Add(Filled(24, 16, 255, 255, 0, 255))).WithParentId(hiddenFolder.Id),
        PixelLayer(Disc(pool, 6, 6, 250, 250, 20)).WithTransform(turned).WithMask(placed).WithOpacity(0.8),
    });
}

// Several layers name base as their mask source. The green disc between them names none.
inline CanvasDocument ClippingGroups(PixelBufferSet& pool) {
    auto bg = pool.Add(PatternImage(24, 16, 2));
    ImageLayer base = PixelLayer(Disc(pool, 14, 12, 240, 240, 240), 3, 2).WithOpacity(0.8).WithBlendMode(LayerBlendMode::Screen);
    base.Effects = LayerEffects{}.WithStroke(StrokeEffect{}.WithSize(1).WithRed(1));
    return Document(24, 16, {
        PixelLayer(bg),
        base,
        PixelLayer(pool.Add(PatternImage(24, 16, 3))).WithMaskSourceId(base.Id).WithBlendMode(LayerBlendMode::Multiply),
        PixelLayer(pool.Add(Filled(8, 16, 0, 0, 200, 255)), 10, 0).WithMaskSourceId(base.Id).WithOpacity(0.6),
        ImageLayer{}.WithMaskSourceId(base.Id).WithAdjustment(LayerAdjustment{}.WithSaturation(-100)),
        PixelLayer(Disc(pool, 6, 6, 0, 120, 0), 16, 8),
        PixelLayer(pool.Add(Filled(24, 4, 250, 200, 0, 255)), 0, 6).WithMaskSourceId(base.Id),
    });
}

// The three equal discs differ only in stroke position: Inside, Center, and whatever
// StrokeEffect{} holds by default.
inline CanvasDocument Effects(PixelBufferSet& pool) {
    auto bg = pool.Add(Filled(32, 24, 230, 230, 230, 255));
    // One 2-pixel blue stroke is shared by the three discs. WithPosition is called on the const
    // value, so each disc receives its own changed copy.
    const StrokeEffect stroke = StrokeEffect{}.WithSize(2).WithBlue(0.8);
    return Document(32, 24, {
        PixelLayer(bg),
        PixelLayer(Disc(pool, 8, 8, 200, 0, 0), 2, 2).WithEffects(LayerEffects{}.WithStroke(stroke.WithPosition(StrokePosition::Inside))),
        PixelLayer(Disc(pool, 8, 8, 200, 0, 0), 12, 2).WithEffects(LayerEffects{}.WithStroke(stroke.WithPosition(StrokePosition::Center))),
        PixelLayer(Disc(pool, 8, 8, 200, 0, 0), 22, 2).WithEffects(LayerEffects{}.WithStroke(stroke)),
        PixelLayer(pool.Add(Filled(8, 6, 0, 150, 0, 255)), 4, 14).WithOpacity(0.9).WithEffects(
            LayerEffects{}.WithShadow(ShadowEffect{}.WithSize(3).WithDistance(3)).WithGlow(GlowEffect{}.WithSize(4).WithSpread(0.3)).WithStroke(StrokeEffect{}.WithSize(1))),
        PixelLayer(Disc(pool, 10, 10, 255, 255, 255), 18, 12).WithEffects(LayerEffects{}.WithGlow(GlowEffect{}.WithSize(3).WithBlend(LayerBlendMode::Normal).WithRed(0))),
    });
}

// Adjustment layers are stacked over the pattern: a hue shift, seeded grain, a desaturation
// clipped to base, and an Overlay exposure layer with a mask inside a masked folder.
inline CanvasDocument Adjustments(PixelBufferSet& pool) {
    auto bg = pool.Add(PatternImage(24, 16, 5));
    ImageLayer base = PixelLayer(Disc(pool, 10, 10, 200, 120, 40), 12, 4);
    // The folder's mask is a three-pixel row, two pixels full and one empty.
    ImageLayer folder = Folder().WithMask(MaskOf(MaskRow(pool, {255, 255, 0})));
    folder.Transform = LayerTransform{{0, 0}, {24, 16}};
    // This 2 x 2 mask has red 255 at (0, 0), red 128 at (1, 1), and nothing set elsewhere.
    auto mask = pool.Add(PixelBuffer::Allocate(2, 2));
    SetPixel(*mask, 0, 0, 255, 0, 0, 255);
    SetPixel(*mask, 1, 1, 128, 0, 0, 255);
    ImageLayer masked = ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{}.WithExposure(1)));
    // The transform is set on the field before WithMask, and the other builders are applied to the
    // whole value.
    masked.Transform = LayerTransform{{0, 0}, {24, 16}};
    masked = masked.WithMask(MaskOf(mask)).WithBlendMode(LayerBlendMode::Overlay).WithOpacity(0.7);
    return Document(24, 16, {
        PixelLayer(bg),
        ImageLayer{}.WithAdjustment(LayerAdjustment{}.WithHue(60)),
        ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{}.WithAmount(40).WithSeed(3))),
        base,
        PixelLayer(pool.Add(Filled(4, 16, 0, 0, 0, 255)), 18, 0),
        ImageLayer{}.WithMaskSourceId(base.Id).WithAdjustment(LayerAdjustment{}.WithSaturation(-100)),
        folder,
        masked.WithParentId(folder.Id),
    });
}

}  // namespace ormolite::testing
