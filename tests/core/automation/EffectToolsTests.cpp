// The effect group of the tool set: answers and refusals as tables, the records the tools store, the
// history steps they record, and the documents after every refusal (unchanged, the same object).
#include "core/automation/EffectTools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/automation/AdjustmentArguments.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/workspace/ImageGenerators.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/LayerFilters.h"
#include "core/model/DocumentSelection.h"
#include "core/project/JsonReader.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/render/PixelFilters.h"
#include "core/workspace/SessionFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolSessionFixture.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;
using testing::SamePixels;

// A picture of w x h of scattered opaque colours whose left column is half transparent, so filters have
// something to move (a smooth ramp would come through a blur unchanged).
PixelBufferPtr Pattern(int32_t width, int32_t height) {
    PixelBufferPtr buffer = PixelBuffer::Allocate(width, height).Detach();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t a = x == 0 ? 128 : 255;
            const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            const uint8_t c[] = {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
            for (int i = 0; i < 3; ++i) row[x * 4 + i] = uint8_t(c[i] * a / 255);
            row[x * 4 + 3] = a;
        }
    }
    return buffer;
}

// Answers a fixed PNG and records what it was asked.
class FakeGenerator final : public IImageGenerator {
public:
    explicit FakeGenerator(std::vector<uint8_t> picture) : picture_(std::move(picture)) {}
    std::string Name() const override { return "fake"; }
    std::vector<uint8_t> Generate(const std::string& prompt, int32_t width, int32_t height) override {
        Prompt = prompt;
        Width = width;
        Height = height;
        ++Calls;
        return picture_;
    }
    std::string Prompt;
    int32_t Width = 0, Height = 0, Calls = 0;

private:
    std::vector<uint8_t> picture_;
};

class GeneratingServices final : public BasicEditorServices {
public:
    std::shared_ptr<IImageGenerator> ImageGenerator() const override { return Generator; }
    std::string BackgroundRemovalReason() const override { return "not installed"; }
    std::shared_ptr<FakeGenerator> Generator;
};

class EffectToolsTest : public testing::ToolSessionOver<GeneratingServices> {
protected:
    EffectToolsTest() { Start(Pattern(40, 30)); }
    const ImageLayer& Photo() { return Layer(0); }
};

// ---- schema

std::vector<std::string> ArgumentNames(const ToolDefinition& tool) {
    const JsonValue schema = JsonValue::Parse(tool.InputSchema);
    std::vector<std::string> names;
    for (const auto& member : schema.Find("properties")->Members()) names.emplace_back(member.first);
    return names;
}

TEST_F(EffectToolsTest, TheGroupsToolsAndTheirArgumentsInOrder) {
    std::vector<std::string> names;
    for (const ToolDefinition& tool : tools_.Tools()) names.push_back(tool.Name);
    const std::vector<std::string> group = {"set_effects", "add_adjustment", "edit_adjustment",
                                            "apply_filter", "remove_background", "generate_image"};
    auto at = std::search(names.begin(), names.end(), group.begin(), group.end());
    ASSERT_NE(at, names.end());

    const std::vector<std::string> adjustment = {
        "black", "white", "gamma", "output_black", "output_white", "red", "green", "blue", "points", "red_points",
        "green_points", "blue_points", "hue", "saturation", "lightness", "colorize", "ranges", "exposure", "offset",
        "shadows", "highlights", "reversed", "amount", "size", "roughness", "seed"};
    std::vector<std::string> properties;
    for (const ToolSchema::Property& p : AdjustmentArguments::Properties()) properties.push_back(p.Name);
    EXPECT_EQ(properties, adjustment);

    auto tool = [&](const std::string& name) { return *std::find_if(tools_.Tools().begin(), tools_.Tools().end(), [&](auto& t) { return t.Name == name; }); };
    std::vector<std::string> edit = {"layer", "kind"};
    edit.insert(edit.end(), adjustment.begin(), adjustment.end());
    edit.push_back("document");
    EXPECT_EQ(ArgumentNames(tool("edit_adjustment")), edit);
    std::vector<std::string> add = {"kind"};
    add.insert(add.end(), adjustment.begin(), adjustment.end());
    add.insert(add.end(), {"clip", "above", "into", "opacity", "blend_mode", "name", "document"});
    EXPECT_EQ(ArgumentNames(tool("add_adjustment")), add);
    std::vector<std::string> filter = {"layer", "filter", "radius", "angle", "distance", "amount", "gaussian",
                                       "monochromatic", "distortion", "strength", "wavelength", "amplitude", "to_polar"};
    for (const std::string& name : adjustment)
        if (name != "amount") filter.push_back(name);
    filter.push_back("document");
    EXPECT_EQ(ArgumentNames(tool("apply_filter")), filter);
    EXPECT_EQ(ArgumentNames(tool("set_effects")), (std::vector<std::string>{"layer", "drop_shadow", "outer_glow", "stroke", "document"}));
    EXPECT_EQ(ArgumentNames(tool("generate_image")),
              (std::vector<std::string>{"prompt", "width", "height", "save_to", "add_layer", "fit", "x", "y", "above",
                                        "into", "opacity", "blend_mode", "name", "document"}));
    const JsonValue filterSchema = JsonValue::Parse(tool("apply_filter").InputSchema);
    EXPECT_EQ(filterSchema.Find("properties")->Find("filter")->Find("enum")->Items().size(), 16u);
    EXPECT_EQ(filterSchema.Find("required")->Items().size(), 2u);
}

