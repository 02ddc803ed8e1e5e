// Adjustment blocks: byte sizes and values both ways, curve tidying and handles, hue wrapping, gradient
// stops, and the blocks that drop their layer.
#include <gtest/gtest.h>

#include "core/psd/PsdAdjustments.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestFile.h"

namespace ormolite {
namespace {

using testing::Hex;
using testing::Written;

// Reads a block body through a file layer, the way the importer does.
struct Outcome {
    // Empty when the reader produced no adjustment from the blocks.
    std::optional<LayerAdjustment> Adjustment;
    // Collects the notes the reader reports through its sink, so tests can count each kind.
    PsdNotes Notes;
};

// Builds a one-layer PSD carrying the given tagged blocks and reads it back through PsdFile, so
// the adjustment goes through the same layer parsing as a real import. Modes 1 and 4 get one and
// four channels, and every other mode, including the default 3, gets three.
Outcome ReadBlocks(std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks, int mode = 3) {
    testing::TestFile f;
    f.Mode = mode;
    f.Channels = mode == 1 ? 1 : mode == 4 ? 4 : 3;
    testing::TestLayer layer;
    layer.Blocks = std::move(blocks);
    f.Layers = {layer};
    PsdFile file = PsdFile::Read(testing::BuildPsd(f));
    Outcome outcome;
    outcome.Adjustment = PsdAdjustments::Read(file, file.Layers[0], outcome.Notes.Sink());
    return outcome;
}

// Serialises a block writer's body alone, without its key.
std::vector<uint8_t> Block(const PsdBlockWriter& writer) { return Written(writer.Write); }

// A Levels block is a version word followed by 29 records of five words: input floor, input
// ceiling, output floor, output ceiling and gamma times 100. That makes 2 + 29 × 10 = 292 bytes.
TEST(PsdAdjustmentsTests, LevelsAre292BytesAndRoundToEven) {
    LevelsSettings settings;
    settings.Ranges = EquatableList<LevelRange>{LevelRange{10, 0.125, 250, 5, 240}};
    auto bytes = Written([&](PsdWriter& w) { PsdAdjustments::WriteLevels(w, settings); });
    ASSERT_EQ(bytes.size(), 292u);
    PsdReader r(bytes);
    EXPECT_EQ(r.U16(), 2);
    EXPECT_EQ(r.U16(), 10);
    EXPECT_EQ(r.U16(), 250);
    EXPECT_EQ(r.U16(), 5);
    EXPECT_EQ(r.U16(), 240);
    EXPECT_EQ(r.U16(), 12);  // 12.5 to even
    // 28 default records follow.
    for (int i = 1; i < 29; ++i) {
        EXPECT_EQ(r.U16(), 0);
        EXPECT_EQ(r.U16(), 255);
        EXPECT_EQ(r.U16(), 0);
        EXPECT_EQ(r.U16(), 255);
        EXPECT_EQ(r.U16(), 100);
    }
    LevelsSettings low;
    low.Ranges = EquatableList<LevelRange>{LevelRange{0, 0.05, 255, 0, 255}};
    auto clamped = Written([&](PsdWriter& w) { PsdAdjustments::WriteLevels(w, low); });
    // Offset 10 is the first record's gamma word, after the version and four range words. A gamma
    // of 0.05 would be 5 but is written as 10, the smallest value the writer uses.
    EXPECT_EQ(PsdReader::BigU16(clamped.data() + 10), 10);

    auto read = ReadBlocks({{"levl", bytes}});
    ASSERT_TRUE(read.Adjustment);
    EXPECT_EQ(read.Adjustment->Kind, AdjustmentKind::Levels);
    ASSERT_EQ(read.Adjustment->Levels.Ranges.Count(), 4);
    // The stored 12 reads back as gamma 0.12, not the 0.125 that was written.
    EXPECT_EQ(read.Adjustment->Levels.Ranges[0], (LevelRange{10, 0.12, 250, 5, 240}.Normalized()));
    // Only four ranges are kept. Any beyond the first written one equal the default range.
    EXPECT_EQ(read.Adjustment->Levels.Ranges[1], LevelRange{});
}

// Writes a flag byte, a version, a channel selector and then each curve as a point count followed
// by pairs. Each pair puts the output word before the input word.
std::vector<uint8_t> CurvesBlock(uint8_t flag, uint16_t version, uint32_t selector,
                                 const std::vector<std::vector<std::pair<int, int>>>& curves) {
    return Written([&](PsdWriter& w) {
        w.U8(flag);
        w.U16(version);
        w.U32(selector);
        for (const auto& curve : curves) {
            w.U16(static_cast<uint16_t>(curve.size()));
            for (auto [input, output] : curve) {
                w.U16(static_cast<uint16_t>(output));
                w.U16(static_cast<uint16_t>(input));
            }
        }
    });
}

CurvePoints Points(std::initializer_list<std::pair<double, double>> points) {
    std::vector<CurvePoint> list;
    for (auto [x, y] : points) list.push_back({x, y});
    return CurvePoints(std::move(list));
}

TEST(PsdAdjustmentsTests, CurvesReadTidied) {
    // Selector 0b10010 sets bits 1 and 4. The first curve goes to channel 1 and is tidied: its
    // points are sorted by input, the second point at input 128 is dropped in favour of the first
    // (64), and flat ends are added at 0 and 255 using the nearest point's output.
    auto read = ReadBlocks({{"curv", CurvesBlock(0, 1, 0b10010, {{{128, 64}, {128, 200}, {10, 10}}, {{5, 5}}})}});
    ASSERT_TRUE(read.Adjustment);
    const auto& channels = read.Adjustment->Curves.Channels;
    EXPECT_EQ(channels[1], Points({{0, 10}, {10, 10}, {128, 64}, {255, 64}}));
    // Channels that no selector bit names stay diagonal.
    for (int i : {0, 2, 3}) EXPECT_EQ(channels[i], CurvesSettings::Diagonal());

    // Another version counts channels instead of naming them; values past 255 are cut.
    auto counted = ReadBlocks({{"curv", CurvesBlock(0, 4, 2, {{{0, 300}, {300, 0}}, {}})}});
    EXPECT_EQ(counted.Adjustment->Curves.Channels[0], Points({{0, 255}, {255, 0}}));
    EXPECT_EQ(counted.Adjustment->Curves.Channels[1], CurvesSettings::Diagonal());

    // A set flag byte makes the reader drop the block and record one AdjustmentDropped note.
    auto table = ReadBlocks({{"curv", CurvesBlock(1, 1, 1, {{{0, 0}}})}});
    EXPECT_FALSE(table.Adjustment);
    EXPECT_EQ(table.Notes.Count(PsdNote::AdjustmentDropped), 1);

    std::vector<CurvePoint> many;
    // Forty points at x = 0, 6, …, 234 are tidied down to 32 points, with the last point at x =
    // 255.
    for (int i = 0; i < 40; ++i) many.push_back({i * 6.0, 255 - i * 6.0});
    const auto tidy = PsdAdjustments::Tidy(many);
    EXPECT_EQ(tidy.Count(), 32);
    EXPECT_EQ(tidy[31].X, 255);
}

TEST(PsdAdjustmentsTests, CurveHandlesAndTheWrittenBlock) {
    CurvesSettings settings;
    std::vector<CurvePoint> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back({i * 255.0 / 19, i * 255.0 / 19});
    settings.Channels = settings.Channels.With(1, CurvePoints(twenty)).With(2, Points({{0.4, 3}, {0.2, 9}}));
    const auto handles = PsdAdjustments::Handles(settings, 1);
    // Twenty points on the diagonal give sixteen handles at x = 0, 17, …, 255.
    ASSERT_EQ(handles.size(), 16u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(handles[static_cast<size_t>(k)].X, 17 * k);
    // Channel 2's two points both lie below x = 1, and they come out as just the two corners.
    EXPECT_EQ(PsdAdjustments::Handles(settings, 2), (std::vector<CurvePoint>{{0, 0}, {255, 255}}));

    auto writer = PsdAdjustments::Writer(LayerAdjustment(AdjustmentKind::Curves).WithCurves(settings), nullptr);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Key, "curv");
    auto bytes = Block(*writer);
    // Flag, version, selector, four curves (2 + 16 + 2 + 2 points), then the trailer of the same four.
    EXPECT_EQ(bytes.size(), 7u + (8 + 4 * 22) + (4 + 2 + 4 + 4 * 4 + 4 * 22));
    auto back = ReadBlocks({{"curv", bytes}});
    // Reading the written block back keeps the sixteen handles, not the twenty original points.
    EXPECT_EQ(back.Adjustment->Curves.Channels[1].Count(), 16);
    EXPECT_EQ(back.Adjustment->Curves.Channels[0], CurvesSettings::Diagonal());
}

TEST(PsdAdjustmentsTests, HueSaturationWrapsAndClamps) {
    // Lays out a hue block: version, colorize byte, padding byte, the colorize triple, the master
    // triple, then six colour ranges. Each range has four band bounds and three values, and only
    // range 2 gets a hue of 500.
    auto block = [](uint16_t version, bool colorize, std::array<int16_t, 3> colour, std::array<int16_t, 3> master) {
        return Written([&](PsdWriter& w) {
            w.U16(version);
            w.U8(colorize ? 1 : 0);
            w.U8(0);
            for (auto v : colour) w.I16(v);
            for (auto v : master) w.I16(v);
            for (int range = 0; range < 6; ++range) {
                for (int16_t h : {-15, 15, 45, 375}) w.I16(h);
                const int16_t hue = range == 2 ? 500 : 0;
                w.I16(hue);
                w.I16(0);
                w.I16(0);
            }
        });
    };
    auto colourised = ReadBlocks({{"hue2", block(2, true, {-30, 150, -120}, {99, 99, 99})}});
    ASSERT_TRUE(colourised.Adjustment);
    const auto& a = *colourised.Adjustment;
    // Colorize hue -30 wraps to 330. Saturation 150 and lightness -120 are clamped to 100 and
    // -100.
    EXPECT_EQ(a.Hue, 330);
    EXPECT_EQ(a.Saturation, 100);
    EXPECT_EQ(a.Lightness, -100);
    EXPECT_TRUE(a.Colorize);
    // The band bounds -15 and 375 wrap into 0..359, giving 345 and 15.
    EXPECT_EQ(*a.HsvSettings->Bands.Get(ColorRange::Reds), (HueBand{345, 15, 45, 15}));
    // A range hue of 500 is read as 180.
    EXPECT_EQ(*a.HsvSettings->Adjustments.Get(ColorRange::Greens), (RangeAdjustment{180, 0, 0}));
    // A range whose three values are all zero has no adjustment stored.
    EXPECT_FALSE(a.HsvSettings->Adjustments.Get(ColorRange::Reds));

    // Written back, the colorize hue comes out as -30 again (4 + 12 + 6 x 14 = 100 bytes).
    auto writer = PsdAdjustments::Writer(a, nullptr);
    auto bytes = Block(*writer);
    ASSERT_EQ(bytes.size(), 100u);
    // The colorize hue word sits at offset 4, after the version, the colorize byte and the padding
    // byte.
    EXPECT_EQ(static_cast<int16_t>(PsdReader::BigU16(bytes.data() + 4)), -30);

    auto plain = ReadBlocks({{"hue2", block(2, false, {0, 25, 0}, {200, -150, 50})}});
    // Without colorize the master triple is used: hue 200 becomes 180, saturation -150 becomes
    // -100, and lightness 50 stays as it is.
    EXPECT_EQ(plain.Adjustment->Hue, 180);
    EXPECT_EQ(plain.Adjustment->Saturation, -100);
    EXPECT_EQ(plain.Adjustment->Lightness, 50);

    // Version 1 hue blocks are not read; the block is dropped with one note.
    auto old = ReadBlocks({{"hue2", block(1, false, {0, 0, 0}, {0, 0, 0})}});
    EXPECT_FALSE(old.Adjustment);
    EXPECT_EQ(old.Notes.Count(PsdNote::AdjustmentDropped), 1);

    PsdNotes notes;
    auto inverted = LayerAdjustment(AdjustmentKind::Hsv).WithHsvSettings(HueSaturationSettings{}.WithInvertRange(true));
    // Invert range can't be written as given. A writer is still returned, and one
    // AdjustmentSimplified note is recorded.
    EXPECT_TRUE(PsdAdjustments::Writer(inverted, notes.Sink()));
    EXPECT_EQ(notes.Count(PsdNote::AdjustmentSimplified), 1);
}

TEST(PsdAdjustmentsTests, ExposureAndGradientMap) {
    auto exposure = PsdAdjustments::Writer(LayerAdjustment(AdjustmentKind::Exposure), nullptr);
    auto bytes = Block(*exposure);
    // The default exposure block is version 1, exposure 0.0, offset 0.0 and gamma 1.0 (3F 80 00 00
    // as a big-endian float).
    EXPECT_EQ(bytes, Hex("00 01 00 00 00 00 00 00 00 00 3F 80 00 00"));
    auto read = ReadBlocks({{"expA", Written([](PsdWriter& w) {
                                 w.U16(1);
                                 w.F32(1.5f);
                                 w.F32(0.25f);
                                 w.F32(2.0f);
                             })}});
    EXPECT_EQ(*read.Adjustment->ExposureSettings, (ExposureSettings{1.5, 0.25, 2.0}.Normalized()));

    GradientMapSettings settings;
    settings.Shadows = {0.5, 0, 1};
    // Each channel is clamped into 0..1, so these highlights read back as {1, 1, 0}.
    settings.Highlights = {1, 2, -1};  // clamped when written
    settings.Reversed = true;
    auto gradient = Block(*PsdAdjustments::Writer(LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(settings), nullptr));
    auto back = ReadBlocks({{"grdm", gradient}});
    ASSERT_TRUE(back.Adjustment);
    EXPECT_TRUE(back.Notes.Empty());
    const auto& g = *back.Adjustment->GradientMapSettings;
    EXPECT_TRUE(g.Reversed);
    // Shadows red reads back only near 0.5, within 1e-5.
    EXPECT_NEAR(g.Shadows.Red, 0.5, 1e-5);
    EXPECT_EQ(g.Highlights, (AdjustmentColor{1, 1, 0}));

    // Builds a gradient block: version 3, two flag bytes, four zero bytes, the name "g" and the
    // colour stops. Each colour stop is a location, a midpoint, a zero word, the grey value three
    // times, a zero word and two zero bytes. The opacity stops follow, each with location 0,
    // midpoint 50 and the given opacity.
    auto stops = [](std::vector<std::array<uint32_t, 3>> colour, std::vector<uint16_t> opacity) {
        return Written([&](PsdWriter& w) {
            w.U16(3);
            w.U8(0);
            w.U8(0);
            w.Zeros(4);
            w.Unicode("g", true);
            w.U16(static_cast<uint16_t>(colour.size()));
            for (auto [location, midpoint, grey] : colour) {
                w.U32(location);
                w.U32(midpoint);
                w.U16(0);
                for (int i = 0; i < 3; ++i) w.U16(static_cast<uint16_t>(grey));
                w.U16(0);
                w.Zeros(2);
            }
            w.U16(static_cast<uint16_t>(opacity.size()));
            for (uint16_t o : opacity) {
                w.U32(0);
                w.U32(50);
                w.U16(o);
            }
        });
    };
    // The stops are given out of order (locations 4096, 0, 2048). The stops at 0 and 4096 become
    // shadows and highlights, black and white. The middle stop costs one GradientMapSimplified
    // note.
    auto three = ReadBlocks({{"grdm", stops({{4096, 50, 65535}, {0, 50, 0}, {2048, 50, 100}}, {255})}});
    EXPECT_EQ(three.Notes.Count(PsdNote::GradientMapSimplified), 1);
    EXPECT_EQ(three.Adjustment->GradientMapSettings->Shadows, (AdjustmentColor{0, 0, 0}));
    EXPECT_EQ(three.Adjustment->GradientMapSettings->Highlights, (AdjustmentColor{1, 1, 1}));
    // Two opaque stops at the ends and full opacity map without notes. An opacity of 254 is enough
    // to record a note.
    EXPECT_TRUE(ReadBlocks({{"grdm", stops({{0, 50, 0}, {4096, 50, 65535}}, {255, 255})}}).Notes.Empty());
    EXPECT_EQ(ReadBlocks({{"grdm", stops({{0, 50, 0}, {4096, 50, 65535}}, {254})}}).Notes.Count(PsdNote::GradientMapSimplified), 1);
    // A gradient with no stops gives no adjustment and one AdjustmentDropped note.
    auto empty = ReadBlocks({{"grdm", stops({}, {})}});
    EXPECT_FALSE(empty.Adjustment);
    EXPECT_EQ(empty.Notes.Count(PsdNote::AdjustmentDropped), 1);
}

TEST(PsdAdjustmentsTests, PrecedenceAndWhatCannotBeWritten) {
    LevelsSettings levels;
    auto both = ReadBlocks({{"curv", CurvesBlock(0, 1, 1, {{{0, 0}, {255, 255}}})},
                            {"levl", Written([&](PsdWriter& w) { PsdAdjustments::WriteLevels(w, levels); })}});
    // When a layer has both a curves block and a levels block, the levels block is the one read.
    EXPECT_EQ(both.Adjustment->Kind, AdjustmentKind::Levels);
    // A brit block gives no adjustment.
    EXPECT_FALSE(ReadBlocks({{"brit", Hex("00 00")}}).Adjustment);
    // A levels block cut after its version and one word is dropped with a note.
    auto cut = ReadBlocks({{"levl", Hex("00 02 00 00")}});
    EXPECT_FALSE(cut.Adjustment);
    EXPECT_EQ(cut.Notes.Count(PsdNote::AdjustmentDropped), 1);

    PsdNotes notes;
    // Grain has no block writer, so Writer returns nothing and records GrainDropped.
    EXPECT_FALSE(PsdAdjustments::Writer(LayerAdjustment(AdjustmentKind::Grain), notes.Sink()));
    EXPECT_EQ(notes.Count(PsdNote::GrainDropped), 1);
    EXPECT_EQ(PsdAdjustments::Writer(LayerAdjustment(AdjustmentKind::Levels), nullptr)->Key, "levl");
}

}  // namespace
}  // namespace ormolite

