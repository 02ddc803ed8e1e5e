// The canvas view's input surface: keys, typed opacity digits, brush steps, blend cycling, the wheel,
// navigation presses, the right-drag brush adjustment, auto-scroll, arrow nudges and the Move-tool press.
#include <cmath>

#include "tests/shell/canvas/CanvasInputSupport.h"

namespace ormolite::shell::testing {
namespace {

// ---- Typed opacity digits ----

struct Typed {
    // Virtual key code handed to View->Key; the cases use character codes '0' to '9' and the
    // numpad codes 96 + n.
    int32_t Key;
    // The value written to Platform.Clock just before this key; pairing with the previous digit
    // depends on the gap between the two values.
    int64_t At;
    double Opacity;  // the brush opacity right after the key
};

// One named key sequence; the lambda at the end of INSTANTIATE_TEST_SUITE_P turns Name into the
// test's suffix, so names must be unique valid identifiers.
struct DigitCase {
    const char* Name;
    std::vector<Typed> Keys;
};

// Parameterized fixture: the InputFixture set-up runs once for each DigitCase.
class OpacityDigits : public InputFixture, public ::testing::WithParamInterface<DigitCase> {};

// Each key must be reported as handled, and the brush opacity is checked after every key, not only
// at the end. So '5' at 0 then '5' at 300 must read 0.5 and then 0.55.
TEST_P(OpacityDigits, TwoDigitsWithin600MsMakeOnePercentage) {
    OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    // Digits reach the brush opacity only while a brush tool is active; other tools route them
    // elsewhere or refuse them, as the next test shows.
    View->SetTool(CanvasTool::Brush);
    for (const Typed& typed : GetParam().Keys) {
        // Set before the key, because the view reads the clock when the key arrives to decide
        // whether it continues the previous digit.
        Platform.Clock = typed.At;
        EXPECT_TRUE(View->Key(typed.Key, false, false, false));
        // The streamed key and time name the failing step inside a sequence.
        EXPECT_DOUBLE_EQ(View->Settings().Brush.Opacity, typed.Opacity) << "key " << typed.Key << " at " << typed.At;
    }
}

// The cases mark out the pairing window. A second digit 599 after the first joins it ('0' then '5'
// gives 0.05). At exactly 600 later it stands alone ('2' then '4' gives 0.4). A lone '0' means 100
// %, and '0','0' means 1 %. A third quick digit starts a new value: '1','2','3' give 0.1, 0.12,
// then 0.3.
INSTANTIATE_TEST_SUITE_P(
    Keys, OpacityDigits,
    ::testing::Values(DigitCase{"ZeroIsFull", {{'0', 1000, 1.0}}},
                      DigitCase{"ZeroZeroIsOne", {{'0', 1000, 1.0}, {'0', 1100, 0.01}}},
                      DigitCase{"ZeroFiveIsFive", {{'0', 1000, 1.0}, {'5', 1599, 0.05}}},
                      DigitCase{"FiveFiveQuickly", {{'5', 0, 0.5}, {'5', 300, 0.55}}},
                      DigitCase{"NinePastTheWindow", {{'9', 1000, 0.9}, {'5', 1700, 0.5}}},
                      DigitCase{"ExactlySixHundredIsLate", {{'2', 1000, 0.2}, {'4', 1600, 0.4}}},
                      DigitCase{"NumpadDigits", {{96 + 3, 0, 0.3}, {96 + 7, 10, 0.37}}},
                      DigitCase{"ThirdDigitStartsAgain", {{'1', 0, 0.1}, {'2', 10, 0.12}, {'3', 20, 0.3}}}),
    [](const ::testing::TestParamInfo<DigitCase>& info) { return info.param.Name; });

// The same digit keys reach three different places depending on the tool: gradient opacity, the
// chosen layer's opacity, or nowhere.
TEST_F(InputFixture, OpacityDigitsGoToTheGradientOrTheChosenLayersAndNotToOtherTools) {
    const std::vector<Guid> ids = OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Gradient);
    EXPECT_TRUE(View->Key('4', false, false, false));
    // The gradient setting changes without an undo step; only the layer change below records one.
    EXPECT_DOUBLE_EQ(View->Settings().Gradient.Opacity, 0.4);