// The numbers' sentences are written from the filter table; they read as the tool has always described them.
TEST_F(EffectToolsTest, TheFilterNumbersAreDescribedFromTheFilterTable) {
    const auto tool = std::find_if(tools_.Tools().begin(), tools_.Tools().end(), [](auto& t) { return t.Name == "apply_filter"; });
    ASSERT_NE(tool, tools_.Tools().end());
    const JsonValue properties = *JsonValue::Parse(tool->InputSchema).Find("properties");
    const std::pair<const char*, const char*> sentences[] = {
        {"radius", "gaussian_blur: pixels."},
        {"angle", "motion_blur: degrees, -90\u201390; twirl: degrees, -999\u2013999."},
        {"distance", "motion_blur: pixels, 1\u20132000."},
        {"amount", "add_noise: 0\u2013400 percent; grain: 0\u2013100."},
        {"distortion", "lens_correction: -100\u2013100; positive straightens barrel distortion."},
        {"strength", "pinch, spherize: -100\u2013100."},
        {"wavelength", "wave: pixels from crest to crest, 2\u2013999."},
        {"amplitude", "wave: height in pixels, 0\u2013999."},
    };
    for (const auto& [name, sentence] : sentences) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(properties.Find(name).has_value());
        EXPECT_EQ(properties.Find(name)->Find("description")->GetString(), sentence);
    }
}

// ---- set_effects

TEST_F(EffectToolsTest, SetEffectsMergesEachEffectIntoWhatTheLayerHas) {
    struct Case {
        std::string Arguments;
        std::optional<ShadowEffect> Shadow;
        std::optional<GlowEffect> Glow;
        std::optional<StrokeEffect> Stroke;
        std::string Answer;
    };
    ShadowEffect sized;
    sized.Size = 5;
    ShadowEffect red = sized;
    red.Red = 1, red.Green = 0.2, red.Blue = 0;
    red.Opacity = 0.75;
    red.Distance = 30000;
    red.Angle = 720;
    red.Blend = LayerBlendMode::ColorDodge;
    GlowEffect glow;
    glow.Opacity = 1;
    glow.Spread = 0.5;
    glow.Size = 250;
    StrokeEffect stroke;
    stroke.Size = 1;
    stroke.Position = StrokePosition::Center;
    stroke.Opacity = 0;
    StrokeEffect strokeOff = stroke;
    strokeOff.Enabled = false;
    ShadowEffect shadowBack = red;
    shadowBack.Opacity = 0.5;
    const Case cases[] = {
        {R"({"drop_shadow": {"size": 5}})", sized, {}, {}, "Effects set on 'Photo'."},
        {R"({"drop_shadow": {"color": "#FF330080", "opacity": 75, "distance": 50000, "angle": 720, "blend_mode": "Color Dodge"}})",
         red, {}, {}, "Effects set on 'Photo'."},
        {R"({"outer_glow": {"opacity": 150, "spread": 50, "size": 900}, "drop_shadow": true})", red, glow, {}, "Effects set on 'Photo'."},
        {R"({"stroke": {"size": 0, "position": "centre", "opacity": -3}, "outer_glow": 3})", red, glow, stroke, "Effects set on 'Photo'."},
        {R"({"stroke": {"enabled": false}, "drop_shadow": {"opacity": 0.5}, "outer_glow": false})", shadowBack, {}, strokeOff,
         "Effects set on 'Photo'."},
        {R"({"drop_shadow": false, "stroke": false})", {}, {}, {}, "'Photo' has no effects."},
    };
    for (const Case& c : cases) {
        std::string arguments = c.Arguments;
        arguments.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(Text("set_effects", arguments), c.Answer) << c.Arguments;
        const std::optional<LayerEffects>& effects = Photo().Effects;
        if (!c.Shadow && !c.Glow && !c.Stroke) {
            EXPECT_FALSE(effects) << c.Arguments;
            continue;
        }
        ASSERT_TRUE(effects) << c.Arguments;
        EXPECT_EQ(effects->Shadow, c.Shadow) << c.Arguments;
        EXPECT_EQ(effects->Glow, c.Glow) << c.Arguments;
        EXPECT_EQ(effects->Stroke, c.Stroke) << c.Arguments;
        EXPECT_EQ(Open().History->UndoName(), "Layer Style");
    }
}

