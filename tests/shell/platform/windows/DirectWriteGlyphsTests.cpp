#include "shell/platform/windows/DirectWriteGlyphs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/model/LayerText.h"
#include "core/text/TextRendering.h"
#include "shell/diagnostics/ToolsCheck.h"
#include "tests/shell/platform/GlyphOutlineText.h"

namespace ormolite::shell {
namespace {

std::string StoredOutlines() {
    std::ifstream in(std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/glyph-outlines.txt");
    EXPECT_TRUE(in) << "glyph-outlines.txt";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The same font files through DirectWrite give FreeType's advances, metrics and kerning exactly and its
// outlines point for point (the Linux tests hold FreeType to the same description), Korean included.
// Outline points may differ only by rounding: Wine's DirectWrite rounds points to 1/64 of a pixel at the
// 2048 em size it is asked for (7.6e-6 em), and a cubic control point made from a quadratic one carries
// the rounding of both ends (up to two such steps).
TEST(DirectWriteGlyphsTest, OutlinesAndKerningMatchFreeTypeForTheSameFonts) {
    DirectWriteGlyphs glyphs;
    ormolite::testing::ExpectSameOutlines(StoredOutlines(), ormolite::testing::DescribeOutlines(glyphs), 2e-5);
}

TEST(DirectWriteGlyphsTest, GlyphsAreInEmWithTheBaselineAtZero) {
    DirectWriteGlyphs glyphs;
    const TextFace face{"DejaVu Sans", 400, false};
    const GlyphShape a = glyphs.Glyph(face, 'A');
    ASSERT_FALSE(a.Figures->empty());
    double top = 0, bottom = -1;
    for (const GlyphFigure& f : *a.Figures) {
        top = std::min(top, f.Start.Y);
        bottom = std::max(bottom, f.Start.Y);
        for (const GlyphSegment& s : *f.Segments) {
            if (!s.IsCurve) {
                EXPECT_TRUE(s.Control1 == s.End && s.Control2 == s.End);
            }
            top = std::min(top, s.End.Y);
            bottom = std::max(bottom, s.End.Y);
        }
    }
    EXPECT_NEAR(top, -0.729, 0.01);  // the cap height lies above the baseline: negative y
    EXPECT_NEAR(bottom, 0, 1e-9);
    const GlyphShape o = glyphs.Glyph(face, 'o');
    EXPECT_TRUE(std::any_of(o.Figures->begin(), o.Figures->end(), [](const GlyphFigure& f) {
        return std::any_of(f.Segments->begin(), f.Segments->end(), [](const GlyphSegment& s) { return s.IsCurve; });
    }));
    const GlyphShape space = glyphs.Glyph(face, ' ');
    EXPECT_GT(space.Advance, 0.2);
    EXPECT_TRUE(space.Figures->empty());
}

TEST(DirectWriteGlyphsTest, MissingFacesAndCharactersFallBack) {
    DirectWriteGlyphs glyphs;
    const TextFace nowhere{"No Such Family Anywhere", 400, false};
    EXPECT_EQ(glyphs.Metrics(nowhere), FontMetricsEm::Unresolved());
    const GlyphShape none = glyphs.Glyph({"DejaVu Sans", 400, false}, 0x10FFFD);  // a private-use plane
    EXPECT_EQ(none.Advance, 0.5);
    EXPECT_TRUE(none.Figures->empty());
    EXPECT_EQ(glyphs.Glyph({"DejaVu Sans", 400, false}, 0x10FFFD).Figures, none.Figures) << "cached";
    EXPECT_EQ(glyphs.Kerning(nowhere, 'A', 'V'), 0);
    EXPECT_EQ(glyphs.Kerning({"DejaVu Sans", 400, false}, 'A', 0x10FFFD), 0);
    // Weights outside 1..999 are clamped, not refused.
    EXPECT_EQ(glyphs.Metrics({"DejaVu Sans", 0, false}), glyphs.Metrics({"DejaVu Sans", 1, false}));
    EXPECT_EQ(glyphs.Metrics({"DejaVu Sans", 1200, false}), glyphs.Metrics({"DejaVu Sans", 999, false}));
    EXPECT_EQ(DirectWriteGlyphs::Fallbacks(), (std::vector<std::string>{"Malgun Gothic", "Segoe UI Symbol", "Segoe UI Emoji"}));
}

// A new text layer takes the default family, which a system without Windows' Korean font (Wine on Debian)
// lacks, as it may lack every listed fallback: its letters still come from installed families that write
// them, so the layer draws, and the person can be told which families those are.
TEST(DirectWriteGlyphsTest, ANewTextLayerInAMissingFamilyStillDraws) {
    DirectWriteGlyphs glyphs;
    const LayerText text = LayerText{}.WithText("\uAC00\uB098\uB2E4 \uD55C\uAE00 ABC 123");
    EXPECT_EQ(ToolsCheck::EmptyGlyphs(glyphs, text), "");
    for (const TextFace& face : {text.Face(), TextFace{"No Such Family Anywhere", 700, true}})
        for (const char32_t c : std::u32string(U"\uAC00\uD55C\uAE00A1"))
            EXPECT_FALSE(glyphs.Glyph(face, int32_t(c)).Figures->empty()) << face.ToString() << " " << int(c);

    const RenderedText rendered = TextRendering::Render(text, glyphs);
    ASSERT_TRUE(rendered.Pixels);
    EXPECT_GT(ToolsCheck::Opaque(*rendered.Pixels), 200);

    const std::optional<std::string> told = glyphs.DrawnWith(TextFace{"No Such Family Anywhere", 400, false}, text.Text);
    ASSERT_TRUE(told.has_value());
    EXPECT_FALSE(told->empty());
    EXPECT_EQ(told->find("Droid"), std::string::npos) << *told;
    EXPECT_EQ(glyphs.DrawnWith(TextFace{"DejaVu Sans", 400, false}, text.Text), std::nullopt);
}

TEST(DirectWriteGlyphsTest, FamiliesAreSortedWithoutVerticalNames) {
    DirectWriteGlyphs glyphs;
    const FontFamilyList english = glyphs.Families(false);
    EXPECT_EQ(glyphs.Families(false), english) << "the same list object";
    std::vector<std::string> names;
    for (const FontFamilyName& f : *english) {
        EXPECT_NE(f.Name.front(), '@');
        EXPECT_EQ(f.Shown, f.Name);
        names.push_back(f.Name);
    }
    for (const char* family : {"DejaVu Sans", "NanumGothic"})
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
    for (size_t i = 1; i < names.size(); ++i) {
        std::string a = names[i - 1], b = names[i];
        for (auto* s : {&a, &b})
            for (char& c : *s) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_LE(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1), CSTR_EQUAL)
            << names[i - 1] << " before " << names[i];
    }
    // Korean names where a family has one (NanumGothic is "나눔고딕"), sorted by them.
    const FontFamilyList korean = glyphs.Families(true);
    auto nanum = std::find_if(korean->begin(), korean->end(), [](const FontFamilyName& f) { return f.Name == "NanumGothic"; });
    ASSERT_NE(nanum, korean->end());
    EXPECT_EQ(nanum->Shown, "\xEB\x82\x98\xEB\x88\x94\xEA\xB3\xA0\xEB\x94\x95");
}

}  // namespace
}  // namespace ormolite::shell
