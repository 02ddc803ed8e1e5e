// add_text and edit_text over the Linux services, so with real fonts (DejaVu and Nanum, which setup
// installs) and fontconfig's fallbacks: answers and refusals as tables, Korean and Latin words, ranges
// counted in UTF-16 units across surrogate pairs.
#include "core/automation/TextTools.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/McpTools.h"
#include "core/base/Utf16.h"
#include "core/project/JsonReader.h"
#include "shell/platform/linux/LinuxEditorServices.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolSessionFixture.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::shell {
namespace {

using testing::RefusalOf;

// Every test runs the tools over the Linux services, whose fonts let text actually be drawn.
class TextToolsTest : public testing::ToolSessionOver<LinuxEditorServices> {
protected:
    // Every test starts from a 400×300 document with its single starting layer.
    TextToolsTest() { Call("new_document", R"({"width": 400, "height": 300})"); }
    // Adds a text layer and answers its id.
    std::string Add(const std::string& arguments) {
        // A new text layer goes on top, so Top is the layer just added.
        Text("add_text", arguments);
        return Top().Id.ToString();
    }
    // Whether the layer's image has any ink in its columns [from, to) (fractions of its width).
    static bool Inked(const ImageLayer& layer, double from, double to) {
        PixelBuffer& image = *layer.Image;
        for (int32_t y = 0; y < image.Height(); ++y) {
            auto row = image.Row(y);
            // The column bounds are truncated toward zero, so to = 1.0 stops before column Width.
            for (int32_t x = int32_t(from * image.Width()); x < int32_t(to * image.Width()); ++x)
                if (row[size_t(x) * 4 + 3] != 0) return true;
        }
        return false;
    }
};

TEST_F(TextToolsTest, AddTextAnswersWithTheLayerAndItsBounds) {
    // Inside the raw string, \\n is the JSON escape for a line feed, so the layer holds two lines
    // and takes its name from the first.
    const std::string answer =
        Text("add_text", R"({"text": "Hello\\nWorld", "x": 40, "y": 100, "font": "DejaVu Sans", "size": 48})");
    const ImageLayer& layer = Top();
    EXPECT_EQ(answer, "Added text 'Hello' " + layer.Id.ToString() + " at " + LayerPlacement::Bounds(layer) + ".");
    // The id is 36 characters of hex digits and dashes, and the size is written with a
    // multiplication sign.
    EXPECT_TRUE(std::regex_match(answer, std::regex("Added text 'Hello' [0-9a-f-]{36} at x -?\\d+, y -?\\d+, \\d+\u00D7\\d+\\.")))
        << answer;
    ASSERT_TRUE(layer.IsLiveText());
    EXPECT_EQ(layer.Text->Text, "Hello\nWorld");
    // The new layer becomes the active layer.
    EXPECT_EQ(Open().ActiveLayer, layer.Id);
    // Two lines: taller than one line of 48 pixels with its leading.
    EXPECT_GT(layer.Transform.Size.Height, 48 * 1.2);
    // The anchor (the first baseline's start) is where x and y put it.
    EXPECT_DOUBLE_EQ(layer.Transform.Origin.X + layer.Text->AnchorX, 40);
    // Origin plus AnchorX and AnchorY turns the anchor's offset inside the layer into document
    // coordinates.
    EXPECT_DOUBLE_EQ(layer.Transform.Origin.Y + layer.Text->AnchorY, 100);
    // One history step, named after the tool.
    EXPECT_EQ(Open().History->UndoName(), "Add Text");
    // Undo removes the text layer and leaves only the starting layer.
    Text("undo", "{}");
    EXPECT_TRUE(Open().Document->Layers.Count() == 1);
}

TEST_F(TextToolsTest, StyleArgumentsAsTheyAreRead) {
    struct Case {
        const char* Arguments;  // added to {"text": "Ab", "x": 10, "y": 50, ...}
        std::function<void(const ImageLayer&)> Check;
    };
    // These cases show that an explicit weight beats bold, that weight is clamped to 1–999, that
    // align ignores case and accepts synonyms, that warp style names ignore case, spaces and
    // hyphens or take a number, that bend and horizontal are clamped to ±100, and that "none" or a
    // non-object means no warp.
    const Case cases[] = {
        {R"("bold": true, "weight": 300)", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Weight, 300); }},
        {R"("bold": true)", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Weight, 700); }},
        {R"("weight": 1200)", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Weight, 999); }},
        {R"("weight": 0)", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Weight, 1); }},
        {R"("align": "Centre")", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Align, TextAlign::Center); }},
        {R"("align": "middle")", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Align, TextAlign::Center); }},
        {R"("align": "RIGHT")", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Align, TextAlign::Right); }},
        {R"("warp": {"style": "Arc Lower", "bend": 250})",
         [](const ImageLayer& l) { EXPECT_EQ(l.Text->Warp, (TextWarp{TextWarpStyle::ArcLower, 100, 0, 0})); }},
        {R"("warp": {"style": "shell-upper", "horizontal": -300, "vertical": 12})",
         [](const ImageLayer& l) { EXPECT_EQ(l.Text->Warp, (TextWarp{TextWarpStyle::ShellUpper, 50, -100, 12})); }},
        {R"("warp": {"style": "3"})", [](const ImageLayer& l) { EXPECT_EQ(l.Text->Warp->Style, TextWarpStyle::ArcUpper); }},
        {R"("warp": {"style": "none"})", [](const ImageLayer& l) { EXPECT_FALSE(l.Text->Warp); }},
        {R"("warp": 5)", [](const ImageLayer& l) { EXPECT_FALSE(l.Text->Warp); }},
        {R"("color": "#ff0000", "italic": true, "tracking": 100, "leading": 2)",
         [](const ImageLayer& l) {
             // Colour channels are stored as fractions of 1, so ff gives 1 and 00 gives 0.
             EXPECT_EQ(l.Text->Red, 1);
             EXPECT_EQ(l.Text->Green, 0);
             EXPECT_TRUE(l.Text->Italic);
             EXPECT_EQ(l.Text->Tracking, 100);
             EXPECT_EQ(l.Text->Leading, 2);
         }},
        {R"("font": "", "size": 20)",
         [](const ImageLayer& l) {
             EXPECT_EQ(l.Text->Font, "Malgun Gothic");  // an empty font keeps the default
             EXPECT_EQ(l.Text->Size, 20);
         }},
        {R"("rotation": -90)", [](const ImageLayer& l) { EXPECT_EQ(l.Transform.Rotation, -90); }},
        {R"("opacity": 50, "blend_mode": "Multiply", "name": "Title")",
         [](const ImageLayer& l) {
             // Opacity is given as a percentage and stored as a fraction.
             EXPECT_EQ(l.Opacity, 0.5);
             EXPECT_EQ(l.BlendMode, LayerBlendMode::Multiply);
             EXPECT_EQ(l.Name, "Title");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        // Every case adds its own layer, and Top reads only that case's layer.
        Text("add_text", std::string(R"({"text": "Ab", "x": 10, "y": 50, )") + c.Arguments + "}");
        c.Check(Top());
    }
}

