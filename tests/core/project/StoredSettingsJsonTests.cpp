/*
 * Tests that stored settings records (transforms, shape styles, text, adjustments and layer
 * effects) survive a write through ProjectJson::Write and a read back through ProjectJson::Read,
 * and pins down the exact text that is written. Reading is checked to be strict about values but
 * tolerant about layout. Missing members give zero or empty values rather than the values the
 * types are built with, and nulls are accepted only where a field may be absent. Enumerations read
 * by name in any case or by number, and unknown members are skipped. ReadJson, RoundTrip and
 * Compact sit between every test and the JSON layer, and MessageOf captures a thrown JsonError's
 * text so refusals can be matched exactly.
 */
#include "core/project/StoredSettingsJson.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;

// Reads `json` as a T and records a failure tagged with the input when Read gives no value; a
// JsonError thrown by Read passes straight to the caller, which the refusal tests below rely on.
template <class T>
T ReadJson(const std::string& json) {
    auto value = ProjectJson::Read<T>(json);
    EXPECT_TRUE(value.has_value()) << json;
    return *value;
}

template <class T>
T RoundTrip(const T& value) {
    // Writing then reading means a member the writer drops or the reader misplaces shows up as
    // inequality with the original value.
    return ReadJson<T>(ProjectJson::Write(value));
}

// Gives the message of the JsonError that ExpectThrow reports for `call`, so refusal cases can be
// compared by their exact text.
std::string MessageOf(const std::function<void()>& call) { return ExpectThrow<JsonError>(call).Message(); }

// Compact text of the JSON `text`, for comparing written objects without their indentation.
std::string Compact(const std::string& text) {
    JsonWriter writer;
    // Both sides of a comparison go through the same writer, so expected text with any spacing
    // matches once it has the same members in the same order with the same values.
    writer.Value(JsonValue::Parse(text));
    return writer.Take();
}

// Text settings compare their runs by list identity; reading makes a new list, so runs are compared by
// content here and the read list is swapped for the original before comparing the rest.
LayerText WithRunsOf(const LayerText& read, const LayerText& original) {
    // With runs on both sides, their contents are checked here and the original's list is put into
    // the read copy, so the caller's whole-object comparison then covers only the other fields.
    if (read.Runs && original.Runs) {
        EXPECT_EQ(*read.Runs, *original.Runs);
        return read.WithRuns(original.Runs);
    }
    // Otherwise the only check is that both sides agree on having no list; a non-null empty list
    // on one side and null on the other fails here.
    EXPECT_EQ(read.Runs == nullptr, original.Runs == nullptr);
    return read;
}

// Every field is set away from its initial value, including a negative tracking, a warp and two
// runs, so a member lost on either side of the round trip changes the comparison.
LayerText SampleText() {
    LayerText text;
    // The text mixes non-ASCII UTF-8 bytes, embedded double quotes and an ampersand, so string
    // escaping must survive writing and reading.
    text.Text = "Sale \xED\x95\x9C\xEA\xB8\x80 \"quoted\" & more";
    text.Font = "Malgun Gothic";
    text.Size = 72.5;
    text.Weight = 700;
    text.Italic = true;
    text.Red = 1;
    text.Green = 0.25;
    // One third has no exact decimal form, so the writer must print enough digits for the read
    // value to compare equal.
    text.Blue = 1.0 / 3;
    text.Align = TextAlign::Right;
    text.Tracking = -12.5;
    text.Leading = 1.2;
    text.Warp = TextWarp{TextWarpStyle::Fisheye, -40, 12.5, 0};
    // The first run sets only start, length and weight, leaving its optional members unset; the
    // second run sets every member.
    TextRun weightOnly;
    weightOnly.Start = 0;
    weightOnly.Length = 2;
    weightOnly.Weight = 400;
    TextRun everything{3, 4, std::string("Arial"), 18.0, 900, false, 0.5, 0.0, 1.0};
    text.Runs = std::make_shared<const std::vector<TextRun>>(std::vector<TextRun>{weightOnly, everything});
    text.AnchorX = 400;
    text.AnchorY = -300.75;
    return text;
}

