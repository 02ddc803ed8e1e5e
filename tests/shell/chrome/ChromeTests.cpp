/*
 * Tests Chrome, the frame of panels, status bar and sheets around the document canvas, by running
 * it against the doubles in ChromeFakes.h and checking the geometry, the drawn texts and how input
 * is routed. The ChromeTest fixture binds a Chrome to fresh doubles, and SetUp gives it a 1000 ×
 * 800 document at zoom 0.5 titled "Untitled". Frame clears the painter before each Draw, so
 * TextCall sees only the latest frame. ScriptSheet lets a test script a sheet's content, flags and
 * answers, and it writes accepts, cancels and canvas events into the fixture's shared log. Tests
 * that need their own panels build a second Chrome named `full`.
 */
#include "shell/chrome/Chrome.h"

#include <gtest/gtest.h>

#include "core/model/Localizer.h"
#include "shell/chrome/SheetLayout.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FakeView;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

// A sheet whose rows and answers a test sets; it writes what happens to it into a shared log.
class ScriptSheet : public Sheet {
public:
    // log_ is held by reference, so the vector must outlive the sheet. The fixture's log does.
    ScriptSheet(std::string name, std::vector<std::string>& log, double width = 360)
        : name_(std::move(name)), log_(log), width_(width) {}
    std::string Title() const override { return name_; }
    double Width() const override { return width_; }
    // With no content set, the sheet body is empty, which gives the 100-DIP height checked in the
    // stacking test.
    void Content(SheetLayout& layout) override {
        if (content) content(layout);
    }
    void Accept() override { log_.push_back(name_ + " accept"); }
    void Cancel() override { log_.push_back(name_ + " cancel"); }
    bool CanAccept() const override { return canAccept; }
    bool UsesCanvas() const override { return usesCanvas; }
    void CanvasPress(const Point& p, bool ctrl) override {
        log_.push_back("press " + p.ToString() + (ctrl ? " ctrl" : ""));
    }
    // The third argument is ignored. Travel is printed with FormatDouble, so 15 shows as "15".
    void CanvasDrag(const Point& p, double travel, bool) override {
        log_.push_back("drag " + p.ToString() + " " + FormatDouble(travel));
    }
    void CanvasRelease() override { log_.push_back("release"); }
    std::optional<bool> Preview() const override { return preview; }
    void SetPreview(std::optional<bool> v) override { preview = v; }
    // Returns an empty std::function unless a test has assigned one.
    std::function<void()> Reset() override { return reset; }
    bool Cancellable() const override { return cancellable; }
    bool FollowsFilterSession() const override { return filter; }

    std::function<void(SheetLayout&)> content;
    bool canAccept = true, usesCanvas = false, cancellable = true, filter = false;
    std::optional<bool> preview;
    std::function<void()> reset;

private:
    std::string name_;
    std::vector<std::string>& log_;
    double width_;
};

class ChromeTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    FakeView view;
    RecordingPainter painter;
    // Shared by every ScriptSheet that Push creates, so the order of events across sheets can be
    // checked.
    std::vector<std::string> log;
    // Ids passed to the chrome's run callback, which always reports success.
    std::vector<int32_t> ran;
    int opened = 0;
    // Declared after the doubles it refers to, because members are built in declaration order and
    // the Chrome needs view, host and measure to exist already.
    Chrome chrome{view, host, measure, [this] { ++opened; }, [this](int32_t id) { ran.push_back(id); return true; }};

    // The status bar and sheet placement depend on a document, so one is present by default. Tests
    // that need none reset it.
    void SetUp() override { view.document = DocumentFacts{1000, 800, 72, 0.5, "Untitled", {}}; }
    void Frame(int32_t w = 1280, int32_t h = 800, double s = 1) {
        painter.Clear();
        chrome.Draw(painter, w, h, s);
    }
    std::shared_ptr<ScriptSheet> Push(const std::string& name, double width = 360) {
        auto sheet = std::make_shared<ScriptSheet>(name, log, width);
        // Returns the shared_ptr so the test can change flags or content after opening. The
        // changes take effect on the next Frame.
        chrome.Open(sheet);
        return sheet;
    }
};

