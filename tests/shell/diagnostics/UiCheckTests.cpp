#include "shell/diagnostics/UiCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/project/JsonValue.h"
#include "core/project/Png.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/diagnostics/SelfTest.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/SelfTestWindowFake.h"

namespace ormolite::shell {
namespace {

using testing::FakeSelfTestWindow;

struct ReadsAsCase {
    const char* text;
    bool english;
    bool korean;
};

TEST(UiCheckReadsAs, TextsReadAsTheLanguagesAPersonWouldSee) {
    const ReadsAsCase cases[] = {
        // No letters: numbers, units and symbols read as either language.
        {"100%", true, true},
        {"1280 × 800 px", true, false},  // a unit in letters is a word of its language
        {"-12.5", true, true},
        {"  ", true, true},
        {"&", true, true},  // empty once the mnemonic mark is gone
        {"& &&", true, true},
        {"…", true, true},
        // A language's own name, and the texts both languages share.
        {"English", true, true},
        {"한국어", true, true},
        {"RGB", true, true},
        {"R", true, true},
        {"G", true, true},
        {"B", true, true},
        {"3 × 3", true, true},
        {"5 × 5", true, true},
        // The table's stand-in for a missing text reads as no language.
        {"ToolMove", false, false},
        {"  &ToolMove ", false, false},
        {"AppTitle", false, false},
        // Plain texts.
        {"Move Tool", true, false},
        {"&Open…", true, false},
        {"이동 도구", false, true},
        {"열기(&O)…", false, true},
        {"Brush 브러시", false, true},  // one Hangul syllable makes a Korean text
        {"ㄱ", true, false},              // a lone jamo is no syllable
    };
    for (const ReadsAsCase& c : cases) {
        EXPECT_EQ(UiCheck::ReadsAs(c.text, Language::English), c.english) << c.text;
        EXPECT_EQ(UiCheck::ReadsAs(c.text, Language::Korean), c.korean) << c.text;
    }
}

// The toolkit's texts and the tooltips of its enabled buttons are what a frame is judged by; a text met
// twice counts twice and is listed once.
TEST(UiCheckCheck, CountsEveryTextAndTooltipAndListsEachFailureOnce) {
    testing::FixedMeasure measure;
    testing::FakeHost host;
    testing::RecordingPainter painter;
    Ui ui(measure, host);
    std::set<std::string> failures;
    int32_t counted = 0;
    for (int frame = 0; frame < 2; ++frame) {
        ui.Begin(painter, 1.0);
        ui.Text("Move Tool", {0, 0, 100, 20}, Ui::Ink);
        ui.Text("이동 도구", {0, 20, 100, 20}, Ui::Ink);
        ui.Text("photo layer", {0, 40, 100, 20}, Ui::Ink, Ui::TextSize::Normal, false, true);  // content: untracked
        ui.Button({0, 60, 20, 20}, [] {}, std::string("ToolBrush"), false, true, nullptr, std::nullopt, false);
        ui.Button({0, 80, 20, 20}, [] {}, std::string("Hidden Tip"), false, false, nullptr, std::nullopt, false);
        ui.End();
        counted += UiCheck::Check(ui, Language::Korean, failures);
    }
    EXPECT_EQ(counted, 6);
    EXPECT_EQ(failures, (std::set<std::string>{"ko: Move Tool", "ko: ToolBrush"}));
}

// A text that reads as the language is still a failure when the device draws some of its letters as empty
// boxes; each text is judged once per format, however many frames draw it.
TEST(UiCheckCheck, TextsTheDeviceCannotWriteAreFailures) {
    testing::FixedMeasure measure;
    measure.Unwritten = U"도";
    testing::FakeHost host;
    testing::RecordingPainter painter;
    Ui ui(measure, host);
    std::set<std::string> failures;
    std::map<std::string, bool> drawn;
    for (int frame = 0; frame < 3; ++frame) {
        ui.Begin(painter, 1.0);
        ui.Text("이동 도구", {0, 0, 100, 20}, Ui::Ink);
        ui.Text("이동 도구", {0, 20, 100, 20}, Ui::Ink, Ui::TextSize::Strong);
        ui.Text("레이어", {0, 40, 100, 20}, Ui::Ink);
        ui.Button({0, 60, 20, 20}, [] {}, std::string("브러시 도구"), false, true, nullptr, std::nullopt, false);
        ui.End();
        UiCheck::Check(ui, Language::Korean, failures, &drawn);
    }
    EXPECT_EQ(failures, (std::set<std::string>{"ko: 이동 도구 drew empty boxes", "ko: 브러시 도구 drew empty boxes"}));
    EXPECT_EQ(measure.MissingCalls, 4);  // two formats of one text, one other text, one tooltip
}

// The report folder of a test: fresh, and the current folder while the test runs, so that a file
// written in the wrong place is seen too.
class UiCheckRun : public ::testing::Test {
protected:
    void SetUp() override {
        language_ = Localizer::Current();
        folder_ = work_.emplace("ormolite-uicheck-").Path();
    }
    void TearDown() override {
        work_.reset();
        Localizer::SetCurrent(language_);
    }
    static bool Empty(const std::filesystem::path& folder) {
        return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
    }

