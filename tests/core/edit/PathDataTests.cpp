// Outline text read into polygons: the grammar as a table of texts and what they give (figures or the
// exact refusal), then the flattening rules of curves and arcs.
#include "core/edit/PathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/base/Errors.h"

namespace ormolite {
namespace {

struct Expected {
    std::vector<Point> Points;
    bool Closed;
};

std::string RefusalOf(std::string_view text) {
    try {
        PathData::Parse(text);
    } catch (const FormatError& error) {
        return error.Message();
    }
    return "(no refusal)";
}

std::string Printed(const std::vector<PathData::Figure>& figures) {
    std::string out;
    for (const PathData::Figure& f : figures) {
        out += f.Closed ? "closed:" : "open:";
        for (const Point& p : *f.Points) out += " (" + FormatDouble(p.X) + ", " + FormatDouble(p.Y) + ")";
        out += "\n";
    }
    return out;
}

std::string Printed(const std::vector<Expected>& figures) {
    std::string out;
    for (const Expected& f : figures) {
        out += f.Closed ? "closed:" : "open:";
        for (const Point& p : f.Points) out += " (" + FormatDouble(p.X) + ", " + FormatDouble(p.Y) + ")";
        out += "\n";
    }
    return out;
}

TEST(PathDataTest, StraightCommandsGiveTheirFigures) {
    const struct {
        const char* Text;
        std::vector<Expected> Figures;
    } cases[] = {
        {"", {}},
        {" ,, \t\n, ", {}},
        {"M10,10 L20,10 20,20 Z", {{{{10, 10}, {20, 10}, {20, 20}}, true}}},
        // After z the current point is the subpath's start, so the next m is relative to (10, 10).
        {"m 10 10 20 0 0 20 z m 5 5 1 0", {{{{10, 10}, {30, 10}, {30, 30}}, true}, {{{15, 15}, {16, 15}}, false}}},
        {"L 10 10", {{{{0, 0}, {10, 10}}, false}}},
        {"M 0 0 1e2 5", {{{{0, 0}, {100, 5}}, false}}},
        {"M1 2", {{{{1, 2}}, false}}},  // a lone M is a figure of one point
        {"M 1 1 H 5 h 2 V 4 v -1", {{{{1, 1}, {5, 1}, {7, 1}, {7, 4}, {7, 3}}, false}}},
        // Numbers end where a character that cannot continue them begins.
        {"M10-5L.5.5", {{{{10, -5}, {0.5, 0.5}}, false}}},
        {"M0.5.5 1.2.3", {{{{0.5, 0.5}, {1.2, 0.3}}, false}}},
        {"M +1 -.5e1 L 5. 1E+1", {{{{1, -5}, {5, 10}}, false}}},
        // Drawing after Z carries on from the closed subpath's start in a new figure.
        {"M 1 1 L 2 1 Z L 3 3", {{{{1, 1}, {2, 1}}, true}, {{{1, 1}, {3, 3}}, false}}},
        {"M 0 0 L 1 0 M 5 5 Z", {{{{0, 0}, {1, 0}}, false}, {{{5, 5}}, true}}},
        {"M\u00a00\u30000\u2003L1 1", {{{{0, 0}, {1, 1}}, false}}},  // Unicode white space
    };
    for (const auto& c : cases) EXPECT_EQ(Printed(PathData::Parse(c.Text)), Printed(c.Figures)) << c.Text;
}

TEST(PathDataTest, MalformedTextIsRefusedWithItsSentence) {
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"5 5", "Path data starts with a command, such as M."},
        {"M 0 0 Z 5 5", "Numbers after Z need a command of their own."},
        {"M 0 0 z,1", "Numbers after Z need a command of their own."},
        {"M 0 0 X 5 5", "'X' is not a path command (M L H V C S Q T A Z)."},
        {"m 0 0 b", "'b' is not a path command (M L H V C S Q T A Z)."},
        // Cut short at the end: the index is the text's end and nothing is quoted.
        {"M 0 0 L 10", "Path data has something that is not a number at character 10: \"\"."},
        {"M 0 0 1e 5", "Path data has something that is not a number at character 7: \"e 5\"."},
        {"M 0 0 L - 5", "Path data has something that is not a number at character 8: \"- 5\"."},
        {"M 0 0 L . 5", "Path data has something that is not a number at character 8: \". 5\"."},
        // At most 12 characters are quoted.
        {"M 0 0 L x123456789abcdefg", "Path data has something that is not a number at character 8: \"x123456789ab\"."},
        // Positions count UTF-16 code units: the Hangul syllable is one, the emoji two.
        {"M 0 0 L 한😀 5", "Path data has something that is not a number at character 8: \"한😀 5\"."},
        {"M 😀 0", "Path data has something that is not a number at character 2: \"😀 0\"."},
        {"M 0 0 A 5 5 0 2 1 5 5", "An arc's two flags are 0 or 1."},
        {"M 0 0 A 5 5 0 1", "An arc's two flags are 0 or 1."},
        {"M 0 0 C 1 1 2 2", "Path data has something that is not a number at character 15: \"\"."},
    };
    for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.Text), c.Message) << c.Text;
}

