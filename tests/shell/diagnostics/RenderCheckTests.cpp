/*
 * Tests RenderCheck and AiCheck. RenderCheck compares renders on a candidate backend against a
 * reference and summarises each comparison as a Difference. Judge turns a Result into one failure
 * text for each comparison past its limit. The tests run the software backend as the candidate,
 * probe the scenes and layer placement directly, and feed Judge hand-made Results at and past each
 * limit. They then check AiCheck's verdicts with and without a model.
 */
#include "shell/diagnostics/RenderCheck.h"
#include "shell/diagnostics/SelfTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/render/SoftwareBackend.h"
#include "shell/diagnostics/AiCheck.h"

namespace ormolite::shell {
namespace {

TEST(RenderCheckTest, TheReferenceAgainstItselfDiffersNowhereAndLeavesNothingAlive) {
    const int32_t before = PixelBuffer::LiveCount();
    SoftwareRenderBackend candidate;
    // The second argument is the candidate's missing-effect text, empty here, and the nullopt
    // folder means no pictures are written. With software as the candidate, every comparison comes
    // out zero over the same 16384 pixels.
    const RenderCheck::Result result = RenderCheck::Run(candidate, "", std::nullopt);
    const RenderCheck::Difference none{0, 0, 0, 0, 16384};
    EXPECT_EQ(result.Exact, none);
    EXPECT_EQ(result.Placement, none);
    EXPECT_EQ(result.Resampled, none);
    EXPECT_EQ(result.Adjusted, none);
    EXPECT_EQ(result.Previewed, none);
    EXPECT_EQ(result.BackendName, "software");
    EXPECT_EQ(result.Unmeasured, "");
    EXPECT_TRUE(RenderCheck::Judge(result).empty());
    EXPECT_EQ(PixelBuffer::LiveCount(), before);
}

TEST(RenderCheckTest, ScenesHoldWhatTheyDraw) {
    const RenderCheck::Scene scene = RenderCheck::MakeScene(false);
    // The plain scene holds two more buffers than layers; the adjusted scene adds one more buffer
    // and ends with the seven layers named below.
    EXPECT_EQ(scene.Buffers.Size(), 17u);
    EXPECT_EQ(scene.Document.Layers.Count(), 15);
    const RenderCheck::Scene adjusted = RenderCheck::Adjusted();
    EXPECT_EQ(adjusted.Buffers.Size(), 18u);
    std::vector<std::string> names;
    for (const ImageLayerPtr& layer : adjusted.Document.Layers) names.push_back(layer->Name);
    EXPECT_EQ(std::vector<std::string>(names.end() - 7, names.end()),
              (std::vector<std::string>{"Clip base", "Clipped", "Hsv", "Levels", "Exposure", "GradientMap", "Grain"}));
    // The scenes draw something: the software render is not empty.
    SoftwareRenderBackend software;
    PixelBufferRef picture = RenderCheck::Render(scene.Document, software, std::nullopt);
    EXPECT_GT(picture->Row(64)[3], 0);
}

TEST(RenderCheckTest, PlacementTurnsAndShrinksOnlyWhenResampled) {
    // Without resampling the layer keeps the asked width, stays unturned and is sampled nearest.
    // With resampling the width shrinks from 40 to 28, the origin X is 16, the layer turns by 11
    // and uses High sampling.
    const LayerTransform plain = RenderCheck::Place(16, 8, 40, 20, false);
    EXPECT_EQ(plain.Size.Width, 40);
    EXPECT_EQ(plain.Rotation, 0);
    EXPECT_EQ(plain.Sampling, LayerSampling::Nearest);
    const LayerTransform resampled = RenderCheck::Place(16, 8, 40, 20, true);
    EXPECT_EQ(resampled.Origin.X, 16);
    EXPECT_DOUBLE_EQ(resampled.Size.Width, 28);
    EXPECT_EQ(resampled.Rotation, 11);
    EXPECT_EQ(resampled.Sampling, LayerSampling::High);
}

TEST(RenderCheckTest, ToleranceIsStrictAndResamplingIsNotJudged) {
    struct Case {
        const char* name;
        RenderCheck::Result result;
        size_t failures;
    };
    // Each limit is inclusive: atLimit passes while over is one step past in max, mean and flat
    // max. The third slot, resampling, holds over in the first case, yet that case has no failure,
    // so resampling is not judged. Adjusted layers get a wider limit of 16 and 0.5.
    const RenderCheck::Difference atLimit{8, 0.2, 2, 1.0, 16384};
    const RenderCheck::Difference over{9, 0.201, 3, 1.0, 16384};
    // A NaN mean is not counted as a failure, as the second case expects.
    const RenderCheck::Difference nanMean{0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 16384};
    const RenderCheck::Difference adjustedLimit{16, 0.5, 0, 0, 16384};
    // Its max and mean are within limits, but its flat max of 3 is one past the limit of 2, which
    // alone fails placement.
    const RenderCheck::Difference placedOffEdge{1, 0.001, 3, 0, 16384};
    for (const Case& c : {
             Case{"at every limit", {atLimit, atLimit, over, adjustedLimit, atLimit, "direct2d", ""}, 0},
             Case{"a NaN mean", {nanMean, nanMean, nanMean, nanMean, nanMean, "direct2d", ""}, 0},
             Case{"one past at 1:1", {over, atLimit, atLimit, adjustedLimit, atLimit, "direct2d", ""}, 1},
             Case{"placement off an edge", {atLimit, placedOffEdge, atLimit, adjustedLimit, atLimit, "direct2d", ""}, 1},
             Case{"a preview past, adjusted within its wider limit", {atLimit, atLimit, atLimit, over, over, "direct2d", ""}, 1},
             Case{"nothing measured", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d", "x"}, 0},
         })
        EXPECT_EQ(RenderCheck::Judge(c.result).size(), c.failures) << c.name;
    // Four texts come from four failing slots, in slot order; the over resampled slot adds none.
    // The texts name Direct2D although BackendName is d, and means print to two decimals, so 0.201
    // shows as 0.20.
    const auto texts = RenderCheck::Judge({over, placedOffEdge, over, RenderCheck::Difference{17, 0.1, 0, 0, 1}, over, "d", ""});
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Direct2D differs from the reference by max 9, mean 0.20, flat max 3, edge mean 1.00 over 16384 pixels at 1:1",
                         "Direct2D is placed differently from the reference: max 1, mean 0.00, flat max 3, edge mean 0.00 over 16384 pixels",
                         "adjustment layers differ between the backends by max 17, mean 0.10, flat max 0, edge mean 0.00 over 1 pixels",
                         "a live preview draws differently on the two backends: max 9, mean 0.20, flat max 3, edge mean 1.00 over 16384 pixels"}));
}