    View->SetTool(CanvasTool::Move);
    // 5000 is far past the 600 window after the earlier '4', so '7' is read alone as 70 %, not as
    // 0.47.
    Platform.Clock = 5000;
    EXPECT_TRUE(View->Key('7', false, false, false));
    EXPECT_DOUBLE_EQ(Layer(ids[0])->Opacity, 0.7);
    // A layer opacity change is a document edit and lands in history as one "Opacity" step.
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Opacity"});
    // The same opacity again changes nothing and records nothing.
    Platform.Clock = 9000;
    View->Key('7', false, false, false);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);

    // A selection tool refuses digits entirely; false tells the caller the key is still free.
    View->SetTool(CanvasTool::RectangleMarquee);
    const double brush = View->Settings().Brush.Opacity;
    EXPECT_FALSE(View->Key('2', false, false, false));
    // Key's flags are Ctrl, Shift, Alt in that order, so this is Ctrl+2, also refused.
    EXPECT_FALSE(View->Key('2', true, false, false));
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Opacity, brush);
}

// ---- Brush steps ----

struct StepCase {
    double From;
    bool Up;
    double To;
};

// The cases show a step of 20 % with a floor of one pixel, clamped to 1..2000. 10 up gives 12, 10
// down gives 8, and 100 up gives 120. At 2 up, 20 % is only 0.4, so it moves a full pixel to 3.
// 2.5 down gives 1.5. 1999.5 up clamps to 2000, and 1 down stays 1.
TEST(CanvasBrushSteps, DiameterMovesByAtLeastOnePixelWithinItsLimits) {
    for (const StepCase& c : {StepCase{1, false, 1}, StepCase{2, true, 3}, StepCase{2000, true, 2000},
                              StepCase{10, true, 12}, StepCase{10, false, 8}, StepCase{2.5, false, 1.5},
                              StepCase{1999.5, true, 2000}, StepCase{100, true, 120}})
        EXPECT_DOUBLE_EQ(CanvasView::SteppedDiameter(c.From, c.Up), c.To) << c.From << (c.Up ? " up" : " down");
}

// Hardness snaps to the next quarter in the chosen direction, even from an exact quarter (0.25 up
// gives 0.5). 0.3 goes to 0.5 or 0.25, and the ends 0 and 1 hold.
TEST(CanvasBrushSteps, HardnessMovesToTheNextQuarter) {
    for (const StepCase& c : {StepCase{0.3, true, 0.5}, StepCase{0.3, false, 0.25}, StepCase{1, true, 1},
                              StepCase{0, false, 0}, StepCase{0.25, true, 0.5}, StepCase{0.75, false, 0.5},
                              StepCase{0.9999, true, 1}})
        EXPECT_DOUBLE_EQ(CanvasView::SteppedHardness(c.From, c.Up), c.To) << c.From << (c.Up ? " up" : " down");
}

// 221 and 219 are the closing and opening bracket key codes. The eraser counts as a brush tool
// here.
TEST_F(InputFixture, BracketsStepTheBrushOnlyForBrushToolsAndNotDuringAStroke) {
    OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40, Rgba::White())});
    View->SetTool(CanvasTool::Eraser);
    EXPECT_TRUE(View->Key(221, false, false, false));
    // One 20 % step up from the starting diameter of 40.
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 48);
    // Shift with the opening bracket steps hardness down one quarter, to 0.75.
    EXPECT_TRUE(View->Key(219, false, true, false));
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Hardness, 0.75);

    // While a stroke is held, keys are swallowed: Key returns true, but the diameter must not
    // change mid-stroke.
    Press({10, 10});  // a stroke takes every key
    EXPECT_TRUE(View->Key(221, false, false, false));
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 48);
    Release();

    // With a non-brush tool the bracket is refused, leaving it for other handlers.
    View->SetTool(CanvasTool::Move);
    EXPECT_FALSE(View->Key(221, false, false, false));
}