TEST(PathDataTest, ArcFlagsNeedNoSeparators) {
    // "115" is the flags 1 and 1 followed by the x of the end point.
    const auto figures = PathData::Parse("M 0 0 A 5 5 0 115 5");
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].Points->back(), (Point{5, 5}));
    const auto spaced = PathData::Parse("M 0 0 A 5 5 0 1 1 5 5");
    EXPECT_EQ(Printed(figures), Printed(spaced));
}

TEST(PathDataTest, CurvesAreFlattenedIntoPiecesOfAboutThreePixels) {
    const struct {
        const char* Text;
        size_t Points;  // including the start point
        Point Last;
    } cases[] = {
        {"M 0 0 C 0 0 0 0 0 0", 3, {0, 0}},            // a cubic of length 0 still adds 2 points
        {"M 0 0 C 0 3000 0 3000 0 3000", 257, {0, 3000}},  // 3,000 pixels of control polygon: 256 points
        {"M 0 0 C 0 30 30 30 30 0", 31, {30, 0}},      // 90 / 3 = 30 pieces
        {"M 0 0 A 0 10 0 0 1 100 0", 2, {100, 0}},      // a zero radius is a straight line
        {"M 0 0 A 50 50 0 0 1 100 0", 54, {100, 0}},    // ceil(50 pi / 3) = 53 points
        {"M 0 0 A 1 1 0 0 1 1 0", 5, {1, 0}},           // at least 4 pieces
        {"M 0 0 A 5 5 0 0 1 0 0", 2, {0, 0}},           // equal ends: the end point alone
        {"M 0 0 Q 30 30 60 0", 0, {60, 0}},
    };
    for (const auto& c : cases) {
        const auto figures = PathData::Parse(c.Text);
        ASSERT_EQ(figures.size(), 1u) << c.Text;
        if (c.Points) { EXPECT_EQ(figures[0].Points->size(), c.Points) << c.Text; }
        EXPECT_EQ(figures[0].Points->back(), c.Last) << c.Text;
    }
}

TEST(PathDataTest, ArcsFollowTheEndpointToCentreConversion) {
    // The half circle from (0, 0) to (100, 0): sweep 1 runs through growing angles, which with y
    // downwards passes over the top (50, -50).
    const auto half = PathData::Parse("M 0 0 A 50 50 0 0 1 100 0");
    double lowest = 0;
    for (const Point& p : *half[0].Points) {
        EXPECT_NEAR(std::hypot(p.X - 50, p.Y), 50, 1e-9);
        lowest = std::min(lowest, p.Y);
    }
    EXPECT_NEAR(lowest, -50, 0.1);

    // Radii too small for the ends are scaled up until the arc just reaches them: a half circle again.
    const auto small = PathData::Parse("M 0 0 A 10 10 0 0 1 100 0");
    for (const Point& p : *small[0].Points) EXPECT_NEAR(std::hypot(p.X - 50, p.Y), 50, 1e-9);

    // The large-arc flag picks the longer way round: three quarters of a circle about (10, 10) rather
    // than a quarter about (0, 0).
    const auto large = PathData::Parse("M 10 0 A 10 10 0 1 1 0 10");
    const auto minor = PathData::Parse("M 10 0 A 10 10 0 0 1 0 10");
    EXPECT_GT(large[0].Points->size(), minor[0].Points->size());
    for (const Point& p : *large[0].Points) EXPECT_NEAR(std::hypot(p.X - 10, p.Y - 10), 10, 1e-9);
    for (const Point& p : *minor[0].Points) EXPECT_NEAR(std::hypot(p.X, p.Y), 10, 1e-9);

    // A rotated ellipse drawn between two of its own points (centre (20, 30), radii 40 and 20, turned
    // 30 degrees, from its angle 0 to its angle 100): every point lies on that ellipse.
    const double phi = 30 * std::numbers::pi / 180, c = std::cos(phi), s = std::sin(phi);
    auto on = [&](double angle) {
        const double x = 40 * std::cos(angle), y = 20 * std::sin(angle);
        return Point{20 + c * x - s * y, 30 + s * x + c * y};
    };
    const Point from = on(0), to = on(100 * std::numbers::pi / 180);
    const std::string text = "M " + FormatDouble(from.X) + " " + FormatDouble(from.Y) + " A 40 20 30 0 1 " +
                             FormatDouble(to.X) + " " + FormatDouble(to.Y);
    const auto rotated = PathData::Parse(text);
    ASSERT_GT(rotated[0].Points->size(), 4u);
    for (const Point& p : *rotated[0].Points) {
        const double x = c * (p.X - 20) + s * (p.Y - 30), y = -s * (p.X - 20) + c * (p.Y - 30);
        EXPECT_NEAR(x * x / 1600 + y * y / 400, 1, 1e-9) << p.X << ", " << p.Y;
    }
}

