// Every PSD and PSB fixture (files saved by other programs) parses: its records, every layer plane inside
// the canvas, its effects and adjustment blocks and its composite, with no leak and nothing refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/project/Png.h"
#include "fuzz/PsdFuzzTargets.h"
#include "core/psd/PsdAdjustments.h"
#include "core/psd/PsdColour.h"
#include "core/psd/PsdEffects.h"
#include "core/psd/PsdFile.h"
#include "tests/Fixtures.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

TEST(PsdFixtures, AreInTheCheckout) { EXPECT_EQ(testing::PsdFixtureProblem(), ""); }

class PsdFixtureTests : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(PsdFixtureTests, ParsesWithItsPlanesBlocksAndComposite) {
    testing::LiveBufferCheck live;
    const auto& path = GetParam();
    PsdFile file = PsdFile::Read(testing::FileBytes(path));
    PsdNotes notes;
    fuzzing::ReadEverything(file, notes, false);
    PixelBufferRef composite = PsdColour::Flattened(file);
    EXPECT_EQ(composite->Width(), file.Width);
    EXPECT_EQ(composite->Height(), file.Height);
    // A PNG of the same name beside an RGB file is the saving program's picture of it. (Grey and CMYK
    // pictures went through colour profiles, which the format's plain conversion does not model.)
    auto png = path;
    png.replace_extension(".png");
    if (std::error_code missing; file.Mode == 3 && std::filesystem::exists(png, missing)) {
        const auto bytes = testing::FileBytes(png);
        PixelBufferRef picture = Png::Decode(bytes);
        ASSERT_EQ(picture->Width(), composite->Width());
        ASSERT_EQ(picture->Height(), composite->Height());
        int worst = 0;
        for (int y = 0; y < picture->Height(); ++y) {
            auto a = picture->Row(y);
            auto b = composite->Row(y);
            for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        }
        EXPECT_LE(worst, 1) << png;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsdFixtureTests, ::testing::ValuesIn(testing::PsdFixtureFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             std::string name = info.param.lexically_relative(testing::PsdFixtureRoot()).string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PsdFixtureTests);

}  // namespace
}  // namespace ormolite
