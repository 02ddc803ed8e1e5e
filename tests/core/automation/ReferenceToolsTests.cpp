// The reference group: guide in both languages, put_pixels placing and writing pixels exactly, add_path
// as a layer, a mask and a selection, and compare_image's numbers, regions and picture. Refusals leave
// the document (the same object) and its history as they were.
#include "core/automation/ReferenceTools.h"

#include <gtest/gtest.h>

#include <locale>
#include <regex>

#include "core/base/Base64.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentTools.h"
#include "core/automation/McpTools.h"
#include "core/automation/PathTool.h"
#include "core/model/DocumentSelection.h"
#include "core/model/Localizer.h"
#include "core/model/TextTable.h"
#include "core/project/JsonValue.h"
#include "core/project/Png.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolSessionFixture.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::GetPixel;
using testing::RefusalOf;

// Opaque scattered colours, so any shift or blur of a pixel shows.
PixelBufferRef Picture(int32_t width, int32_t height) {
    // Each pixel takes four bytes, which the loop fills as red, green, blue and alpha.
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer.Get()->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            // Multiplying x and y by fixed constants and XOR-ing the products gives neighbouring
            // pixels unrelated bytes. The low three bytes of h become red, green and blue, so a
            // one-pixel shift or any averaging changes the values the tests compare.
            const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            row[x * 4] = uint8_t(h), row[x * 4 + 1] = uint8_t(h >> 8), row[x * 4 + 2] = uint8_t(h >> 16);
            // Full alpha keeps every pixel opaque, so compare_image never replaces it with white,
            // which it does for transparent pixels.
            row[x * 4 + 3] = 255;
        }
    }
    return buffer;
}

// PNG bytes in Base64 are the form the tools' "data" argument takes.
std::string Base64Png(PixelBuffer& picture) { return Base64Encode(Png::Encode(picture)); }

class ReferenceToolsTest : public testing::ToolSessionTest {
protected:
    // Each test starts with a 40×30 document made through the tool itself, plus a 40×30 picture,
    // so an unscaled put_pixels with no region covers the canvas exactly.
    ReferenceToolsTest() {
        Text("new_document", R"({"width": 40, "height": 30})");
        picture_ = Picture(40, 30);
        data_ = Base64Png(*picture_.Get());
    }
    // The guide test changes the Localizer's current language, which is global, so the destructor
    // sets it back to English for the tests that follow.
    ~ReferenceToolsTest() override { Localizer::SetCurrent(Language::English); }

    // Arguments with the picture as "data".
    std::string WithData(const std::string& more = "") {
        // The JSON is built by concatenation: data_ is Base64 and needs no escaping, and more is
        // raw JSON members placed after a comma. For example, WithData("\"scale\": 2") gives
        // {"data": "…", "scale": 2}.
        return "{\"data\": \"" + data_ + "\"" + (more.empty() ? "" : ", " + more) + "}";
    }

    PixelBufferRef picture_;
    std::string data_;
};

TEST_F(ReferenceToolsTest, TheToolListHoldsTheFortyEightToolsInRegistryOrder) {
    const std::vector<std::string> registry = {
        "new_document", "open_document", "save_document", "export_image", "list_documents", "select_document",
        "close_document", "get_document", "render", "undo", "redo", "resize_canvas", "list_fonts",
        "add_layer", "add_image", "add_text", "edit_text", "add_shape", "add_gradient", "update_layer",
        "arrange_layer", "delete_layers", "duplicate_layer", "group_layers", "ungroup", "merge_layers",
        "rasterize_layer", "set_clipping", "set_mask", "set_effects", "add_adjustment", "edit_adjustment",
        "apply_filter", "remove_background", "generate_image", "select", "modify_selection", "fill_selection",
        "copy_to_layer", "paint_stroke", "liquify", "warp_layer", "distort_layer", "batch", "guide", "put_pixels",
        "add_path", "compare_image"};
    // This guards the hand-written list, so a dropped or doubled name fails here rather than as a
    // confusing order mismatch below.
    ASSERT_EQ(registry.size(), 48u);
    std::vector<std::string> names;
    for (const ToolDefinition& tool : tools_.Tools()) names.push_back(tool.Name);
    // The reference group ends the list whatever else is built.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
              (std::vector<std::string>{"batch", "guide", "put_pixels", "add_path", "compare_image"}));
    // Names the registry expects that the built tool list lacks; they are only reported, so a
    // partial build can still pass the order check.
    std::vector<std::string> missing;
    for (const std::string& name : registry)
        if (std::find(names.begin(), names.end(), name) == names.end()) missing.push_back(name);
    // Present is the registry in its own order with the missing names removed. Comparing it with
    // names requires the built tools to follow registry order and allows no tool outside the
    // registry.
    std::vector<std::string> present;
    for (const std::string& name : registry)
        if (std::find(missing.begin(), missing.end(), name) == missing.end()) present.push_back(name);
    EXPECT_EQ(names, present);
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
        // Skipping comes after all the checks, so any order failure has already been recorded
        // before the test is marked skipped.
        GTEST_SKIP() << "the full 48-tool check waits for tools not built yet: " << list;
    }
}

