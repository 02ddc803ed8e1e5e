/*
 * Draws each icon straight into the current frame as polylines, ellipses and filled rectangles
 * given in 20-unit grid coordinates. Tool picks a drawing by number, either one of the named
 * routines or inline strokes for the last five tools. Every routine goes through the same small
 * helpers: Stroke and StrokeSpan for polylines, Circle for ellipses and FilledRect for solid
 * boxes, each mapping grid points to device points with At. Curves inside polylines are
 * approximated by chords whose ends come from OnEllipse. No state is kept between calls.
 */
#include "shell/chrome/Icons.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ormolite::shell {

namespace {

// Angles in degrees from +x towards +y (clockwise on screen).
Icons::GridPoint OnEllipse(double cx, double cy, double rx, double ry, double degrees) {
    // Degrees become radians; with y growing downwards, 90 degrees lands at (cx, cy + ry), the
    // ellipse's bottom.
    const double a = degrees * std::numbers::pi / 180;
    return {cx + rx * std::cos(a), cy + ry * std::sin(a)};
}

}  // namespace

Point Icons::At(const Ui& ui, const Rect& rect, double x, double y) {
    const double s = ui.Scale();
    // The box side is 20 grid units times the scale. At scale 1.5 with a 40 x 40 rect at (0, 0),
    // the side is 30, left and top are 5, and grid (10, 10) maps to (20, 20), the rect's centre.
    const float side = static_cast<float>(20 * s);
    const float left = static_cast<float>(rect.X + (rect.Width - side) / 2);
    const float top = static_cast<float>(rect.Y + (rect.Height - side) / 2);
    // The scaled offset is rounded to float before it is added, so each product and each sum is
    // rounded separately.
    return {static_cast<float>(left + static_cast<float>(x * s)), static_cast<float>(top + static_cast<float>(y * s))};
}

// Stroke's initializer lists and the vectors built by Lasso and Drop both pass through here as a
// pointer plus a count.
void Icons::StrokeSpan(Ui& ui, const Rect& rect, const Colour& colour, const GridPoint* points, size_t count) {
    if (count < 2) return;
    const float width = static_cast<float>(1.5 * ui.Scale());
    // Each point is mapped once. Every segment is a separate Line call starting at the previous
    // segment's end, so no joins are drawn.
    Point previous = At(ui, rect, points[0].first, points[0].second);
    for (size_t i = 1; i < count; ++i) {
        const Point next = At(ui, rect, points[i].first, points[i].second);
        ui.Line(previous, next, colour, width);
        previous = next;
    }
}

void Icons::Stroke(Ui& ui, const Rect& rect, const Colour& colour, std::initializer_list<GridPoint> points) {
    StrokeSpan(ui, rect, colour, points.begin(), points.size());
}

void Icons::Circle(Ui& ui, const Rect& rect, const Colour& colour, double cx, double cy, double rx, double ry,
                   bool filled, double width) {
    // Only the centre goes through At. The radii are just scaled, because they are lengths and
    // take no box offset.
    const Point centre = At(ui, rect, cx, cy);
    const float radiusX = static_cast<float>(rx * ui.Scale()), radiusY = static_cast<float>(ry * ui.Scale());
    // Filled ellipses ignore `width`; only the outline uses it.
    if (filled)
        ui.Painter().FillEllipse(centre, radiusX, radiusY, colour);
    else
        ui.Painter().DrawEllipse(centre, radiusX, radiusY, colour, static_cast<float>(width * ui.Scale()));
}

void Icons::FilledRect(Ui& ui, const Rect& rect, const Colour& colour, double l, double t, double r, double b) {
    // The grid rectangle's top-left and bottom-right corners are both mapped, and the device size
    // is their difference.
    const Point a = At(ui, rect, l, t), c = At(ui, rect, r, b);
    ui.Fill({a.X, a.Y, c.X - a.X, c.Y - a.Y}, colour);
}

