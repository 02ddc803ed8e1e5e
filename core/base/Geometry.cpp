/*
 * Implements printing, hashing and rectangle arithmetic for the geometry values. Integer
 * rectangles do their edge sums in 64 bits and clamp the result back into the int32 range. Double
 * rectangles take their extremes through MinNaN and MaxNaN, and each conversion to a pixel
 * rectangle rounds every edge on its own, then takes width and height as differences of the
 * rounded edges.
 */
#include "core/base/Geometry.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"

namespace ormolite {

std::string Point::ToString() const { return PrintMembers(*this).Finish(); }

std::string Size::ToString() const { return PrintMembers(*this).Finish(); }

// For (0, 0, 10, 10) and (5, 5, 10, 10): x = y = 5 and the right end is min(10, 15) = 10, so width
// and height are 5. With (20, 0, 5, 5) instead, x = 20 and the width is max(0, 10 - 20) = 0.
PixelRect PixelRect::Intersect(const PixelRect& other) const {
    // Ends are summed in 64 bits: rectangles near the int32 limits must not overflow.
    int64_t x = std::max(X, other.X);
    int64_t y = std::max(Y, other.Y);
    int64_t w = std::max<int64_t>(0, std::min<int64_t>(int64_t(X) + Width, int64_t(other.X) + other.Width) - x);
    int64_t h = std::max<int64_t>(0, std::min<int64_t>(int64_t(Y) + Height, int64_t(other.Y) + other.Height) - y);
    return {int32_t(x), int32_t(std::min<int64_t>(y, INT32_MAX)), int32_t(std::min<int64_t>(w, INT32_MAX)),
            int32_t(std::min<int64_t>(h, INT32_MAX))};
}
// (0, 0, 10, 10) with (20, 5, 5, 5): x = y = 0, right = 25 and bottom = 10, giving (0, 0, 25, 10);
// a span past INT32_MAX is cut to INT32_MAX.
PixelRect PixelRect::Union(const PixelRect& other) const {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    const int32_t x = std::min(X, other.X), y = std::min(Y, other.Y);
    const int64_t right = std::max<int64_t>(int64_t(X) + Width, int64_t(other.X) + other.Width);
    const int64_t bottom = std::max<int64_t>(int64_t(Y) + Height, int64_t(other.Y) + other.Height);
    return {x, y, int32_t(std::min<int64_t>(right - x, INT32_MAX)), int32_t(std::min<int64_t>(bottom - y, INT32_MAX))};
}
// Hashes the same four fields that the defaulted equality compares.
uint64_t PixelRect::Hash() const { return HashOf(X, Y, Width, Height); }
std::string PixelRect::ToString() const {
    return RecordPrinter("PixelRect")
        .Field("X", X)
        .Field("Y", Y)
        .Field("Width", Width)
        .Field("Height", Height)
        .Field("Right", Right())
        .Field("Bottom", Bottom())
        .Field("IsEmpty", IsEmpty())
        .Finish();
}

// The first point seeds all four extremes and the rest are folded in; for (2, 3) and (5, 1) the
// result is (2, 1, 3, 2).
Rect Rect::Around(std::span<const Point> points) {
    if (points.empty()) return {0, 0, 0, 0};
    double minX = points[0].X, minY = points[0].Y, maxX = points[0].X, maxY = points[0].Y;
    for (const Point& p : points.subspan(1)) {
        minX = MinNaN(minX, p.X);
        minY = MinNaN(minY, p.Y);
        maxX = MaxNaN(maxX, p.X);
        maxY = MaxNaN(maxY, p.Y);
    }
    return {minX, minY, MaxNaN(0, maxX - minX), MaxNaN(0, maxY - minY)};
}

// Disjoint rectangles give a width or height of 0 rather than failing, placed at the larger X and
// Y.
Rect Rect::Intersect(const Rect& other) const {
    double x = MaxNaN(X, other.X);
    double y = MaxNaN(Y, other.Y);
    double w = MaxNaN(0, MinNaN(X + Width, other.X + other.Width) - x);
    double h = MaxNaN(0, MinNaN(Y + Height, other.Y + other.Height) - y);
    return {x, y, w, h};
}

// Floors the near edges and ceils the far ones: X = 1.5, Width = 2 gives edges 1 and 4, so X is 1
// and Width is 3. The empty test keeps NaN and non-positive sizes out.
PixelRect Rect::Enclosing() const {
    if (IsEmpty()) return {0, 0, 0, 0};
    int32_t x0 = ToInt32(std::floor(X)), y0 = ToInt32(std::floor(Y));
    int32_t x1 = ToInt32(std::ceil(X + Width)), y1 = ToInt32(std::ceil(Y + Height));
    // Differences of saturated ends are taken in 64 bits so that huge rectangles cannot overflow.
    return {x0, y0, ToInt32(std::max<double>(0, double(x1) - double(x0))),
            ToInt32(std::max<double>(0, double(y1) - double(y0)))};
}

PixelRect Rect::EnclosingWithin(const PixelRect& bounds) const {
    if (IsEmpty()) return {0, 0, 0, 0};
    return EnclosingWithin(X, Y, X + Width, Y + Height, bounds);
}

// Clips in doubles before any cast: left -1e12 and right 5.2 inside bounds (0, 0, 10, 10) give x0
// = 0 and x1 = 6, so the width is 6.
PixelRect Rect::EnclosingWithin(double left, double top, double right, double bottom, const PixelRect& bounds) {
    if (bounds.IsEmpty()) return {0, 0, 0, 0};
    const double x0 = std::max(std::floor(left), double(bounds.X));
    const double y0 = std::max(std::floor(top), double(bounds.Y));
    const double x1 = std::min(std::ceil(right), double(bounds.X) + bounds.Width);
    const double y1 = std::min(std::ceil(bottom), double(bounds.Y) + bounds.Height);
    // NaN edges fail these tests as well.
    if (!(x0 < x1) || !(y0 < y1)) return {0, 0, 0, 0};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// Rounds edges, not sizes: X = 0.4, Width = 0.2 has edges 0.4 and 0.6, which round to 0 and 1, so
// a sliver a fifth of a pixel wide becomes one pixel wide.
PixelRect Rect::Rounded() const {
    if (IsEmpty()) return {0, 0, 0, 0};
    int32_t x0 = RoundToInt32(X), y0 = RoundToInt32(Y);
    int32_t x1 = RoundToInt32(X + Width), y1 = RoundToInt32(Y + Height);
    return {x0, y0, ToInt32(std::max<double>(0, double(x1) - double(x0))),
            ToInt32(std::max<double>(0, double(y1) - double(y0)))};
}

uint64_t Rect::Hash() const { return HashOf(X, Y, Width, Height); }
// After the four stored fields it prints the derived extremes, midpoints, origin, size and
// emptiness.
std::string Rect::ToString() const {
    return RecordPrinter("Rect")
        .Field("X", X)
        .Field("Y", Y)
        .Field("Width", Width)
        .Field("Height", Height)
        .Field("MinX", MinX())
        .Field("MinY", MinY())
        .Field("MaxX", MaxX())
        .Field("MaxY", MaxY())
        .Field("MidX", MidX())
        .Field("MidY", MidY())
        .Field("Origin", Origin())
        .Field("Size", Size())
        .Field("IsEmpty", IsEmpty())
        .Finish();
}

std::string Rgba::ToString() const {
    return RecordPrinter("Rgba").Field("R", R).Field("G", G).Field("B", B).Field("A", A).Finish();
}

uint64_t PixelPlacement::Hash() const { return HashOf(X, Y, Scale); }
std::string PixelPlacement::ToString() const {
    return RecordPrinter("PixelPlacement").Field("X", X).Field("Y", Y).Field("Scale", Scale).Finish();
}

}  // namespace ormolite