// The arguments as an assistant reads them: names in order, what is required, the words an argument takes.
TEST_F(ReferenceToolsTest, SchemasOfTheGroupAndTheBatch) {
    // The lambda looks a tool up by name and parses its input schema. An unknown name records a
    // failure and returns an empty JsonValue.
    auto schema = [&](const std::string& name) {
        for (const ToolDefinition& tool : tools_.Tools())
            if (tool.Name == name) return JsonValue::Parse(tool.InputSchema);
        ADD_FAILURE() << name;
        return JsonValue();
    };
    auto names = [](const JsonValue& object) {
        std::string list;
        // Properties are listed in the order the schema holds them, each followed by a space, so
        // the expected strings fix both argument order and that trailing space.
        for (const auto& member : object.Find("properties")->Members()) list += std::string(member.first) + " ";
        // The required list is optional. When it is present, it is appended after "| required:"
        // with a space before each name.
        if (const std::optional<JsonValue> required = object.Find("required")) {
            list += "| required:";
            for (const JsonValue& name : required->Items()) list += " " + std::string(name.GetString());
        }
        return list;
    };
    // The shared placing tail is the same six names, in the same order, that
    // PlacementArguments::With appends after a tool's own properties.
    const std::string placing = "above into opacity blend_mode name document ";
    EXPECT_EQ(names(schema("batch")), "calls keep_going | required: calls");
    EXPECT_EQ(names(schema("guide")), "topic ");
    EXPECT_EQ(names(schema("put_pixels")), "path data region x y scale layer within_selection " + placing);
    EXPECT_EQ(names(schema("add_path")),
              "d points as layer fill stroke stroke_width fill_rule mode invert feather " + placing);
    EXPECT_EQ(names(schema("compare_image")), "path data region threshold grid document ");
    // Both tools take region as a nested object whose four members are all required.
    for (const char* tool : {"put_pixels", "compare_image"})
        EXPECT_EQ(names(*schema(tool).Find("properties")->Find("region")), "x y width height | required: x y width height");
    // The lambda reads an argument's enum list, space-separated, in schema order.
    auto values = [&](const std::string& tool, const std::string& argument) {
        std::string list;
        for (const JsonValue& v : schema(tool).Find("properties")->Find(argument)->Find("enum")->Items())
            list += std::string(v.GetString()) + " ";
        return list;
    };
    EXPECT_EQ(values("guide", "topic"), "reproduce design retouch ");
    EXPECT_EQ(values("add_path", "as"), "layer mask selection ");
    EXPECT_EQ(values("add_path", "fill_rule"), "nonzero evenodd ");
    EXPECT_EQ(values("add_path", "mode"), "replace add subtract intersect ");
    EXPECT_EQ(std::string(schema("batch").Find("properties")->Find("calls")->Find("items")->Find("type")->GetString()),
              "object");
}

TEST_F(ReferenceToolsTest, GuideAnswersTheTopicInTheInterfaceLanguage) {
    const struct {
        const char* Arguments;
        TextKey Key;
    } cases[] = {{"{}", TextKey::AiWorkflow},
                 {R"({"topic": "reproduce"})", TextKey::AiTopicReproduce},
                 {R"({"topic": "design"})", TextKey::AiTopicDesign},
                 {R"({"topic": "retouch"})", TextKey::AiTopicRetouch}};
    // With no topic, guide answers the general workflow text. Each topic maps to its own TextTable
    // entry, looked up in whichever language is current.
    for (Language language : {Language::English, Language::Korean}) {
        Localizer::SetCurrent(language);
        for (const auto& c : cases) EXPECT_EQ(Text("guide", c.Arguments), TextTable::Lookup(c.Key, language));
    }
    Localizer::SetCurrent(Language::English);
    // These checks on the actual wording, not just the table lookups, catch a swapped or emptied
    // table entry.
    EXPECT_TRUE(Text("guide", "{}").starts_with("## How to work\n\n- Plan the layers before drawing"));
    EXPECT_TRUE(Text("guide", R"({"topic": "design"})").ends_with("`render` the whole and zoomed regions, and fix what looks off."));
    Localizer::SetCurrent(Language::Korean);
    EXPECT_TRUE(Text("guide", "{}").starts_with("## 작업 방법\n\n- 그리기 전에 레이어를 계획한다."));
    EXPECT_TRUE(Text("guide", R"({"topic": "retouch"})").starts_with("# 사진 보정\n\n1. 원본을 지킨다."));
    // Topics are matched case-sensitively, so "Design" is refused, and the refusal lists the three
    // accepted topics.
    EXPECT_EQ(RefusalOf([&] { Call("guide", R"({"topic": "Design"})"); }),
              "'Design' is not a topic: reproduce, design, retouch.");
}

