/*
 * Checks the Linux editor services from outside: the font families they list and the list_fonts
 * tool over them, their fixed answers (no background removal, no image generator, a JPEG for any
 * pixels), opening the fixture images and exporting JPEG through the MCP tools, and the window's
 * JPEG export flow. The last test drives DocumentFlows through a real Chrome with fake views, a
 * recording painter and a fake dialog that hands out save paths in turn. Every exported file is
 * read back by stb_image rather than by the platform's own decoder.
 */
#include "shell/platform/linux/LinuxEditorServices.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/base/Ascii.h"
#include "core/project/AtomicFile.h"
#include "core/project/JsonReader.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/linux/FreeTypeGlyphSource.h"
#include "shell/platform/linux/ImageDecoding.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/JpegSheet.h"
#include "shell/program/DocumentFlows.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::shell {
namespace {

// Linear search; true when the name appears anywhere in the list.
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The fonts setup installs (fonts-dejavu-core, fonts-nanum) reach the tools by their English names.
TEST(LinuxEditorServicesTest, ListsTheInstalledFamilies) {
    LinuxEditorServices services;
    std::vector<std::string> families = services.FontFamilies();
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "NanumGothic", "NanumMyeongjo"})
        EXPECT_TRUE(Has(families, family)) << family;
    EXPECT_FALSE(Has(families, "\xEB\x82\x98\xEB\x88\x94\xEA\xB3\xA0\xEB\x94\x95"));  // 나눔고딕: English names only
    // In the order people read a font menu: letter case aside ("tahoma" among the T's, not after "Z").
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return AsciiLowered(a) < AsciiLowered(b);
    }));
    // The services must hand out the process-wide FreeType source itself, checked by address, not
    // a separate instance.
    EXPECT_EQ(services.Glyphs().get(), &FreeTypeGlyphSource::Shared());

    EditorSession session(services, true);
    McpTools tools(session);
    // The mixed-case query must still find both Nanum Gothic families, so the tool's matching
    // ignores letter case, and the answer joins the matches with newlines in the listed order.
    JsonValue arguments = JsonValue::Parse(R"({"query":"NANUMgothic"})");
    ToolResult result = tools.Call("list_fonts", ToolArguments(&arguments));
    EXPECT_FALSE(result.IsError);
    EXPECT_EQ(*result.Content.at(0).Text, "NanumGothic\nNanumGothicCoding");
}

TEST(LinuxEditorServicesTest, AnswersAsTheWindowServicesDo) {
    LinuxEditorServices services;
    EXPECT_EQ(services.BackgroundRemovalReason(), "not installed");
    EXPECT_EQ(services.ImageGenerator(), nullptr);
    testing::LiveBufferCheck live;
    // A fully transparent 3x2 buffer: EncodeJpeg returns an optional, and it must hold bytes even
    // when every pixel is transparent.
    PixelBufferRef pixels = testing::Filled(3, 2, 0, 0, 0, 0);
    EXPECT_TRUE(services.EncodeJpeg(*pixels, 0.9, 1, 1, 1));  // never none
}