TEST(ChromeLayoutTest, CanvasAreaAndPanelsFollowTheScale) {
    struct Case {
        int32_t w, h;
        double s;
        Rect canvas;
    };
    // At scale 1 the options bar is 42 high, the tabs 30, the rail 48 wide, the layers panel 264
    // wide and the status bar 26 high. The canvas is therefore 1280 − 48 − 264 = 968 by 800 − 72 −
    // 26 = 702. At 1.5 and 1.25 every band scales by s. A window too small for the bands still
    // gets a 1 × 1 canvas at the usual corner.
    const Case cases[] = {
        {1280, 800, 1, {48, 72, 968, 702}},
        {1280, 800, 1.5, {72, 108, 812, 653}},
        {200, 80, 1, {48, 72, 1, 1}},
        {1280, 800, 1.25, {60, 90, 890, 677.5}},
    };
    for (const Case& c : cases) EXPECT_EQ(Chrome::CanvasArea(c.w, c.h, c.s), c.canvas) << c.s;
    // The rail and the layers panel run from under the options bar to the status bar: 800 − 63 −
    // 39 = 698. The tabs span only the width between them.
    const Chrome::Layout layout = Chrome::LayoutOf(1280, 800, 1.5);
    EXPECT_EQ(layout.OptionsBar, (Rect{0, 0, 1280, 63}));
    EXPECT_EQ(layout.ToolRail, (Rect{0, 63, 72, 698}));
    EXPECT_EQ(layout.LayersPanel, (Rect{884, 63, 396, 698}));
    EXPECT_EQ(layout.StatusBar, (Rect{0, 761, 1280, 39}));
    EXPECT_EQ(layout.Tabs, (Rect{72, 63, 812, 45}));
}

TEST_F(ChromeTest, FrameDrawsItsPartsInOrderAndTheWelcomePanelOnlyWithoutADocument) {
    std::vector<std::string> order;
    ChromePanels panels;
    panels.OptionsBar = [&](Ui&, const Rect& r) { order.push_back("options " + r.ToString()); };
    panels.ToolRail = [&](Ui&, const Rect&) { order.push_back("rail"); };
    panels.LayersPanel = [&](Ui&, const Rect&) { order.push_back("layers"); };
    panels.Tabs = [&](Ui& ui, const Rect& r) {
        // The status bar has been drawn by now.
        order.push_back("tabs " + r.ToString() + " after " + ui.Texts().back());
    };
    // Only this Chrome has panel callbacks. The fixture's `chrome` is built without them.
    Chrome full(view, host, measure, [] {}, [](int32_t) { return true; }, panels);
    full.Draw(painter, 1280, 800, 1);
    // The tabs start at the canvas's left edge, 48, not at the window's left.
    const Rect options{0, 0, 1280, 42}, tabs{48, 42, 968, 30};
    EXPECT_EQ(order, (std::vector<std::string>{"options " + options.ToString(), "rail", "layers",
                                               "tabs " + tabs.ToString() + " after Untitled"}));
    // The "%" label and "Untitled" are listed as interface texts, but the zoom number inside its
    // field is not.
    EXPECT_EQ(full.Toolkit().Texts(), (std::vector<std::string>{"%", "1000 × 800 px", "Untitled"}));

    view.document.reset();
    full.Draw(painter, 1280, 800, 1);
    // Without a document, the welcome panel's texts replace the status bar's texts entirely.
    EXPECT_EQ(full.Toolkit().Texts(),
              (std::vector<std::string>{"No document", "Open an image or a project to begin.", "Open…"}));
}

TEST_F(ChromeTest, StatusBarZoomFieldCommitsThroughTheViewAndShowsADecimalBelowTenPercent) {
    Frame();
    ASSERT_NE(painter.TextCall("50"), nullptr);
    const PaintCall* size = painter.TextCall("1000 × 800 px");
    ASSERT_NE(size, nullptr);
    // The size text sits in the status bar, whose top is 800 − 26 = 774, in a box 200 wide
    // starting at 92.
    EXPECT_EQ(size->area, (Rect{92, 774, 200, 26}));
    EXPECT_EQ(size->format.Size, 10.5f);
    EXPECT_EQ(size->colour, Ui::Muted);

    // (20, 785) lies in the zoom field at the left of the status bar. The view then receives
    // exactly 25 on Enter, and KeyDown reports the key as handled.
    chrome.PointerDown({20, 785}, false);
    chrome.Char(u'2');
    chrome.Char(u'5');
    EXPECT_TRUE(chrome.KeyDown(0x0D, false, false, false));
    EXPECT_EQ(view.zooms, (std::vector<double>{25}));

    // 0.0525 is 5.25 percent, and below ten percent one decimal is shown.
    view.document->Zoom = 0.0525;
    Frame();
    EXPECT_NE(painter.TextCall("5.2"), nullptr);  // 5.25 to one decimal, ties to even

    // A document's own title is not an interface text.
    view.document->Title = "holiday.png";
    Frame();
    EXPECT_NE(painter.TextCall("holiday.png"), nullptr);
    // "holiday.png" is drawn but is not an interface text, so only the two chrome texts remain.
    EXPECT_EQ(chrome.Toolkit().Texts(), (std::vector<std::string>{"%", "1000 × 800 px"}));
}

