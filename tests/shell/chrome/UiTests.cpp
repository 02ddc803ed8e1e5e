/*
 * These tests drive an immediate-mode UI through whole frames: `Begin` takes a painter and a
 * scale, widget calls register hit regions and paint onto a recording painter, and `End` finishes
 * the frame. Pointer, key and character events then act only on the regions of the last finished
 * frame. A fake host supplies the clock that times tooltips, and a fixed measure makes text widths
 * predictable. Across tests the `Ui` keeps its hover, drag, focus, edit text and cached text
 * formats, so the order of frames and events within each test is what is being checked.
 */
#include "shell/chrome/Ui.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

// `ui` is declared after `measure` and `host` because it is built with references to them, and
// members are constructed in declaration order.
class UiTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    RecordingPainter painter;
    Ui ui{measure, host};

    // Draws one frame with `draw` and ends it.
    template <class F>
    void Frame(F&& draw, double scale = 1.0) {
        // Every event after this helper returns sees only the regions added inside `draw`, because
        // they take part only once `End` has run.
        ui.Begin(painter, scale);
        draw();
        ui.End();
    }
    // Only the area and the click are set; the drag handler (third field) and the other fields
    // stay empty, so a press just runs `click`, or does nothing but still counts as hitting a
    // body.
    static Ui::Hit Region(Rect area, std::function<void()> click = nullptr) {
        return {area, std::move(click), nullptr, std::nullopt, nullptr, std::nullopt};
    }
};

// Overlapping regions are searched from the last added, a region without actions still swallows
// the press, and areas are half-open: x in [X, X+Width), y in [Y, Y+Height).
TEST_F(UiTest, PressGoesToTheRegionDrawnLastAndOnlyRegionsOfTheFinishedFrameCount) {
    std::vector<std::string> pressed;
    Frame([&] {
        ui.AddHit(Region({0, 0, 100, 100}, [&] { pressed.push_back("below"); }));
        ui.AddHit(Region({50, 50, 100, 100}, [&] { pressed.push_back("above"); }));
        ui.AddHit(Region({300, 0, 10, 10}));  // a body without actions
    });
    // (60, 60) lies in both of the first two regions, and the one added second wins, so only
    // "above" runs.
    EXPECT_TRUE(ui.PointerDown({60, 60}, false));
    EXPECT_TRUE(ui.PointerDown({10, 10}, false));
    EXPECT_TRUE(ui.PointerDown({305, 5}, false));  // blocks, does nothing
    // (200, 10) lies in no region, so the press is not consumed and `PointerDown` returns false.
    EXPECT_FALSE(ui.PointerDown({200, 10}, false));
    // Right and bottom edges are outside, left and top inside.
    EXPECT_FALSE(ui.PointerDown({310, 5}, false));
    // (300, 0) is the top-left corner of the 10×10 body at x 300..310, so it counts as inside,
    // while (310, 5) on the right edge did not.
    EXPECT_TRUE(ui.PointerDown({300, 0}, false));
    EXPECT_EQ(pressed, (std::vector<std::string>{"above", "below"}));

    // A frame being drawn does not take part until it ends.
    ui.Begin(painter, 1);
    ui.AddHit(Region({200, 0, 50, 50}, [&] { pressed.push_back("new"); }));
    // While the frame is still open, the press sees the finished frame, which has nothing at (210,
    // 10).
    EXPECT_FALSE(ui.PointerDown({210, 10}, false));
    ui.End();
    EXPECT_TRUE(ui.PointerDown({210, 10}, false));
    EXPECT_EQ(pressed.back(), "new");
}

TEST_F(UiTest, ClickRunsWithTheAnchorAreaSetAndDoubleClickPrefersItsOwnAction) {
    std::optional<Rect> seen;
    int doubles = 0;
    Frame([&] {
        Ui::Hit hit = Region({10, 20, 30, 40}, [&] { seen = ui.AnchorArea(); });
        hit.DoubleClick = [&] { ++doubles; };
        ui.AddHit(hit);
    });
    ui.PointerDown({15, 25}, false);
    EXPECT_EQ(seen, (Rect{10, 20, 30, 40}));
    EXPECT_FALSE(ui.AnchorArea().has_value());
    seen.reset();
    // With the double-click flag set, a region that has a `DoubleClick` runs only that, so `seen`
    // stays empty.
    ui.PointerDown({15, 25}, true);
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(seen.has_value());
}

