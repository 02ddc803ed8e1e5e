/*
 * Runs SelfTest::Run end to end against a scripted device whose fields each steer one step of the
 * run: decoding, window creation, presenting, rendering and the effects probe. Each fixture run
 * clears the captured output and error streams and hands SelfTest a factory that copies the
 * configured device, so a test sets fields first and then calls Run, possibly more than once. The
 * JSON report is read back from standard output to check member order, values, absent groups and
 * the exact failure texts. Two further tests cover the synthesized ramp image and SelfTestReport's
 * escaping of arbitrary text into parseable JSON.
 */
#include "shell/diagnostics/SelfTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "core/base/Errors.h"
#include "core/project/JsonValue.h"
#include "core/render/SoftwareBackend.h"
#include "shell/diagnostics/MenuCheck.h"
#include "shell/diagnostics/RenderCheck.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/SelfTestWindowFake.h"

namespace ormolite::shell {
namespace {

// A candidate backend that cannot draw at all, as a device without its effects fails on most scenes.
class RefusingBackend final : public IRenderBackend {
public:
    std::string Name() const override { return "direct2d (warp)"; }
    // Every surface request throws, so any scene or benchmark drawn on this backend fails before
    // producing a pixel, with this message carried into the failure text.
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t, int32_t) override {
        throw InvalidOperationError("CreateEffect failed: 0x80040154");
    }
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t, int32_t) override { return nullptr; }
    void Dispose() override {}
};

// With its defaults, the device decodes successfully, reports a first frame of 412.5 ms, renders
// in software and makes no windows; each test flips only the fields for the step it examines.
struct FakeDevice final : ISelfTestDevice {
    std::string decodeFailure;  // Decode raises with this message when set
    // The report prints this value as 412.500; nullopt and NaN exercise the -1.000 and null paths.
    std::optional<double> firstFrame = 412.5;
    bool windowFails = false;
    bool refuseRenders = false;
    // When this is empty, the probe gives no reason, so a refused render becomes a "render check
    // failed" failure instead of renderUnmeasured text.
    std::string missingEffects;
    bool makesWindows = false;
    std::string windowFailure;  // OpenWindow raises with this message when set
    // What a test does to each window before a check gets it.
    std::function<void(testing::FakeSelfTestWindow&)> prepareWindow;
    bool backgroundRemoval = false;  // the windows' command tables offer Remove Background

