/*
 * Tests SheetLayout, which stacks rows such as sliders, number fields, checks, choices, notes and
 * custom areas in two passes. The first pass only measures: it draws nothing and finds the total
 * height and the widest label. The second draws at a given origin, with every label sharing that
 * width. TwoPasses runs one row callback both ways, as the host does. Fixed metrics make every
 * position an exact number, and input goes through Ui calls after drawing. Separate tests cover
 * the static slider mapping and Snap, the notice sheet's keys and RectFractions.
 */
#include "shell/chrome/SheetLayout.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Sheet.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FakeView;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

class SheetLayoutTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    RecordingPainter painter;
    // All pointer, character and key input below goes through this Ui, and it hits the controls
    // from the last drawing pass.
    Ui ui{measure, host};

    // Runs `rows` as the host does: a measuring pass, then a drawing pass at (x, y) seeded with the label
    // column the first pass found. Returns the measured height.
    double TwoPasses(const std::function<void(SheetLayout&)>& rows, double width = 300, double scale = 1,
                     Point at = {100, 50}) {
        ui.Begin(painter, scale);
        // The measuring rectangle has height 0 at the origin and no label column yet.
        SheetLayout measuring(ui, {0, 0, width, 0}, true, 0);
        rows(measuring);
        EXPECT_TRUE(painter.calls.empty()) << "a measuring pass draws nothing";
        // The drawing pass begins with the label column the measuring pass found, so every label
        // lines up on the first draw.
        SheetLayout drawing(ui, {at.X, at.Y, width, 0}, false, measuring.LabelWidth());
        rows(drawing);
        ui.End();
        labelWidth = measuring.LabelWidth();
        return measuring.Height();
    }
    // Set by each TwoPasses call so tests can check the measured label column.
    float labelWidth = 0;
};

TEST_F(SheetLayoutTest, RowsTakeTheirHeightsWithTenDipGapsAndShareTheLongestLabel) {
    const Ui::Option options[] = {{"One", true, nullptr}, {"Two", false, nullptr}};
    const double height = TwoPasses([&](SheetLayout& l) {
        l.Slider("Amount", 50, 0, 100, 0, [](double) {}, "%", false);  // 28
        l.Number("Longest label", 3, 0, [](double) {}, "px", 90);      // 28
        l.Check("Relative", false, [] {});                             // 22
        l.Choice(std::nullopt, options);                               // 26
        l.Dropdown(std::string_view("Mode"), "Normal", [] {}, 150);    // 26
        l.Space(4);
        l.Custom(40, [](const Rect&) {});
    });
    // Heights are 28, 28, 22, 26, 26, 4 and 40, with 10 DIP gaps after the first five rows; no gap
    // follows the Space. That totals 224.
    EXPECT_EQ(height, 28 + 10 + 28 + 10 + 22 + 10 + 26 + 10 + 26 + 10 + 4 + 40);
    // "Longest label" has 13 characters at 6 DIP each, plus 12: 90.
    EXPECT_EQ(labelWidth, 13 * 6 + 12);
    // Every labelled row's label box is the shared column; the controls start 6 DIP after it.
    const PaintCall* amount = painter.TextCall("Amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->area, (Rect{100, 50, 90, 28}));
    EXPECT_EQ(amount->colour, Ui::Muted);
    const PaintCall* mode = painter.TextCall("Mode");
    // Mode's row starts after four rows and their gaps: 28 + 10, 28 + 10, 22 + 10, 26 + 10.
    EXPECT_EQ(mode->area, (Rect{100, 50 + 38 + 38 + 32 + 36, 90, 26}));
    const PaintCall* normal = painter.TextCall("Normal");
    // 90 for the label column, 6 to the control, then 10 inside the dropdown.
    EXPECT_EQ(normal->area.X, 100 + 90 + 6 + 10);
    // The unlabelled choice spans the whole row.
    EXPECT_EQ(painter.TextCall("One")->area, (Rect{100, 50 + 38 + 38 + 32, 149, 26}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Amount", "Longest label", "px", "Relative", "One", "Two",
                                                    "Mode", "Normal", "▾"}));
}

TEST_F(SheetLayoutTest, EmptyLayoutHasNoHeightAndNoteTakesItsParagraphHeight) {
    EXPECT_EQ(TwoPasses([](SheetLayout&) {}), 0);
    // 11.5 px characters, 5.75 wide: 100 characters need 575 px, two lines in 300.
    const std::string text(100, 'x');
    const double height = TwoPasses([&](SheetLayout& l) {
        l.Note(text, true);
        l.Note("", false);
    });
    // The 100-character warning note wraps to two lines of 11.5 x 1.25; the empty note still takes
    // one line.
    EXPECT_EQ(height, 2 * 11.5 * 1.25 + 10 + 11.5 * 1.25);
    const PaintCall* note = painter.TextCall(text);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->colour, Ui::Warning);
    EXPECT_TRUE(note->format.Wrap);
}