TEST_F(ChromeTest, AStatusNoticeStandsInPlaceOfTheTitleInTheWarningColour) {
    view.document->Title = "holiday.png";
    view.document->Notice = "Choose a layer to paint on.";
    Frame();
    const PaintCall* notice = painter.TextCall("Choose a layer to paint on.");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->colour, Ui::Warning);
    // The notice starts 10 past the end of the size text (92 + 200 = 292) and runs to 12 short of
    // the window's edge.
    EXPECT_EQ(notice->area.X, 12 + 290);
    EXPECT_EQ(notice->area.X + notice->area.Width, 1280 - 12) << "it may run to the bar's end";
    EXPECT_EQ(painter.TextCall("holiday.png"), nullptr);
    view.document->Notice.clear();
    Frame();
    EXPECT_NE(painter.TextCall("holiday.png"), nullptr);
    EXPECT_EQ(painter.TextCall("Choose a layer to paint on."), nullptr);
}

TEST_F(ChromeTest, ARunningJobShowsItsShareAndACancelButtonInPlaceOfTheTitle) {
    view.document->Title = "holiday.png";
    view.document->Notice = "an older notice";
    view.document->Work = "Applying Motion Blur\u2026";
    // 0.427 is 42.7 percent, shown as "42%".
    view.document->WorkDone = 0.427;
    Frame();
    const PaintCall* work = painter.TextCall("Applying Motion Blur\u2026");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->area.X, 12 + 290);
    EXPECT_EQ(work->colour, Ui::Ink);
    EXPECT_NE(painter.TextCall("42%"), nullptr) << "the share done, rounded down";
    EXPECT_EQ(painter.TextCall("holiday.png"), nullptr);
    EXPECT_EQ(painter.TextCall("an older notice"), nullptr) << "the job stands in for both";
    bool bar = false;
    // The progress bar is found as any accent-coloured fill that is 6 high.
    for (const PaintCall* fill : painter.OfKind(PaintCall::Fill))
        bar = bar || (fill->colour == Ui::Accent && fill->area.Height == 6);
    EXPECT_TRUE(bar);
    const PaintCall* cancel = painter.TextCall("Cancel");
    ASSERT_NE(cancel, nullptr);
    // The Cancel button lies inside the status bar, below its top at 774, and a click inside its
    // text box calls the view's CancelWork.
    EXPECT_GT(cancel->area.Y, 774);
    chrome.PointerDown({cancel->area.X + 5, cancel->area.Y + 5}, false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"cancel work"}));

    // The language is process-wide state, so it is saved and restored to keep later tests in
    // English.
    const Language kept = Localizer::Current();
    Localizer::SetCurrent(Language::Korean);
    Frame();
    EXPECT_NE(painter.TextCall("취소"), nullptr);
    Localizer::SetCurrent(kept);
}

// A chosen text layer in a family that is not installed says so in the status bar, with what draws it,
// in the interface's language; nothing is said when every family is installed.
TEST_F(ChromeTest, StatusBarNamesMissingFontsAndWhatDrawsThem) {
    struct Case {
        Language language;
        std::vector<std::pair<std::string, std::string>> missing;
        const char* shown;
    };
    // Each pair is a missing family and what draws it in its place. The third case shows the
    // families joined before the arrow and an empty substitute left out after it.
    const std::vector<Case> cases = {
        {Language::English, {{"Malgun Gothic", "NanumGothic"}}, "Not installed: Malgun Gothic \u2192 NanumGothic"},
        {Language::Korean, {{"Malgun Gothic", "NanumGothic, DejaVu Sans"}},
         "설치되지 않음: Malgun Gothic \u2192 NanumGothic, DejaVu Sans"},
        {Language::English, {{"Malgun Gothic", ""}, {"Arial", "DejaVu Sans"}},
         "Not installed: Malgun Gothic, Arial \u2192 DejaVu Sans"},
    };
    const Language kept = Localizer::Current();
    for (const Case& c : cases) {
        Localizer::SetCurrent(c.language);
        view.document->MissingFonts = c.missing;
        Frame();
        const PaintCall* notice = painter.TextCall(c.shown);
        ASSERT_NE(notice, nullptr) << c.shown;
        EXPECT_EQ(notice->colour, Ui::Warning);
        // The notice gets real width rather than being squeezed, but it must not pass the window's
        // right edge.
        EXPECT_GT(notice->area.Width, 100);
        EXPECT_LE(notice->area.X + notice->area.Width, 1280);
    }
    Localizer::SetCurrent(kept);
    view.document->MissingFonts.clear();
    Frame();
    for (const std::string& text : chrome.Toolkit().Texts()) EXPECT_EQ(text.find("Not installed"), std::string::npos);
    EXPECT_NE(painter.TextCall("1000 × 800 px"), nullptr);
}

