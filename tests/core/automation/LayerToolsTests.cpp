// The layer tools: making layers (add_layer, add_image, add_shape, add_gradient) and changing them
// (update_layer to set_clipping), each through the tool set as an assistant calls it, with the document,
// its rendering and its history checked after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Limits.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentTools.h"
#include "core/automation/LayerChangeTools.h"
#include "core/workspace/LayerPlacement.h"
#include "core/automation/LayerTools.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonReader.h"
#include "core/project/Png.h"
#include "core/workspace/SessionFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using testing::GetPixel;
using testing::RefusalOf;

// A PNG of w x h pixels: the left half red, the right half blue, all opaque.
std::vector<uint8_t> TwoColourPng(int w, int h) {
    // Every pixel is opaque. Columns with x below w/2 are red and the rest blue, so with an odd
    // width the blue part is one column wider.
    PixelBufferRef picture = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) testing::SetPixel(*picture, x, y, x < w / 2 ? 255 : 0, 0, x < w / 2 ? 0 : 255, 255);
    // The encoded bytes are what the tests base64-encode or write to disk as a picture argument.
    return Png::Encode(*picture);
}

std::string Base64Of(const std::vector<uint8_t>& bytes) { return Base64Encode(bytes); }

// A session over the core's services (PNG decoding only) with one white document, and the checks that
// every call is one history step whose undo gives the document back.
class LayerToolsTest : public ::testing::Test {
protected:
    // Every test starts from a 64×48 document made through the new_document tool itself. TearDown
    // disposes the session after each test.
    void SetUp() override { NewDocument(64, 48); }
    void TearDown() override { session_.Dispose(); }

    // Going through the tool makes each new document the session's current one, which is what
    // Document() and later calls then act on.
    void NewDocument(int width, int height) {
        Call("new_document", "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) + "}");
    }
    // The parsed value lives only for the duration of the call; the tool reads it through the
    // ToolArguments view built over it.
    ToolResult Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    // Assumes a document is open, which SetUp arranges in every test.
    EditorSession::Open& Open() { return *session_.Current(); }
    const CanvasDocument& Document() { return *Open().Document; }
    // Looks a layer up by name the same way the tools do, so a test can reach a layer it has just
    // made.
    ImageLayerPtr Named(const std::string& name) { return EditorSession::Layer(Document(), name); }

    // The answer of a call that must succeed as exactly one history step named `step`; undoing it gives
    // the document before back, and redoing it the document after.
    std::string Step(const std::string& name, const std::string& arguments, const std::string& step) {
        // Holding the pointer keeps the earlier document alive for the comparison after undo.
        const CanvasDocumentPtr before = Open().Document;
        const std::string undoBefore = Open().History->UndoName();
        const ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError);
        // The undo name must become `step`, showing the call recorded a step of that name.
        EXPECT_EQ(Open().History->UndoName(), step) << name << " " << arguments;
        const CanvasDocumentPtr after = Open().Document;
        const std::optional<Guid> active = Open().ActiveLayer;
        Call("undo", "{}");
        EXPECT_TRUE(*Open().Document == *before) << name << ": undo did not give the document back";
        // After one undo the history must be back to its previous top; this fails if the call
        // pushed two or more steps.
        EXPECT_EQ(Open().History->UndoName(), undoBefore) << name << ": more than one step";
        Call("redo", "{}");
        EXPECT_TRUE(*Open().Document == *after);
        // Puts back the active layer seen right after the call. Checks on ActiveLayer after Step
        // then see the call's own choice, not what undo and redo left behind.
        Open().ActiveLayer = active;
        // The tool's answer is the text of its first content item.
        return *result.Content.at(0).Text;
    }
    // The refusal of a call, checking that it changed neither the document nor its history.
    std::string Refusal(const std::string& name, const std::string& arguments) {
        const CanvasDocumentPtr before = Open().Document;
        const std::string undoBefore = Open().History->UndoName();
        const std::string message = RefusalOf([&] { Call(name, arguments); });
        // Compares pointers, not values: a refusal must leave the very same document object in
        // place, not an equal copy.
        EXPECT_EQ(Open().Document, before) << name << " " << arguments;
        EXPECT_EQ(Open().History->UndoName(), undoBefore) << name << " " << arguments;
        return message;
    }
    // The composited document's pixel.
    Rgba Rendered(int x, int y) {
        // Composites every layer of the current document into one buffer, so the tests read the
        // colour a viewer of the whole image would see.
        PixelBufferRef flat = SessionFiles::Flatten(Document());
        return GetPixel(*flat, x, y);
    }
    // The last layer in the list is the top of the stack, which is where new layers placed nowhere
    // in particular go.
    std::string TopId() { return Document().Layers[Document().Layers.Count() - 1]->Id.ToString(); }

    testing::LiveBufferCheck live_;
    BasicEditorServices services_;
    // Members are built in declaration order: the session takes the services built before it, and
    // the tool set takes the session.
    EditorSession session_{services_, true};
    McpTools tools_{session_};
};