TEST_F(EffectToolsTest, SetEffectsSwitchesAnEffectBackOnAndRecordsNothingWhenNothingChanges) {
    Text("set_effects", R"({"layer": "Photo", "drop_shadow": {"enabled": false, "distance": 4}})");
    EXPECT_FALSE(Photo().Effects->Shadow->Enabled);
    Text("set_effects", R"({"layer": "Photo", "drop_shadow": {"size": 5}})");
    EXPECT_TRUE(Photo().Effects->Shadow->Enabled);
    EXPECT_EQ(Photo().Effects->Shadow->Distance, 4);
    Text("undo", "{}");
    Text("undo", "{}");
    EXPECT_FALSE(Photo().Effects);
    EXPECT_FALSE(Open().History->CanUndo());
    EXPECT_EQ(Text("set_effects", R"({"layer": "Photo"})"), "'Photo' has no effects.");
    EXPECT_FALSE(Open().History->CanUndo());
}

// A layer with effects scaled and rendered again and again (every new scale is an entry of the effect
// cache) keeps the cache to its bound in bytes, and closing the only document showing the layer gives back
// every effect image of it at once, before anything renders again.
TEST_F(EffectToolsTest, RenderingAtEveryScaleKeepsTheEffectCacheBoundedAndClosingEmptiesIt) {
    EffectRendering::ClearCache();
    Text("set_effects", R"({"layer": "Photo", "drop_shadow": {"size": 6}, "outer_glow": {"size": 4}, "stroke": {"size": 2}})");
    ASSERT_FALSE(Call("render", R"({"max_size": 16})").IsError);
    const int64_t entry = EffectRendering::CachedBytes();
    ASSERT_GT(entry, 0);
    const int64_t previous = EffectRendering::SetCacheBound(entry * 3);
    int32_t most = 0;
    for (int i = 0; i < 12; ++i) {
        Text("update_layer", R"({"layer": "Photo", "scale": 1.05})");
        ASSERT_FALSE(Call("render", R"({"max_size": 16})").IsError);
        EXPECT_LE(EffectRendering::CachedBytes(), entry * 3);
        most = std::max(most, EffectRendering::CacheCount());
    }
    EffectRendering::SetCacheBound(previous);
    EXPECT_GE(most, 2);

    const int32_t live = PixelBuffer::LiveCount();
    Text("close_document", "{}");
    EXPECT_EQ(EffectRendering::CacheCount(), 0);
    EXPECT_EQ(EffectRendering::CachedBytes(), 0);
    EXPECT_LT(PixelBuffer::LiveCount(), live - 1);  // more went than the layer's own picture
}

TEST_F(EffectToolsTest, SetEffectsRefusals) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Photo", "stroke": {"position": "Center"}})", "'position' is outside, inside or center."},
        {R"({"layer": "Photo", "drop_shadow": {"opacity": "much"}})", "'opacity' should be a number."},
        {R"({"layer": "Photo", "outer_glow": {"spread": "wide"}})", "'spread' should be a number."},
        {R"({"layer": "Photo", "stroke": {"opacity": "NaN"}})", "'opacity' should be a number."},
        {R"({"layer": "Photo", "drop_shadow": {"enabled": "maybe"}})", "'enabled' should be true or false."},
        {R"({"layer": "Photo", "outer_glow": {"blend_mode": "glow"}})", nullptr},
        {R"({"layer": "Nobody", "stroke": {}})", nullptr},
        {R"({"stroke": {}})", nullptr},
    };
    for (const auto& [arguments, message] : cases) {
        const std::string refusal = Refusal("set_effects", arguments);
        if (message) EXPECT_EQ(refusal, message) << arguments;
        else EXPECT_NE(refusal, "(no refusal)") << arguments;
    }
}

// ---- add_adjustment and edit_adjustment

CurvePoints Points(std::initializer_list<std::pair<double, double>> points) {
    std::vector<CurvePoint> list;
    for (auto [x, y] : points) list.push_back({x, y});
    return CurvePoints(std::move(list));
}

