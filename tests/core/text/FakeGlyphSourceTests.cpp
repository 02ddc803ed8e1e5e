#include "tests/FakeGlyphSource.h"

#include <gtest/gtest.h>

#include "core/text/OutlineRaster.h"

namespace ormolite {
namespace {

// The fake keeps the promises every glyph source makes, so tests of the text engine can rely on it.
TEST(FakeGlyphSource, KeepsTheGlyphSourcePromises) {
    testing::FakeGlyphSource fonts;
    fonts.Missing = {'#'};
    const TextFace face{"Anything", 400, false};
    EXPECT_EQ(fonts.Metrics(face), (FontMetricsEm{0.9, 0.25, 0}));
    EXPECT_EQ(fonts.Glyph(face, '#'), GlyphShape::Missing());
    EXPECT_EQ(fonts.Glyph(face, 0xF0001), GlyphShape::Missing());
    EXPECT_EQ(fonts.Glyph(face, 'x'), fonts.Glyph(face, 'y')) << "equal answers share the figure list";
    EXPECT_TRUE(fonts.Glyph(face, ' ').Figures->empty());
    EXPECT_EQ(fonts.Kerning(face, 'A', 'V'), -0.1);
    EXPECT_EQ(fonts.Kerning(face, 'V', 'A'), 0);
    fonts.Pairs[{'A', '#'}] = -1;
    EXPECT_EQ(fonts.Kerning(face, 'A', '#'), 0) << "a missing glyph is never kerned";
    EXPECT_EQ(fonts.GlyphCalls, 5);
}

TEST(FakeGlyphSource, HoledGlyphsRasteriseWithTheirHole) {
    testing::FakeGlyphSource fonts;
    GlyphShape o = fonts.Glyph({"Any", 400, false}, 0x3147);
    ASSERT_EQ(o.Figures->size(), 2u);
    // At 100 px: the box spans x 5..45 and y -70..0, the hole x 15..35 and y -55..-15.
    std::vector<std::vector<Point>> loops;
    for (const GlyphFigure& f : *o.Figures) {
        std::vector<Point> loop{{f.Start.X * 100, f.Start.Y * 100 + 70}};
        for (const GlyphSegment& s : *f.Segments) loop.push_back({s.End.X * 100, s.End.Y * 100 + 70});
        loops.push_back(loop);
    }
    auto mask = OutlineRaster::Coverage(loops, {0, 0, 50, 70}, 16);
    EXPECT_EQ(mask[35 * 50 + 25], 0);
    EXPECT_EQ(mask[35 * 50 + 10], 255);
    EXPECT_EQ(mask[5 * 50 + 25], 255);
}

}  // namespace
}  // namespace ormolite