// The drag handler gets the press point with `end` false, each move with `end` false, and the
// release with `end` true even when the release falls outside the region. A second release finds
// no drag and returns false.
TEST_F(UiTest, DragRunsAtThePressFollowsMovesAndEndsAtTheReleaseEvenOutside) {
    std::vector<std::pair<Point, bool>> calls;
    // The third field of a `Hit` is the drag handler; giving it makes the press start a drag
    // instead of a click.
    Frame([&] { ui.AddHit({{0, 0, 10, 10}, nullptr, [&](Point p, bool end) { calls.emplace_back(p, end); }, {}, nullptr, {}}); });
    ui.PointerDown({5, 5}, false);
    EXPECT_TRUE(ui.DragActive());
    EXPECT_TRUE(ui.PointerMoved({50, 60}));
    EXPECT_TRUE(ui.PointerUp({70, 80}));
    EXPECT_FALSE(ui.PointerUp({70, 80}));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::pair<Point, bool>{{5, 5}, false}));
    EXPECT_EQ(calls[1], (std::pair<Point, bool>{{50, 60}, false}));
    EXPECT_EQ(calls[2], (std::pair<Point, bool>{{70, 80}, true}));
}

// The hover clock starts when the pointer enters a button and survives redraws that recreate the
// region at the same place. The tooltip shows once 300 + 199 + 1 = 500 ms have passed, and not at
// 499.
TEST_F(UiTest, HoverKeepsItsClockForAWidgetRedrawnInPlaceAndTheTooltipWaitsFiveHundredMilliseconds) {
    const auto draw = [&] {
        ui.Button({100, 100, 40, 30}, [] {}, std::string("Brush"), false, true, nullptr, std::nullopt, false);
    };
    Frame(draw);
    EXPECT_TRUE(ui.PointerMoved({110, 110}));
    EXPECT_TRUE(ui.TooltipPending());
    host.now += 300;
    Frame(draw);  // a new region object at the same place
    // Moving within the redrawn button returns false: the hover target counts as unchanged, so its
    // 300 ms are kept.
    EXPECT_FALSE(ui.PointerMoved({112, 111}));
    painter.Clear();
    host.now += 199;
    Frame(draw);
    EXPECT_EQ(painter.TextCall("Brush"), nullptr) << "499 ms is too early";
    host.now += 1;
    painter.Clear();
    Frame(draw);
    const PaintCall* tip = painter.TextCall("Brush");
    ASSERT_NE(tip, nullptr);
    // The text sits 6 DIP inside a box 14 DIP right of and 18 DIP below the pointer.
    EXPECT_EQ(tip->area.X, 112 + 14 + 6);
    EXPECT_EQ(tip->area.Y, 111 + 18);
    EXPECT_EQ(ui.Texts().back(), "Brush");

    // Moving off and back restarts the clock.
    EXPECT_TRUE(ui.PointerMoved({5, 5}));
    EXPECT_FALSE(ui.TooltipPending());
    EXPECT_TRUE(ui.PointerMoved({110, 110}));
    painter.Clear();
    Frame(draw);
    EXPECT_EQ(painter.TextCall("Brush"), nullptr);
}

// The tooltip box is clamped into the painter's 200×100 target. Near the bottom edge it goes above
// the pointer instead of below.
TEST_F(UiTest, TooltipStaysInsideTheTargetAndShowsAboveThePointerNearTheBottom) {
    RecordingPainter small({200, 100});
    const auto frame = [&] {
        ui.Begin(small, 1);
        ui.Button({150, 70, 50, 30}, [] {}, std::string("Layer"), false, true, nullptr, std::nullopt, false);
        ui.End();
    };
    frame();
    ui.PointerMoved({195, 90});
    host.now += 600;
    frame();
    const auto fills = small.OfKind(PaintCall::Fill);
    ASSERT_FALSE(fills.empty());
    const Rect box = fills.back()->area;
    const double w = 5 * 10.5 * 0.5 + 12;  // "Layer" in the small size, plus 12 DIP
    // The box is 38.25 wide, and pushed left from x 195 so its right edge stays 4 DIP inside the
    // 200 DIP target: 200 − 38.25 − 4 = 157.75.
    EXPECT_EQ(box.Width, w);
    EXPECT_EQ(box.X, 200 - w - 4);
    // The box sits above the pointer: 90 − 22 − 6 = 62, because 18 below y 90 would pass the
    // bottom at 100.
    EXPECT_EQ(box.Y, 90 - 22 - 6);
    EXPECT_EQ(fills.back()->colour, Ui::TooltipFill);

    // Never left of 0.
    RecordingPainter narrow({30, 100});
    ui.Begin(narrow, 1);
    ui.End();
    ui.Begin(narrow, 1);
    ui.Button({0, 0, 30, 30}, [] {}, std::string("A long tooltip"), false, true, nullptr, std::nullopt, false);
    ui.End();
    ui.PointerMoved({10, 10});
    host.now += 600;
    ui.Begin(narrow, 1);
    ui.Button({0, 0, 30, 30}, [] {}, std::string("A long tooltip"), false, true, nullptr, std::nullopt, false);
    ui.End();
    // The long tooltip is wider than the 30 DIP target, so its box is pinned at x 0 rather than
    // going negative.
    EXPECT_EQ(narrow.OfKind(PaintCall::Fill).back()->area.X, 0);
}