    std::optional<ormolite::testing::WorkingFolder> work_;
    std::filesystem::path folder_;
    Language language_ = Language::English;
};

std::vector<std::string> ExpectedShots() {
    std::vector<std::string> names;
    for (const std::string code : {"en", "ko"}) {
        const std::string ui = "ui-" + code;
        names.push_back(ui + ".png");
        names.push_back(ui + "-mask.png");
        for (const char* filter : {"levels", "curves", "huesaturation", "exposure", "gradientmap", "grain", "gaussianblur",
                                   "motionblur", "addnoise", "lenscorrection", "removebackground", "pinch", "spherize",
                                   "twirl", "wave", "polarcoordinates"}) {
            names.push_back(ui + "-" + filter + ".png");
            if (code == "en") break;  // English shows Levels alone
        }
        for (const char* sheet : {"new", "canvassize", "imagesize", "jpeg"}) names.push_back(ui + "-" + sheet + ".png");
        names.push_back(ui + "-colour.png");
    }
    names.push_back("ui-en-empty.png");
    names.push_back("ui-ko-empty.png");
    return names;
}

TEST_F(UiCheckRun, TheChromeReadsAsEachLanguageAndEveryScreenshotIsWritten) {
    Localizer::SetCurrent(Language::Korean);
    const int32_t live = PixelBuffer::LiveCount();
    UiCheck::Result result;
    {
        FakeSelfTestWindow window(UiCheck::Width, UiCheck::Height, true);
        PixelBufferRef image = SelfTest::Synthesize(256, 256);
        result = UiCheck::Run(window, image.Get(), (folder_ / "shots").string());
        EXPECT_EQ(image->ReferenceCount(), 1);  // the check worked on copies
        // Every state ends by presenting: 49 in each language and the two empty windows.
        EXPECT_EQ(window.Presented, 100);
        EXPECT_EQ(window.Dialogs().Asked, 0);
        EXPECT_EQ(window.View().Document(), nullptr);  // the last states are the empty window's
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
    EXPECT_EQ(Localizer::Current(), Language::Korean);  // put back

    EXPECT_TRUE(result.Passed()) << result.ToString();
    EXPECT_EQ(result.Untranslated, EquatableList<std::string>()) << result.ToString();
    // Every tool, blur mode, mask state and sheet in two languages draws far more than a few texts.
    EXPECT_GT(result.Strings, 2000);

    const std::vector<std::string> expected = ExpectedShots();
    EXPECT_EQ(result.Screenshots.Vector(), expected);
    for (const std::string& name : expected) {
        std::ifstream file(folder_ / "shots" / name, std::ios::binary);
        ASSERT_TRUE(file) << name;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const Png::Header header = Png::ReadHeader(bytes);
        EXPECT_EQ(header.Width, UiCheck::Width) << name;
        EXPECT_EQ(header.Height, UiCheck::Height) << name;
    }
}

TEST_F(UiCheckRun, WithoutAFolderEveryStateIsCheckedAndNothingIsWritten) {
    FakeSelfTestWindow window(640, 400, true);
    PixelBufferRef image = SelfTest::Synthesize(64, 48);
    const UiCheck::Result result = UiCheck::Run(window, image.Get(), std::nullopt);
    EXPECT_TRUE(result.Screenshots.IsEmpty());
    EXPECT_GT(result.Strings, 2000);
    EXPECT_TRUE(Empty(folder_));
}

// A chrome whose options bar shows an English word in every frame and that has no filter sheets: the
// word is listed once for Korean, however many states drew it, and every filter and the adjustment
// layer are named as sheets that did not open, in both languages.
TEST_F(UiCheckRun, UntranslatedTextsAndMissingSheetsAreListedOnceEach) {
    FakeSelfTestWindow window(640, 400, true);
    ChromePanels panels;
    panels.OptionsBar = [](Ui& ui, const Rect& bar) { ui.Text("Snap", bar, Ui::Ink); };
    window.TheChrome()->SetPanels(panels);
    PixelBufferRef image = SelfTest::Synthesize(64, 48);
    const UiCheck::Result result = UiCheck::Run(window, image.Get(), std::nullopt);

    std::set<std::string> expected{"ko: Snap"};
    for (const std::string code : {"en", "ko"}) {
        for (const std::string_view filter : EnumNames<FilterCommand>())
            expected.insert(code + ": no sheet opened for " + std::string(filter));
        expected.insert(code + ": no sheet opened for adjustment layer");
    }
    EXPECT_EQ(std::set<std::string>(result.Untranslated.begin(), result.Untranslated.end()), expected);
    EXPECT_EQ(size_t(result.Untranslated.Count()), expected.size());  // each once
    EXPECT_TRUE(std::is_sorted(result.Untranslated.begin(), result.Untranslated.end()));
    EXPECT_FALSE(result.Passed());
}

// A device whose Korean family draws no glyph at all (as a font that only claims the language would):
// every Korean text fails, the English ones pass, and the check fails.
TEST_F(UiCheckRun, AFamilyWithoutGlyphsFailsEveryTextItDraws) {
    FakeSelfTestWindow window(640, 400, true);
    window.Measure().Glyphless = {Ui::MakeFormat(Ui::FormatKind::Normal, Language::Korean, 1).Family};
    PixelBufferRef image = SelfTest::Synthesize(64, 48);
    const UiCheck::Result result = UiCheck::Run(window, image.Get(), std::nullopt);
    EXPECT_FALSE(result.Passed());
    int32_t korean = 0;
    for (const std::string& line : result.Untranslated) {
        EXPECT_EQ(line.rfind("ko: ", 0), 0u) << line;
        if (line.ends_with(" drew empty boxes")) ++korean;
    }
    EXPECT_GT(korean, 50) << result.ToString();
    EXPECT_EQ(result.Untranslated.Count(), korean);
}

// A window that has drawn nothing yet has no back buffer: the screenshot says so and writes nothing.
TEST_F(UiCheckRun, AScreenshotWithoutAFrameIsNamedSoAndNotWritten) {
    FakeSelfTestWindow window(64, 48, true);
    EXPECT_EQ(UiCheck::Screenshot(window, "shots", "ui-en.png"), "ui-en.png (no frame)");
    EXPECT_TRUE(Empty(folder_));
    window.Render(false);
    EXPECT_EQ(UiCheck::Screenshot(window, "shots", "ui-en.png"), "ui-en.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "shots" / "ui-en.png"));
}

// A window whose drawing fails: after a number of frames, or in every frame while a mask is edited (as a
// device without Direct2D's Alpha Mask effect fails).
class FailingWindow final : public ISelfTestWindow {
public:
    explicit FailingWindow(int32_t framesBeforeFailing, bool failOnMasks = false)
        : inner_(UiCheck::Width, UiCheck::Height, true), left_(framesBeforeFailing), failOnMasks_(failOnMasks) {}
    CanvasView& View() override { return inner_.View(); }
    ICommandHost& Host() override { return inner_.Host(); }
    MenuBar& Menus() override { return inner_.Menus(); }
    INativeMenus& NativeMenus() override { return inner_.NativeMenus(); }
    Chrome* TheChrome() override { return inner_.TheChrome(); }
    void Render(bool present) override {
        if (left_-- == 0 || (failOnMasks_ && inner_.View().EditingMask()))
            throw InvalidOperationError("EndDraw failed: 0x8899000C");
        inner_.Render(present);
    }
    PixelBufferRef CaptureBackBuffer() override { return inner_.CaptureBackBuffer(); }
    void SendCommand(int32_t id) override { inner_.SendCommand(id); }
    bool WriteProject(const std::string& path) override { return inner_.WriteProject(path); }
    bool OpenPath(const std::string& path) override { return inner_.OpenPath(path); }
    void Drop(const std::vector<std::string>& paths) override { inner_.Drop(paths); }
    void DropImage(std::span<const uint8_t> png) override { inner_.DropImage(png); }
    bool WriteJpeg(PixelBuffer& pixels, const std::string& path) override { return inner_.WriteJpeg(pixels, path); }
    PixelBufferRef ReadImage(const std::string& path) override { return inner_.ReadImage(path); }

private:
    FakeSelfTestWindow inner_;
    int32_t left_;
    bool failOnMasks_;
};

TEST_F(UiCheckRun, AnExceptionLeavesTheCheckAndTheLanguageIsPutBack) {
    Localizer::SetCurrent(Language::English);
    const int32_t live = PixelBuffer::LiveCount();
    {
        FailingWindow window(30);  // in the Korean tools
        PixelBufferRef image = SelfTest::Synthesize(64, 48);
        EXPECT_THROW(UiCheck::Run(window, image.Get(), std::nullopt), InvalidOperationError);
    }
    EXPECT_EQ(Localizer::Current(), Language::English);
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

// A device whose windows with the chrome are the fake's (the other whole-program checks, which ask for
// none, do not run): the driver runs the check with the report's folder and lists its screenshots.
struct WindowedDevice final : ISelfTestDevice {
    std::string missingEffects;  // what the probe would say the device lacks
    bool framesFailOnMasks = false;

    bool IsWarp() const override { return true; }
    std::string Adapter() const override { return "fake"; }
    std::string FeatureLevel() const override { return "Level_11_0"; }
    FormatSupport Probe(SurfaceFormat) override { return {true, true, true, true}; }
    SurfaceFormat Choose() override { return SurfaceFormat::B8G8R8A8; }
    PixelBufferRef Decode(const std::string&, SurfaceFormat) override { return SelfTest::Synthesize(96, 64); }
    std::optional<double> PresentInWindow(const PixelBufferPtr&, SurfaceFormat) override { return 1.0; }
    std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat, int32_t width, int32_t height, bool withChrome) override {
        if (!withChrome) return nullptr;
        if (framesFailOnMasks) return std::make_unique<FailingWindow>(-1, true);
        return std::make_unique<FakeSelfTestWindow>(width, height, true);
    }
    std::unique_ptr<IRenderBackend> MakeRenderBackend() override { return std::make_unique<SoftwareRenderBackend>(); }
    std::string MissingEffects() override { return missingEffects; }
    int64_t PeakWorkingSet() const override { return 0; }
    int64_t HeapBytes() const override { return 0; }
    int64_t ExecutableBytes() const override { return 0; }
};

TEST_F(UiCheckRun, TheSelfTestReportsTheCheckAndKeepsItsScreenshotsBesideTheReport) {
    std::ofstream(folder_ / "picture.png") << "decoded by the fake";
    std::ostringstream out, err;
    SelfTest::Run([] { return std::make_unique<WindowedDevice>(); }, (folder_ / "picture.png").string(),
                  (folder_ / "out" / "r.json").string(), out, err);
    const JsonValue report = JsonValue::Parse(out.str());
    std::vector<std::string> names;
    for (const auto& [name, value] : report.Members()) names.emplace_back(name);
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    const std::vector<std::string> group(names.begin() + at("panelStrings"), names.begin() + at("panelPassed") + 1);
    EXPECT_EQ(group, (std::vector<std::string>{"panelStrings", "panelUntranslated", "panelScreenshots", "panelUnchecked",
                                               "panelPassed"}));
    EXPECT_EQ(report.Find("panelUnchecked")->GetString(), "");

    EXPECT_GT(report.Find("panelStrings")->GetInt64(), 2000);
    EXPECT_EQ(report.Find("panelUntranslated")->GetInt64(), 0);
    EXPECT_TRUE(report.Find("panelPassed")->GetBool());
    std::string joined;
    for (const std::string& name : ExpectedShots()) joined += (joined.empty() ? "" : " ") + name;
    EXPECT_EQ(report.Find("panelScreenshots")->GetString(), joined);
    for (const std::string& name : ExpectedShots()) EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "out" / name)) << name;
    for (const JsonValue& failure : report.Find("failures")->Items())
        EXPECT_EQ(failure.GetString().find("panel"), std::string::npos) << failure.GetString();
    EXPECT_EQ(report.Find("pixelBufferLiveCount")->GetInt64(), 0);
}

// Given the probe's reason, states the device cannot draw are named with it and go unread; the walk
// goes on and the rest still passes.
TEST_F(UiCheckRun, StatesTheDeviceCannotDrawAreNamedWithTheProbesReason) {
    FailingWindow window(-1, true);
    PixelBufferRef image = SelfTest::Synthesize(64, 48);
    const UiCheck::Result result =
        UiCheck::Run(window, image.Get(), (folder_ / "shots").string(), "no Alpha Mask effect (Wine)");
    // Adding the mask in the set-up makes it the target, so the English tools are drawn over it too.
    std::string english;
    for (const std::string_view tool : EnumNames<CanvasTool>()) english += "en tool " + std::string(tool) + ", ";
    EXPECT_EQ(result.Unchecked, english +
                                    "en blur mode Blur, en blur mode Smudge, en blur mode Liquify, en mask Brush, "
                                    "en mask CloneStamp, en mask Gradient, en unlinked mask, ko mask Brush, "
                                    "ko mask CloneStamp, ko mask Gradient, ko unlinked mask: no Alpha Mask effect (Wine)");
    EXPECT_TRUE(result.Passed()) << result.ToString();
    EXPECT_GT(result.Strings, 1000);
    const auto shots = result.Screenshots.Vector();
    EXPECT_EQ(shots[0], "ui-en.png (no frame)");
    EXPECT_EQ(shots[2], "ui-en-levels.png");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "shots" / "ui-en.png"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "shots" / "ui-en-levels.png"));