// Every settings record is filled whatever the kind, so the round trip shows that records
// unrelated to the kind are still written and read back.
LayerAdjustment FullAdjustment(AdjustmentKind kind) {
    LayerAdjustment a(kind);
    a.Hue = -30;
    a.Saturation = 12.5;
    a.Lightness = -7;
    a.Colorize = true;
    // Inverted range plus adjustments for Master and Magentas exercise the range map with entries
    // the From call did not make.
    a.HsvSettings = HueSaturationSettings::From(20, -10, 0, false, ColorRange::Reds)
                        .WithInvertRange(true)
                        .WithAdjustments(ColorRangeMap<RangeAdjustment>::FromPairs(
                            {{ColorRange::Master, {1, 2, 3}}, {ColorRange::Magentas, {-4, 5, -6}}}));
    // Four ranges, two set and two value-initialized with `{}`, so set and blank entries alternate
    // in the list.
    a.Levels = LevelsSettings{LevelsChannel::Blue,
                              EquatableList<LevelRange>{{10, 0.8, 240, 5, 250}, {}, {0, 2.5, 200, 255, 0}, {}}};
    a.Curves = CurvesSettings{LevelsChannel::Green,
                              EquatableList<CurvePoints>{CurvePoints{{0, 0}, {128, 140.5}, {255, 255}}, CurvesSettings::Diagonal(),
                                                         CurvesSettings::Diagonal(), CurvePoints{{0, 255}, {255, 0}}}};
    a.ExposureSettings = ExposureSettings{1.5, -0.125, 2.2};
    a.GradientMapSettings = GradientMapSettings{{0.1, 0.2, 0.3}, {0.9, 0.8, 0.7}, true};
    // The seed is the largest value the reader accepts (see the seed limits at the end), so the
    // top of its range must survive.
    a.GrainSettings = GrainSettings{40, 2.5, 75, 4294967295u};
    return a;
}

TEST(StoredSettingsJsonTests, EverySettingsRecordRoundTrips) {
    LayerTransform transform{{-12.5, 1e6}, {100, 50}, 33.75, true, false, LayerSampling::Smooth};
    EXPECT_EQ(RoundTrip(transform), transform);
    // A transform built from origin and size alone checks that the remaining members' initial
    // values also survive.
    EXPECT_EQ(RoundTrip(LayerTransform{{0, 0}, {100, 50}}), (LayerTransform{{0, 0}, {100, 50}}));

    for (ShapeKind kind : {ShapeKind::Rectangle, ShapeKind::Star, ShapeKind::Line}) {
        LayerShapeStyle shape{kind, 0.1, 0.2, 0.3, 12};
        EXPECT_EQ(RoundTrip(shape), shape);
    }

    const LayerText text = SampleText();
    EXPECT_EQ(WithRunsOf(RoundTrip(text), text), text);
    const LayerText plain = LayerText().WithText("x");  // no warp, no runs
    EXPECT_EQ(WithRunsOf(RoundTrip(plain), plain), plain);
    // An empty but non-null run list must read back as an empty list, not as no list.
    const LayerText noRuns = plain.WithRuns(std::make_shared<const std::vector<TextRun>>());
    EXPECT_EQ(WithRunsOf(RoundTrip(noRuns), noRuns), noRuns);

    for (AdjustmentKind kind : {AdjustmentKind::Hsv, AdjustmentKind::Levels, AdjustmentKind::Curves,
                                AdjustmentKind::Exposure, AdjustmentKind::GradientMap, AdjustmentKind::Grain}) {
        const LayerAdjustment full = FullAdjustment(kind);
        // The kind's name tags the failure so the failing kind can be told apart in the loop.
        EXPECT_EQ(RoundTrip(full), full) << ToString(kind);
        // Only the records made in code, no optional settings.
        const LayerAdjustment bare(kind);
        EXPECT_EQ(RoundTrip(bare), bare) << ToString(kind);
    }

    LayerEffects effects{ShadowEffect{}.WithBlend(LayerBlendMode::Luminosity).WithAngle(-45.5),
                         GlowEffect{}.WithEnabled(false), StrokeEffect{}.WithPosition(StrokePosition::Center)};
    EXPECT_EQ(RoundTrip(effects), effects);
    // Empty effects must stay empty, and a present default glow must stay present rather than be
    // dropped for being default.
    EXPECT_EQ(RoundTrip(LayerEffects{}), LayerEffects{});
    EXPECT_EQ(RoundTrip(LayerEffects{}.WithGlow(GlowEffect{})), LayerEffects{}.WithGlow(GlowEffect{}));
}

