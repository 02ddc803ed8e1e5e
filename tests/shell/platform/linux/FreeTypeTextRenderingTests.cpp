// The text engine over real fonts: the Linux glyph source with DejaVu Sans and NanumGothic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/text/TextRendering.h"
#include "shell/platform/linux/FreeTypeGlyphSource.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

double Width(const LayerText& text) {
    return TextRendering::Layout(text, FreeTypeGlyphSource::Shared()).Box.Width;
}

TEST(FreeTypeTextRendering, KoreanAndLatinTogetherRenderFromRealFonts) {
    testing::LiveBufferCheck live;
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    // NanumGothic has both scripts; DejaVu Sans has no Hangul, which comes from the fallback fonts.
    for (const char* family : {"NanumGothic", "DejaVu Sans"}) {
        SCOPED_TRACE(family);
        const LayerText text = LayerText{}.WithFont(family).WithText("가나다 ABC");
        const double korean = Width(text.WithText("가나다"));
        const double latinStart = Width(text.WithText("가나다 "));
        EXPECT_GT(korean, 3 * 0.8 * 72);  // three full-width syllables
        EXPECT_GT(latinStart, korean);

        TextOutline outline = TextRendering::Layout(text, fonts);
        int koreanLoops = 0, latinLoops = 0;
        for (const auto& loop : *outline.Loops) {
            Rect r = *TextRendering::Bounds(std::span<const std::vector<Point>>(&loop, 1));
            if (r.MaxX() <= korean + 1) ++koreanLoops;
            if (r.X >= latinStart - 1) ++latinLoops;
            // Glyphs stand on the baseline within the line's box.
            EXPECT_LE(r.MaxY(), outline.Box.Height);
            EXPECT_GE(r.Y, 0);
        }
        EXPECT_GE(koreanLoops, 3);
        EXPECT_GE(latinLoops, 6);  // "A" and "B" have holes
        EXPECT_EQ(size_t(koreanLoops + latinLoops), outline.Loops->size());

        RenderedText rendered = TextRendering::Render(text, fonts);
        PixelBufferRef pixels = std::move(rendered.Pixels);
        const double left = rendered.Anchor.X;  // layout x 0 in the image
        int koreanInk = 0, latinInk = 0;
        for (int y = 0; y < pixels->Height(); ++y) {
            auto row = pixels->Row(y);
            for (int x = 0; x < pixels->Width(); ++x) {
                if (row[size_t(x) * 4 + 3] != 255) continue;
                EXPECT_EQ(row[size_t(x) * 4], 0);  // black text
                if (x < left + korean) ++koreanInk;
                if (x >= left + latinStart) ++latinInk;
            }
        }
        EXPECT_GT(koreanInk, 1000);
        EXPECT_GT(latinInk, 1000);
        // The first baseline runs through the image, below the capitals' tops.
        EXPECT_GT(rendered.Anchor.Y, 0.5 * 72);
        EXPECT_LT(rendered.Anchor.Y, pixels->Height());
    }
}

TEST(FreeTypeTextRendering, RealKerningOnlyBetweenLikeStyles) {
    const LayerText text = LayerText{}.WithFont("DejaVu Sans");
    const double apart = Width(text.WithText("A")) + Width(text.WithText("V"));
    // DejaVu Sans pulls "A" and "V" together.
    EXPECT_LT(Width(text.WithText("AV")), apart - 1);
    // In different sizes they are not kerned.
    auto run = std::make_shared<const std::vector<TextRun>>(
        std::vector<TextRun>{TextRun{}.WithStart(1).WithLength(1).WithSize(73.0)});
    const double mixed = Width(text.WithText("AV").WithRuns(run));
    EXPECT_NEAR(mixed, Width(text.WithText("A")) + Width(text.WithText("V").WithSize(73)), 1e-9);
}

}  // namespace
}  // namespace ormolite::shell