    // Without a reason the same failure leaves the check.
    FailingWindow strict(-1, true);
    EXPECT_THROW(UiCheck::Run(strict, image.Get(), std::nullopt), InvalidOperationError);
}

// The program's windows draw what the device lacks in software, so the self-test excuses no state by the
// probe's reason: a frame that fails in its window is the panel check's failure, not an unchecked state.
TEST_F(UiCheckRun, TheSelfTestJudgesEveryStateWhateverTheDeviceLacks) {
    std::ofstream(folder_ / "picture.png") << "decoded by the fake";
    std::ostringstream out, err;
    SelfTest::Run(
        [] {
            auto device = std::make_unique<WindowedDevice>();
            device->missingEffects = "the Direct2D Alpha Mask effect is not registered (CreateEffect 0x80040154)";
            device->framesFailOnMasks = true;
            return device;
        },
        (folder_ / "picture.png").string(), std::nullopt, out, err);
    const JsonValue report = JsonValue::Parse(out.str());
    std::vector<std::string> failures;
    for (const JsonValue& failure : report.Find("failures")->Items()) failures.emplace_back(failure.GetString());
    EXPECT_NE(std::find(failures.begin(), failures.end(), "panel check failed: EndDraw failed: 0x8899000C"),
              failures.end())
        << out.str();
    EXPECT_FALSE(report.Find("panelUnchecked").has_value());
}