TEST(AdjustmentArgumentsTest, CurvesFromTheirArguments) {
    auto curve = [](const std::string& json) { return AdjustmentArguments::Curve(JsonValue::Parse(json), "points"); };
    EXPECT_EQ(curve("[[128, 200]]"), Points({{0, 200}, {128, 200}, {255, 200}}));
    EXPECT_EQ(curve("[]"), Points({{0, 0}, {255, 255}}));
    EXPECT_EQ(curve("[[0, 50]]"), Points({{0, 50}, {255, 255}}));
    EXPECT_EQ(curve("[[100, 10], [100, 90], [50, 40]]"), Points({{0, 40}, {50, 40}, {100, 10}, {255, 10}}));
    EXPECT_EQ(curve(R"([{"x": -5, "y": 300}, {"input": 255, "output": 0, "x": 1}])"), Points({{0, 255}, {255, 0}}));
    std::string thirty = "[", thirtyOne = "[";
    for (int i = 1; i <= 31; ++i) (i <= 30 ? thirty : thirtyOne) += "[" + std::to_string(i * 8) + ", 9],";
    thirtyOne = thirty + "[250, 9]]";
    thirty.back() = ']';
    EXPECT_EQ(curve(thirty).Count(), 32);
    EXPECT_EQ(RefusalOf([&] { curve(thirtyOne); }), "A curve takes at most 32 points.");
    EXPECT_EQ(RefusalOf([&] { curve("[5]"); }), "'points' is a list of [input, output] pairs.");
    EXPECT_EQ(RefusalOf([&] { curve("[[1, 2, 3]]"); }), "'points' is a list of [input, output] pairs.");
    EXPECT_EQ(RefusalOf([&] { curve(R"([["a", 2]])"); }), "'points' is a list of [input, output] pairs.");
    EXPECT_EQ(RefusalOf([&] { curve(R"([{"input": 2}])"); }), "'y' is required.");
}

TEST(AdjustmentArgumentsTest, Titles) {
    EXPECT_EQ(AdjustmentArguments::Title(AdjustmentKind::Hsv), "Hue/Saturation");
    EXPECT_EQ(AdjustmentArguments::Title(AdjustmentKind::GradientMap), "Gradient Map");
}

TEST_F(EffectToolsTest, AddAdjustmentBuildsEachKind) {
    struct Case {
        std::string Arguments;
        std::function<void(const LayerAdjustment&)> Check;
    };
    const Case cases[] = {
        {R"({"kind": "curves", "points": [[128, 200]], "red_points": "diagonal"})",
         [](const LayerAdjustment& a) {
             EXPECT_EQ(a.Curves.Channels[0], Points({{0, 200}, {128, 200}, {255, 200}}));
             EXPECT_EQ(a.Curves.Channels[1], CurvesSettings::Diagonal());
         }},
        {R"({"kind": "levels", "red": {"white": 200}, "white": 10, "black": 50, "gamma": 20})",
         [](const LayerAdjustment& a) {
             EXPECT_EQ(a.Levels.Ranges[0], (LevelRange{50, 9.99, 51, 0, 255}));
             EXPECT_EQ(a.Levels.Ranges[1], (LevelRange{0, 1, 200, 0, 255}));
             EXPECT_EQ(a.Levels.Ranges[2], LevelRange{});
         }},
        {R"({"kind": "hue_saturation", "colorize": true, "hue": -30})",
         [](const LayerAdjustment& a) {
             const HueSaturationSettings hsv = a.ResolvedHsv();
             EXPECT_TRUE(hsv.Colorize);
             EXPECT_EQ(hsv.Adjustments.Get(ColorRange::Master), (RangeAdjustment{330, 25, 0}));
         }},
        {R"({"kind": "hue_saturation", "hue": 250, "saturation": -150, "ranges": {"reds": {"saturation": -60}, "pinks": {"hue": 5}}})",
         [](const LayerAdjustment& a) {
             const HueSaturationSettings hsv = a.ResolvedHsv();
             EXPECT_EQ(hsv.Adjustments.Get(ColorRange::Master), (RangeAdjustment{180, -100, 0}));
             EXPECT_EQ(hsv.Adjustments.Get(ColorRange::Reds), (RangeAdjustment{0, -60, 0}));
             EXPECT_FALSE(hsv.Adjustments.Get(ColorRange::Yellows));
         }},
        {R"({"kind": "exposure", "exposure": 30, "gamma": 0})",
         [](const LayerAdjustment& a) { EXPECT_EQ(a.ExposureSettings, (ExposureSettings{20, 0, 0.01})); }},
        {R"({"kind": "gradient_map", "shadows": "#336699", "reversed": true})",
         [](const LayerAdjustment& a) {
             EXPECT_EQ(a.GradientMapSettings, (GradientMapSettings{{0.2, 0.4, 0.6}, {1, 1, 1}, true}));
         }},
        {R"({"kind": "grain", "amount": 150, "seed": 7})",
         [](const LayerAdjustment& a) { EXPECT_EQ(a.GrainSettings, (GrainSettings{100, 1.5, 50, 7})); }},
    };
    for (const Case& c : cases) {
        const std::string answer = Text("add_adjustment", c.Arguments);
        const ImageLayer& layer = Top();
        EXPECT_EQ(answer, "Added adjustment '" + layer.Name + "' " + layer.Id.ToString() + ".") << c.Arguments;
        ASSERT_TRUE(layer.Adjustment) << c.Arguments;
        EXPECT_FALSE(layer.Image);
        EXPECT_EQ(layer.Transform, LayerPlacement::Canvas(*Open().Document));
        EXPECT_EQ(layer.Name, AdjustmentArguments::Title(layer.Adjustment->Kind));
        EXPECT_EQ(Open().History->UndoName(), "Adjustment Layer");
        EXPECT_EQ(Open().ActiveLayer, layer.Id);
        c.Check(*layer.Adjustment);
    }
}