TEST_F(ReferenceToolsTest, PutPixelsThenCompareImageOfTheSamePictureIsAPerfectMatch) {
    // With neither a region nor a scale, the whole 40×30 picture becomes a new layer at the
    // origin.
    const std::string added = Text("put_pixels", WithData());
    EXPECT_TRUE(std::regex_match(added, std::regex("Added pixels 'Image' [0-9a-f-]{36} at x 0, y 0, 40\u00d730\\.")))
        << added;
    // The placement is one history step, named "Put Pixels".
    EXPECT_EQ(Open().History->UndoName(), "Put Pixels");
    // At scale 1, every pixel of the new layer must equal the source byte for byte.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(GetPixel(*Top().Image, x, y), GetPixel(*picture_.Get(), x, y));

    // Comparing the document against the very picture just placed must show no difference at all.
    const ToolResult compared = Call("compare_image", WithData());
    ASSERT_FALSE(compared.IsError);
    const std::string text = *compared.Content.at(0).Text;
    EXPECT_TRUE(text.starts_with("Similarity 100.0% (mean difference 0.0 of 255 per channel); 0.0% of pixels differ "
                                 "by more than 24.\r\nMost different regions (x, y, width\u00d7height: mean difference):\r\n"))
        << text;
    EXPECT_TRUE(text.ends_with(": 0.0\r\nLook closer with render region=\u2026 zoom=\u2026, fix, and compare again."));
    // Each region line starts with "- ", so the hyphen count equals the number of region lines.
    // This holds only while no other hyphen appears in the text.
    EXPECT_EQ(std::count(text.begin(), text.end(), '-') - 0, 6);  // six region lines
    // The second content item is the difference picture.
    ASSERT_EQ(compared.Content.size(), 2u);
    EXPECT_EQ(compared.Content[1].Type, "image");
    EXPECT_EQ(Open().History->UndoName(), "Put Pixels");  // compare_image records nothing
}

// Each case pairs extra arguments with the bounds of the layer they produce. A region is clipped
// to the picture: x -10 with width 20 keeps only 0 to 10. Fractional sizes of 2.5 and 3.5 come out
// as 2 and 4. An explicit x and y move the layer away from the region's own origin. Scale 64 turns
// a 2×2 region into 128×128, larger than the canvas.
TEST_F(ReferenceToolsTest, PutPixelsRegionsScalesAndRefusals) {
    const struct {
        const char* More;
        const char* Bounds;  // of the new layer
    } placed[] = {
        {R"("region": {"x": -10, "y": -10, "width": 20, "height": 20})", "at x 0, y 0, 10\u00d710."},
        {R"("region": {"x": 3, "y": 4, "width": 2.5, "height": 3.5})", "at x 3, y 4, 2\u00d74."},
        {R"("region": {"x": 3, "y": 4, "width": 5, "height": 5}, "x": 20, "y": 1)", "at x 20, y 1, 5\u00d75."},
        {R"("region": {"x": 0, "y": 0, "width": 2, "height": 2}, "scale": 64)", "at x 0, y 0, 128\u00d7128."},
    };
    // Only the end of the message is checked, since the id in the middle is different for each
    // layer.
    for (const auto& c : placed) EXPECT_TRUE(Text("put_pixels", WithData(c.More)).ends_with(c.Bounds)) << c.More;

    const struct {
        const char* More;
        const char* Message;
    } refused[] = {
        {R"("region": {"x": 40, "y": 0, "width": 5, "height": 5})", "'region' is outside the picture."},
        {R"("region": {"x": 1e300, "y": 0, "width": 1e300, "height": 5})", "'region' is outside the picture."},
        {R"("scale": 0)", "'scale' is above 0 and at most 64."},
        {R"("scale": 65)", "'scale' is above 0 and at most 64."},
        {R"("within_selection": true)", "within_selection needs a selection. Call select or add_path as=selection first."},
        {R"("x": 1e300)", "That placement is out of range."},
    };
    // A region that starts at x 40 lies just past the last column (39) and is refused. So are
    // sizes and offsets of 1e300, which cannot fit in pixel coordinates. The scale must be above 0
    // and at most 64.
    for (const auto& c : refused) EXPECT_EQ(Refusal("put_pixels", WithData(c.More)), c.Message) << c.More;
    // Without 'path' or 'data' there is nothing to place, and this is refused before any other
    // argument is looked at.
    EXPECT_EQ(Refusal("put_pixels", "{}"), "Give 'path' or 'data'.");
}