// ---- Tool letters and the key table ----

struct LetterCase {
    CanvasTool From;
    std::vector<int32_t> Keys;
    CanvasTool To;
};

// Repeating a letter cycles its group. 'L' alternates Lasso and PolygonLasso, and 'M' alternates
// the two marquees, so three 'M's end on Rectangle again. A letter from another tool selects the
// group's first member.
TEST_F(InputFixture, ToolLettersWriteTheTool) {
    OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    for (const LetterCase& c :
         {LetterCase{CanvasTool::Brush, {'L'}, CanvasTool::Lasso},
          LetterCase{CanvasTool::Brush, {'L', 'L'}, CanvasTool::PolygonLasso},
          LetterCase{CanvasTool::Brush, {'L', 'L', 'L'}, CanvasTool::Lasso},
          LetterCase{CanvasTool::Move, {'M'}, CanvasTool::RectangleMarquee},
          LetterCase{CanvasTool::Move, {'M', 'M', 'M'}, CanvasTool::RectangleMarquee},
          LetterCase{CanvasTool::Move, {'M', 'M'}, CanvasTool::EllipseMarquee},
          LetterCase{CanvasTool::Move, {'A'}, CanvasTool::Idle}, LetterCase{CanvasTool::Move, {'B'}, CanvasTool::Brush},
          LetterCase{CanvasTool::Move, {'C'}, CanvasTool::Crop}, LetterCase{CanvasTool::Move, {'E'}, CanvasTool::Eraser},
          LetterCase{CanvasTool::Move, {'G'}, CanvasTool::Gradient}, LetterCase{CanvasTool::Move, {'H'}, CanvasTool::Hand},
          LetterCase{CanvasTool::Move, {'I'}, CanvasTool::Eyedropper},
          LetterCase{CanvasTool::Move, {'J'}, CanvasTool::Heal}, LetterCase{CanvasTool::Move, {'R'}, CanvasTool::Blur},
          LetterCase{CanvasTool::Move, {'S'}, CanvasTool::CloneStamp},
          LetterCase{CanvasTool::Move, {'T'}, CanvasTool::Text}, LetterCase{CanvasTool::Move, {'U'}, CanvasTool::Shape},
          LetterCase{CanvasTool::Brush, {'V'}, CanvasTool::Move},
          LetterCase{CanvasTool::Move, {'W'}, CanvasTool::MagicWand},
          LetterCase{CanvasTool::Move, {'Z'}, CanvasTool::Zoom}}) {
        View->SetTool(c.From);
        // Every key of a sequence, not only the first, must be reported as handled.
        for (int32_t key : c.Keys) EXPECT_TRUE(View->Key(key, false, false, false));
        // The failure message shows the first key as its letter.
        EXPECT_EQ(View->Tool(), c.To) << static_cast<char>(c.Keys.front());
    }
    // Unused letters and letters with Ctrl are left to others.
    for (int32_t key : {'F', 'K', 'N', 'O', 'P', 'Q', 'Y'}) EXPECT_FALSE(View->Key(key, false, false, false));
    // Move is set first so the check below can see that Ctrl+B left the tool alone.
    View->SetTool(CanvasTool::Move);
    EXPECT_FALSE(View->Key('B', true, false, false));
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
}