// A device without windows cannot run the check: it raises, and the driver reports that it did not run.
TEST(UiCheckDevice, ADeviceWithoutWindowsRaisesThatTheCheckDidNotRun) {
    struct NoWindows final : ISelfTestDevice {
        bool IsWarp() const override { return false; }
        std::string Adapter() const override { return "none"; }
        std::string FeatureLevel() const override { return "Level_11_0"; }
        FormatSupport Probe(SurfaceFormat) override { return {}; }
        SurfaceFormat Choose() override { return SurfaceFormat::B8G8R8A8; }
        PixelBufferRef Decode(const std::string&, SurfaceFormat) override { return {}; }
        std::optional<double> PresentInWindow(const PixelBufferPtr&, SurfaceFormat) override { return std::nullopt; }
        std::unique_ptr<ISelfTestWindow> OpenWindow(SurfaceFormat, int32_t, int32_t, bool) override { return nullptr; }
        std::unique_ptr<IRenderBackend> MakeRenderBackend() override { return nullptr; }
        std::string MissingEffects() override { return {}; }
        int64_t PeakWorkingSet() const override { return 0; }
        int64_t HeapBytes() const override { return 0; }
        int64_t ExecutableBytes() const override { return 0; }
    } device;
    PixelBufferRef image = SelfTest::Synthesize(16, 16);
    try {
        UiCheck::Run(device, SurfaceFormat::B8G8R8A8, image.Get(), std::nullopt);
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), SelfTest::NotRun);
    }
}

}  // namespace
}  // namespace ormolite::shell