TEST(StoredSettingsJsonTests, WrittenFormsFollowTheStoredLayout) {
    TextRun weightOnly;
    weightOnly.Start = 0;
    weightOnly.Length = 2;
    weightOnly.Weight = 400;
    // Run members that were never set are left out of the written object, not written as null.
    EXPECT_EQ(Compact(ProjectJson::Write(weightOnly)), R"({"start":0,"length":2,"weight":400})");

    // A transform built from origin and size writes sampling as High, whereas reading `{}` gives
    // Nearest (see the missing-members test).
    EXPECT_EQ(Compact(ProjectJson::Write(LayerTransform{{0, 0}, {100, 50}})),
              R"({"origin":{"x":0,"y":0},"size":{"width":100,"height":50},"rotation":0,"flipX":false,"flipY":false,"sampling":"High"})");

    // Each effect is written under its own name only when present; effects that are absent do not
    // appear at all.
    EXPECT_EQ(Compact(ProjectJson::Write(LayerEffects{}.WithStroke(StrokeEffect{}))),
              R"({"stroke":{"enabled":true,"red":0,"green":0,"blue":0,"opacity":1,"size":3,"position":"Outside"}})");
    EXPECT_EQ(Compact(ProjectJson::Write(LayerEffects{}.WithShadow(ShadowEffect{}))),
              R"({"shadow":{"enabled":true,"red":0,"green":0,"blue":0,"opacity":0.75,"blendMode":"Multiply","angle":120,"distance":10,"size":10,"spread":0}})");
    EXPECT_EQ(Compact(ProjectJson::Write(LayerEffects{}.WithGlow(GlowEffect{}))),
              R"({"glow":{"enabled":true,"red":1,"green":1,"blue":0.75,"opacity":0.75,"blendMode":"Screen","size":10,"spread":0}})");
    // Kind is written by its name, not its number.
    EXPECT_EQ(Compact(ProjectJson::Write(LayerShapeStyle{ShapeKind::Ellipse, 1, 0, 0.5, 4})),
              R"({"kind":"Ellipse","red":1,"green":0,"blue":0.5,"cornerRadius":4})");
    // Default-built settings records write non-zero values such as size 1.5 and gamma 1; reading
    // `{}` gives zeros instead.
    EXPECT_EQ(Compact(ProjectJson::Write(GrainSettings{})), R"({"amount":25,"size":1.5,"roughness":50,"seed":0})");
    EXPECT_EQ(Compact(ProjectJson::Write(ExposureSettings{})), R"({"exposure":0,"offset":0,"gamma":1})");
    EXPECT_EQ(Compact(ProjectJson::Write(GradientMapSettings{})),
              R"({"shadows":{"red":0,"green":0,"blue":0},"highlights":{"red":1,"green":1,"blue":1},"reversed":false})");

    // A curves adjustment still stores its levels, its curves and every optional record present.
    const std::string curves = Compact(ProjectJson::Write(FullAdjustment(AdjustmentKind::Curves)));
    for (const char* member : {"\"hsvSettings\"", "\"levels\"", "\"curves\"", "\"exposureSettings\"",
                               "\"gradientMapSettings\"", "\"grainSettings\""})
        EXPECT_NE(curves.find(member), std::string::npos) << member;
    // Computed members are never written.
    for (const char* member : {"isValid", "IsValid", "colour", "center", "resolvedHsv", "normalized"})
        EXPECT_EQ(curves.find(member), std::string::npos) << member;

    // A value that no member has is written as its number.
    EXPECT_EQ(Compact(ProjectJson::Write(StrokeEffect{}.WithPosition(static_cast<StrokePosition>(7)))),
              R"({"enabled":true,"red":0,"green":0,"blue":0,"opacity":1,"size":3,"position":7})");
}