// Shift+U advances the shape kind Line → Rectangle → Ellipse while the Shape tool is active. From
// another tool it only switches to Shape and keeps the kind as it was.
TEST_F(InputFixture, ShiftUCyclesTheShapeKindOnlyWithTheShapeTool) {
    OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    View->SetTool(CanvasTool::Shape);
    View->ChangeSettings([](ToolSettings& s) { s.Shape = s.Shape.WithKind(ShapeKind::Line); });
    EXPECT_TRUE(View->Key('U', false, true, false));
    EXPECT_EQ(View->Settings().Shape.Kind, ShapeKind::Rectangle);
    EXPECT_TRUE(View->Key('U', false, true, false));
    EXPECT_EQ(View->Settings().Shape.Kind, ShapeKind::Ellipse);
    View->SetTool(CanvasTool::Brush);
    EXPECT_TRUE(View->Key('U', false, true, false));
    EXPECT_EQ(View->Tool(), CanvasTool::Shape);
    EXPECT_EQ(View->Settings().Shape.Kind, ShapeKind::Ellipse);
}

// 'X' swaps the two colours, so the background takes the foreground just set. 'D' restores black
// as the foreground.
TEST_F(InputFixture, ColourKeysAndEscapeOfAHandleMode) {
    OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    View->SetForegroundColor(Rgba{10, 20, 30, 255});
    EXPECT_TRUE(View->Key('X', false, false, false));
    EXPECT_EQ(View->Settings().BackgroundColor, (Rgba{10, 20, 30, 255}));
    EXPECT_TRUE(View->Key('D', false, false, false));
    EXPECT_EQ(View->ForegroundColor(), Rgba::Black());

    View->ChangeSettings([](ToolSettings& s) { s.HandleMode = TransformHandleMode::Skew; });
    // A non-default handle mode is something pending for Escape to cancel, returning it to Free.
    EXPECT_TRUE(View->Key(VkEscape, false, false, false));
    EXPECT_EQ(View->Settings().HandleMode, TransformHandleMode::Free);
    // Nothing else is pending: Escape and Enter are left to others.
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->Key(VkEscape, false, false, false));
    EXPECT_FALSE(View->Key(VkEnter, false, false, false));
}

// With no document open, every entry point must be inert. The tool stays at its default of Move,
// and the pointer and wheel calls must neither act nor arm auto-scroll.
TEST_F(InputFixture, WithoutADocumentNoKeyIsHandledAndNoHandlerActs) {
    EXPECT_FALSE(View->Key('B', false, false, false));
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    View->PointerDown({5, 5}, false, false);
    // PointerMoved takes Shift, Alt and Ctrl in that order, unlike Key's Ctrl, Shift, Alt.
    View->PointerMoved({9, 9}, false, false, false);
    View->PointerUp();
    View->Wheel({5, 5}, 1, false, false);
    EXPECT_FALSE(View->WantsAutoScroll());
}

// ---- Blend-mode cycling ----

TEST_F(InputFixture, ShiftPlusAndMinusCycleTheBlendModeAsOneStepEach) {
    // Blend cycling acts on the chosen layers, so the layer is chosen explicitly.
    const std::vector<Guid> ids = OpenAtActualPixels(20, 20, {PixelLayer("A", 20, 20)});
    View->Choose(ids[0]);
    // Shift with 187 (plus) moves from mode 0 to mode 1.
    EXPECT_TRUE(View->Key(187, false, true, false));
    EXPECT_EQ(Layer(ids[0])->BlendMode, static_cast<LayerBlendMode>(1));
    // Shift with 109 (numpad minus) or 189 (minus) steps back. Two steps from 1 pass 0 and wrap to
    // the last mode.
    EXPECT_TRUE(View->Key(109, false, true, false));
    EXPECT_TRUE(View->Key(189, false, true, false));
    EXPECT_EQ(Layer(ids[0])->BlendMode, static_cast<LayerBlendMode>(LayerBlendModeCount - 1));
    // Each key press is its own history step, even when the presses follow one another.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Blend Mode", "Blend Mode", "Blend Mode"}));
    EXPECT_FALSE(View->Key(187, false, false, false));  // without Shift
}

// ---- Wheel and zoom ----

