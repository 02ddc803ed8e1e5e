#pragma once
// A scanline rasteriser for closed polygons (flattened, possibly warped glyph outlines): non-zero
// winding, exact area coverage along x within each pixel row, and a number of sample lines down each
// row (the text renderer uses 16, giving 17 levels of vertical coverage while horizontal edges stay
// smooth). It keeps no state; every call is independent and may run on any thread.
//
// A loop is a list of points closed implicitly from its last point back to its first. Pixel column c
// covers x from c to c + 1, row r covers y from r to r + 1. A coverage mask is Width x Height bytes of a
// PixelRect, row by row from the top with nothing between rows; 0 is uncovered, 255 fully covered.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"

namespace ormolite {

class OutlineRaster {
public:
    // One polygon edge, stored running downwards (Y0 < Y1); Direction is +1 when the polygon ran
    // downwards there and -1 when it ran upwards.
    struct Edge {
        double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        int32_t Direction = 0;

        double XAt(double y) const { return X0 + (y - Y0) * (X1 - X0) / (Y1 - Y0); }
        static constexpr std::string_view TypeName = "Edge";
        static constexpr auto Members() {
            return std::tuple{RecordMember("X0", &Edge::X0), RecordMember("Y0", &Edge::Y0),
                              RecordMember("X1", &Edge::X1), RecordMember("Y1", &Edge::Y1),
                              RecordMember("Direction", &Edge::Direction)};
        }
        friend bool operator==(const Edge& a, const Edge& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    // The largest mask Coverage makes: the project's limit on the pixels of one image.
    static constexpr int64_t MaxMaskPixels = Limits::MaxPixels;

    // The coverage mask of `rect` (whose X, Y become mask column 0, row 0) for the loops, with subRows
    // sample lines per pixel row. Never fails on geometry: loops of fewer than 3 points are skipped, and
    // so are horizontal edges and edges with a non-finite coordinate. A rect larger than MaxMaskPixels
    // is refused with an argument-out-of-range error. `counts`, when not empty, holds one count per loop:
    // the mask is that of the loops each repeated as many times (a count of 0 leaves the loop out), made
    // at the cost of one.
    static std::vector<uint8_t> Coverage(std::span<const std::vector<Point>> loops, const PixelRect& rect,
                                         int32_t subRows, std::span<const int32_t> counts = {});

    // The part `window` of Coverage over the loops named by `chosen` (indices into `loops`, in any order; the
    // others are left out), byte for byte: window.Width x window.Height bytes, `window` in the mask's own
    // pixels (column 0, row 0 are rect.X, rect.Y) and lying inside them. The edges are moved by `rect` and
    // every span is clipped to rect's row exactly as Coverage does it; only the window's rows are swept and
    // only its columns summed, so the cost follows the window and the chosen loops, not the rect. A window
    // outside rect is refused with an argument-out-of-range error.
    static std::vector<uint8_t> CoverageWindow(std::span<const std::vector<Point>> loops, std::span<const int32_t> counts,
                                               std::span<const uint32_t> chosen, const PixelRect& rect,
                                               const PixelRect& window, int32_t subRows);

    // Adds the exact coverage of the span [from, to) times `weight` to the row, one double per column;
    // the span is clipped to the row.
    static void AddSpan(std::span<double> row, double from, double to, double weight);

    // A new buffer holding `colour` through the mask, premultiplied.
    static PixelBufferRef Paint(std::span<const uint8_t> mask, int32_t width, int32_t height, Rgba colour);

    // Paints `colour` through the mask (the buffer's size) over the buffer's pixels, source over, in
    // place. Pixels whose mask byte is 0 are untouched; a deferred buffer is materialised first.
    static void PaintOver(PixelBuffer& buffer, std::span<const uint8_t> mask, Rgba colour);

    // The same for a mask of `at`'s size painted at `at` (lying inside the buffer), on the calling thread
    // alone, for callers that paint pieces from their own workers.
    static void PaintOver(PixelBuffer& buffer, const PixelRect& at, std::span<const uint8_t> mask, Rgba colour);
};

}  // namespace ormolite
