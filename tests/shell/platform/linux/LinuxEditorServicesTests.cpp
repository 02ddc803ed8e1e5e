#include "shell/platform/linux/LinuxEditorServices.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/base/Ascii.h"
#include "core/project/JsonReader.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/linux/FreeTypeGlyphSource.h"
#include "shell/platform/linux/ImageDecoding.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::shell {
namespace {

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
    EXPECT_EQ(services.Glyphs().get(), &FreeTypeGlyphSource::Shared());

    EditorSession session(services, true);
    McpTools tools(session);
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
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        LinuxEditorServices services;
        EditorSession session(services, true);
        McpTools tools(session);
        auto call = [&](const std::string& name, const std::string& json) {
            JsonValue arguments = JsonValue::Parse(json);
            return tools.Call(name, ToolArguments(&arguments));
        };
        for (const char* file : {"baseline.jpg", "rgb-lzw.tif", "rgb24.bmp", "anim.gif", "lossy.webp", "photo.heic"}) {
            SCOPED_TRACE(file);
            if (std::string(file).ends_with(".heic") && !ImageDecoding::ReadsHeif()) continue;
            ToolResult opened = call("open_document", "{\"path\":" + testing::Quoted(images / file) + "}");
            ASSERT_FALSE(opened.IsError);
            const std::string& answer = *opened.Content.at(0).Text;
            EXPECT_NE(answer.find("\"width\": 64,"), std::string::npos) << answer;
            EXPECT_NE(answer.find("\"height\": 42,"), std::string::npos) << answer;
        }
        for (const char* name : {"out.jpg", "out.jpeg"}) {
            const fs::path target = folder / name;
            ToolResult exported = call("export_image", "{\"path\":" + testing::Quoted(target) + ",\"quality\":95}");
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
        session.Dispose();
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace ormolite::shell