// The expected text shows how a range map is written: a flat array alternating a range name and
// its value. From records only the Reds adjustment but fills all seven bands.
TEST(StoredSettingsJsonTests, TheHueSaturationExampleIsWrittenAsShown) {
    LayerAdjustment a(AdjustmentKind::Hsv);
    a.HsvSettings = HueSaturationSettings::From(20, -10, 0, false, ColorRange::Reds);
    // Besides its settings record, a constructed Hsv adjustment writes zero hue, saturation and
    // lightness, four identical level ranges and four diagonal curves.
    const std::string expected = R"({"kind": "Hsv", "hue": 0, "saturation": 0, "lightness": 0, "colorize": false,
 "hsvSettings": {"range": "Reds", "colorize": false, "invertRange": false,
  "adjustments": ["Reds", {"hue": 20, "saturation": -10, "lightness": 0}],
  "bands": ["Master", {"falloffStart": 0, "rangeStart": 0, "rangeEnd": 360, "falloffEnd": 360},
            "Reds", {"falloffStart": 315, "rangeStart": 345, "rangeEnd": 15, "falloffEnd": 45},
            "Yellows", {"falloffStart": 15, "rangeStart": 45, "rangeEnd": 75, "falloffEnd": 105},
            "Greens", {"falloffStart": 75, "rangeStart": 105, "rangeEnd": 135, "falloffEnd": 165},
            "Cyans", {"falloffStart": 135, "rangeStart": 165, "rangeEnd": 195, "falloffEnd": 225},
            "Blues", {"falloffStart": 195, "rangeStart": 225, "rangeEnd": 255, "falloffEnd": 285},
            "Magentas", {"falloffStart": 255, "rangeStart": 285, "rangeEnd": 315, "falloffEnd": 345}]},
 "levels": {"channel": "Rgb", "ranges": [
  {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255},
  {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255},
  {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255},
  {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255}]},
 "curves": {"channel": "Rgb", "channels": [
  [{"x": 0, "y": 0}, {"x": 255, "y": 255}],
  [{"x": 0, "y": 0}, {"x": 255, "y": 255}],
  [{"x": 0, "y": 0}, {"x": 255, "y": 255}],
  [{"x": 0, "y": 0}, {"x": 255, "y": 255}]]}})";
    EXPECT_EQ(Compact(ProjectJson::Write(a)), Compact(expected));
    // Reading the same text back must give an equal adjustment, so the layout is fixed in both
    // directions.
    EXPECT_EQ(ReadJson<LayerAdjustment>(expected), a);
}