TEST_F(SheetLayoutTest, SliderMapsTrackAndFieldThroughSnap) {
    std::vector<double> set;
    const auto rows = [&](SheetLayout& l) {
        // The value is 10 in 0.5 to 500, with one decimal, on a logarithmic track.
        l.Slider("Radius", 10, 0.5, 500, 1, [&](double v) { set.push_back(v); }, "px", true);
    };
    TwoPasses(rows);
    // Track: from 100 + label (6 x 6 + 12) + 6, width 300 - 48 - 62 - 34 - 24.
    const auto fills = painter.OfKind(PaintCall::Fill);
    const Rect groove = fills.at(0)->area;
    EXPECT_EQ(groove.X, 154);
    EXPECT_EQ(groove.Width, 132);
    // The logarithmic fraction is ln(10 / 0.5) / ln(1000), since 500 / 0.5 = 1000: about 0.434, so
    // a fill about 57.2 wide.
    const double f = std::log(10 / 0.5) / std::log(1000.0);
    EXPECT_NEAR(fills.at(1)->area.Width, f * 132, 1e-9);
    // A press at the track's start gives the minimum; at three quarters the logarithmic value, snapped.
    ui.PointerDown({154, 60}, false);
    ui.PointerUp({154 + 99, 60});
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0], 0.5);
    EXPECT_EQ(set[1], SheetLayout::Snap(std::exp(std::log(0.5) + std::log(1000.0) * 0.75), 1, 0.5, 500));
    // The field sits 14 DIP after the track; typed values are snapped and held to the range.
    set.clear();
    // 5 DIP into the field. 900 is held to 500, and the second entry "0,25" commits as the minimum
    // 0.5.
    ui.PointerDown({154 + 132 + 14 + 5, 60}, false);
    ASSERT_EQ(ui.FocusedId(), "Radius");
    ui.Char(u'9');
    ui.Char(u'0');
    ui.Char(u'0');
    ui.Key(0x0D, false);
    ui.PointerDown({154 + 132 + 14 + 5, 60}, false);
    ui.Char(u'0');
    ui.Char(u',');
    ui.Char(u'2');
    ui.Char(u'5');
    ui.Key(0x0D, false);
    EXPECT_EQ(set, (std::vector<double>{500, 0.5}));
}

TEST(SliderMappingTest, LinearAndLogarithmicRoundTripAndSnap) {
    struct Case {
        double value, min, max;
        bool log;
        double fraction;
    };
    // Linear fractions are (v - min) / (max - min) and are not clamped, so -20 gives -0.2.
    // Logarithmic ones are ln(v / min) / ln(max / min), so 10 in 1 to 100 gives 0.5.
    const Case cases[] = {
        {50, 0, 100, false, 0.5},   {0, 0, 100, false, 0},    {-20, 0, 100, false, -0.2},
        {1, 1, 100, true, 0},       {10, 1, 100, true, 0.5},  {100, 1, 100, true, 1},
        {0.1, 1, 100, true, 0},  // below min: the left end
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SheetLayout::SliderFraction(c.value, c.min, c.max, c.log), c.fraction, 1e-12) << c.value;
        // Only values within range are mapped back, since the clamped and out-of-range cases
        // cannot round-trip.
        if (c.fraction >= 0 && c.value >= c.min) {
            EXPECT_NEAR(SheetLayout::SliderValue(c.fraction, c.min, c.max, c.log), c.value, 1e-9) << c.value;
        }
    }
    // The second argument is decimals: 2.5 to none gives 2, and 0.125 to two gives 0.12. Results
    // are held to the range, min equal to max gives that value, min above max throws, and 16
    // decimals is out of range.
    EXPECT_EQ(SheetLayout::Snap(2.5, 0, 0, 10), 2);
    EXPECT_EQ(SheetLayout::Snap(0.125, 2, 0, 10), 0.12);
    EXPECT_EQ(SheetLayout::Snap(101, 0, 0, 100), 100);
    EXPECT_EQ(SheetLayout::Snap(-5, 0, 0, 100), 0);
    EXPECT_EQ(SheetLayout::Snap(7, 0, 5, 5), 5);
    EXPECT_THROW(SheetLayout::Snap(1, 0, 2, 1), ArgumentError);
    EXPECT_THROW(SheetLayout::Snap(1, 16, 0, 1), ArgumentOutOfRangeError);
}