TEST_F(TextToolsTest, AddTextRefusals) {
    struct Case {
        const char* Arguments;
        const char* Message;
    };
    // A refusal is decided by the first argument read, so each pair of bad style arguments shows
    // which one is read first.
    const Case cases[] = {
        {R"({"x": 1, "y": 2})", "'text' is required."},
        {R"({"text": "", "x": 1, "y": 2})", "'text' is required."},
        {R"({"text": "a", "x": 1, "y": 2, "align": "justify"})", "'align' is left, center or right."},
        {R"({"text": "a", "x": 1, "y": 2, "warp": {"style": "swirl"}})", "'swirl' is not a warp style."},
        {R"({"text": "a", "x": 1, "y": 2, "warp": {"style": "16"}})", "'16' is not a warp style."},
        {R"({"text": "a", "x": 1, "y": 2, "size": 0})",
         "Those text settings are out of range (size 1\u20135000, weight 1\u2013999, leading above 0)."},
        {R"({"text": "a", "x": 1, "y": 2, "leading": 0})",
         "Those text settings are out of range (size 1\u20135000, weight 1\u2013999, leading above 0)."},
        {R"({"text": "a", "y": 2})", "'x' is required."},
        // Style arguments are read in the order size, bold, weight, italic, tracking, leading.
        {R"({"text": "a", "x": 1, "y": 2, "leading": "x", "size": "big"})", "'size' should be a number."},
        {R"({"text": "a", "x": 1, "y": 2, "weight": "heavy", "bold": 1})", "'bold' should be true or false."},
        {R"({"text": "a", "x": 1, "y": 2, "weight": "heavy", "italic": "yes"})", "'weight' should be a number."},
        {R"({"text": "a", "x": 1, "y": 2, "italic": "yes", "tracking": "wide"})", "'italic' should be true or false."},
        {R"({"text": "a", "x": 1, "y": 2, "tracking": "wide", "leading": "NaN"})", "'tracking' should be a number."},
        {R"({"text": "a", "x": 1, "y": 2, "leading": "NaN"})", "'leading' should be a number."},
        {R"({"text": "a", "x": 1, "y": 2, "into": "Background"})", "'Background' is not a group."},
        {R"({"text": "a", "x": 1, "y": 2, "above": "nothing"})",
         "No layer 'nothing'. Call get_document to see the layers and their ids."},
    };
    // Each case runs against the same document, so a refusal that still added a layer would show
    // in the count below.
    for (const Case& c : cases) EXPECT_EQ(Refusal("add_text", c.Arguments), c.Message) << c.Arguments;
    // Nothing was added by any of them, and no step recorded.
    EXPECT_EQ(Open().Document->Layers.Count(), 1);
    EXPECT_EQ(Open().History->UndoEntries().size(), 0u);
}