// While a drag is active, a pending tooltip is not drawn, even long after its delay has passed.
TEST_F(UiTest, NoTooltipDuringADrag) {
    const auto draw = [&] {
        ui.Button({0, 0, 40, 30}, [] {}, std::string("Tip"), false, true, nullptr, std::nullopt, false);
        ui.AddHit({{100, 0, 40, 30}, nullptr, [](Point, bool) {}, {}, nullptr, {}});
    };
    Frame(draw);
    ui.PointerMoved({10, 10});
    Frame(draw);
    // The press starts a drag on the second region at x 100..140, while the hover recorded on the
    // button is kept.
    ui.PointerDown({110, 10}, false);  // a drag starts elsewhere; the hover stays
    host.now += 1000;
    painter.Clear();
    Frame(draw);
    EXPECT_EQ(painter.TextCall("Tip"), nullptr);
}

struct Committed {
    std::vector<double> values;
    std::vector<std::string> texts;
};

// `Field` takes an area, an id, the value, a digit count and a commit callback. A press focuses
// the field and loads the formatted value; characters then edit the text, Enter commits the parsed
// number and drops the focus.
TEST_F(UiTest, NumberFieldEditing) {
    Committed got;
    const auto draw = [&] {
        ui.Field({0, 0, 60, 24}, "Width", 1920, 0, [&](double v) { got.values.push_back(v); });
        ui.Field({0, 30, 60, 24}, "Height", 1080, 0, [&](double v) { got.values.push_back(v); });
    };
    const auto type = [&](std::u16string_view text) {
        for (char16_t c : text) EXPECT_TRUE(ui.Char(c));
    };
    Frame(draw);
    // With no focused field, `Char` returns false so the key can go elsewhere.
    EXPECT_FALSE(ui.Char(u'1')) << "no focus, no typing";
    ui.PointerDown({5, 5}, false);
    EXPECT_EQ(ui.FocusedId(), "Width");
    EXPECT_EQ(ui.EditText(), "1920");
    // `Fresh` means the loaded text is still untouched, so the next character replaces all of it
    // instead of appending.
    EXPECT_TRUE(ui.Fresh());

    // The first character replaces the whole text; "," reads as ".".
    type(u"1,5");
    EXPECT_EQ(ui.EditText(), "1,5");
    // Enter (0x0D) parses "1,5" with the comma read as a decimal point, commits 1.5 and clears the
    // focus.
    ui.Key(0x0D, false);
    EXPECT_EQ(got.values, (std::vector<double>{1.5}));
    EXPECT_FALSE(ui.FocusedId());

    struct Case {
        std::u16string typed;
        std::optional<double> commits;
        const char* kept;
    };
    // Each case starts from a fresh field. "1e5" keeps "15" because 'e' is refused, and the
    // 13-character input keeps only 12. "1..2" is kept as typed but fails to parse, so, as with a
    // lone "-", nothing commits.
    const Case cases[] = {
        {u"-", std::nullopt, "-"},                          // a lone minus commits nothing
        {u"1e5", 15, "15"},                                 // letters (so exponents) are refused
        {u"+7", 7, "+7"},
        {u"1234567890123", 123456789012, "123456789012"},  // the 13th character is refused
        {u" 2 ", 2, "2"},                                   // spaces are refused as characters
        {u"1..2", std::nullopt, "1..2"},
    };
    for (const Case& c : cases) {
        got.values.clear();
        // Enter dropped the focus, so each case redraws and presses again; this reloads "1920" as
        // a fresh text that the first typed character replaces.
        Frame(draw);
        ui.PointerDown({5, 5}, false);
        type(c.typed);
        EXPECT_EQ(ui.EditText(), c.kept) << Utf16ToUtf8(c.typed);
        ui.Key(0x0D, false);
        if (c.commits)
            EXPECT_EQ(got.values, (std::vector<double>{*c.commits})) << Utf16ToUtf8(c.typed);
        else
            EXPECT_TRUE(got.values.empty()) << Utf16ToUtf8(c.typed);
    }

    // Backspace on a fresh field empties it; then removes one character at a time.
    Frame(draw);
    ui.PointerDown({5, 5}, false);
    // Character 8 is backspace. On a fresh field it clears everything; once the field has been
    // typed into, it removes only the last character ("42" becomes "4").
    ui.Char(8);
    EXPECT_EQ(ui.EditText(), "");
    type(u"42");
    ui.Char(8);
    EXPECT_EQ(ui.EditText(), "4");
    // Escape abandons.
    got.values.clear();
    // Escape (0x1B) drops the focus and discards the edited "4" without committing.
    ui.Key(0x1B, false);
    EXPECT_FALSE(ui.FocusedId());
    EXPECT_TRUE(got.values.empty());
}