TEST_F(ChromeTest, WelcomeButtonIsCentredBelowItsTextAndRunsTheOpenAction) {
    view.document.reset();
    Frame();
    const PaintCall* title = painter.TextCall("Open an image or a project to begin.");
    ASSERT_NE(title, nullptr);
    // 351 is half the canvas height of 702, so the prompt's 30-high box sits 40 above the canvas's
    // centre line, at Y 383.
    EXPECT_EQ(title->area, (Rect{48, 72 + 351 - 40, 968, 30}));
    EXPECT_EQ(title->format.Align, TextAlign::Centre);
    const PaintCall* label = painter.TextCall("Open…");
    ASSERT_NE(label, nullptr);
    // "Open…" is five UTF-16 units at 6 each under FixedMeasure, plus 32 of padding, which gives
    // 62.
    const double width = 5 * 6 + 32;
    // The button is centred across the canvas width and starts 8 below the prompt's bottom edge at
    // 383 + 30.
    EXPECT_EQ(label->area, (Rect{48 + (968 - width) / 2, 383 + 30 + 8, width, 30}));
    // (532, 430) falls inside the button, which spans x 501 to 563 and y 421 to 451.
    chrome.PointerDown({532, 430}, false);
    EXPECT_EQ(opened, 1);
}

TEST_F(ChromeTest, SheetsStackFromTheCanvasCornerAndAnEmptySheetIsAHundredDipsHigh) {
    Push("first");
    Push("second");
    Frame();
    ASSERT_EQ(chrome.SheetRects().size(), 2u);
    // The first sheet ends 16 short of the canvas's right edge (1016) and starts 16 below its top
    // (72). Each later sheet moves 24 left and 24 down.
    EXPECT_EQ(chrome.SheetRects()[0], (Rect{640, 88, 360, 100}));
    EXPECT_EQ(chrome.SheetRects()[1], (Rect{616, 112, 360, 100}));

    // At 1.5 the same sheets scale with everything else.
    Frame(1280, 800, 1.5);
    // At 1.5 the size and the 24-DIP inset scale too, giving (320, 132, 540, 150).
    EXPECT_EQ(chrome.SheetRects()[0], (Rect{72 + 812 - 540 - 24, 108 + 24, 540, 150}));

    // Without a document: centred, at least 16 DIPs below the canvas top, each next one 24 DIPs on.
    view.document.reset();
    Frame();
    EXPECT_EQ(chrome.SheetRects()[0], (Rect{48 + (968 - 360) / 2.0, 72 + (702 - 100) / 2.0, 360, 100}));
    EXPECT_EQ(chrome.SheetRects()[1], (Rect{48 + (968 - 360) / 2.0 + 24, 72 + (702 - 100) / 2.0 + 24, 360, 100}));
    // In a window 200 high, centring would lift the sheet above the canvas, so its top is held 16
    // below the canvas.
    Frame(1280, 200);
    EXPECT_EQ(chrome.SheetRects()[0].Y, 72 + 16);

    // Wider than the window: starts at x = 0.
    Push("wide", 1400);
    Frame();
    EXPECT_EQ(chrome.SheetRects()[2].X, 0);
}