TEST_F(LayerToolsTest, TheLayerToolsFollowTheDocumentToolsInListOrder) {
    std::vector<std::string> names;
    for (const ToolDefinition& tool : tools_.Tools()) names.push_back(tool.Name);
    const std::vector<std::string> expected = {"add_layer",     "add_image",       "add_text",     "edit_text",
                                               "add_shape",     "add_gradient",    "update_layer", "arrange_layer",
                                               "delete_layers", "duplicate_layer", "group_layers", "ungroup",
                                               "merge_layers",  "rasterize_layer", "set_clipping"};
    // The layer tools start at index 13 of the list, after the document tools. The ASSERT stops
    // the slice below from reading past the end.
    ASSERT_GE(names.size(), 13 + expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 13, names.begin() + 13 + long(expected.size())), expected);
    // The placing properties close every creating tool's schema.
    const auto& tools = tools_.Tools();
    const auto addLayer =
        std::find_if(tools.begin(), tools.end(), [](const ToolDefinition& t) { return t.Name == "add_layer"; });
    // add_layer has no properties of its own, so its schema's properties open with "above".
    EXPECT_NE(addLayer->InputSchema.find("\"properties\":{\"above\":"), std::string::npos) << addLayer->InputSchema;
    // Each add_shape property and each placing property must appear in the schema; only their
    // presence is checked here.
    for (const char* order : {"\"kind\"", "\"x1\"", "\"line_width\"", "\"rotation\"", "\"above\"", "\"document\""}) {
        const auto shape =
            std::find_if(tools.begin(), tools.end(), [](const ToolDefinition& t) { return t.Name == "add_shape"; });
        EXPECT_NE(shape->InputSchema.find(order), std::string::npos) << order;
    }
}

TEST_F(LayerToolsTest, EmptyLayersTakeTheNextNumberAndAnswerWithoutBounds) {
    // An unnamed layer takes the next number, "Layer 1" and then "Layer 2". The answer for an
    // empty layer gives no bounds.
    const std::string first = Step("add_layer", "{}", "New Layer");
    EXPECT_EQ(first, "Added empty layer 'Layer 1' " + TopId() + ".");
    // An empty name counts as no name, and an opacity of 50 is read as a percentage.
    const std::string second =
        Step("add_layer", R"({"name": "", "opacity": 50, "blend_mode": "Multiply"})", "New Layer");
    EXPECT_EQ(second, "Added empty layer 'Layer 2' " + TopId() + ".");
    const ImageLayerPtr added = Named("Layer 2");
    EXPECT_EQ(added->Opacity, 0.5);
    EXPECT_EQ(added->BlendMode, LayerBlendMode::Multiply);
    EXPECT_FALSE(added->Image);
    // An empty layer has no pixels, and its box is the size of the 64×48 canvas.
    EXPECT_EQ(added->Transform, (LayerTransform{{0, 0}, {64, 48}}));
    EXPECT_EQ(Open().ActiveLayer, added->Id);
    // Only the start of the blend-mode message is checked.
    EXPECT_EQ(Refusal("add_layer", R"({"blend_mode": "glow"})").substr(0, 22), "'glow' is not a blend ");
    // "Layer 1" is a plain layer, so `into` cannot use it.
    EXPECT_EQ(Refusal("add_layer", R"({"into": "Layer 1"})"), "'Layer 1' is not a group.");
}

TEST_F(LayerToolsTest, PicturesAreSizedByFitAndSizeAndPlaced) {
    // A 1000×1000 canvas with a 200×100 picture keeps the fitting easy to trace.
    NewDocument(1000, 1000);
    const std::string data = Base64Of(TwoColourPng(200, 100));
    struct Case {
        std::string Arguments;
        std::string Bounds;
    };
    // With no fit, the picture keeps its size and is centred: (1000−200)/2=400 and
    // (1000−100)/2=450. Contain scales by 5 to 1000×500 at y 250. Cover scales by 10 to 2000×1000
    // at x −500. Fill stretches to the canvas. A width of 50 alone keeps the aspect, 50×25 centred
    // at y 487.5, which the bounds text widens to y 487 and 26 high.
    const Case cases[] = {
        {"", "x 400, y 450, 200\u00D7100"},
        {R"("fit": "contain")", "x 0, y 250, 1000\u00D7500"},
        {R"("fit": "cover")", "x -500, y 0, 2000\u00D71000"},
        {R"("fit": "fill")", "x 0, y 0, 1000\u00D71000"},
        {R"("width": 50)", "x 475, y 487, 50\u00D726"},
        {R"("height": 50, "fit": "fill")", "x 475, y 475, 50\u00D750"},
        {R"("width": 30, "height": 70, "x": -5, "y": "12.5")", "x -5, y 12, 30\u00D771"},
        {R"("x": 1000000, "y": -1000000)", "x 1000000, y -1000000, 200\u00D7100"},
        {R"("opacity": 1e300, "rotation": 1e300)", "(the turned box's)"},
    };
    // A height with fill gives a 50×50 square, and "12.5" as a string is read as a number.
    // ±1000000 is still in range. An opacity of 1e300 ends at 1, and a rotation of 1e300 still
    // leaves a valid transform; that answer is matched against Bounds of the added layer, not the
    // listed text.
    for (const Case& c : cases) {
        const std::string arguments =
            "{\"data\": \"" + data + "\"" + (c.Arguments.empty() ? "" : ", " + c.Arguments) + "}";
        const std::string answer = Step("add_image", arguments, "Place Image");
        const ImageLayerPtr added = Document().Layers[Document().Layers.Count() - 1];
        EXPECT_EQ(added->Name, "Image");
        // The decoded picture keeps its 200 pixels of width whatever the placement, since sizing
        // lives only in the transform.
        EXPECT_EQ(added->Image->Width(), 200);
        EXPECT_TRUE(added->Transform.IsValid());
        // Each Step leaves its layer in place, so every case adds another "Image" on top of the
        // previous ones.
        if (c.Arguments.find("rotation") != std::string::npos) {
            EXPECT_EQ(added->Opacity, 1);
            EXPECT_EQ(answer, "Added image 'Image' " + TopId() + " at " + LayerPlacement::Bounds(*added) + ".");
            continue;
        }
        EXPECT_EQ(answer, "Added image 'Image' " + TopId() + " at " + c.Bounds + ".") << c.Arguments;
    }
    // A data URL is the same picture.
    const std::string url = Step("add_image", R"({"data": "data:image/png;base64,)" + data + R"("})", "Place Image");
    EXPECT_EQ(url, "Added image 'Image' " + TopId() + " at x 400, y 450, 200\u00D7100.");
}