TEST_F(TextToolsTest, EditTextRefusals) {
    // The text "Hello" is 5 units long, which sets the 0–5 bounds in the messages below.
    const std::string id = Add(R"({"text": "Hello", "x": 10, "y": 50, "font": "DejaVu Sans"})");
    // A copy of the rendering stands for painting: the image is no longer the settings' last rendering.
    session_.Edit(Open(), "Paint", [&](const CanvasDocumentPtr& document) {
        // Copies the text layer just added, text settings included.
        ImageLayer painted = *document->Layers[document->Layers.Count() - 1];
        painted.Id = Guid::NewGuid();
        painted.Name = "Painted";
        // The pixels are copied into a new buffer, so the copy still carries the text settings but
        // holds a different image.
        painted.Image = painted.Image->CopyRegion({0, 0, painted.Image->Width(), painted.Image->Height()}).Detach();
        return LayerPlacement::InsertAt(*document, painted, std::nullopt, std::nullopt);
    });
    struct Case {
        std::string Arguments;
        std::string Message;
    };
    // A range must be non-empty and lie within the text; when new text comes with the range, the
    // bounds follow the new text, so "Hi" allows 0–2.
    const Case cases[] = {
        {R"({"layer": "Painted", "size": 30})", "'Painted' is not live text (it may have been painted on or rasterized)."},
        {R"({"layer": "Background"})", "'Background' is not live text (it may have been painted on or rasterized)."},
        {R"({"layer": ")" + id + R"(", "start": 1})", "Give both start and end to restyle a range of letters."},
        {R"({"layer": ")" + id + R"(", "end": 1})", "Give both start and end to restyle a range of letters."},
        {R"({"layer": ")" + id + R"(", "start": 3, "end": 3})", "start/end must pick letters within 0\u20135."},
        {R"({"layer": ")" + id + R"(", "start": 0, "end": 6})", "start/end must pick letters within 0\u20135."},
        {R"({"layer": ")" + id + R"(", "start": -1, "end": 2})", "start/end must pick letters within 0\u20135."},
        {R"({"layer": ")" + id + R"(", "text": "Hi", "start": 0, "end": 3})", "start/end must pick letters within 0\u20132."},
        {R"({"layer": ")" + id + R"(", "x": 5})", "Give both x and y to move the text's anchor."},
        {R"({"layer": ")" + id + R"(", "size": 9000})",
         "Those text settings are out of range (size 1\u20135000, weight 1\u2013999, leading above 0)."},
        {R"({"size": 20})", "'layer' is required: a layer id or name from get_document."},
        {R"({"layer": ")" + id + R"(", "start": 0, "end": 2, "weight": "bold"})", "'weight' should be a number."},
    };
    // The painting step is already recorded, so the count is taken after it.
    const size_t steps = Open().History->UndoEntries().size();
    for (const Case& c : cases) EXPECT_EQ(Refusal("edit_text", c.Arguments), c.Message) << c.Arguments;
    // No refusal adds a history step.
    EXPECT_EQ(Open().History->UndoEntries().size(), steps);
}