TEST_F(ChromeTest, SheetFrameDrawsTitleRuleAndButtonRow) {
    auto sheet = Push("Sized");
    sheet->content = [](SheetLayout& layout) { layout.Take(50); };
    sheet->preview = true;
    sheet->reset = [] {};
    Frame();
    const Rect r = chrome.SheetRects()[0];
    // 18 + 22 + 12 + 50 + 22 + 30 + 18
    EXPECT_EQ(r, (Rect{640, 88, 360, 172}));
    const PaintCall* title = painter.TextCall("Sized");
    ASSERT_NE(title, nullptr);
    // The title is inset 18 from the sheet's left and top and spans 360 − 36 = 324.
    EXPECT_EQ(title->area, (Rect{658, 106, 324, 22}));
    EXPECT_EQ(title->format.Weight, 600);
    // The button row's top is the sheet bottom minus the 18 margin and the 30 button height: 212.
    const double b = 88 + 172 - 18 - 30;
    const PaintCall* preview = painter.TextCall("Preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->area.X, 658 + 20);
    const PaintCall* reset = painter.TextCall("Reset");
    ASSERT_NE(reset, nullptr);
    // Reset starts at 740 and is 54 wide: "Reset" is 30 wide and the button adds 24 of padding.
    EXPECT_EQ(reset->area, (Rect{658 + 42 + 26 + 14, b, 30 + 24, 30}));
    const PaintCall* ok = painter.TextCall("OK");
    ASSERT_NE(ok, nullptr);
    // OK is right-aligned inside the 18 margin, at 906, and Cancel sits 8 to its left, at 822.
    EXPECT_EQ(ok->area, (Rect{640 + 360 - 18 - 76, b, 76, 30}));
    const PaintCall* cancel = painter.TextCall("Cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->area, (Rect{640 + 360 - 18 - 76 - 8 - 76, b, 76, 30}));
    bool rule = false;
    // The rule runs across the full sheet width, 11 above the button row, at y 201.
    for (const PaintCall* line : painter.OfKind(PaintCall::Line))
        rule = rule || (line->from == Point{640, b - 11} && line->to == Point{1000, b - 11} && line->colour == Ui::Deep);
    EXPECT_TRUE(rule);

    // A click on the Preview box turns preview from true to false. A click on OK then accepts the
    // sheet and closes it.
    chrome.PointerDown({660 + 5, b + 10}, false);  // the Preview box
    EXPECT_EQ(sheet->preview, false);
    chrome.PointerDown({ok->area.X + 5, b + 10}, false);
    EXPECT_EQ(log, (std::vector<std::string>{"Sized accept"}));
    EXPECT_TRUE(chrome.OpenSheets().empty());
}

TEST_F(ChromeTest, AcceptWaitsForCanAcceptAndCancelAlwaysCloses) {
    auto sheet = Push("S");
    sheet->canAccept = false;
    Frame();
    // Enter is still taken while CanAccept is false, but the sheet stays open, OK is drawn muted
    // and a click on it does nothing.
    EXPECT_TRUE(chrome.SheetKey(0x0D, false, false, false));
    EXPECT_EQ(chrome.OpenSheets().size(), 1u);
    const PaintCall* ok = painter.TextCall("OK");
    EXPECT_EQ(ok->colour, Ui::Muted);
    chrome.PointerDown({ok->area.X + 5, ok->area.Y + 5}, false);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(chrome.SheetKey(0x1B, false, false, false));
    EXPECT_EQ(log, (std::vector<std::string>{"S cancel"}));
    EXPECT_FALSE(chrome.HasSheet());
    // With no sheet open, SheetKey returns false, so the key can go on to other handlers.
    EXPECT_FALSE(chrome.SheetKey(0x0D, false, false, false));

    // An Accept that fails leaves the sheet open.
    class Failing : public ScriptSheet {
    public:
        using ScriptSheet::ScriptSheet;
        void Accept() override { throw std::runtime_error("disk full"); }
    };
    chrome.Open(std::make_shared<Failing>("F", log));
    // The exception from Accept leaves SheetKey and the sheet is still in the stack.
    EXPECT_THROW(chrome.SheetKey(0x0D, false, false, false), std::runtime_error);
    EXPECT_EQ(chrome.OpenSheets().size(), 1u);
}

TEST_F(ChromeTest, SheetKeysSwallowAllButTheZoomShortcutsAndAltPTogglesPreview) {
    auto sheet = Push("S");
    Frame();
    struct Case {
        int32_t key;
        bool ctrl, alt;
        bool taken;
    };
    // These are Windows virtual-key codes. Ctrl with 0, 1, numpad plus, numpad minus, = and -
    // passes through as a zoom shortcut. Ctrl+S, plain 0, plain A and Alt+P are taken.
    const Case cases[] = {
        {0x30, true, false, false}, {0x31, true, false, false}, {0x6B, true, false, false}, {0x6D, true, false, false},
        {0xBB, true, false, false}, {0xBD, true, false, false}, {0x53, true, false, true},  {0x30, false, false, true},
        {0x41, false, false, true}, {0x50, false, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(chrome.SheetKey(c.key, c.ctrl, false, c.alt), c.taken) << c.key;
    // With preview empty there is no Preview box, so Alt+P is consumed without setting a value.
    EXPECT_FALSE(sheet->preview.has_value()) << "without a Preview box Alt+P is only swallowed";
    sheet->preview = false;
    EXPECT_TRUE(chrome.SheetKey(0x50, false, false, true));
    EXPECT_EQ(sheet->preview, true);
    EXPECT_TRUE(chrome.SheetKey(0x50, true, false, true));
    EXPECT_EQ(sheet->preview, true) << "Ctrl+Alt+P is not the toggle";
    EXPECT_EQ(chrome.OpenSheets().size(), 1u);
}

TEST_F(ChromeTest, EscapeLeavesAFocusedFieldFirstThenCancels) {
    double width = 100;
    auto sheet = Push("S");
    sheet->content = [&](SheetLayout& layout) { layout.Number("Width", width, 0, [&](double v) { width = v; }, "px", 90); };
    Frame();
    const Rect r = chrome.SheetRects()[0];
    // Content starts 52 below the sheet's top (18 margin, 22 title, 12 gap), so this click lands
    // in the first row's field.
    chrome.PointerDown({r.X + 18 + 50, r.Y + 18 + 34 + 10}, false);
    ASSERT_EQ(chrome.Toolkit().FocusedId(), "Width");
    chrome.Char(u'7');
    // The typed 7 is dropped rather than committed: width stays 100, and only a second Escape
    // cancels the sheet.
    EXPECT_TRUE(chrome.SheetKey(0x1B, false, false, false));
    EXPECT_FALSE(chrome.Toolkit().FocusedId());
    EXPECT_EQ(width, 100);
    EXPECT_EQ(chrome.OpenSheets().size(), 1u);
    chrome.SheetKey(0x1B, false, false, false);
    EXPECT_TRUE(chrome.OpenSheets().empty());
}

TEST_F(ChromeTest, OnlyTheTopSheetAndTheCanvasTakeInputWhileSheetsAreOpen) {
    int panelClicks = 0;
    ChromePanels panels;
    panels.LayersPanel = [&](Ui& ui, const Rect& r) { ui.AddHit({r, [&] { ++panelClicks; }, nullptr, {}, nullptr, {}}); };
    Chrome full(view, host, measure, [] {}, [](int32_t) { return true; }, panels);
    auto lower = std::make_shared<ScriptSheet>("lower", log);
    auto upper = std::make_shared<ScriptSheet>("upper", log);
    full.Open(lower);
    full.Open(upper);
    full.Draw(painter, 1280, 800, 1);
    // The click is reported as handled even though the panel's hit never runs.
    EXPECT_TRUE(full.PointerDown({1100, 300}, false));
    EXPECT_EQ(panelClicks, 0) << "a click on the layers panel does nothing";
    // The lower sheet's OK button lies under a blocking region (outside the upper sheet's rectangle).
    const Rect low = full.SheetRects()[0];
    full.PointerDown({low.X + low.Width - 20, low.Y + low.Height - 20}, false);
    EXPECT_TRUE(log.empty());
    // OverPanels is true for areas the sheets block, including the lower sheet, and false for open
    // canvas.
    EXPECT_TRUE(full.OverPanels({low.X + 5, low.Y + 5}));
    EXPECT_TRUE(full.OverPanels({10, 10}));
    EXPECT_FALSE(full.OverPanels({100, 600}));
    // Opening nullptr adds no sheet: two Escapes then close upper and lower, and the panel takes
    // clicks again.
    full.Open(nullptr);
    upper->canAccept = true;
    full.SheetKey(0x1B, false, false, false);
    full.SheetKey(0x1B, false, false, false);
    full.Draw(painter, 1280, 800, 1);
    EXPECT_TRUE(full.PointerDown({1100, 300}, false));
    EXPECT_EQ(panelClicks, 1);
    EXPECT_FALSE(full.OverPanels({100, 600}));
}

TEST_F(ChromeTest, CanvasDragsGoToATopSheetThatUsesTheCanvas) {
    auto sheet = Push("S");
    sheet->usesCanvas = true;
    Frame(1280, 800, 2);  // travel is reported in DIPs
    // Set after the frame, so the press below maps (100, 150) to document point (4, 6).
    view.documentArea = {96, 144, 1000, 500};
    host.ctrl = true;
    // Ctrl is read from the host at press time, which gives " ctrl" in the log.
    EXPECT_TRUE(chrome.PointerDown({100, 150}, false));
    host.ctrl = false;
    // The move of 30 window pixels becomes 30 / 2 = 15 DIPs of travel at scale 2.
    chrome.PointerMoved({130, 150});
    // Points off the document produce no drag call, but the release is still logged.
    chrome.PointerMoved({2000, 150});  // off the document: no drag call
    chrome.PointerUp({2000, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"press Point { X = 4, Y = 6 } ctrl", "drag Point { X = 34, Y = 6 } 15",
                                             "release"}));
}

TEST_F(ChromeTest, TheFilterSheetFollowsTheViewsPreviewBelowOpenSheets) {
    ChromePanels panels;
    panels.MakeFilterSheet = [&] {
        auto sheet = std::make_shared<ScriptSheet>("filter", log);
        sheet->filter = true;
        return sheet;
    };
    Chrome full(view, host, measure, [] {}, [](int32_t) { return true; }, panels);
    auto size = std::make_shared<ScriptSheet>("size", log);
    full.Open(size);
    view.filtering = true;
    // HasSheet notices the view filtering and builds the filter sheet beneath the open one, at
    // index 0. The next call does not add a second one.
    EXPECT_TRUE(full.HasSheet());
    ASSERT_EQ(full.OpenSheets().size(), 2u);
    EXPECT_EQ(full.OpenSheets()[0]->Title(), "filter");
    EXPECT_EQ(full.OpenSheets()[1], size);
    full.HasSheet();
    EXPECT_EQ(full.OpenSheets().size(), 2u);
    view.filtering = false;
    // Once filtering stops, the next Draw removes the filter sheet.
    full.Draw(painter, 1280, 800, 1);
    ASSERT_EQ(full.OpenSheets().size(), 1u);
    EXPECT_EQ(full.OpenSheets()[0], size);
}

// The toolkit lets Tab walk every field of the frame and Enter commit whichever has focus; inside a sheet
// both keep to the sheet's own fields.
TEST_F(ChromeTest, TabAndEnterInsideASheetReachOnlyItsOwnFields) {
    double width = 10, height = 20;
    auto sheet = Push("S");
    sheet->content = [&](SheetLayout& layout) {
        layout.Number("Width", width, 0, [&](double v) { width = v; }, "", 90);
        layout.Number("Height", height, 0, [&](double v) { height = v; }, "", 90);
    };
    Frame();
    const Rect r = chrome.SheetRects()[0];
    // From the sheet's left: 18 margin, then the label column sized from "Height" (6 × 6 + 12), a
    // 6 gap and 5 into the field.
    const double fieldX = r.X + 18 + (6 * 6 + 12) + 6 + 5;
    // A row is 38 high, so 52 + 38 + 10 falls in the second field.
    chrome.PointerDown({fieldX, r.Y + 52 + 38 + 10}, false);
    ASSERT_EQ(chrome.Toolkit().FocusedId(), "Height");
    // Repeated Tabs cycle between the sheet's two fields and never reach the status bar.
    for (int i = 0; i < 4; ++i) {
        chrome.KeyDown(0x09, false, false, false);
        Frame();
        ASSERT_TRUE(chrome.Toolkit().FocusedId() == "Width" || chrome.Toolkit().FocusedId() == "Height")
            << *chrome.Toolkit().FocusedId();
    }
    EXPECT_TRUE(view.zooms.empty()) << "the status bar's zoom field was never focused or committed";

    // A zoom edit in progress when a sheet opens is committed then, not by the sheet's Enter.
    chrome.SheetKey(0x1B, false, false, false);
    chrome.SheetKey(0x1B, false, false, false);
    Frame();
    chrome.PointerDown({20, 785}, false);
    chrome.Char(u'3');
    ASSERT_EQ(chrome.Toolkit().FocusedId(), "status-zoom");
    // Opening a sheet commits the pending zoom edit of 3 and clears focus, so the sheet's later
    // Enter only accepts T.
    Push("T");
    EXPECT_EQ(view.zooms, (std::vector<double>{3}));
    EXPECT_FALSE(chrome.Toolkit().FocusedId());
    Frame();
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_EQ(view.zooms.size(), 1u);
    EXPECT_EQ(log.back(), "T accept");
}

// A sheet just opened has no field focused: Tab enters its first field (Shift+Tab its last), and what
// is typed then lands there instead of being lost.
TEST_F(ChromeTest, TabWithNoFocusEntersTheSheetsFieldsAndTypingLands) {
    struct Case {
        bool shift;
        const char* focused;
        double width, height;
    };
    // Tab enters the first field and Shift+Tab the last, and the typed 800 replaces that field's
    // value.
    for (const Case& c : {Case{false, "Width", 800, 20}, Case{true, "Height", 10, 800}}) {
        double width = 10, height = 20;
        auto sheet = Push("S");
        sheet->content = [&](SheetLayout& layout) {
            layout.Number("Width", width, 0, [&](double v) { width = v; }, "", 90);
            layout.Number("Height", height, 0, [&](double v) { height = v; }, "", 90);
        };
        Frame();
        ASSERT_FALSE(chrome.Toolkit().FocusedId());
        EXPECT_TRUE(chrome.SheetKey(0x09, false, c.shift, false));
        ASSERT_EQ(chrome.Toolkit().FocusedId(), std::string(c.focused));
        for (const char16_t digit : std::u16string(u"800")) chrome.Char(digit);
        Frame();
        chrome.SheetKey(0x0D, false, false, false);
        EXPECT_EQ(width, c.width) << c.shift;
        EXPECT_EQ(height, c.height) << c.shift;
        // One Enter both commits the focused field and accepts the sheet.
        EXPECT_FALSE(chrome.HasSheet());
    }
}

TEST_F(ChromeTest, ASheetTallerThanTheWindowKeepsItsButtonsInside) {
    auto sheet = Push("Tall");
    sheet->content = [](SheetLayout& layout) { layout.Take(1200); };
    Frame(1280, 800, 1);
    const Rect r = chrome.SheetRects()[0];
    // Content of 1200 makes the sheet taller than the window, so its bottom is pinned at 800 and
    // OK stays clickable.
    EXPECT_EQ(r.Y + r.Height, 800);
    const PaintCall* ok = painter.TextCall("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(ok->area.Y + ok->area.Height, 800);
    chrome.PointerDown({ok->area.X + 5, ok->area.Y + 5}, false);
    EXPECT_EQ(log, (std::vector<std::string>{"Tall accept"}));

    // A sheet that fits stays where the layout puts it.
    Push("Short")->content = [](SheetLayout& layout) { layout.Take(500); };
    Frame(1280, 800, 1);
    EXPECT_EQ(chrome.SheetRects()[0].Y, 88);
}

TEST_F(ChromeTest, HoverStartsTheTooltipTimerAndItsExpiryShowsTheTooltip) {
    ChromePanels panels;
    panels.ToolRail = [](Ui& ui, const Rect& r) {
        ui.Button({r.X + 4, r.Y + 4, 40, 40}, [] {}, std::string("Brush (B)"), false, true, nullptr, std::nullopt, false);
    };
    Chrome full(view, host, measure, [] {}, [](int32_t) { return true; }, panels);
    full.Draw(painter, 1280, 800, 1);
    // Entering the button returns true and starts timer 1 for 550 ms. Moving within the same
    // button returns false and starts no new timer.
    EXPECT_TRUE(full.PointerMoved({20, 60}));
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], (std::pair<int32_t, int32_t>{1, 550}));
    EXPECT_FALSE(full.PointerMoved({21, 61}));
    EXPECT_EQ(host.started.size(), 1u);
    // The clock is moved past the delay so the expiry counts. Timer then stops timer 1 and
    // invalidates exactly once.
    host.now += 550;
    const int32_t before = host.invalidations;
    full.Timer(1);
    EXPECT_EQ(host.stopped, (std::vector<int32_t>{1}));
    EXPECT_EQ(host.invalidations, before + 1);
    painter.Clear();
    full.Draw(painter, 1280, 800, 1);
    EXPECT_NE(painter.TextCall("Brush (B)"), nullptr);
}

TEST_F(ChromeTest, PopupDropsBelowTheClickedControl) {
    host.popupAnswer = 2;
    int32_t chosen = -5;
    auto sheet = Push("S");
    sheet->content = [&](SheetLayout& layout) {
        layout.Dropdown(std::nullopt, "Transparent", [&] {
            const PopupItem items[] = {{"A", false}, {"B", true}, {"C", false}};
            chosen = chrome.Popup(items);
        }, 150);
    };
    Frame();
    const Rect r = chrome.SheetRects()[0];
    chrome.PointerDown({r.X + 20, r.Y + 52 + 5}, false);
    EXPECT_EQ(chosen, 2);
    ASSERT_TRUE(host.lastPopupAnchor.has_value());
    // The anchor is the dropdown's own rectangle: content left (r.X + 18), content top (r.Y + 52),
    // 150 wide and 26 high.
    EXPECT_EQ(*host.lastPopupAnchor, (Rect{r.X + 18, r.Y + 52, 150, 26}));
    EXPECT_EQ(host.lastPopupItems.size(), 3u);
    // The anchor is cleared after the popup, so a Popup outside a click has none but still returns
    // the host's answer.
    EXPECT_FALSE(chrome.Toolkit().AnchorArea());
    EXPECT_EQ(chrome.Popup({}), 2);
    EXPECT_FALSE(host.lastPopupAnchor.has_value());
}

TEST_F(ChromeTest, DisposedChromeDrawsNothing) {
    chrome.Dispose();
    // A second Dispose is harmless, and a disposed chrome issues no paint calls.
    chrome.Dispose();
    Frame();
    EXPECT_TRUE(painter.calls.empty());
    EXPECT_TRUE(chrome.Disposed());
}

TEST(ChromeFormatTest, BlendNamesPercentPixelsAndShrink) {
    EXPECT_EQ(Chrome::BlendName(LayerBlendMode::Normal), TextKey::BlendNormal);
    EXPECT_EQ(Chrome::BlendName(LayerBlendMode::Multiply), TextKey::BlendMultiply);
    EXPECT_EQ(Chrome::BlendName(LayerBlendMode::ColorDodge), TextKey::BlendColorDodge);
    EXPECT_EQ(Chrome::BlendName(LayerBlendMode::Luminosity), TextKey::BlendLuminosity);
    // Values outside the enum, 13 and -1, fall back to the Normal name.
    EXPECT_EQ(Chrome::BlendName(static_cast<LayerBlendMode>(13)), TextKey::BlendNormal);
    EXPECT_EQ(Chrome::BlendName(static_cast<LayerBlendMode>(-1)), TextKey::BlendNormal);

    struct Case {
        double value;
        const char* percent;
        const char* pixels;
    };
    // Percent rounds to whole percent and Pixels to one decimal, with ties to even: 0.125 gives
    // "12%", 2.25 gives "2.2 px". A tiny negative gives "0", not "-0".
    const Case cases[] = {
        {0.125, "12%", "0.1 px"}, {2.25, "225%", "2.2 px"}, {0.135, "14%", "0.1 px"},
        {1, "100%", "1 px"},      {-0.001, "0%", "0 px"},   {12.25, "1225%", "12.2 px"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Chrome::Percent(c.value), c.percent) << c.value;
        EXPECT_EQ(Chrome::Pixels(c.value), c.pixels) << c.value;
    }
    Localizer::SetCurrent(Language::Korean);
    EXPECT_EQ(Chrome::Pixels(2.25), "2.2픽셀");
    Localizer::SetCurrent(Language::English);
    // Shrink keeps the centre (60, 45) and scales the size, so 100 × 50 at 0.5 becomes 50 × 25 at
    // (35, 32.5).
    EXPECT_EQ(Chrome::Shrink({10, 20, 100, 50}, 0.5), (Rect{35, 32.5, 50, 25}));
    EXPECT_TRUE(Chrome::Contains({0, 0, 10, 10}, {0, 0}));
    // The right edge is exclusive, so x = 10 on a 10-wide rectangle lies outside.
    EXPECT_FALSE(Chrome::Contains({0, 0, 10, 10}, {10, 5}));
}

}  // namespace
}  // namespace ormolite::shell
