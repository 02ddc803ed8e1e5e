#include "shell/platform/windows/ShellEditorServices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/project/Png.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/windows/DirectWriteGlyphs.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;

TEST(ShellEditorServicesTest, AnswersWithTheWindowsServices) {
    LiveBufferCheck live;
    ShellEditorServices services;
    ASSERT_NE(services.Glyphs(), nullptr);
    EXPECT_EQ(services.Glyphs().get(), &DirectWriteGlyphs::Shared());
    EXPECT_EQ(services.BackgroundRemovalReason(), "not installed");
    EXPECT_EQ(services.ImageGenerator(), nullptr);

    const std::vector<std::string> families = services.FontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "NanumGothic"), families.end());
    EXPECT_NE(services.FontFamilies().data(), families.data()) << "a new list each call";

    PixelBufferRef red = Filled(8, 8, 220, 30, 20, 255);
    const std::optional<std::vector<uint8_t>> jpeg = services.EncodeJpeg(*red, 0.9, 1, 1, 1);
    ASSERT_TRUE(jpeg);
    PixelBufferRef decoded = services.DecodeImage(*jpeg);
    EXPECT_NEAR(GetPixel(*decoded, 4, 4).R, 220, 4);
    PixelBufferRef png = services.DecodeImage(Png::Encode(*red));
    EXPECT_EQ(GetPixel(*png, 7, 7), (Rgba{220, 30, 20, 255}));
    EXPECT_ANY_THROW(services.DecodeImage(std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace ormolite::shell