TEST_F(TextToolsTest, EditTextRestylesARangeOrTheWholeText) {
    const std::string id = Add(R"({"text": "Hello World", "x": 10, "y": 80, "font": "DejaVu Sans", "size": 30})");
    // The size applies to "Hello" alone, units 0 to 5, while align changes the whole layer.
    const std::string answer = Text("edit_text", R"({"layer": ")" + id + R"(", "start": 0, "end": 5, "size": 40, "align": "right"})");
    const ImageLayer& layer = Top();
    EXPECT_EQ(answer, "Set 'Hello World' " + id + " at " + LayerPlacement::Bounds(layer) + ".");
    EXPECT_EQ(layer.Text->Size, 30);  // the base style is kept
    ASSERT_TRUE(layer.Text->Runs);
    ASSERT_EQ(layer.Text->Runs->size(), 1u);
    EXPECT_EQ(layer.Text->Runs->at(0).Start, 0);
    EXPECT_EQ(layer.Text->Runs->at(0).Length, 5);
    EXPECT_EQ(layer.Text->Runs->at(0).Size, 40);
    EXPECT_EQ(layer.Text->Align, TextAlign::Right);  // paragraph settings change for the whole layer
    EXPECT_EQ(Open().History->UndoName(), "Edit Text");

    // Colour alone recolours every letter, the run's too.
    Text("edit_text", R"({"layer": ")" + id + R"(", "start": 6, "end": 11, "color": "#00ff00"})");
    // Without start and end, the colour is set for every letter and overrides the colour of each
    // run.
    Text("edit_text", R"({"layer": ")" + id + R"(", "color": "#0000ff"})");
    for (int32_t i = 0; i < 11; ++i) {
        // StyleAt gives the style in effect at one unit: the base style with any run covering that
        // unit applied over it.
        const LayerText style = TextRuns::StyleAt(*Top().Text, i);
        EXPECT_EQ(style.Colour(), (Rgba{0, 0, 255, 255})) << i;
    }
    // Recolouring the whole text left the run's size in place.
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 0).Size, 40);
}

TEST_F(TextToolsTest, TheAnchorStaysUnlessMoved) {
    const std::string id = Add(R"({"text": "Hi", "x": 100, "y": 120, "font": "DejaVu Sans", "size": 40})");
    auto anchor = [&] {
        const ImageLayer& l = Top();
        // The anchor in document coordinates, the same sum that add_text set from x and y.
        return Point{l.Transform.Origin.X + l.Text->AnchorX, l.Transform.Origin.Y + l.Text->AnchorY};
    };
    const Point before = anchor();
    // Longer text changes the layer's bounds, but the anchor must not move.
    Text("edit_text", R"({"layer": ")" + id + R"(", "text": "Hi there, a much longer line"})");
    EXPECT_NEAR(anchor().X, before.X, 1e-9);
    EXPECT_NEAR(anchor().Y, before.Y, 1e-9);
    EXPECT_EQ(Top().Name, "Hi");  // new words do not rename the layer
    // Giving both x and y moves the anchor exactly there.
    Text("edit_text", R"({"layer": ")" + id + R"(", "x": 20, "y": 200})");
    EXPECT_NEAR(anchor().X, 20, 1e-9);
    EXPECT_NEAR(anchor().Y, 200, 1e-9);
}

// Start and end count UTF-16 units: the emoji is two, each Hangul syllable one.
TEST_F(TextToolsTest, RangesCountUtf16UnitsAcrossSurrogatePairs) {
    // One Latin letter, an emoji written as a surrogate pair, another letter and two Hangul
    // syllables make 6 UTF-16 units, far fewer than their UTF-8 bytes.
    const std::string id = Add(R"({"text": "a\ud83d\ude00b\ud55c\uae00", "x": 10, "y": 80, "font": "NanumGothic"})");
    EXPECT_EQ(Utf16Length(Top().Text->Text), 6);
    // End 7 passes the 6 units, and the message states the bound in units.
    EXPECT_EQ(Refusal("edit_text", R"({"layer": ")" + id + R"(", "start": 0, "end": 7})"),
              "start/end must pick letters within 0\u20136.");
    // "b" and the first syllable: units 3 and 4, after the pair at 1 and 2.
    Text("edit_text", R"({"layer": ")" + id + R"(", "start": 3, "end": 5, "color": "#ff0000"})");
    // Units 3 and 4 become one run starting at 3 with length 2.
    ASSERT_TRUE(Top().Text->Runs);
    ASSERT_EQ(Top().Text->Runs->size(), 1u);
    EXPECT_EQ(Top().Text->Runs->at(0).Start, 3);
    EXPECT_EQ(Top().Text->Runs->at(0).Length, 2);
    // Unit 2, the second half of the pair, and unit 5, the second syllable, keep the default
    // black.
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 2).Colour(), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 5).Colour(), (Rgba{0, 0, 0, 255}));
    // The whole pair.
    Text("edit_text", R"({"layer": ")" + id + R"(", "start": 1, "end": 3, "size": 90})");
    // Both halves of the pair take the new size.
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 1).Size, 90);
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 2).Size, 90);
    // Unit 3 was not in this range and keeps the size used when add_text is given none.
    EXPECT_EQ(TextRuns::StyleAt(*Top().Text, 3).Size, 72);
}