    bool IsWarp() const override { return true; }
    std::string Adapter() const override { return "Fake \"Basic\" Adapter"; }
    std::string FeatureLevel() const override { return "Level_11_0"; }
    // The third flag is true only for B8G8R8A8; the order test expects every field of the b8g8r8a8
    // line to be true.
    FormatSupport Probe(SurfaceFormat format) override {
        return {true, true, format == SurfaceFormat::B8G8R8A8, true};
    }
    // The choice ignores what Probe reports, so chosenFormat is fixed for every run.
    SurfaceFormat Choose() override { return SurfaceFormat::R8G8B8A8; }
    PixelBufferRef Decode(const std::string&, SurfaceFormat) override {
        // An empty message means decoding succeeds; a non-empty one is thrown verbatim, so the
        // test can check how it is escaped in the report and on standard error.
        if (!decodeFailure.empty()) throw FormatError(decodeFailure);
        // The buffer is 40 pixels wide, which the report shows as imageWidth 40 whenever a
        // readable image path is given.
        return ormolite::testing::Filled(40, 30, 10, 20, 30, 255);
    }
    std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat, int32_t width, int32_t height, bool withChrome) override {
        // This is checked before makesWindows, so a window failure reaches every whole-program
        // check as an exception rather than as a null window.
        if (!windowFailure.empty()) throw InvalidOperationError(windowFailure);
        // A null window is how the checks learn there is no window; without one, each reports
        // SelfTest::NotRun as a failure.
        if (!makesWindows) return nullptr;
        // The menu check's window (the only one of 1280 x 800) at a quarter of its size: it draws a
        // software frame after every command, and none of its findings depend on the size. The tools
        // check's script moves by document distances in a window of the size it asked for.
        const int32_t divisor = width >= 1280 ? 4 : 1;
        ProgramCommandHost::Actions actions;
        // Only with this action do the window's commands offer Remove Background; without a model,
        // the AI check passes only while the window refuses it.
        if (backgroundRemoval) actions.BackgroundRemovalAvailable = [] { return true; };
        auto window = std::make_unique<testing::FakeSelfTestWindow>(width / divisor, height / divisor, withChrome,
                                                                    std::move(actions));
        // The hook runs on every window, so each check in a run receives its window already
        // altered in the same way.
        if (prepareWindow) prepareWindow(*window);
        return window;
    }
    std::optional<double> PresentInWindow(const PixelBufferPtr&, SurfaceFormat) override {
        // A throw here makes windowPresented false and the first-frame time -1.000, and it appears
        // as a single failure.
        if (windowFails) throw InvalidOperationError("CreateSwapChainForHwnd failed: 0x887A0001");
        return firstFrame;
    }
    std::unique_ptr<IRenderBackend> MakeRenderBackend() override {
        // Each call makes a new refusing backend, so the render check and all three benchmarks
        // fail independently.
        if (refuseRenders) return std::make_unique<RefusingBackend>();
        return std::make_unique<SoftwareRenderBackend>();
    }
    std::string MissingEffects() override { return missingEffects; }
    int64_t PeakWorkingSet() const override { return 123456789; }
    int64_t HeapBytes() const override { return 4096; }
    int64_t ExecutableBytes() const override { return 777; }
    // Benchmarks small enough for a test run.
    BenchSize BenchSizes() const override { return {1100, 320, 200}; }
};

// A scratch folder that is the current folder while the test runs.
class SelfTestRun : public ::testing::Test {
protected:
    // Per the class comment, the working folder is current while the test runs; resetting the
    // optional in TearDown ends it before the next test.
    void SetUp() override { folder_ = work_.emplace("ormolite-selftest-").Path(); }
    void TearDown() override { work_.reset(); }