// A press outside the focused field first commits it and then runs the pressed region's click. A
// press on the field itself keeps the edit going.
TEST_F(UiTest, PressElsewhereCommitsTheFieldBeforeTheRegionActsButAPressOnTheFieldItselfDoesNot) {
    std::vector<std::string> order;
    const auto draw = [&] {
        ui.Field({0, 0, 60, 24}, "Size", 5, 0, [&](double v) { order.push_back("commit " + FormatDouble(v)); });
        ui.AddHit(Region({100, 0, 20, 20}, [&] { order.push_back("click"); }));
    };
    Frame(draw);
    ui.PointerDown({5, 5}, false);
    ui.Char(u'9');
    // The second press lands on the same field, so the typed "9" stays uncommitted and in the edit
    // text.
    ui.PointerDown({6, 6}, false);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(ui.EditText(), "9");
    ui.PointerDown({105, 5}, false);
    EXPECT_EQ(order, (std::vector<std::string>{"commit 9", "click"}));
    // A press on nothing commits too.
    ui.PointerDown({5, 5}, false);
    ui.Char(u'3');
    // A press that hits nothing still commits "3", but it returns false because no region took it.
    EXPECT_FALSE(ui.PointerDown({500, 500}, false));
    EXPECT_EQ(order.back(), "commit 3");
}

// `SetFieldGroup` tags the fields drawn after it. Tab moves among fields of the focused field's
// group in drawing order and wraps at both ends; group 0 holds the fields outside any sheet.
TEST_F(UiTest, TabWalksTheFieldsOfTheFocusedGroupInDrawingOrderAndWraps) {
    std::vector<std::string> commits;
    const auto field = [&](const char* id, double y) {
        ui.Field({0, y, 60, 24}, id, y, 0, [&commits, id](double) { commits.push_back(id); });
    };
    const auto draw = [&] {
        field("zoom", 0);  // outside any sheet
        ui.SetFieldGroup(7);
        field("A", 30);
        field("B", 60);
        field("C", 90);
        ui.SetFieldGroup(0);
        field("after", 120);
    };
    Frame(draw);
    // y 95 falls in C's area (y 90..114), so C takes the focus with group 7.
    ui.PointerDown({5, 95}, false);
    ASSERT_EQ(ui.FocusedId(), "C");
    EXPECT_EQ(ui.FocusedGroup(), 7);
    EXPECT_TRUE(ui.Key(0x09, false));
    EXPECT_EQ(ui.FocusedId(), "A") << "Tab from the last field of the group wraps to its first";
    // Tab loads A's own value, 30, as a fresh text, just as a press would.
    EXPECT_EQ(ui.EditText(), "30");
    EXPECT_TRUE(ui.Fresh());
    ui.Key(0x09, true);
    EXPECT_EQ(ui.FocusedId(), "C") << "Shift+Tab from the first goes to the last";
    ui.Key(0x09, false);
    ui.Key(0x09, false);
    EXPECT_EQ(ui.FocusedId(), "B");
    // Tab commits only a field that was typed into, so passing through A, C and B without typing
    // leaves `commits` empty.
    EXPECT_TRUE(commits.empty()) << "fields Tab only passed through were not typed into";
    ui.Char(u'5');
    ui.Key(0x09, false);
    // After '5' was typed into B, Tab commits B before moving to C.
    EXPECT_EQ(ui.FocusedId(), "C");
    EXPECT_EQ(commits, (std::vector<std::string>{"B"}));

    // Outside sheets, the group-0 fields walk among themselves.
    ui.PointerDown({5, 5}, false);
    // From "zoom" in group 0, Tab skips the group-7 fields A, B and C and reaches "after", then
    // wraps back to "zoom".
    ui.Key(0x09, false);
    EXPECT_EQ(ui.FocusedId(), "after");
    ui.Key(0x09, false);
    EXPECT_EQ(ui.FocusedId(), "zoom");
    // Other keys are consumed while a field has the focus, and not without one.
    EXPECT_TRUE(ui.Key(0x41, false));
    ui.Key(0x1B, false);
    EXPECT_FALSE(ui.Key(0x41, false));
}

