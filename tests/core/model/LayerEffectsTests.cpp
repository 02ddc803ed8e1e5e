/*
 * Checks the layer effect records: the shadow, glow and stroke settings, the LayerEffects set that
 * holds an optional one of each, and the EffectDraw record. The tests cover defaults, the ranges
 * IsValid accepts, when a set counts as visible or empty, how fractional channels become bytes,
 * and how angle and distance give the shadow offset. They also cover equality and hashing, and the
 * printed forms. Most cases are table-driven, building variants from a default record with the
 * With methods so that each case differs in a single field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/model/LayerEffects.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

// NaN and infinity are used throughout, because every validity, channel and equality rule below
// has to decide what a non-finite value means.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// True when a == b compiles for the two types; the static asserts use it to make a comparison
// across record kinds a compile error rather than a silent false.
template <class A, class B>
concept Comparable = requires(const A& a, const B& b) { a == b; };
// Shadow and glow share most of their members, and a stroke's members are a subset of both; still,
// records of one kind never compare with another.
static_assert(!Comparable<ShadowEffect, GlowEffect>);
static_assert(!Comparable<GlowEffect, StrokeEffect>);
static_assert(!Comparable<LayerEffects, ShadowEffect>);
// A single shadow cannot become a whole set implicitly, so passing one where a LayerEffects is
// expected does not compile.
static_assert(!std::is_convertible_v<ShadowEffect, LayerEffects>);

TEST(LayerEffects, Defaults) {
    ShadowEffect shadow;
    EXPECT_TRUE(shadow.Enabled);
    EXPECT_EQ(shadow.Colour(), Rgba::Black());
    EXPECT_EQ(shadow.Opacity, 0.75);
    EXPECT_EQ(shadow.Blend, LayerBlendMode::Multiply);
    EXPECT_EQ(shadow.Angle, 120);
    EXPECT_EQ(shadow.Distance, 10);
    EXPECT_EQ(shadow.Size, 10);
    EXPECT_EQ(shadow.Spread, 0);
    EXPECT_TRUE(shadow.IsValid());

    GlowEffect glow;
    EXPECT_EQ(glow.Colour(), (Rgba{255, 255, 191, 255}));
    EXPECT_EQ(glow.Opacity, 0.75);
    EXPECT_EQ(glow.Blend, LayerBlendMode::Screen);
    EXPECT_EQ(glow.Size, 10);
    EXPECT_TRUE(glow.IsValid());

    StrokeEffect stroke;
    EXPECT_EQ(stroke.Colour(), Rgba::Black());
    EXPECT_EQ(stroke.Opacity, 1);
    EXPECT_EQ(stroke.Size, 3);
    EXPECT_EQ(stroke.Position, StrokePosition::Outside);
    EXPECT_TRUE(stroke.IsValid());

    LayerEffects none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.IsVisible());
    EXPECT_TRUE(none.IsValid());
}

TEST(LayerEffects, Validity) {
    struct Case {
        const char* name;
        bool valid, expected;
    };
    const ShadowEffect s;
    const GlowEffect g;
    const StrokeEffect k;
    // Ranges shown by these cases: shadow distance 0 to 30000, shadow and glow size 0 to 250,
    // stroke size above 0 up to 250, and any finite angle. Channels must lie within 0 to 1, a
    // spread of 1 passes while 1.5 fails, and the blend or position must be a defined value.
    // Enabled plays no part in validity.
    const Case cases[] = {
        {"shadow distance 30000", s.WithDistance(30000).IsValid(), true},
        {"shadow distance 30000.5", s.WithDistance(30000.5).IsValid(), false},
        {"shadow distance -1", s.WithDistance(-1).IsValid(), false},
        {"shadow angle 1000", s.WithAngle(1000).IsValid(), true},
        {"shadow angle -1e9", s.WithAngle(-1e9).IsValid(), true},
        {"shadow angle infinite", s.WithAngle(Inf).IsValid(), false},
        {"shadow size 0", s.WithSize(0).IsValid(), true},
        {"shadow size 250.1", s.WithSize(250.1).IsValid(), false},
        {"shadow spread 1", s.WithSpread(1).IsValid(), true},
        {"shadow spread NaN", s.WithSpread(NaN).IsValid(), false},
        {"shadow red 1.01", s.WithRed(1.01).IsValid(), false},
        {"shadow blue -0.01", s.WithBlue(-0.01).IsValid(), false},
        {"shadow opacity NaN", s.WithOpacity(NaN).IsValid(), false},
        {"shadow blend luminosity", s.WithBlend(LayerBlendMode::Luminosity).IsValid(), true},
        {"shadow blend 13", s.WithBlend(static_cast<LayerBlendMode>(13)).IsValid(), false},
        {"shadow disabled but otherwise valid", s.WithEnabled(false).IsValid(), true},
        {"glow size 0", g.WithSize(0).IsValid(), true},
        {"glow size 251", g.WithSize(251).IsValid(), false},
        {"glow green infinite", g.WithGreen(Inf).IsValid(), false},
        {"glow blend -1", g.WithBlend(static_cast<LayerBlendMode>(-1)).IsValid(), false},
        {"glow spread 1.5", g.WithSpread(1.5).IsValid(), false},
        {"stroke size 0", k.WithSize(0).IsValid(), false},
        {"stroke size 0.01", k.WithSize(0.01).IsValid(), true},
        {"stroke size 250", k.WithSize(250).IsValid(), true},
        {"stroke size NaN", k.WithSize(NaN).IsValid(), false},
        {"stroke position centre", k.WithPosition(StrokePosition::Center).IsValid(), true},
        {"stroke position 3", k.WithPosition(static_cast<StrokePosition>(3)).IsValid(), false},
        {"stroke opacity 0", k.WithOpacity(0).IsValid(), true},
        {"set with one invalid member", LayerEffects{s, g, k.WithSize(0)}.IsValid(), false},
        {"set of valid members", LayerEffects{s, g, k}.IsValid(), true},
        {"absent members are not tested", LayerEffects{std::nullopt, g, std::nullopt}.IsValid(), true},
    };
    // Each IsValid result is computed while the table is built, so a failure reports the case name
    // rather than an expression.
    for (const Case& c : cases) EXPECT_EQ(c.valid, c.expected) << c.name;
}

TEST(LayerEffects, VisibleAndEmpty) {
    struct Case {
        const char* name;
        LayerEffects effects;
        bool visible, empty;
    };
    // Empty means no effect is present at all. A present effect that is disabled, or has opacity 0
    // or NaN, is not enough to make the set visible, while a default, enabled effect is.
    const Case cases[] = {
        {"none", {}, false, true},
        {"disabled shadow", {ShadowEffect().WithEnabled(false), std::nullopt, std::nullopt}, false, false},
        {"transparent glow", {std::nullopt, GlowEffect().WithOpacity(0), std::nullopt}, false, false},
        {"stroke", {std::nullopt, std::nullopt, StrokeEffect()}, true, false},
        {"disabled shadow and visible glow",
         {ShadowEffect().WithEnabled(false), GlowEffect(), std::nullopt},
         true,
         false},
        {"NaN opacity is not visible", {ShadowEffect().WithOpacity(NaN), std::nullopt, std::nullopt}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.effects.IsVisible(), c.visible) << c.name;
        EXPECT_EQ(c.effects.IsEmpty(), c.empty) << c.name;
    }
}

TEST(Effects, ChannelsAndColour) {
    struct Case {
        double fraction;
        uint8_t byte;
    };
    // Channel scales the fraction by 255, rounds and clamps. For example 0.5 gives 127.5, which
    // becomes 128, and 0.75 gives 191.25, which becomes 191. Values outside 0 to 1, infinities
    // included, clamp to 0 or 255, and NaN gives 0.
    const Case cases[] = {{0.5, 128}, {1.2, 255}, {-0.1, 0}, {NaN, 0}, {Inf, 255}, {-Inf, 0}, {0.75, 191}, {1, 255}};
    for (const Case& c : cases) EXPECT_EQ(Effects::Channel(c.fraction), c.byte) << c.fraction;
    EXPECT_EQ(Effects::Colour(1, 0.5, 0), (Rgba{255, 128, 0, 255}));
    // Unit is the closed range 0 to 1 with no tolerance, so a difference of 1e-7 on either side
    // fails, and so does NaN.
    EXPECT_TRUE(Effects::Unit(0));
    EXPECT_TRUE(Effects::Unit(1));
    EXPECT_FALSE(Effects::Unit(1.0000001));
    EXPECT_FALSE(Effects::Unit(NaN));
    EXPECT_FALSE(Effects::Unit(-0.0000001));
}

TEST(ShadowEffect, Offset) {
    struct Case {
        double angle, distance, x, y;
    };
    // The offset points away from the light: x = -cos(angle) × distance and y = sin(angle) ×
    // distance. So 0 degrees at distance 10 gives (-10, 0), and 120 degrees gives (5, 8.66). A
    // distance of 0 gives no offset at any angle.
    const Case cases[] = {
        {0, 10, -10, 0}, {90, 10, 0, 10}, {180, 10, 10, 0}, {120, 10, 5, 8.660254037844387}, {-90, 4, 0, -4}, {45, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Point p = ShadowEffect().WithAngle(c.angle).WithDistance(c.distance).Offset();
        EXPECT_NEAR(p.X, c.x, 1e-12) << c.angle;
        EXPECT_NEAR(p.Y, c.y, 1e-12) << c.angle;
    }
}

TEST(LayerEffects, EqualityAndHash) {
    LayerEffects a{ShadowEffect().WithAngle(30), GlowEffect(), std::nullopt};
    LayerEffects b{ShadowEffect().WithAngle(30), GlowEffect(), std::nullopt};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, b.WithStroke(StrokeEffect()));
    EXPECT_NE(a, b.WithGlow(std::nullopt));
    // Record equality treats two NaN fields as equal, unlike a plain double comparison. The hash
    // folds 0.0 and -0.0 together, so records that compare equal also hash equal.
    EXPECT_EQ(a.WithShadow(ShadowEffect().WithSize(NaN)), b.WithShadow(ShadowEffect().WithSize(NaN)));
    EXPECT_EQ(ShadowEffect().WithDistance(0.0).Hash(), ShadowEffect().WithDistance(-0.0).Hash());

    // Every stored field takes part.
    const ShadowEffect s;
    // Each variant changes exactly one stored field away from its default, so a field left out of
    // equality would make its EXPECT_NE fail and name that field in the printed form.
    const std::vector<ShadowEffect> shadows{s.WithEnabled(false), s.WithRed(1),      s.WithGreen(1),
                                            s.WithBlue(1),        s.WithOpacity(1),  s.WithBlend(LayerBlendMode::Normal),
                                            s.WithAngle(0),       s.WithDistance(0), s.WithSize(0),
                                            s.WithSpread(1)};
    for (const auto& changed : shadows) EXPECT_NE(changed, s) << changed.ToString();
    const StrokeEffect k;
    for (const auto& changed : {k.WithEnabled(false), k.WithRed(1), k.WithOpacity(0.5), k.WithSize(1),
                                k.WithPosition(StrokePosition::Inside)})
        EXPECT_NE(changed, k) << changed.ToString();
}

TEST(EffectDraw, EqualityByBufferIdentity) {
    // Declared before the buffers, so it is destroyed after both buffer references are released.
    testing::LiveBufferCheck leaks;
    PixelBufferRef image = PixelBuffer::Allocate(3, 3);
    // The copy holds the same pixels in a separate buffer, and the comparison below must treat it
    // as a different source.
    PixelBufferRef copy = image->CopyRegion({0, 0, 3, 3});
    LayerTransform placement;
    placement.Origin = {-5, -5};
    placement.Size = {13, 13};
    // Two draws built from the same buffer pointer, placement, opacity, blend and above flag are
    // equal and hash the same. The EXPECT_NE lines below change one of these at a time.
    EffectDraw a{image.Get(), placement, 0.75, LayerBlendMode::Multiply, false};
    EffectDraw b{image.Get(), placement, 0.75, LayerBlendMode::Multiply, false};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, b.WithPixels(copy.Get()));
    EXPECT_NE(a, b.WithPlacement(placement.WithRotation(1)));
    EXPECT_NE(a, b.WithOpacity(1));
    EXPECT_NE(a, b.WithBlend(LayerBlendMode::Normal));
    EXPECT_NE(a, b.WithAbove(true));
    // Calling rfind with start position 0 tests that the printed form begins with this prefix,
    // whatever the placement prints after it.
    EXPECT_EQ(a.ToString().rfind("EffectDraw { Pixels = Ormolite_rodedi_rov.Core.PixelBuffer, Placement = LayerTransform {", 0),
              0u);
    EXPECT_NE(a.ToString().find("Opacity = 0.75, Blend = Multiply, Above = False }"), std::string::npos);
}

TEST(LayerEffects, PrintedForms) {
    // Printed forms list the stored fields first and then derived values such as Colour, Offset
    // and IsValid. Booleans print as True or False, NaN as NaN, and an absent optional as nothing
    // after the equals sign.
    EXPECT_EQ(StrokeEffect().ToString(),
              "StrokeEffect { Enabled = True, Red = 0, Green = 0, Blue = 0, Opacity = 1, Size = 3, Position = Outside, "
              "Colour = " + Rgba::Black().ToString() + ", IsValid = True }");
    EXPECT_EQ(GlowEffect().WithSize(NaN).ToString(),
              "GlowEffect { Enabled = True, Red = 1, Green = 1, Blue = 0.75, Opacity = 0.75, Blend = Screen, Size = NaN, "
              "Spread = 0, Colour = " + (Rgba{255, 255, 191, 255}).ToString() + ", IsValid = False }");
    EXPECT_EQ(ShadowEffect().WithAngle(0).ToString(),
              "ShadowEffect { Enabled = True, Red = 0, Green = 0, Blue = 0, Opacity = 0.75, Blend = Multiply, Angle = 0, "
              "Distance = 10, Size = 10, Spread = 0, Colour = " + Rgba::Black().ToString() +
                  ", Offset = Point { X = -10, Y = 0 }, IsValid = True }");
    EXPECT_EQ(LayerEffects().ToString(),
              "LayerEffects { Shadow = , Glow = , Stroke = , IsVisible = False, IsEmpty = True, IsValid = True }");
}

}  // namespace
}  // namespace ormolite