// Words in a font the machine lacks ("Malgun Gothic", the default, is a Windows font) still show: the
// glyph source falls back, NanumGothic first for Korean.
TEST_F(TextToolsTest, KoreanAndLatinWordsRenderThroughFallbackFonts) {
    struct Case {
        const char* Arguments;
        const char* Name;
    };
    // Each text is a single line, so the layer name equals the whole text.
    const Case cases[] = {
        {R"({"text": "\uc548\ub155\ud558\uc138\uc694", "x": 10, "y": 80})", "\uc548\ub155\ud558\uc138\uc694"},
        {R"({"text": "Hello \ud55c\uad6d", "x": 10, "y": 80, "font": "DejaVu Sans"})", "Hello \ud55c\uad6d"},
        {R"({"text": "Latin only", "x": 10, "y": 80, "font": "No Such Family"})", "Latin only"},
    };
    // The first case gives no font, so it uses the default, which the machine lacks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        Text("add_text", c.Arguments);
        const ImageLayer& layer = Top();
        EXPECT_EQ(layer.Name, c.Name);
        // Ink at the start and at the end of the line: both scripts were drawn.
        EXPECT_TRUE(Inked(layer, 0.0, 0.3));
        // A fallback that drew only one script would leave one end of the line empty.
        EXPECT_TRUE(Inked(layer, 0.7, 1.0));
    }
}

// Only the first line counts; spaces are trimmed, lone carriage returns are removed, an empty
// result becomes "Text", and at most 40 UTF-16 units are kept.
TEST(TextToolsNamesTest, FirstLineNamesTheLayer) {
    struct Case {
        const char* Text;
        const char* Name;
    };
    const Case cases[] = {
        {"Hello\nWorld", "Hello"},
        {"\r\n  Title  \r\nrest", "Text"},
        {"  Title  \r\nrest", "Title"},
        {"\n   ", "Text"},
        {"", "Text"},
        {"Tit\rle", "Title"},
        {"0123456789012345678901234567890123456789XYZ", "0123456789012345678901234567890123456789"},
        // 39 letters and an emoji: the pair would be cut in half, so it is left out.
        {"012345678901234567890123456789012345678\xF0\x9F\x98\x80", "012345678901234567890123456789012345678"},
        {"\xEC\x95\x88\xEB\x85\x95 \xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94", "\xEC\x95\x88\xEB\x85\x95 \xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"},
    };
    // FirstLine is called on its own, with no session or fonts.
    for (const Case& c : cases) EXPECT_EQ(TextTools::FirstLine(c.Text), c.Name) << c.Text;
}

// The core's own services have no glyph source: both tools say so before anything else.
TEST(TextToolsNamesTest, WithoutFontsTheToolsSaySo) {
    // The core services do not provide the glyph source that text needs.
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    JsonValue document = JsonValue::Parse(R"({"width": 10, "height": 10})");
    tools.Call("new_document", ToolArguments(&document));
    for (const char* name : {"add_text", "edit_text"}) {
        // An invalid align would be refused on its own, so getting the fonts message instead shows
        // that the font check comes first.
        JsonValue arguments = JsonValue::Parse(R"({"align": "nonsense"})");
        EXPECT_EQ(RefusalOf([&] { tools.Call(name, ToolArguments(&arguments)); }),
                  "Text needs fonts, which this build of the server has none of.");
    }
    // The session is disposed explicitly, as in the other tests that build one by hand.
    session.Dispose();
}

}  // namespace
}  // namespace ormolite::shell
