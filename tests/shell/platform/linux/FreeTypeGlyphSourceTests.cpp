#include "shell/platform/linux/FreeTypeGlyphSource.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/text/OutlineRaster.h"

namespace ormolite::shell {
namespace {

const TextFace DejaVu{"DejaVu Sans", 400, false};
const TextFace Nanum{"NanumGothic", 400, false};
const std::string DejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string NanumFile = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// FreeType opened directly, to check the glyph source against the library's own answers.
class FreeTypeFace {
public:
    explicit FreeTypeFace(const std::string& path) {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    }
    ~FreeTypeFace() {
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face operator->() const { return face_; }
    FT_Face Get() const { return face_; }
    uint32_t Index(int32_t c) const { return FT_Get_Char_Index(face_, FT_ULong(c)); }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A glyph's figures as polygons in pixels at `size` with the origin at (x, baseline); curves are cut
// into 16 straight pieces, enough for these checks.
std::vector<std::vector<Point>> Polygons(const GlyphShape& shape, double x, double baseline, double size) {
    auto place = [&](Point p) { return Point{x + p.X * size, baseline + p.Y * size}; };
    std::vector<std::vector<Point>> loops;
    for (const GlyphFigure& figure : *shape.Figures) {
        std::vector<Point> loop{place(figure.Start)};
        Point previous = loop.back();
        for (const GlyphSegment& s : *figure.Segments) {
            Point end = place(s.End);
            if (s.IsCurve) {
                Point c1 = place(s.Control1), c2 = place(s.Control2);
                for (int i = 1; i <= 16; ++i) {
                    double t = i / 16.0, u = 1 - t;
                    loop.push_back({u * u * u * previous.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * end.X,
                                    u * u * u * previous.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * end.Y});
                }
            } else {
                loop.push_back(end);
            }
            previous = end;
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

TEST(FreeTypeGlyphSource, ResolvesFamiliesWeightsAndStyles) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    struct Case {
        TextFace face;
        std::string file;  // empty: the face does not resolve
    };
    const Case cases[] = {
        {DejaVu, "DejaVuSans.ttf"},
        {{"dejavu SANS", 400, false}, "DejaVuSans.ttf"},  // family names ignore case when resolving
        {{"DejaVu Sans", 700, false}, "DejaVuSans-Bold.ttf"},
        {{"DejaVu Sans", 1200, false}, "DejaVuSans-Bold.ttf"},  // as 999
        {{"DejaVu Sans", 0, false}, "DejaVuSans-ExtraLight.ttf"},  // as 1
        {{"DejaVu Sans", 400, true}, "DejaVuSans-Oblique.ttf"},
        {Nanum, "NanumGothic.ttf"},
        {{"나눔고딕", 400, false}, "NanumGothic.ttf"},  // a family's Korean name
        {{"No Such Family", 400, false}, ""},
        {{"DejaVuSans", 400, false}, ""},  // not a name of the family, though fontconfig would match it
        {{"sans-serif", 400, false}, ""},  // an alias is not a family
        {{"", 400, false}, ""},
    };
    for (const Case& c : cases) {
        std::string file = fonts.ResolvedFile(c.face);
        EXPECT_EQ(file.empty() ? "" : FileName(file), c.file) << c.face.ToString();
    }
}

TEST(FreeTypeGlyphSource, MetricsInEmWithTheFixedFallback) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    EXPECT_EQ(fonts.Metrics(DejaVu), (FontMetricsEm{1901 / 2048.0, 483 / 2048.0, 0}));
    FontMetricsEm nanum = fonts.Metrics(Nanum);
    EXPECT_GT(nanum.Ascent, 0.5);
    EXPECT_GT(nanum.Descent, 0.1);
    EXPECT_EQ(fonts.Metrics({"No Such Family", 400, false}), (FontMetricsEm{0.9, 0.25, 0}));
}

TEST(FreeTypeGlyphSource, OutlinesAreInEmWithYDownwards) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    FreeTypeFace reference(DejaVuFile);
    ASSERT_TRUE(reference.Get());

    GlyphShape a = fonts.Glyph(DejaVu, 'A');
    ASSERT_EQ(FT_Load_Glyph(reference.Get(), reference.Index('A'), FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(a.Advance, reference->glyph->metrics.horiAdvance / 2048.0);
    ASSERT_EQ(a.Figures->size(), size_t(reference->glyph->outline.n_contours));
    FT_Vector first = reference->glyph->outline.points[0];
    EXPECT_EQ((*a.Figures)[0].Start, (Point{first.x / 2048.0, -first.y / 2048.0}));
    double top = 0;
    for (const GlyphFigure& f : *a.Figures)
        for (const GlyphSegment& s : *f.Segments) {
            top = std::min(top, s.End.Y);
            if (!s.IsCurve) {
                EXPECT_TRUE(s.Control1 == s.End && s.Control2 == s.End);
            }
        }
    EXPECT_NEAR(top, -1493 / 2048.0, 1e-9) << "the capital's top lies at negative y";

    // Quadratic curves arrive as cubic segments; the same question gives the same figure list.
    GlyphShape o = fonts.Glyph(DejaVu, 'O');
    ASSERT_EQ(o.Figures->size(), 2u);
    EXPECT_TRUE(std::any_of((*o.Figures)[0].Segments->begin(), (*o.Figures)[0].Segments->end(),
                            [](const GlyphSegment& s) { return s.IsCurve; }));
    EXPECT_EQ(fonts.Glyph(DejaVu, 'O').Figures, o.Figures);

    GlyphShape space = fonts.Glyph(DejaVu, ' ');
    EXPECT_GT(space.Advance, 0);
    EXPECT_TRUE(space.Figures->empty());
}

TEST(FreeTypeGlyphSource, FallbackFontsAndMissingGlyphs) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    // Korean asked of a Latin face comes from the Korean-capable fallback, with that font's advance.
    GlyphShape ga = fonts.Glyph(DejaVu, 0xAC00);
    GlyphShape nanumGa = fonts.Glyph(Nanum, 0xAC00);
    EXPECT_FALSE(ga.Figures->empty());
    EXPECT_EQ(ga.Advance, nanumGa.Advance);
    EXPECT_EQ(ga.Figures->size(), nanumGa.Figures->size());
    // A face that does not resolve takes every glyph from the fallbacks.
    GlyphShape unknownA = fonts.Glyph({"No Such Family", 400, false}, 'A');
    EXPECT_FALSE(unknownA.Figures->empty());
    EXPECT_EQ(unknownA.Advance, fonts.Glyph(Nanum, 'A').Advance);

    // "가나다 ABC": every character but the space has an outline, whichever face asks.
    for (const TextFace& face : {DejaVu, Nanum, TextFace{"No Such Family", 700, true}})
        for (int32_t c : {0xAC00, 0xB098, 0xB2E4, int32_t('A'), int32_t('B'), int32_t('C')})
            EXPECT_FALSE(fonts.Glyph(face, c).Figures->empty()) << face.ToString() << " " << c;

    // No font has a private-use plane character: advance 0.5, no figures, the same answer again.
    GlyphShape missing = fonts.Glyph(DejaVu, 0xF0000);
    EXPECT_EQ(missing, GlyphShape::Missing());
    EXPECT_EQ(fonts.Glyph(DejaVu, 0xF0000), missing);
    for (int32_t invalid : {-1, 0xD800, 0x110000}) EXPECT_EQ(fonts.Glyph(DejaVu, invalid), GlyphShape::Missing());

    // With no fallbacks at all, a character the face lacks comes from an installed family that writes it
    // (through fontconfig); one that no font has is still missing.
    FreeTypeGlyphSource alone(std::vector<std::string>{});
    EXPECT_FALSE(alone.Glyph(DejaVu, 0xAC00).Figures->empty());
    EXPECT_EQ(alone.Glyph(DejaVu, 0xF0000), GlyphShape::Missing());
}

// Text layers in a family that is not installed never vanish: with no listed fallbacks, every letter of
// Korean and Latin text comes from a family that really writes it. Debian's Ghostscript font "Droid Sans
// Fallback" names Korean yet lacks 한, the digits and Latin letters; it is never the stand-in for them.
TEST(FreeTypeGlyphSource, MissingFamiliesAreDrawnWithFamiliesThatWriteTheText) {
    FreeTypeGlyphSource fonts(std::vector<std::string>{});
    const TextFace missing{"Malgun Gothic", 400, false};
    const std::string text = "한글 가나다 123 ABC";
    for (const TextFace& face : {missing, missing.WithWeight(700), TextFace{"No Such Family", 400, true}})
        for (const char32_t c : std::u32string(U"한글가나다123ABC"))
            EXPECT_FALSE(fonts.Glyph(face, int32_t(c)).Figures->empty()) << face.ToString() << " " << int(c);

    const std::optional<std::string> told = fonts.DrawnWith(missing, text);
    ASSERT_TRUE(told.has_value());
    ASSERT_FALSE(told->empty());
    EXPECT_EQ(told->find("Droid"), std::string::npos) << *told;
    EXPECT_EQ(fonts.DrawnWith(Nanum, text), std::nullopt);

    if (fonts.Installed("Droid Sans Fallback")) {
        const TextFace droid{"Droid Sans Fallback", 400, false};
        EXPECT_TRUE(fonts.Writes(droid, U"가"));
        EXPECT_FALSE(fonts.Writes(droid, U"한"));
        EXPECT_FALSE(fonts.Writes(droid, U"1"));
        // Asked for by name, it draws what it has and the stand-in draws the rest.
        EXPECT_FALSE(fonts.Glyph(droid, 0xD55C).Figures->empty());
        EXPECT_EQ(fonts.Glyph(droid, 0xAC00).Advance, fonts.Glyph(droid, 0xAC00).Advance);
    }
    // The system's fallback names only families whose fonts hold every letter asked for.
    for (const std::string& family : fonts.SystemFallbacks(missing, U"한글1A", "ko-kr"))
        EXPECT_TRUE(fonts.Writes(TextFace{family, 400, false}, U"한글1A")) << family;
    EXPECT_FALSE(fonts.SystemFallbacks(missing, U"한글1A", "ko-kr").empty());
    EXPECT_FALSE(fonts.Writes(missing, U"A"));
    EXPECT_FALSE(fonts.Installed("Malgun Gothic"));
}

TEST(FreeTypeGlyphSource, KerningMatchesFreeType) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    // DejaVu Sans kerns through "GPOS" (its legacy table agrees); NanumGothic has only a "kern" table.
    for (const auto& [face, path] : {std::pair{DejaVu, DejaVuFile}, std::pair{Nanum, NanumFile}}) {
        FreeTypeFace reference(path);
        ASSERT_TRUE(reference.Get());
        double unitsPerEm = reference->units_per_EM;
        int kerned = 0;
        for (int32_t left = 32; left < 127; ++left)
            for (int32_t right = 32; right < 127; ++right) {
                FT_Vector expected{};
                FT_Get_Kerning(reference.Get(), reference.Index(left), reference.Index(right), FT_KERNING_UNSCALED,
                               &expected);
                double kerning = fonts.Kerning(face, left, right);
                ASSERT_EQ(kerning, expected.x / unitsPerEm) << path << " " << char(left) << char(right);
                kerned += kerning != 0;
            }
        EXPECT_GT(kerned, 50) << path;
    }
    EXPECT_LT(fonts.Kerning(DejaVu, 'A', 'V'), 0);
    EXPECT_EQ(fonts.Kerning(DejaVu, 'A', 0xAC00), 0) << "a character the face lacks";
    EXPECT_EQ(fonts.Kerning(DejaVu, 0xF0000, 'V'), 0);
    EXPECT_EQ(fonts.Kerning({"No Such Family", 400, false}, 'A', 'V'), 0);
}

TEST(FreeTypeGlyphSource, FamilyLists) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    FontFamilyList english = fonts.Families(false), korean = fonts.Families(true);
    EXPECT_EQ(fonts.Families(false), english) << "the same list object";
    EXPECT_EQ(fonts.Families(true), korean);
    auto contains = [](const FontFamilyList& list, const FontFamilyName& name) {
        return std::find(list->begin(), list->end(), name) != list->end();
    };
    EXPECT_TRUE(contains(english, {"DejaVu Sans", "DejaVu Sans"}));
    EXPECT_TRUE(contains(english, {"NanumGothic", "NanumGothic"}));
    EXPECT_TRUE(contains(korean, {"나눔고딕", "NanumGothic"}));
    EXPECT_TRUE(contains(korean, {"DejaVu Sans", "DejaVu Sans"}));
    for (const FontFamilyList& list : {english, korean}) {
        std::vector<std::string> names;
        for (const FontFamilyName& f : *list) {
            EXPECT_FALSE(f.Name.empty() || f.Name[0] == '@');
            names.push_back(f.Name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "each family once";
    }
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (size_t i = 1; i < english->size(); ++i)
        EXPECT_LE(lower((*english)[i - 1].Shown), lower((*english)[i].Shown));
}

TEST(FreeTypeGlyphSource, GlyphsWithHolesRenderTheirHoles) {
    FreeTypeGlyphSource& fonts = FreeTypeGlyphSource::Shared();
    for (const auto& [face, codePoint] : {std::pair{DejaVu, int32_t('O')}, std::pair{Nanum, int32_t(0x3147)}}) {
        GlyphShape shape = fonts.Glyph(face, codePoint);
        auto loops = Polygons(shape, 10, 110, 100);
        std::vector<Point> all;
        for (const auto& loop : loops) all.insert(all.end(), loop.begin(), loop.end());
        PixelRect rect = Rect::Around(all).Enclosing();
        auto mask = OutlineRaster::Coverage(loops, rect, 16);
        // Along the middle row: ink on the left, the hole in the middle, ink on the right.
        int32_t row = rect.Height / 2;
        const uint8_t* line = mask.data() + size_t(row) * size_t(rect.Width);
        EXPECT_EQ(line[rect.Width / 2], 0) << codePoint;
        EXPECT_EQ(*std::max_element(line, line + rect.Width / 2), 255) << codePoint;
        EXPECT_EQ(*std::max_element(line + rect.Width / 2, line + rect.Width), 255) << codePoint;
    }
}

}  // namespace
}  // namespace ormolite::shell
