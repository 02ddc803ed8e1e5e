#include "core/text/TextRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/base/Utf16.h"
#include "core/text/OutlineRaster.h"
#include "core/text/TextWarping.h"
#include "tests/core/text/ColourPaintingReference.h"
#include "tests/core/text/OutlineRasterReference.h"
#include "tests/FakeGlyphSource.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::FakeGlyphSource;
using testing::GetPixel;
using testing::LiveBufferCheck;

// The fake's glyphs at 72 px: advance 36, ink from pen + 3.6 to pen + 32.4, from baseline - 50.4 down
// to the baseline; a space advances 18. Ascent 64.8, descent 18.
constexpr double Ascent72 = 0.9 * 72;

Rect LoopBounds(const std::vector<Point>& loop) {
    return *TextRendering::Bounds(std::span<const std::vector<Point>>(&loop, 1));
}

// Left ink edges of every glyph's outer loop, in order (the fake's glyphs have one outer loop each,
// and holed ones an inner loop after it).
std::vector<double> Lefts(const TextOutline& outline) {
    std::vector<double> lefts;
    for (const auto& loop : *outline.Loops) lefts.push_back(LoopBounds(loop).X);
    return lefts;
}

TextRun RunAt(int32_t start, int32_t length) { return TextRun{}.WithStart(start).WithLength(length); }
TextRunList Runs(std::vector<TextRun> runs) { return std::make_shared<const std::vector<TextRun>>(std::move(runs)); }

// Writes one character as a figure of its own (in ems: from `start` along `segments`), made once, and every
// other character as the fake source does.
class OneFigureGlyphs : public FakeGlyphSource {
public:
    OneFigureGlyphs(int32_t codePoint, double advance, Point start, std::vector<GlyphSegment> segments)
        : codePoint_(codePoint), advance_(advance),
          figures_(std::make_shared<const std::vector<GlyphFigure>>(std::vector<GlyphFigure>{
              GlyphFigure{start, std::make_shared<const std::vector<GlyphSegment>>(std::move(segments))}})) {}
    GlyphShape Glyph(const TextFace& face, int32_t codePoint) override {
        if (codePoint != codePoint_) return FakeGlyphSource::Glyph(face, codePoint);
        return {advance_, figures_};
    }

private:
    int32_t codePoint_;
    double advance_;
    GlyphFigureList figures_;
};

// Remembers every code point asked for.
class RecordingGlyphs : public FakeGlyphSource {
public:
    std::vector<int32_t> Asked;
    GlyphShape Glyph(const TextFace& face, int32_t codePoint) override {
        Asked.push_back(codePoint);
        return FakeGlyphSource::Glyph(face, codePoint);
    }
};

TEST(TextRendering, EmptyTextIsOneEmptyLineAndAFiveBySixImage) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    TextOutline outline = TextRendering::Layout(LayerText{}, glyphs);
    EXPECT_TRUE(outline.Loops->empty());
    EXPECT_FALSE(outline.Colours);
    EXPECT_EQ(outline.Box, (Rect{0, 0, 1, Ascent72 + 0.25 * 72}));
    EXPECT_EQ(outline.Anchor, (Point{0, Ascent72}));

    RenderedText rendered = TextRendering::Render(LayerText{}, glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    ASSERT_EQ(pixels->Width(), 5);
    ASSERT_EQ(pixels->Height(), 6);
    EXPECT_DOUBLE_EQ(rendered.Anchor.X, 2);
    EXPECT_NEAR(rendered.Anchor.Y, 2.8, 1e-12);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(*pixels, x, y), (Rgba{0, 0, 0, 0}));
}

TEST(TextRendering, LineBreaksAndBaselines) {
    struct Case {
        std::string text;
        std::vector<double> baselines;  // of each glyph, in order
        double boxHeight;
    };
    const double second = Ascent72 + 1.2 * 72;  // 151.2
    const Case cases[] = {
        {"A\nB", {Ascent72, second}, second + 18},
        {"A\r\nB", {Ascent72, second}, second + 18},
        {"A\rB", {Ascent72, second}, second + 18},
        {"A\n\rB", {Ascent72, second + 1.2 * 72}, second + 1.2 * 72 + 18},
        {"A\r\n\r\nB", {Ascent72, second + 1.2 * 72}, second + 1.2 * 72 + 18},
        {"A", {Ascent72}, Ascent72 + 18},
        // A break at the end leaves an empty last line: 86.4 taller than the letter alone.
        {"A\n", {Ascent72}, Ascent72 + 18 + 86.4},
    };
    FakeGlyphSource glyphs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextOutline outline = TextRendering::Layout(LayerText{}.WithText(c.text), glyphs);
        ASSERT_EQ(outline.Loops->size(), c.baselines.size());
        for (size_t i = 0; i < c.baselines.size(); ++i)
            EXPECT_NEAR(LoopBounds((*outline.Loops)[i]).MaxY(), c.baselines[i], 1e-9);
        EXPECT_NEAR(outline.Box.Height, c.boxHeight, 1e-9);
        EXPECT_NEAR(outline.Anchor.Y, Ascent72, 1e-12);
    }
    TextOutline two = TextRendering::Layout(LayerText{}.WithText("A\nB"), glyphs);
    EXPECT_DOUBLE_EQ(LoopBounds((*two.Loops)[1]).MaxY(), 151.2);
}

