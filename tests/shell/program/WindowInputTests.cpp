/*
 * Tests WindowInput, the router that takes a window's keys, buttons, moves, wheel turns and timers
 * and hands them to a canvas, a chrome, a shortcut callback and the window itself. The fakes write
 * each call to one shared journal and answer from sets of named steps they accept. Each test
 * chooses which part accepts, then compares the journal with the expected order of calls. Points
 * reach the chrome in client coordinates and the canvas through ToView, which here subtracts 10
 * from x and 20 from y. A part that throws during a move is reported to the router's log stream.
 */
#include "shell/program/WindowInput.h"

#include "tests/shell/chrome/ChromeFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ormolite::shell {
namespace {

// Every fake call is written to one shared journal, so the tests read the order in which the window's
// input reached the parts.
using Journal = std::vector<std::string>;

// Formats a point as "(x,y)" with the stream's default number format, so whole values print
// without decimals.
std::string At(const Point& p) {
    std::ostringstream text;
    text << "(" << p.X << "," << p.Y << ")";
    return text.str();
}

// The canvas side of the router: each answer comes from a public flag or the takes set, and the
// calls whose order matters are journaled.
class FakeCanvas final : public IInputCanvas {
public:
    explicit FakeCanvas(Journal& journal) : journal_(journal) {}
    std::set<std::string> takes;  // the key steps that answer true: "filter", "draft", "key"
    bool filtering = false, document = true, brushTool = false, autoScroll = false, redraw = false;
    bool throwOnMove = false;

    bool HasDocument() const override { return document; }
    // Client (50,60) becomes view (40,40), which is why the journals show two different points for
    // one press.
    Point ToView(const Point& client) const override { return {client.X - 10, client.Y - 20}; }
    bool IsFiltering() const override { return filtering; }
    bool Key(int32_t key, bool ctrl, bool shift, bool alt) override {
        // The filter preview takes the key only while filtering. With "filter" in takes but no
        // filter running, the key falls through to the "key" answer.
        const bool preview = filtering && takes.contains("filter");
        journal_.push_back("view.Key " + std::to_string(key) + (ctrl ? " ctrl" : "") + (shift ? " shift" : "") +
                           (alt ? " alt" : ""));
        return preview || takes.contains("key");
    }
    bool DraftKey(int32_t) override {
        journal_.push_back("view.DraftKey");
        return takes.contains("draft");
    }
    void PointerDown(const Point& view, bool pan, bool doubleClick) override {
        journal_.push_back("view.PointerDown " + At(view) + (pan ? " pan" : "") + (doubleClick ? " double" : ""));
    }
    void PointerMoved(const Point& view, bool, bool, bool) override {
        if (throwOnMove) throw std::runtime_error("broken tool");
        journal_.push_back("view.PointerMoved " + At(view));
    }
    void PointerUp() override { journal_.push_back("view.PointerUp"); }
    void Wheel(const Point& view, double notches, bool, bool) override {
        journal_.push_back("view.Wheel " + At(view) + " " + std::to_string(notches));
    }
    void BeginZoomClick(const Point& view, bool zoomOut) override {
        journal_.push_back("view.BeginZoomClick " + At(view) + (zoomOut ? " out" : " in"));
    }
    bool BeginBrushAdjust(const Point&) override {
        journal_.push_back("view.BeginBrushAdjust");
        // Answers true only when brushTool is set, which is what lets a right press start a brush
        // adjustment.
        return brushTool;
    }
    void DragBrushAdjust(const Point& view, bool) override { journal_.push_back("view.DragBrushAdjust " + At(view)); }
    void EndBrushAdjust() override { journal_.push_back("view.EndBrushAdjust"); }
    void CancelBrushAdjust() override { journal_.push_back("view.CancelBrushAdjust"); }
    bool WantsAutoScroll() const override { return autoScroll; }
    bool AutoScrollTick(bool, bool, bool) override {
        journal_.push_back("view.AutoScrollTick");
        return false;
    }
    void PointerOverCanvas(bool inside) override { journal_.push_back(inside ? "view.Inside" : "view.Outside"); }
    bool NeedsRedraw() const override { return redraw; }

private:
    Journal& journal_;
};

// The chrome side of the router: panelsFromX splits the client width into canvas on the left and
// panels on the right.
class FakeChrome final : public IInputChrome {
public:
    explicit FakeChrome(Journal& journal) : journal_(journal) {}
    std::set<std::string> takes;  // "sheet", "ui", "press", "textbox", "layermenu", "scroll"
    bool sheetOpen = false;
    double panelsFromX = 1000;  // client x from which the panels begin