void Icons::Tool(Ui& ui, int32_t tool, const Rect& rect, const Colour& colour) {
    // Values 14 to 18 are drawn inline below; Idle (0) and any unlisted value fall to default and
    // draw nothing.
    switch (tool) {
        case 1: Move(ui, rect, colour); break;
        case 2: DashedRect(ui, rect, colour); break;
        case 3: DashedEllipse(ui, rect, colour); break;
        case 4: Lasso(ui, rect, colour); break;
        case 5: Polygon(ui, rect, colour); break;
        case 6: Brush(ui, rect, colour); break;
        case 7: Eraser(ui, rect, colour); break;
        case 8: Stamp(ui, rect, colour); break;
        case 9: Drop(ui, rect, colour); break;
        case 10: Bandage(ui, rect, colour); break;
        case 11: Wand(ui, rect, colour); break;
        case 12: Gradient(ui, rect, colour); break;
        case 13: Shape(ui, rect, colour); break;
        case 14:  // Text: the bar with its serifs, the stem, the foot
            Stroke(ui, rect, colour, {{4, 6}, {4, 3}, {16, 3}, {16, 6}});
            Stroke(ui, rect, colour, {{10, 3}, {10, 17}});
            Stroke(ui, rect, colour, {{7, 17}, {13, 17}});
            break;
        case 15:  // Crop: two interlocking corners
            Stroke(ui, rect, colour, {{5, 1}, {5, 15}, {19, 15}});
            Stroke(ui, rect, colour, {{1, 5}, {15, 5}, {15, 19}});
            break;
        case 16:  // Eyedropper: tube, collar, tip, and the open bulb
            Stroke(ui, rect, colour, {{3, 17}, {12, 8}});
            Stroke(ui, rect, colour, {{10, 6}, {14, 10}});
            Stroke(ui, rect, colour, {{13, 7}, {16, 4}, {17, 3}, {17, 3.5}});
            Stroke(ui, rect, colour, {{12, 5}, {15, 2}, {18, 5}, {15, 8}});
            break;
        case 17:  // Hand: palm side and four fingers
            Stroke(ui, rect, colour, {{6, 18}, {4, 11}, {5, 10}, {7, 13}});
            Stroke(ui, rect, colour, {{7, 13}, {7, 4}, {9, 4}, {9, 11}});
            Stroke(ui, rect, colour, {{9, 11}, {9, 2}, {11, 2}, {11, 11}});
            Stroke(ui, rect, colour, {{11, 11}, {11, 3}, {13, 3}, {13, 11}});
            Stroke(ui, rect, colour, {{13, 11}, {13, 5}, {15, 5}, {15, 13}, {13, 18}, {6, 18}});
            break;
        case 18:  // Zoom: the lens as 16 chords, then the handle
            // Sixteen chords of 22.5 degrees close the lens, because the last chord ends at 360
            // degrees, back at the first point.
            for (int32_t i = 0; i < 16; ++i) {
                const GridPoint a = OnEllipse(8, 8, 6, 6, i * 22.5), b = OnEllipse(8, 8, 6, 6, (i + 1) * 22.5);
                Stroke(ui, rect, colour, {a, b});
            }
            Stroke(ui, rect, colour, {{12.5, 12.5}, {18, 18}});
            break;
        default: break;
    }
}

void Icons::Move(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour,
           {{10, 2}, {7, 5}, {9, 5}, {9, 9}, {5, 9}, {5, 7}, {2, 10}, {5, 13}, {5, 11}, {9, 11}, {9, 15}, {7, 15},
            {10, 18}, {13, 15}, {11, 15}, {11, 11}, {15, 11}, {15, 13}, {18, 10}, {15, 7}, {15, 9}, {11, 9}, {11, 5},
            {13, 5}, {10, 2}});
}

void Icons::DashedRect(Ui& ui, const Rect& rect, const Colour& colour) {
    // Each x sets a horizontal dash on the top (y 4) and bottom (y 16) edges, and gives the
    // y-range of a vertical dash on the left (x 3) and right (x 17) edges. For example, x = 3
    // gives the vertical dash from y 4 to 6.
    for (const double x : {3.0, 7.0, 11.0, 15.0}) {
        Stroke(ui, rect, colour, {{x, 4}, {x + 2, 4}});
        Stroke(ui, rect, colour, {{x, 16}, {x + 2, 16}});
        Stroke(ui, rect, colour, {{3, x + 1}, {3, x + 3}});
        Stroke(ui, rect, colour, {{17, x + 1}, {17, x + 3}});
    }
}