TEST_F(LayerToolsTest, PlacedPicturesShowOnTheCanvas) {
    const std::string data = Base64Of(TwoColourPng(16, 12));
    // With fit fill, the 16×12 picture stretches over the 64×48 canvas: its left half covers x 8
    // in red and its right half x 56 in blue. Placing it `above` the starting layer puts it at
    // index 1.
    Step("add_image", R"({"data": ")" + data + R"(", "fit": "fill", "name": "Photo", "above": "Background"})",
         "Place Image");
    EXPECT_EQ(Rendered(8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Rendered(56, 40), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Document().Layers[1]->Name, "Photo");
}

TEST_F(LayerToolsTest, PicturesFromFilesAreNamedAfterThem) {
    // A fresh GUID in the folder name keeps separate runs apart; the folder is removed at the end.
    const fs::path folder = fs::temp_directory_path() / ("ormolite-layertools-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    const std::vector<uint8_t> png = TwoColourPng(10, 6);
    std::ofstream(folder / "logo.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    const std::string path = testing::Quoted(folder / "logo.png");
    // A path wins over data: the "!!", which is not base64, is never refused. The layer takes the
    // file's stem as its name.
    const std::string answer =
        Step("add_image", "{\"path\": " + path + ", \"data\": \"!!\", \"x\": 1, \"y\": 2}", "Place Image");
    EXPECT_EQ(answer, "Added image 'logo' " + TopId() + " at x 1, y 2, 10\u00D76.");
    // The refusal names the missing file's path in UTF-8.
    const std::string missing = testing::Utf8(folder / "none.png");
    EXPECT_EQ(Refusal("add_image", "{\"path\": " + testing::Quoted(folder / "none.png") + "}"),
              "No file at " + missing + ".");
    fs::remove_all(folder);
}

// A PNG whose header claims a size past the canvas limits, its chunk checksums intact.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
    // In the PNG layout, bytes 16..19 and 20..23 are the IHDR width and height (big-endian), and
    // bytes 29..32 are its checksum over the 17 bytes of chunk type and data starting at byte 12.
    // Rewriting the checksum keeps the file well formed, so reading gets as far as the size check.
    std::vector<uint8_t> png = TwoColourPng(2, 2);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    const uint32_t crc = Png::Crc32({png.data() + 12, 17});
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST_F(LayerToolsTest, BadPicturesAndPlacementsAreRefusedAndAddNothing) {
    const std::string data = Base64Of(TwoColourPng(200, 100));
    // `with` adds the arguments to a valid picture, so only the placement arguments can be at
    // fault.
    auto with = [&](const std::string& rest) { return "{\"data\": \"" + data + "\", " + rest + "}"; };
    struct Case {
        std::string Arguments;
        std::string Message;
    };
    // 'data' must be a string; an object or an array counts as no picture given. A character
    // outside base64, or text like "abcde", is refused as not base64. 40 bytes that decode fine
    // are still not a PNG. Headers claiming 40000×10 or 20000×20000 pixels hit the canvas limits.
    const Case cases[] = {
        {"{}", "Give 'path' or 'data'."},
        {R"({"data": {"base64": "iVBORw0KGgo="}})", "Give 'path' or 'data'."},
        {R"({"data": ["iVBORw0KGgo="]})", "Give 'path' or 'data'."},
        {R"({"data": 12345678})", "The picture could not be read (not a PNG)."},
        {R"({"data": "iVBOR*w0K"})", "'data' is not base64."},
        {R"({"data": "abcde"})", "'data' is not base64."},
        {"{\"data\": \"" + Base64Of(std::vector<uint8_t>(40, 7)) + "\"}", "The picture could not be read (not a PNG)."},
        {"{\"data\": \"" + Base64Of(PngClaiming(40000, 10)) + "\"}",
         "The picture is larger than a canvas may be (up to 30000 pixels a side and 100,000,000 pixels; 40000\u00D710 "
         "past "
         "100000000 pixels)."},
        {"{\"data\": \"" + Base64Of(PngClaiming(20000, 20000)) + "\"}",
         "The picture is larger than a canvas may be (up to 30000 pixels a side and 100,000,000 pixels; "
         "20000\u00D720000 "
         "past 100000000 pixels)."},
        {with(R"("fit": "Contain")"), "'fit' is none, contain, cover or fill."},
        {with(R"("width": 0.5, "height": 0.5)"), "The picture would be smaller than a pixel."},
        {with(R"("width": 1e-300)"), "The picture would be smaller than a pixel."},
        {with(R"("width": 1e300)"), "That placement is out of range."},
        {with(R"("height": 1e308, "width": 1e308)"), "That placement is out of range."},
        {with(R"("width": 300001, "height": 10)"), "That placement is out of range."},
        {with(R"("x": 1e300)"), "That placement is out of range."},
        {with(R"("y": -1000001)"), "That placement is out of range."},
        {with(R"("x": "NaN")"), "'x' should be a number."},
        {with(R"("y": 1e400)"), "'y' should be a number."},
        {with(R"("rotation": "-Infinity")"), "'rotation' should be a number."},
        {with(R"("width": "Infinity")"), "'width' should be a number."},
        {with(R"("opacity": "NaN")"), "'opacity' should be a number."},
    };
    // 'fit' words match only in exact case, so "Contain" is refused. Sizes below a pixel and
    // positions past ±1000000 are refused. NaN, infinities and 1e400 all fail as numbers.
    for (const Case& c : cases) EXPECT_EQ(Refusal("add_image", c.Arguments), c.Message) << c.Arguments.substr(0, 80);
    // Only the starting layer is left: no refused call added a layer.
    EXPECT_EQ(Document().Layers.Count(), 1);
}

TEST_F(LayerToolsTest, ShapesAreDrawnIntoBoxesThatHoldThem) {
    struct Case {
        std::string Arguments;
        std::string Name;
        PixelRect Box;
    };
    // A default line from 0,0 to 100,0 gets 4 pixels of room on each side, giving 108×8 at −4,−4.
    // The 20×10 ellipse at 10,10 gets 2, giving 24×14 at 8,8. A zero-length line at 5,5 still gets
    // a 6×6 box at 2,2. Kind words match in any letter case.
    const Case cases[] = {
        {R"({"kind": "line", "x1": 0, "y1": 0, "x2": 100, "y2": 0})", "Line", {-4, -4, 108, 8}},
        {R"({"kind": "CIRCLE", "x": 10, "y": 10, "width": 20, "height": 10})", "Circle", {8, 8, 24, 14}},
        {R"({"kind": "rect", "x": 0.5, "y": 0, "width": 10, "height": 10, "fill": "#00000000", "stroke": "red", "stroke_width": 3})",
         "Rect",
         {-3, -4, 17, 18}},
        {R"({"kind": "star", "x": 0, "y": 0, "width": 40, "height": 40, "sides": 100, "inset": 0})",
         "Star",
         {-2, -2, 44, 44}},
        {R"({"kind": "line", "x1": 5, "y1": 5, "x2": 5, "y2": 5, "line_width": -3, "stroke_width": 90})",
         "Line",
         {2, 2, 6, 6}},
    };
    for (const Case& c : cases) {
        const std::string answer = Step("add_shape", c.Arguments, "Shape");
        const ImageLayerPtr shape = Document().Layers[Document().Layers.Count() - 1];
        EXPECT_EQ(shape->Name, c.Name) << c.Arguments;
        EXPECT_EQ(LayerGeometry::Bounds(shape->Transform), c.Box) << c.Arguments;
        // Pixels are drawn one image pixel per canvas pixel, so the image is exactly as wide as
        // the box.
        EXPECT_EQ(shape->Image->Width(), c.Box.Width);
        EXPECT_EQ(answer, "Added shape '" + c.Name + "' " + TopId() + " at " + LayerPlacement::Bounds(*shape) + ".");
        // The layer keeps no shape description, only the drawn pixels.
        EXPECT_FALSE(shape->Shape);
    }
}

TEST_F(LayerToolsTest, ShapesShowTheirFillAndOutline) {
    Step("add_shape", R"({"kind": "rectangle", "x": 10, "y": 10, "width": 20, "height": 20, "fill": "#ff0000"})",
         "Shape");
    // The red fill shows at the centre; outside the shape, the white starting layer shows.
    EXPECT_EQ(Rendered(20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Rendered(5, 5), Rgba::White());
    Step("add_shape",
         R"({"kind": "rectangle", "x": 40, "y": 10, "width": 20, "height": 20, "fill": "none", "stroke": "blue"})",
         "Shape");
    EXPECT_EQ(Rendered(50, 20), Rgba::White());  // outline only
    // The left edge at x 40 carries the blue outline.
    EXPECT_EQ(Rendered(40, 20), (Rgba{0, 0, 255, 255}));
}

TEST_F(LayerToolsTest, BadShapesAreRefused) {
    // A line needs every end point, and the missing one is named. Sizes too large for an image are
    // "too large", while positions past the limit are "out of range", even for a zero-length line
    // at 1e15. 1e999 overflows to infinity and so fails as a number.
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", "'kind' is required."},
        {R"({"kind": "hexagon"})", "'kind' is rectangle, ellipse, polygon, star or line."},
        {R"({"kind": "line", "x1": 0, "y1": 0, "x2": 5})", "'y2' is required."},
        {R"({"kind": "ellipse", "x": 0, "y": 0, "width": 0, "height": 5})", "'width' and 'height' must be above 0."},
        {R"({"kind": "ellipse", "x": 0, "y": 0, "width": 5, "height": -1e300})",
         "'width' and 'height' must be above 0."},
        {R"({"kind": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "fill": "none"})",
         "With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn."},
        {R"({"kind": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "fill": "none", "stroke": "red", "stroke_width": 0})",
         "With fill \"none\" give a 'stroke' colour and 'stroke_width', or nothing is drawn."},
        {R"({"kind": "rectangle", "x": 0, "y": 0, "width": 1e300, "height": 5})", "That shape is too large."},
        {R"({"kind": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "stroke": "red", "stroke_width": 1e300})",
         "That shape is too large."},
        {R"({"kind": "line", "x1": 0, "y1": 0, "x2": 5, "y2": 5, "line_width": 1e308})", "That shape is too large."},
        {R"({"kind": "line", "x1": -1e308, "y1": 0, "x2": 1e308, "y2": 5})", "That shape is too large."},
        {R"({"kind": "rectangle", "x": 1e300, "y": 0, "width": 5, "height": 5})", "That placement is out of range."},
        {R"({"kind": "rectangle", "x": 0, "y": -2000000, "width": 5, "height": 5})", "That placement is out of range."},
        {R"({"kind": "line", "x1": 1e15, "y1": 0, "x2": 1e15, "y2": 0})", "That placement is out of range."},
        {R"({"kind": "star", "x": "NaN", "y": 0, "width": 5, "height": 5})", "'x' should be a number."},
        {R"({"kind": "star", "x": 0, "y": 0, "width": 5, "height": 5, "rotation": "Infinity"})",
         "'rotation' should be a number."},
        {R"({"kind": "star", "x": 0, "y": 0, "width": 5, "height": 5, "corner_radius": 1e999})",
         "'corner_radius' should be a number."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("add_shape", arguments), message) << arguments;
    // The refused calls leave only the starting layer.
    EXPECT_EQ(Document().Layers.Count(), 1);
}

// A shape whose box is within the side limit but over the pixel limit, because of its margin or because it
// reaches past the canvas, keeps the part over the canvas (with the margin where that fits) and is drawn
// there as it would be in the whole box; rotated, the part is taken in the box's own turned pixels. A box
// wider or taller than any image is refused, however little of it is over the canvas.
TEST_F(LayerToolsTest, ShapesOverThePixelLimitKeepThePartOverTheCanvas) {
    struct Case {
        int canvasWidth, canvasHeight;
        std::string arguments;
        std::string bounds;  // of the added layer
        std::vector<std::pair<Point, Rgba>> pixels;
    };
    const Rgba red{255, 0, 0, 255};
    const Case cases[] = {
        // Bleeding 14,000 pixels past every edge of a small canvas: cut to the canvas and its margin.
        {64, 48, R"({"kind": "ellipse", "x": -14000, "y": -14000, "width": 28064, "height": 28048, "fill": "red"})",
         "x -2, y -2, 68\u00D752", {{{0, 0}, red}, {{63, 47}, red}}},
        // An outline far wider than the canvas, around a small square: what falls on the canvas is drawn.
        {64, 48, R"({"kind": "rectangle", "x": 20, "y": 20, "width": 8, "height": 8, "fill": "none", "stroke": "red", "stroke_width": 29800})",
         "x -2, y -2, 68\u00D752", {{{1, 1}, red}, {{24, 24}, red}, {{63, 0}, red}}},
        // Turned by 45 degrees, a square far larger than the canvas still covers all of it.
        {64, 48, R"({"kind": "rectangle", "x": -14000, "y": -14000, "width": 28064, "height": 28048, "fill": "red", "rotation": 45})",
         "", {{{32, 24}, red}, {{0, 0}, red}, {{63, 47}, red}, {{0, 47}, red}}},
    };
    for (const Case& c : cases) {
        // Each case makes a new document of the case's canvas size, and the tools then act on it.
        NewDocument(c.canvasWidth, c.canvasHeight);
        const std::string answer = Step("add_shape", c.arguments, "Shape");
        // The rotated case lists no bounds, so its answer is not searched.
        if (!c.bounds.empty()) {
            EXPECT_NE(answer.find(c.bounds), std::string::npos) << answer;
        }
        const ImageLayerPtr layer = Document().Layers[Document().Layers.Count() - 1];
        // The kept part must fit the pixel limit even though the whole box would not. 28064×28048
        // is about 787 million pixels, while the kept box, the 64×48 canvas plus 2 pixels each
        // side, is 68×52.
        EXPECT_LE(int64_t(layer->Image->Width()) * layer->Image->Height(), Limits::MaxPixels) << c.arguments;
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(Rendered(int(at.X), int(at.Y)), colour) << c.arguments << " at " << at.X << "," << at.Y;
    }
    // Over the side limit: refused even where it crosses the canvas (with its margin a box of 30,004 or
    // 40,004 pixels); and over the pixel limit with nothing over the canvas, nothing could show.
    const std::pair<int, std::string> refused[] = {
        {64, R"({"kind": "rectangle", "x": 0, "y": 0, "width": 40000, "height": 2})"},
        {30000, R"({"kind": "rectangle", "x": 0, "y": 0, "width": 30000, "height": 2})"},
        {64, R"({"kind": "rectangle", "x": -20000, "y": 20, "width": 40064, "height": 8, "rotation": 45})"},
        {64, R"({"kind": "rectangle", "x": 100000, "y": 0, "width": 20000, "height": 20000})"},
    };
    // Each refused box is tried on a fresh document of the given width and 10 pixels high.
    for (const auto& [canvasWidth, arguments] : refused) {
        NewDocument(canvasWidth, 10);
        EXPECT_EQ(Refusal("add_shape", arguments), "That shape is too large.") << arguments;
        EXPECT_EQ(Document().Layers.Count(), 1) << arguments;
    }
}

TEST_F(LayerToolsTest, GradientsCoverTheCanvas) {
    // Start and end points are accepted either as an [x, y] array or as an {x, y} object.
    const std::string answer =
        Step("add_gradient", R"({"start": [-1, 0], "end": {"x": 63, "y": 0}, "from": "red", "to": "transparent"})",
             "Gradient");
    // The answer gives the canvas box, 64×48 at the origin, because the gradient layer covers the
    // whole canvas.
    EXPECT_EQ(answer, "Added gradient 'Gradient' " + TopId() + " at x 0, y 0, 64\u00D748.");
    // x 0 lies one pixel past the start at −1, so a little fade already shows: green and blue at 6
    // over the white.
    EXPECT_EQ(Rendered(0, 10), (Rgba{255, 6, 6, 255}));
    EXPECT_EQ(Rendered(63, 10), Rgba::White());  // faded out: the white background shows
    // Halfway along, the red is about half transparent over white, so red stays 255 and green
    // lands near 128.
    const Rgba middle = Rendered(32, 10);
    EXPECT_EQ(middle.R, 255);  // red over white, never darkened towards black
    EXPECT_NEAR(middle.G, 128, 6);
    // The kind word is read in any letter case, and an end 1e300 away is not refused.
    Step("add_gradient", R"({"kind": "Radial", "start": [0, 0], "end": [1e300, 0]})", "Gradient");
    EXPECT_EQ(Refusal("add_gradient", R"({"end": [1, 1]})"), "'start' is required.");
    EXPECT_EQ(Refusal("add_gradient", R"({"start": [1, 1]})"), "'end' is required.");
    // A point's coordinates are checked as numbers and named by their own key.
    EXPECT_EQ(Refusal("add_gradient", R"({"start": {"x": 1, "y": "NaN"}, "end": [1, 1]})"), "'y' should be a number.");
}

// The kind is a word of the gradient kinds in any letter case; any other word is refused with those words
// and adds nothing, rather than drawing some default kind.
TEST_F(LayerToolsTest, GradientKindsAreWordsOfTheirOwn) {
    // Black at the centre 32,24, fading to white at the end 32 pixels away.
    Step("add_gradient", R"({"kind": "RADIAL", "start": [32, 24], "end": [0, 24], "from": "black", "to": "white"})",
         "Gradient");
    EXPECT_LT(Rendered(32, 24).R, 16);
    // 24 pixels from the centre of a 32-pixel radius; a linear gradient would be black all along x = 32.
    EXPECT_GT(Rendered(32, 0).R, 128);
    // Neither an empty word nor a near miss picks a kind.
    for (const char* kind : {"spiral", "", "lineal"})
        EXPECT_EQ(Refusal("add_gradient", std::string(R"({"kind": ")") + kind + R"(", "start": [0, 0], "end": [9, 0]})"),
                  "'kind' is linear or radial.")
            << kind;  // Refusal also checks that the document is unchanged
}

// A document of two pixel layers, a folder with a pixel layer, a text-like layer and an adjustment layer.
class LayerChangesTest : public LayerToolsTest {
protected:
    // Overrides the base SetUp, so no 64×48 document is made. The document built here is added to
    // the session and is the one the tools act on.
    void SetUp() override {
        CanvasDocument document;
        document.Width = 200;
        document.Height = 100;
        folder_.Name = "Folder";
        folder_.IsGroup = true;
        folder_.Transform = LayerTransform{{0, 0}, {200, 100}};
        // Each pixel layer gets a solid buffer the size of its box, so its box and its pixels
        // agree.
        auto pixels = [&](const char* name, LayerTransform t, uint8_t r, uint8_t g, uint8_t b) {
            ImageLayer layer;
            layer.Name = name;
            layer.Transform = t;
            layer.Image =
                testing::Filled(int(t.Size.Width), int(t.Size.Height), r, g, b, 255).Detach();  // the session's
            return layer;
        };
        ImageLayer bottom = pixels("Bottom", {{10, 10}, {100, 50}}, 255, 0, 0);
        ImageLayer middle = pixels("Middle", {{50, 20}, {40, 40}}, 0, 255, 0);
        ImageLayer inner = pixels("Inner", {{40, 60}, {20, 20}}, 0, 0, 255);
        inner.ParentId = folder_.Id;
        ImageLayer adjustment;
        adjustment.Name = "Levels";
        adjustment.Adjustment = LayerAdjustment{};
        adjustment.Transform = LayerTransform{{0, 0}, {200, 100}};
        adjustment.ParentId = folder_.Id;
        ImageLayer words = pixels("Words", {{0, 0}, {10, 10}}, 0, 0, 0);
        words.Text = LayerText{};
        words.Text = words.Text->WithText("Hi");
        // Bottom to top: Bottom, Middle, Folder, then Inner and Levels inside Folder, then Words.
        // A folder's children follow it in the list.
        document.Layers = EquatableList<ImageLayerPtr>(
            {std::make_shared<const ImageLayer>(bottom), std::make_shared<const ImageLayer>(middle),
             std::make_shared<const ImageLayer>(folder_), std::make_shared<const ImageLayer>(inner),
             std::make_shared<const ImageLayer>(adjustment), std::make_shared<const ImageLayer>(words)});
        session_.Add(std::make_shared<const CanvasDocument>(std::move(document)), "Layers", std::nullopt);
    }
    // Names from bottom to top.
    std::vector<std::string> Order() {
        std::vector<std::string> names;
        for (const ImageLayerPtr& layer : Document().Layers) names.push_back(layer->Name);
        return names;
    }
    std::string Id(const std::string& name) { return Named(name)->Id.ToString(); }
    // The first line of a document answer.
    static std::string Summary(const std::string& answer) { return answer.substr(0, answer.find('\n')); }

    // Kept as a member so tests can compare a layer's ParentId with the folder's Id.
    ImageLayer folder_;
};

TEST_F(LayerChangesTest, UpdateChangesPropertiesAndPlacement) {
    struct Case {
        std::string Arguments;
        LayerTransform Want;
    };
    // Bottom is 100×50 at 10,10. Scale 2 grows it about its centre 60,35 to 200×100 at −40,−15. An
    // x given with the scale replaces the new x. A width alone keeps the origin and height. The
    // rotation 450 is kept as given, not reduced.
    const Case cases[] = {
        {R"("scale": 2)", {{-40, -15}, {200, 100}}},
        {R"("scale": 2, "x": 0)", {{0, -15}, {200, 100}}},
        {R"("width": 30, "rotation": 450, "flip_x": true)", {{10, 10}, {30, 50}, 450, true}},
        {R"("x": -1000000, "y": 1000000, "height": 300000)", {{-1000000, 1000000}, {100, 300000}}},
    };
    for (const Case& c : cases) {
        const std::string answer =
            Step("update_layer", R"({"layer": "Bottom", )" + c.Arguments + "}", "Layer Properties");
        EXPECT_EQ(Named("Bottom")->Transform, c.Want) << c.Arguments;
        EXPECT_EQ(answer, "Updated 'Bottom' " + Id("Bottom") + " at " + LayerPlacement::Bounds(*Named("Bottom")) + ".");
        // Each case undoes its step, so the next case starts from the original Bottom.
        Call("undo", "{}");
    }
    const std::string renamed = Step(
        "update_layer", R"({"layer": "bottom", "name": "Base", "opacity": 50, "visible": false})", "Layer Properties");
    EXPECT_EQ(renamed, "Updated 'Base' " + Id("Base") + " at x 10, y 10, 100\u00D750.");
    EXPECT_EQ(Named("Base")->Opacity, 0.5);
    EXPECT_FALSE(Named("Base")->IsVisible);
    const std::string folder =
        Step("update_layer", R"({"layer": "Folder", "opacity": 1, "blend_mode": "normal", "name": "Group"})",
             "Layer Properties");
    EXPECT_EQ(folder, "Updated 'Group' " + Id("Group") + ".");
}

TEST_F(LayerChangesTest, MovingAFolderMovesItsPixelsButNotItsAdjustments) {
    // A folder's x sets the left of its pixel layers' box. Inner spans x 40..60, so x 100 moves it
    // by 60, while Levels, an adjustment layer, keeps its origin.
    Step("update_layer", R"({"layer": "Folder", "x": 100})", "Layer Properties");
    EXPECT_EQ(Named("Inner")->Transform.Origin, (Point{100, 60}));
    EXPECT_EQ(Named("Levels")->Transform.Origin, (Point{0, 0}));
    EXPECT_EQ(Rendered(105, 65), (Rgba{0, 0, 255, 255}));
    // Inner's old place is now fully transparent, since nothing else covers 45,65.
    EXPECT_EQ(Rendered(45, 65), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(Refusal("update_layer", R"({"layer": "Folder", "x": 1e300})"), "That placement is out of range.");
    EXPECT_EQ(Refusal("update_layer", R"({"layer": "Folder", "y": 1000050})"), "That placement is out of range.");
}

TEST_F(LayerChangesTest, UpdateRefusals) {
    // A folder takes only x and y; opacity, blend mode and rotation are refused for it. A scale of
    // 0 or below is refused as such. A scale giving a box too large or too small, or a width of
    // 0.5, is out of range.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"layer": "Folder", "opacity": 0.99})", "A group's opacity stays 1 here; set its layers' opacity instead."},
        {R"({"layer": "Folder", "blend_mode": "screen"})",
         "Groups pass their layers' blending through; set it on the layers."},
        {R"({"layer": "Folder", "rotation": 5})", "A group can only be moved (x/y); resize its layers instead."},
        {R"({"layer": "Bottom", "scale": 0})", "'scale' must be above 0."},
        {R"({"layer": "Bottom", "scale": -1e300})", "'scale' must be above 0."},
        {R"({"layer": "Bottom", "scale": 1e300})", "That placement is out of range."},
        {R"({"layer": "Bottom", "scale": 1e-300})", "That placement is out of range."},
        {R"({"layer": "Bottom", "width": 0.5})", "That placement is out of range."},
        {R"({"layer": "Bottom", "x": 2000000})", "That placement is out of range."},
        {R"({"layer": "Bottom", "y": -1e300})", "That placement is out of range."},
        {R"({"layer": "Bottom", "height": 1e300})", "That placement is out of range."},
        {R"({"layer": "Bottom", "x": "NaN"})", "'x' should be a number."},
        {R"({"layer": "Bottom", "rotation": "Infinity"})", "'rotation' should be a number."},
        {R"({"layer": "Bottom", "scale": 1e999})", "'scale' should be a number."},
        {R"({"layer": "Nobody"})", "No layer 'Nobody'. Call get_document to see the layers and their ids."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("update_layer", arguments), message) << arguments;
    Call("delete_layers", R"({"layers": ["Inner"]})");
    // With Inner gone, Folder holds only Levels, an adjustment layer, which gives the folder no
    // box to move.
    EXPECT_EQ(Refusal("update_layer", R"({"layer": "Folder", "x": 5})"), "The group is empty.");
}

TEST_F(LayerChangesTest, ArrangeMovesWithinTheStack) {
    EXPECT_EQ(Summary(Step("arrange_layer", R"({"layer": "Bottom", "to": "top"})", "Arrange")), "Moved 'Bottom'.");
    EXPECT_EQ(Order().back(), "Bottom");
    const CanvasDocumentPtr before = Open().Document;
    // Moving a layer to where it already is gives the usual answer but keeps the same document
    // object.
    EXPECT_EQ(Summary(*Call("arrange_layer", R"({"layer": "Bottom", "to": "top"})").Content[0].Text),
              "Moved 'Bottom'.");
    EXPECT_EQ(Open().Document, before);
    // With 'above' given, an 'into' naming a non-group is not refused: Bottom lands above Inner,
    // inside Folder.
    Step("arrange_layer", R"({"layer": "Bottom", "above": "Inner", "into": "Words"})", "Arrange");
    EXPECT_EQ(Named("Bottom")->ParentId, folder_.Id);
    Step("arrange_layer", R"({"layer": "Bottom", "to": "out_of_group"})", "Arrange");
    EXPECT_EQ(Named("Bottom")->ParentId, std::nullopt);
    EXPECT_EQ(Refusal("arrange_layer", R"({"layer": "Bottom", "into": "Words"})"), "'Words' is not a group.");
    EXPECT_EQ(Refusal("arrange_layer", R"({"layer": "Bottom", "to": "out_of_group"})"), "'Bottom' is not in a group.");
    // 'to' words match only in exact case, so "Top" is refused with the list of ways to say where.
    EXPECT_EQ(Refusal("arrange_layer", R"({"layer": "Bottom", "to": "Top"})"),
              "Say where: 'to' (top, bottom, up, down, out_of_group), 'above', 'below' or 'into'.");
}

// Moving repairs no clipping: a mask the move carries out of its run stays clipped to its base, one step
// at a time or to the end of the folder.
TEST_F(LayerChangesTest, MovingABaseOverItsMaskKeepsTheMaskClipped) {
    // With no 'clipped' argument, the layer is clipped to the one below it: Middle to Bottom.
    Step("set_clipping", R"({"layer": "Middle"})", "Clipping Mask");
    EXPECT_EQ(Named("Middle")->MaskSourceId, Named("Bottom")->Id);
    Step("arrange_layer", R"({"layer": "Bottom", "to": "up"})", "Arrange");
    // Moving Bottom up one puts Middle at the bottom, yet Middle's clipping base stays Bottom.
    EXPECT_EQ(Order()[0], "Middle");
    EXPECT_EQ(Named("Middle")->MaskSourceId, Named("Bottom")->Id);
    Step("arrange_layer", R"({"layer": "Bottom", "to": "top"})", "Arrange");
    EXPECT_EQ(Named("Middle")->MaskSourceId, Named("Bottom")->Id);
    Step("arrange_layer", R"({"layer": "Middle", "to": "top"})", "Arrange");
    EXPECT_EQ(Named("Middle")->MaskSourceId, Named("Bottom")->Id);
}

TEST_F(LayerChangesTest, DeleteDuplicateGroupUngroup) {
    // A string names one layer just as an array does. Deleting Folder takes Inner and Levels with
    // it, yet the answer counts only the one named layer.
    EXPECT_EQ(Step("delete_layers", R"({"layers": "Folder"})", "Delete Layer"), "Deleted 1 layer.");
    EXPECT_EQ(Order(), (std::vector<std::string>{"Bottom", "Middle", "Words"}));
    Call("undo", "{}");
    EXPECT_EQ(Step("delete_layers", R"({"layers": ["Bottom", "Middle"]})", "Delete Layer"), "Deleted 2 layers.");
    Call("undo", "{}");
    EXPECT_EQ(Refusal("delete_layers", R"({"layers": []})"), "'layers' is empty.");
    // One unknown name refuses the whole call, so Bottom is not deleted either.
    EXPECT_EQ(Refusal("delete_layers", R"({"layers": ["Bottom", "Ghost"]})"),
              "No layer 'Ghost'. Call get_document to see the layers and their ids.");

    // An empty name gives "Middle copy". The copy sits right above Middle, at index 2, and becomes
    // the active layer.
    const std::string duplicated = Step("duplicate_layer", R"({"layer": "Middle", "name": ""})", "Duplicate Layer");
    EXPECT_EQ(duplicated, "Duplicated 'Middle' as " + Id("Middle copy") + ".");
    EXPECT_EQ(Open().ActiveLayer, Named("Middle copy")->Id);
    EXPECT_EQ(Order()[2], "Middle copy");
    Step("duplicate_layer", R"({"layer": "Inner", "name": "Twin"})", "Duplicate Layer");
    // The copy of a child stays in the same folder.
    EXPECT_EQ(Named("Twin")->ParentId, folder_.Id);
    EXPECT_EQ(Refusal("duplicate_layer", R"({"layer": "Folder"})"),
              "Groups cannot be duplicated here; duplicate their layers.");

    const std::string grouped =
        Step("group_layers", R"({"layers": ["Bottom", "Middle"], "name": "Pair"})", "Group Layers");
    EXPECT_EQ(Summary(grouped), "Grouped into " + Id("Pair") + ".");
    EXPECT_EQ(Open().ActiveLayer, Named("Pair")->Id);
    EXPECT_EQ(Named("Bottom")->ParentId, Named("Pair")->Id);

    EXPECT_EQ(Summary(Step("ungroup", R"({"layer": "Folder"})", "Ungroup")), "Ungrouped 'Folder'.");
    // After ungroup, the folder's children sit at the top level.
    EXPECT_EQ(Named("Inner")->ParentId, std::nullopt);
    EXPECT_EQ(Refusal("ungroup", R"({"layer": "Inner"})"), "'Inner' is not a group.");
}

TEST_F(LayerChangesTest, MergeRasterizeAndClip) {
    // Two pixel layers become one at index 0, and each colour shows where it was on top: red at
    // 20,20 from Bottom alone, green at 60,30 where Middle covered Bottom.
    const std::string merged = Step("merge_layers", R"({"layers": ["Bottom", "Middle"]})", "Merge Layers");
    const ImageLayerPtr one = Document().Layers[0];
    EXPECT_EQ(merged, "Merged into " + one->Id.ToString() + ".");
    EXPECT_EQ(Open().ActiveLayer, one->Id);
    EXPECT_EQ(Rendered(20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Rendered(60, 30), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Refusal("merge_layers", R"({"layers": ["Words"]})"), "Those layers cannot be merged.");  // a folder below
    // Giving no layers at all is refused the same way.
    EXPECT_EQ(Refusal("merge_layers", R"({})"), "Those layers cannot be merged.");

    EXPECT_EQ(Step("rasterize_layer", R"({"layer": "Words"})", "Rasterize"), "'Words' is pixels now.");
    EXPECT_FALSE(Named("Words")->Text);
    // Rasterizing a layer that is already pixels gives the same answer but changes nothing.
    const CanvasDocumentPtr before = Open().Document;
    EXPECT_EQ(*Call("rasterize_layer", R"({"layer": "Words"})").Content[0].Text, "'Words' is pixels now.");
    EXPECT_EQ(Open().Document, before);
    EXPECT_EQ(Open().History->UndoName(), "Rasterize");

    // Unclipping a layer that is not clipped answers without recording a step.
    EXPECT_EQ(*Call("set_clipping", R"({"layer": "Words", "clipped": false})").Content[0].Text,
              "'Words' is not clipped.");
    EXPECT_EQ(Open().History->UndoName(), "Rasterize");  // nothing recorded
    const std::string cannot = "It cannot be clipped: the layer directly below must be a layer, not a group.";
    // The sibling below Words is Folder, and directly below Inner in the list is Folder itself, so
    // both are refused with the same message.
    EXPECT_EQ(Refusal("set_clipping", R"({"layer": "Words"})"), cannot);
    EXPECT_EQ(Refusal("set_clipping", R"({"layer": "Inner", "clipped": true})"), cannot);
    // Levels is clipped to Inner, the layer below it in the folder, which shows an adjustment
    // layer can be clipped.
    EXPECT_EQ(Step("set_clipping", R"({"layer": "Levels"})", "Clipping Mask"), "'Levels' is clipped to 'Inner'.");
    EXPECT_EQ(Step("set_clipping", R"({"layer": "Levels", "clipped": false})", "Clipping Mask"),
              "'Levels' is not clipped.");
}

}  // namespace
}  // namespace ormolite