TEST_F(EffectToolsTest, AddAdjustmentRefusalsChangeNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "'kind' is required."},
        {R"({"kind": "Levels"})", "'kind' is levels, curves, hue_saturation, exposure, gradient_map or grain."},
        {R"({"kind": "grain", "size": 0.3})", "Those adjustment settings are out of range."},
        {R"({"kind": "grain", "size": 0.05})", "Those adjustment settings are out of range."},
        {R"({"kind": "grain", "size": 21})", "Those adjustment settings are out of range."},
        {R"({"kind": "curves", "blue_points": [7]})", "'blue_points' is a list of [input, output] pairs."},
        {R"({"kind": "levels", "red": {"gamma": "mid"}})", "'gamma' should be a number."},
        {R"({"kind": "levels", "output_white": "Infinity"})", "'output_white' should be a number."},
        {R"({"kind": "hue_saturation", "lightness": "x", "colorize": "yes"})", "'colorize' should be true or false."},
        {R"({"kind": "hue_saturation", "ranges": {"reds": {"hue": "NaN"}}})", "'hue' should be a number."},
        {R"({"kind": "exposure", "offset": "half"})", "'offset' should be a number."},
        {R"({"kind": "gradient_map", "reversed": 2})", "'reversed' should be true or false."},
        {R"({"kind": "grain", "seed": "lucky"})", "'seed' should be a number."},
        {R"({"kind": "grain", "roughness": [1]})", "'roughness' should be a number."},
        {R"({"kind": "levels", "clip": "below"})", "'clip' should be true or false."},
        {R"({"kind": "levels", "blend_mode": "nope"})", nullptr},
        {R"({"kind": "levels", "above": "Nobody"})", nullptr},
    };
    for (const auto& [arguments, message] : cases) {
        const std::string refusal = Refusal("add_adjustment", arguments);
        if (message) EXPECT_EQ(refusal, message) << arguments;
        else EXPECT_NE(refusal, "(no refusal)") << arguments;
    }
}

TEST_F(EffectToolsTest, AClipThatCannotBeMadeLeavesNoLayerBehind) {
    // In a document without layers the new layer has nothing below it to clip to.
    auto empty = std::make_shared<CanvasDocument>();
    empty->Width = 10;
    empty->Height = 10;
    empty->Resolution = 72;
    session_.Add(empty, "Empty", std::nullopt);
    EXPECT_EQ(Refusal("add_adjustment", R"({"kind": "levels", "clip": true})"), "It cannot be clipped to what is below.");
    EXPECT_EQ(Open().Document->Layers.Count(), 0);
    EXPECT_FALSE(Open().History->CanUndo());
}

TEST_F(EffectToolsTest, AddAdjustmentClipsToTheLayerBelowInASecondStep) {
    Text("add_adjustment", R"({"kind": "exposure", "clip": true, "name": "Brighter", "opacity": 50})");
    const ImageLayer& layer = Top();
    EXPECT_EQ(layer.Name, "Brighter");
    EXPECT_EQ(layer.Opacity, 0.5);
    EXPECT_TRUE(LayerCommands::IsClipped(*Open().Document, layer.Id));
    EXPECT_EQ(Open().History->UndoName(), "Clipping Mask");
    Text("undo", "{}");
    EXPECT_FALSE(LayerCommands::IsClipped(*Open().Document, Top().Id));
    EXPECT_EQ(Open().History->UndoName(), "Adjustment Layer");
}