// Two fields over one value, as a colour sheet's channel and hex fields are: the value each shows depends
// on what the other committed. Tab commits, then focuses the next field before any frame has shown that
// commit; the field must show the committed value, and committing it untouched must not undo it.
TEST_F(UiTest, AFieldReachedByTabShowsTheCommittedValueAndCommitsNothingUntilTyped) {
    struct Case {
        const char* name;
        bool shift;
        bool frameBetween;  // a frame is drawn between the Tab and the second commit
        int32_t secondCommitKey;  // Enter, or 0 for a press elsewhere
    };
    const Case cases[] = {
        {"Tab, frame, Enter", false, true, 0x0D},
        {"Tab, Enter at once", false, false, 0x0D},
        {"Shift+Tab, frame, press elsewhere", true, true, 0},
        {"Shift+Tab, press elsewhere at once", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double value = 224;
        int32_t commits = 0;
        // Both fields show the same `value`: "channel" shows it as is, and "double" shows twice
        // it, halves on commit and accepts only the digits 0 to 9.
        const auto draw = [&] {
            ui.SetFieldGroup(3);
            ui.Field({0, 0, 60, 24}, "channel", value, 0, [&](double v) {
                ++commits;
                value = v;
            });
            ui.TextField({0, 30, 60, 24}, "double", Ui::FormatNumber(value * 2, 0), [&](const std::string& text) {
                ++commits;
                if (const auto v = Ui::ParseNumber(text)) value = *v / 2;
            }, [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
            ui.SetFieldGroup(0);
            // The empty region at (200, 0) is what the press-elsewhere cases hit to commit the
            // second field.
            ui.AddHit(Region({200, 0, 20, 20}));
        };
        Frame(draw);
        // y 35 falls in the "double" field at y 30..54. Typing "64" replaces its fresh "448", and
        // Tab commits 64 / 2 = 32 into `value` before focusing "channel".
        ui.PointerDown({5, 35}, false);
        ASSERT_EQ(ui.FocusedId(), "double");
        for (const char16_t ch : std::u16string_view(u"64")) ui.Char(ch);
        ui.Key(0x09, c.shift);  // both directions wrap to the other field
        ASSERT_EQ(ui.FocusedId(), "channel");
        // "channel" must show 32 at once, even though no frame has yet redrawn it with the new
        // `value`; committing it untouched would otherwise write back 224.
        EXPECT_EQ(value, 32);
        EXPECT_EQ(commits, 1);
        if (c.frameBetween) {
            painter.Clear();
            Frame(draw);
            EXPECT_EQ(ui.EditText(), "32") << "the field shows the value after the commit";
            EXPECT_NE(painter.TextCall("32"), nullptr);
        }
        if (c.secondCommitKey)
            ui.Key(c.secondCommitKey, false);
        else
            ui.PointerDown({205, 5}, false);
        EXPECT_FALSE(ui.FocusedId());
        EXPECT_EQ(value, 32) << "an untouched field commits nothing";
        EXPECT_EQ(commits, 1);
    }
}

// At `End`, a focused field that this frame did not draw loses the focus, and the typed '4' is
// dropped uncommitted.
TEST_F(UiTest, AFieldNoLongerDrawnLosesTheFocusAtTheEndOfTheFrameWithoutCommitting) {
    int commits = 0;
    Frame([&] { ui.Field({0, 0, 60, 24}, "X", 1, 0, [&](double) { ++commits; }); });
    ui.PointerDown({5, 5}, false);
    ui.Char(u'4');
    Frame([] {});
    EXPECT_FALSE(ui.FocusedId());
    EXPECT_EQ(commits, 0);
}

// A focused, fresh field draws an accent outline 1.5 wide, a well fill and an `AccentDim`
// selection fill, but no caret. Its text is painted without being recorded in `Texts()`.
TEST_F(UiTest, FocusedFieldDrawsItsSelectionThenItsCaretAndKeepsItsTextUntracked) {
    const auto draw = [&] { ui.Field({10, 10, 100, 24}, "Amount", 25, 0, [](double) {}); };
    Frame(draw);
    ui.PointerDown({20, 20}, false);
    painter.Clear();
    Frame(draw);
    EXPECT_TRUE(ui.Texts().empty());
    const auto rects = painter.OfKind(PaintCall::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->colour, Ui::Accent);
    EXPECT_FLOAT_EQ(rects[0]->width, 1.5f);
    const auto fills = painter.OfKind(PaintCall::Fill);
    ASSERT_EQ(fills.size(), 2u);  // the well and the selection
    EXPECT_EQ(fills[1]->colour, Ui::AccentDim);
    EXPECT_TRUE(painter.OfKind(PaintCall::Line).empty());
    // Right-aligned: the text box ends 6 DIP inside the field, plus 1 DIP.
    const PaintCall* text = painter.TextCall("25");
    ASSERT_NE(text, nullptr);
    // The text box's right edge lands at 10 + 100 − 6 + 1 = 105.
    EXPECT_EQ(text->area.X + text->area.Width, 10 + 100 - 6 + 1);

    ui.Char(u'3');
    painter.Clear();
    Frame(draw);
    // Once typing has started, the selection fill goes and a single caret line appears; only the
    // well fill remains.
    EXPECT_EQ(painter.OfKind(PaintCall::Line).size(), 1u) << "the caret, once typing started";
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).size(), 1u);
}

// `FormatNumber` rounds half to even (2.5 gives "2", 3.5 gives "4", 0.125 to two digits gives
// "0.12") and strips trailing zeros. −0.4 gives "0", not "-0". Digit counts outside 0..15 throw.
TEST(UiFormatTest, NumbersRoundHalfToEvenWithoutTrailingZeros) {
    struct Case {
        double value;
        int32_t digits;
        const char* text;
    };
    const Case cases[] = {
        {12.50, 2, "12.5"}, {2.5, 0, "2"},       {3.5, 0, "4"},        {0.125, 2, "0.12"},  {1920, 0, "1920"},
        {-0.4, 0, "0"},     {-2.5, 0, "-2"},     {1234567.891, 1, "1234567.9"}, {0.05, 1, "0"}, {100, 2, "100"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ui::FormatNumber(c.value, c.digits), c.text) << c.value << " " << c.digits;
    EXPECT_THROW(Ui::FormatNumber(1, 16), ArgumentOutOfRangeError);
    EXPECT_THROW(Ui::FormatNumber(1, -1), ArgumentOutOfRangeError);

    // `ParseNumber` trims spaces and reads a comma as a decimal point. It returns nothing for a
    // lone minus, for empty text, and for 1e999, which overflows a double.
    EXPECT_EQ(Ui::ParseNumber(" 1,5 "), 1.5);
    EXPECT_EQ(Ui::ParseNumber("-3"), -3);
    EXPECT_FALSE(Ui::ParseNumber("-"));
    EXPECT_FALSE(Ui::ParseNumber("1e999"));
    EXPECT_FALSE(Ui::ParseNumber(""));

    // `IsNumeric` holds for digits, punctuation and symbols, including a lone degree sign. Any
    // letter makes it false, whether Latin or not.
    EXPECT_TRUE(Ui::IsNumeric("12.5 %"));
    EXPECT_TRUE(Ui::IsNumeric("°"));
    EXPECT_FALSE(Ui::IsNumeric("px"));
    EXPECT_FALSE(Ui::IsNumeric("12픽셀"));
}

TEST_F(UiTest, TextsAreRecordedUnlessEmptyOrUntrackedAndFormatsFollowLanguageAndScale) {
    Frame([&] {
        ui.Text("", {0, 0, 10, 10}, Ui::Ink);
        ui.Text("Shown", {0, 0, 100, 10}, Ui::Ink);
        // The sixth argument marks the text as untracked: it is painted but not recorded. The
        // empty text is neither painted nor recorded, which leaves three text paint calls.
        ui.Text("Hidden", {0, 0, 100, 10}, Ui::Ink, Ui::TextSize::Normal, false, true);
        ui.Paragraph("Para", {0, 0, 100, 10}, Ui::Muted);
    });
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Shown", "Para"}));
    EXPECT_EQ(painter.OfKind(PaintCall::Text).size(), 3u);
    EXPECT_EQ(painter.TextCall("Para")->format, Ui::MakeFormat(Ui::FormatKind::Paragraph, Language::English, 1));

    // `FormatBuilds` counts format rebuilds. Formats are rebuilt only when the scale or the
    // language changes, so an identical frame adds nothing.
    const int32_t builds = ui.FormatBuilds();
    Frame([] {});
    EXPECT_EQ(ui.FormatBuilds(), builds);
    Frame([] {}, 1.5);
    EXPECT_EQ(ui.FormatBuilds(), builds + 1);
    // 15.75 is the small size of 10.5 DIP times the 1.5 scale.
    EXPECT_EQ(ui.Format(Ui::FormatKind::Small).Size, 15.75f);
    Localizer::SetCurrent(Language::Korean);
    Frame([] {}, 1.5);
    // The current language is process-wide, so it is reset before the assertions to keep later
    // tests in English; the formats built in the Korean frame stay cached.
    Localizer::SetCurrent(Language::English);
    EXPECT_EQ(ui.FormatBuilds(), builds + 2);
    EXPECT_EQ(ui.Format(Ui::FormatKind::Strong).Family, "Malgun Gothic");
    EXPECT_EQ(ui.Format(Ui::FormatKind::Strong).Locale, "ko-kr");
    EXPECT_EQ(ui.Format(Ui::FormatKind::Strong).Weight, 600);
}

// ---- Widgets ----

TEST_F(UiTest, ButtonsDisabledAddNothingAndSelectedWinsOverHover) {
    // `Button` takes an area, a click, a tooltip, selected, enabled, a further handler, a label
    // and a primary flag. A disabled button adds no region and no tooltip and draws its label
    // muted; a selected fill beats the hover fill.
    int clicks = 0;
    const auto draw = [&](bool enabled, bool selected) {
        ui.AddHit(Region({0, 0, 200, 200}, [&] { clicks += 100; }));
        ui.Button({10, 10, 50, 30}, [&] { ++clicks; }, std::string("tip"), selected, enabled, nullptr, std::string("Go"), false);
    };
    Frame([&] { draw(false, false); });
    EXPECT_TRUE(ui.Tooltips().empty());
    EXPECT_EQ(painter.TextCall("Go")->colour, Ui::Muted);
    ui.PointerDown({20, 20}, false);
    // The disabled button adds no region, so the press falls through to the 200×200 region below,
    // which adds 100.
    EXPECT_EQ(clicks, 100) << "a press on a disabled button reaches what lies below";

    ui.PointerMoved({20, 20});
    painter.Clear();
    Frame([&] { draw(true, false); });
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).at(0)->colour, Ui::Hover);
    EXPECT_EQ(ui.Tooltips(), (std::vector<std::string>{"tip"}));
    painter.Clear();
    Frame([&] { draw(true, true); });
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).at(0)->colour, Ui::AccentDim);
    ui.PointerDown({20, 20}, false);
    EXPECT_EQ(clicks, 101);

    // Primary: accent, brighter when hovered, control-grey when disabled.
    const auto primary = [&](bool enabled) {
        painter.Clear();
        Frame([&] { ui.Button({10, 10, 50, 30}, [] {}, std::nullopt, false, enabled, nullptr, std::nullopt, true); });
        return painter.OfKind(PaintCall::Fill).at(0)->colour;
    };
    // The pointer still rests at (20, 20) over the button, so an enabled primary button uses
    // `PrimaryHover`.
    EXPECT_EQ(primary(true), Ui::PrimaryHover);
    EXPECT_EQ(primary(false), Ui::Control);
    ui.PointerMoved({300, 300});
    EXPECT_EQ(primary(true), Ui::Accent);
}

