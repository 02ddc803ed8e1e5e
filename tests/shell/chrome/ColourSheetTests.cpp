/*
 * Tests ColourSheet in two ways: directly through its static hex helpers and its RGB/HSB state,
 * and through the Chrome UI with typed fields, Tab/Enter keys and mouse drags. Make wires the
 * sheet's apply and end callbacks into a Log, so each test checks which colours were pushed out
 * and whether the sheet ended kept or cancelled. The fixture tests open the sheet with PickColour
 * and read results from picked, which collects every Rgba the sheet hands back.
 */
#include "shell/chrome/ColourSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ormolite::shell {
namespace {

// applied holds every colour the sheet pushed through its apply callback, in order; ended holds
// one entry per end notification, true when the colour was kept.
struct Log {
    std::vector<ColourSheet::Rgb> applied;
    std::vector<bool> ended;
};

// Both callbacks capture log by reference, so the Log must outlive the sheet. A null sampler means
// the sheet does not use the canvas, as the last canvas test confirms.
ColourSheet Make(Log& log, ColourSheet::Rgb start, ColourSheet::Sampler sampler = nullptr) {
    return ColourSheet(TextKey::LabelColour, start, [&log](double r, double g, double b) { log.applied.push_back({r, g, b}); },
                       std::move(sampler), [&log](bool kept) { log.ended.push_back(kept); });
}

TEST(ColourSheetTest, HexTextRoundTripsAndRejectsOtherLengths) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // A leading '#' is accepted, even doubled. Lengths four and seven, a non-hex letter and empty
    // text are rejected. Every accepted case is 255,128,0, which the loop expects as 1.0, 128/255
    // and 0.
    const Case cases[] = {{"ff8000", true}, {"FF8000", true}, {"#FF8000", true}, {"##FF8000", true},
                          {"FF80", false},  {"FF80001", false}, {"GG8000", false}, {"", false}};
    for (const Case& c : cases) {
        const auto parsed = ColourSheet::ParseHex(c.text);
        ASSERT_EQ(parsed.has_value(), c.accepted) << c.text;
        if (!parsed) continue;
        EXPECT_EQ((*parsed)[0], 1.0);
        EXPECT_EQ((*parsed)[1], 128 / 255.0);
        EXPECT_EQ((*parsed)[2], 0.0);
        EXPECT_EQ(ColourSheet::Hex((*parsed)[0], (*parsed)[1], (*parsed)[2]), "FF8000");
    }
    EXPECT_EQ(ColourSheet::Hex(0.5, 0, 1), "8000FF");  // 127.5 rounds to even 128
}

TEST(ColourSheetTest, RgbThroughHsbComesBackAndGreysKeepTheirHue) {
    Log log;
    ColourSheet sheet = Make(log, {0.2, 0.4, 0.6});
    // Red and green step by 51 (six values each) and blue by 85 (four values), giving 144 colours.
    // Comparing through Hex lets HSB round-off pass only if it still rounds to the same 8-bit
    // channels.
    for (int32_t r = 0; r < 256; r += 51)
        for (int32_t g = 0; g < 256; g += 51)
            for (int32_t b = 0; b < 256; b += 85) {
                sheet.SetRgb(r / 255.0, g / 255.0, b / 255.0);
                const auto back = sheet.CurrentRgb();
                EXPECT_EQ(ColourSheet::Hex(back[0], back[1], back[2]), ColourSheet::Hex(r / 255.0, g / 255.0, b / 255.0));
            }
    // Pure blue fixes a hue. Grey and black have no hue of their own, so the sheet must keep the
    // last one rather than reset it.
    sheet.SetRgb(0, 0, 1);
    const double blue = sheet.Current().Hue;
    sheet.SetRgb(0.5, 0.5, 0.5);
    EXPECT_EQ(sheet.Current().Hue, blue);
    sheet.SetRgb(0, 0, 0);
    EXPECT_EQ(sheet.Current().Hue, blue);
    // Out-of-range channels are limited, not passed on.
    sheet.SetRgb(3, -1, 0.5);
    // The clamped channels are what reaches the apply callback: 3 becomes 1 and -1 becomes 0.
    const auto clamped = log.applied.back();
    EXPECT_EQ(clamped[0], 1);
    EXPECT_EQ(clamped[1], 0);
}