TEST_F(InputFixture, WheelZoomsAboutThePointerOrPansWithCtrlAndShift) {
    // The wheel's flags are Ctrl then Shift. A plain wheel zooms by 1.2 to the power of the delta,
    // so 0.5 gives a factor of √1.2.
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    const CanvasViewport start = View->Viewport();
    View->Wheel({50, 60}, 0.5, false, false);
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, start.Zoom * std::sqrt(1.2));

    // Back to 100 % so that pan distances are measured in plain view points.
    View->ActualPixels();
    const Point pan = View->Viewport().Pan;
    // Ctrl+Shift pans horizontally by 64 points per wheel unit; Ctrl alone pans vertically, and a
    // delta of −1 moves 64 the other way.
    View->Wheel({50, 60}, 1, true, true);
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.X, pan.X + 64);
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.Y, pan.Y);
    View->Wheel({50, 60}, -1, true, false);
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.X, pan.X + 64);
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.Y, pan.Y - 64);
}

TEST_F(InputFixture, SetZoomPercentIgnoresValuesThatAreNotNumbers) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    // The argument is a percentage, so 250 means a zoom of 2.5.
    View->SetZoomPercent(250);
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 2.5);
    View->SetZoomPercent(std::nan(""));
    View->SetZoomPercent(INFINITY);
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 2.5);
}

// A press moved only 2 points and released counts as a click and doubles the zoom about the press
// point.
TEST_F(InputFixture, AZoomClickDoublesAboutThePressAndADragZoomsContinuously) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::Zoom);
    const Point press{120, 150};
    const CanvasViewport before = View->Viewport();
    View->PointerDown(press, false, false);
    View->PointerMoved({122, 150}, false, false, false);
    View->PointerUp();
    EXPECT_EQ(View->Viewport(), before.ZoomedTo(2, press, View->Document()->Size()));

    View->ActualPixels();
    const CanvasViewport again = View->Viewport();
    View->PointerDown(press, false, false);
    // 3 points from the press makes it a drag. The zoom is 2^(distance/100) measured from the
    // press, not added per move, so moving back to 1 point gives 2^(1/100).
    View->PointerMoved({123, 150}, false, false, false);
    const CanvasViewport dragged = again.ZoomedTo(std::pow(2.0, 3 / 100.0), press, View->Document()->Size());
    EXPECT_EQ(View->Viewport(), dragged);
    View->PointerMoved({121, 150}, false, false, false);  // a drag stays a drag
    EXPECT_EQ(View->Viewport(), again.ZoomedTo(std::pow(2.0, 1 / 100.0), press, View->Document()->Size()));
    View->PointerUp();
    // Release keeps whatever the drag reached.
    EXPECT_EQ(View->Viewport(), again.ZoomedTo(std::pow(2.0, 1 / 100.0), press, View->Document()->Size()));

    // Alt at the press zooms out; so does BeginZoomClick with any tool.
    View->ActualPixels();
    // Alt held at the press halves the zoom instead of doubling it: 1 becomes 0.5.
    Hold(false, false, true);
    View->PointerDown(press, false, false);
    View->PointerUp();
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 0.5);
    Hold();
    View->SetTool(CanvasTool::Brush);
    // Works whatever the tool; here, from 0.5, it brings the zoom back to 1.
    View->BeginZoomClick(press, false);
    View->PointerUp();
    EXPECT_DOUBLE_EQ(View->Viewport().Zoom, 1);
    // Zooming is view state only and records no history.
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

// At 100 % the pan follows the pointer one to one. (10,10) to (30,0) through (25,5) adds (20, −10)
// in all.
TEST_F(InputFixture, HandAndPanPressesMoveThePicture) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::Hand);
    const Point pan = View->Viewport().Pan;
    View->PointerDown({10, 10}, false, false);
    View->PointerMoved({25, 5}, false, false, false);
    View->PointerMoved({30, 0}, false, false, false);
    View->PointerUp();
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.X, pan.X + 20);
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.Y, pan.Y - 10);
    // A middle-button pan works with any tool and leaves the layers alone.
    View->SetTool(CanvasTool::Brush);
    const ViewState before = ViewState::Of(*View);
    // The second flag marks the middle button. Dragging from (30,0) to (20,0) takes back 10 of the
    // earlier 20.
    View->PointerDown({30, 0}, true, false);
    View->PointerMoved({20, 0}, false, false, false);
    View->PointerUp();
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.X, pan.X + 10);
    // ViewState compares equal even though the pan moved, so the pan is not part of it.
    EXPECT_EQ(ViewState::Of(*View), before);
}