// A press on the track jumps to the pointer's fraction and then follows drags clamped to 0..1.
// Each gesture is bracketed by the begin and end callbacks, and the release reports its fraction
// once more.
TEST_F(UiTest, TrackJumpsToThePressHoldsItsEndsAndBracketsEachGesture) {
    std::vector<std::string> events;
    const auto draw = [&](double fraction) {
        ui.Track({100, 0, 200, 20}, fraction, [&](double f) { events.push_back(FormatDouble(f)); },
                 [&] { events.push_back("begin"); }, [&] { events.push_back("end"); });
    };
    Frame([&] { draw(0.5); });
    ui.PointerDown({150, 10}, false);
    ui.PointerMoved({50, 10});
    ui.PointerMoved({400, 10});
    ui.PointerUp({400, 10});
    // The press at x 150 on the track at 100..300 gives (150 − 100) / 200 = 0.25. The moves to 50
    // and 400 clamp to 0 and 1, and the release repeats 1.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "0.25", "0", "1", "1", "end"}));
    events.clear();
    ui.PointerDown({300 - 1, 10}, false);
    ui.PointerUp({300 - 1, 10});
    // x 299 gives (299 − 100) / 200 = 0.995, reported at both the press and the release.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "0.995", "0.995", "end"}));

    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        painter.Clear();
        Frame([&] { draw(bad); });
        // A NaN or infinite fraction puts the knob's ellipse at the track's left end, x 100.
        EXPECT_EQ(painter.OfKind(PaintCall::FillEllipse).at(0)->from.X, 100) << bad;
    }
}

