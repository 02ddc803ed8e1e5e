/*
 * Tests the assistant's view of a document. Prepare turns JSON arguments into a Plan with a
 * region, a scale, an image size, a label and a trimmed document, and Summary describes that plan.
 * Backdrop composites the picture over a chosen background. The render and export_image tools are
 * checked through McpTools, and libpng decodes their PNGs. A fake JPEG encoder records the quality
 * and background it is asked for. The last two tests lower the effect cache bound and count effect
 * builds to show that pictures stay cached across calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/automation/AssistantRendering.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/McpTools.h"
#include "core/edit/DocumentCommands.h"
#include "core/project/JsonReader.h"
#include "core/render/EffectRendering.h"
#include "tests/TestSupport.h"
#include "tests/LibpngReference.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::Quoted;
using testing::RefusalOf;
using testing::Utf8;
using testing::SetPixel;

// libpng, independent of the editor's own codec, reads the answers.
using testing::Decoded;
using testing::LibpngDecode;

// Reads the whole file as raw bytes so tests can compare exported files byte for byte.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ImageLayer Layer(std::string name, PixelBufferPtr image, int32_t width, int32_t height) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Image = std::move(image);
    // The layer sits at the origin and is stretched to the given width and height, so a buffer of
    // that size draws one to one.
    layer.Transform = LayerTransform{{0, 0}, {double(width), double(height)}};
    return layer;
}

// Services whose JPEG encoder answers a fixed number of bytes and remembers the quality it was asked for.
class JpegServices : public BasicEditorServices {
public:
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer&, double quality, double red, double green,
                                                   double blue) const override {
        // The encoder is const, so the recorders are mutable. Backgrounds keep only the sum of the
        // three channels, which is 3.0 for white.
        qualities.push_back(quality);
        backgrounds.push_back(red + green + blue);
        // No real encoding happens: `size` filler bytes let tests check the file size and the
        // kilobyte count.
        return std::vector<uint8_t>(size, 0xAB);
    }
    size_t size = 1500;
    mutable std::vector<double> qualities;
    mutable std::vector<double> backgrounds;
};

class AssistantRenderingTest : public ::testing::Test {
protected:
    AssistantRenderingTest() {
        folder_ = fs::temp_directory_path() /
                  ("ormolite-render-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~AssistantRenderingTest() override { fs::remove_all(folder_); }

    // Wraps each layer as a shared const layer and opens the document in the session. Documents
    // get ids doc1, doc2 and so on in the order they are added.
    EditorSession::OpenPtr Add(std::vector<ImageLayer> layers, int32_t width, int32_t height) {
        CanvasDocument document;
        document.Width = width;
        document.Height = height;
        std::vector<ImageLayerPtr> list;
        for (ImageLayer& layer : layers) list.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
        document.Layers = EquatableList<ImageLayerPtr>(std::move(list));
        return session_.Add(std::make_shared<const CanvasDocument>(std::move(document)), "Doc", std::nullopt);
    }
    // An empty document of that size (one layer without pixels): enough for everything before pixels.
    EditorSession::OpenPtr Blank(int32_t width, int32_t height) {
        return session_.Add(DocumentCommands::New(width, height, 72, std::nullopt), "Blank", std::nullopt);
    }
    AssistantRendering::Plan Prepare(const EditorSession::Open& open, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        // Calls planning directly, without the tool layer, so tests can inspect the Plan.
        return AssistantRendering::Prepare(open, ToolArguments(&value));
    }
    std::string Refusal(const EditorSession::Open& open, const std::string& arguments) {
        try {
            Prepare(open, arguments);
        } catch (const ToolException& error) {
            return error.Message();
        }
        // A marker string instead of a throw, so a missing refusal shows up as a plain mismatch.
        return "(no refusal)";
    }
    ToolResult Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        // Goes through McpTools by tool name, as a client would.
        return tools_.Call(name, ToolArguments(&value));
    }
    std::string CallRefusal(const std::string& name, const std::string& arguments) {
        return RefusalOf([&] { Call(name, arguments); });
    }

    // Members are built in declaration order, so services_ exists before session_ uses it and
    // session_ before tools_. live_ is built first and destroyed last.
    LiveBufferCheck live_;
    JpegServices services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
    fs::path folder_;
};

TEST_F(AssistantRenderingTest, SizeRulesAndSummaries) {
    EditorSession::OpenPtr wide = Blank(2000, 1000);
    struct Case {
        const char* arguments;
        int width, height;
        double scale;
        const char* summary;  // checked when given
    };
    // Traces on 2000×1000: with no arguments the longer side is 1024, so the scale is 0.512.
    // max_size 5 still gives 16×8. A zoom of 16 on 1000×10 would be 16000 wide and stops at 4096
    // (4.096 × 10 = 40.96 rounds to 41). "0.3333" as a string gives 666.6 → 667 and 333.3 → 333.
    // Regions are floored and clipped to the canvas.
    const Case cases[] = {
        {"{}", 1024, 512, 0.512,
         "doc1, canvas region 0,0 2000\u00D71000, shown at 51% as 1024\u00D7512; image pixel (px, py) is canvas "
         "(0 + px/0.512, 0 + py/0.512)."},
        {R"({"max_size":5})", 16, 8, 0.008, nullptr},
        {R"({"max_size":100000})", 2000, 1000, 1, "doc1, canvas region 0,0 2000\u00D71000."},
        {R"({"zoom":4,"region":{"x":10,"y":20,"width":10,"height":10}})", 40, 40, 4,
         "doc1, canvas region 10,20 10\u00D710, shown at 400% as 40\u00D740; image pixel (px, py) is canvas "
         "(10 + px/4, 20 + py/4)."},
        {R"({"zoom":16,"region":{"x":0,"y":0,"width":1000,"height":10}})", 4096, 41, 4.096, nullptr},
        {R"({"zoom":0.01})", 100, 50, 0.05, nullptr},
        {R"({"zoom":"0.3333"})", 667, 333, 0.3333, nullptr},
        {R"({"region":{"x":10.5,"y":0,"width":10,"height":5}})", 10, 5, 1, "doc1, canvas region 10,0 10\u00D75."},
        {R"({"region":{"x":1990,"y":-5,"width":50,"height":10}})", 10, 5, 1, "doc1, canvas region 1990,0 10\u00D75."},
        {R"({"region":{"x":-1e300,"y":-1e300,"width":1e308,"height":1e308}})", 1024, 512, 0.512, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        AssistantRendering::Plan plan = Prepare(*wide, c.arguments);
        EXPECT_EQ(plan.ImageWidth, c.width);
        EXPECT_EQ(plan.ImageHeight, c.height);
        EXPECT_DOUBLE_EQ(plan.Scale, c.scale);
        if (c.summary) {
            // At scale 1 the summary leaves out the "shown at" part and the coordinate mapping.
            EXPECT_EQ(AssistantRendering::Summary(plan), c.summary);
        }
    }
    EXPECT_EQ(AssistantRendering::Summary(Prepare(*Blank(800, 600), "{}")), "doc2, canvas region 0,0 800\u00D7600.");
    EXPECT_EQ(Prepare(*wide, R"({"max_size":100000})").Region, (PixelRect{0, 0, 2000, 1000}));
    EditorSession::OpenPtr huge = Blank(30000, 3000);
    // max_size cannot lift the longer side past 4096, and neither can a zoom.
    EXPECT_EQ(Prepare(*huge, R"({"max_size":100000})").ImageWidth, 4096);
    EXPECT_EQ(Prepare(*huge, R"({"zoom":16})").ImageWidth, 4096);

    struct Refused {
        const char* arguments;
        const char* message;
    };
    // A region that begins at x 2000 touches no canvas pixel and is refused. A negative width is
    // refused the same way. A missing key is named by itself.
    const Refused refused[] = {
        {R"({"zoom":0})", "'zoom' must be above 0."},
        {R"({"zoom":-2})", "'zoom' must be above 0."},
        {R"({"region":{"x":2000,"y":0,"width":10,"height":10}})", "'region' is outside the canvas."},
        {R"({"region":{"x":5,"y":5,"width":-3,"height":10}})", "'region' is outside the canvas."},
        {R"({"region":{"x":5,"y":5,"width":10}})", "'height' is required."},
        {R"({"region":{"y":5,"width":10,"height":3}})", "'x' is required."},
        {R"({"layer":"nope"})", "No layer 'nope'. Call get_document to see the layers and their ids."},
        {R"({"hide":["nope"]})", "No layer 'nope'. Call get_document to see the layers and their ids."},
    };
    for (const Refused& r : refused) EXPECT_EQ(Refusal(*wide, r.arguments), r.message) << r.arguments;
}

TEST_F(AssistantRenderingTest, LayerChoiceAndHiding) {
    ImageLayer folder = Layer("Folder", nullptr, 4, 4);
    folder.IsGroup = true;
    folder.IsVisible = false;
    ImageLayer base = Layer("Base", nullptr, 4, 4);
    base.ParentId = folder.Id;
    ImageLayer clipped = Layer("Clipped", nullptr, 4, 4);
    clipped.ParentId = folder.Id;
    clipped.MaskSourceId = base.Id;
    clipped.IsVisible = false;
    ImageLayer top = Layer("Top", nullptr, 4, 4);
    // Document order puts the folder after its members, so the clipped layer is at index 1.
    EditorSession::OpenPtr open = Add({base, clipped, folder, top}, 4, 4);

    // A layer inside a hidden folder shows alone, visible, at the top level, without its absent base.
    AssistantRendering::Plan one = Prepare(*open, R"({"layer":"clipped"})");
    ASSERT_EQ(one.Document->Layers.Count(), 1);
    const ImageLayer& shown = *one.Document->Layers[0];
    EXPECT_TRUE(shown.IsVisible);
    EXPECT_FALSE(shown.ParentId);
    EXPECT_FALSE(shown.MaskSourceId);
    // The lower-case name still finds "Clipped", and the label repeats the name as it was asked
    // for.
    EXPECT_EQ(one.Label, "Layer 'clipped'");
    EXPECT_EQ(*open->Document->Layers[1], clipped);  // the open document is untouched

    // A folder shows with its members as they are, in document order; the chosen folder itself is made visible.
    AssistantRendering::Plan group = Prepare(*open, R"({"layer":"Folder"})");
    ASSERT_EQ(group.Document->Layers.Count(), 3);
    EXPECT_EQ(*group.Document->Layers[0], base);
    EXPECT_EQ(*group.Document->Layers[1], clipped);
    // Only the chosen folder is made visible; its hidden member stays as it was.
    EXPECT_EQ(*group.Document->Layers[2], folder.WithIsVisible(true));

    // Chosen together, the clipping and the folder stay.
    AssistantRendering::Plan three = Prepare(*open, R"({"layer":"Top","layers":["Base","Clipped"]})");
    EXPECT_EQ(three.Label, "Layers 'Top', 'Base', 'Clipped'");
    ASSERT_EQ(three.Document->Layers.Count(), 3);
    EXPECT_FALSE(three.Document->Layers[0]->ParentId);  // the folder is not shown
    EXPECT_EQ(three.Document->Layers[1]->MaskSourceId, base.Id);

    // Hiding comes after the choice: chosen and hidden does not show. Hide alone keeps every layer.
    AssistantRendering::Plan hidden = Prepare(*open, R"({"layer":"Top","hide":["Top"]})");
    ASSERT_EQ(hidden.Document->Layers.Count(), 1);
    EXPECT_FALSE(hidden.Document->Layers[0]->IsVisible);
    AssistantRendering::Plan hideOnly = Prepare(*open, R"({"hide":["Base"]})");
    EXPECT_EQ(hideOnly.Document->Layers.Count(), 4);
    EXPECT_FALSE(hideOnly.Document->Layers[0]->IsVisible);
    // The pointers are compared, not the layers, so unhidden layers are the same objects as in the
    // open document.
    EXPECT_EQ(hideOnly.Document->Layers[3], open->Document->Layers[3]);  // others shared, not copied
    // With no layer chosen, the label is the document id.
    EXPECT_EQ(hideOnly.Label, "doc1");
}

TEST(AssistantRenderingPixels, Backdrop) {
    LiveBufferCheck live;
    // Premultiplied half-transparent red, and fully transparent, over each backdrop.
    struct Case {
        const char* background;
        Rgba half;      // at (0, 0)
        Rgba clear;     // at (8, 0): a dark checker square
    };
    // Over white, half-transparent red (100, 0, 0, 128) gives 100 + 255 × (255 − 128) / 255 = 227
    // red and 127 for green and blue. Over black the alpha becomes 255 and the colour is
    // unchanged. Transparent leaves the pixel alone.
    const Case cases[] = {
        {"transparent", {100, 0, 0, 128}, {0, 0, 0, 0}},
        {"white", {227, 127, 127, 255}, {255, 255, 255, 255}},
        {"black", {100, 0, 0, 255}, {0, 0, 0, 255}},
        {"checker", {227, 127, 127, 255}, {214, 214, 214, 255}},
        {"grey", {227, 127, 127, 255}, {214, 214, 214, 255}},
    };
    for (const Case& c : cases) {
        // At 17 pixels the image reaches column and row 16, the start of a third checker square.
        PixelBufferRef image = PixelBuffer::Allocate(17, 17);
        SetPixel(*image, 0, 0, 100, 0, 0, 128);
        AssistantRendering::Backdrop(*image, c.background);
        EXPECT_EQ(GetPixel(*image, 0, 0), c.half) << c.background;
        EXPECT_EQ(GetPixel(*image, 8, 0), c.clear) << c.background;
        // Squares are 8 pixels: a square is white when x/8 + y/8 is even. So (8,8) and (16,3) are
        // white, and (7,9), with 0 + 1, is dark.
        if (std::string(c.background) == "checker") {
            EXPECT_EQ(GetPixel(*image, 8, 8), Rgba::White());
            EXPECT_EQ(GetPixel(*image, 16, 3), Rgba::White());
            EXPECT_EQ(GetPixel(*image, 7, 9), (Rgba{214, 214, 214, 255}));
        }
    }
}

TEST_F(AssistantRenderingTest, RenderAnswersASummaryAndAPngThatLibpngReads) {
    PixelBufferPtr pixels = Filled(20, 10, 0, 0, 0, 0).Detach();
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) SetPixel(*pixels, x, y, 0, 0, 200, 255);  // left half opaque blue
    SetPixel(*pixels, 12, 3, 100, 50, 0, 128);
    EditorSession::OpenPtr open = Add({Layer("Paint", pixels, 20, 10)}, 20, 10);

    // A picture at full size gives a summary without any scaling part.
    ToolResult result = Call("render", R"({"background":"black"})");
    ASSERT_EQ(result.Content.size(), 2u);
    EXPECT_EQ(*result.Content[0].Text, "doc1, canvas region 0,0 20\u00D710.");
    EXPECT_EQ(result.Content[1].Type, "image");
    EXPECT_EQ(result.Content[1].MimeType, "image/png");
    Decoded picture = LibpngDecode(*result.Content[1].Data);
    ASSERT_EQ(picture.width, 20);
    ASSERT_EQ(picture.height, 10);
    EXPECT_EQ(picture.At(3, 3), (Rgba{0, 0, 200, 255}));
    // The half-transparent pixel keeps its premultiplied channels and becomes opaque over black.
    EXPECT_EQ(picture.At(12, 3), (Rgba{100, 50, 0, 255}));  // premultiplied colour over black
    EXPECT_EQ(picture.At(19, 9), (Rgba{0, 0, 0, 255}));

    // Zoomed on a region: each canvas pixel is a 4 x 4 block; transparency kept when asked.
    result = Call("render", R"({"zoom":4,"region":{"x":8,"y":2,"width":5,"height":2},"background":"transparent"})");
    EXPECT_EQ(*result.Content[0].Text,
              "doc1, canvas region 8,2 5\u00D72, shown at 400% as 20\u00D78; image pixel (px, py) is canvas (8 + px/4, 2 + py/4).");
    Decoded zoomed = LibpngDecode(*result.Content[1].Data);
    ASSERT_EQ(zoomed.width, 20);
    ASSERT_EQ(zoomed.height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) {
            // Integer division by 4 maps each zoomed pixel back to its canvas pixel, as the
            // summary's formula says.
            const int cx = 8 + x / 4, cy = 2 + y / 4;
            // The PNG holds straight alpha: premultiplied 100 and 50 at alpha 128 become 100 × 255
            // / 128 = 199.2 → 199 and 50 × 255 / 128 = 99.6 → 100.
            Rgba expected = cx < 10 ? Rgba{0, 0, 200, 255} : (cx == 12 && cy == 3) ? Rgba{199, 100, 0, 128} : Rgba{0, 0, 0, 0};
            EXPECT_EQ(zoomed.At(x, y), expected) << x << "," << y;
        }
    // Neither render records a history step.
    EXPECT_FALSE(open->History->CanUndo());  // looking changes nothing
}

TEST_F(AssistantRenderingTest, ExportWritesAtomicallyAndRefusesBeforeMakingFolders) {
    EditorSession::OpenPtr open = Add({Layer("Paint", Filled(6, 4, 0, 120, 0, 255).Detach(), 6, 4)}, 6, 4);
    const fs::path nested = folder_ / "out" / "deeper";
    EXPECT_EQ(CallRefusal("export_image", "{\"path\":" + Quoted(nested / "a.gif") + "}"),
              "export_image writes .png, .jpg or .jpeg.");
    EXPECT_EQ(CallRefusal("export_image", "{}"), "'path' is required.");
    // Both refusals come before any folder is made.
    EXPECT_FALSE(fs::exists(folder_ / "out"));

    // The upper-case extension is still accepted as PNG, and the missing nested folders are
    // created.
    const fs::path png = nested / "picture.PNG";
    ToolResult result = Call("export_image", "{\"path\":" + Quoted(png) + "}");
    const std::vector<uint8_t> bytes = ReadBytes(png);
    // Kilobytes use integer division by 1024.
    EXPECT_EQ(*result.Content[0].Text, "Exported 6\u00D74 to " + Utf8(png) + " (" + std::to_string(bytes.size() / 1024) + " KB).");
    Decoded decoded = LibpngDecode(bytes);
    EXPECT_EQ(decoded.width, 6);
    EXPECT_EQ(decoded.At(5, 3), (Rgba{0, 120, 0, 255}));
    EXPECT_FALSE(fs::exists(nested / "picture.PNG.partial"));

    // What stands beside the target is not the writer's: a file named like a fixed sibling stays as it
    // was, and the picture replaces the old file whole.
    const fs::path kept = folder_ / "kept.png";
    std::ofstream(kept, std::ios::binary) << "precious";
    std::ofstream(folder_ / "kept.png.partial", std::ios::binary) << "not ours";
    EXPECT_FALSE(Call("export_image", "{\"path\":" + Quoted(kept) + "}").IsError);
    EXPECT_EQ(ReadBytes(kept), bytes);
    EXPECT_EQ(ReadBytes(folder_ / "kept.png.partial"), std::vector<uint8_t>({'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));

    // A write that cannot finish leaves what was there as it was, no temporary file behind, and says why.
    const fs::path directory = folder_ / "taken.png";
    fs::create_directories(directory / "inside");
    // A directory at the target raises IoError rather than a refusal. The message carries the
    // system's reason in brackets.
    EXPECT_EQ(testing::ExpectThrow<IoError>([&] { Call("export_image", "{\"path\":" + Quoted(directory) + "}"); }).Message(),
              "The file '" + Utf8(directory) + "' could not be replaced (Is a directory).");
    EXPECT_TRUE(fs::is_directory(directory / "inside"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    // Only the files made by the test are there, so the failed write left no temporary file.
    EXPECT_EQ(names, (std::vector<std::string>{"kept.png", "kept.png.partial", "out", "taken.png"}));
}

TEST_F(AssistantRenderingTest, JpegQualityAndKilobytes) {
    Add({Layer("Paint", Filled(2, 2, 0, 0, 0, 255).Detach(), 2, 2)}, 2, 2);
    struct Case {
        const char* quality;  // JSON, or null for none
        size_t bytes;
        double expected;
        const char* kilobytes;
    };
    // Quality is a percentage turned into a fraction and clamped: 150 gives 1.0, −5 gives 0.0,
    // null gives 0.9 and 55 gives 0.55. Kilobytes are bytes / 1024 rounded down: 1500 → 1, 1023 →
    // 0, 2048 → 2.
    const Case cases[] = {{"150", 1500, 1.0, "1"}, {"-5", 1023, 0.0, "0"}, {"null", 2048, 0.9, "2"}, {"55", 0, 0.55, "0"}};
    for (const Case& c : cases) {
        services_.size = c.bytes;
        services_.qualities.clear();
        const fs::path path = folder_ / "photo.jpeg";
        ToolResult result = Call("export_image", "{\"path\":" + Quoted(path) + ",\"quality\":" + c.quality + "}");
        EXPECT_EQ(*result.Content[0].Text, "Exported 2\u00D72 to " + Utf8(path) + " (" + c.kilobytes + " KB).");
        ASSERT_EQ(services_.qualities.size(), 1u);
        EXPECT_DOUBLE_EQ(services_.qualities[0], c.expected);
        EXPECT_EQ(services_.backgrounds.back(), 3.0);  // over white
        // The file holds exactly the encoder's bytes, with nothing added.
        EXPECT_EQ(ReadBytes(path).size(), c.bytes);
    }

    // The core's own services have no JPEG encoder: refused, and nothing made.
    BasicEditorServices bare;
    EditorSession session(bare, true);
    McpTools tools(session);
    session.Add(DocumentCommands::New(2, 2, 72, std::nullopt), "x", std::nullopt);
    JsonValue arguments = JsonValue::Parse("{\"path\":" + Quoted(folder_ / "new" / "a.jpg") + "}");
    try {
        tools.Call("export_image", ToolArguments(&arguments));
        ADD_FAILURE() << "no refusal";
    } catch (const ToolException& error) {
        EXPECT_EQ(error.Message(), "JPEG is not available here; export a .png.");
    }
    // The JPEG refusal comes before the folder is created.
    EXPECT_FALSE(fs::exists(folder_ / "new"));
}

// Past the effect cache's bound, the tools build a document's effects once: the next render, export, or
// render after a move finds them (a frame of the document's holds what its last picture drew).
TEST_F(AssistantRenderingTest, RendersAndExportsAgainBuildNoEffects) {
    const LayerEffects effects = LayerEffects{}
                                     .WithShadow(ShadowEffect{}.WithSize(3))
                                     .WithGlow(GlowEffect{}.WithSize(2))
                                     .WithStroke(StrokeEffect{}.WithSize(1));
    std::vector<ImageLayer> layers;
    for (int i = 0; i < 3; ++i)
        layers.push_back(Layer("L" + std::to_string(i), Filled(10, 8, 0, 90, 200, 255).Detach(), 10, 8).WithEffects(effects));
    Add(std::move(layers), 40, 30);
    struct Bound {
        // The bound is set to 1 and the old one is kept; the destructor puts it back even when an
        // expectation fails, so later tests see the usual bound.
        int64_t previous = EffectRendering::SetCacheBound(1);  // every entry is past it
        ~Bound() { EffectRendering::SetCacheBound(previous); }
    } bound;
    const std::string png = Quoted(folder_ / "picture.png");
    // Measures the effect builds made by one tool call alone.
    auto built = [&](const std::string& name, const std::string& arguments) {
        const int64_t before = EffectRendering::BuildCount();
        EXPECT_FALSE(Call(name, arguments).IsError) << name;
        return EffectRendering::BuildCount() - before;
    };
    // Each of the three layers with effects builds once on the first render.
    EXPECT_EQ(built("render", "{}"), 3);
    EXPECT_EQ(built("render", R"({"max_size": 16})"), 0);
    EXPECT_EQ(built("export_image", "{\"path\":" + png + "}"), 0);
    EXPECT_EQ(built("export_image", "{\"path\":" + png + "}"), 0);
    // Moving a layer builds nothing, so the cached effect pictures do not depend on where the
    // layer sits.
    EXPECT_EQ(built("update_layer", R"({"layer": "L1", "x": 17})"), 0);
    EXPECT_EQ(built("render", R"({"region": {"x": 0, "y": 0, "width": 20, "height": 20}})"), 0);
}

// Past the effect cache's bound, what each layer last drew stays for the document whatever the calls in
// between drew: a render of one layer, a render hiding one, a layer hidden and shown, other zooms, a
// layer scaled and scaled back by undo and redo. An edited layer alone builds again and its old pictures
// go; so do a deleted layer's.
TEST_F(AssistantRenderingTest, RendersOfSomeLayersKeepTheRestForTheNextRender) {
    const LayerEffects effects = LayerEffects{}
                                     .WithShadow(ShadowEffect{}.WithSize(3))
                                     .WithGlow(GlowEffect{}.WithSize(2))
                                     .WithStroke(StrokeEffect{}.WithSize(1));
    std::vector<ImageLayer> layers;
    for (int i = 0; i < 3; ++i)
        layers.push_back(Layer("L" + std::to_string(i), Filled(10, 8, 0, 90, 200, 255).Detach(), 10, 8).WithEffects(effects));
    Add(std::move(layers), 40, 30);
    struct Bound {
        int64_t previous = EffectRendering::SetCacheBound(1);  // every entry is past it
        ~Bound() { EffectRendering::SetCacheBound(previous); }
    } bound;
    auto built = [&](const std::string& name, const std::string& arguments) {
        const int64_t before = EffectRendering::BuildCount();
        EXPECT_FALSE(Call(name, arguments).IsError) << name << " " << arguments;
        return EffectRendering::BuildCount() - before;
    };
    const struct {
        const char* Name;
        const char* Arguments;
        int64_t Built;
    } calls[] = {
        {"render", "{}", 3},
        {"render", R"({"layer": "L1"})", 0},
        {"render", "{}", 0},
        {"render", R"({"hide": ["L0"]})", 0},
        {"render", "{}", 0},
        {"update_layer", R"({"layer": "L0", "visible": false})", 0},
        {"render", "{}", 0},
        {"update_layer", R"({"layer": "L0", "visible": true})", 0},
        {"render", "{}", 0},
        {"render", R"({"zoom": 4})", 0},
        {"render", R"({"zoom": 0.5})", 0},
        {"render", R"({"zoom": 4})", 0},
        {"update_layer", R"({"layer": "L2", "scale": 2})", 0},
        {"render", "{}", 1},
        {"undo", "{}", 0},
        {"render", "{}", 0},
        {"redo", "{}", 0},
        {"render", "{}", 0},
        {"undo", "{}", 0},
        {"render", R"({"layers": ["L1", "L2"]})", 0},
        {"render", "{}", 0},
    };
    // Scaling L2 builds only L2. Undo and redo then find both of its sizes cached, so later
    // renders build nothing.
    for (const auto& call : calls) EXPECT_EQ(built(call.Name, call.Arguments), call.Built) << call.Name << " " << call.Arguments;

    // L2 is kept at two sizes. Edited, it alone builds, and its pictures at both sizes go.
    const int32_t kept = EffectRendering::CacheCount();
    EXPECT_EQ(built("set_effects", R"({"layer": "L2", "stroke": {"size": 2}})"), 0);
    EXPECT_EQ(built("render", "{}"), 1);
    // Both old pictures of L2 go and one new one comes, so the count drops by one.
    EXPECT_EQ(EffectRendering::CacheCount(), kept - 1);
    EXPECT_EQ(built("render", "{}"), 0);
    // A deleted layer's pictures go.
    EXPECT_EQ(built("delete_layers", R"({"layers": ["L0"]})"), 0);
    EXPECT_EQ(built("render", "{}"), 0);
    // Deleting L0 removes its picture: one fewer again, two below the kept count.
    EXPECT_EQ(EffectRendering::CacheCount(), kept - 2);
}

}  // namespace
}  // namespace ormolite