void Icons::DashedEllipse(Ui& ui, const Rect& rect, const Colour& colour) {
    // k runs 0, 2, ..., 10, so six dashes of 30 degrees alternate with six 30-degree gaps around
    // the ellipse.
    for (int32_t k = 0; k <= 10; k += 2)
        Stroke(ui, rect, colour, {OnEllipse(10, 10, 7, 6, k * 30), OnEllipse(10, 10, 7, 6, (k + 1) * 30)});
}

void Icons::Lasso(Ui& ui, const Rect& rect, const Colour& colour) {
    std::vector<GridPoint> loop;
    // Sixteen points at 22.5-degree steps; the first point is pushed again after them to close the
    // loop.
    for (int32_t i = 0; i < 16; ++i) loop.push_back(OnEllipse(10, 8, 7, 4.5, i * 22.5));
    loop.push_back(loop.front());
    StrokeSpan(ui, rect, colour, loop.data(), loop.size());
    Stroke(ui, rect, colour, {{5, 11}, {6, 15}, {4, 18}});
}

void Icons::Polygon(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{4, 6}, {12, 3}, {17, 9}, {13, 16}, {5, 14}, {4, 6}});
}

void Icons::Brush(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{17, 3}, {9, 11}});
    Stroke(ui, rect, colour, {{9, 11}, {6, 12}, {4, 16}, {3, 18}, {6, 17}, {9, 15}, {10, 12}, {9, 11}});
}

void Icons::Eraser(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{3, 13}, {11, 5}, {17, 11}, {11, 17}, {7, 17}, {3, 13}});
    Stroke(ui, rect, colour, {{7, 9}, {13, 15}});
    Stroke(ui, rect, colour, {{8, 18}, {17, 18}});
}

void Icons::Stamp(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{8, 3}, {12, 3}, {12, 9}, {8, 9}, {8, 3}});
    Stroke(ui, rect, colour, {{4, 12}, {16, 12}, {16, 14}, {4, 14}, {4, 12}});
    Stroke(ui, rect, colour, {{9, 9}, {9, 12}});
    Stroke(ui, rect, colour, {{11, 9}, {11, 12}});
    Stroke(ui, rect, colour, {{4, 17}, {16, 17}});
}

void Icons::Drop(Ui& ui, const Rect& rect, const Colour& colour) {
    // From the tip round the bulb (from -27 degrees through the bottom to 207) and back to the tip.
    std::vector<GridPoint> outline{{10, 3}};
    for (int32_t i = 0; i <= 12; ++i) {
        // Theta runs from -0.15π to 1.15π in twelve steps. At i = 6 it is 0.5π, the bulb's bottom
        // point (10, 17.5).
        const double theta = (1.3 * i / 12 - 0.15) * std::numbers::pi;
        outline.emplace_back(10 + 5 * std::cos(theta), 12.5 + 5 * std::sin(theta));
    }
    // Returning to (10, 3) draws the bulb's second side up to the tip.
    outline.emplace_back(10, 3);
    StrokeSpan(ui, rect, colour, outline.data(), outline.size());
}

void Icons::Bandage(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{2.5, 13}, {13, 2.5}, {17.5, 7}, {7, 17.5}, {2.5, 13}});
    Stroke(ui, rect, colour, {{8, 8}, {12, 12}});
    Stroke(ui, rect, colour, {{12, 8}, {8, 12}});
}

void Icons::Wand(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{3, 17}, {13, 7}});
    Stroke(ui, rect, colour, {{15, 2}, {15, 6}});
    Stroke(ui, rect, colour, {{13, 4}, {17, 4}});
    Stroke(ui, rect, colour, {{17.5, 9}, {17.5, 11}});
    Stroke(ui, rect, colour, {{9, 2.5}, {9, 4.5}});
}

