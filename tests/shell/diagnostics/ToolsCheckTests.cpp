#include "shell/diagnostics/ToolsCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/workspace/SessionFiles.h"
#include "shell/diagnostics/SelfTest.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell::testing {
namespace {

std::string Listed(const ToolsCheck::Result& result) {
    std::string text = std::to_string(result.Checks) + " checks";
    for (const std::string& error : result.Errors) text += "\n  " + error;
    return text;
}

class ToolsCheckTest : public CanvasFixture {
protected:
    FakeCommandHost Host;
    FakeMenus Menus;
    std::ostringstream Err;

    void SetUp() override { View->Resize(1024, 700, 1.0); }

    // What the window's file flows do with PNG bytes dropped on the new-tab place.
    ToolsCheck::ImageDrop Drop() {
        return [this](std::span<const uint8_t> png) {
            PixelBufferRef pixels = Png::Decode(png);
            CanvasDocumentPtr document = SessionFiles::FromImage(pixels.Get(), "Image");
            static_cast<void>(pixels.Detach());
            View->Open(document, std::nullopt, std::nullopt, false);
        };
    }

    ToolsCheck::Result RunWith(int32_t width, int32_t height) {
        PixelBufferRef image = SelfTest::Synthesize(width, height);
        ToolsCheck::Result result = ToolsCheck::Run(*View, Host, Menus, image.Get(), Drop(), Err);
        // The styled layer's effect images stay cached until the cache is emptied, as the self-test does
        // before it counts live buffers.
        EffectRendering::ClearCache();
        return result;
    }
};

TEST_F(ToolsCheckTest, EveryCheckHoldsOnTheSelfTestImage) {
    const ToolsCheck::Result result = RunWith(256, 256);
    EXPECT_TRUE(result.Errors.Vector().empty()) << Listed(result);
    EXPECT_EQ(result.Checks, 129) << Listed(result);
    EXPECT_EQ(Err.str(), "");
}

// The script moves the photo layer by fixed document distances (24 and 40 pixels), so on an image this
// small the layer has left the canvas's centre by the time the Eyedropper samples it: the check says so
// instead of comparing colours, goes on, and still counts one expectation for that step.
TEST_F(ToolsCheckTest, ASmallImageStillCountsEveryStepAndSaysWhatItCouldNotSample) {
    const ToolsCheck::Result result = RunWith(61, 47);
    EXPECT_EQ(result.Checks, 129) << Listed(result);
    const auto& errors = result.Errors.Vector();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "the Eyedropper check had no visible pixel to sample"), errors.end())
        << Listed(result);
    EXPECT_EQ(std::find(errors.begin(), errors.end(), "the Eyedropper did not take the displayed colour"), errors.end());
    EXPECT_EQ(Err.str(), "");
}

// A system where no font draws text layers (Wine has none of the program's Korean fonts): the three
// expectations on drawn text are counted and set apart with the reason, neither failed nor passed.
TEST_F(ToolsCheckTest, TextThatNoFontCanDrawIsSetApartWithTheReason) {
    class NoFigures final : public IGlyphSource {
    public:
        explicit NoFigures(IGlyphSource& metrics) : metrics_(metrics) {}
        FontMetricsEm Metrics(const TextFace& face) override { return metrics_.Metrics(face); }
        GlyphShape Glyph(const TextFace&, int32_t) override { return GlyphShape::Missing(); }
        double Kerning(const TextFace&, int32_t, int32_t) override { return 0; }

    private:
        IGlyphSource& metrics_;
    };
    NoFigures blank(Glyphs);
    EXPECT_EQ(ToolsCheck::MissingTextFont(Glyphs), "");
    const std::string reason = ToolsCheck::MissingTextFont(blank);
    EXPECT_EQ(reason, "no font on this system draws text layers (neither Malgun Gothic nor its fallbacks)");
    View = std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), blank, Platform);
    View->Resize(1024, 700, 1.0);
    const ToolsCheck::Result result = RunWith(256, 256);
    EXPECT_EQ(result.Checks, 129) << Listed(result);
    EXPECT_TRUE(result.Passed()) << Listed(result);
    EXPECT_EQ(result.Unmeasured.Vector(),
              (std::vector<std::string>{"the typed words drew nothing: " + reason, "a bigger size did not set bigger text: " + reason,
                                        "Bulge did not make the text taller: " + reason}));
    View.reset();  // before the glyph source it borrows goes
}