    bool HasSheet() override { return sheetOpen; }
    bool SheetKey(int32_t, bool, bool, bool) override {
        journal_.push_back("chrome.SheetKey");
        return takes.contains("sheet");
    }
    bool UiKey(int32_t, bool) override {
        journal_.push_back("chrome.UiKey");
        return takes.contains("ui");
    }
    bool Char(char16_t) override { return takes.contains("char"); }
    bool OverPanels(const Point& client) const override { return client.X >= panelsFromX; }
    bool UiPointerDown(const Point& client, bool) override {
        journal_.push_back("chrome.PointerDown " + At(client));
        return takes.contains("press");
    }
    bool UiPointerMoved(const Point&) override { return false; }
    bool UiPointerUp(const Point& client) override {
        journal_.push_back("chrome.PointerUp " + At(client));
        // Always accepts the release, so a release routed to the chrome never also reaches the
        // view.
        return true;
    }
    bool TooltipPending() const override { return false; }
    void FinishRename(bool) override {}
    bool KeepsTextBox(const Point&) const override { return false; }
    // The box counts as open only once: finishing removes it from takes, so a test must put it
    // back before a second press.
    bool FinishTextBox(bool) override {
        const bool open = takes.contains("textbox");
        takes.erase("textbox");
        if (open) journal_.push_back("chrome.FinishTextBox");
        return open;
    }
    bool ContextMenu(const Point&) override {
        journal_.push_back("chrome.ContextMenu");
        return takes.contains("layermenu");
    }
    bool Scroll(const Point&, double) override { return takes.contains("scroll"); }

private:
    Journal& journal_;
};

// The window side: records capture, timers and invalidations, and reports tick counts set by the
// test; both counts start equal.
class FakeWindow final : public IInputWindow {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}
    int invalidated = 0;
    bool captured = false;
    std::set<int32_t> timers;
    uint64_t now = 1000, lastFrame = 1000;

    void Invalidate() override { ++invalidated; }
    void Capture() override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    void StartTimer(int32_t id, uint32_t) override { timers.insert(id); }
    void KillTimer(int32_t id) override { timers.erase(id); }
    bool TrackLeave() override { return true; }
    void PaintNow() override { journal_.push_back("window.PaintNow"); }
    uint64_t Ticks() const override { return now; }
    uint64_t LastFrameTick() const override { return lastFrame; }
    void ShowCanvasMenu() override { journal_.push_back("window.ShowCanvasMenu"); }

private:
    Journal& journal_;
};

// Everything wired together: canvas and chrome are attached, and a shortcut callback journals its
// call with Control and Alt marks and answers from shortcutTakes.
struct Rig {
    Journal journal;
    FakeCanvas canvas{journal};
    FakeChrome chrome{journal};
    FakeWindow window{journal};
    std::ostringstream log;
    // The log stream receives what the router reports when a part throws.
    WindowInput input{window, log};
    std::set<std::string> shortcutTakes;  // "bound": a command (enabled or not) is bound to the key

    Rig() {
        input.Attach(&canvas);
        input.Attach(&chrome);
        input.SetShortcuts([this](const Shortcut& s) {
            journal.push_back("menu.TryShortcut" + std::string(s.Control ? " ctrl" : "") + (s.Alt ? " alt" : ""));
            return shortcutTakes.contains("bound");
        });
    }
};

// ---- Key routing: the first of seven steps to take the key wins ----

struct RouteCase {
    const char* name;
    std::set<std::string> chromeTakes, canvasTakes;
    bool sheetOpen, filtering, bound, alt;
    Journal expected;
    bool taken;
};

