#include "core/text/FontKerning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/core/text/FontTableBuilder.h"

namespace ormolite {
namespace {

using testing::ClassDef;
using testing::Coverage;
using testing::Extension;
using testing::Gpos;
using testing::GposFeature;
using testing::GposLookup;
using testing::KernPair;
using testing::LegacyKern;
using testing::PairPosFormat1;
using testing::PairPosFormat2;
using testing::TableBytes;

constexpr uint16_t A = 36, T = 55, V = 57, O = 82, W = 58;

std::shared_ptr<FontKerning> ReadGpos(const std::vector<uint8_t>& gpos, double unitsPerEm = 1000) {
    return FontKerning::Read(gpos, {}, unitsPerEm);
}

TEST(FontKerning, GlyphPairsWithEitherCoverageAndAnyValueFormat) {
    struct Case {
        uint32_t valueFormat1, valueFormat2;
        int coverageFormat;
        double expectedAV;  // in em, for an advance of -80 at 1000 units per em
    };
    const Case cases[] = {
        {0x0004, 0, 1, -0.08},       {0x0004, 0, 2, -0.08},
        {0x0005, 0, 1, -0.08},       {0x0007, 0, 2, -0.08},
        {0x0001, 0, 1, 0.0},         {0x00FF, 0x0001, 1, -0.08},
        {0x0006, 0x0005, 2, -0.08},  {0xFF04, 0xFF00, 1, -0.08},  // high bits add no fields
    };
    for (const Case& c : cases) {
        auto gpos = Gpos({{"kern", {0}}},
                         {{2, {PairPosFormat1({{A, V, -80}, {A, W, -40}, {T, O, -120}, {T, A, -60}}, c.valueFormat1,
                                              c.valueFormat2, c.coverageFormat)}}});
        auto reader = ReadGpos(gpos);
        ASSERT_TRUE(reader) << c.valueFormat1;
        EXPECT_DOUBLE_EQ(reader->Pair(A, V), c.expectedAV) << std::hex << c.valueFormat1 << " " << c.valueFormat2;
        EXPECT_DOUBLE_EQ(reader->Pair(T, O), c.expectedAV == 0 ? 0 : -0.12) << std::hex << c.valueFormat1;
        EXPECT_DOUBLE_EQ(reader->Pair(T, A), c.expectedAV == 0 ? 0 : -0.06) << std::hex << c.valueFormat1;
        EXPECT_EQ(reader->Pair(V, A), 0) << "left not covered";
        EXPECT_EQ(reader->Pair(A, O), 0) << "right not in the pair set";
    }
}

TEST(FontKerning, ClassPairsWithEitherClassDefinition) {
    for (int classDefFormat : {1, 2}) {
        // Left classes: A -> 1, T -> 2; right classes: V, W -> 1, O -> 2; everything else class 0.
        auto sub = PairPosFormat2({A, T}, {{A, 1}, {T, 2}}, {{V, 1}, {W, 1}, {O, 2}},
                                  {{0, 0, 0}, {-5, -70, -10}, {-15, -30, -90}}, classDefFormat);
        auto reader = ReadGpos(Gpos({{"kern", {0}}}, {{2, {sub}}}), 1000);
        ASSERT_TRUE(reader);
        EXPECT_DOUBLE_EQ(reader->Pair(A, V), -0.07);
        EXPECT_DOUBLE_EQ(reader->Pair(A, W), -0.07);
        EXPECT_DOUBLE_EQ(reader->Pair(T, O), -0.09);
        EXPECT_DOUBLE_EQ(reader->Pair(T, A), -0.015) << "right glyph in class 0";
        EXPECT_EQ(reader->Pair(O, V), 0) << "left not covered";
    }
}

TEST(FontKerning, ClassPastTheCountEndsTheLookupWithZero) {
    // The class definition puts T in class 5 while only 2 left classes exist: the pair is 0 and the
    // second subtable of the lookup, which does list (T, O), is not tried.
    auto broken = PairPosFormat2({A, T}, {{A, 1}, {T, 5}}, {{O, 1}}, {{0, 0}, {-10, -20}});
    auto fallback = PairPosFormat1({{T, O, -300}});
    auto reader = ReadGpos(Gpos({{"kern", {0}}}, {{2, {broken, fallback}}}), 1000);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Pair(T, O), 0);
    EXPECT_DOUBLE_EQ(reader->Pair(A, O), -0.02);
    // A subtable that does not cover the left glyph passes the search on to the next one.
    auto other = PairPosFormat1({{W, O, -1}});
    auto second = ReadGpos(Gpos({{"kern", {0}}}, {{2, {other, fallback}}}), 1000);
    EXPECT_DOUBLE_EQ(second->Pair(T, O), -0.3);
}

TEST(FontKerning, LookupsFeaturesAndExtensions) {
    auto av = PairPosFormat1({{A, V, -50}});
    auto av2 = PairPosFormat1({{A, V, -25}, {T, O, -10}});
    // Lookup 0 is named by two "kern" features and counts once; lookup 1 adds to it; lookup 2 is named
    // only by "liga" and lookup 3 (a single adjustment) by "kern": neither counts.
    auto gpos = Gpos({{"kern", {0, 1, 0}}, {"kern", {0}}, {"liga", {2}}, {"kern", {3, 9}}},
                     {{2, {av}}, {2, {av2}}, {2, {PairPosFormat1({{A, V, -1000}})}}, {1, {av}}});
    auto reader = ReadGpos(gpos, 1000);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->LookupCount(), 2u);
    EXPECT_DOUBLE_EQ(reader->Pair(A, V), -0.075);
    EXPECT_DOUBLE_EQ(reader->Pair(T, O), -0.01);