// open_document and export_image over the Linux services: every format that the fixtures hold opens as a
// one-layer document of its size, and ".jpg"/".jpeg" exports are JPEG files that stb_image reads back.
TEST(LinuxEditorServicesTest, ToolsOpenTheImageFormatsAndExportJpeg) {
    namespace fs = std::filesystem;
    testing::LiveBufferCheck live;
    const fs::path images = fs::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/linux/images";
    const fs::path folder = fs::temp_directory_path() / "ormolite-linux-services-tools";
    // Clearing the folder first keeps files left by an earlier run from affecting the export
    // checks.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The inner scope ends the session and the services before the folder is removed at the
        // end.
        LinuxEditorServices services;
        EditorSession session(services, true);
        McpTools tools(session);
        // The parsed arguments live only for this call; ToolArguments points at them, so the
        // result is returned before they go.
        auto call = [&](const std::string& name, const std::string& json) {
            JsonValue arguments = JsonValue::Parse(json);
            return tools.Call(name, ToolArguments(&arguments));
        };
        // Every fixture is 64x42 pixels; the HEIC file is skipped when the build cannot read HEIF,
        // as in the decoding tests.
        for (const char* file : {"baseline.jpg", "rgb-lzw.tif", "rgb24.bmp", "anim.gif", "lossy.webp", "photo.heic"}) {
            SCOPED_TRACE(file);
            if (std::string(file).ends_with(".heic") && !ImageDecoding::ReadsHeif()) continue;
            ToolResult opened = call("open_document", "{\"path\":" + ormolite::testing::Quoted(images / file) + "}");
            ASSERT_FALSE(opened.IsError);
            const std::string& answer = *opened.Content.at(0).Text;
            // The size is found by substring in the answer text, so these checks depend on its
            // spacing and the comma that follows each value.
            EXPECT_NE(answer.find("\"width\": 64,"), std::string::npos) << answer;
            EXPECT_NE(answer.find("\"height\": 42,"), std::string::npos) << answer;
        }
        for (const char* name : {"out.jpg", "out.jpeg"}) {
            const fs::path target = folder / name;
            // Both extensions must give a JPEG: stb_image, asked for three channels, must read the
            // file and find the fixture's size.
            ToolResult exported = call("export_image", "{\"path\":" + ormolite::testing::Quoted(target) + ",\"quality\":95}");
            ASSERT_FALSE(exported.IsError) << *exported.Content.at(0).Text;
            std::ifstream in(target, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            int width = 0, height = 0, channels = 0;
            stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 3);
            ASSERT_NE(pixels, nullptr) << name;
            EXPECT_EQ(width, 64);
            EXPECT_EQ(height, 42);
            stbi_image_free(pixels);
        }
        // Disposed explicitly while the services it was built on still exist.
        session.Dispose();
    }
    fs::remove_all(folder);
}


// The window's JPEG export with the platform's encoder: the background chosen in the sheet's colour sheet
// is what the file holds where the document is transparent, and a save that fails keeps the sheet open
// with its quality and background for another try. The file is read back by stb_image.
class JpegExportFlowTest : public testing::CanvasFixture {};

