/*
 * Table-driven check of ProgramOptions::Parse: the mode, the Headless flag and the Image value
 * expected for each argument list, then the Report value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/program/ProgramOptions.h"

namespace ormolite::shell {
namespace {

TEST(ProgramOptionsTest, ModesAndValues) {
    struct Case {
        std::vector<std::string_view> arguments;
        ProgramMode mode;
        bool headless;
        std::optional<std::string> image;
    };
    // The rows show the parsing rules. Flags match exactly and case-sensitively, and unknown words
    // are ignored. --selftest wins over --mcp, and --headless is independent of the mode. The
    // first --image value is kept, and a trailing --image gives none. The word after --image is
    // taken as the image even when it is --mcp, which still sets the mode.
    const Case cases[] = {
        {{}, ProgramMode::Window, false, std::nullopt},
        {{"--mcp"}, ProgramMode::Automation, false, std::nullopt},
        {{"--headless", "--mcp"}, ProgramMode::Automation, true, std::nullopt},
        {{"--headless"}, ProgramMode::Window, true, std::nullopt},
        {{"--mcp", "--selftest"}, ProgramMode::SelfTest, false, std::nullopt},
        {{"--MCP", "-mcp", "mcp"}, ProgramMode::Window, false, std::nullopt},
        {{"--verbose", "--mcp", "extra"}, ProgramMode::Automation, false, std::nullopt},
        {{"--image"}, ProgramMode::Window, false, std::nullopt},
        {{"--image", "a.png", "--image", "b.png"}, ProgramMode::Window, false, "a.png"},
        {{"--image", "--mcp"}, ProgramMode::Automation, false, "--mcp"},
    };
    for (const Case& c : cases) {
        ProgramOptions options = ProgramOptions::Parse(c.arguments);
        // Joins the arguments so that a failed expectation names its row.
        std::string shown;
        for (auto a : c.arguments) shown += std::string(a) + " ";
        EXPECT_EQ(options.Mode(), c.mode) << shown;
        EXPECT_EQ(options.Headless, c.headless) << shown;
        EXPECT_EQ(options.Image, c.image) << shown;
    }
    std::vector<std::string_view> report{"--selftest", "--report", "r.json"};
    EXPECT_EQ(ProgramOptions::Parse(report).Report, "r.json");
}

}  // namespace
}  // namespace ormolite::shell