// Typed words that draw some pixels still fail when a letter came from no font: pixels alone would pass
// a text whose Hangul is all missing.
TEST_F(ToolsCheckTest, TypedLettersThatNoFontDrawsAreAFailure) {
    Glyphs.Missing = {'B', 0xB098};
    LayerText text = LayerText{}.WithText("가나다 ABC B");
    EXPECT_EQ(ToolsCheck::EmptyGlyphs(Glyphs, text), "나B");
    EXPECT_EQ(ToolsCheck::EmptyGlyphs(Glyphs, text.WithText("가 다\nAC")), "");
    const ToolsCheck::Result result = RunWith(256, 256);
    EXPECT_EQ(result.Checks, 129) << Listed(result);
    EXPECT_EQ(result.Errors.Vector(), (std::vector<std::string>{"the typed words drew empty boxes (나B)"})) << Listed(result);
    EXPECT_TRUE(result.Unmeasured.IsEmpty());
}

TEST_F(ToolsCheckTest, AViewThatWasAlreadyUsedIsReportedByName) {
    View->SetTool(CanvasTool::Brush);
    View->ChangeSettings([](ToolSettings& settings) { settings.AutoSelect = false; });
    const ToolsCheck::Result result = RunWith(128, 128);
    ASSERT_GE(result.Errors.Count(), 2) << Listed(result);
    EXPECT_EQ(result.Errors[0], "a new canvas did not start with the Move tool");
    EXPECT_EQ(result.Errors[1], "the Move tool's Auto Select option did not start on");
    EXPECT_FALSE(result.Passed());
}

TEST_F(ToolsCheckTest, AnExceptionEndsTheScriptWithOneThrewEntry) {
    const ToolsCheck::Result result = ToolsCheck::Run(*View, Host, Menus, nullptr, Drop(), Err);
    EXPECT_EQ(result.Checks, 2);
    ASSERT_EQ(result.Errors.Count(), 1) << Listed(result);
    EXPECT_EQ(result.Errors[result.Errors.Count() - 1].rfind("threw: ", 0), 0u);
    EXPECT_NE(Err.str(), "");
}

TEST(ToolsCheckMeasures, LevelReadsTheCoverageAtAClampedFraction) {
    PixelBufferRef coverage = ormolite::testing::Filled(4, 2, 255, 255, 255, 255);
    coverage->Row(1)[3 * 4] = 7;
    ImageLayer layer;
    EXPECT_EQ(ToolsCheck::Level(layer, 0.5, 0.5), -1);
    layer.Mask = LayerMask{}.WithCoverage(coverage.Get());
    const struct {
        double Fx, Fy;
        int32_t Expected;
    } cases[] = {{0.99, 0.99, 7}, {5.0, 5.0, 7}, {1e300, 1e300, 7}, {0.5, 0.4, 255}, {-3.0, 0.9, 255}};
    for (const auto& c : cases) EXPECT_EQ(ToolsCheck::Level(layer, c.Fx, c.Fy), c.Expected) << c.Fx << ", " << c.Fy;
    PixelBufferRef half = ormolite::testing::Filled(3, 3, 0, 0, 0, 0);
    half->Row(1)[7] = 1;
    EXPECT_EQ(ToolsCheck::Opaque(*half), 1);
}

}  // namespace
}  // namespace ormolite::shell::testing