TEST_F(EffectToolsTest, EditAdjustmentKeepsWhatIsNotGivenAndRestartsAnotherKind) {
    Text("add_adjustment", R"({"kind": "levels", "black": 20, "red": {"gamma": 2}})");
    const std::string id = Top().Id.ToString();
    const std::string answer = Text("edit_adjustment", R"({"layer": ")" + id + R"(", "white": 200})");
    EXPECT_EQ(Top().Adjustment->Levels.Ranges[0], (LevelRange{20, 1, 200, 0, 255}));
    EXPECT_EQ(Top().Adjustment->Levels.Ranges[1], (LevelRange{0, 2, 255, 0, 255}));
    EXPECT_EQ(answer, "'Levels' is now levels: " + DocumentDescription::AdjustmentSummary(*Top().Adjustment) + ".");
    EXPECT_EQ(Open().History->UndoName(), "Adjustment");

    Text("edit_adjustment", R"({"layer": ")" + id + R"(", "kind": "curves"})");
    EXPECT_EQ(Top().Adjustment->Kind, AdjustmentKind::Curves);
    Text("edit_adjustment", R"({"layer": ")" + id + R"(", "kind": "levels"})");
    EXPECT_EQ(Top().Adjustment->Levels, LevelsSettings{});
    EXPECT_EQ(Top().Name, "Levels");  // the name stays

    // A hue/saturation layer comes back to the master range.
    HueSaturationSettings reds = HueSaturationSettings{}.WithRange(ColorRange::Reds);
    const ImageLayer edited = Top().WithAdjustment(LayerAdjustment(AdjustmentKind::Hsv).WithHsvSettings(reds));
    session_.Edit(Open(), "Set", [&](const CanvasDocumentPtr& d) { return std::make_shared<const CanvasDocument>(d->Replacing(edited)); });
    Text("edit_adjustment", R"({"layer": ")" + id + R"(", "lightness": 10})");
    EXPECT_EQ(Top().Adjustment->ResolvedHsv().Range, ColorRange::Master);
    EXPECT_EQ(Top().Adjustment->ResolvedHsv().Adjustments.Get(ColorRange::Master), (RangeAdjustment{0, 0, 10}));

    EXPECT_EQ(Refusal("edit_adjustment", R"({"layer": "Photo", "black": 3})"), "'Photo' is not an adjustment layer.");
    EXPECT_EQ(Refusal("edit_adjustment", R"({"layer": ")" + id + R"(", "kind": "blur"})"),
              "'kind' is levels, curves, hue_saturation, exposure, gradient_map or grain.");
    EXPECT_EQ(Refusal("edit_adjustment", R"({"layer": ")" + id + R"(", "kind": "grain", "size": 30})"),
              "Those adjustment settings are out of range.");
}

// ---- apply_filter

TEST_F(EffectToolsTest, ApplyFilterRunsTheNamedFilterWithItsDefaults) {
    struct Case {
        std::string Arguments;
        FilterKind Kind;
        FilterSettings Settings;
    };
    const FilterSettings base = FilterSettings{}.WithRadius(4).WithGaussian(false).WithToPolar(true);
    const Case cases[] = {
        {R"({"filter": "gaussian_blur"})", FilterKind::GaussianBlur, base},
        {R"({"filter": "gaussian_blur", "radius": 0})", FilterKind::GaussianBlur, base.WithRadius(0.1)},
        {R"({"filter": "motion_blur", "distance": 6})", FilterKind::MotionBlur, base.WithDistance(6).WithAngle(0)},
        {R"({"filter": "twirl", "angle": 30})", FilterKind::Twirl, base.WithTwirlAngle(30)},
        {R"({"filter": "polar_coordinates"})", FilterKind::PolarCoordinates, base},
        {R"({"filter": "wave", "wavelength": 9, "amplitude": 3})", FilterKind::Wave, base.WithWavelength(9).WithAmplitude(3)},
        {R"({"filter": "levels", "gamma": 2})", FilterKind::Adjustment,
         base.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels).WithLevels(
             LevelsSettings{LevelsChannel::Rgb, EquatableList<LevelRange>{{0, 2, 255, 0, 255}, {}, {}, {}}}))},
    };
    for (const Case& c : cases) {
        const ImageLayer before = Photo();
        std::string arguments = c.Arguments;
        arguments.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(Text("apply_filter", arguments), "Filtered 'Photo' with " + std::string(JsonValue::Parse(c.Arguments).Find("filter")->GetString()) + ".");
        const ImageLayer expected = LayerFilters::Apply(before, c.Kind, c.Settings, std::nullopt);
        PixelBufferRef guard = PixelBufferRef::Adopt(expected.Image);
        EXPECT_TRUE(SamePixels(*Photo().Image, *expected.Image)) << c.Arguments;
        EXPECT_EQ(Photo().Transform, expected.Transform) << c.Arguments;
        EXPECT_EQ(Open().History->UndoName(), "Filter");
        Text("undo", "{}");
    }
}

TEST_F(EffectToolsTest, NoiseTakesAFreshSeedEachTime) {
    Text("apply_filter", R"({"layer": "Photo", "filter": "add_noise", "amount": 500})");
    const PixelBufferRef first = PixelBufferRef::Adopt(Photo().Image->Retain());
    Text("undo", "{}");
    Text("apply_filter", R"({"layer": "Photo", "filter": "add_noise", "amount": 500})");
    EXPECT_FALSE(SamePixels(*first, *Photo().Image));
}