TEST(TextRendering, LineMetricsComeFromTheLargestCharacter) {
    FakeGlyphSource glyphs;
    // The second line's characters 144 tall: its baseline moves by 1.2 x 144 and its descent is 36.
    LayerText big = LayerText{}.WithText("A\nBC").WithRuns(Runs({RunAt(2, 2).WithSize(144.0)}));
    TextOutline outline = TextRendering::Layout(big, glyphs);
    ASSERT_EQ(outline.Loops->size(), 3u);
    EXPECT_NEAR(LoopBounds((*outline.Loops)[1]).MaxY(), Ascent72 + 1.2 * 144, 1e-9);
    EXPECT_NEAR(outline.Box.Height, Ascent72 + 1.2 * 144 + 0.25 * 144, 1e-9);

    // One large character lowers the first baseline for the whole line.
    LayerText mixed = LayerText{}.WithText("AB").WithRuns(Runs({RunAt(1, 1).WithSize(144.0)}));
    outline = TextRendering::Layout(mixed, glyphs);
    EXPECT_NEAR(LoopBounds((*outline.Loops)[0]).MaxY(), 0.9 * 144, 1e-9);
    EXPECT_NEAR(LoopBounds((*outline.Loops)[1]).MaxY(), 0.9 * 144, 1e-9);
    EXPECT_NEAR(outline.Anchor.Y, 0.9 * 144, 1e-9);
    EXPECT_NEAR(outline.Box.Width, 36 + 72, 1e-9);

    // An empty line takes the size of the break that starts it.
    LayerText emptyBig = LayerText{}.WithText("A\n\nB").WithRuns(Runs({RunAt(2, 1).WithSize(144.0)}));
    outline = TextRendering::Layout(emptyBig, glyphs);
    EXPECT_NEAR(LoopBounds((*outline.Loops)[1]).MaxY(), Ascent72 + 1.2 * 144 + 1.2 * 72, 1e-9);
}

TEST(TextRendering, TrackingTabsAndTrailingSpaces) {
    RecordingGlyphs glyphs;
    const LayerText tracked = LayerText{}.WithTracking(100);  // 7.2 px at size 72

    TextOutline ab = TextRendering::Layout(tracked.WithText("AB"), glyphs);
    EXPECT_NEAR(Lefts(ab)[1], 36 + 7.2 + 3.6, 1e-9);
    EXPECT_NEAR(ab.Box.Width, 36 + 7.2 + 36, 1e-9);  // no tracking after the last character

    // A tab is asked for as a space and advances four spaces plus four trackings.
    glyphs.Asked.clear();
    TextOutline tab = TextRendering::Layout(tracked.WithText("\tA"), glyphs);
    EXPECT_NEAR(Lefts(tab)[0], 4 * (18 + 7.2) + 3.6, 1e-9);
    EXPECT_EQ(glyphs.Asked, (std::vector<int32_t>{' ', 'A'}));

    // Trailing spaces widen a line.
    TextOutline spaced = TextRendering::Layout(LayerText{}.WithText("A  "), glyphs);
    EXPECT_NEAR(spaced.Box.Width, 36 + 18 + 18, 1e-9);
    EXPECT_NEAR(TextRendering::Layout(LayerText{}.WithText("A  ").WithAlign(TextAlign::Right), glyphs).Anchor.X, 72,
                1e-9);

    // Characters past the Basic Multilingual Plane are one code point (a surrogate pair in UTF-16).
    glyphs.Asked.clear();
    TextOutline emoji = TextRendering::Layout(LayerText{}.WithText("\xF0\x9F\x98\x80" "A"), glyphs);
    EXPECT_EQ(glyphs.Asked, (std::vector<int32_t>{0x1F600, 'A'}));
    EXPECT_NEAR(Lefts(emoji)[1], 36 + 3.6, 1e-9);
}