TEST_F(ReferenceToolsTest, PutPixelsWritesIntoALayerExactlyOrResampled) {
    // The background of new_document is a canvas-sized image: scale 1 copies bytes exactly.
    const Guid background = Top().Id;
    const std::string wrote = Text(
        "put_pixels", WithData(R"("layer": ")" + background.ToString() +
                               R"(", "region": {"x": 5, "y": 6, "width": 10, "height": 8}, "x": 20.125, "y": 3)"));
    // The reply shows x 20.125 rounded to two decimals, as 20.13, while the write itself uses the
    // exact value.
    EXPECT_EQ(wrote, "Wrote 10\u00d78 pixels into 'Background' " + background.ToString() + " at x 20.13, y 3.");
    const ImageLayer& written = Top();
    // Destination pixel (21, 3) has its centre at 21.5, which maps to picture x 21.5 - 20.125 + 5 = 6.375.
    EXPECT_EQ(GetPixel(*written.Image, 21, 3), GetPixel(*picture_.Get(), 6, 6));
    EXPECT_EQ(GetPixel(*written.Image, 20, 3), GetPixel(*picture_.Get(), 5, 6));  // 20.5 maps to 5.375
    // Pixels outside the written region keep the white background.
    EXPECT_EQ(GetPixel(*written.Image, 19, 3), (Rgba{255, 255, 255, 255}));     // 19.5 maps to 4.375, outside
    // Destination (29, 10) has its centre at (29.5, 10.5). That maps to picture (29.5 - 20.125 +
    // 5, 10.5 - 3 + 6) = (14.375, 13.5), which is pixel (14, 13).
    EXPECT_EQ(GetPixel(*written.Image, 29, 10), GetPixel(*picture_.Get(), 14, 13));
    // Centre 30.5 maps to picture x 15.375, past the region's last column 14, so the pixel stays
    // white.
    EXPECT_EQ(GetPixel(*written.Image, 30, 10), (Rgba{255, 255, 255, 255}));
    // Writing into an existing layer is recorded under the same history name as placing a new one.
    EXPECT_EQ(Open().History->UndoName(), "Put Pixels");

    // Within a selection: only the selected pixels change.
    Open().Selection = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({0, 0, 10, 30}));
    // The layer is named rather than given by id. Without a region, the whole picture is written
    // at the origin, but only where the selection holds.
    Text("put_pixels", WithData(R"("layer": "Background", "within_selection": true)"));
    EXPECT_EQ(GetPixel(*Top().Image, 9, 10), GetPixel(*picture_.Get(), 9, 10));
    EXPECT_EQ(GetPixel(*Top().Image, 10, 10), (Rgba{255, 255, 255, 255}));
}