    // Extension lookups: a wrapped pair adjustment is read through its 32-bit offset; a wrapped lookup
    // of another type is skipped, so a lookup holding only that is not usable.
    auto ext = ReadGpos(Gpos({{"kern", {0, 1}}}, {{9, {Extension(1, av), Extension(2, av2)}}, {9, {Extension(4, av)}}}));
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->LookupCount(), 1u);
    EXPECT_DOUBLE_EQ(ext->Pair(A, V), -0.025);
    EXPECT_EQ(ReadGpos(Gpos({{"kern", {0}}}, {{9, {Extension(1, av)}}})), nullptr);
}

TEST(FontKerning, GposReplacesTheLegacyTableAndFallsBackToIt) {
    auto kern = LegacyKern({{T, O, -70}, {A, V, -30}});
    auto withAV = Gpos({{"kern", {0}}}, {{2, {PairPosFormat1({{A, V, -90}})}}});
    auto both = FontKerning::Read(withAV, kern, 1000);
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->Pair(A, V), -0.09);
    EXPECT_EQ(both->Pair(T, O), 0) << "pairs that GPOS does not list are 0";

    // No "kern" feature, or "kern" lookups of other types only: the legacy table kerns.
    const std::vector<std::vector<uint8_t>> unusable = {
        Gpos({{"mark", {0}}}, {{2, {PairPosFormat1({{A, V, -90}})}}}),
        Gpos({{"kern", {0}}}, {{1, {PairPosFormat1({{A, V, -90}})}}}),
        {0, 2, 0, 0, 0, 0, 0, 0, 0, 0},  // major version 2
        {0, 1, 0, 0},                    // shorter than the header
    };
    for (const auto& gpos : unusable) {
        auto reader = FontKerning::Read(gpos, kern, 2048);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->LookupCount(), 0u);
        EXPECT_DOUBLE_EQ(reader->Pair(T, O), -70 / 2048.0);
        EXPECT_DOUBLE_EQ(reader->Pair(A, V), -30 / 2048.0);
        EXPECT_EQ(reader->Pair(V, A), 0);
    }
}