// The slider's groove stays 20 DIP wide even when the 50 DIP row cannot hold the label and groove.
// `Choice` splits its width evenly among its segments with 2 DIP gaps.
TEST_F(UiTest, SliderKeepsATwentyDipTrackAndChoiceSharesItsWidth) {
    Frame([&] { ui.Slider({0, 0, 50, 28}, "Opacity", 0.5, "50", [](double) {}, nullptr, nullptr, 0); });
    const auto grooves = painter.OfKind(PaintCall::Fill);
    ASSERT_GE(grooves.size(), 1u);
    EXPECT_EQ(grooves[0]->area.Width, 20);
    // "Opacity" is 7 characters at 6 DIP each, which is 42; adding 8 and then 6 gives x 56.
    EXPECT_EQ(grooves[0]->area.X, 7 * 6 + 8 + 6) << "label width measured plus 8, then 6 DIP";
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Opacity"})) << "a numeric value text is untracked";

    painter.Clear();
    ui.PointerMoved({1000, 1000});  // no segment hovered
    const Ui::Option three[] = {{"A", false, nullptr}, {"B", true, nullptr}, {"C", false, nullptr}};
    Frame([&] { ui.Choice({0, 0, 304, 26}, three); });
    const auto fills = painter.OfKind(PaintCall::Fill);
    ASSERT_EQ(fills.size(), 4u);  // three segments and the selected one's button fill
    // (304 − 2 × 2) / 3 = 100 per segment, at x 0, 102 and 204. `fills[2]` is the selected
    // segment's button fill, so the third segment is `fills[3]`.
    EXPECT_EQ(fills[0]->area, (Rect{0, 0, 100, 26}));
    EXPECT_EQ(fills[1]->area, (Rect{102, 0, 100, 26}));
    EXPECT_EQ(fills[1]->colour, Ui::AccentDim);
    EXPECT_EQ(fills[3]->area, (Rect{204, 0, 100, 26}));
    painter.Clear();
    const Ui::Option one[] = {{"Only", false, nullptr}};
    Frame([&] { ui.Choice({0, 0, 304, 26}, one); });
    // A single option takes the full 304 DIP with no gaps.
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).at(0)->area, (Rect{0, 0, 304, 26}));
}