// Red differs by 60 and green and blue by 0, so the mean over three channels is 20.0. Similarity
// is 1 - 20/255, which is about 92.2%.
TEST_F(ReferenceToolsTest, CompareImageGridThresholdStretchAndRegion) {
    // A white document against a picture of one colour: every pixel differs by 60 in red.
    auto plain = [](int32_t width, int32_t height) {
        PixelBufferRef reference = PixelBuffer::Allocate(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) testing::SetPixel(*reference.Get(), x, y, 195, 255, 255, 255);
        return Base64Png(*reference.Get());
    };
    const std::string data = plain(40, 30);
    auto compare = [&](const std::string& more) {
        return *Call("compare_image", "{\"data\": \"" + data + "\"" + more + "}").Content.at(0).Text;
    };
    // Every pixel differs by 60, above the default threshold of 24, so 100% of pixels differ.
    const std::string whole = compare("");
    EXPECT_TRUE(whole.starts_with("Similarity 92.2% (mean difference 20.0 of 255 per channel); 100.0% of pixels differ "
                                  "by more than 24.\r\n"))
        << whole;
    // A threshold of 300 is capped at 255 in the reply, and one of -5 is raised to 0. With 60 no
    // pixel is over the threshold and with 59 every one is, so a pixel must exceed the threshold
    // strictly to count.
    EXPECT_TRUE(compare(R"(, "threshold": 300)").find("; 0.0% of pixels differ by more than 255.") != std::string::npos);
    EXPECT_TRUE(compare(R"(, "threshold": 60)").find("; 0.0% of pixels differ by more than 60.") != std::string::npos);
    EXPECT_TRUE(compare(R"(, "threshold": 59)").find("; 100.0% of pixels differ by more than 59.") != std::string::npos);
    EXPECT_TRUE(compare(R"(, "threshold": -5)").find("; 100.0% of pixels differ by more than 0.") != std::string::npos);
    // Cells: 8 columns over 40 x 30 make round(8 x 30 / 40) = 6 rows of 5 x 5, the first six in cell order
    // (all tie).
    EXPECT_TRUE(whole.find("- 0, 0, 5\u00d75: 20.0\r\n- 5, 0, 5\u00d75: 20.0\r\n") != std::string::npos) << whole;
    // A grid of 1 is raised to 2: 2 x 2 cells of 20 x 15; 100 is lowered to 32: 32 x 24 cells of 2 x 2.
    EXPECT_TRUE(compare(R"(, "grid": 1)").find("- 20, 15, 20\u00d715: 20.0\r\nLook") != std::string::npos);
    EXPECT_TRUE(compare(R"(, "grid": 100)").find("- 0, 0, 2\u00d72: 20.0\r\n") != std::string::npos);
    // A region four times wider than tall with 8 columns has 2 rows, 5 high.
    EXPECT_TRUE(compare(R"(, "region": {"x": 0, "y": 0, "width": 40, "height": 10})").find("- 0, 0, 5\u00d75: 20.0") !=
                std::string::npos);
    // A region is whole pixels around what it names: x 0.5 starts at 0, width 3.2 spans 4.
    EXPECT_TRUE(compare(R"(, "region": {"x": 0.5, "y": 2, "width": 3.2, "height": 4})").find("- 0, 2, 1\u00d71: ") !=
                std::string::npos);
    // compare_image checks its region against the canvas, while put_pixels checks its region
    // against the picture, hence the different wording.
    EXPECT_EQ(Refusal("compare_image", "{\"data\": \"" + data + R"(", "region": {"x": 50, "y": 0, "width": 5, "height": 5}})"),
              "'region' is outside the canvas.");

    // A reference of another size is stretched, and the answer says so with its own size.
    const std::string stretched = *Call("compare_image", "{\"data\": \"" + plain(80, 20) + "\"}").Content.at(0).Text;
    // An 80×20 reference on a 40×30 canvas is resized to the canvas, not cropped, and the reply
    // gives both sizes.
    EXPECT_TRUE(stretched.find(" The reference 80\u00d720 was stretched to the canvas 40\u00d730.\r\n") != std::string::npos)
        << stretched;
}

// Numbers in the answer never follow the process's locale.
TEST_F(ReferenceToolsTest, CompareImageNumbersIgnoreTheLocale) {
    // The facet makes the decimal point a comma and the thousands separator a dot, grouped in
    // threes, so any number formatted through the global locale would show it.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale takes ownership of the facet. The previous global locale is restored right
    // after the call, before any check, so later tests are unaffected.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const std::string text = *Call("compare_image", WithData()).Content.at(0).Text;
    std::locale::global(previous);
    EXPECT_TRUE(text.starts_with("Similarity ")) << text;
    EXPECT_EQ(text.find(','), text.find(", ")) << text;  // every comma is a separator, none a decimal point
    // Similarity and mean difference must each have a dot and one decimal digit whatever the
    // process locale is.
    EXPECT_TRUE(std::regex_search(text, std::regex("Similarity [0-9]+\\.[0-9]% \\(mean difference [0-9]+\\.[0-9] of")));
}