// Cancel must re-apply the exact starting colour after the intermediate red and green, then report
// false. Accept applies nothing more and reports true.
TEST(ColourSheetTest, CancelAppliesTheStartingColourExactlyThenEnds) {
    Log log;
    ColourSheet sheet = Make(log, {10 / 255.0, 20 / 255.0, 30 / 255.0});
    sheet.SetRgb(1, 0, 0);
    sheet.SetRgb(0, 1, 0);
    sheet.Cancel();
    ASSERT_FALSE(log.applied.empty());
    EXPECT_EQ(log.applied.back(), (ColourSheet::Rgb{10 / 255.0, 20 / 255.0, 30 / 255.0}));
    EXPECT_EQ(log.ended, std::vector<bool>{false});
    Log kept;
    ColourSheet other = Make(kept, {0, 0, 0});
    other.Accept();
    EXPECT_TRUE(kept.applied.empty());
    EXPECT_EQ(kept.ended, std::vector<bool>{true});
}

TEST(ColourSheetTest, CanvasPressesSampleAndTransparentPixelsChangeNothing) {
    Log log;
    // The sampler answers red left of x=10 and nothing elsewhere, which stands for a transparent
    // pixel.
    ColourSheet sheet = Make(log, {0, 0, 0}, [](const Point& p) -> std::optional<ColourSheet::Rgb> {
        if (p.X < 10) return ColourSheet::Rgb{1, 0, 0};
        return std::nullopt;
    });
    EXPECT_TRUE(sheet.UsesCanvas());
    // x=20 samples nothing, so nothing is applied. The drag to x=5 then applies red exactly once.
    sheet.CanvasPress({20, 0}, false);
    EXPECT_TRUE(log.applied.empty());
    sheet.CanvasDrag({5, 0}, 0, false);
    ASSERT_EQ(log.applied.size(), 1u);
    EXPECT_EQ(log.applied[0], (ColourSheet::Rgb{1, 0, 0}));
    Log none;
    EXPECT_FALSE(Make(none, {0, 0, 0}).UsesCanvas());
}

}  // namespace
}  // namespace ormolite::shell

#include "shell/chrome/ToolRail.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

// picked collects each Rgba the sheet returns through PickColour's callback.
class ColourSheetFieldsTest : public testing::PanelsFixture {
protected:
    std::vector<Rgba> picked;
    ColourSheet* Open(Rgba start) {
        PickColour(TheChrome(), TextKey::LabelColour, start, [this](Rgba c) { picked.push_back(c); }, nullptr, nullptr);
        Draw();
        // Takes the newest open sheet; dynamic_cast yields null if it is not a ColourSheet, which
        // callers assert against.
        return dynamic_cast<ColourSheet*>(TheChrome().OpenSheets().back().get());
    }
    // Focuses the field by id, types each character, commits it and draws, so the next frame shows
    // the committed value.
    void TypeInto(const std::string& id, const std::string& text) {
        Ui& ui = TheChrome().Toolkit();
        ui.Focus(id, "");
        for (const char c : text) ui.Char(static_cast<char16_t>(c));
        ui.CommitFocus();
        Draw();
    }
};

TEST_F(ColourSheetFieldsTest, ChannelFieldsClampAndTheHexFieldTakesSixDigits) {
    ColourSheet* sheet = Open({10, 20, 30, 255});
    ASSERT_NE(sheet, nullptr);
    // 10,20,30 formats as 0A141E.
    EXPECT_TRUE(Drawn("0A141E"));
    TypeInto("LabelR", "300");
    EXPECT_EQ(picked.back(), (Rgba{255, 20, 30, 255}));
    TypeInto("LabelG", "-5");
    EXPECT_EQ(picked.back(), (Rgba{255, 0, 30, 255}));
    TypeInto("hex", "#ff8000");
    EXPECT_EQ(picked.back(), (Rgba{255, 128, 0, 255}));
    const size_t count = picked.size();
    // Four digits are rejected, so nothing is picked and the field falls back to the current
    // FF8000.
    TypeInto("hex", "FF80");
    EXPECT_EQ(picked.size(), count);
    EXPECT_TRUE(Drawn("FF8000"));
    // Without a sampler the sheet leaves canvas presses alone and shows no sampling note.
    EXPECT_FALSE(sheet->UsesCanvas());
    EXPECT_FALSE(Drawn("Click the canvas to sample a color."));
}