TEST(StoredSettingsJsonTests, MissingMembersReadAsEmptyValuesNotDefaults) {
    // The reader starts from zeroed values: sampling Nearest and a zero size, not what a transform
    // built in code would hold.
    EXPECT_EQ(ReadJson<LayerTransform>("{}"), (LayerTransform{{0, 0}, {0, 0}, 0, false, false, LayerSampling::Nearest}));
    EXPECT_EQ(ReadJson<LayerShapeStyle>("{}"), (LayerShapeStyle{ShapeKind::Rectangle, 0, 0, 0, 0}));
    EXPECT_EQ(ReadJson<TextWarp>("{}"), (TextWarp{TextWarpStyle::None, 0, 0, 0}));
    EXPECT_EQ(ReadJson<TextRun>("{}"), TextRun{});

    const LayerText text = ReadJson<LayerText>("{}");
    EXPECT_EQ(text.Text, "");
    EXPECT_EQ(text.Font, "");
    EXPECT_EQ(text.Size, 0);  // not 72
    EXPECT_EQ(text.Weight, 0);
    EXPECT_EQ(text.Leading, 0);
    EXPECT_FALSE(text.Warp);
    EXPECT_FALSE(text.Runs);

    EXPECT_EQ(ReadJson<LevelRange>("{}"), (LevelRange{0, 0, 0, 0, 0}));
    EXPECT_EQ(ReadJson<LevelsSettings>("{}"), (LevelsSettings{LevelsChannel::Rgb, {}}));
    EXPECT_EQ(ReadJson<CurvesSettings>("{}"), (CurvesSettings{LevelsChannel::Rgb, {}}));
    const HueSaturationSettings hsv = ReadJson<HueSaturationSettings>("{}");
    EXPECT_EQ(hsv.Adjustments.Count(), 0);
    EXPECT_EQ(hsv.Bands.Count(), 0);  // not the seven default bands
    EXPECT_EQ(ReadJson<ExposureSettings>("{}"), (ExposureSettings{0, 0, 0}));
    EXPECT_EQ(ReadJson<GrainSettings>("{}"), (GrainSettings{0, 0, 0, 0}));

    // Levels and curves must be present (see the refusal test) but empty objects suffice; a
    // missing kind reads as Hsv and optional records stay absent.
    const LayerAdjustment adjustment = ReadJson<LayerAdjustment>(R"({"levels": {}, "curves": {}})");
    EXPECT_EQ(adjustment.Kind, AdjustmentKind::Hsv);
    EXPECT_FALSE(adjustment.HsvSettings);
    EXPECT_FALSE(adjustment.ExposureSettings);
    EXPECT_FALSE(adjustment.GradientMapSettings);
    EXPECT_FALSE(adjustment.GrainSettings);
    EXPECT_FALSE(adjustment.IsValid());  // no ranges, no curves: refused where it is validated

    EXPECT_EQ(ReadJson<ShadowEffect>("{}"), (ShadowEffect{false, 0, 0, 0, 0, LayerBlendMode::Normal, 0, 0, 0, 0}));
    EXPECT_EQ(ReadJson<GlowEffect>("{}"), (GlowEffect{false, 0, 0, 0, 0, LayerBlendMode::Normal, 0, 0}));
    EXPECT_EQ(ReadJson<StrokeEffect>("{}"), (StrokeEffect{false, 0, 0, 0, 0, 0, StrokePosition::Outside}));
    EXPECT_EQ(ReadJson<LayerEffects>("{}"), LayerEffects{});
    // Only the listed members change; enabled stays false and the rest stay zero, unlike a
    // ShadowEffect built in code, which writes enabled with opacity 0.75.
    EXPECT_EQ(ReadJson<ShadowEffect>(R"({"blendMode": "Multiply", "opacity": 0.5})"),
              (ShadowEffect{false, 0, 0, 0, 0.5, LayerBlendMode::Multiply, 0, 0, 0, 0}));
}

TEST(StoredSettingsJsonTests, NullsReadAsAbsentOnlyWhereAFieldMayBeAbsent) {
    // Null strings read as empty, a null warp or runs as absent, and non-null members beside them
    // still read normally.
    const LayerText text = ReadJson<LayerText>(R"({"text": null, "font": null, "warp": null, "runs": null, "size": 9})");
    EXPECT_EQ(text.Text, "");
    EXPECT_EQ(text.Font, "");
    EXPECT_FALSE(text.Warp);
    EXPECT_FALSE(text.Runs);
    EXPECT_EQ(text.Size, 9);

    const TextRun run = ReadJson<TextRun>(R"({"start": 1, "length": 2, "font": null, "size": null, "weight": null,
                                              "italic": null, "red": null})");
    // Nulls on a run's optional members leave them unset, so the run equals one with only start
    // and length set.
    EXPECT_EQ(run, TextRun{}.WithStart(1).WithLength(2));
    EXPECT_EQ(ReadJson<LayerEffects>(R"({"shadow": null, "glow": null, "stroke": null})"), LayerEffects{});
    // A null list reads as an empty list rather than being refused.
    EXPECT_EQ(ReadJson<LevelsSettings>(R"({"ranges": null})").Ranges.Count(), 0);
    EXPECT_EQ(ReadJson<CurvesSettings>(R"({"channels": null})").Channels.Count(), 0);

    // Plain numbers, bools, enumerations, Point and Size refuse the null.
    for (const char* json : {R"({"size": null})", R"({"italic": null})", R"({"align": null})", R"({"weight": null})"})
        EXPECT_THROW(ReadJson<LayerText>(json), JsonError) << json;
    for (const char* json : {R"({"origin": null})", R"({"size": null})", R"({"sampling": null})", R"({"flipX": null})"})
        EXPECT_THROW(ReadJson<LayerTransform>(json), JsonError) << json;
    // The seed is a plain number, so a null is refused like any other numeric field.
    EXPECT_THROW(ReadJson<GrainSettings>(R"({"seed": null})"), JsonError);
}