// The ring sits at the pointer's view point, follows each move, and is cleared together with the
// sampling flag on release.
TEST_F(InputFixture, AnEyedropperPressShowsTheSampleRingUntilTheRelease) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::Eyedropper);
    Press({10, 10});
    ASSERT_TRUE(View->Gestures().Navigation.SampleRingAt);
    EXPECT_EQ(*View->Gestures().Navigation.SampleRingAt, ViewAt({10, 10}));
    Move({20, 30});
    EXPECT_EQ(*View->Gestures().Navigation.SampleRingAt, ViewAt({20, 30}));
    Release();
    EXPECT_FALSE(View->Gestures().Navigation.SampleRingAt);
    EXPECT_FALSE(View->Gestures().Navigation.Sampling);

    // Alt with the brush picks; Alt with the eraser does not (it erases).
    View->SetTool(CanvasTool::Brush);
    // Hold sets Shift, Ctrl, Alt in order; only Alt is held here.
    Hold(false, false, true);
    Press({10, 10});
    EXPECT_TRUE(View->Gestures().Navigation.Sampling);
    Release();
    View->SetTool(CanvasTool::Eraser);
    Press({10, 10});
    EXPECT_FALSE(View->Gestures().Navigation.Sampling);
    Release();
}

// ---- The right-drag brush adjustment ----

TEST_F(InputFixture, RightDragResizesTheBrushAndAPlainRightClickRestoresIt) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::Move);
    // Only brush tools take the right-drag adjustment; false leaves the press to others.
    EXPECT_FALSE(View->BeginBrushAdjust({10, 10}));
    View->SetTool(CanvasTool::Brush);
    // One zoom step to 1.25 view points per pixel, so view distances shrink by 1.25 when converted
    // to pixels.
    View->Zoom(true);  // 1.25 view points per pixel
    const BrushSettings before = View->Settings().Brush;
    ASSERT_TRUE(View->BeginBrushAdjust({10, 10}));
    // Only the horizontal 25 points count: 25/1.25 = 20 pixels, doubled as a diameter, added to
    // 40.
    View->DragBrushAdjust({35, 80}, false);
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 80);  // 40 + 2 * 25 / 1.25
    // With the flag set the horizontal drag adjusts hardness instead. The diameter returns to its
    // press value, so −50 points changes hardness alone.
    View->DragBrushAdjust({-40, 0}, true);
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Hardness, 0.75);
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 40);  // each drag starts from the press
    View->CancelBrushAdjust();
    EXPECT_EQ(View->Settings().Brush, before);

    ASSERT_TRUE(View->BeginBrushAdjust({10, 10}));
    // −1000 points would give a negative diameter; it is clamped at 1.
    View->DragBrushAdjust({-1000, 10}, false);
    View->EndBrushAdjust();
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 1);
    // After EndBrushAdjust the gesture is over, so later drags are ignored.
    View->DragBrushAdjust({500, 10}, false);  // after the end nothing follows
    EXPECT_DOUBLE_EQ(View->Settings().Brush.Diameter, 1);
}

// ---- Auto-scroll ----