TEST(RenderCheckTest, PicturesAreWrittenOnlyWithAFolder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ormolite-render-check-pictures" / "nested";
    std::filesystem::remove_all(folder.parent_path());
    SoftwareRenderBackend candidate;
    RenderCheck::Run(candidate, "", folder.string());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 12u);
    std::filesystem::remove_all(folder.parent_path());
}

// A missing effect excuses only what the candidate could not draw: a folder that cannot be made still fails.
TEST(RenderCheckTest, OnlyTheCandidatesFailureIsExcused) {
    const std::filesystem::path blocker = std::filesystem::temp_directory_path() / "ormolite-render-check-blocker";
    std::filesystem::remove_all(blocker);
    std::ofstream(blocker) << "a file where the folder would go";
    SoftwareRenderBackend candidate;
    EXPECT_ANY_THROW(RenderCheck::Run(candidate, "the Direct2D Blend effect is not registered", (blocker / "sub").string()));
    std::filesystem::remove_all(blocker);
}

TEST(AiCheckTest, WithoutAModelTheLevelsAreNotJudged) {
    const AiCheck::Result plain = AiCheck::RunModel();
    EXPECT_TRUE(plain.Passed());
    EXPECT_EQ(plain.Device, "none");
    EXPECT_EQ(AiCheck::Run(nullptr).Canvas, std::optional<std::string>(SelfTest::NotRun));
    // The callback returns nullopt unless told a model is installed, and Canvas comes back nullopt
    // here, whereas a null callback leaves Canvas at NotRun.
    EXPECT_EQ(AiCheck::Run([](bool installed) { return installed ? std::optional<std::string>("x") : std::nullopt; }).Canvas,
              std::nullopt);

    struct Case {
        double inside, outside;
        std::optional<std::string> error;
        bool passed;
    };
    // An inside of 0.61 passes where 0.6 is not enough, and an outside of 0.39 passes where 0.4 is
    // too much. An error, or a NaN inside, fails even with good figures.
    for (const Case& c : {Case{0.61, 0.39, std::nullopt, true}, Case{0.6, 0.1, std::nullopt, false},
                          Case{0.9, 0.4, std::nullopt, false}, Case{0.9, 0.1, "no GPU", false},
                          Case{std::nan(""), 0.1, std::nullopt, false}}) {
        AiCheck::Result installed;
        installed.Installed = true;
        installed.Inside = c.inside;
        installed.Outside = c.outside;
        installed.Error = c.error;
        EXPECT_EQ(installed.Passed(), c.passed) << c.inside << " " << c.outside;
    }
    EXPECT_EQ(plain.ToString(),
              "Result { Installed = False, Device = none, LoadMs = 0, RunMs = 0, Inside = 0, Outside = 0, Error = , "
              "Passed = True, GpuError = , Canvas =  }");
}

}  // namespace
}  // namespace ormolite::shell
