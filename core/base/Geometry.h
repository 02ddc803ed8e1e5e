#pragma once
// The small immutable values every part passes around. Coordinates are pixels from the top-left, x to
// the right, y downwards. Doubles compare equal when equal or both NaN (0 equals -0).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Numeric.h"
#include "core/base/Record.h"

namespace ormolite {

struct Point {
    double X = 0, Y = 0;

    static constexpr Point Zero() { return {0, 0}; }
    Point WithX(double x) const { return {x, Y}; }
    Point WithY(double y) const { return {X, y}; }
    static constexpr std::string_view TypeName = "Point";
    static constexpr auto Members() {
        return std::tuple{RecordMember("X", &Point::X, "x"),
                          RecordMember("Y", &Point::Y, "y")};
    }
    friend bool operator==(const Point& a, const Point& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHashUnseeded(*this); }
    std::string ToString() const;
};

struct Size {
    double Width = 0, Height = 0;

    Size WithWidth(double w) const { return {w, Height}; }
    Size WithHeight(double h) const { return {Width, h}; }
    static constexpr std::string_view TypeName = "Size";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Width", &Size::Width, "width"),
                          RecordMember("Height", &Size::Height, "height")};
    }
    friend bool operator==(const Size& a, const Size& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHashUnseeded(*this); }
    std::string ToString() const;
};

struct PixelRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;

    int32_t Right() const { return X + Width; }
    int32_t Bottom() const { return Y + Height; }
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // Non-overlapping rectangles give width or height 0 at (max X, max Y).
    PixelRect Intersect(const PixelRect& other) const;
    // (X - n, Y - n, Width + 2n, Height + 2n); a negative n shrinks without clamping.
    PixelRect Inflate(int32_t n) const { return {X - n, Y - n, Width + 2 * n, Height + 2 * n}; }
    // The smallest rectangle holding both; an empty rectangle gives the other one unchanged.
    PixelRect Union(const PixelRect& other) const;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
    uint64_t Hash() const;
    std::string ToString() const;
};

struct Rect {
    double X = 0, Y = 0, Width = 0, Height = 0;

    double MinX() const { return X; }
    double MinY() const { return Y; }
    double MaxX() const { return X + Width; }
    double MaxY() const { return Y + Height; }
    double MidX() const { return X + Width * 0.5; }
    double MidY() const { return Y + Height * 0.5; }
    Point Origin() const { return {X, Y}; }
    ormolite::Size Size() const { return {Width, Height}; }
    // A NaN width or height counts as empty.
    bool IsEmpty() const { return !(Width > 0) || !(Height > 0); }

    // An empty list gives (0, 0, 0, 0); NaN coordinates propagate.
    static Rect Around(std::span<const Point> points);
    Rect Intersect(const Rect& other) const;
    Rect OffsetBy(double dx, double dy) const { return {X + dx, Y + dy, Width, Height}; }
    // Edges and corners count as inside.
    bool Contains(const Point& p) const { return X <= p.X && p.X <= X + Width && Y <= p.Y && p.Y <= Y + Height; }
    // The smallest integer rectangle covering this one; (0, 0, 0, 0) when empty.
    PixelRect Enclosing() const;
    // The part of Enclosing() inside `bounds`, worked out in doubles so that a rectangle reaching past
    // the int32 range still clips to what it covers; empty (0, 0, 0, 0) when nothing is inside.
    PixelRect EnclosingWithin(const PixelRect& bounds) const;
    // The same for a rectangle given by its edges (which may be infinite).
    static PixelRect EnclosingWithin(double left, double top, double right, double bottom, const PixelRect& bounds);
    // Each edge rounded half away from zero; (0, 0, 0, 0) when empty.
    PixelRect Rounded() const;

    friend bool operator==(const Rect& a, const Rect& b) {
        return DoubleEquals(a.X, b.X) && DoubleEquals(a.Y, b.Y) && DoubleEquals(a.Width, b.Width) &&
               DoubleEquals(a.Height, b.Height);
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

// A straight (not premultiplied) colour: the colour of tools, text, effects and new canvases.
struct Rgba {
    uint8_t R = 0, G = 0, B = 0, A = 0;

    static constexpr Rgba Black() { return {0, 0, 0, 255}; }
    static constexpr Rgba White() { return {255, 255, 255, 255}; }
    friend bool operator==(const Rgba&, const Rgba&) = default;
    uint64_t Hash() const { return (uint64_t(R) << 24) | (uint64_t(G) << 16) | (uint64_t(B) << 8) | A; }
    std::string ToString() const;
};

struct CanvasProjection;

// Buffer pixel (i, j) covers the document square at (X + i * Scale, Y + j * Scale) with side Scale.
struct PixelPlacement {
    double X = 0, Y = 0, Scale = 1;

    static constexpr PixelPlacement Document() { return {0, 0, 1}; }
    // The placement of a buffer holding the view that the projection maps, one buffer pixel per view
    // unit: (-Offset.X / Scale, -Offset.Y / Scale, 1 / Scale). Defined with CanvasProjection.
    static PixelPlacement For(const CanvasProjection& projection);
    // The placement of the part of the buffer that starts at buffer pixel (x, y).
    PixelPlacement Offset(int32_t x, int32_t y) const { return {X + x * Scale, Y + y * Scale, Scale}; }
    friend bool operator==(const PixelPlacement& a, const PixelPlacement& b) {
        return DoubleEquals(a.X, b.X) && DoubleEquals(a.Y, b.Y) && DoubleEquals(a.Scale, b.Scale);
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