TEST_F(InputFixture, AutoScrollSpeedsNearAndPastTheEdges) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    // Distances are in view points of the 400 × 400 view. 5 points inside the left edge gives 4.8,
    // and 20 points past the right edge gives −14.8. The sign points the pan toward the hidden
    // side. Far past an edge the speed stops at 40, and the middle gives none.
    const Point inside = View->AutoScrollDelta({5, 200});
    EXPECT_DOUBLE_EQ(inside.X, 4.8);
    EXPECT_DOUBLE_EQ(inside.Y, 0);
    EXPECT_DOUBLE_EQ(View->AutoScrollDelta({420, 200}).X, -14.8);
    EXPECT_DOUBLE_EQ(View->AutoScrollDelta({200, -1000}).Y, 40);
    EXPECT_EQ(View->AutoScrollDelta({200, 200}), (Point{0, 0}));
}

TEST_F(InputFixture, AMarqueeDragNearTheEdgeScrollsAndFollowsTheStillPointer) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::RectangleMarquee);
    Press({10, 10});
    // 5 points inside the right edge, in view coordinates, close enough to ask for scrolling.
    View->PointerMoved({395, 200}, false, false, false);
    ASSERT_TRUE(View->WantsAutoScroll());
    const Point pan = View->Viewport().Pan;
    const Point before = View->Gestures().Selection.MarqueeDrag->Current;
    // A tick scrolls by the edge speed (−4.8 here) and moves the marquee's corner with the
    // picture, though the pointer did not move.
    EXPECT_TRUE(View->AutoScrollTick(false, false, false));
    EXPECT_DOUBLE_EQ(View->Viewport().Pan.X, pan.X - 4.8);
    EXPECT_GT(View->Gestures().Selection.MarqueeDrag->Current.X, before.X);
    Release();
    // The release ends the drag, and any tick after that must report that nothing happened.
    EXPECT_FALSE(View->WantsAutoScroll());
    EXPECT_FALSE(View->AutoScrollTick(false, false, false));

    // A lasso drag does not scroll.
    View->Deselect();
    View->SetTool(CanvasTool::Lasso);
    Press({10, 10});
    View->PointerMoved({395, 200}, false, false, false);
    EXPECT_FALSE(View->WantsAutoScroll());
    Release();
}

// ---- Nudges and the Move-tool press ----

TEST_F(InputFixture, ArrowsMoveTheChosenLayersWithTheMoveToolAsOneStepEach) {
    // The chosen layer starts with its origin at (5,5); the other sits at (0,0) and must not move.
    const std::vector<Guid> ids =
        OpenAtActualPixels(100, 100, {PixelLayer("A", 10, 10, Rgba::Black(), {5, 5}), PixelLayer("B", 10, 10)});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Move);
    EXPECT_TRUE(View->Key(VkLeft, false, false, false));
    // Shift makes the nudge 10 pixels: Left gives x 4, and Shift+Down gives y 15.
    EXPECT_TRUE(View->Key(VkDown, false, true, false));
    EXPECT_EQ(Layer(ids[0])->Transform.Origin, (Point{4, 15}));
    EXPECT_EQ(Layer(ids[1])->Transform.Origin, (Point{0, 0}));
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Move", "Move"}));
    // Alt arrows are not the canvas's; nor are Ctrl arrows without a selection, nor arrows of other tools.
    EXPECT_FALSE(View->Key(VkLeft, false, false, true));
    // Ctrl arrows are refused here because there is no selection.
    EXPECT_FALSE(View->Key(VkLeft, true, false, false));
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->Key(VkLeft, false, false, false));
    // Refused keys recorded nothing: still the two Move steps.
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
}

TEST_F(InputFixture, AMoveToolClickOnNothingClearsTheChosenSetUnlessShiftIsHeld) {
    const std::vector<Guid> ids = OpenAtActualPixels(100, 100, {PixelLayer("A", 10, 10), PixelLayer("B", 10, 10)});
    View->SetTool(CanvasTool::Move);
    View->Choose(ids[0]);
    // Shift on empty canvas keeps the chosen set; a plain click there clears it.
    Hold(true);
    Click({50, 50});
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[0]});
    Hold();
    Click({50, 50});
    EXPECT_TRUE(View->Chosen().Empty());
    // A click on a layer chooses the topmost one there; Shift adds and removes.
    Click({5, 5});
    EXPECT_EQ(View->Chosen().Members(), std::vector<Guid>{ids[1]});
    EXPECT_EQ(View->Topmost({5, 5})->Id, ids[1]);
    EXPECT_EQ(View->Topmost({50, 50}), nullptr);
    // Changing the chosen set is not a history step.
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