TEST(FontKerning, LegacyTableRules) {
    // A non-horizontal and a format 2 subtable are skipped; the first qualifying one is read and a
    // later one is not; a pair listed twice keeps its last value; other flags do not matter.
    TableBytes kern;
    kern.U16(0).U16(4);
    kern.U16(0).U16(20).U16(0x0000).U16(1).U16(0).U16(0).U16(0).U16(T).U16(O).I16(-500);  // vertical
    kern.U16(0).U16(6).U16(0x0201);                                                          // format 2
    kern.U16(0).U16(32).U16(0x0005).U16(3).U16(0).U16(0).U16(0);                             // cross-stream flag too
    kern.U16(A).U16(V).I16(-10).U16(T).U16(O).I16(-20).U16(A).U16(V).I16(-40);
    kern.U16(0).U16(20).U16(0x0001).U16(1).U16(0).U16(0).U16(0).U16(W).U16(A).I16(-99);
    auto reader = FontKerning::Read({}, kern.Bytes(), 0);  // 0 units per em divides by 1
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Pair(A, V), -40);
    EXPECT_EQ(reader->Pair(T, O), -20);
    EXPECT_EQ(reader->Pair(W, A), 0);

    EXPECT_EQ(FontKerning::Read({}, LegacyKern({{A, V, 7}}), NAN)->Pair(A, V), 7) << "NaN units per em divide by 1";
    // A qualifying subtable with no pairs gives an empty map: no reader.
    EXPECT_EQ(FontKerning::Read({}, LegacyKern({}), 1000), nullptr);
    // The 32-bit version of the table is not read.
    auto apple = LegacyKern({{A, V, -10}});
    apple[1] = 1;
    apple[0] = 0;
    TableBytes version1;
    version1.U16(1).U16(0).Append(apple);
    EXPECT_EQ(FontKerning::Read({}, version1.Bytes(), 1000), nullptr);
    EXPECT_EQ(FontKerning::Read({}, {}, 1000), nullptr);
}

TEST(FontKerning, LegacyTableCutInsideItsPairsKeepsWholePairs) {
    auto kern = LegacyKern({{A, V, -10}, {T, O, -20}, {W, A, -30}});
    kern.resize(kern.size() - 3);  // the third pair is cut in half
    auto reader = FontKerning::Read({}, kern, 1);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Pair(T, O), -20);
    EXPECT_EQ(reader->Pair(W, A), 0);
    // Ending inside the pair count is malformed: no legacy pairs at all.
    auto header = LegacyKern({{A, V, -10}});
    header.resize(11);
    EXPECT_EQ(FontKerning::Read({}, header, 1), nullptr);
}

// Pairs answered from one reader, for comparing tables byte for byte against their cut forms.
std::vector<double> Answers(const std::shared_ptr<FontKerning>& reader) {
    std::vector<double> out;
    if (!reader) return out;
    for (uint16_t l : {A, T, V, O, W, uint16_t(0), uint16_t(65535)})
        for (uint16_t r : {A, T, V, O, W, uint16_t(0), uint16_t(65535)}) out.push_back(reader->Pair(l, r));
    return out;
}

std::vector<uint8_t> RichGpos() {
    auto f1 = PairPosFormat1({{A, V, -80}, {A, W, -40}, {T, O, -120}}, 0x0005, 0x0004, 2);
    auto f2 = PairPosFormat2({A, T, V}, {{A, 1}, {T, 2}, {V, 1}}, {{V, 1}, {W, 1}, {O, 2}},
                             {{0, 0, 0}, {-5, -70, -10}, {-15, -30, -90}}, 1, 0x0007, 0x0001);
    return Gpos({{"kern", {0, 1}}, {"kern", {2}}}, {{2, {f1}}, {9, {Extension(2, f2)}}, {2, {f2, f1}}});
}