namespace ormolite {
namespace {

// Writes version 2 and then exactly 29 records. Records not given are filled with the default {0,
// 255, 0, 255, 100}.
std::vector<uint8_t> LevelsBlock(const std::vector<std::array<uint16_t, 5>>& records) {
    return Written([&](PsdWriter& w) {
        w.U16(2);
        for (size_t i = 0; i < 29; ++i) {
            const std::array<uint16_t, 5> record = i < records.size() ? records[i] : std::array<uint16_t, 5>{0, 255, 0, 255, 100};
            for (uint16_t v : record) w.U16(v);
        }
    });
}

// A greyscale document keeps its grey channel's levels and curves after the composite record; drawn as
// RGB, the grey channel's settings apply to red, green and blue alike, and a grey image stays grey.
TEST(PsdAdjustmentsTests, GreyDocumentsAdjustEveryColourChannelByTheGreyOne) {
    // The grey record is the second one. Its gamma word 152 reads as 1.52.
    const LevelRange grey = LevelRange{39, 1.52, 217, 25, 255}.Normalized();
    auto levels = ReadBlocks({{"levl", LevelsBlock({{0, 255, 0, 255, 100}, {39, 217, 25, 255, 152}})}}, 1);
    ASSERT_TRUE(levels.Adjustment);
    // In a mode 1 document, record 1 applies to channels 1, 2 and 3, while the composite record 0
    // stays at its default.
    for (int channel = 1; channel < 4; ++channel) EXPECT_EQ(levels.Adjustment->Levels.Ranges[channel], grey) << channel;
    EXPECT_EQ(levels.Adjustment->Levels.Ranges[0], LevelRange{});
    EXPECT_TRUE(levels.Notes.Empty());

    // Selector 0b10 names channel 1. In the grey document its curve is copied to all three colour
    // channels.
    auto curves = ReadBlocks({{"curv", CurvesBlock(0, 1, 0b10, {{{0, 0}, {255, 159}}})}}, 1);
    ASSERT_TRUE(curves.Adjustment);
    for (int channel = 1; channel < 4; ++channel)
        EXPECT_EQ(curves.Adjustment->Curves.Channels[channel], (CurvePoints{CurvePoint{0, 0}, CurvePoint{255, 159}}));
    EXPECT_TRUE(curves.Notes.Empty());

    // The same block in an RGB document is the red channel's alone.
    auto red = ReadBlocks({{"levl", LevelsBlock({{0, 255, 0, 255, 100}, {39, 217, 25, 255, 152}})}});
    EXPECT_EQ(red.Adjustment->Levels.Ranges[1], grey);
    EXPECT_EQ(red.Adjustment->Levels.Ranges[2], LevelRange{});
}

// What the model draws differently from the saving program is read all the same and counted once per
// layer: curves where the saving program's spline swings away from the model's monotone curve, lightness
// changes, saturation raised enough to part by two levels, and every adjustment of a document whose
// colours are not RGB or grey.
TEST(PsdAdjustmentsTests, AdjustmentsTheModelDrawsDifferentlyAreCounted) {
    // Builds a version 2 hue block. With colorize set, the lightness goes into the colorize
    // triple, and otherwise into the master triple. The master hue is 30 and the master saturation
    // is the given value. Each range has bounds 15, 45, 75 and 105, and only the first range's
    // saturation (its sixth value) takes the reds argument.
    const auto hue = [](int16_t lightness, bool colorize, int16_t saturation = -20, int16_t reds = 0) {
        return Written([&](PsdWriter& w) {
            w.U16(2);
            w.U8(colorize ? 1 : 0);
            w.U8(0);
            for (int16_t v : {int16_t{0}, int16_t{25}, colorize ? lightness : int16_t{0}}) w.I16(v);
            for (int16_t v : {int16_t{30}, saturation, colorize ? int16_t{0} : lightness}) w.I16(v);
            for (int range = 0; range < 6; ++range)
                for (int16_t v : {int16_t{15}, int16_t{45}, int16_t{75}, int16_t{105}, int16_t{0},
                                  range == 0 ? reds : int16_t{0}, int16_t{0}})
                    w.I16(v);
        });
    };
    // An exposure block of version 1 with exposure 1.0, offset 0.0 and gamma 1.0.
    const auto exposure = Written([](PsdWriter& w) {
        w.U16(1);
        w.F32(1);
        w.F32(0);
        w.F32(1);
    });
    struct Case {
        const char* name;
        std::string key;
        std::vector<uint8_t> block;
        int mode;
        bool approximated;
    } cases[] = {
        {"a straight curve", "curv", CurvesBlock(0, 1, 1, {{{0, 0}, {255, 255}}}), 3, false},
        {"three points on a line", "curv", CurvesBlock(0, 1, 1, {{{0, 0}, {128, 128}, {255, 255}}}), 3, false},
        // The spline through these passes 174 at 78, the monotone curve 151.
        {"a curve that swings", "curv", CurvesBlock(0, 1, 1, {{{0, 0}, {52, 127}, {255, 255}}}), 3, true},
        {"hue and saturation only", "hue2", hue(0, false), 3, false},
        // Raising saturation by s parts from the saving program by up to 127.5 s^2 levels: 1.8 at 12.
        {"saturation raised a little", "hue2", hue(0, false, 12), 3, false},
        {"saturation raised strongly", "hue2", hue(0, false, 60), 3, true},
        {"saturation raised in one colour range", "hue2", hue(0, false, 0, 40), 3, true},
        {"saturation lowered to grey", "hue2", hue(0, false, -100), 3, false},
        {"colourised without a lightness change", "hue2", hue(0, true, 60), 3, false},
        {"saturation raised in a grey document", "hue2", hue(0, false, 60), 1, false},
        {"a lightness change", "hue2", hue(28, false), 3, true},
        {"colourised with a lightness change", "hue2", hue(-40, true), 3, true},
        {"lightness in a grey document", "hue2", hue(28, false), 1, false},
        {"colourised in a grey document", "hue2", hue(0, true), 1, true},
        {"exposure", "expA", exposure, 3, false},
        {"exposure in a grey document", "expA", exposure, 1, true},
        {"levels in a CMYK document", "levl", LevelsBlock({{10, 240, 0, 255, 100}}), 4, true},
        {"levels in a Lab document", "levl", LevelsBlock({{10, 240, 0, 255, 100}}), 9, true},
    };
    // Every case must still give an adjustment. Only the note count tells approximated cases from
    // exact ones.
    for (const Case& c : cases) {
        auto read = ReadBlocks({{c.key, c.block}}, c.mode);
        ASSERT_TRUE(read.Adjustment) << c.name;
        EXPECT_EQ(read.Notes.Count(PsdNote::AdjustmentApproximated), c.approximated ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace ormolite