// ---- Names of the tools ----

struct NameCase {
    CanvasTool Tool;
    const char* English;
    const char* Korean;
};

TEST(CanvasToolNames, EachToolHasItsNameInBothLanguages) {
    // A value outside the enum falls back to the generic name "Edit".
    const NameCase cases[] = {
        {CanvasTool::Idle, "Select a tool", "도구를 선택하세요"},
        {CanvasTool::Move, "Move Tool", "이동 도구"},
        {CanvasTool::RectangleMarquee, "Rectangular Marquee Tool", "사각형 선택 윤곽 도구"},
        {CanvasTool::EllipseMarquee, "Elliptical Marquee Tool", "원형 선택 윤곽 도구"},
        {CanvasTool::Lasso, "Lasso Tool", "올가미 도구"},
        {CanvasTool::PolygonLasso, "Polygonal Lasso Tool", "다각형 올가미 도구"},
        {CanvasTool::Brush, "Brush Tool", "브러시 도구"},
        {CanvasTool::Eraser, "Eraser Tool", "지우개 도구"},
        {CanvasTool::CloneStamp, "Clone Stamp Tool", "복제 도장 도구"},
        {CanvasTool::Blur, "Blur Tool", "흐림 효과 도구"},
        {CanvasTool::Heal, "Spot Healing Brush Tool", "스팟 복구 브러시 도구"},
        {CanvasTool::MagicWand, "Magic Wand Tool", "자동 선택 도구"},
        {CanvasTool::Gradient, "Gradient Tool", "그레이디언트 도구"},
        {CanvasTool::Shape, "Shape Tool", "모양 도구"},
        {CanvasTool::Text, "Type Tool", "문자 도구"},
        {CanvasTool::Crop, "Crop Tool", "자르기 도구"},
        {CanvasTool::Eyedropper, "Eyedropper Tool", "스포이드 도구"},
        {CanvasTool::Hand, "Hand Tool", "손 도구"},
        {CanvasTool::Zoom, "Zoom Tool", "돋보기 도구"},
        {static_cast<CanvasTool>(99), "Edit", "편집"},
    };
    for (const NameCase& c : cases) {
        {
            LanguageScope english(Language::English);
            EXPECT_EQ(Localizer::Text(CanvasView::Name(c.Tool)), c.English);
        }
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(Localizer::Text(CanvasView::Name(c.Tool)), c.Korean);
    }
}

TEST(CanvasToolNames, ToolClassification) {
    // 0 to 18 covers the enum values listed in the name table.
    for (int32_t i = 0; i <= 18; ++i) {
        const auto tool = static_cast<CanvasTool>(i);
        // Exactly the five selection tools report Selects; every other tool must not.
        const bool selects = tool == CanvasTool::RectangleMarquee || tool == CanvasTool::EllipseMarquee ||
                             tool == CanvasTool::Lasso || tool == CanvasTool::PolygonLasso ||
                             tool == CanvasTool::MagicWand;
        EXPECT_EQ(CanvasTools::Selects(tool), selects) << i;
    }
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::Eraser), BrushMode::Erase);
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::CloneStamp), BrushMode::Clone);
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::Blur), BrushMode::Blur);
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::Heal), BrushMode::Heal);
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::Brush), BrushMode::Paint);
    // Shapes are drawn in the same Paint mode as the brush.
    EXPECT_EQ(CanvasTools::ModeFor(CanvasTool::Shape), BrushMode::Paint);
}

}  // namespace
}  // namespace ormolite::shell::testing
