#pragma once
// ChromePainter: the few drawing calls the window's own interface makes.
//
// The chrome (toolkit, panels, sheets, icons) is portable: it never touches a device. Every frame draws
// through one IChromePainter, which the window implements on its Direct2D device context and tests
// implement as a recording list, so that a frame's drawing is a value a test can read. Coordinates are
// window pixels as doubles; the device side converts them to single precision at its boundary, so
// callers that must land on the same float as the device (icons) round before they call.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"

// <windows.h> defines DrawText as a macro (DrawTextW); the painter's method keeps its own name in every
// file, whichever of the two headers a file includes first.
#ifdef DrawText
#undef DrawText
#endif

namespace ormolite::shell {

// Red, green, blue and alpha from 0 to 1, straight (not premultiplied), as the device's colour takes them.
struct Colour {
    float R = 0, G = 0, B = 0, A = 1;

    Colour WithAlpha(float a) const { return {R, G, B, a}; }
    friend bool operator==(const Colour& a, const Colour& b) {
        return FloatEquals(a.R, b.R) && FloatEquals(a.G, b.G) && FloatEquals(a.B, b.B) && FloatEquals(a.A, b.A);
    }
    std::string ToString() const;
};

enum class TextAlign : int32_t { Leading = 0, Centre = 1 };
enum class ParagraphAlign : int32_t { Near = 0, Centre = 1 };

// One text format of the toolkit: what the device needs to make it and what a measurer needs to size text
// with it. Sizes are already in window pixels (DIPs times the frame's scale).
struct TextFormat {
    std::string Family;
    std::string Locale;
    int32_t Weight = 400;
    float Size = 12;
    TextAlign Align = TextAlign::Leading;
    ParagraphAlign Paragraph = ParagraphAlign::Centre;
    bool Wrap = false;

    friend bool operator==(const TextFormat& a, const TextFormat& b) {
        return a.Family == b.Family && a.Locale == b.Locale && a.Weight == b.Weight && FloatEquals(a.Size, b.Size) &&
               a.Align == b.Align && a.Paragraph == b.Paragraph && a.Wrap == b.Wrap;
    }
    std::string ToString() const;
};

// A picture uploaded to the device; the painter that made it draws it. Its owner keeps it for as long as
// the picture it was made from stays the same.
class IChromeBitmap {
public:
    virtual ~IChromeBitmap() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
};

// An affine map of the plane in single precision, as the device takes it: a point (x, y) goes to
// (M11 x + M21 y + Dx, M12 x + M22 y + Dy).
struct Affine {
    float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

    friend bool operator==(const Affine& a, const Affine& b) {
        return FloatEquals(a.M11, b.M11) && FloatEquals(a.M12, b.M12) && FloatEquals(a.M21, b.M21) &&
               FloatEquals(a.M22, b.M22) && FloatEquals(a.Dx, b.Dx) && FloatEquals(a.Dy, b.Dy);
    }
};

class IChromePainter {
public:
    virtual ~IChromePainter() = default;

    // The pixel size of the surface being drawn (tooltips keep inside it).
    virtual Size TargetSize() const = 0;
    virtual void FillRectangle(const Rect& area, const Colour& colour) = 0;
    // The outline centred on the rectangle's edges, `width` pixels wide.
    virtual void DrawRectangle(const Rect& area, const Colour& colour, float width) = 0;
    // A straight line with flat ends.
    virtual void DrawLine(const Point& from, const Point& to, const Colour& colour, float width) = 0;
    virtual void FillEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour) = 0;
    virtual void DrawEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour, float width) = 0;
    // One text in the box, clipped to it, laid out with the format's alignment and wrapping.
    virtual void DrawText(std::string_view text, const Rect& box, const Colour& colour, const TextFormat& format) = 0;
    // Fills the area with a linear gradient from `from` to `to`: stop i of n at i / max(1, n - 1),
    // interpolated with gamma 2.2, the end colours extended past the line's ends.
    virtual void FillGradient(const Rect& area, const Point& from, const Point& to, std::span<const Colour> stops) = 0;
    // Uploads premultiplied RGBA pixels; an error when the device refuses them.
    virtual std::shared_ptr<IChromeBitmap> Upload(PixelBuffer& pixels) = 0;
    // Draws the whole bitmap into `destination`, interpolating linearly.
    virtual void DrawBitmap(const IChromeBitmap& bitmap, const Rect& destination, float opacity) = 0;
    // Draws the whole bitmap, pixel (x, y) of it landing where `map` takes (x, y), interpolating linearly.
    // Painters without affine drawing use the rectangle the map gives the bitmap when it neither rotates
    // nor shears it, and draw nothing otherwise.
    virtual void DrawBitmapMapped(const IChromeBitmap& bitmap, const Affine& map, float opacity);
    // An aliased axis-aligned clip for what follows, until the matching PopClip; clips nest, each inside
    // the one before. Painters that cannot clip ignore both calls.
    virtual void PushClip(const Rect& /*area*/) {}
    virtual void PopClip() {}
};

// Sizes text the way the device will lay it out.
class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    // The width (without trailing white space) and height of the text laid out in the format within a box
    // of at most maxWidth x maxHeight pixels (wrapping when the format wraps).
    virtual Size Measure(std::string_view text, const TextFormat& format, float maxWidth, float maxHeight) = 0;
    // The characters of the text that the device draws as empty boxes in this format (the font that
    // draws them has no glyph for them), each once in the order met; empty when every one is drawn. A
    // measurer that draws nothing itself has nothing missing.
    virtual std::u32string MissingGlyphs(std::string_view text, const TextFormat& format) {
        static_cast<void>(text);
        static_cast<void>(format);
        return {};
    }
};

}  // namespace ormolite::shell