TEST_F(JpegExportFlowTest, TheChosenBackgroundFillsTheTransparentPixelsAndAFailedSaveKeepsTheSheet) {
    namespace fs = std::filesystem;
    testing::LanguageScope english(Language::English);
    // A fresh folder per run, so runs in parallel do not share files.
    const fs::path folder = fs::temp_directory_path() / ("ormolite-jpeg-flow-" + Guid::NewGuid().ToString());
    fs::create_directories(folder);
    // A plain file named like a folder: a save path beneath it cannot be created, which makes the
    // first save fail.
    std::ofstream(folder / "blocker") << "a file, not a folder";
    // Left half opaque red, right half transparent.
    PixelBufferRef half = ormolite::testing::Filled(32, 16, 0, 0, 0, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ormolite::testing::SetPixel(*half, x, y, 220, 20, 20, 255);
    ImageLayer layer;
    layer.Name = "Half";
    // The layer covers the whole 32x16 document from the origin, so each layer pixel is one
    // document pixel.
    layer.Transform = LayerTransform{Point{0, 0}, Size{32, 16}};
    layer.Image = half.Detach();
    OpenDocument(32, 16, {std::make_shared<const ImageLayer>(std::move(layer))});

    // One object serves as both the dialogs and the messages; saves are handed out front first, an
    // empty queue answers as a cancelled save, every message is recorded in told, and any question
    // is cancelled.
    struct Dialogs final : ICanvasDialogs, ICanvasMessages {
        std::deque<std::string> saves;
        std::vector<std::string> told;
        std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>&, bool) override {
            return {};
        }
        std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>&,
                                                    const std::string&, const std::string&,
                                                    const std::string&) override {
            if (saves.empty()) return std::nullopt;
            std::string path = saves.front();
            saves.pop_front();
            return path;
        }
        void Inform(const std::string&, const std::string& text, MessageIcon) override { told.push_back(text); }
        MessageAnswer Ask(const std::string&, const std::string&) override { return MessageAnswer::Cancel; }
    } dialogs;
    LinuxEditorServices services;
    DocumentFlows flows(*View, services, dialogs, dialogs);
    testing::FakeView chromeView;
    testing::FakeHost host;
    testing::FixedMeasure measure;
    testing::RecordingPainter painter{{1280, 800}};
    Chrome chrome{chromeView, host, measure, [] {}, [](int32_t) { return true; }};
    flows.SetChrome(&chrome);

    // Opens the JPEG sheet, optionally picks a background through its colour sheet, then accepts
    // twice: the first save must fail, be told once and leave the sheet as it was; the second must
    // succeed, close the sheet and tell nothing.
    const auto exportWith = [&](const std::optional<ColourSheet::Rgb>& background, const fs::path& file) {
        flows.ExportJpeg();
        ASSERT_EQ(chrome.OpenSheets().size(), 1u);
        auto jpeg = std::dynamic_pointer_cast<JpegSheet>(chrome.OpenSheets()[0]);
        ASSERT_NE(jpeg, nullptr);
        jpeg->Quality = 0.95;
        // Cleared so that TextCall finds only the calls of this draw, whose positions the swatch
        // click below relies on.
        painter.Clear();
        chrome.Draw(painter, 1280, 800, 1);
        if (background) {
            const testing::PaintCall* label = painter.TextCall("Background for transparency");
            ASSERT_NE(label, nullptr);
            // The swatch is taken to lie 20 pixels left of the label's area, 5 below its top.
            const Point swatch{label->area.X - 20, label->area.Y + 5};
            chrome.PointerDown(swatch, false);
            chrome.PointerUp(swatch);
            ASSERT_EQ(chrome.OpenSheets().size(), 2u);
            auto colour = std::dynamic_pointer_cast<ColourSheet>(chrome.OpenSheets()[1]);
            ASSERT_NE(colour, nullptr);
            colour->SetRgb((*background)[0], (*background)[1], (*background)[2]);
            // Accepting the colour sheet closes it and must carry the colour into the JPEG sheet's
            // Matte, checked after the failed save.
            chrome.Accept(*colour);
        }
        // The first save goes below a plain file, where no folder can be made.
        dialogs.saves = {PathText(folder / "blocker" / "out.jpg"), PathText(file)};
        chrome.Accept(*jpeg);
        ASSERT_EQ(dialogs.told.size(), 1u) << "the failure is told";
        dialogs.told.clear();
        ASSERT_EQ(chrome.OpenSheets().size(), 1u);
        EXPECT_EQ(chrome.OpenSheets()[0], jpeg) << "a failed save keeps the sheet";
        EXPECT_FALSE(jpeg->IsDisposed());
        EXPECT_EQ(jpeg->Quality, 0.95);
        if (background) {
            EXPECT_EQ(jpeg->Matte, (MatteColour{(*background)[0], (*background)[1], (*background)[2]}));
        }
        chrome.Accept(*jpeg);
        EXPECT_FALSE(chrome.HasSheet());
        EXPECT_TRUE(dialogs.told.empty());
    };
    // Reads the file back as RGB and returns the pixel with alpha 255; a file stb_image cannot
    // read gives a default Rgba after the failure is recorded.
    const auto pixelOf = [](const fs::path& file, int x, int y) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 3);
        EXPECT_NE(pixels, nullptr) << file;
        if (!pixels) return Rgba{};
        EXPECT_EQ(width, 32);
        const stbi_uc* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
        const Rgba pixel{p[0], p[1], p[2], 255};
        stbi_image_free(pixels);
        return pixel;
    };
    // JPEG loss allows up to 6 levels per channel; alpha is not compared.
    const auto near = [](Rgba a, Rgba b) {
        return std::abs(a.R - b.R) <= 6 && std::abs(a.G - b.G) <= 6 && std::abs(a.B - b.B) <= 6;
    };

    // With no background chosen, the transparent half must come out white.
    exportWith(std::nullopt, folder / "white.jpg");
    exportWith(ColourSheet::Rgb{0, 0, 1}, folder / "blue.jpg");
    for (const char* name : {"white.jpg", "blue.jpg"}) {
        SCOPED_TRACE(name);
        // Columns 4 and 27 lie well away from the red edge at column 16, where chroma blurs.
        const Rgba opaque = pixelOf(folder / name, 4, 8);
        EXPECT_TRUE(near(opaque, Rgba{220, 20, 20, 255})) << opaque.ToString();
    }
    const Rgba white = pixelOf(folder / "white.jpg", 27, 8), blue = pixelOf(folder / "blue.jpg", 27, 8);
    EXPECT_TRUE(near(white, Rgba{255, 255, 255, 255})) << white.ToString();
    EXPECT_TRUE(near(blue, Rgba{0, 0, 255, 255})) << blue.ToString();

    // The flows let go of the chrome before it is disposed, so they keep no pointer to a disposed
    // chrome.
    flows.SetChrome(nullptr);
    chrome.Dispose();
    // The error_code form keeps a failed removal from throwing at the end of the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace ormolite::shell
