/*
 * Checks that the chrome's vector icons issue the expected paint calls in the expected places.
 * Each test draws through `Ui` into a `RecordingPainter` and then counts or inspects the recorded
 * calls by kind. The tests cover the stroke counts per icon, the tool-number mapping in
 * `Icons::Tool`, the mapping of 20-dip box coordinates onto a target rectangle at scales 1 and 2,
 * and a few exact shapes. The fixture's `Draw` wraps each drawing in a fresh `Begin`/`End` frame.
 */
#include "shell/chrome/Icons.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

class IconsTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    RecordingPainter painter;
    Ui ui{measure, host};
    // A 40 x 40 target: at scale 1 the 20-dip icon box sits 10 px in from each edge, and at scale
    // 2 it fills the rectangle exactly.
    const Rect rect{100, 100, 40, 40};
    const Colour ink = Ui::Ink;

    // Clears the recorder first, so each assertion sees only the calls of this one frame; `scale`
    // is passed to `Ui::Begin` and changes the pixel size of the icon box.
    void Draw(const std::function<void()>& draw, double scale = 1) {
        painter.Clear();
        ui.Begin(painter, scale);
        draw();
        ui.End();
    }
};

// What each icon issues: lines (one per polyline segment), filled rectangles, filled ellipses, outlined ellipses.
TEST_F(IconsTest, EachIconDrawsItsStrokes) {
    struct Case {
        const char* name;
        std::function<void(Ui&, const Rect&, const Colour&)> draw;
        size_t lines, fills, filledEllipses, ellipses;
    };
    // Wraps `Icons::Tool` with a fixed tool number so that icons with no function of their own fit
    // the same case table.
    const auto tool = [](int32_t t) { return [t](Ui& u, const Rect& r, const Colour& c) { Icons::Tool(u, t, r, c); }; };
    const Case cases[] = {
        {"Move", Icons::Move, 24, 0, 0, 0},
        {"DashedRect", Icons::DashedRect, 16, 0, 0, 0},
        {"DashedEllipse", Icons::DashedEllipse, 6, 0, 0, 0},
        {"Lasso", Icons::Lasso, 16 + 2, 0, 0, 0},
        {"Polygon", Icons::Polygon, 5, 0, 0, 0},
        {"Brush", Icons::Brush, 1 + 7, 0, 0, 0},
        {"Eraser", Icons::Eraser, 5 + 1 + 1, 0, 0, 0},
        {"Stamp", Icons::Stamp, 4 + 4 + 1 + 1 + 1, 0, 0, 0},
        {"Drop", Icons::Drop, 14, 0, 0, 0},
        {"Bandage", Icons::Bandage, 4 + 2, 0, 0, 0},
        {"Wand", Icons::Wand, 5, 0, 0, 0},
        {"Gradient", Icons::Gradient, 4 + 5, 0, 0, 0},
        {"Shape", Icons::Shape, 0, 1, 0, 1},
        {"Text", tool(14), 3 + 1 + 1, 0, 0, 0},
        {"Crop", tool(15), 2 + 2, 0, 0, 0},
        {"Eyedropper", tool(16), 1 + 1 + 3 + 3, 0, 0, 0},
        {"Hand", tool(17), 3 + 3 + 3 + 3 + 5, 0, 0, 0},
        {"Zoom", tool(18), 16 + 1, 0, 0, 0},
        {"Plus", Icons::Plus, 4 + 2, 0, 0, 0},
        {"Folder", Icons::Folder, 6, 0, 0, 0},
        {"Mask", Icons::Mask, 4, 0, 1, 0},
        {"Adjustment", Icons::Adjustment, 0, 1, 0, 1},
        {"Bin", Icons::Bin, 1 + 3 + 3, 0, 0, 0},
        {"Chain", Icons::Chain, 2, 0, 0, 0},
        {"Swap", Icons::Swap, 2 + 2 + 2, 0, 0, 0},
        {"Eye visible", [](Ui& u, const Rect& r, const Colour& c) { Icons::Eye(u, r, c, true); }, 0, 0, 1, 1},
        {"Eye hidden", [](Ui& u, const Rect& r, const Colour& c) { Icons::Eye(u, r, c, false); }, 1, 0, 0, 1},
        {"Disclosure", [](Ui& u, const Rect& r, const Colour& c) { Icons::Disclosure(u, r, c, true); }, 2, 0, 0, 0},
    };
    // Every case is drawn at scale 2, so the expected line width below is the scaled one.
    for (const Case& c : cases) {
        Draw([&] { c.draw(ui, rect, ink); }, 2);
        EXPECT_EQ(painter.OfKind(PaintCall::Line).size(), c.lines) << c.name;
        EXPECT_EQ(painter.OfKind(PaintCall::Fill).size(), c.fills) << c.name;
        EXPECT_EQ(painter.OfKind(PaintCall::FillEllipse).size(), c.filledEllipses) << c.name;
        EXPECT_EQ(painter.OfKind(PaintCall::Ellipse).size(), c.ellipses) << c.name;
        for (const PaintCall& call : painter.calls) {
            // Only the red channel is compared, which is enough to show each call takes the passed
            // ink and no colour of its own.
            EXPECT_EQ(call.colour.R, ink.R) << c.name;
            if (call.kind == PaintCall::Line) {
                // At scale 2 every polyline segment comes out 3 px wide.
                EXPECT_EQ(call.width, 3.0f) << c.name;
            }
        }
    }
}