void Icons::Gradient(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{3, 4}, {17, 4}, {17, 16}, {3, 16}, {3, 4}});
    for (int32_t i = 0; i < 5; ++i) {
        // The five bars fade from full alpha down to 0.2 of the caller's alpha, at x = 5, 7.6,
        // 10.2, 12.8 and 15.4.
        const float factor = 1.0f - static_cast<float>(i) / 5.0f;
        const double x = 5 + 2.6 * i;
        // WithAlpha scales the colour's own alpha, so a dimmed caller colour stays proportionally
        // dimmed.
        Stroke(ui, rect, colour.WithAlpha(colour.A * factor), {{x, 6}, {x, 14}});
    }
}

void Icons::Shape(Ui& ui, const Rect& rect, const Colour& colour) {
    FilledRect(ui, rect, colour, 3, 6, 12, 15);
    // The outlined circle overlaps the square's top-right corner.
    Circle(ui, rect, colour, 13, 8, 4.5, 4.5, false, 1.5);
}

void Icons::Plus(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{4, 4}, {13, 4}, {13, 16}, {4, 16}, {4, 4}});
    Stroke(ui, rect, colour, {{15, 5}, {15, 11}});
    Stroke(ui, rect, colour, {{12, 8}, {18, 8}});
}

void Icons::Folder(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{3, 6}, {8, 6}, {9.5, 8}, {17, 8}, {17, 16}, {3, 16}, {3, 6}});
}

void Icons::Mask(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{3, 4}, {17, 4}, {17, 16}, {3, 16}, {3, 4}});
    // The filled dot radius is 3.8; the width argument is 0 because a fill ignores it.
    Circle(ui, rect, colour, 10, 10, 3.8, 3.8, true, 0);
}

void Icons::Adjustment(Ui& ui, const Rect& rect, const Colour& colour) {
    Circle(ui, rect, colour, 10, 10, 6.5, 6.5, false, 1.5);
    // The circle spans x 3.5 to 16.5. The filled box covers x 10 to 16.5, so the right half of the
    // disc is solid and the left half stays an outline.
    FilledRect(ui, rect, colour, 10, 3.5, 16.5, 16.5);
}

void Icons::Bin(Ui& ui, const Rect& rect, const Colour& colour) {
    Stroke(ui, rect, colour, {{4, 5}, {16, 5}});
    Stroke(ui, rect, colour, {{8, 5}, {8, 3}, {12, 3}, {12, 5}});
    Stroke(ui, rect, colour, {{5.5, 5}, {6.5, 17}, {13.5, 17}, {14.5, 5}});
}

void Icons::Chain(Ui& ui, const Rect& rect, const Colour& colour) { Stroke(ui, rect, colour, {{7, 4}, {7, 16}, {13, 16}}); }

void Icons::Swap(Ui& ui, const Rect& rect, const Colour& colour) {
    // One L-shaped polyline, with an arrowhead at each free end drawn by the next two strokes.
    Stroke(ui, rect, colour, {{5, 15}, {5, 5}, {15, 5}});
    Stroke(ui, rect, colour, {{3, 7}, {5, 5}, {7, 7}});
    Stroke(ui, rect, colour, {{13, 3}, {15, 5}, {13, 7}});
}

void Icons::Eye(Ui& ui, const Rect& rect, const Colour& colour, bool visible) {
    // The outline is a 7 by 4 ellipse; only the pupil or the slash depends on `visible`.
    Circle(ui, rect, colour, 10, 10, 7, 4, false, 1.3);
    if (visible)
        Circle(ui, rect, colour, 10, 10, 2.2, 2.2, true, 0);
    else
        Stroke(ui, rect, colour, {{3, 16}, {17, 4}});
}

void Icons::Disclosure(Ui& ui, const Rect& rect, const Colour& colour, bool expanded) {
    // When expanded the chevron points down; when collapsed it points right. Both fit in the same
    // 8 by 4 span.
    if (expanded)
        Stroke(ui, rect, colour, {{6, 8}, {10, 12}, {14, 8}});
    else
        Stroke(ui, rect, colour, {{8, 6}, {12, 10}, {8, 14}});
}

}  // namespace ormolite::shell