TEST(StoredSettingsJsonTests, WhatTheProgramReliesOnIsRefusedWhenLeftOut) {
    // Each case pairs a read that must throw with the exact JsonError message expected.
    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // A null counts as left out for levels, curves, shadows and highlights, while a null inside a
    // list or range map, or a wrong container shape, has its own message.
    const Case cases[] = {
        {[] { ReadJson<LayerAdjustment>(R"({"curves": {}})"); }, "an adjustment without levels"},
        {[] { ReadJson<LayerAdjustment>(R"({"levels": null, "curves": {}})"); }, "an adjustment without levels"},
        {[] { ReadJson<LayerAdjustment>(R"({"levels": {}})"); }, "an adjustment without curves"},
        {[] { ReadJson<LayerAdjustment>(R"({"levels": {}, "curves": null})"); }, "an adjustment without curves"},
        {[] { ReadJson<GradientMapSettings>(R"({"highlights": {}})"); }, "a gradient map without shadows"},
        {[] { ReadJson<GradientMapSettings>(R"({"shadows": null, "highlights": {}})"); }, "a gradient map without shadows"},
        {[] { ReadJson<GradientMapSettings>(R"({"shadows": {}, "highlights": null})"); }, "a gradient map without highlights"},
        {[] { ReadJson<LayerText>(R"({"runs": [{"start": 0, "length": 1}, null]})"); }, "a null element"},
        {[] { ReadJson<LevelsSettings>(R"({"ranges": [null]})"); }, "a null element"},
        {[] { ReadJson<LayerText>(R"({"runs": {}})"); }, "expected an array"},
        {[] { ReadJson<HueSaturationSettings>(R"({"adjustments": ["Reds", null]})"); }, "a null value"},
        {[] { ReadJson<HueSaturationSettings>(R"({"bands": {}})"); }, "expected an array"},
        {[] { ReadJson<CurvesSettings>(R"({"channels": [{"x": 0, "y": 0}]})"); }, "expected a curve"},
    };
    // Messages are compared exactly, so changing a message's wording breaks these cases.
    for (const Case& c : cases) EXPECT_EQ(MessageOf(c.read), c.message);

    // An empty shadows object is enough; its members read as zero, and a missing reversed reads as
    // false.
    const GradientMapSettings map = ReadJson<GradientMapSettings>(R"({"shadows": {}, "highlights": {"red": 1}})");
    EXPECT_EQ(map, (GradientMapSettings{{0, 0, 0}, {1, 0, 0}, false}));
}