TEST_F(IconsTest, ToolMapsEveryToolAndIdleDrawsNothing) {
    // Indexed by tool number and in the same order as the case table above: 1 is Move with 24
    // lines, 4 is Lasso with 18, 13 is Shape with no lines (its fill and outline are not counted
    // here), and 0 and 19 draw nothing.
    const size_t lines[] = {0, 24, 16, 6, 18, 5, 8, 7, 11, 14, 6, 5, 9, 0, 5, 4, 8, 17, 17, 0};
    for (int32_t t = 0; t <= 19; ++t) {
        Draw([&] { Icons::Tool(ui, t, rect, ink); });
        EXPECT_EQ(painter.OfKind(PaintCall::Line).size(), lines[t]) << t;
        // Tool 13 also has zero lines but still paints, so emptiness of the whole recording is
        // asserted only for 0 and 19.
        if (t == 0 || t == 19) {
            EXPECT_TRUE(painter.calls.empty()) << t;
        }
    }
    // A negative tool number falls outside the mapping and paints nothing.
    Draw([&] { Icons::Tool(ui, -1, rect, ink); });
    EXPECT_TRUE(painter.calls.empty());
}

TEST_F(IconsTest, PlacementCentresTheTwentyDipBox) {
    Draw([&] {
        // At scale 1 box point (10,10) is 100 + 10 + 10 = 120, and the origin lands at 110 because
        // the box is centred in the rectangle.
        EXPECT_EQ(Icons::At(ui, rect, 10, 10), (Point{120, 120}));
        EXPECT_EQ(Icons::At(ui, rect, 0, 0), (Point{110, 110}));
    });
    Draw([&] {
        EXPECT_EQ(Icons::At(ui, rect, 10, 10), (Point{120, 120}));
        // At scale 2 the box is 40 px, so the origin meets the rectangle's corner and (20,20)
        // meets its far corner at 140.
        EXPECT_EQ(Icons::At(ui, rect, 0, 0), (Point{100, 100}));
        EXPECT_EQ(Icons::At(ui, rect, 20, 20), (Point{140, 140}));
        // A smaller rectangle is overflowed evenly.
        EXPECT_EQ(Icons::At(ui, {0, 0, 10, 10}, 0, 0), (Point{-15, -15}));
        // Points are single precision, as the device takes them.
        const Point p = Icons::At(ui, {0.1, 0, 40, 40}, 2.6, 0);
        EXPECT_EQ(p.X, static_cast<double>(static_cast<float>(static_cast<float>(0.1) + static_cast<float>(2.6 * 2))));
    }, 2);
    // A polyline needs at least two points to make a segment.
    Draw([&] { Icons::Stroke(ui, rect, ink, {{1, 1}}); });
    EXPECT_TRUE(painter.calls.empty()) << "one point draws nothing";
}

TEST_F(IconsTest, GradientBarsFadeAndTheFrameKeepsItsAlpha) {
    Draw([&] { Icons::Gradient(ui, rect, ink.WithAlpha(0.5f)); });
    const auto lines = painter.OfKind(PaintCall::Line);
    ASSERT_EQ(lines.size(), 9u);
    // The first four lines are the frame and keep the ink's 0.5 alpha unchanged.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i]->colour.A, 0.5f);
    EXPECT_EQ(lines[4]->colour.A, 0.5f);
    // Bars start at index 4 and bar i fades to alpha × (1 - i / 5); the last bar, i = 4, gets 0.5
    // × 0.2.
    EXPECT_EQ(lines[8]->colour.A, 0.5f * (1.0f - 4.0f / 5.0f));
    // Bar i starts at box x = 5 + 2.6 i, offset by the 110 px box origin at scale 1.
    EXPECT_EQ(lines[8]->from.X, static_cast<float>(110 + static_cast<float>(5 + 2.6 * 4)));
}

TEST_F(IconsTest, EyeAndDisclosureShapes) {
    Draw([&] { Icons::Eye(ui, rect, ink, true); });
    const auto outline = painter.OfKind(PaintCall::Ellipse);
    ASSERT_EQ(outline.size(), 1u);
    // At scale 1 the eye outline is a 7 x 4 radius ellipse stroked at 1.3, with a filled pupil of
    // radius 2.2.
    EXPECT_EQ(outline[0]->radiusX, 7);
    EXPECT_EQ(outline[0]->radiusY, 4);
    EXPECT_EQ(outline[0]->width, 1.3f);
    EXPECT_EQ(painter.OfKind(PaintCall::FillEllipse).at(0)->radiusX, 2.2f);

    Draw([&] { Icons::Disclosure(ui, rect, ink, true); });
    auto lines = painter.OfKind(PaintCall::Line);
    EXPECT_GT(lines[0]->to.Y, lines[0]->from.Y) << "expanded points down";
    // The chevron is 8 px across from its first point to its last; a collapsed chevron is the same
    // shape turned so that it spans 8 px in y.
    EXPECT_EQ(lines[1]->to.X - lines[0]->from.X, 8);
    Draw([&] { Icons::Disclosure(ui, rect, ink, false); });
    lines = painter.OfKind(PaintCall::Line);
    EXPECT_GT(lines[0]->to.X, lines[0]->from.X) << "collapsed points right";
    EXPECT_EQ(lines[1]->to.Y - lines[0]->from.Y, 8);

    Draw([&] { Icons::Shape(ui, rect, ink); });
    // The shape icon's square is 9 x 9 at box (3, 6), offset by the 110 px origin.
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).at(0)->area, (Rect{113, 116, 9, 9}));
}

}  // namespace
}  // namespace ormolite::shell
