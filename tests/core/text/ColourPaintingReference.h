#pragma once
// A text of several colours as the renderer painted it before each colour worked only around its own
// loops: the outline laid out and warped whole, the image at the ink's corner with the 2-pixel margin and
// cut to 30,000 pixels a side, every colour's loops rasterised over the whole image in the renderer's
// 32-row bands (each band's edges moved by the band's own corner), and the colours painted over the whole
// image one after another in their order of first appearance. It costs the colours times the image. Kept
// as the reference the renderer must match byte for byte, and as the "before" of its benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/text/OutlineRaster.h"
#include "core/text/TextRendering.h"

namespace ormolite::testing {

// The coverage of the image in 32-row bands, each one rasteriser call over the image's whole width.
inline std::vector<uint8_t> BandedCoverage(std::span<const std::vector<Point>> loops, const PixelRect& rect) {
    constexpr int32_t BandRows = 32;
    if (rect.Height <= BandRows) return OutlineRaster::Coverage(loops, rect, TextRendering::SubRows);
    std::vector<uint8_t> mask(size_t(rect.Width) * size_t(rect.Height), 0);
    for (int32_t first = 0; first < rect.Height; first += BandRows) {
        const int32_t rows = std::min(BandRows, rect.Height - first);
        const std::vector<uint8_t> piece =
            OutlineRaster::Coverage(loops, {rect.X, rect.Y + first, rect.Width, rows}, TextRendering::SubRows);
        std::copy(piece.begin(), piece.end(), mask.begin() + ptrdiff_t(size_t(first) * size_t(rect.Width)));
    }
    return mask;
}

// The rendering of `settings`, one colour at a time over the whole image; `anchor` receives where the
// outline's anchor lies in it.
inline PixelBufferRef ColourByColourRendering(const LayerText& settings, IGlyphSource& glyphs, Point& anchor) {
    const TextOutline outline = TextRendering::Warped(TextRendering::Layout(settings, glyphs), settings.Warp);
    const Rect ink = TextRendering::Bounds(*outline.Loops).value_or(Rect{outline.Anchor.X, outline.Anchor.Y, 1, 1});
    const double left = std::floor(ink.X) - TextRendering::Margin, top = std::floor(ink.Y) - TextRendering::Margin;
    const auto side = [](double v) { return int32_t(std::clamp(v, 1.0, double(TextRendering::MaxSide))); };
    const PixelRect rect{int32_t(left), int32_t(top), side(std::ceil(ink.X + ink.Width) + TextRendering::Margin - left),
                         side(std::ceil(ink.Y + ink.Height) + TextRendering::Margin - top)};
    PixelBufferRef pixels = PixelBuffer::Allocate(rect.Width, rect.Height);
    std::vector<Rgba> order;
    if (outline.Colours) {
        for (Rgba colour : *outline.Colours)
            if (std::find(order.begin(), order.end(), colour) == order.end()) order.push_back(colour);
    } else {
        order.push_back(settings.Colour());
    }
    for (Rgba colour : order) {
        std::vector<std::vector<Point>> group;
        for (size_t k = 0; k < outline.Loops->size(); ++k)
            if (!outline.Colours || (*outline.Colours)[k] == colour) group.push_back((*outline.Loops)[k]);
        OutlineRaster::PaintOver(*pixels, BandedCoverage(group, rect), colour);
    }
    anchor = {outline.Anchor.X - rect.X, outline.Anchor.Y - rect.Y};
    return pixels;
}

}  // namespace ormolite::testing