TEST(FontKerning, EveryTruncationOfATableIsHandled) {
    auto gpos = RichGpos();
    auto kern = LegacyKern({{A, V, -10}, {T, O, -20}, {W, A, -30}});
    ASSERT_TRUE(ReadGpos(gpos));
    for (size_t n = 0; n < gpos.size(); ++n) {
        std::vector<uint8_t> cut(gpos.begin(), gpos.begin() + n);
        auto reader = FontKerning::Read(cut, kern, 1000);
        // Cut tables still give a reader (from the legacy table, or the lookups found), and every pair
        // answer is finite.
        ASSERT_TRUE(reader) << n;
        for (double v : Answers(reader)) ASSERT_TRUE(std::isfinite(v)) << n;
    }
    for (size_t n = 0; n < kern.size(); ++n) {
        std::vector<uint8_t> cut(kern.begin(), kern.begin() + n);
        for (double v : Answers(FontKerning::Read({}, cut, 1000))) ASSERT_TRUE(std::isfinite(v)) << n;
    }
}

TEST(FontKerning, CorruptedTablesNeverReadOutside) {
    // Random bytes written over valid tables; AddressSanitizer checks that nothing is read outside.
    std::mt19937 random(20240611);
    auto gpos = RichGpos();
    auto kern = LegacyKern({{A, V, -10}, {T, O, -20}, {W, A, -30}});
    for (int round = 0; round < 3000; ++round) {
        auto g = gpos;
        auto k = kern;
        int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            g[random() % g.size()] = uint8_t(random() % 4 == 0 ? 0xFF : random());
            k[random() % k.size()] = uint8_t(random());
        }
        for (double v : Answers(FontKerning::Read(g, k, 1000))) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(FontKerning, MalformedSubtableMakesOnlyThatPairZero) {
    // The coverage offset of the first subtable points past the end: every pair through it is 0,
    // and the answer is cached like any other.
    auto good = PairPosFormat1({{A, V, -80}});
    auto bad = good;
    bad[2] = 0xFF;
    bad[3] = 0xF0;
    auto reader = ReadGpos(Gpos({{"kern", {0, 1}}}, {{2, {bad}}, {2, {good}}}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Pair(A, V), 0);
    EXPECT_EQ(reader->Pair(A, V), 0);
}

TEST(FontKerning, TablesNamingHugeOverlappingArraysAreRefused) {
    // Every one of 65,535 "kern" feature records names one feature whose lookup count is read from the
    // records themselves (the bytes "rn" = 29,294 indices): billions of reads from a 400 KB table. The
    // reader treats it as malformed instead of walking them.
    TableBytes features;
    features.U16(1).U16(0).U16(0).U16(10).U16(0);  // header: feature list at 10
    features.U16(65535);
    for (int k = 0; k < 65535; ++k) features.Tag("kern").U16(2);
    auto reader = FontKerning::Read(features.Bytes(), LegacyKern({{A, V, -10}}), 1000);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->LookupCount(), 0u);
    EXPECT_EQ(reader->Pair(A, V), -0.01);

    // 2,000 lookups all naming one lookup table of 65,535 subtables: 131 million subtable entries.
    TableBytes big;
    big.U16(1).U16(0).U16(0).U16(10).U16(0);  // feature list at 10; lookup list offset patched below
    big.U16(1).Tag("kern").U16(8);           // one record; its feature at 10 + 8
    big.U16(0).U16(2000);
    for (int i = 0; i < 2000; ++i) big.U16(uint32_t(i));
    size_t lookupList = big.Size();
    big.SetU16(8, uint32_t(lookupList));
    big.U16(2000);
    for (int i = 0; i < 2000; ++i) big.U16(2 + 2 * 2000);
    big.U16(2).U16(0).U16(65535);
    for (int s = 0; s < 65535; ++s) big.U16(6 + 2 * 65535);
    big.Append(PairPosFormat1({{A, V, -80}}));
    EXPECT_EQ(FontKerning::Read(big.Bytes(), {}, 1000), nullptr);
}

}  // namespace
}  // namespace ormolite
