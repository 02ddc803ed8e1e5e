/*
 * Tests tool lookup by exact name, the filtering and cap of list_fonts, and the minimum that
 * BasicEditorServices offers on its own. Each test builds an EditorSession over a services object
 * and an McpTools over that session. FontServices swaps in a fixed family list so list_fonts can
 * be checked without asking the platform. ListFonts runs one list_fonts call and hands back its
 * first text item.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonReader.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

// Overrides only FontFamilies; everything else comes from BasicEditorServices, so the font list is
// the one input that differs between sessions.
class FontServices : public BasicEditorServices {
public:
    explicit FontServices(std::vector<std::string> families) : families_(std::move(families)) {}
    std::vector<std::string> FontFamilies() const override { return families_; }

private:
    std::vector<std::string> families_;
};

std::string ListFonts(McpTools& tools, const std::string& arguments) {
    // The parsed value is a named local because ToolArguments is given its address, so it has to
    // stay alive through the call.
    JsonValue value = JsonValue::Parse(arguments);
    ToolResult result = tools.Call("list_fonts", ToolArguments(&value));
    EXPECT_FALSE(result.IsError);
    // at(0) throws if the result carries no content, and that fails the test instead of reading
    // past the end.
    return *result.Content.at(0).Text;
}

TEST(McpToolsTest, CallFindsToolsByExactName) {
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    // Lookup is case-sensitive, and an empty name is refused in the same "No tool" form rather
    // than matching anything.
    EXPECT_EQ(RefusalOf([&] { tools.Call("New_Document", ToolArguments()); }), "No tool 'New_Document'.");
    EXPECT_EQ(RefusalOf([&] { tools.Call("", ToolArguments()); }), "No tool ''.");
    EXPECT_EQ(RefusalOf([&] { tools.Call("LIST_FONTS", ToolArguments()); }), "No tool 'LIST_FONTS'.");
    // Every advertised InputSchema has to parse as JSON; the tool's name is streamed so a failure
    // points at the broken schema.
    for (const ToolDefinition& tool : tools.Tools()) EXPECT_NO_THROW(JsonValue::Parse(tool.InputSchema)) << tool.Name;
}

TEST(McpToolsTest, ListFontsFiltersAndLimits) {
    BasicEditorServices none;
    EditorSession noneSession(none, true);
    McpTools bare(noneSession);
    // With no families at all the answer is this fixed sentence, not an empty string.
    EXPECT_EQ(ListFonts(bare, "{}"), "No fonts found.");

    FontServices services({"Malgun Gothic", "Arial", "Nanum Gothic", "DejaVu Serif"});
    EditorSession session(services, true);
    McpTools tools(session);
    // Matching is a case-insensitive substring test: "gothic" keeps both Gothic families in list
    // order, joined by newlines with no trailing one.
    EXPECT_EQ(ListFonts(tools, R"({"query":"gothic"})"), "Malgun Gothic\nNanum Gothic");
    // A query of only spaces filters nothing, so all four names come back in their given order.
    EXPECT_EQ(ListFonts(tools, R"({"query":"  "})"), "Malgun Gothic\nArial\nNanum Gothic\nDejaVu Serif");
    EXPECT_EQ(ListFonts(tools, R"({"query":"Mono"})"), "No fonts found.");

    std::vector<std::string> many;
    for (int i = 0; i < 350; ++i) many.push_back("Font " + std::to_string(i));
    FontServices lots(many);
    EditorSession lotsSession(lots, true);
    McpTools manyTools(lotsSession);
    std::string answer = ListFonts(manyTools, R"({"query":"font"})");
    // 299 newlines means 300 lines out of 350 matches, and the last of them is "Font 299", so the
    // cap keeps the first 300 in list order.
    EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 299);
    EXPECT_EQ(answer.substr(answer.rfind('\n') + 1), "Font 299");
}

TEST(BasicEditorServicesTest, CoreDefaultsOfferTheMinimum) {
    testing::LiveBufferCheck live;
    BasicEditorServices services;
    EXPECT_EQ(services.Glyphs(), nullptr);
    EXPECT_TRUE(services.FontFamilies().empty());
    EXPECT_EQ(services.ImageGenerator(), nullptr);
    EXPECT_EQ(services.BackgroundRemovalReason(), "background removal needs the build that includes the AI model");
    auto pixels = PixelBuffer::Allocate(2, 1);
    // The core services cannot write JPEG, so the encode reports failure rather than producing
    // bytes.
    EXPECT_FALSE(services.EncodeJpeg(*pixels, 0.9, 1, 1, 1));

    // Decoding is PNG only: a PNG comes back as pixels, anything else fails with the PNG reader's error.
    std::vector<uint8_t> png = Png::Encode(*pixels);
    PixelBufferRef decoded = services.DecodeImage(png);
    EXPECT_EQ(decoded->Width(), 2);
    EXPECT_EQ(decoded->Height(), 1);
    pixels->Release();
    const uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    EXPECT_THROW(services.DecodeImage(jpegStart), ProjectException);
}

}  // namespace
}  // namespace ormolite
