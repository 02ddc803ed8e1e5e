#pragma once
// Icons: the vector icons of the tool rail, the options bar and the layers panel.
//
// Every icon is a fixed drawing on a 20 x 20 grid of DIPs, centred in the caller's rectangle (as a rule a
// toolkit button's, passed to its custom drawing action) and drawn in one colour the caller chooses, so
// icons scale with the window's DPI and never blur. Grid point (x, y) lands at (left + x s, top + y s),
// where the box side is 20 s and the box is centred in the rectangle; each product and sum is rounded to
// single precision, as the device takes points. Nothing is clipped: a rectangle smaller than the box is
// overflowed evenly. Polylines are one line per pair of consecutive points, 1.5 DIP wide with flat ends
// and no joins; a closed outline repeats its first point. Nothing is cached.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "core/base/Geometry.h"
#include "shell/chrome/ChromePainter.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class Icons {
public:
    using GridPoint = std::pair<double, double>;

    // The icon of a canvas tool by its value (Move 1 ... Zoom 18); Idle (0) and other values draw nothing.
    static void Tool(Ui& ui, int32_t tool, const Rect& rect, const Colour& colour);

    static void Move(Ui& ui, const Rect& rect, const Colour& colour);
    static void DashedRect(Ui& ui, const Rect& rect, const Colour& colour);
    static void DashedEllipse(Ui& ui, const Rect& rect, const Colour& colour);
    static void Lasso(Ui& ui, const Rect& rect, const Colour& colour);
    static void Polygon(Ui& ui, const Rect& rect, const Colour& colour);
    static void Brush(Ui& ui, const Rect& rect, const Colour& colour);
    static void Eraser(Ui& ui, const Rect& rect, const Colour& colour);
    static void Stamp(Ui& ui, const Rect& rect, const Colour& colour);
    static void Drop(Ui& ui, const Rect& rect, const Colour& colour);
    static void Bandage(Ui& ui, const Rect& rect, const Colour& colour);
    static void Wand(Ui& ui, const Rect& rect, const Colour& colour);
    static void Gradient(Ui& ui, const Rect& rect, const Colour& colour);
    static void Shape(Ui& ui, const Rect& rect, const Colour& colour);
    static void Plus(Ui& ui, const Rect& rect, const Colour& colour);
    static void Folder(Ui& ui, const Rect& rect, const Colour& colour);
    static void Mask(Ui& ui, const Rect& rect, const Colour& colour);
    static void Adjustment(Ui& ui, const Rect& rect, const Colour& colour);
    static void Bin(Ui& ui, const Rect& rect, const Colour& colour);
    static void Chain(Ui& ui, const Rect& rect, const Colour& colour);
    static void Swap(Ui& ui, const Rect& rect, const Colour& colour);
    static void Eye(Ui& ui, const Rect& rect, const Colour& colour, bool visible);
    static void Disclosure(Ui& ui, const Rect& rect, const Colour& colour, bool expanded);

    // The device point of grid point (x, y).
    static Point At(const Ui& ui, const Rect& rect, double x, double y);
    // One polyline in the colour, 1.5 DIP wide; fewer than two points draw nothing.
    static void Stroke(Ui& ui, const Rect& rect, const Colour& colour, std::initializer_list<GridPoint> points);

private:
    static void StrokeSpan(Ui& ui, const Rect& rect, const Colour& colour, const GridPoint* points, size_t count);
    static void Circle(Ui& ui, const Rect& rect, const Colour& colour, double cx, double cy, double rx, double ry,
                       bool filled, double width);
    static void FilledRect(Ui& ui, const Rect& rect, const Colour& colour, double l, double t, double r, double b);
};

}  // namespace ormolite::shell