TEST_F(EffectToolsTest, InvertKeepsTransparencyAndKeepsToAFeatheredSelection) {
    const PixelBufferPtr before = Photo().Image;
    Text("apply_filter", R"({"layer": "Photo", "filter": "invert"})");
    PixelBuffer& after = *Photo().Image;
    for (int32_t y = 0; y < after.Height(); ++y)
        for (int32_t x = 0; x < after.Width(); ++x)
            for (int i = 0; i < 4; ++i) {
                const uint8_t a = before->Row(y).data()[x * 4 + 3];
                const uint8_t want = i == 3 ? a : uint8_t(a - before->Row(y).data()[x * 4 + i]);
                ASSERT_EQ(after.Row(y).data()[x * 4 + i], want) << x << "," << y << " " << i;
            }
    Text("undo", "{}");

    Open().Selection = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(Rect{10, 0, 20, 30}));
    Open().Feather = 4;
    EXPECT_EQ(Text("apply_filter", R"({"layer": "Photo", "filter": "gaussian_blur", "radius": 3})"),
              "Filtered 'Photo' with gaussian_blur inside the selection.");
    PixelBuffer& blurred = *Photo().Image;
    EXPECT_EQ(blurred.Width(), 40);  // a feathered blur stays inside the image
    auto same = [&](int32_t x, int32_t y) {
        return std::equal(blurred.Row(y).data() + x * 4, blurred.Row(y).data() + x * 4 + 4, before->Row(y).data() + x * 4);
    };
    EXPECT_TRUE(same(0, 15));   // far outside: unchanged
    EXPECT_FALSE(same(20, 15));  // inside: blurred
}

TEST_F(EffectToolsTest, ApplyFilterRefusals) {
    Text("add_adjustment", R"({"kind": "exposure"})");
    const std::string all = "'filter' is gaussian_blur, motion_blur, add_noise, lens_correction, pinch, spherize, twirl, "
                            "wave, polar_coordinates, invert, levels, curves, hue_saturation, exposure, gradient_map, grain.";
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Photo", "filter": "Invert"})", all.c_str()},
        {R"({"layer": "Photo"})", "'filter' is required."},
        {R"({"layer": "Exposure", "filter": "invert"})", "'Exposure' has no pixels to filter."},
        {R"({"layer": "Photo", "filter": "grain", "size": 100})", "Those adjustment settings are out of range."},
        {R"({"layer": "Photo", "filter": "curves", "points": [1]})", "'points' is a list of [input, output] pairs."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("apply_filter", arguments), message) << arguments;
}

// ---- remove_background

TEST_F(EffectToolsTest, RemoveBackgroundSaysWhyItCannot) {
    Text("add_adjustment", R"({"kind": "exposure"})");
    EXPECT_EQ(Refusal("remove_background", R"({"layer": "Photo"})"), "Background removal is not available: not installed");
    EXPECT_EQ(Refusal("remove_background", R"({"layer": "Exposure"})"), "'Exposure' has no pixels.");
    BasicEditorServices core;
    EditorSession session(core, true);
    McpTools tools(session);
    PixelBufferPtr picture = Pattern(4, 4);
    session.Add(SessionFiles::FromImage(picture, "P"), "P", std::nullopt);
    JsonValue arguments = JsonValue::Parse(R"({"layer": "P"})");
    EXPECT_EQ(RefusalOf([&] { tools.Call("remove_background", ToolArguments(&arguments)); }),
              "Background removal is not available: background removal needs the build that includes the AI model");
    session.Dispose();
}

// ---- generate_image

std::vector<uint8_t> PngOf(int32_t width, int32_t height) {
    PixelBufferRef picture = PixelBufferRef::Adopt(Pattern(width, height));
    return Png::Encode(*picture);
}

TEST_F(EffectToolsTest, GenerateImageRefusesBeforeAskingTheGenerator) {
    EXPECT_EQ(Refusal("generate_image", "{}"),
              "No image generator is set up. Sign in to the Codex CLI (codex on the PATH), set OPENAI_API_KEY, or set "
              "ORMOLITE_IMAGE_COMMAND to a command that writes a PNG to {output}. Or make the picture elsewhere and use add_image.");
    services_.Generator = std::make_shared<FakeGenerator>(PngOf(8, 8));
    EXPECT_EQ(Refusal("generate_image", R"({"prompt": ""})"), "'prompt' is required.");
    EXPECT_EQ(Refusal("generate_image", R"({"prompt": "x", "save_to": ""})"), "'save_to' should be a full path; '' is not one.");
    EXPECT_EQ(Refusal("generate_image", R"({"prompt": "x", "save_to": " "})"), "'save_to' should be a full path; ' ' is not one.");
    EXPECT_EQ(services_.Generator->Calls, 0);
    EXPECT_EQ(Refusal("generate_image", R"({"prompt": "x", "fit": "stretch"})"), "'fit' is none, contain, cover or fill.");
    EXPECT_EQ(services_.Generator->Calls, 1);  // the fit refusal came after generating
}