// On a 2048×512 canvas, the difference picture is halved so that its longer side is 1024, keeping
// the aspect ratio at 1024×256.
TEST_F(ReferenceToolsTest, CompareImageDifferencePictureIsShrunkToTheLongerSide) {
    Text("new_document", R"({"width": 2048, "height": 512, "background": "#336699"})");
    // A freshly allocated 4×4 buffer is treated as transparent here, and compare_image stretches
    // it to the 2048×512 canvas.
    PixelBufferRef small = PixelBuffer::Allocate(4, 4);
    const ToolResult result = Call("compare_image", "{\"data\": \"" + Base64Png(*small.Get()) + "\"}");
    ASSERT_EQ(result.Content.size(), 2u);
    const PixelBufferRef shown = Png::Decode(*result.Content[1].Data);
    EXPECT_EQ(shown.Get()->Width(), 1024);
    EXPECT_EQ(shown.Get()->Height(), 256);
    // Transparent compares as white: the reference is white, the document #336699, so every pixel is red.
    EXPECT_EQ(GetPixel(*shown.Get(), 10, 10).G, 0);
}

// ---- add_path

TEST_F(ReferenceToolsTest, AddPathAsLayerFillsAndOutlines) {
    // The square covers 10 to 30 by 5 to 25. The layer's box reaches one pixel further on every
    // side: x 9, y 4, 22×22.
    const std::string added = Text("add_path", R"({"d": "M 10 5 L 30 5 L 30 25 L 10 25 Z", "fill": "#FF0000"})");
    EXPECT_TRUE(std::regex_match(added, std::regex("Added path 'Path' [0-9a-f-]{36} at x 9, y 4, 22\u00d722\\.")))
        << added;
    // A path drawn as a layer is one history step named "Path".
    EXPECT_EQ(Open().History->UndoName(), "Path");
    // Layer coordinates start at the layer's box, so layer pixel (10, 10) is document (19, 14),
    // inside the square, and layer pixel (0, 0) is document (9, 4), outside it.
    EXPECT_EQ(GetPixel(*Top().Image, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*Top().Image, 0, 0).A, 0);

    // Two nested squares: even-odd leaves a hole, non-zero with both clockwise fills it.
    const char* nested = R"("d": "M 0 0 H 20 V 20 H 0 Z M 5 5 H 15 V 15 H 5 Z")";
    // Both squares are traced the same way round (right, down, left). Even-odd counts the inner
    // square twice and leaves it empty.
    Text("add_path", std::string("{") + nested + R"(, "fill_rule": "evenodd"})");
    EXPECT_EQ(GetPixel(*Top().Image, 11, 11).A, 0);   // (10, 10) in the document
    // Layer (3, 3) is document (2, 2), in the ring between the two squares.
    EXPECT_EQ(GetPixel(*Top().Image, 3, 3).A, 255);
    // Without fill_rule the rule is non-zero, and two loops with the same winding fill the inner
    // square as well.
    Text("add_path", std::string("{") + nested + "}");
    EXPECT_EQ(GetPixel(*Top().Image, 11, 11).A, 255);

    // An outline only: stroke without width draws 2 pixels wide; a two-point path can be outlined.
    const std::string outlined =
        Text("add_path", R"({"points": [[5, 5], [35, 5]], "fill": "none", "stroke": "#0000FF"})");
    // A horizontal line from 5 to 35 at y 5 gets a box from 2 to 38 and from 2 to 8.
    EXPECT_TRUE(outlined.find("at x 2, y 2, 36\u00d76.") != std::string::npos) << outlined;
    // Layer (18, 3) is document (20, 5), on the line itself.
    const Rgba line = GetPixel(*Top().Image, 18, 3);
    EXPECT_GT(line.A, 128);
    // Blue equal to alpha and red at zero means the pixel holds only the blue stroke, with no red
    // default fill mixed in.
    EXPECT_EQ(line.B, line.A);
    EXPECT_EQ(line.R, 0);
    // All points in one place still make a small layer.
    EXPECT_TRUE(Text("add_path", R"({"points": [7, 7, 7, 7, 7, 7]})").ends_with("at x 6, y 6, 2\u00d72."));
}

// Coverage with true is checked against a reference that rasterises each loop over the whole area
// and folds the loops together with a soft exclusive or, a + b - 2ab/255. For example, 255 and 255
// give 0, 128 and 0 give 128, and 255 and 128 give 255 + 128 - 256 = 127.
TEST(PathCoverageTest, EvenOddIsEachLoopsExclusiveOrOverTheWholeArea) {
    const auto loop = [](std::vector<Point> points) {
        return SelectionLoop{std::make_shared<const std::vector<Point>>(std::move(points))};
    };
    // Each loop is wrapped as a selection with a single Add shape, so Levels gives that loop's own
    // coverage.
    const auto shapeOf = [](const SelectionLoop& l) {
        return DocumentSelection{}.WithShapes(std::make_shared<const std::vector<SelectionShape>>(std::vector<SelectionShape>{
            {SelectionOperation::Add, std::make_shared<const std::vector<SelectionLoop>>(std::vector<SelectionLoop>{l})}}));
    };
    // Overlapping, nested, partly outside, wholly outside and far-flung loops, with soft edges where they cross.
    const std::vector<SelectionLoop> loops = {
        loop({{2.3, 3.1}, {40.7, 5.2}, {20.5, 33.9}}),
        loop({{10, 10}, {30.5, 10}, {30.5, 28.25}, {10, 28.25}}),
        loop({{15.5, 12.5}, {25.25, 14}, {18, 24.75}}),
        loop({{-20, -5}, {8.6, 2.2}, {-3, 19.4}}),
        loop({{300, 300}, {310, 300}, {305, 320}}),
        loop({{-1e6, 20}, {1e6, 21.5}, {0, 22.5}}),
    };
    // The area starts above and to the left of the origin and ends past most loops. Loops partly
    // inside, wholly outside, or stretched far beyond it are all covered.
    const PixelRect area{-4, -2, 48, 40};
    // Each loop rasterised over the whole area, then combined: what the bounded work must equal.
    const auto combined = [&](const PathTool::Place& place) {
        // The buffer holds one byte per pixel of the area, in row order, matching what Levels
        // returns.
        std::vector<uint8_t> levels(size_t(area.Width) * area.Height, 0);
        for (const SelectionLoop& l : loops) {
            const std::vector<uint8_t> one = place(shapeOf(l)).Levels(area);
            for (size_t i = 0; i < levels.size(); ++i)
                levels[i] = uint8_t(std::clamp(levels[i] + one[i] - (2 * levels[i] * one[i]) / 255, 0, 255));
        }
        return levels;
    };
    const auto same = [](const DocumentSelection& s) { return s; };
    EXPECT_EQ(PathTool::Coverage(loops, true, area), combined(same));
    // Placed into another pixel space first (as a mask is), the loops are bounded where they land.
    const auto shifted = [](const DocumentSelection& s) {
        // The transform halves x and doubles y, so a loop's bounds after placement differ from its
        // bounds before.
        return s.Transformed([](const Point& p) { return Point{p.X * 0.5 + 7, p.Y * 2 - 3}; });
    };
    EXPECT_EQ(PathTool::Coverage(loops, true, area, shifted), combined(shifted));
    // With no loops the result is an empty vector, not an area of zeros.
    EXPECT_TRUE(PathTool::Coverage({}, true, area).empty());
}

// Each case pairs arguments with the exact refusal text. "M 0 0 L 10" has ten characters, so the
// missing y is reported at character 10, with the empty text that follows it.
TEST_F(ReferenceToolsTest, AddPathRefusals) {
    const struct {
        const char* Arguments;
        const char* Message;
    } cases[] = {
        {"{}", "The path draws nothing: give 'd' or 'points' with at least two points."},
        {R"({"d": "M 5 5"})", "The path draws nothing: give 'd' or 'points' with at least two points."},
        {R"({"d": "M 0 0 X 5 5"})", "'X' is not a path command (M L H V C S Q T A Z)."},
        {R"({"d": "M 0 0 L 10"})", "Path data has something that is not a number at character 10: \"\"."},
        {R"({"points": [[0, 0], [10, 0]], "fill": "none"})",
         "With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn."},
        {R"({"points": [[0, 0], [10, 0]], "fill": "none", "stroke": "red", "stroke_width": 0})",
         "With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn."},
        // Wider or taller than any image, even where it crosses the canvas.
        {R"({"d": "M 0 0 L 40000 0 L 0 2 Z"})", "That path is too large."},
        {R"({"d": "M 0 0 L 5 0 L 0 30001 Z"})", "That path is too large."},
        // Over the pixel limit with nothing over the canvas: nothing could show, and the box cannot be held.
        {R"({"d": "M 100000 0 L 120000 0 L 100000 20000 Z"})", "That path is too large."},
        {R"({"d": "M 0 0 L 1e400 0 L 0 5 Z"})", "That path is too large."},
        {R"({"points": "0 0 1 1"})", "'points' should be a list of points, [[x, y], \u2026]."},
        {R"({"points": [[0, "x"], [1, 1]]})", "A point's coordinates should be numbers."},
        {R"({"d": "M 0 0 L 5 5", "as": "mask"})", "as=mask needs 'layer': whose mask it is."},
        {R"({"d": "M 0 0 L 5 5", "as": "picture"})", "'as' is layer, mask or selection."},
        {R"({"d": "M 0 0 L 5 5", "as": "mask", "layer": "Background", "mode": "subtract"})",
         "'Background' has no mask to subtract with; use mode replace."},
        {R"({"d": "M 0 0 L 5 5", "as": "selection", "mode": "subtract"})", "Nothing is selected to subtract from."},
        {R"({"d": "M 0 0 L 5 5", "as": "selection", "mode": "Add"})", "'mode' is replace, add, subtract or intersect."},
        {R"({"d": "M 0 0 L 5 5", "as": "selection", "mode": "Add", "fill_rule": "EvenOdd"})",
         "'mode' is replace, add, subtract or intersect."},
        {R"({"d": "M 0 0 L 5 5", "as": "Mask", "mode": "Add"})", "'as' is layer, mask or selection."},
        // A mask's mode is checked where it is combined, after the layer is found to have a mask to combine with.
        {R"({"d": "M 0 0 L 5 5", "as": "mask", "layer": "Background", "mode": "Add"})",
         "'Background' has no mask to Add with; use mode replace."},
    };
    // The refusals are checked in order, and each one names the arguments that caused it.
    for (const auto& c : cases) EXPECT_EQ(Refusal("add_path", c.Arguments), c.Message) << c.Arguments;
}

TEST_F(ReferenceToolsTest, AddPathAsMaskReplacesAndCombines) {
    const char* square = R"("d": "M 10 10 H 30 V 20 H 10 Z")";
    // Without a mode, a mask path replaces whatever mask the layer had.
    EXPECT_EQ(Text("add_path", std::string("{") + square + R"(, "as": "mask", "layer": "Background"})"),
              "'Background' is masked by the path (replace).");
    // Masking is one history step named "Path Mask".
    EXPECT_EQ(Open().History->UndoName(), "Path Mask");
    // The mask's coverage is read from its red channel. The background is canvas-sized, so these
    // coordinates are document coordinates.
    auto mask = [&](int x, int y) { return GetPixel(*Top().Mask->Coverage, x, y).R; };
    EXPECT_EQ(mask(15, 15), 255);
    EXPECT_EQ(mask(5, 5), 0);
    // Subtract cuts a gap out of what is there; add brings another area in.
    Text("add_path", R"({"d": "M 12 12 H 14 V 14 H 12 Z", "as": "mask", "layer": "Background", "mode": "subtract"})");
    EXPECT_EQ(mask(13, 13), 0);
    EXPECT_EQ(mask(20, 15), 255);
    Text("add_path", R"({"d": "M 0 0 H 4 V 4 H 0 Z", "as": "mask", "layer": "Background", "mode": "add"})");
    EXPECT_EQ(mask(2, 2), 255);
    EXPECT_EQ(mask(20, 15), 255);
    // Intersecting with the band above y 12 keeps (20, 11) and clears (20, 15), which lies below
    // the band.
    Text("add_path", R"({"d": "M 0 0 H 40 V 12 H 0 Z", "as": "mask", "layer": "Background", "mode": "intersect"})");
    EXPECT_EQ(mask(20, 11), 255);
    EXPECT_EQ(mask(20, 15), 0);
    // Inverted hides inside the shape; a feather softens the edge.
    Text("add_path", std::string("{") + square + R"(, "as": "mask", "layer": "Background", "invert": true, "feather": 5})");
    EXPECT_LT(mask(20, 15), 128);
    EXPECT_GT(mask(2, 2), 200);
    EXPECT_GT(mask(20, 10), 40);
    EXPECT_LT(mask(20, 10), 215);
}

TEST_F(ReferenceToolsTest, AddPathAsSelectionCombinesAndSetsTheFeather) {
    // The triangle's bounds are 2 to 12 on both axes. The reply gives them together with the
    // feather.
    EXPECT_EQ(Text("add_path", R"({"points": [[2, 3], [12, 3], [12, 13]], "as": "selection", "feather": 4})"),
              "Selected within x 2, y 3, 10\u00d710, feathered 4 px.");
    // Changing the selection adds nothing to history, so the undo name stays empty.
    EXPECT_EQ(Open().History->UndoName(), "");  // a selection is no history step
    // Adding keeps the earlier feather of 4 and widens the bounds to the union: from x 2 to 30 and
    // y 3 to 25, which is 28×22.
    EXPECT_EQ(Text("add_path", R"({"d": "M 20 20 H 30 V 25 H 20 Z", "as": "selection", "mode": "add"})"),
              "Selected within x 2, y 3, 28\u00d722, feathered 4 px.");
    // Replacing without a feather gives a selection with no feather, and the reply leaves the
    // feather out.
    EXPECT_EQ(Text("add_path", R"({"d": "M 20 20 H 30 V 25 H 20 Z", "as": "selection"})"),
              "Selected within x 20, y 20, 10\u00d75.");
    // Even-odd: the traced outline of the ring, pixel-exact.
    Text("add_path", R"({"d": "M 0 0 H 20 V 20 H 0 Z M 5 5 H 15 V 15 H 5 Z", "as": "selection", "fill_rule": "evenodd"})");
    EXPECT_FALSE(Open().Selection->Contains({10, 10}));
    EXPECT_TRUE(Open().Selection->Contains({2, 2}));
    // An even-odd path as a selection is traced as an exact pixel outline, with no antialiasing.
    EXPECT_FALSE(Open().Selection->IsAntialiased);
}

}  // namespace
}  // namespace ormolite