TEST(TextRendering, KerningOnlyBetweenLikeStyles) {
    struct Case {
        const char* name;
        std::string text;
        TextRunList runs;
        double secondLeft;
    };
    const double kernedAV = 36 - 0.1 * 72 + 3.6;
    const Case cases[] = {
        {"same style", "AV", nullptr, kernedAV},
        {"another pair", "To", nullptr, 36 - 0.05 * 72 + 3.6},
        {"unlisted pair", "VA", nullptr, 36 + 3.6},
        {"colour differs", "AV", Runs({RunAt(1, 1).WithColour(1.0, 0.0, 0.0)}), kernedAV},
        {"size differs", "AV", Runs({RunAt(1, 1).WithSize(73.0)}), 36 + 0.05 * 73},
        {"font differs", "AV", Runs({RunAt(1, 1).WithFont("Other")}), 36 + 3.6},
        {"weight differs", "AV", Runs({RunAt(1, 1).WithWeight(700)}), 36 + 3.6},
        {"italic differs", "AV", Runs({RunAt(1, 1).WithItalic(true)}), 36 + 3.6},
        {"both in one larger run", "AV", Runs({RunAt(0, 2).WithSize(144.0)}), 72 - 0.1 * 144 + 7.2},
        {"space between", "A V", nullptr, 36 + 18 + 3.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGlyphSource glyphs;
        TextOutline outline = TextRendering::Layout(LayerText{}.WithText(c.text).WithRuns(c.runs), glyphs);
        ASSERT_GE(outline.Loops->size(), 2u);  // "o" adds its hole after its outer loop
        EXPECT_NEAR(Lefts(outline)[1], c.secondLeft, 1e-9);
    }
}

TEST(TextRendering, AlignmentShiftsLinesAndPlacesTheAnchor) {
    struct Case {
        TextAlign align;
        double shift, anchorX;
    };
    // At size 100 the first line "AA" is 100 wide; the second, at size 60, is 60 wide.
    const LayerText text =
        LayerText{}.WithText("AA\nAA").WithSize(100).WithRuns(Runs({RunAt(3, 2).WithSize(60.0)}));
    for (const Case& c : {Case{TextAlign::Left, 0, 0}, Case{TextAlign::Center, 20, 50}, Case{TextAlign::Right, 40, 100}}) {
        SCOPED_TRACE(ToString(c.align));
        FakeGlyphSource glyphs;
        TextOutline outline = TextRendering::Layout(text.WithAlign(c.align), glyphs);
        std::vector<double> lefts = Lefts(outline);
        ASSERT_EQ(lefts.size(), 4u);
        EXPECT_NEAR(lefts[0], 5, 1e-9);  // the widest line never moves
        EXPECT_NEAR(lefts[2], c.shift + 3, 1e-9);
        EXPECT_NEAR(outline.Anchor.X, c.anchorX, 1e-9);
        EXPECT_NEAR(outline.Anchor.Y, 90, 1e-9);
        EXPECT_NEAR(outline.Box.Width, 100, 1e-9);
    }
}

TEST(TextRendering, ColourRunsColourTheirLoops) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    const LayerText text =
        LayerText{}.WithText("AB CD").WithRuns(Runs({RunAt(3, 2).WithColour(1.0, 0.0, 0.0)}));
    TextOutline outline = TextRendering::Layout(text, glyphs);
    ASSERT_TRUE(outline.Colours);
    const Rgba black = Rgba::Black(), red{255, 0, 0, 255};
    EXPECT_EQ(*outline.Colours, (std::vector<Rgba>{black, black, red, red}));

    RenderedText rendered = TextRendering::Render(text, glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    // Ink starts at x = 3.6, so the image starts at x = 1; glyph middles at pen + 18, 30 px above the baseline.
    const int row = int(Ascent72 - 30) - 12;
    EXPECT_EQ(GetPixel(*pixels, 18 - 1, row), black);                       // A
    EXPECT_EQ(GetPixel(*pixels, 108 - 1, row), red);     // C: pen at 36 + 36 + 18
    EXPECT_EQ(GetPixel(*pixels, 80 - 1, row), (Rgba{}));  // between B and C

    // Runs that change only the font give no colours.
    TextOutline fontOnly =
        TextRendering::Layout(text.WithRuns(Runs({RunAt(3, 2).WithFont("Other")})), glyphs);
    EXPECT_FALSE(fontOnly.Colours);
}

TEST(TextRendering, RenderPlacesTheInkWithAMargin) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    const LayerText text = LayerText{}.WithText("A").WithRed(1);
    RenderedText rendered = TextRendering::Render(text, glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    // Ink (3.6, 14.4) to (32.4, 64.8): left 1, top 12, right 35, bottom 67.
    ASSERT_EQ(pixels->Width(), 34);
    ASSERT_EQ(pixels->Height(), 55);
    EXPECT_NEAR(rendered.Anchor.X, -1, 1e-12);
    EXPECT_NEAR(rendered.Anchor.Y, Ascent72 - 12, 1e-12);
    EXPECT_EQ(GetPixel(*pixels, 17, 27), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*pixels, 2, 27), (Rgba{102, 0, 0, 102}));  // column 3..4 covered from 3.6
    EXPECT_EQ(GetPixel(*pixels, 1, 27), (Rgba{}));
    for (int x = 0; x < 34; ++x) {
        EXPECT_EQ(GetPixel(*pixels, x, 0).A, 0);
        EXPECT_EQ(GetPixel(*pixels, x, 54).A, 0);
    }
}

