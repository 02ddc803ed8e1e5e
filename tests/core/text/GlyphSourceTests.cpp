/*
 * Checks the value records of the glyph interface and the contract of IGlyphSource. The
 * compile-time asserts require that these pairs of unrelated records cannot be compared and that
 * the interface is abstract. The record tests pin equality, hashing and printed forms, with
 * segment and figure lists compared by pointer identity rather than by content. A small
 * table-backed source, used only through an interface reference, shows the fallback answers and
 * how caching makes repeated glyph queries return the same list objects.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/text/GlyphSource.h"

namespace ormolite {
namespace {

// True when a == b compiles for the two types; the asserts below use its negation to require that
// neither pair has an equality operator between them.
template <class A, class B>
concept Comparable = requires(const A& a, const B& b) { a == b; };
static_assert(!Comparable<FontMetricsEm, Point>);
static_assert(!Comparable<GlyphShape, GlyphFigure>);
static_assert(std::is_abstract_v<IGlyphSource>);

TEST(TextFace, FamiliesCompareOrdinally) {
    EXPECT_EQ((TextFace{"Arial", 700, true}), (TextFace{"Arial", 700, true}));
    EXPECT_EQ((TextFace{"Arial", 700, true}).Hash(), (TextFace{"Arial", 700, true}).Hash());
    // Family names compare ordinally, so a difference in case alone makes the faces unequal.
    EXPECT_NE((TextFace{"Arial", 700, true}), (TextFace{"arial", 700, true}));
    EXPECT_NE((TextFace{"Arial", 700, true}), (TextFace{"Arial", 400, true}));
    EXPECT_NE((TextFace{"Arial", 700, true}), (TextFace{"Arial", 700, false}));
    // The printed form writes the italic flag as False, capitalised, and keeps the non-Latin
    // family text as given.
    EXPECT_EQ((TextFace{"맑은 고딕", 400, false}).ToString(),
              "TextFace { Family = 맑은 고딕, Weight = 400, Italic = False }");
}

TEST(GlyphRecords, ListsCompareByIdentity) {
    auto segments = std::make_shared<const std::vector<GlyphSegment>>(
        std::vector<GlyphSegment>{GlyphSegment::Line({1, 0}), GlyphSegment::Curve({1, -1}, {0, -1}, {0, -0.5})});
    auto sameContent = std::make_shared<const std::vector<GlyphSegment>>(*segments);
    GlyphFigure a{{0, 0}, segments};
    // A start of -0.0 compares equal to 0, and the segments pointer is shared, so WithStart here
    // yields an equal figure with an equal hash.
    EXPECT_EQ(a, a.WithStart({0, -0.0}));
    EXPECT_EQ(a.Hash(), a.WithStart({0, -0.0}).Hash());
    // sameContent copies every segment into a new vector object, so the figures differ even though
    // their segments match one for one.
    EXPECT_NE(a, a.WithSegments(sameContent));
    EXPECT_EQ((GlyphShape{0.5, nullptr}), (GlyphShape{0.5, nullptr}));
    EXPECT_EQ(GlyphShape::Missing(), GlyphShape::Missing());
    // Missing equals Missing but not a shape with a freshly made empty list, so each Missing
    // shares one list object.
    EXPECT_NE(GlyphShape::Missing(), GlyphShape::Missing().WithFigures(std::make_shared<const std::vector<GlyphFigure>>()));
    EXPECT_TRUE(GlyphShape::Missing().Figures->empty());
    EXPECT_EQ(GlyphShape::Missing().Advance, 0.5);

    // Line segments ignore their controls, but they are still part of the value.
    EXPECT_NE(GlyphSegment::Line({1, 1}), GlyphSegment::Line({1, 1}).WithControl1({5, 5}));
}

TEST(GlyphRecords, PrintedForms) {
    EXPECT_EQ(FontMetricsEm::Unresolved().ToString(), "FontMetricsEm { Ascent = 0.9, Descent = 0.25, LineGap = 0 }");
    EXPECT_EQ(GlyphShape::Missing().ToString(), "GlyphShape { Advance = 0.5, Figures = GlyphFigure[] }");
    // A Line segment stores its end in both controls, as its printed form shows.
    EXPECT_EQ(GlyphSegment::Line({1, 2}).ToString(),
              "GlyphSegment { Control1 = Point { X = 1, Y = 2 }, Control2 = Point { X = 1, Y = 2 }, End = Point { X = "
              "1, Y = 2 }, IsCurve = False }");
    // A default figure starts at the origin and holds an empty segment list, printed as
    // GlyphSegment[].
    EXPECT_EQ(GlyphFigure{}.ToString(), "GlyphFigure { Start = Point { X = 0, Y = 0 }, Segments = GlyphSegment[] }");
}

// A source that answers like the platform ones: a fallback for unknown faces and code points, glyphs
// cached so that equal questions get the very same answer.
class TableGlyphSource final : public IGlyphSource {
public:
    // Only the family decides the answer; any other family gets the Unresolved metrics, whatever
    // its weight or italic flag.
    FontMetricsEm Metrics(const TextFace& face) override {
        return face.Family == "Test Sans" ? FontMetricsEm{0.8, 0.2, 0.1} : FontMetricsEm::Unresolved();
    }
    // Cached by family and code point, so faces that differ only in weight or italic share
    // entries. The first query builds and stores the shape, and later queries return that stored
    // shape, so their figure lists are the same object and compare equal.
    GlyphShape Glyph(const TextFace& face, int32_t codePoint) override {
        auto key = std::make_pair(face.Family, codePoint);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        GlyphShape shape = GlyphShape::Missing();
        // The space gets a positive advance and an empty figure list, so it moves the pen but
        // draws nothing.
        if (face.Family == "Test Sans" && codePoint == ' ') shape = GlyphShape{0.25, GlyphShape::EmptyFigures()};
        if (face.Family == "Test Sans" && codePoint == 'I') {
            auto segments = std::make_shared<const std::vector<GlyphSegment>>(std::vector<GlyphSegment>{
                GlyphSegment::Line({0.1, -0.7}), GlyphSegment::Line({0, -0.7})});
            shape = GlyphShape{0.2, std::make_shared<const std::vector<GlyphFigure>>(
                                        std::vector<GlyphFigure>{GlyphFigure{{0, 0}, segments}})};
        }
        // Unknown families and code points are cached too, as Missing.
        return cache_.emplace(key, shape).first->second;
    }
    double Kerning(const TextFace&, int32_t, int32_t) override { return 0; }

private:
    std::map<std::pair<std::string, int32_t>, GlyphShape> cache_;
};

TEST(IGlyphSource, ContractThroughTheInterface) {
    TableGlyphSource table;
    IGlyphSource& source = table;
    TextFace face{"Test Sans", 400, false};
    EXPECT_EQ(source.Metrics(TextFace{"No Such Family", 400, false}), FontMetricsEm::Unresolved());
    GlyphShape space = source.Glyph(face, ' ');
    EXPECT_GT(space.Advance, 0);
    EXPECT_TRUE(space.Figures->empty());
    // 0x1F600 is not in the table, so the Missing fallback comes back.
    EXPECT_EQ(source.Glyph(face, 0x1F600), GlyphShape::Missing());
    // Equal questions, equal answers: figure lists compare by identity, so the cached object is returned.
    EXPECT_EQ(source.Glyph(face, 'I'), source.Glyph(face, 'I'));
    EXPECT_EQ(source.Glyph(face, 'I').Figures->size(), 1u);
}

}  // namespace
}  // namespace ormolite