TEST_F(EffectToolsTest, GenerateImageAsksForTheClampedSizeAndPlacesTheLayer) {
    services_.Generator = std::make_shared<FakeGenerator>(PngOf(20, 10));
    struct Case {
        std::string Arguments;
        int32_t Width, Height;
        LayerTransform Placement;
    } cases[] = {
        {R"({"prompt": "a\\nb"})", 1024, 1024, {{10, 10}, {20, 10}}},
        {R"({"prompt": "p", "width": 10, "height": 10000, "fit": "contain"})", 64, 4096, {{0, 5}, {40, 20}}},
        {R"({"prompt": "p", "width": 100, "fit": "fill", "x": 3, "y": -2, "rotation": 90})", 100, 1024, {{3, -2}, {40, 30}, 90}},
    };
    for (const Case& c : cases) {
        const ToolResult result = Call("generate_image", c.Arguments);
        ASSERT_EQ(result.Content.size(), 2u);
        EXPECT_EQ(*result.Content[0].Text, "Generated with fake.");
        EXPECT_EQ(*result.Content[1].Text, "Added generated image 'Generated' " + Top().Id.ToString() + " at " +
                                               LayerPlacement::Bounds(Top()) + ".");
        EXPECT_EQ(services_.Generator->Width, c.Width) << c.Arguments;
        EXPECT_EQ(services_.Generator->Height, c.Height) << c.Arguments;
        EXPECT_EQ(Top().Transform, c.Placement) << c.Arguments;
        EXPECT_EQ(Top().Image->Width(), 20);
        EXPECT_EQ(Open().History->UndoName(), "Generate Image");
    }
    EXPECT_EQ(services_.Generator->Prompt, "p");
    Call("generate_image", R"({"prompt": "a\\nb"})");
    EXPECT_EQ(services_.Generator->Prompt, "a\nb");
}

TEST_F(EffectToolsTest, GenerateImageSavesOrOpensANewDocument) {
    services_.Generator = std::make_shared<FakeGenerator>(PngOf(12, 9));
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "ormolite-generated" / "sub";
    std::filesystem::remove_all(folder.parent_path());
    const std::string path = testing::Utf8(folder / "picture.png");
    const CanvasDocumentPtr before = Open().Document;
    EXPECT_EQ(Text("generate_image", R"({"prompt": "p", "add_layer": false, "save_to": )" + testing::Quoted(folder / "picture.png") + "}"),
              "Generated with fake. Saved to " + path + ".");
    EXPECT_EQ(Open().Document, before);
    {
        std::ifstream saved(folder / "picture.png", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(saved)), {});
        EXPECT_EQ(bytes, PngOf(12, 9));
    }
    EXPECT_EQ(Text("generate_image", R"({"prompt": "p", "add_layer": false})"), "Generated with fake.");
    EXPECT_EQ(Open().Document, before);

    session_.Close(Open());
    const std::string answer = Text("generate_image", R"({"prompt": "p"})");
    EXPECT_TRUE(answer.starts_with("Generated with fake as a new document doc2.\n")) << answer;
    EXPECT_EQ(Open().Id, "doc2");
    EXPECT_EQ(Open().Title, "Generated");
    EXPECT_EQ(Open().Document->Width, 12);
    EXPECT_EQ(Open().Document->Layers[0]->Name, "Generated");
    std::filesystem::remove_all(folder.parent_path());
}

// A document whose picture is in no file reads unsaved from the start, so closing it asks: the one
// generate_image makes when no document is open cannot be made again alike. A blank new document, a
// generated picture also kept as a file ("save_to") and a picture opened from its file read saved.
TEST_F(EffectToolsTest, ADocumentWhosePictureIsInNoFileReadsUnsaved) {
    services_.Generator = std::make_shared<FakeGenerator>(PngOf(12, 9));
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "ormolite-unsaved-pictures";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string picture = testing::Quoted(folder / "picture.png");
    {
        const std::vector<uint8_t> bytes = PngOf(6, 5);
        std::ofstream(folder / "picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const struct {
        const char* tool;
        std::string arguments;
        bool unsaved;
    } cases[] = {
        {"generate_image", R"({"prompt": "p"})", true},
        {"generate_image", R"({"prompt": "p", "save_to": )" + testing::Quoted(folder / "kept.png") + "}", false},
        {"new_document", R"({"width": 5, "height": 4})", false},
        {"open_document", R"({"path": )" + picture + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        session_.Dispose();  // no document open
        Text(c.tool, c.arguments);
        EXPECT_EQ(JsonValue::Parse(Text("get_document", "{}")).Find("unsaved_changes")->GetBool(), c.unsaved);
        EXPECT_EQ(Open().History->IsModified(), c.unsaved);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ormolite
