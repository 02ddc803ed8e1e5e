// Layer effects: the three the model has, what is dropped or simplified, scale and clamps, and the
// written block read back.
#include <gtest/gtest.h>

#include <cmath>

#include "core/psd/PsdEffects.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestFile.h"

namespace ormolite {
namespace {

using testing::Written;

// An effect descriptor with its class id and its "enab" switch; effects are enabled unless asked
// otherwise.
PsdDescriptor Effect(std::string classId, bool enabled = true) {
    PsdDescriptor d;
    d.ClassId = std::move(classId);
    d.Add("enab", enabled);
    return d;
}

// A top-level effects descriptor holding the items in the order given.
PsdDescriptor Top(std::initializer_list<std::pair<const char*, PsdValue>> items) {
    PsdDescriptor top;
    for (const auto& [key, value] : items) top.Add(key, value);
    return top;
}

// Each read gets its own notes, so counts never leak between cases.
struct Read {
    std::optional<LayerEffects> Effects;
    PsdNotes Notes;
};

// The angle is the document's global angle, used by effects that set "uglg" (see the defaults
// case, which passes 90).
Read FromTop(const PsdDescriptor& top, int32_t angle = 120) {
    Read result;
    result.Effects = PsdEffects::FromDescriptor(top, angle, result.Notes.Sink());
    return result;
}

TEST(PsdEffectsTests, EffectsTheModelLacksAreCountedOnce) {
    // The model has no bevel, so there are no effects at all and one EffectDropped note.
    auto bevel = FromTop(Top({{"ebbl", Effect("ebbl")}}));
    EXPECT_FALSE(bevel.Effects);
    EXPECT_EQ(bevel.Notes.Count(PsdNote::EffectDropped), 1);
    // Disabled effects that the model lacks are dropped without a note.
    auto disabled = FromTop(Top({{"ebbl", Effect("ebbl", false)}, {"IrSh", Effect("IrSh", false)}}));
    EXPECT_TRUE(disabled.Notes.Empty());
    // Three dropped notes: one for the inner shadow, one for the inner shadow inside the multi
    // list and one for the pattern fill.
    auto several = FromTop(Top({{"IrSh", Effect("IrSh")}, {"innerShadowMulti", PsdList{Effect("IrSh")}},
                                {"patternFill", Effect("patternFill")}}));
    EXPECT_EQ(several.Notes.Count(PsdNote::EffectDropped), 3);
}

TEST(PsdEffectsTests, ShadowValuesScaleAndClamps) {
    PsdDescriptor colour;
    colour.ClassId = "RGBC";
    // "Bl " has a single trailing space; 255 gives 1.0, 127.5 gives 0.5 and 510 clamps to 1.0.
    colour.Add("Rd  ", 255.0).Add("Grn ", 127.5).Add("Bl ", 510.0);
    auto shadow = Effect("DrSh");
    shadow.Add("Clr ", colour)
        .Add("Opct", PsdUnitFloat{"#Prc", 50})
        .Add("Md  ", PsdEnum{"BlnM", "Scrn"})
        .Add("uglg", false)
        .Add("lagl", PsdUnitFloat{"#Ang", 45})
        .Add("Dstn", PsdUnitFloat{"#Pxl", 20})
        .Add("blur", PsdUnitFloat{"#Pxl", 400})
        .Add("Ckmt", PsdUnitFloat{"#Pxl", 25});
    // "Scl " at 200% doubles distances, so "Dstn" 20 becomes 40; "blur" 400 ends at the 250 cap;
    // "Ckmt" 25 reads as a spread of 0.25 and is not scaled; with "uglg" false the local angle 45
    // is used.
    auto read = FromTop(Top({{"Scl ", PsdUnitFloat{"#Prc", 200}}, {"DrSh", shadow}}));
    ASSERT_TRUE(read.Effects && read.Effects->Shadow);
    const auto& s = *read.Effects->Shadow;
    EXPECT_EQ(s.Red, 1.0);
    EXPECT_EQ(s.Green, 0.5);
    EXPECT_EQ(s.Blue, 1.0);  // "Bl " read when "Bl  " is absent, clamped
    EXPECT_EQ(s.Opacity, 0.5);
    EXPECT_EQ(s.Blend, LayerBlendMode::Screen);
    EXPECT_EQ(s.Angle, 45);
    EXPECT_EQ(s.Distance, 40);
    EXPECT_EQ(s.Size, 250);
    EXPECT_EQ(s.Spread, 0.25);

    // Defaults, and the global angle when "uglg" is set.
    auto plain = Effect("DrSh");
    // A blend given as a string instead of an enumeration falls back to Multiply, and a NaN
    // opacity falls back to 0.75.
    plain.Add("uglg", true).Add("Md  ", "not an enumeration").Add("Opct", std::nan(""));
    auto defaults = FromTop(Top({{"DrSh", plain}}), 90);
    const auto& d = *defaults.Effects->Shadow;
    EXPECT_EQ(d.Angle, 90);
    EXPECT_EQ(d.Blend, LayerBlendMode::Multiply);
    EXPECT_EQ(d.Opacity, 0.75);  // a NaN reads as absent
    EXPECT_EQ(d.Red, 0);
    EXPECT_EQ(d.Distance, 0);
}

TEST(PsdEffectsTests, ListsAndSwitches) {
    auto second = Effect("DrSh");
    second.Add("Dstn", 7.0);
    // The disabled first shadow is passed over, and the enabled second one is read; its plain
    // double 7.0 is taken as the distance.
    auto multi = FromTop(Top({{"dropShadowMulti", PsdList{Effect("DrSh", false), second}}}));
    ASSERT_TRUE(multi.Effects && multi.Effects->Shadow);
    EXPECT_EQ(multi.Effects->Shadow->Distance, 7);

    // With "masterFXSwitch" false, no effects are read even though the shadow and the glow are
    // enabled.
    auto off = FromTop(Top({{"masterFXSwitch", false}, {"DrSh", Effect("DrSh")}, {"OrGl", Effect("OrGl")}}));
    EXPECT_FALSE(off.Effects);
}

TEST(PsdEffectsTests, StrokesAreSolidAndNormal) {
    // Each case gives a stroke descriptor, whether it is noted as simplified, and the size and
    // position expected.
    struct Case {
        PsdDescriptor stroke;
        bool simplified;
        double size;
        StrokePosition position;
    } cases[] = {
        {Effect("FrFX"), false, 3, StrokePosition::Outside},
        {Effect("FrFX").Add("PntT", PsdEnum{"FrFl", "GrFl"}), true, 3, StrokePosition::Outside},
        {Effect("FrFX").Add("Md  ", PsdEnum{"BlnM", "Mltp"}), true, 3, StrokePosition::Outside},
        {Effect("FrFX").Add("Sz  ", PsdUnitFloat{"#Pxl", 0}).Add("Styl", PsdEnum{"FStl", "InsF"}), false, 1,
         StrokePosition::Inside},
        {Effect("FrFX").Add("Sz  ", 9999.0).Add("Styl", PsdEnum{"FStl", "CtrF"}), false, 250, StrokePosition::Center},
    };
    for (const auto& c : cases) {
        // A gradient paint type or a non-normal blend is simplified to a solid normal stroke and
        // noted once; size defaults to 3, a size of 0 becomes 1, 9999 is capped at 250, and "Styl"
        // chooses the position.
        auto read = FromTop(Top({{"FrFX", c.stroke}}));
        ASSERT_TRUE(read.Effects && read.Effects->Stroke);
        EXPECT_EQ(read.Notes.Count(PsdNote::EffectSimplified), c.simplified ? 1 : 0);
        EXPECT_EQ(read.Effects->Stroke->Size, c.size);
        EXPECT_EQ(read.Effects->Stroke->Position, c.position);
        EXPECT_EQ(read.Effects->Stroke->Red, 0);  // black without a colour
        // Opacity defaults to fully opaque.
        EXPECT_EQ(read.Effects->Stroke->Opacity, 1);
    }
}

// A colour is stored in the terms it was picked in: Lab in a Lab document, hue, saturation and brightness
// when picked so; every form reads as the same red, green and blue.
TEST(PsdEffectsTests, StrokeColoursInLabAndHsbBecomeRgb) {
    // Builds a colour descriptor with the given class id and items, in order.
    const auto colour = [](std::string classId, std::initializer_list<std::pair<const char*, PsdValue>> items) {
        PsdDescriptor d;
        d.ClassId = std::move(classId);
        for (const auto& [key, value] : items) d.Add(key, value);
        return d;
    };
    struct Case {
        const char* name;
        PsdDescriptor colour;
        std::array<int, 3> rgb;
    } cases[] = {
        {"rgb", colour("RGBC", {{"Rd  ", 255.0}, {"Grn ", 51.0}, {"Bl  ", 0.0}}), {255, 51, 0}},
        {"lab white", colour("LbCl", {{"Lmnc", 100.0}, {"A   ", 0.0}, {"B   ", 0.0}}), {255, 255, 255}},
        {"lab red", colour("LbCl", {{"Lmnc", 54.0}, {"A   ", 81.0}, {"B   ", 70.0}}), {255, 0, 0}},
        {"hsb orange", colour("HSBC", {{"H   ", PsdUnitFloat{"#Ang", 30}}, {"Strt", 100.0}, {"Brgh", 100.0}}), {255, 128, 0}},
        {"hsb grey", colour("HSBC", {{"H   ", PsdUnitFloat{"#Ang", 200}}, {"Strt", 0.0}, {"Brgh", 40.0}}), {102, 102, 102}},
        {"hsb wrapped hue", colour("HSBC", {{"H   ", PsdUnitFloat{"#Ang", -120}}, {"Strt", 100.0}, {"Brgh", 100.0}}), {0, 0, 255}},
    };
    // Each colour form must land within 2 of the expected 0 to 255 value per channel and leave no
    // notes; a hue of -120 degrees wraps to 240, which gives pure blue.
    for (const Case& c : cases) {
        auto read = FromTop(Top({{"FrFX", Effect("FrFX").Add("Clr ", c.colour)}}));
        ASSERT_TRUE(read.Effects && read.Effects->Stroke) << c.name;
        const StrokeEffect& stroke = *read.Effects->Stroke;
        // Channels are read as fractions and scaled to 0 to 255 with rounding, for comparison with
        // the table.
        const std::array<int, 3> got = {static_cast<int>(std::lround(255 * stroke.Red)), static_cast<int>(std::lround(255 * stroke.Green)),
                                        static_cast<int>(std::lround(255 * stroke.Blue))};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[static_cast<size_t>(k)], c.rgb[static_cast<size_t>(k)], 2) << c.name << " " << k;
        EXPECT_TRUE(read.Notes.Empty()) << c.name;
    }
}

// The model holds one shadow and one stroke: further enabled ones in the multi-effect lists are left out
// and counted, whether the lists stand in the block read or in a multi-effect block beside it.
TEST(PsdEffectsTests, SecondShadowsAndStrokesAreCounted) {
    // Two strokes in the list are enabled and only one is kept, giving one dropped note; the
    // shadow list has one enabled entry and adds no note.
    auto two = FromTop(Top({{"frameFXMulti", PsdList{Effect("FrFX"), Effect("FrFX", false), Effect("FrFX")}},
                            {"dropShadowMulti", PsdList{Effect("DrSh", false), Effect("DrSh")}}}));
    ASSERT_TRUE(two.Effects && two.Effects->Stroke && two.Effects->Shadow);
    EXPECT_EQ(two.Notes.Count(PsdNote::EffectDropped), 1);

    // Wraps a top descriptor in the same two leading 32-bit words (0 and 16) that the written
    // block checks for.
    const auto block = [](const PsdDescriptor& top) {
        return Written([&](PsdWriter& w) {
            w.U32(0);
            w.U32(16);
            top.Write(w);
        });
    };
    testing::TestFile f;
    testing::TestLayer layer;
    // The layer carries both an "lfx2" block with one stroke and an "lmfx" block whose list holds
    // two enabled strokes.
    layer.Blocks = {{"lfx2", block(Top({{"FrFX", Effect("FrFX")}}))},
                    {"lmfx", block(Top({{"frameFXMulti", PsdList{Effect("FrFX"), Effect("FrFX")}}}))}};
    f.Layers = {layer};
    const PsdFile file = PsdFile::Read(testing::BuildPsd(f));
    PsdNotes notes;
    auto effects = PsdEffects::Read(file, file.Layers[0], notes.Sink());
    ASSERT_TRUE(effects && effects->Stroke);
    // Only one note, for the second stroke in the "lmfx" list.
    EXPECT_EQ(notes.Count(PsdNote::EffectDropped), 1);

    // Without the "lmfx" block, the single stroke reads cleanly.
    layer.Blocks.pop_back();
    f.Layers = {layer};
    const PsdFile single = PsdFile::Read(testing::BuildPsd(f));
    PsdNotes none;
    EXPECT_TRUE(PsdEffects::Read(single, single.Layers[0], none.Sink()));
    EXPECT_TRUE(none.Empty());
}

LayerEffects Sample() {
    LayerEffects effects;
    // Non-default values in all three effects, so a lost field would show in the equality check at
    // the end.
    effects.Shadow = ShadowEffect{}.WithSpread(0.25).WithAngle(30).WithDistance(12).WithSize(5).WithRed(0.2);
    effects.Glow = GlowEffect{}.WithBlend(LayerBlendMode::Overlay).WithSize(8);
    effects.Stroke = StrokeEffect{}.WithSize(4).WithPosition(StrokePosition::Center).WithOpacity(0.5);
    return effects;
}

TEST(PsdEffectsTests, WrittenBlocksReadBack) {
    const auto effects = Sample();
    // Writer returns a callable that writes the block; it is empty when there are no effects, or
    // when the effects are all empty.
    auto write = PsdEffects::Writer(effects);
    ASSERT_TRUE(write);
    auto body = Written(write);
    PsdReader reader(body);
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_EQ(reader.U32(), 16u);
    auto top = PsdDescriptor::Read(reader);
    EXPECT_EQ(reader.Remaining(), 0);
    // "Scl " comes first and "masterFXSwitch" second; the shadow's spread of 0.25 is written as
    // "Ckmt" 25 pixels, the inverse of the read.
    EXPECT_EQ(top.Items[0].Key, "Scl ");
    EXPECT_EQ(top.Items[1].Key, "masterFXSwitch");
    EXPECT_EQ(*top.Get<PsdDescriptor>("DrSh")->Get<PsdUnitFloat>("Ckmt"), (PsdUnitFloat{"#Pxl", 25}));
    EXPECT_EQ(top.Get<PsdDescriptor>("OrGl")->Items.size(), 14u);
    EXPECT_EQ(top.Get<PsdDescriptor>("FrFX")->Items.size(), 10u);
    // Read back, the written block equals the sample and adds no notes.
    auto back = FromTop(top);
    ASSERT_TRUE(back.Effects);
    EXPECT_EQ(*back.Effects, effects);
    EXPECT_TRUE(back.Notes.Empty());

    // A disabled shadow is written with "enab" false and does not come back.
    auto disabled = effects;
    disabled.Shadow = disabled.Shadow->WithEnabled(false);
    auto again = FromTop(PsdEffects::ToDescriptor(disabled));
    // The disabled shadow is written with "enab" false and so is not read back.
    EXPECT_FALSE(again.Effects->Shadow);
    EXPECT_FALSE(PsdEffects::Writer(std::nullopt));
    EXPECT_FALSE(PsdEffects::Writer(LayerEffects{}));
}

TEST(PsdEffectsTests, ABlockCutShortCostsTheLayerItsEffectsOnly) {
    const auto body = Written(PsdEffects::Writer(Sample()));
    // Cuts inside the leading words, just past them, mid-descriptor, and one byte short of the
    // end.
    for (size_t cut : {size_t{4}, size_t{12}, body.size() / 2, body.size() - 1}) {
        testing::TestFile f;
        testing::TestLayer layer;
        layer.Blocks = {{"lfx2", std::vector<uint8_t>(body.begin(), body.begin() + static_cast<ptrdiff_t>(cut))}};
        // Two layers share the cut block; the file must still parse, with only the first layer's
        // effects lost.
        f.Layers = {layer, layer};
        PsdFile file = PsdFile::Read(testing::BuildPsd(f));
        PsdNotes notes;
        EXPECT_FALSE(PsdEffects::Read(file, file.Layers[0], notes.Sink()));
        // Each cut gives no effects and exactly one EffectDropped note.
        EXPECT_EQ(notes.Count(PsdNote::EffectDropped), 1);
    }
    testing::TestFile f;
    testing::TestLayer layer;
    layer.Blocks = {{"lmfx", body}};
    f.Layers = {layer};
    PsdFile file = PsdFile::Read(testing::BuildPsd(f));
    // The same body under the "lmfx" key reads back whole, and a null sink is accepted.
    EXPECT_EQ(PsdEffects::Read(file, file.Layers[0], nullptr), Sample());
}

}  // namespace
}  // namespace ormolite