TEST(PathDataTest, SmoothCommandsReflectTheLastControlPoint) {
    // S after C mirrors the second control point: the same as writing the mirrored control out.
    EXPECT_EQ(Printed(PathData::Parse("M 0 0 C 10 20 30 20 40 0 S 70 -20 80 0")),
              Printed(PathData::Parse("M 0 0 C 10 20 30 20 40 0 C 50 -20 70 -20 80 0")));
    // S without a cubic before it takes the current point as its first control.
    EXPECT_EQ(Printed(PathData::Parse("M 0 0 L 10 0 S 20 20 30 0")),
              Printed(PathData::Parse("M 0 0 L 10 0 C 10 0 20 20 30 0")));
    // T after Q mirrors the control; relative forms read from the current point at the segment's start.
    EXPECT_EQ(Printed(PathData::Parse("M 0 0 Q 15 30 30 0 T 60 0")),
              Printed(PathData::Parse("M 0 0 Q 15 30 30 0 Q 45 -30 60 0")));
    EXPECT_EQ(Printed(PathData::Parse("M 0 0 q 15 30 30 0 t 30 0")),
              Printed(PathData::Parse("M 0 0 Q 15 30 30 0 Q 45 -30 60 0")));
    EXPECT_EQ(Printed(PathData::Parse("m 5 5 c 10 20 30 20 40 0 s 30 -20 40 0")),
              Printed(PathData::Parse("M 5 5 C 15 25 35 25 45 5 S 75 -15 85 5")));
    // Q is drawn as the cubic with controls two thirds of the way to its control.
    EXPECT_EQ(Printed(PathData::Parse("M 0 0 Q 30 30 60 0")),
              Printed(PathData::Parse("M 0 0 C 20 20 40 20 60 0")));
    // T after something else uses the current point: a straight piece made of cubic points.
    const auto straight = PathData::Parse("M 0 0 L 10 0 T 40 0");
    for (const Point& p : *straight[0].Points) EXPECT_EQ(p.Y, 0);
}

TEST(PathDataTest, NumbersPastTheRangeOfADoubleReadAsInfinity) {
    const auto figures = PathData::Parse("M 1e400 -1e400 L 1e-400 0");
    EXPECT_TRUE(std::isinf((*figures[0].Points)[0].X));
    EXPECT_LT((*figures[0].Points)[0].Y, 0);
    EXPECT_EQ((*figures[0].Points)[1].X, 0);
    // A curve with infinite coordinates still ends; its pieces are bounded.
    EXPECT_LE(PathData::Parse("M 0 0 C 1e308 1e308 -1e308 -1e308 1e308 0")[0].Points->size(), 257u);
}

TEST(PathDataTest, FiguresPrintAndCompareAsRecords) {
    const auto points = std::make_shared<const std::vector<Point>>(std::vector<Point>{{1, 2}});
    const PathData::Figure a{points, true};
    EXPECT_EQ(a.ToString(), "Figure { Points = Point[], Closed = True }");
    EXPECT_EQ(a, (PathData::Figure{points, true}));
    EXPECT_NE(a, (PathData::Figure{points, false}));
    // Lists compare by identity.
    EXPECT_NE(a, (PathData::Figure{std::make_shared<const std::vector<Point>>(*points), true}));
}

}  // namespace
}  // namespace ormolite
