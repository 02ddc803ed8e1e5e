// FreeType's answers for the fonts that the Windows glyph source is compared with: the stored description
// (tests/shell/platform/glyph-outlines.txt) is what both platforms must give for the same font files.
// ORMOLITE_UPDATE_GOLDEN=1 rewrites it from FreeType.
#include "shell/platform/linux/FreeTypeGlyphSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/shell/platform/GlyphOutlineText.h"

namespace ormolite::shell {
namespace {

TEST(FreeTypeOutlineDescriptionTest, MatchesTheStoredDescription) {
    FreeTypeGlyphSource glyphs;
    const std::string actual = ormolite::testing::DescribeOutlines(glyphs);
    const auto path = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/glyph-outlines.txt";
    if (const char* update = std::getenv("ORMOLITE_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(path, std::ios::binary) << actual;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::ostringstream stored;
    stored << in.rdbuf();
    ormolite::testing::ExpectSameOutlines(stored.str(), actual, 0);
}

}  // namespace
}  // namespace ormolite::shell