TEST(TextRendering, GlyphsWithHolesRenderTheirHoles) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    for (const char* text : {"O", "\xE3\x85\x87"}) {  // "O" and U+3147
        RenderedText rendered = TextRendering::Render(LayerText{}.WithText(text), glyphs);
        PixelBufferRef pixels = std::move(rendered.Pixels);
        // The hole spans x 10.8..25.2 and y 25.2..54 in layout space; the image starts at (1, 12).
        EXPECT_EQ(GetPixel(*pixels, 17, 27).A, 0) << text;
        EXPECT_EQ(GetPixel(*pixels, 5, 27).A, 255) << text;
    }
}

TEST(TextRendering, WarpsMapTheOutlineAndItsAnchor) {
    FakeGlyphSource glyphs;
    TextOutline outline = TextRendering::Layout(LayerText{}.WithText("AB"), glyphs);
    // An absent or identity warp gives the very same outline.
    for (const std::optional<TextWarp>& warp :
         {std::optional<TextWarp>{}, std::optional<TextWarp>{TextWarp{}},
          std::optional<TextWarp>{TextWarp{TextWarpStyle::Flag, 0, 0, 0}}}) {
        TextOutline same = TextRendering::Warped(outline, warp);
        EXPECT_EQ(same.Loops, outline.Loops);
        EXPECT_EQ(same, outline);
    }
    const TextWarp arch{TextWarpStyle::Arch, 50, 0, 0};
    TextOutline warped = TextRendering::Warped(outline, arch);
    EXPECT_NE(warped.Loops, outline.Loops);
    EXPECT_EQ(warped.Box, outline.Box);
    EXPECT_EQ(warped.Anchor, TextWarping::Map(outline.Anchor, outline.Box, arch));
    ASSERT_EQ(warped.Loops->size(), 2u);
    const std::vector<Point>& first = (*outline.Loops)[0];
    std::vector<Point> expected = TextWarping::Densify(first, 2);
    for (Point& p : expected) p = TextWarping::Map(p, outline.Box, arch);
    EXPECT_EQ((*warped.Loops)[0], expected);
    EXPECT_GT(expected.size(), first.size());

    // Render warps too: its anchor is the warped anchor within the image.
    LiveBufferCheck live;
    RenderedText rendered = TextRendering::Render(LayerText{}.WithText("AB").WithWarp(arch), glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    Rect ink = *TextRendering::Bounds(*warped.Loops);
    EXPECT_DOUBLE_EQ(rendered.Anchor.X, warped.Anchor.X - (std::floor(ink.X) - 2));
    EXPECT_DOUBLE_EQ(rendered.Anchor.Y, warped.Anchor.Y - (std::floor(ink.Y) - 2));
}

TEST(TextRendering, FlattenPlacesAndSubdividesCurves) {
    // A straight "curve" whose control polygon is `length` pixels long, at size 1.
    struct Case {
        double length;
        size_t pieces;
    };
    for (const Case& c : {Case{0.19, 1}, Case{4.9, 3}, Case{19.9, 5}, Case{3200, 64}, Case{1e9, 64}, Case{NAN, 1}}) {
        SCOPED_TRACE(c.length);
        const double l = c.length;
        GlyphFigure figure{{0, 0},
                           std::make_shared<const std::vector<GlyphSegment>>(std::vector<GlyphSegment>{
                               GlyphSegment::Curve({l / 3, 0}, {2 * l / 3, 0}, {l, 0})})};
        EXPECT_EQ(TextRendering::Flatten(figure, 0, 0, 1).size(), c.pieces + 1);
    }

    // Placement: x + p.X * size, baseline + p.Y * size; the cubic's middle at t = 0.5.
    GlyphFigure curve{{0, 0}, std::make_shared<const std::vector<GlyphSegment>>(std::vector<GlyphSegment>{
                                  GlyphSegment::Curve({0, 1}, {1, 1}, {1, 0})})};
    std::vector<Point> points = TextRendering::Flatten(curve, 10, 100, 1);
    ASSERT_EQ(points.size(), 3u);  // control polygon 3 px long: 2 pieces
    EXPECT_EQ(points[0], (Point{10, 100}));
    EXPECT_EQ(points[1], (Point{10.5, 100.75}));
    EXPECT_EQ(points[2], (Point{11, 100}));
    points = TextRendering::Flatten(curve, 10, 100, 2);
    EXPECT_EQ(points.size(), 4u);  // twice the size, 6 px: 3 pieces
    EXPECT_EQ(points.back(), (Point{12, 100}));

    // A closing point equal to the start is dropped; a lone line stays two points.
    GlyphFigure square{{0, 0}, std::make_shared<const std::vector<GlyphSegment>>(std::vector<GlyphSegment>{
                                   GlyphSegment::Line({1, 0}), GlyphSegment::Line({1, 1}), GlyphSegment::Line({0, 0})})};
    EXPECT_EQ(TextRendering::Flatten(square, 0, 0, 1).size(), 3u);
    GlyphFigure line{{0, 0}, std::make_shared<const std::vector<GlyphSegment>>(
                                 std::vector<GlyphSegment>{GlyphSegment::Line({1, 0})})};
    EXPECT_EQ(TextRendering::Flatten(line, 0, 0, 1).size(), 2u);
    EXPECT_EQ(TextRendering::Flatten(GlyphFigure{{5, 5}}, 0, 0, 1).size(), 1u);
}

TEST(TextRendering, DegenerateFiguresAreDropped) {
    // A glyph source whose "L" is a lone line segment: the layout keeps no loop for it.
    OneFigureGlyphs glyphs('L', 0.5, {0, 0}, {GlyphSegment::Line({0.5, -0.5})});
    TextOutline outline = TextRendering::Layout(LayerText{}.WithText("ALA"), glyphs);
    EXPECT_EQ(outline.Loops->size(), 2u);
    EXPECT_NEAR(Lefts(outline)[1], 72 + 3.6, 1e-9);
}

TEST(TextRendering, BoundsSkipNonFinitePoints) {
    EXPECT_FALSE(TextRendering::Bounds({}));
    std::vector<std::vector<Point>> nan{{{NAN, 0}, {0, INFINITY}, {NAN, NAN}}};
    EXPECT_FALSE(TextRendering::Bounds(nan));
    std::vector<std::vector<Point>> loops{{{1, 2}, {NAN, 50}, {3, -4}}, {}, {{2, 2}, {-1, INFINITY}}};
    EXPECT_EQ(TextRendering::Bounds(loops), (Rect{1, -4, 2, 6}));
}

TEST(TextRendering, ImagesStayWithinTheProjectLimits) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    // 700 letters at 100 px are 35,000 px wide: the image is cut to 30,000, starting at the ink's left.
    RenderedText wide = TextRendering::Render(LayerText{}.WithText(std::string(700, 'A')).WithSize(100), glyphs);
    PixelBufferRef pixels = std::move(wide.Pixels);
    EXPECT_EQ(pixels->Width(), 30'000);
    EXPECT_EQ(pixels->Height(), 74);  // ink 20..90 plus the margin
    EXPECT_EQ(GetPixel(*pixels, 29'989, 40).A, 255);  // layout x 29,992, inside the 600th letter
    pixels.Reset();

    // 40 letters at 5,000 px: 30,000 x 3,504 pixels would pass 100,000,000; refused before allocating.
    const int32_t before = PixelBuffer::LiveCount();
    auto error = testing::ExpectThrow<ArgumentOutOfRangeError>(
        [&] { TextRendering::Render(LayerText{}.WithText(std::string(40, 'A')).WithSize(5000), glyphs); });
    EXPECT_EQ(error.ParamName(), "text");
    EXPECT_STREQ(error.what(), "The text would render larger than 100,000,000 pixels.");
    EXPECT_EQ(PixelBuffer::LiveCount(), before);

    // Settings no valid layer has (NaN sizes, far-flung tracking) still give a small image, not a crash.
    for (const LayerText& odd : {LayerText{}.WithText("AB").WithSize(NAN), LayerText{}.WithText("A B").WithTracking(1e300)}) {
        RenderedText r = TextRendering::Render(odd, glyphs);
        PixelBufferRef guard = std::move(r.Pixels);
        EXPECT_LE(int64_t(guard->Width()) * guard->Height(), TextRendering::MaxPixels);
    }
}

// Tall images are rasterised in bands of rows on the worker pool: the bytes match one rasteriser call
// over the whole image (to the last bit for these coordinates) and never depend on the thread count.
TEST(TextRendering, LargeImagesRenderAsOneRasteriserCallWould) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    std::string text;
    for (int line = 0; line < 6; ++line) text += "AOo\tOV\xE3\x85\x87 O\n";
    struct Case {
        const char* name;
        LayerText settings;
    };
    const Case cases[] = {
        {"plain", LayerText{}.WithText(text).WithSize(37.3)},
        {"warped", LayerText{}.WithText(text).WithSize(37.3).WithWarp(TextWarp{TextWarpStyle::Twist, 60, 10, -20})},
        {"coloured", LayerText{}.WithText(text).WithSize(37.3).WithRuns(Runs({RunAt(5, 30).WithColour(0.0, 0.5, 1.0)}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextOutline outline = TextRendering::Warped(TextRendering::Layout(c.settings, glyphs), c.settings.Warp);
        RenderedText rendered = TextRendering::Render(c.settings, glyphs);
        PixelBufferRef pixels = std::move(rendered.Pixels);
        ASSERT_GT(pixels->Height(), 100);
        const Rect ink = *TextRendering::Bounds(*outline.Loops);
        const PixelRect rect{int32_t(std::floor(ink.X)) - 2, int32_t(std::floor(ink.Y)) - 2, pixels->Width(),
                             pixels->Height()};

        // The reference: one call over the whole image per colour, painted in order.
        PixelBufferRef expected = PixelBuffer::Allocate(rect.Width, rect.Height);
        std::vector<Rgba> order;
        if (outline.Colours) {
            for (Rgba colour : *outline.Colours)
                if (std::find(order.begin(), order.end(), colour) == order.end()) order.push_back(colour);
        } else {
            order.push_back(c.settings.Colour());
        }
        for (Rgba colour : order) {
            std::vector<std::vector<Point>> group;
            for (size_t k = 0; k < outline.Loops->size(); ++k)
                if (!outline.Colours || (*outline.Colours)[k] == colour) group.push_back((*outline.Loops)[k]);
            OutlineRaster::PaintOver(*expected, OutlineRaster::Coverage(group, rect, 16), colour);
        }
        for (int y = 0; y < rect.Height; ++y)
            ASSERT_TRUE(std::equal(pixels->Row(y).begin(), pixels->Row(y).end(), expected->Row(y).begin())) << y;

        SetParallelism(1);
        RenderedText single = TextRendering::Render(c.settings, glyphs);
        SetParallelism(0);
        PixelBufferRef alone = std::move(single.Pixels);
        for (int y = 0; y < rect.Height; ++y)
            ASSERT_TRUE(std::equal(pixels->Row(y).begin(), pixels->Row(y).end(), alone->Row(y).begin())) << y;
    }
}

// The text rendered, after checking that it has the place, size and bytes of the colour-by-colour painting
// over the whole outline; none when it has not.
PixelBufferRef RenderedAsColourByColour(const LayerText& settings, IGlyphSource& glyphs) {
    Point anchor;
    PixelBufferRef expected = testing::ColourByColourRendering(settings, glyphs, anchor);
    RenderedText rendered = TextRendering::Render(settings, glyphs);
    PixelBufferRef pixels = std::move(rendered.Pixels);
    EXPECT_EQ(rendered.Anchor, anchor);
    if (pixels->Width() != expected->Width() || pixels->Height() != expected->Height()) {
        ADD_FAILURE() << pixels->Width() << " x " << pixels->Height() << " instead of " << expected->Width() << " x "
                      << expected->Height();
        return {};
    }
    for (int y = 0; y < pixels->Height(); ++y)
        if (!std::equal(pixels->Row(y).begin(), pixels->Row(y).end(), expected->Row(y).begin())) {
            ADD_FAILURE() << "row " << y << " differs";
            return {};
        }
    return pixels;
}

// A text far wider than an image is cut to 30,000 pixels from its ink's corner; only the loops reaching
// into the image are flattened, warped and rasterised, and the image is the same, byte for byte, as if the
// whole outline had been: its size and place come from all the ink, the colours paint in the order the
// whole text gives them (here red first appears past the cut, and on the second line a red letter overlaps
// a blue one painted after it), and a loop that starts just past the cut adds nothing.
TEST(TextRendering, CutTextsRenderAsTheWholeOutlineWould) {
    LiveBufferCheck live;
    // Dashes two ems long and a fifth of an em high keep the image low and its loops few.
    OneFigureGlyphs glyphs('-', 2.0, {0.05, -0.2},
                           {GlyphSegment::Line({1.95, -0.2}), GlyphSegment::Line({1.95, 0}), GlyphSegment::Line({0.05, 0})});
    // 180 dashes 180 pixels apart (the tracking pulls them 10 pixels over each other): 32,400 pixels.
    const LayerText wide = LayerText{}.WithText(std::string(180, '-') + "\n--").WithSize(100).WithTracking(-200);
    // 700 letters 49.99 pixels apart: the image is cut at 30,003 (the ink starts at 5), and letter 600, which
    // starts 4 pixels before that, is the only ink there.
    const LayerText letters = LayerText{}.WithText(std::string(700, 'A')).WithSize(100).WithTracking(-0.1);
    const TextRunList colours = Runs({RunAt(170, 10).WithColour(1.0, 0.0, 0.0), RunAt(181, 1).WithColour(0.0, 0.0, 1.0),
                                      RunAt(182, 1).WithColour(1.0, 0.0, 0.0)});
    struct Case {
        const char* name;
        LayerText settings;
    };
    const Case cases[] = {
        {"plain", letters},
        {"coloured and waved", wide.WithRuns(colours).WithWarp(TextWarp{TextWarpStyle::Wave, 50, 0, 0})},
        {"right-aligned, squeezed and distorted",
         wide.WithAlign(TextAlign::Right).WithRuns(colours).WithWarp(TextWarp{TextWarpStyle::Squeeze, 70, 30, 20})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferRef pixels = RenderedAsColourByColour(c.settings, glyphs);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->Width(), 30000);
    }
}

TEST(TextRendering, OutlinesWithTooManyPointsAreRefusedBeforeTheyAreMade) {
    LiveBufferCheck live;
    // One glyph of 260,000 long curves would flatten into 64 pieces each: 16.6 million points.
    OneFigureGlyphs glyphs('K', 0.5, {0, 0}, std::vector<GlyphSegment>(260'000, GlyphSegment::Curve({1, -1}, {-1, -1}, {0, 0})));
    const LayerText knotted = LayerText{}.WithText("AK").WithSize(5000);
    auto error = testing::ExpectThrow<ArgumentOutOfRangeError>([&] { TextRendering::Layout(knotted, glyphs); });
    EXPECT_EQ(error.ParamName(), "text");
    EXPECT_STREQ(error.what(), "The text is too complex to render: its outline would have more than 16,000,000 points.");
    // At a small size the same glyph flattens into few enough points.
    EXPECT_EQ(TextRendering::Layout(knotted.WithSize(1), glyphs).Loops->size(), 2u);

    // 4,000 letters of 5,000 px piled on each other lay out in 16,000 points, but warping cuts their
    // edges into 2-pixel pieces: 22 million points, refused before any is made.
    const LayerText piled = LayerText{}.WithText(std::string(4000, 'A')).WithSize(5000).WithTracking(-500);
    const TextWarp arch{TextWarpStyle::Arch, 50, 0, 0};
    TextOutline outline = TextRendering::Layout(piled, glyphs);
    EXPECT_EQ(outline.Loops->size(), 4000u);
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { TextRendering::Warped(outline, arch); });
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { TextRendering::Render(piled.WithWarp(arch), glyphs); });
}

// Tracking that cancels the advance (-500 thousandths of the fake glyphs' half em) piles every glyph on the
// first: the copies are counted, not laid one by one, and the image is the one of rasterising every copy.
// Copies a fraction of a pixel apart cannot merge; past the rasteriser's limit on crossings they are refused
// with a sentence before any is rasterised.
TEST(TextRendering, GlyphsPiledByTrackingRenderAsEveryCopyWould) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    const std::string many(600, 'O');
    for (const std::optional<TextWarp>& warp : {std::optional<TextWarp>{}, std::optional<TextWarp>{TextWarp{TextWarpStyle::Arc, 40, 0, 0}}}) {
        SCOPED_TRACE(warp ? "warped" : "flat");
        const LayerText piled = LayerText{}.WithText(many).WithSize(120).WithTracking(-500).WithWarp(warp);
        const TextOutline outline = TextRendering::Warped(TextRendering::Layout(piled, glyphs), warp);
        RenderedText rendered = TextRendering::Render(piled, glyphs);
        PixelBufferRef pixels = std::move(rendered.Pixels);
        const Rect ink = *TextRendering::Bounds(*outline.Loops);
        const PixelRect rect{int32_t(std::floor(ink.X)) - 2, int32_t(std::floor(ink.Y)) - 2, pixels->Width(), pixels->Height()};
        PixelBufferRef expected = OutlineRaster::Paint(testing::ReferenceCoverage(*outline.Loops, rect, 16), rect.Width,
                                                       rect.Height, piled.Colour());
        ASSERT_EQ(pixels->Width(), expected->Width());
        for (int y = 0; y < rect.Height; ++y)
            ASSERT_TRUE(std::equal(pixels->Row(y).begin(), pixels->Row(y).end(), expected->Row(y).begin())) << y;
    }
    const LayerText near = LayerText{}.WithText(std::string(20000, 'O')).WithSize(3000).WithTracking(-499.9);
    const auto error = testing::ExpectThrow<ArgumentOutOfRangeError>([&] { TextRendering::Render(near, glyphs); });
    EXPECT_EQ(error.ParamName(), "text");
    EXPECT_STREQ(error.what(), "The text's characters overlap too much to render in one piece: make the text shorter or smaller, "
                               "or spread its characters with less negative tracking.");
}

TEST(TextRendering, GlyphSourceIsAskedOncePerCharacterAndStyleRun) {
    FakeGlyphSource glyphs;
    TextRendering::Layout(LayerText{}.WithText("ABCD\nEF"), glyphs);
    EXPECT_EQ(glyphs.GlyphCalls, 6);
    EXPECT_EQ(glyphs.KerningCalls, 4);  // AB, BC, CD, EF: never across a line break
    EXPECT_LE(glyphs.MetricsCalls, 2);
}

// Runs that give each of the first `letters` characters (line breaks count) one of `colours` colours in turn.
TextRunList CycledColours(int32_t letters, int32_t colours) {
    std::vector<TextRun> runs;
    for (int32_t i = 0; i < letters; ++i) {
        const int32_t c = i % colours;
        runs.push_back(RunAt(i, 1).WithColour((c % 16) / 15.0, (c / 16 % 16) / 15.0, (c / 256 % 16) / 15.0));
    }
    return Runs(std::move(runs));
}

// Each colour is rasterised and painted only around its own loops, band by band; the image must be the one of
// painting every colour over the whole image in turn, byte for byte, however the colours lie: one colour in
// letters far apart on one line and on others, letters of different colours overlapping (tracking and leading
// pull them over each other) and of the same colour overlapping, warped outlines, identical glyphs piled in
// one place (counted, not laid one by one) under and over other colours, a text cut at the largest side, and
// a loop whose far-flung point the rasteriser drops (the loop is left open, so its colour's spans run on to
// its next edge, wherever that lies).
TEST(TextRendering, ManyColouredTextsPaintAsOneColourAtATimeWould) {
    LiveBufferCheck live;
    // "X" has a point a hundred million billion em to the right: at any size it is infinite.
    OneFigureGlyphs glyphs('X', 0.5, {0.05, -0.7},
                           {GlyphSegment::Line({0.45, -0.7}), GlyphSegment::Line({1e308, -0.35}), GlyphSegment::Line({0.45, 0}),
                            GlyphSegment::Line({0.05, 0})});
    std::string lines;
    for (int line = 0; line < 6; ++line) lines += "AOoVM\tOA\xE3\x85\x87 OWT\n";
    const LayerText base = LayerText{}.WithText(lines).WithSize(37.3);
    const int32_t letters = int32_t(Utf8ToUtf16(lines).size());
    struct Case {
        const char* name;
        LayerText settings;
    };
    const Case cases[] = {
        {"five colours in turn", base.WithRuns(CycledColours(letters, 5))},
        {"a colour per letter, overlapping", base.WithRuns(CycledColours(letters, 200)).WithTracking(-330).WithLeading(0.45)},
        {"pairs of letters overlapping", base.WithRuns(CycledColours(letters, 2)).WithTracking(-330)},
        {"waved", base.WithRuns(CycledColours(letters, 5)).WithTracking(-200).WithWarp(TextWarp{TextWarpStyle::Wave, 70, 10, 0})},
        {"twisted", base.WithRuns(CycledColours(letters, 200)).WithWarp(TextWarp{TextWarpStyle::Twist, 60, 10, -20})},
        {"piled in three colours", LayerText{}.WithText(std::string(40, 'O')).WithSize(61.7).WithTracking(-500).WithRuns(CycledColours(40, 3))},
        {"piled and arched", LayerText{}.WithText(std::string(40, 'O') + "\n" + std::string(9, 'A')).WithSize(61.7)
                                 .WithTracking(-500).WithWarp(TextWarp{TextWarpStyle::Arc, 40, 0, 0}).WithRuns(CycledColours(50, 4))},
        {"cut at the largest side", LayerText{}.WithText(std::string(700, 'A')).WithSize(100).WithTracking(-0.1).WithRuns(CycledColours(700, 7))},
        {"an open loop", LayerText{}.WithText("AXAOA\nOAXAA\nAXA").WithSize(40.5).WithRuns(Runs({
             RunAt(1, 1).WithColour(1.0, 0.0, 0.0), RunAt(4, 1).WithColour(1.0, 0.0, 0.0), RunAt(3, 1).WithColour(0.0, 0.0, 1.0),
             RunAt(7, 1).WithColour(1.0, 0.0, 0.0), RunAt(9, 2).WithColour(1.0, 0.0, 0.0), RunAt(13, 1).WithColour(0.0, 1.0, 0.0)}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferRef pixels = RenderedAsColourByColour(c.settings, glyphs);
        ASSERT_TRUE(pixels);

        SetParallelism(1);
        RenderedText single = TextRendering::Render(c.settings, glyphs);
        SetParallelism(0);
        PixelBufferRef alone = std::move(single.Pixels);
        for (int y = 0; y < pixels->Height(); ++y)
            ASSERT_TRUE(std::equal(pixels->Row(y).begin(), pixels->Row(y).end(), alone->Row(y).begin())) << y;
    }
}

// Piled characters of one colour are counted copies; of many colours, every colour paints its own copy, which
// costs the pile's area once per colour. Past MaxColourPixels the text is refused with a sentence before any
// loop is rasterised; the same pile in two colours renders.
TEST(TextRendering, ColoursPiledPastTheirLimitAreRefused) {
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    // 500 "O"s of 3,000 px in one place: each colour works on about 1,200 x 2,100 pixels.
    const LayerText piled = LayerText{}.WithText(std::string(500, 'O')).WithSize(3000).WithTracking(-500);
    const auto error = testing::ExpectThrow<ArgumentOutOfRangeError>(
        [&] { TextRendering::Render(piled.WithRuns(CycledColours(500, 500)), glyphs); });
    EXPECT_EQ(error.ParamName(), "text");
    EXPECT_STREQ(error.what(), "The text's characters of different colours overlap too much to render: give the overlapping "
                               "characters fewer colours, make the text smaller, or spread its characters with less negative "
                               "tracking.");
    RenderedText two = TextRendering::Render(piled.WithRuns(CycledColours(500, 2)), glyphs);
    PixelBufferRef pixels = std::move(two.Pixels);
    EXPECT_GT(int64_t(pixels->Width()) * pixels->Height(), 2'000'000);
}

}  // namespace
}  // namespace ormolite
