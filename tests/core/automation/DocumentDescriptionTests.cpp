/*
 * Tests that DocumentDescription turns an open editor document into a JSON text answer: the exact
 * bytes for a new document, layer kinds, depths and optional members, live text, the selection,
 * the unsaved flag, number rounding, adjustment and effect summaries, and independence from the
 * global locale. The helpers build layers and immutable documents, and the fixture's session
 * registers them with Add, which returns the open record that Describe reads. Most tests parse the
 * answer back with JsonValue so they can check members by name and in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/automation/DocumentTools.h"
#include "core/edit/DocumentCommands.h"
#include "core/edit/LayerCommands.h"
#include "core/model/DocumentSelection.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::LiveBufferCheck;

// Gives a named layer a 4 x 4 placement at the origin and no image; left that way, it is described
// as kind "empty" with no bounds, as the unnamed orphan layer below shows.
ImageLayer Layer(std::string name) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Transform = LayerTransform{{0, 0}, {4, 4}};
    return layer;
}

// Documents hold layers as shared pointers to const, so each layer is frozen once it is wrapped
// here.
ImageLayerPtr Ptr(ImageLayer layer) { return std::make_shared<const ImageLayer>(std::move(layer)); }

// The default 4 x 4 canvas matches the placement Layer gives. The vector is the document's list
// order, bottom first; the description writes it reversed, with the top first.
CanvasDocumentPtr DocumentOf(std::vector<ImageLayerPtr> layers, int32_t width = 4, int32_t height = 4) {
    CanvasDocument document;
    document.Width = width;
    document.Height = height;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// The description parsed, so that members can be read by name and in order.
JsonValue Parsed(const std::string& text) { return JsonValue::Parse(text); }

// Collects member names in the order they were written, so tests can check that members stand in
// order and not only that they are present.
std::vector<std::string> MemberNames(const JsonValue& object) {
    std::vector<std::string> names;
    for (const auto& member : object.Members()) names.push_back(std::string(member.first));
    return names;
}

// Members are built in declaration order, so services_ exists before session_ is constructed from
// it; putting session_ first would hand it an unbuilt object.
class DocumentDescriptionTest : public ::testing::Test {
protected:
    LiveBufferCheck live_;
    BasicEditorServices services_;
    EditorSession session_{services_, true};
};

TEST_F(DocumentDescriptionTest, NewDocumentIsDescribedByteForByte) {
    EditorSession::OpenPtr open = session_.Add(DocumentCommands::New(800, 600, 72, Rgba::White()), "Untitled", std::nullopt);
    const std::string id = open->Document->Layers[0]->Id.ToString();
    const std::string expected =
        "{\r\n"
        "  \"document\": \"doc1\",\r\n"
        "  \"title\": \"Untitled\",\r\n"
        "  \"width\": 800,\r\n"
        "  \"height\": 600,\r\n"
        "  \"resolution\": 72,\r\n"
        "  \"unsaved_changes\": false,\r\n"
        "  \"layer_order\": \"top first; a folder\\u0027s members come before it (they lie above it), indented by depth\",\r\n"
        "  \"layers\": [\r\n"
        "    {\r\n"
        "      \"id\": \"" + id + "\",\r\n"
        "      \"name\": \"Background\",\r\n"
        "      \"kind\": \"pixels\",\r\n"
        "      \"depth\": 0,\r\n"
        "      \"visible\": true,\r\n"
        "      \"opacity\": 1,\r\n"
        "      \"blend_mode\": \"normal\",\r\n"
        "      \"bounds\": {\r\n"
        "        \"x\": 0,\r\n"
        "        \"y\": 0,\r\n"
        "        \"width\": 800,\r\n"
        "        \"height\": 600\r\n"
        "      },\r\n"
        "      \"placement\": {\r\n"
        "        \"x\": 0,\r\n"
        "        \"y\": 0,\r\n"
        "        \"width\": 800,\r\n"
        "        \"height\": 600\r\n"
        "      }\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ(DocumentDescription::Describe(*open), expected);

    // The document answer puts a summary line before it; without one the description stands alone.
    EXPECT_EQ(*DocumentDescription::Described(*open, "Created doc1.").Content.at(0).Text, "Created doc1.\n" + expected);
    // An empty summary adds neither a line nor a newline, so the content is exactly the
    // description.
    EXPECT_EQ(*DocumentDescription::Described(*open, "").Content.at(0).Text, expected);
}

// List order is early, folder, first, clipped, orphan, adjustment, painted (bottom first), and the
// description writes it reversed. Depth comes from position: members above their folder get depth
// 1, while Early, below its folder, stays at 0 but still reports its parent.
TEST_F(DocumentDescriptionTest, LayersAreWrittenTopFirstWithDepthsKindsAndOptionalMembers) {
    ImageLayer folder = Layer("Folder");
    folder.IsGroup = true;
    folder.IsVisible = false;
    ImageLayer early = Layer("Early");  // stands before its folder in the list: depth 0
    early.ParentId = folder.Id;
    early.Image = Filled(4, 4, 0, 0, 0, 0).Detach();
    // A name with non-ASCII characters and quotation marks, to check escaping in both the name and
    // the clipped_to text that repeats it.
    ImageLayer first = Layer("\uD55C\uAE00 \"quoted\"");
    first.ParentId = folder.Id;
    first.Image = Filled(4, 4, 0, 0, 0, 0).Detach();
    first.Opacity = 0.66666;
    first.BlendMode = LayerBlendMode::ColorDodge;
    // Position (10.125, 10.135) exercises half-to-even rounding at two decimals; the 30 degree
    // rotation and the true flag bring rotation and flip_x into placement.
    first.Transform = LayerTransform{{10.125, 10.135}, {2.5, 3}, 30, true, false};
    first.Mask = LayerMask{Filled(1, 1, 255, 255, 255, 255).Detach(), false, std::nullopt, true};
    ImageLayer clipped = Layer("Clipped");
    clipped.ParentId = folder.Id;
    // Clipping to a layer that exists is written as its name followed by its id in parentheses.
    clipped.MaskSourceId = first.Id;
    clipped.Image = Filled(4, 4, 0, 0, 0, 0).Detach();
    // An effects value with nothing set is still written, as an empty object.
    clipped.Effects = LayerEffects{};
    ImageLayer orphan = Layer("");  // clipped to a layer that is gone; no name
    // A fresh id matches no layer in the document, so clipped_to falls back to the bare id.
    orphan.MaskSourceId = Guid::NewGuid();
    ImageLayer adjustment = Layer("Levels");
    adjustment.Adjustment = LayerAdjustment(AdjustmentKind::Levels);
    ImageLayer painted = Layer("Painted text");  // text settings, but its pixels are no longer the rendering
    painted.Image = Filled(4, 4, 0, 0, 0, 0).Detach();
    // Unlike the live-text test, no WithRendered ties these settings to the layer's image, so the
    // layer is described as plain pixels.
    painted.Text = LayerText{}.WithText("gone");

    CanvasDocumentPtr document = DocumentOf({Ptr(early), Ptr(folder), Ptr(first), Ptr(clipped), Ptr(orphan),
                                             Ptr(adjustment), Ptr(painted)});
    EditorSession::OpenPtr open = session_.Add(document, "", std::nullopt);
    const std::string text = DocumentDescription::Describe(*open);
    // Korean text and quotation marks leave as escapes: the answer is pure ASCII.
    EXPECT_NE(text.find(R"("name": "\uD55C\uAE00 \u0022quoted\u0022")"), std::string::npos) << text;
    // Every byte must be below 0x80.
    for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);

    JsonValue root = Parsed(text);
    // An empty title is written as null rather than an empty string.
    EXPECT_TRUE(root.Find("title")->IsNull());
    const auto& layers = root.Find("layers")->Items();
    ASSERT_EQ(layers.size(), 7u);
    struct Expected {
        const char* name;
        const char* kind;
        int depth;
        bool parent;
    };
    // The list order reversed; parent is true for each of Folder's three members, whatever their
    // depth.
    const Expected expected[] = {{"Painted text", "pixels", 0, false}, {"Levels", "adjustment", 0, false},
                                 {"", "empty", 0, false},             {"Clipped", "pixels", 1, true},
                                 {"\uD55C\uAE00 \"quoted\"", "pixels", 1, true},
                                 {"Folder", "group", 0, false},       {"Early", "pixels", 0, true}};
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layers[i].Find("name")->GetString(), expected[i].name);
        EXPECT_EQ(layers[i].Find("kind")->GetString(), expected[i].kind);
        EXPECT_EQ(layers[i].Find("depth")->GetDouble(), expected[i].depth);
        EXPECT_EQ(layers[i].Find("parent").has_value(), expected[i].parent);
    }

    // Index 4 is the layer built as first, counting from the top.
    const JsonValue& member = layers[4];
    EXPECT_EQ(MemberNames(member), (std::vector<std::string>{"id", "name", "kind", "depth", "parent", "visible", "opacity",
                                                            "blend_mode", "bounds", "placement", "mask"}));
    EXPECT_EQ(member.Find("parent")->GetString(), folder.Id.ToString());
    // 0.66666 at three decimals gives 0.667.
    EXPECT_EQ(member.Find("opacity")->GetNumberText(), "0.667");
    EXPECT_EQ(member.Find("blend_mode")->GetString(), "color_dodge");
    EXPECT_FALSE(member.Find("mask")->Find("enabled")->GetBool());
    const JsonValue placement = *member.Find("placement");
    EXPECT_EQ(MemberNames(placement), (std::vector<std::string>{"x", "y", "width", "height", "rotation", "flip_x"}));
    EXPECT_EQ(placement.Find("x")->GetNumberText(), "10.12");  // 1012.5 goes to the even 1012
    // 10.135 times 100 lands on a half at 1013.5, whose even neighbour 1014 gives 10.14.
    EXPECT_EQ(placement.Find("y")->GetNumberText(), "10.14");
    EXPECT_EQ(placement.Find("rotation")->GetNumberText(), "30");
    // Bounds cover the rotated placement, so the expected width is taken from LayerGeometry
    // instead of a literal.
    PixelRect bounds = LayerGeometry::Bounds(first.Transform);
    EXPECT_EQ(member.Find("bounds")->Find("width")->GetDouble(), bounds.Width);

    EXPECT_EQ(layers[3].Find("clipped_to")->GetString(),
              "\uD55C\uAE00 \"quoted\" (" + first.Id.ToString() + ")");
    EXPECT_TRUE(layers[3].Find("effects")->IsObject());
    EXPECT_TRUE(layers[3].Find("effects")->Members().empty());
    // The orphan's clipped_to is just the id it was given, with no name in front.
    EXPECT_EQ(layers[2].Find("clipped_to")->GetString(), orphan.MaskSourceId->ToString());
    EXPECT_FALSE(layers[2].Find("bounds"));   // no image
    EXPECT_FALSE(layers[1].Find("bounds"));   // adjustment layers have no placement
    EXPECT_EQ(layers[1].Find("adjustment")->GetString(), "levels");
    EXPECT_FALSE(layers[0].Find("text"));     // painted over: plain pixels
    // The folder was made invisible, and visible reports that flag as it is.
    EXPECT_FALSE(layers[5].Find("visible")->GetBool());
}

TEST_F(DocumentDescriptionTest, LiveTextShowsItsSettingsAndAnchorInDocumentCoordinates) {
    PixelBufferPtr rendered = Filled(20, 10, 0, 0, 0, 0).Detach();
    ImageLayer layer = Layer("Title");
    layer.Image = rendered;
    layer.Transform = LayerTransform{{100, 50}, {40, 20}};
    // Red 1 and green 0.2 (0.2 x 255 = 51 = 0x33), with blue left at its default, give #FF3300.
    // The anchor is in image pixels, and Rendered is the layer's own image, which makes this live
    // text.
    layer.Text = LayerText{}
                     .WithText("Hi")
                     .WithFont("Noto Sans")
                     .WithSize(12.345)
                     .WithWeight(700)
                     .WithItalic(true)
                     .WithRed(1)
                     .WithGreen(0.2)
                     .WithAlign(TextAlign::Center)
                     .WithTracking(25)
                     .WithWarp(TextWarp{TextWarpStyle::ArcLower, 40, 0, -10})
                     .WithAnchorX(5.04)
                     .WithAnchorY(2.5)
                     .WithRendered(rendered);
    EditorSession::OpenPtr open = session_.Add(DocumentOf({Ptr(layer)}), "Text", std::nullopt);
    JsonValue root = Parsed(DocumentDescription::Describe(*open));
    const JsonValue described = root.Find("layers")->Items().at(0);
    EXPECT_EQ(described.Find("kind")->GetString(), "text");
    const JsonValue text = *described.Find("text");
    EXPECT_EQ(MemberNames(text), (std::vector<std::string>{"text", "font", "size", "weight", "italic", "color", "align",
                                                          "tracking", "leading", "warp", "anchor"}));
    // The size keeps three decimals, so 12.345 is written unchanged.
    EXPECT_EQ(text.Find("size")->GetNumberText(), "12.345");
    EXPECT_EQ(text.Find("color")->GetString(), "#FF3300");
    EXPECT_EQ(text.Find("align")->GetString(), "center");
    // Leading was never set, yet it is written with its default of 1.2.
    EXPECT_EQ(text.Find("leading")->GetNumberText(), "1.2");
    EXPECT_EQ(text.Find("warp")->Find("style")->GetString(), "arc_lower");
    EXPECT_EQ(text.Find("warp")->Find("vertical")->GetNumberText(), "-10");
    // Image (5.04, 2.5) of 20 x 10 in a 40 x 20 box at (100, 50): (110.08, 55) -> 110.1 at one decimal.
    EXPECT_EQ(text.Find("anchor")->Find("x")->GetNumberText(), "110.1");
    EXPECT_EQ(text.Find("anchor")->Find("y")->GetNumberText(), "55");

    // Default text: no italic, no tracking, no warp (an identity warp is left out too).
    ImageLayer plain = *open->Document->Layers[0];
    // A Flag warp with every amount zero changes nothing, so it is dropped like no warp; italic
    // and tracking at their defaults are dropped as well.
    plain.Text = LayerText{}.WithWarp(TextWarp{TextWarpStyle::Flag, 0, 0, 0}).WithRendered(rendered);
    // Replacing the document on the open record skips history; Describe reads whatever Document
    // holds at that moment.
    open->Document = DocumentOf({Ptr(plain)});
    JsonValue again = Parsed(DocumentDescription::Describe(*open));
    EXPECT_EQ(MemberNames(*again.Find("layers")->Items().at(0).Find("text")),
              (std::vector<std::string>{"text", "font", "size", "weight", "color", "align", "leading", "anchor"}));
}

// The canvas is 100 x 50. A rectangle from 10.5 to 30.5 covers pixel columns 10 to 30, so x 10 and
// width 21; a rectangle at 90, 40 is cut to the 10 x 10 left inside the canvas; one lying wholly
// outside is empty; feather is written whenever it is nonzero, even on an empty selection.
TEST_F(DocumentDescriptionTest, SelectionIsDescribedWithinTheCanvas) {
    EditorSession::OpenPtr open = session_.Add(DocumentOf({}, 100, 50), "Sel", std::nullopt);
    struct Case {
        DocumentSelection selection;
        double feather;
        const char* expected;
    };
    const Case cases[] = {
        {DocumentSelection::Rectangle({10.5, 5, 20, 10}), 0, R"({"empty":false,"x":10,"y":5,"width":21,"height":10})"},
        {DocumentSelection::Rectangle({90, 40, 50, 50}), 2.345, R"({"empty":false,"x":90,"y":40,"width":10,"height":10,"feather":2.35})"},
        {DocumentSelection::Rectangle({200, 0, 10, 10}), 0, R"({"empty":true})"},
        {DocumentSelection::Empty(), 1, R"({"empty":true,"feather":1})"},
    };
    for (const Case& c : cases) {
        open->Selection = std::make_shared<const DocumentSelection>(c.selection);
        open->Feather = c.feather;
        JsonValue root = Parsed(DocumentDescription::Describe(*open));
        JsonWriter compact;
        compact.Value(*root.Find("selection"));
        EXPECT_EQ(compact.Text(), c.expected);
        // The selection stands between the unsaved flag and the layer order.
        EXPECT_EQ(MemberNames(root)[6], "selection");
    }
    // With no selection object at all, the selection member is left out rather than written as
    // empty.
    open->Selection = nullptr;
    EXPECT_FALSE(Parsed(DocumentDescription::Describe(*open)).Find("selection"));
}

TEST_F(DocumentDescriptionTest, UnsavedChangesFollowTheSavedRevision) {
    // Giving a path adds a path member to the description.
    EditorSession::OpenPtr open = session_.Add(DocumentCommands::New(10, 10, 72, Rgba::White()), "U", std::string("/x.orml"));
    // Reparses the whole description on each call so the flag always reflects the current
    // revision.
    auto unsaved = [&] { return Parsed(DocumentDescription::Describe(*open)).Find("unsaved_changes")->GetBool(); };
    auto resize = [&](int32_t side) {
        session_.Edit(*open, "Canvas Size", [&](const CanvasDocumentPtr& d) {
            return DocumentCommands::ResizeCanvas(d, side, side, 4, std::nullopt);
        });
    };
    EXPECT_EQ(Parsed(DocumentDescription::Describe(*open)).Find("path")->GetString(), "/x.orml");
    EXPECT_FALSE(unsaved());
    resize(20);
    EXPECT_TRUE(unsaved());
    // Saving at the revision after the first resize makes that revision the clean one.
    open->History->MarkSaved();
    EXPECT_FALSE(unsaved());
    resize(30);
    EXPECT_TRUE(unsaved());
    // Stepping back one revision from the second resize lands on the saved revision, so the flag
    // clears; it compares revisions rather than recording that an edit happened.
    DocumentTools::Step(*open, 1, true);
    EXPECT_FALSE(unsaved());
    DocumentTools::Step(*open, 1, true);
    EXPECT_TRUE(unsaved());  // undone past the saved state
}

// Halves go to the even neighbour: -2.5 at zero decimals gives -2, not -3. The 1e16-sized cases
// check that very large magnitudes come back exactly as given, and NaN passes through as NaN.
TEST(DocumentDescriptionRounding, HalvesGoToEvenBelowTheLimit) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {{10.125, 2, 10.12},  {10.135, 2, 10.14}, {0.66666, 3, 0.667}, {-2.5, 0, -2},
                          {0.00005, 4, 0},     {1.23456, 4, 1.2346}, {1e16, 2, 1e16},   {-1.5e16 - 0.5, 1, -1.5e16 - 0.5},
                          {9.5e15 + 0.5, 0, 9.5e15}};
    for (const Case& c : cases) EXPECT_EQ(DocumentDescription::Rounded(c.value, c.decimals), c.expected) << c.value;
    EXPECT_TRUE(std::isnan(DocumentDescription::Rounded(std::numeric_limits<double>::quiet_NaN(), 2)));
}

// Hue and saturation keep two decimals (12.346 gives 12.35); only colour ranges that differ from
// their defaults are listed. Levels writes the first range flat, adds other ranges by channel name
// only when they are not the default (the third range here appears as green), and gives gamma
// three decimals (1.23456 gives 1.235) and white two (250.555 gives 250.56).
TEST(DocumentDescriptionAdjustments, SettingsObjectsByKind) {
    struct Case {
        LayerAdjustment adjustment;
        const char* expected;
    };
    HueSaturationSettings redsOnly =
        HueSaturationSettings::From(0, 0, 0, false, ColorRange::Master)
            .WithAdjustments(ColorRangeMap<RangeAdjustment>::FromPairs({{ColorRange::Reds, RangeAdjustment{10.004, -5, 0}}}));
    LevelsSettings levels;
    levels.Ranges = EquatableList<LevelRange>({LevelRange{10, 1.23456, 250.555, 0, 255}, LevelRange{}, LevelRange{0, 1, 200, 0, 255},
                                               LevelRange{}});
    CurvesSettings curves;
    // The first curve is written as points; diagonal channels are dropped and the fourth channel
    // appears as blue_points.
    curves.Channels = EquatableList<CurvePoints>({CurvePoints({{0, 0}, {128.456, 140}, {255, 255}}), CurvesSettings::Diagonal(),
                                                  CurvesSettings::Diagonal(), CurvePoints({{0, 10}, {255, 245}})});
    const Case cases[] = {
        {LayerAdjustment(AdjustmentKind::Hsv).WithHue(12.346).WithSaturation(-20).WithColorize(true),
         R"({"hue":12.35,"saturation":-20,"lightness":0,"colorize":true})"},
        {LayerAdjustment(AdjustmentKind::Hsv).WithHsvSettings(redsOnly),
         R"({"hue":0,"saturation":0,"lightness":0,"colorize":false,"ranges":{"reds":{"hue":10,"saturation":-5,"lightness":0}}})"},
        {LayerAdjustment(AdjustmentKind::Levels),
         R"({"black":0,"white":255,"gamma":1,"output_black":0,"output_white":255})"},
        {LayerAdjustment(AdjustmentKind::Levels).WithLevels(levels),
         R"({"black":10,"white":250.56,"gamma":1.235,"output_black":0,"output_white":255,)"
         R"("green":{"black":0,"white":200,"gamma":1,"output_black":0,"output_white":255}})"},
        {LayerAdjustment(AdjustmentKind::Curves), R"({"points":[[0,0],[255,255]]})"},
        {LayerAdjustment(AdjustmentKind::Curves).WithCurves(curves),
         R"({"points":[[0,0],[128.46,140],[255,255]],"blue_points":[[0,10],[255,245]]})"},
        {LayerAdjustment(AdjustmentKind::Exposure), R"({"exposure":0,"offset":0,"gamma":1})"},
        {LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{1.23456, 0.012345, 2.2}),
         R"({"exposure":1.235,"offset":0.0123,"gamma":2.2})"},
        {LayerAdjustment(AdjustmentKind::GradientMap), R"({"shadows":"#000000","highlights":"#FFFFFF","reversed":false})"},
        {LayerAdjustment(AdjustmentKind::Grain), R"({"amount":25,"size":1.5,"roughness":50,"seed":0})"},
        {LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{12.346, 2.0004, 50, 4000000000u}),
         R"({"amount":12.35,"size":2,"roughness":50,"seed":4000000000})"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentDescription::AdjustmentSummary(c.adjustment), c.expected);
}

// Shadow opacity 0.755 gives 0.76; the angle is shown in whole degrees, with 120.5 coming out as
// 121 rather than the even 120 that Rounded would give; distance 10.25 at one decimal gives 10.3.
// A disabled glow still lists its settings after "off".
TEST(DocumentDescriptionEffects, SummariesUseFixedFormats) {
    ShadowEffect shadow;
    shadow.Opacity = 0.755;
    shadow.Angle = 120.5;
    shadow.Distance = 10.25;
    shadow.Size = 3;
    EXPECT_EQ(DocumentDescription::ShadowSummary(shadow), "on, #000000, opacity 0.76, angle 121, distance 10.3, size 3");
    GlowEffect glow;
    glow.Enabled = false;
    EXPECT_EQ(DocumentDescription::GlowSummary(glow), "off, #FFFFBF, opacity 0.75, size 10");
    StrokeEffect stroke;
    stroke.Red = 1;
    stroke.Size = 2.5;
    stroke.Position = StrokePosition::Center;
    EXPECT_EQ(DocumentDescription::StrokeSummary(stroke), "on, #FF0000, size 2.5, center");
}

// A locale whose decimal mark is a comma, as many people's are: nothing in the answers may follow it.
struct CommaPunctuation : std::numpunct<char> {
    // A comma decimal mark, a dot thousands separator and groups of three: any formatting that
    // followed this locale would write 1234.5 as "1.234,5".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(DocumentDescriptionTest, NumbersIgnoreTheLocale) {
    // The replaced global locale is kept and restored before the assertions, so a failed check
    // cannot leave later tests running under the comma locale; the new locale owns the facet
    // allocated here.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    ImageLayer layer = Layer("L");
    layer.Image = Filled(4, 4, 0, 0, 0, 0).Detach();
    layer.Opacity = 0.5;
    layer.Transform = LayerTransform{{1234.5, 0.25}, {4, 4}};
    ShadowEffect shadow;
    shadow.Opacity = 0.25;
    layer.Effects = LayerEffects{shadow, std::nullopt, std::nullopt};
    EditorSession::OpenPtr open = session_.Add(DocumentOf({Ptr(layer)}), "L", std::nullopt);
    // Sets a fractional resolution so that a number at the top level is checked as well.
    open->Document = std::make_shared<const CanvasDocument>(open->Document->WithResolution(300.5));
    const std::string text = DocumentDescription::Describe(*open);
    std::locale::global(previous);
    EXPECT_NE(text.find("\"resolution\": 300.5,"), std::string::npos);
    EXPECT_NE(text.find("\"opacity\": 0.5,"), std::string::npos);
    EXPECT_NE(text.find("\"x\": 1234.5,"), std::string::npos);
    // Only the shadow's opacity was changed; angle 120, distance 10 and size 10 are its defaults.
    EXPECT_NE(text.find("opacity 0.25, angle 120, distance 10, size 10"), std::string::npos);
}

// The order text says where a folder's members stand in the list, for a folder made as the tools and
// the window make one.
TEST_F(DocumentDescriptionTest, TheLayerOrderTextSaysWhereAFoldersMembersStand) {
    ImageLayer paper = Layer("Paper");
    ImageLayer ink = Layer("Ink");
    ImageLayer sky = Layer("Sky");
    const CanvasDocumentPtr loose = DocumentOf({Ptr(paper), Ptr(ink), Ptr(sky)});
    const std::vector<Guid> members{ink.Id, sky.Id};
    // Grouping with the tool places the new folder, named Group 1, just above its members in the
    // list, so the top-first description writes the members before the folder, at depth 1, and
    // Paper below at depth 0.
    const std::optional<LayerCommands::DocumentAndLayer> grouped = LayerCommands::Group(loose, members);
    ASSERT_TRUE(grouped);
    EditorSession::OpenPtr open = session_.Add(grouped->Document, "", std::nullopt);
    const JsonValue root = Parsed(DocumentDescription::Describe(*open));
    std::vector<std::string> names;
    for (const JsonValue layer : root.Find("layers")->Items())
        names.push_back(std::string(layer.Find("name")->GetString()) + ":" + std::to_string(layer.Find("depth")->GetInt32()));
    // The layer_order text must describe this order, members before their folder.
    EXPECT_EQ(names, (std::vector<std::string>{"Sky:1", "Ink:1", "Group 1:0", "Paper:0"}));
    EXPECT_NE(root.Find("layer_order")->GetString().find("members come before it"), std::string::npos);
}

}  // namespace
}  // namespace ormolite