TEST(StoredSettingsJsonTests, EnumerationsReadByNameInAnyCaseOrByNumber) {
    struct Case {
        const char* json;
        LayerBlendMode mode;
    };
    // Names match with surrounding whitespace ignored and in any case; numbers may be bare or
    // quoted; numbers with no named member, negatives included, read as that raw value.
    const Case cases[] = {
        {R"("Multiply")", LayerBlendMode::Multiply},     {R"("multiply")", LayerBlendMode::Multiply},
        {R"(" MULTIPLY\t")", LayerBlendMode::Multiply},  {"1", LayerBlendMode::Multiply},
        {R"("1")", LayerBlendMode::Multiply},            {R"("colordodge")", LayerBlendMode::ColorDodge},
        {"12", LayerBlendMode::Luminosity},              {"99", static_cast<LayerBlendMode>(99)},
        {"-3", static_cast<LayerBlendMode>(-3)},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"blendMode": )") + c.json + "}";
        EXPECT_EQ(ReadJson<ShadowEffect>(json).Blend, c.mode) << c.json;
    }
    // Refused: names with inner spaces or trailing characters, the empty string, fractions, bools,
    // arrays and hexadecimal text.
    for (const char* json : {R"("Color Dodge")", R"("Multiplyx")", R"("")", "1.5", "true", "[]", R"("0x1")"}) {
        const std::string text = std::string(R"({"blendMode": )") + json + "}";
        EXPECT_THROW(ReadJson<ShadowEffect>(text), JsonError) << json;
    }

    // The same name and number rules hold for every enumeration the settings records use.
    EXPECT_EQ(ReadJson<LayerTransform>(R"({"sampling": "smooth"})").Sampling, LayerSampling::Smooth);
    EXPECT_EQ(ReadJson<LayerShapeStyle>(R"({"kind": "STAR"})").Kind, ShapeKind::Star);
    EXPECT_EQ(ReadJson<LayerText>(R"({"align": "center"})").Align, TextAlign::Center);
    EXPECT_EQ(ReadJson<TextWarp>(R"({"style": "twist"})").Style, TextWarpStyle::Twist);
    EXPECT_EQ(ReadJson<TextWarp>(R"({"style": "fisheye"})").Style, TextWarpStyle::Fisheye);
    EXPECT_EQ(ReadJson<LayerAdjustment>(R"({"kind": "gradientmap", "levels": {}, "curves": {}})").Kind,
              AdjustmentKind::GradientMap);
    EXPECT_EQ(ReadJson<LevelsSettings>(R"({"channel": "BLUE"})").Channel, LevelsChannel::Blue);
    EXPECT_EQ(ReadJson<HueSaturationSettings>(R"({"range": "magentas"})").Range, ColorRange::Magentas);
    // Position 2 reads as Center by number.
    EXPECT_EQ(ReadJson<StrokeEffect>(R"({"position": 2})").Position, StrokePosition::Center);
}

TEST(StoredSettingsJsonTests, StrictValuesAndTolerantLayout) {
    // A quoted number is refused for a numeric field, although a quoted number is accepted for an
    // enumeration.
    EXPECT_THROW(ReadJson<LayerText>(R"({"size": "72"})"), JsonError);
    EXPECT_EQ(ReadJson<LayerText>(R"({"size": 72})").Size, 72);
    EXPECT_EQ(ReadJson<LayerText>(R"({"size": 7.2e1})").Size, 72);
    // Integer fields refuse any value written with a fraction or exponent, even a whole one, and
    // values past the signed 32-bit range.
    for (const char* json : {R"({"weight": 700.0})", R"({"weight": 7e2})", R"({"weight": 2147483648})"})
        EXPECT_THROW(ReadJson<LayerText>(json), JsonError) << json;
    // The seed accepts up to 4294967295 and refuses the next value, negatives and fractions.
    EXPECT_EQ(ReadJson<GrainSettings>(R"({"seed": 4294967295})").Seed, 4294967295u);
    for (const char* json : {R"({"seed": 4294967296})", R"({"seed": -1})", R"({"seed": 1.5})"})
        EXPECT_THROW(ReadJson<GrainSettings>(json), JsonError) << json;
    // Start and length are bounded to the signed 32-bit range at both ends.
    for (const char* json : {R"({"start": 2147483648})", R"({"length": -2147483649})"})
        EXPECT_THROW(ReadJson<TextRun>(json), JsonError) << json;
    // A bool field refuses the number 1.
    EXPECT_THROW(ReadJson<LayerTransform>(R"({"flipX": 1})"), JsonError);

    // Members in another order read the same; unknown and computed members are skipped, however deep;
    // names are case-sensitive.
    const StrokeEffect stroke = ReadJson<StrokeEffect>(
        R"({"position": "Inside", "isValid": false, "colour": {"r": [1, 2]}, "size": 4, "Size": 99, "enabled": true,
            "opacity": 0.5, "blue": 1, "green": 0.5, "red": 0.25})");
    // The capitalised "Size" is skipped as unknown, so size stays 4 from the lower-case member.
    EXPECT_EQ(stroke, (StrokeEffect{true, 0.25, 0.5, 1, 0.5, 4, StrokePosition::Inside}));
    // Out-of-range values read; validity is decided elsewhere.
    EXPECT_EQ(ReadJson<StrokeEffect>(R"({"size": -5})").Size, -5);
}

}  // namespace
}  // namespace ormolite