    // Clearing both streams makes Report and the error checks see only this run, even when a test
    // calls Run twice; each device request copies device_ as it stands at that moment.
    int Run(const std::optional<std::string>& image, const std::optional<std::string>& report) {
        out_.str("");
        err_.str("");
        return SelfTest::Run([this] { return std::make_unique<FakeDevice>(device_); }, image, report, out_, err_);
    }
    // Parsing all of standard output requires the run to write nothing there except the report.
    JsonValue Report() const { return JsonValue::Parse(out_.str()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Names keeps the order in which Members yields the members; the order tests compare
        // positions in this list.
        for (const auto& [name, value] : Report().Members()) names.emplace_back(name);
        return names;
    }
    std::vector<std::string> Failures() const {
        std::vector<std::string> texts;
        // The failures member is dereferenced without a check, so every report is expected to end
        // with it.
        for (const JsonValue& item : Report().Find("failures")->Items()) texts.emplace_back(item.GetString());
        return texts;
    }
    // Lists matches a whole failure text exactly, not a substring.
    bool Lists(const std::string& text) const {
        const auto all = Failures();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::string ImageFile() const {
        // The content is irrelevant because Decode ignores the path; the file only has to exist.
        std::ofstream(folder_ / "picture.png") << "whatever the fake decodes";
        return (folder_ / "picture.png").string();
    }

    FakeDevice device_;
    std::optional<ormolite::testing::WorkingFolder> work_;
    std::filesystem::path folder_;
    std::ostringstream out_, err_;
};

// Without an image, the run falls back to a synthesized 256 x 256 picture, and the missing image
// is both a report failure and a FAIL line on standard error.
TEST_F(SelfTestRun, WithoutAnImageTheReportSaysSoAndTheRunFails) {
    EXPECT_EQ(Run(std::nullopt, std::nullopt), 1);
    const JsonValue report = Report();
    EXPECT_FALSE(report.Find("wicDecoded")->GetBool());
    EXPECT_EQ(report.Find("imageWidth")->GetInt64(), 256);
    EXPECT_EQ(report.Find("imageHeight")->GetInt64(), 256);
    EXPECT_TRUE(Lists(SelfTest::NoImage));
    EXPECT_NE(err_.str().find(std::string("FAIL: ") + SelfTest::NoImage + "\n"), std::string::npos);
    // Nothing on disk without a report path.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// An image is given but no windows are made, so the members of the window checks are absent from
// the expected list.
TEST_F(SelfTestRun, MembersComeInTheReportsOrder) {
    Run(ImageFile(), std::nullopt);
    const std::vector<std::string> expected{
        "milestone", "shell", "driver", "adapter", "featureLevel", "chosenFormat", "wicDecoded", "windowPresented",
        "kernelAbi", "imageWidth", "imageHeight", "exeBytes", "timeToFirstFrameMs", "peakWorkingSetBytes",
        "managedHeapBytes", "pixelBufferLiveBytes", "pixelBufferLiveCount", "renderBackend", "renderUnmeasured",
        "renderExactMax", "renderExactMean", "renderPlacementMax", "renderPlacementMean", "renderPlacementFlatMax",
        "renderPlacementEdgeMean", "renderResampledMax", "renderResampledMean", "renderAdjustedMax",
        "renderAdjustedMean", "renderPreviewedMax", "renderPreviewedMean", "canvasDocumentPixels",
        "canvasViewPixels", "canvasPixelsRead", "canvasWithinBudget", "canvasFittedFrameMs", "canvasFullSizeFrameMs",
        "canvasPeakWorkingSetBytes", "strokeSmallAppendMs", "strokeLargeAppendMs", "strokeLiveFrameMs",
        "strokeTilesTouched", "strokeLargeLayerPixels", "strokeWithinBudget", "aiInstalled", "aiDevice", "aiLoadMs",
        "aiRunMs", "aiInside", "aiOutside", "aiPassed", "aiGpuError", "adjustDocumentPixels", "adjustViewPixels",
        "adjustLayers", "adjustPixelsPerFrame", "adjustPlainFrameMs", "adjustFrameMs", "adjustChangeFrameMs",
        "previewOpenMs", "previewFittedMs", "previewFittedPixels", "previewFullSizeMs", "previewFullSizePixels",
        "adjustWithinBudget", "adjustMsHsv", "adjustMsLevels", "adjustMsCurves", "adjustMsExposure",
        "adjustMsGradientMap", "adjustMsGrain", "r8g8b8a8", "b8g8r8a8", "failures"};
    EXPECT_EQ(Names(), expected);
    const std::string text = out_.str();
    EXPECT_EQ(text.substr(0, 2), "{\n");
    // Values are written with three decimals, one member per line, indented by two spaces.
    EXPECT_NE(text.find("\n  \"timeToFirstFrameMs\": 412.500,\n"), std::string::npos);
    // IsWarp returns true, so the driver is reported as warp.
    EXPECT_NE(text.find("\n  \"driver\": \"warp\",\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"b8g8r8a8\": { \"texture2d\": true, \"renderTarget\": true, \"display\": true, "
                        "\"swapChain\": true },\n"),
              std::string::npos);
    // The report always closes with the failures array followed by the object's brace.
    EXPECT_EQ(text.substr(text.size() - 4), "]\n}\n");
    EXPECT_TRUE(Report().Find("wicDecoded")->GetBool());
    EXPECT_EQ(Report().Find("imageWidth")->GetInt64(), 40);
    // Software against software: the render comparison finds nothing to report.
    EXPECT_EQ(Report().Find("renderExactMax")->GetInt64(), 0);
    // Every pixel buffer made during the run has been released by the time the report is written.
    EXPECT_EQ(Report().Find("pixelBufferLiveCount")->GetInt64(), 0);
}

// Every check that needs a canvas view is a failure that says it did not run, never a pass.
TEST_F(SelfTestRun, ChecksThisBuildLacksAreFailuresThatSaySo) {
    // OpenWindow returns null here, so each window check and the AI canvas check report NotRun.
    EXPECT_EQ(Run(ImageFile(), std::nullopt), 1);
    const std::string notRun = SelfTest::NotRun;
    // The stroke benchmark's verdict compares two timings of a busy test machine: left out here.
    std::vector<std::string> failures = Failures();
    // Only failures starting with the stroke verdict's fixed prefix are removed, so every other
    // failure must match exactly.
    std::erase_if(failures, [](const std::string& f) { return f.starts_with("a stroke takes "); });
    EXPECT_EQ(failures, (std::vector<std::string>{
                              "menu check failed: " + notRun, "panel check failed: " + notRun,
                              "files check failed: " + notRun, "tools check failed: " + notRun,
                              "ai canvas: " + notRun}));
    EXPECT_FALSE(Report().Find("aiPassed")->GetBool());
    EXPECT_FALSE(Report().Find("aiInstalled")->GetBool());
    // The benchmarks ran at the device's sizes and kept their pixel budgets (the stroke's is a timing).
    EXPECT_EQ(Report().Find("canvasDocumentPixels")->GetInt64(), 1100 * 1100);
    EXPECT_EQ(Report().Find("strokeLargeLayerPixels")->GetInt64(), 1100 * 1100);
    EXPECT_EQ(Report().Find("adjustViewPixels")->GetInt64(), 320 * 200);
    // Six layers is the fixed layer count of the adjust benchmark's document.
    EXPECT_EQ(Report().Find("adjustLayers")->GetInt64(), 6);
    for (const char* verdict : {"canvasWithinBudget", "adjustWithinBudget"})
        EXPECT_TRUE(Report().Find(verdict)->GetBool()) << verdict;
}

// With a device that makes windows, the checks that drive the whole program run in them and report
// their groups; their findings are failures with the check's prefix.
TEST_F(SelfTestRun, TheWholeProgramChecksRunInTheDevicesWindows) {
    device_.makesWindows = true;
    // The run still returns 1 because no image is given and the JPEG export fails.
    EXPECT_EQ(Run(std::nullopt, std::nullopt), 1);
    const JsonValue report = Report();
    // The tools check's script runs 129 checks, all passing on this window.
    EXPECT_EQ(report.Find("toolsChecks")->GetInt64(), 129) << out_.str();
    EXPECT_TRUE(report.Find("toolsPassed")->GetBool()) << out_.str();
    EXPECT_EQ(report.Find("filesLayers")->GetInt64(), 4);
    EXPECT_EQ(report.Find("filesMaximumDifference")->GetInt64(), 0);
    EXPECT_EQ(report.Find("filesTabs")->GetInt64(), 3);
    EXPECT_TRUE(report.Find("filesPassed")->GetBool()) << out_.str();
    for (const std::string& failure : Failures())
        for (const char* prefix : {"tools", "files", "menu", "command", "panel"}) EXPECT_NE(failure.rfind(prefix, 0), 0u) << failure;
    EXPECT_EQ(report.Find("menuUntranslated")->GetInt64(), 0);
    EXPECT_GT(report.Find("menuItems")->GetInt64(), 100);
    EXPECT_GT(report.Find("menuCommandsRun")->GetInt64(), 50);
    EXPECT_EQ(report.Find("menuClipboard")->GetString(), "unavailable");
    // Natively the window has no JPEG encoder: said so, and the check does not pass on it.
    EXPECT_EQ(report.Find("menuJpeg")->GetString(), MenuCheck::NoJpegCodec);
    EXPECT_TRUE(Lists(std::string("JPEG export: ") + MenuCheck::NoJpegCodec));
    EXPECT_FALSE(report.Find("menuPassed")->GetBool());
    const std::vector<std::string> names = Names();
    // A name that is absent gives names.size(), which makes the adjacency checks below fail.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("renderPreviewedMean"), at("menuItems"));
    // The groups follow one another directly: menu, panel, files, then the AI members, and the
    // tools group sits between the AI members and the adjust benchmark.
    EXPECT_EQ(at("menuPassed") + 1, at("panelStrings"));
    EXPECT_EQ(at("panelPassed") + 1, at("filesLayers"));
    EXPECT_TRUE(report.Find("panelPassed")->GetBool()) << out_.str();
    // Without a report path there is no folder for screenshots, so the member is empty.
    EXPECT_EQ(report.Find("panelScreenshots")->GetString(), "");  // no report, no pictures
    EXPECT_EQ(at("filesPassed") + 1, at("aiInstalled"));
    EXPECT_LT(at("aiGpuError"), at("toolsChecks"));
    EXPECT_EQ(at("toolsChecks") + 1, at("toolsPassed"));
    EXPECT_EQ(at("toolsPassed") + 1, at("toolsUnmeasured"));
    EXPECT_EQ(report.Find("toolsUnmeasured")->GetString(), "");
    EXPECT_EQ(at("toolsUnmeasured") + 1, at("adjustDocumentPixels"));
    // Without a model the hidden window refuses Remove Background, so the AI check passes.
    EXPECT_TRUE(report.Find("aiPassed")->GetBool());
    EXPECT_FALSE(Lists("ai canvas: " + std::string(SelfTest::NotRun)));
    EXPECT_EQ(report.Find("pixelBufferLiveCount")->GetInt64(), 0);
}

TEST_F(SelfTestRun, AWindowChecksFindingsAndExceptionsAreFailuresWithItsPrefix) {
    device_.makesWindows = true;
    // Every window now starts with the Brush tool, which the tools check reports as its own
    // prefixed finding.
    device_.prepareWindow = [](testing::FakeSelfTestWindow& window) { window.View().SetTool(CanvasTool::Brush); };
    Run(std::nullopt, std::nullopt);
    EXPECT_TRUE(Lists("tools: a new canvas did not start with the Move tool")) << out_.str();
    EXPECT_FALSE(Report().Find("toolsPassed")->GetBool());

    // A window that cannot be made: one failure per check, its exception on standard error, no group.
    device_.windowFailure = "CreateWindowExW failed: 0x57";
    // device_ keeps makesWindows and prepareWindow from the first run; the window failure now
    // overrides both.
    Run(std::nullopt, std::nullopt);
    EXPECT_TRUE(Lists("tools check failed: CreateWindowExW failed: 0x57"));
    EXPECT_TRUE(Lists("files check failed: CreateWindowExW failed: 0x57"));
    EXPECT_TRUE(Lists("menu check failed: CreateWindowExW failed: 0x57"));
    EXPECT_TRUE(Lists("panel check failed: CreateWindowExW failed: 0x57"));
    EXPECT_TRUE(Lists("ai check failed: CreateWindowExW failed: 0x57"));
    // A check whose window could not be made writes no members at all.
    EXPECT_FALSE(Report().Find("menuPassed").has_value());
    EXPECT_FALSE(Report().Find("toolsChecks").has_value());
    EXPECT_FALSE(Report().Find("filesPassed").has_value());
    EXPECT_NE(err_.str().find("CreateWindowExW failed: 0x57\n"), std::string::npos);
}

TEST_F(SelfTestRun, AnImageThatCannotBeDecodedIsReportedAndTheRunGoesOn) {
    // The message holds quotes, a backslash, a newline and a control byte to exercise escaping in
    // both outputs.
    device_.decodeFailure = "WIC: \"not an image\" at C:\\pictures\n\x01 end";
    const std::string path = ImageFile();
    EXPECT_EQ(Run(path, "r.json"), 1);
    // The failure names the path and then appends the device's message unchanged.
    const std::string failure = "the image " + path + " could not be decoded: " + device_.decodeFailure;
    EXPECT_TRUE(Lists(failure)) << out_.str();
    // A given but unreadable image is not the same failure as a missing one.
    EXPECT_FALSE(Lists(SelfTest::NoImage));
    EXPECT_FALSE(Report().Find("wicDecoded")->GetBool());
    // The synthesized 256 x 256 image replaces the undecodable one, so the run goes on.
    EXPECT_EQ(Report().Find("imageWidth")->GetInt64(), 256);
    // Escaped in the report, as it is on the failure line.
    EXPECT_NE(out_.str().find("\\\"not an image\\\" at C:\\\\pictures\\n\\u0001 end"), std::string::npos);
    EXPECT_NE(err_.str().find("FAIL: " + failure + "\n"), std::string::npos);
}

TEST_F(SelfTestRun, AReportWithoutAFolderGoesToTheCurrentFolderWithItsPictures) {
    // A bare file name resolves against the current folder, which is folder_.
    EXPECT_EQ(Run(ImageFile(), "r.json"), 1);
    std::ifstream file(folder_ / "r.json", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds exactly the text printed on standard output.
    EXPECT_EQ(written, out_.str());
    // Each scene writes a software picture and a direct2d picture beside the report.
    for (const char* name : {"exact", "placement", "resampled", "adjusted", "preview-filter", "preview-distort"})
        for (const char* side : {"-software.png", "-direct2d.png"})
            EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / (std::string(name) + side))) << name << side;
    EXPECT_EQ(SelfTest::FolderOf(std::nullopt), std::nullopt);
    // A path without a folder gives "." and out/r.json gives out, while no path gives no folder.
    EXPECT_EQ(SelfTest::FolderOf("r.json"), ".");
    EXPECT_EQ(SelfTest::FolderOf("out/r.json"), "out");
}

TEST_F(SelfTestRun, AFailedWindowStepIsOneFailure) {
    device_.windowFails = true;
    Run(ImageFile(), std::nullopt);
    EXPECT_TRUE(Lists("window/present failed: CreateSwapChainForHwnd failed: 0x887A0001"));
    EXPECT_FALSE(Report().Find("windowPresented")->GetBool());
    // The missing first-frame time is written as -1.000.
    EXPECT_NE(out_.str().find("\"timeToFirstFrameMs\": -1.000,"), std::string::npos);
}

TEST_F(SelfTestRun, AWindowWithoutAFirstFrameStillPresented) {
    // Presenting succeeded but timed nothing, so the window still counts as presented and the time
    // is -1.000.
    device_.firstFrame = std::nullopt;
    Run(ImageFile(), std::nullopt);
    EXPECT_TRUE(Report().Find("windowPresented")->GetBool());
    EXPECT_NE(out_.str().find("\"timeToFirstFrameMs\": -1.000,"), std::string::npos);
}

TEST_F(SelfTestRun, AMeasurementThatIsNoNumberIsNullAndAFailure) {
    // NaN is not valid JSON, so the member is written as null and reported as a failure on both
    // outputs.
    device_.firstFrame = std::numeric_limits<double>::quiet_NaN();
    Run(ImageFile(), std::nullopt);
    EXPECT_TRUE(Report().Find("timeToFirstFrameMs")->IsNull());
    EXPECT_TRUE(Lists("report member timeToFirstFrameMs is not a number"));
    EXPECT_NE(err_.str().find("FAIL: report member timeToFirstFrameMs is not a number\n"), std::string::npos);
}

TEST_F(SelfTestRun, ScenesTheDeviceCannotDrawAreNamedWithTheProbesReason) {
    device_.refuseRenders = true;
    device_.missingEffects = "the Direct2D Blend effect is not registered (CreateEffect 0x80040154)";
    Run(ImageFile(), std::nullopt);
    const JsonValue report = Report();
    EXPECT_EQ(report.Find("renderUnmeasured")->GetString(),
              "exact, placement, resampled, adjusted, previewed: " + device_.missingEffects);
    EXPECT_TRUE(report.Find("renderExactMax")->IsNull());
    EXPECT_TRUE(report.Find("renderPreviewedMean")->IsNull());
    // With the reason recorded, the unmeasured scenes are not also failures.
    for (const std::string& failure : Failures()) EXPECT_EQ(failure.find("render"), std::string::npos) << failure;

    // The benchmarks draw on the same backend: each is its own guarded failure, without members.
    for (const char* prefix : {"canvas bench failed: ", "stroke bench failed: ", "adjust bench failed: "})
        EXPECT_TRUE(Lists(prefix + std::string("CreateEffect failed: 0x80040154"))) << prefix;
    // A failed benchmark writes no members, including its budget verdict.
    for (const char* member : {"canvasWithinBudget", "strokeWithinBudget", "adjustWithinBudget"})
        EXPECT_FALSE(report.Find(member).has_value()) << member;

    // Without a reason from the probe, the same refusal is the check's failure.
    device_.missingEffects.clear();
    Run(ImageFile(), std::nullopt);
    EXPECT_TRUE(Lists("render check failed: CreateEffect failed: 0x80040154"));
    // The failed render check writes no render members.
    EXPECT_FALSE(Report().Find("renderBackend").has_value());
}

TEST_F(SelfTestRun, ABuildWhoseWindowRunsRemoveBackgroundWithoutAModelFailsTheAiCheck) {
    device_.makesWindows = true;
    device_.backgroundRemoval = true;
    EXPECT_EQ(Run(ImageFile(), std::nullopt), 1);
    // The check fails when a build without a model runs Remove Background instead of refusing it.
    EXPECT_TRUE(Lists("ai canvas: the plain build ran Remove Background"));
    EXPECT_FALSE(Report().Find("aiPassed")->GetBool());
    EXPECT_EQ(Report().Find("pixelBufferLiveCount")->GetInt64(), 0) << "the window's document is released";
}

TEST(SelfTestImageTest, TheSynthesizedImageIsARampWithATransparentCorner) {
    PixelBufferRef image = SelfTest::Synthesize(256, 256);
    struct Case {
        int x, y;
        Rgba expected;
    };
    // The 64 x 64 corner from 0 to 63 is transparent; elsewhere the grey follows x, so (64, 0) is
    // 64 and (0, 64) is opaque black.
    for (const Case& c : {Case{0, 0, {0, 0, 0, 0}}, Case{63, 63, {0, 0, 0, 0}}, Case{64, 0, {64, 64, 64, 255}},
                          Case{0, 64, {0, 0, 0, 255}}, Case{255, 255, {255, 255, 255, 255}}})
        EXPECT_EQ(ormolite::testing::GetPixel(*image, c.x, c.y), c.expected) << c.x << ", " << c.y;
    // The value equals 256 * 256 - 64 * 64 = 61440, one for each opaque pixel.
    EXPECT_DOUBLE_EQ(SelfTest::TotalAlpha(*image), 61440.0);
    // No finding from the histogram check is reported as nullopt.
    EXPECT_EQ(SelfTest::CheckHistogram(image), std::nullopt);
}

TEST(SelfTestReportTest, TextsOfAnyKindStayValidJson) {
    // The second text holds a tab, a control byte and a lone 0xFF byte that is not valid UTF-8.
    FailureList failures{"a \"quoted\" C:\\path", std::string("tab\tnul\x1f and \xff byte")};
    SelfTestReport report(failures);
    report.Line("adapter", "line\r\nbreak");
    report.Null("missing");
    report.Failures();
    const JsonValue parsed = JsonValue::Parse(report.Text());
    EXPECT_EQ(parsed.Find("adapter")->GetString(), "line\r\nbreak");
    EXPECT_TRUE(parsed.Find("missing")->IsNull());
    std::vector<std::string> listed;
    for (const JsonValue& item : parsed.Find("failures")->Items()) listed.emplace_back(item.GetString());
    // The invalid byte comes back as U+FFFD, encoded in UTF-8 as EF BF BD, while the other
    // characters survive.
    EXPECT_EQ(listed, (std::vector<std::string>{"a \"quoted\" C:\\path", "tab\tnul\x1f and \xEF\xBF\xBD byte"}));
    // The failures are written on a single line, escaped the same way as the members.
    EXPECT_NE(report.Text().find("\"failures\": [\"a \\\"quoted\\\" C:\\\\path\", \"tab"), std::string::npos);
}

}  // namespace
}  // namespace ormolite::shell