// As a person types: a click on the field, the characters, then Tab or Shift+Tab to the next field and
// OK (clicked, or Enter) with the next field untouched. The field Tab reached shows the colour the first
// one committed, and OK keeps that colour.
TEST_F(ColourSheetFieldsTest, AValueLeftWithTabIsKeptByOk) {
    struct Case {
        const char* name;
        const char* field;  // the text the field shows when it is clicked
        const char* typed;
        bool shift;
        bool frameBeforeOk;
        const char* shownNext;  // what the field Tab reached shows after a frame
    };
    // The sheet starts at 224,64,160 (E040A0). Hex 2040a0 and R=32 both change only red to 32, so
    // every case ends at 32,64,160.
    const Case cases[] = {
        {"hex, Tab to R, OK clicked", "E040A0", "2040a0", false, true, "32"},
        {"hex, Tab to R, Enter at once", "E040A0", "2040a0", false, false, nullptr},
        {"R, Shift+Tab to hex, OK clicked", "224", "32", true, true, "2040A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picked.clear();
        ASSERT_NE(Open({224, 64, 160, 255}), nullptr);
        const testing::PaintCall* field = Painter.TextCall(c.field);
        ASSERT_NE(field, nullptr);
        Click({field->area.X + field->area.Width / 2, field->area.Y + field->area.Height / 2});
        for (const char ch : std::string_view(c.typed)) TheChrome().Char(static_cast<char16_t>(ch));
        // 0x09 is the Win32 virtual key for Tab and 0x0D below is Enter.
        TheChrome().KeyDown(0x09, false, c.shift, false);
        // Tab must move focus to another field, not drop it, so the next commit path is the
        // field's own.
        ASSERT_TRUE(TheChrome().Toolkit().FocusedId());
        if (c.frameBeforeOk) {
            Draw();
            EXPECT_EQ(TheChrome().Toolkit().EditText(), c.shownNext);
            const testing::PaintCall* ok = Painter.TextCall("OK");
            ASSERT_NE(ok, nullptr);
            Click({ok->area.X + ok->area.Width / 2, ok->area.Y + ok->area.Height / 2});
        } else {
            TheChrome().KeyDown(0x0D, false, false, false);
        }
        EXPECT_FALSE(TheChrome().HasSheet());
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(picked.back(), (Rgba{32, 64, 160, 255}));
    }
}

// Pure blue has hue 240. Dragging past the field's left edge clamps saturation to 0 while the hue
// must stay 240. Dragging past the right edge at the top restores full saturation and brightness,
// giving 0,0,255 again.
TEST_F(ColourSheetFieldsTest, DraggingTheFieldToGreyAndBackKeepsTheHue) {
    ColourSheet* sheet = Open({0, 0, 255, 255});
    ASSERT_NE(sheet, nullptr);
    // The field is the first gradient drawn after the sheet's frame: a square as high as the block.
    const testing::PaintCall* field = nullptr;
    for (const auto& call : Painter.calls)
        if (call.kind == testing::PaintCall::Gradient && !field) field = &call;
    ASSERT_NE(field, nullptr);
    const Rect f = field->area;
    Drag({f.X + f.Width / 2, f.Y + 5}, {f.X - 50, f.Y + 5});  // far left: no saturation
    EXPECT_EQ(sheet->Current().Saturation, 0);
    EXPECT_EQ(sheet->Current().Hue, 240);
    Draw();
    Drag({f.X + 1, f.Y + 5}, {f.X + f.Width + 50, f.Y});  // right edge, top: pure blue again
    EXPECT_EQ(picked.back(), (Rgba{0, 0, 255, 255}));
}

}  // namespace
}  // namespace ormolite::shell