// Each row sets which parts accept and checks the whole journal, so a step called too early, too
// late or not at all fails the row; 'B' is journaled as 66.
TEST(WindowInputKeys, SevenStepsInOrderFirstTakerWins) {
    const int32_t key = 'B';
    const std::vector<RouteCase> cases = {
        {"sheet takes", {"sheet"}, {}, true, false, false, false, {"chrome.SheetKey"}, true},
        // With a sheet open the toolkit's field is skipped even when it would take the key.
        {"sheet open declines", {"ui"}, {}, true, false, false, false,
         {"chrome.SheetKey", "view.DraftKey", "menu.TryShortcut", "view.Key 66"}, false},
        {"toolkit field", {"ui"}, {}, false, false, false, false, {"chrome.SheetKey", "chrome.UiKey"}, true},
        {"filter preview", {}, {"filter"}, false, true, false, false,
         {"chrome.SheetKey", "chrome.UiKey", "view.Key 66"}, true},
        {"draft key", {}, {"draft"}, false, false, true, false,
         {"chrome.SheetKey", "chrome.UiKey", "view.DraftKey"}, true},
        // A bound key is consumed by the shortcut step even when its command is disabled.
        {"shortcut", {}, {"key"}, false, false, true, false,
         {"chrome.SheetKey", "chrome.UiKey", "view.DraftKey", "menu.TryShortcut"}, true},
        // With Alt held an unbound key goes to the menu bar's access keys, never to the view.
        {"alt unbound", {}, {"key"}, false, false, false, true,
         {"chrome.SheetKey", "chrome.UiKey", "view.DraftKey", "menu.TryShortcut alt"}, false},
        {"view last", {}, {"key"}, false, false, false, false,
         {"chrome.SheetKey", "chrome.UiKey", "view.DraftKey", "menu.TryShortcut", "view.Key 66"}, true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.chrome.takes = c.chromeTakes;
        rig.chrome.sheetOpen = c.sheetOpen;
        rig.canvas.takes = c.canvasTakes;
        rig.canvas.filtering = c.filtering;
        if (c.bound) rig.shortcutTakes.insert("bound");
        // Only Alt can be held here, so the Control mark never shows in these journals.
        const bool taken = rig.input.KeyDown(key, HeldKeys{.Alt = c.alt});
        EXPECT_EQ(c.expected, rig.journal);
        EXPECT_EQ(c.taken, taken);
    }
}

TEST(WindowInputKeys, WithoutChromeOrMenuTheViewStepsRemain) {
    Journal journal;
    FakeCanvas canvas{journal};
    FakeWindow window{journal};
    std::ostringstream log;
    WindowInput input{window, log};
    EXPECT_FALSE(input.KeyDown('A', {}));  // no view: nothing is routed
    input.Attach(&canvas);
    canvas.takes = {"key"};
    EXPECT_TRUE(input.KeyDown('A', HeldKeys{.Control = true}));
    // With neither chrome nor shortcuts attached, only the draft step and the view's own step run,
    // in that order; 'A' is journaled as 65.
    EXPECT_EQ((Journal{"view.DraftKey", "view.Key 65 ctrl"}), journal);
}

TEST(WindowInputKeys, AltSpaceAndAltReleaseAfterAltClick) {
    Rig rig;
    // Alt+Space over a document is swallowed; without a document the system menu may open.
    EXPECT_TRUE(rig.input.SysKeyDown(WindowInput::KeySpace, false, HeldKeys{.Alt = true}));
    // Without a document, Alt+Space is routed into the key steps, which journal their calls.
    rig.canvas.document = false;
    rig.journal.clear();
    rig.input.SysKeyDown(WindowInput::KeySpace, false, HeldKeys{.Alt = true});
    EXPECT_FALSE(rig.journal.empty());  // routed like any key

    // Alt+click, then releasing Alt: the release is swallowed once, so the menu bar stays inactive.
    rig.input.ButtonDown(PointerButton::Left, {50, 50}, HeldKeys{.Alt = true}, false);
    rig.input.ButtonUp({50, 50});
    // The Alt+click is remembered after the button is released.
    EXPECT_TRUE(rig.input.AltClick());
    EXPECT_TRUE(rig.input.SysKeyUp(WindowInput::KeyMenu));
    EXPECT_FALSE(rig.input.SysKeyUp(WindowInput::KeyMenu));  // Alt alone still activates the menu

    // A fresh Alt press forgets the click; a repeated one keeps it.
    rig.input.ButtonDown(PointerButton::Left, {50, 50}, HeldKeys{.Alt = true}, false);
    // This Alt press is marked as a repeat, so the click just recorded survives it.
    rig.input.SysKeyDown(WindowInput::KeyMenu, true, HeldKeys{.Alt = true});
    EXPECT_TRUE(rig.input.AltClick());
    // A first Alt press clears the click and is not itself swallowed.
    EXPECT_FALSE(rig.input.SysKeyDown(WindowInput::KeyMenu, false, HeldKeys{.Alt = true}));
    EXPECT_FALSE(rig.input.AltClick());
}

// ---- Pointer state machine ----

TEST(WindowInputPointer, RightClickOpensTheMenuOnlyWithinFourPixels) {
    struct Case {
        double dx, dy;
        bool menu;
    };
    // The menu shows when each axis moved at most four pixels. So (4,-4) still counts although it
    // lies more than four pixels away diagonally, while 4.5 or 5 on one axis cancels the menu.
    for (const Case c : {Case{0, 0, true}, Case{4, -4, true}, Case{4.5, 0, false}, Case{0, -5, false},
                         Case{3, 3.9, true}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        Rig rig;
        rig.input.RightDown({100, 100}, {}, false);
        ASSERT_TRUE(rig.input.PendingContextMenu());
        rig.input.PointerMoved({100 + c.dx, 100 + c.dy}, {});
        rig.input.PointerMoved({100, 100}, {});  // coming back does not bring the menu back
        rig.journal.clear();
        // Cleared before the release, so only the release's effects are checked.
        rig.input.RightUp({100, 100});
        const bool shown = std::find(rig.journal.begin(), rig.journal.end(), "window.ShowCanvasMenu") != rig.journal.end();
        EXPECT_EQ(c.menu, shown);
        EXPECT_FALSE(rig.input.PendingContextMenu());
    }
}

TEST(WindowInputPointer, RightPressWithLeftDownOrOverPanelsRecordsNoMenu) {
    Rig rig;
    // The third argument marks the left button as held; such a press records no pending menu.
    rig.input.RightDown({100, 100}, {}, true);
    EXPECT_FALSE(rig.input.PendingContextMenu());
    // Client x 1200 lies past panelsFromX, so this press is over the panels.
    rig.input.RightDown({1200, 100}, {}, false);
    EXPECT_FALSE(rig.input.PendingContextMenu());
    // The single BeginBrushAdjust comes from the first press, made over the canvas with the left
    // button down.
    EXPECT_EQ((Journal{"view.BeginBrushAdjust"}), rig.journal);  // over the panels the view is not asked
    // A layer's menu from the chrome wins over the canvas menu.
    rig.chrome.takes = {"layermenu"};
    rig.input.RightDown({100, 100}, {}, false);
    rig.journal.clear();
    // On release the chrome's context menu is tried first; when it accepts, the canvas menu is
    // never shown.
    rig.input.RightUp({100, 100});
    EXPECT_EQ((Journal{"chrome.ContextMenu"}), rig.journal);
}

TEST(WindowInputPointer, RightDragAdjustsTheBrushAndAClickPutsItBack) {
    {
        Rig rig;
        rig.canvas.brushTool = true;
        // With brushTool set, BeginBrushAdjust succeeds, so the press starts an adjustment and
        // captures the mouse.
        rig.input.RightDown({100, 100}, {}, false);
        EXPECT_TRUE(rig.input.BrushAdjusting());
        EXPECT_TRUE(rig.window.captured);
        rig.input.PointerMoved({130, 100}, {});
        rig.input.RightUp({130, 100});
        // The 30-pixel drag reaches the view at (120,80) and ends the adjustment with neither a
        // cancel nor a menu.
        EXPECT_EQ((Journal{"view.BeginBrushAdjust", "view.DragBrushAdjust (120,80)", "view.EndBrushAdjust"}),
                  rig.journal);
        EXPECT_FALSE(rig.input.BrushAdjusting());
        EXPECT_FALSE(rig.window.captured);
    }
    {
        Rig rig;
        rig.canvas.brushTool = true;
        rig.input.RightDown({100, 100}, {}, false);
        rig.input.PointerMoved({102, 101}, {});
        rig.input.RightUp({102, 101});
        // A move of (2,1) stays within four pixels, so the release counts as a click. The
        // adjustment is cancelled to put the brush back, then ended, then the canvas menu is
        // shown.
        EXPECT_EQ((Journal{"view.BeginBrushAdjust", "view.DragBrushAdjust (92,81)", "view.CancelBrushAdjust",
                           "view.EndBrushAdjust", "window.ShowCanvasMenu"}),
                  rig.journal);
    }
    {
        // Another window taking the mouse ends the adjustment, keeping the settings.
        Rig rig;
        rig.canvas.brushTool = true;
        rig.input.RightDown({100, 100}, {}, false);
        rig.input.CaptureChanged();
        EXPECT_FALSE(rig.input.BrushAdjusting());
        // No cancel is journaled, so the adjusted settings stay.
        EXPECT_EQ((Journal{"view.BeginBrushAdjust", "view.EndBrushAdjust"}), rig.journal);
    }
}

TEST(WindowInputPointer, PressesByButtonAndKeysHeld) {
    struct Case {
        const char* name;
        PointerButton button;
        HeldKeys held;
        bool uiTakes;
        Journal expected;
    };
    // Every press at client (50,60) reaches the view at (40,40). The chrome is asked first in
    // every row except the middle button.
    const std::vector<Case> cases = {
        {"left", PointerButton::Left, {}, false, {"chrome.PointerDown (50,60)", "view.PointerDown (40,40)"}},
        {"left taken by toolkit", PointerButton::Left, {}, true, {"chrome.PointerDown (50,60)"}},
        // A middle press always pans and never reaches the toolkit.
        {"middle", PointerButton::Middle, {}, true, {"view.PointerDown (40,40) pan"}},
        {"space pans", PointerButton::Left, {.Space = true}, false,
         {"chrome.PointerDown (50,60)", "view.PointerDown (40,40) pan"}},
        {"space ctrl zooms in", PointerButton::Left, {.Control = true, .Space = true}, false,
         {"chrome.PointerDown (50,60)", "view.BeginZoomClick (40,40) in"}},
        {"space alt zooms out", PointerButton::Left, {.Alt = true, .Space = true}, false,
         {"chrome.PointerDown (50,60)", "view.BeginZoomClick (40,40) out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.uiTakes) rig.chrome.takes = {"press"};
        rig.input.ButtonDown(c.button, {50, 60}, c.held, false);
        EXPECT_EQ(c.expected, rig.journal);
        // Every press captures the mouse, whether or not the toolkit accepts it.
        EXPECT_TRUE(rig.window.captured);
        // Only a left press accepted by the toolkit leaves the toolkit holding the pointer.
        EXPECT_EQ(c.uiTakes && c.button == PointerButton::Left, rig.input.UiHoldsPointer());
    }
}

TEST(WindowInputPointer, TheToolkitHoldsThePointerUntilRelease) {
    Rig rig;
    rig.chrome.takes = {"press"};
    rig.input.ButtonDown(PointerButton::Left, {50, 60}, {}, false);
    rig.input.PointerMoved({70, 60}, {});
    rig.input.ButtonUp({70, 60});
    // Moves reach the view only as "inside or not"; the release goes to the toolkit.
    EXPECT_EQ((Journal{"chrome.PointerDown (50,60)", "view.Inside", "chrome.PointerUp (70,60)"}), rig.journal);
    // The release ended the hold, so the next release goes to the view.
    EXPECT_FALSE(rig.input.UiHoldsPointer());
    rig.journal.clear();
    rig.input.ButtonUp({70, 60});
    EXPECT_EQ((Journal{"view.PointerUp"}), rig.journal);
}

TEST(WindowInputPointer, APressThatClosesTheTextBoxOnlyClosesItOverTheCanvas) {
    Rig rig;
    rig.chrome.takes = {"textbox"};
    // With the box open, a press over the canvas only finishes the box: neither the chrome's press
    // nor the view's is called.
    rig.input.ButtonDown(PointerButton::Left, {50, 60}, {}, false);
    EXPECT_EQ((Journal{"chrome.FinishTextBox"}), rig.journal);
    rig.journal.clear();
    rig.chrome.takes = {"textbox", "press"};
    rig.input.ButtonDown(PointerButton::Left, {1100, 60}, {}, false);  // over a panel: the panel acts too
    EXPECT_EQ((Journal{"chrome.FinishTextBox", "chrome.PointerDown (1100,60)"}), rig.journal);
}

TEST(WindowInputPointer, AutoScrollTimerStartsWithTheDragAndStopsOnRelease) {
    Rig rig;
    rig.canvas.autoScroll = true;
    // A press while the canvas wants auto-scroll starts the router's timer.
    rig.input.ButtonDown(PointerButton::Left, {50, 60}, {}, false);
    EXPECT_TRUE(rig.window.timers.contains(WindowInput::AutoScrollTimer));
    rig.canvas.autoScroll = false;
    EXPECT_TRUE(rig.input.Timer(WindowInput::AutoScrollTimer, {}));  // the tick answers false: stop
    EXPECT_FALSE(rig.window.timers.contains(WindowInput::AutoScrollTimer));
    rig.canvas.autoScroll = true;
    // A move during the drag, with auto-scroll wanted again, starts the timer anew.
    rig.input.PointerMoved({60, 60}, {});
    EXPECT_TRUE(rig.window.timers.contains(WindowInput::AutoScrollTimer));
    // Releasing the button kills the timer.
    rig.input.ButtonUp({60, 60});
    EXPECT_FALSE(rig.window.timers.contains(WindowInput::AutoScrollTimer));
    EXPECT_FALSE(rig.input.Timer(7, {}));  // not the router's timer
}

TEST(WindowInputPointer, MovesPaintAtOnceOnlyWhenTheLastFrameIsOld) {
    Rig rig;
    // At 15 ticks since the last frame no immediate paint is made; at 16, one PaintNow is.
    rig.window.now = rig.window.lastFrame + 15;
    rig.input.PointerMoved({60, 60}, {});
    EXPECT_EQ(0, std::count(rig.journal.begin(), rig.journal.end(), "window.PaintNow"));
    rig.window.now = rig.window.lastFrame + 16;
    rig.input.PointerMoved({61, 60}, {});
    EXPECT_EQ(1, std::count(rig.journal.begin(), rig.journal.end(), "window.PaintNow"));
}

TEST(WindowInputPointer, AFailingHandlerIsReportedAndTheWindowCarriesOn) {
    Rig rig;
    rig.canvas.throwOnMove = true;
    rig.canvas.redraw = true;
    // The throw is caught inside the router: its message goes to the log, and because NeedsRedraw
    // is true the window is still invalidated.
    rig.input.PointerMoved({60, 60}, {});
    EXPECT_NE(std::string::npos, rig.log.str().find("broken tool"));
    EXPECT_GT(rig.window.invalidated, 0);  // the after-input step still ran
    rig.canvas.throwOnMove = false;
    // A later move is routed normally, so one failure does not leave the router stuck.
    rig.input.PointerMoved({61, 60}, {});
    EXPECT_NE(rig.journal.end(), std::find(rig.journal.begin(), rig.journal.end(), "view.PointerMoved (51,40)"));
}

TEST(WindowInputPointer, WheelGoesToPanelsFirstThenTheCanvas) {
    Rig rig;
    // A turn of -0.5 notches is journaled as -0.500000 through std::to_string.
    rig.input.Wheel({50, 60}, -0.5, {});
    rig.input.Wheel({1100, 60}, 1, {});  // over the panels, not scrolled: the canvas is not asked
    EXPECT_EQ((Journal{"view.Wheel (40,40) -0.500000"}), rig.journal);
}

TEST(WindowInputPointer, LeavingTheWindowTellsTheView) {
    Rig rig;
    // A move inside the window starts leave tracking, which TrackLeave here always grants.
    rig.input.PointerMoved({60, 60}, {});
    EXPECT_TRUE(rig.input.TrackingLeave());
    // Leaving ends the tracking and tells the view the pointer is outside.
    rig.input.PointerLeft();
    EXPECT_FALSE(rig.input.TrackingLeave());
    EXPECT_EQ("view.Outside", rig.journal.back());
}

// The real chrome behind the router: presses and wheel turns over its panels never reach the canvas.
TEST(WindowInputChrome, PanelsOfTheLastFrameKeepTheirInputFromTheCanvas) {
    using testing::FakeHost;
    using testing::FakeView;
    using testing::FixedMeasure;
    using testing::RecordingPainter;
    // The real Chrome is adapted by ChromeInput, so the journal records only the canvas's and
    // window's calls.
    Journal journal;
    FakeCanvas canvas{journal};
    FakeWindow window{journal};
    std::ostringstream log;
    WindowInput input{window, log};
    FixedMeasure measure;
    FakeHost host;
    FakeView view;
    Chrome chrome{view, host, measure, [] {}, [](int32_t) { return true; }};
    RecordingPainter painter;
    // Drawn once before any input, so the chrome knows where its panels lie.
    chrome.Draw(painter, 1280, 800, 1);
    ChromeInput chromeInput{chrome};
    input.Attach(&canvas);
    input.Attach(&chromeInput);

    const Point canvasPoint{500, 400}, panelPoint{1200, 400};  // the layers panel begins at x 1016
    input.Wheel(panelPoint, 1, {});
    input.Wheel(canvasPoint, 1, {});
    // Only the turn at the canvas point reaches the view, at (490,380) after the 10 and 20 offset.
    EXPECT_EQ((Journal{"view.Wheel (490,380) 1.000000"}), journal);
    journal.clear();
    input.PointerMoved(panelPoint, {});
    // A move over the panels first tells the view the pointer is outside the canvas.
    EXPECT_EQ("view.Outside", journal.front());
    input.PointerMoved(canvasPoint, {});
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "view.Inside"));
}

}  // namespace
}  // namespace ormolite::shell