// A press anywhere in the row, the label included, toggles the check. The tick is drawn as two
// lines only while the check is on.
TEST_F(UiTest, CheckRowTogglesAnywhereAndDrawsItsMarkOnlyWhenOn) {
    bool on = false;
    const auto draw = [&] { ui.Check({0, 0, 200, 22}, "Relative", on, [&] { on = !on; }); };
    Frame(draw);
    EXPECT_TRUE(painter.OfKind(PaintCall::Line).empty());
    ui.PointerDown({150, 10}, false);  // on the label
    EXPECT_TRUE(on);
    painter.Clear();
    Frame(draw, 2);
    const auto lines = painter.OfKind(PaintCall::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The box is 14 DIP square, centred vertically: (0, (22 - 28) / 2) at scale 2.
    EXPECT_EQ(lines[0]->from, (Point{6, -3 + 14}));
    EXPECT_EQ(lines[1]->to, (Point{22, -3 + 7}));
    // At scale 2 the tick line is 3.6 wide, which is 1.8 times the scale.
    EXPECT_FLOAT_EQ(lines[0]->width, 3.6f);
}

// `Sheet` paints two fills around the panel, a shadow 7 DIP left, 5 up, 14 wider and 18 taller
// (100 − 7 = 93, 200 + 14 = 214), and the panel body last. It also adds a region that swallows
// presses inside it.
TEST_F(UiTest, SheetPanelShadowBodyAndBlockingRegion) {
    Frame([&] { ui.Sheet({100, 100, 200, 80}); });
    const auto fills = painter.OfKind(PaintCall::Fill);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0]->area, (Rect{99, 101, 202, 86}));
    EXPECT_EQ(fills[2]->area, (Rect{93, 95, 214, 98}));
    EXPECT_EQ(fills[2]->colour, Ui::Shadow);
    EXPECT_EQ(fills[3]->colour, Ui::Panel);
    EXPECT_TRUE(ui.PointerDown({150, 150}, false));
}

TEST_F(UiTest, TriangleRowsDotAndGradient) {
    Frame([&] {
        ui.Triangle({50, 10}, 8, 0.4, Ui::Ink, Ui::Deep);
        ui.Triangle({50, 10}, 8, 4, Ui::Ink, Ui::Deep);
    });
    const auto fills = painter.OfKind(PaintCall::Fill);
    // A 0.4 row count still draws one full-width row. Four rows narrow from 2 DIP at the tip (x
    // 49) to 8 DIP at the base (x 46, y 13), centred on x 50, so there are five row fills in all.
    ASSERT_EQ(fills.size(), 1u + 4u);
    EXPECT_EQ(fills[0]->area, (Rect{46, 10, 8, 1}));
    EXPECT_EQ(fills[1]->area, (Rect{49, 10, 2, 1}));
    EXPECT_EQ(fills[4]->area, (Rect{46, 13, 8, 1}));
    EXPECT_EQ(painter.OfKind(PaintCall::Line).size(), 6u);

    painter.Clear();
    const Colour one[] = {Ui::Accent};
    Frame([&] {
        ui.Gradient({0, 0, 100, 20}, true, one);
        ui.Dot({5, 5}, 3, Ui::Ink, Ui::Deep);
    });
    const auto gradient = painter.OfKind(PaintCall::Gradient);
    ASSERT_EQ(gradient.size(), 1u);
    // With the vertical flag set, the gradient runs from the top to (0, 20), the rectangle's
    // bottom-left corner.
    EXPECT_EQ(gradient[0]->to, (Point{0, 20}));
    EXPECT_EQ(gradient[0]->stops, (std::vector<Colour>{Ui::Accent}));
    EXPECT_EQ(painter.OfKind(PaintCall::Ellipse).at(0)->radiusX, 3);
}

}  // namespace
}  // namespace ormolite::shell