TEST_F(SheetLayoutTest, NumbersShareTheRowInThirdsAndButtonsGetWhatIsLeft) {
    // The three fields have no label column. The first well is 54 wide and ends 12 DIP before its
    // 100 DIP third ends: x 134, y 52, height 24.
    const SheetLayout::NumberItem items[] = {{"R", 1, 0, nullptr}, {"G", 2, 0, nullptr}, {"B", 3, 0, nullptr}};
    TwoPasses([&](SheetLayout& l) { l.Numbers(items); });
    const auto wells = painter.OfKind(PaintCall::Fill);
    ASSERT_EQ(wells.size(), 3u);
    EXPECT_EQ(wells[0]->area, (Rect{100 + 100 - 12 - 54, 52, 54, 24}));
    EXPECT_EQ(wells[2]->area.X + wells[2]->area.Width, 400) << "the last field is flush with the row's end";
    EXPECT_EQ(painter.TextCall("G")->format.Size, 10.5f);
    EXPECT_EQ(labelWidth, 0) << "numbers have no label column";

    painter.Clear();
    // The two 30-character buttons take 198 and 98 DIP of the 300 DIP row, with a 4 DIP gap. The
    // third gets what is left, which is 0. The chosen button is filled with AccentDim.
    const Ui::Option buttons[] = {{std::string(30, 'a'), false, nullptr}, {std::string(30, 'b'), true, nullptr},
                                  {"c", false, nullptr}};
    TwoPasses([&](SheetLayout& l) { l.Buttons(std::nullopt, buttons); }, 300);
    const auto fills = painter.OfKind(PaintCall::Fill);
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0]->area.Width, 198);
    EXPECT_EQ(fills[1]->area.Width, 300 - 198 - 4);
    EXPECT_EQ(fills[1]->colour, Ui::AccentDim);
    EXPECT_EQ(fills.back()->area.Width, 0);
}

TEST_F(SheetLayoutTest, CustomRowReturnsItsRectangleInBothPassesAndDrawsOnlyInTheSecond) {
    int draws = 0;
    std::vector<Rect> rows;
    // At scale 2 the 80 DIP row is 160 high in both passes. Only the drawing pass calls the draw
    // function, and its rectangle is moved to the origin.
    TwoPasses([&](SheetLayout& l) { rows.push_back(l.Custom(80, [&](const Rect&) { ++draws; })); }, 300, 2);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(rows[0], (Rect{0, 0, 300, 160}));
    EXPECT_EQ(rows[1], (Rect{100, 50, 300, 160}));
}

// The notice sheet is 500 wide and shows its title and message with no Cancel. Escape (0x1B) and
// Enter (0x0D) each close it.
TEST(NoticeSheetTest, HasOnlyAnOkButtonAndCloses) {
    FixedMeasure measure;
    FakeHost host;
    FakeView view;
    RecordingPainter painter;
    Chrome chrome(view, host, measure, [] {}, [](int32_t) { return true; });
    chrome.Open(std::make_shared<NoticeSheet>("PSD notes", "Some layer effects were drawn approximately."));
    chrome.Draw(painter, 1280, 800, 1);
    EXPECT_NE(painter.TextCall("PSD notes"), nullptr);
    EXPECT_NE(painter.TextCall("Some layer effects were drawn approximately."), nullptr);
    EXPECT_EQ(painter.TextCall("Cancel"), nullptr);
    EXPECT_EQ(chrome.SheetRects()[0].Width, 500);
    chrome.SheetKey(0x1B, false, false, false);
    EXPECT_FALSE(chrome.HasSheet());
    chrome.Open(std::make_shared<NoticeSheet>("T", "x"));
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_FALSE(chrome.HasSheet());
}

TEST(RectFractionsTest, FractionsAreHeldToTheRectangle) {
    struct Case {
        Rect r;
        Point p;
        Point expected;
    };
    const Case cases[] = {
        {{10, 10, 100, 50}, {60, 35}, {0.5, 0.5}},
        {{10, 10, 100, 50}, {0, 0}, {0, 0}},
        {{10, 10, 100, 50}, {500, 500}, {1, 1}},
        {{10, 10, 0, 0.5}, {10.5, 10.25}, {0.5, 0.25}},  // sides below 1 divide by 1
    };
    // Each point is taken relative to the rectangle's corner, divided by its sides and held to
    // 0..1. Sides below 1 divide by 1, so (10.5, 10.25) in a 0 x 0.5 rectangle gives (0.5, 0.25).
    for (const Case& c : cases) EXPECT_EQ(RectFractions::Of(c.r, c.p), c.expected) << c.p.ToString();
}

}  // namespace
}  // namespace ormolite::shell
