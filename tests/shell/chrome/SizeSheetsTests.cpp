/*
 * Checks SizeDraft, the width and height draft behind the size sheets, and the New Canvas, Canvas
 * Size and Image Size sheets, run inside a Chrome built on a fake host, a fake view, a fixed
 * measure and a recording painter. The draft tests call Set, Shown, Valid and RoundSize directly.
 * The sheet tests open a sheet, draw a frame, then type into fields or click text found among the
 * last frame's paint calls, so each action needs a frame drawn before it. Results are read from
 * the sheet's fields, from the colours of paint calls, or from the fake view's log of applied
 * commands.
 */
#include "shell/chrome/SizeSheets.h"

#include <gtest/gtest.h>

#include "shell/chrome/SheetLayout.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FakeView;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

TEST(SizeDraftTest, ShownAndSetInEachUnitAndMode) {
    struct Case {
        int32_t unit;
        bool relative;
        double typed;           // typed into the width of a 1000 x 500 draft
        double shownBefore;     // what the width field shows before typing
        // Set's second argument picks the side: true sets the width, false the height, as the
        // Height checks below show.
        double widthAfter;
    };
    // Relative mode adds to the starting size, so a draft that has not changed yet shows 0. For
    // example, Percent relative 25 gives 1000 + 25% = 1250, and Percent relative -100 takes the
    // whole width away, giving 0.
    const Case cases[] = {
        {SizeDraft::Pixels, false, 640, 1000, 640},
        {SizeDraft::Pixels, true, -100, 0, 900},
        {SizeDraft::Percent, false, 50, 100, 500},
        {SizeDraft::Percent, true, 25, 0, 1250},
        {SizeDraft::Percent, true, -100, 0, 0},
    };
    for (const Case& c : cases) {
        SizeDraft draft(1000, 500);
        draft.Unit = c.unit;
        draft.Relative = c.relative;
        EXPECT_EQ(draft.Shown(true), c.shownBefore) << c.unit << c.relative;
        draft.Set(c.typed, true);
        EXPECT_EQ(draft.Width, c.widthAfter) << c.unit << c.relative;
        EXPECT_EQ(draft.Height, 500) << "without the lock the other side stays";
    }
    // The unit and the relative flag change only what the fields show.
    SizeDraft draft(1000, 500);
    // 700 px of a 1000 px start shows as 70 percent, and in relative mode as 70 - 100 = -30, while
    // the stored width stays 700.
    draft.Set(700, true);
    draft.Unit = SizeDraft::Percent;
    EXPECT_EQ(draft.Shown(true), 70);
    draft.Relative = true;
    EXPECT_EQ(draft.Shown(true), -30);
    EXPECT_EQ(draft.Width, 700);
    // A value that is not finite changes nothing.
    draft.Set(INFINITY, true);
    draft.Set(std::nan(""), false);
    EXPECT_EQ(draft.Width, 700);
    EXPECT_EQ(draft.Height, 500);
}

// 4000 × 3000 is 4:3, so width 2000 gives height 2000 × 3/4 = 1500, and height 600 gives width 600
// × 4/3 = 800.
TEST(SizeDraftTest, TheLockKeepsTheStartingAspect) {
    SizeDraft draft(4000, 3000);
    draft.LockAspect = true;
    draft.Set(2000, true);
    EXPECT_EQ(draft.Height, 1500);
    draft.Set(600, false);
    EXPECT_EQ(draft.Width, 800);
    // The starting proportions, not the current ones.
    SizeDraft skewed(4000, 3000);
    skewed.Set(1000, false);
    skewed.LockAspect = true;
    skewed.Set(2000, true);
    EXPECT_EQ(skewed.Height, 1500);
}

TEST(SizeDraftTest, ValidityUsesTheRoundedSize) {
    struct Case {
        double w, h;
        bool valid;
    };
    // Each side must round to 1 through 30000 and the product must be at most 100 million. 30000 ×
    // 3333 = 99,990,000 passes, while 30000 × 3334 = 100,020,000 fails. 0.5 rounds to 0 and 1.5
    // rounds to 2. 1e300 rounds to INT32_MAX, which is over the side limit.
    const Case cases[] = {
        {30000, 3333, true}, {30000, 3334, false}, {0.4, 10, false}, {0.5, 10, false},
        {1.5, 10, true},     {30000.4, 1, true},   {30000.5, 1, true},  // 30000.5 rounds to 30000
        {30001, 1, false},   {-1, 5, false},       {1e300, 1, false},
    };
    for (const Case& c : cases) {
        SizeDraft draft(100, 100);
        draft.Width = c.w;
        draft.Height = c.h;
        EXPECT_EQ(draft.Valid(), c.valid) << c.w << " x " << c.h;
    }
    EXPECT_EQ(SizeDraft::RoundSize(1.5), 2);
    // Rounding takes halves to the even neighbour, and values too large for int32 saturate.
    EXPECT_EQ(SizeDraft::RoundSize(2.5), 2);
    EXPECT_EQ(SizeDraft::RoundSize(1e300), INT32_MAX);
}

class SizeSheetTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    FakeView view;
    RecordingPainter painter;
    // Chrome takes the view, host and measure by reference, plus a no-op callback and an int
    // callback that answers true for any value.
    Chrome chrome{view, host, measure, [] {}, [](int32_t) { return true; }};

    // A 4000 × 3000 document at resolution 300; the Image Size sheet starts from that 300.
    void SetUp() override { view.document = DocumentFacts{4000, 3000, 300, 0.25, "photo", {}}; }
    void Frame() {
        painter.Clear();
        // Each frame is drawn 1280 × 800 at scale 1 into a cleared painter, so lookups see only
        // the latest frame.
        chrome.Draw(painter, 1280, 800, 1);
    }
    // Types into a field of the last frame as a person would: focus, text, Enter, and a new frame.
    void Type(const std::string& field, std::u16string_view text) {
        chrome.Toolkit().Focus(field, "");
        for (char16_t c : text) chrome.Char(c);
        chrome.KeyDown(0x09, false, false, false);  // Tab commits, and moves on within the sheet
        chrome.Toolkit().DropFocus();
        Frame();
    }
    void Click(std::string_view text) {
        const PaintCall* call = painter.TextCall(text);
        ASSERT_NE(call, nullptr) << text;
        // Hits 1 DIP inside the left edge of the text's painted area, at half its height. The
        // ASSERT returns only from this helper.
        chrome.PointerDown({call->area.X + 1, call->area.Y + call->area.Height / 2}, false);
        Frame();
    }
    // The accept button reads "OK" on some sheets and "Create" on New Canvas.
    const PaintCall* Accept() const { return painter.TextCall("OK") ? painter.TextCall("OK") : painter.TextCall("Create"); }
};

TEST_F(SizeSheetTest, NewCanvasRefusesTooManyPixelsAndCreatesTheRoundedSize) {
    std::vector<std::pair<int32_t, int32_t>> created;
    auto sheet = std::make_shared<NewCanvasSheet>(1920, 1080, [&](int32_t w, int32_t h) { created.emplace_back(w, h); });
    chrome.Open(sheet);
    Frame();
    // The first open sheet's rectangle is 360 DIP wide.
    EXPECT_EQ(chrome.SheetRects()[0].Width, 360);
    EXPECT_NE(painter.TextCall("New Canvas"), nullptr);
    EXPECT_NE(painter.TextCall("A transparent canvas, in sRGB."), nullptr);
    // An enabled accept button is drawn in Ink, and a disabled one in Muted.
    EXPECT_EQ(Accept()->colour, Ui::Ink);

    Type("Width", u"30000");
    Type("Height", u"3334");
    EXPECT_EQ(Accept()->colour, Ui::Muted) << "Create is disabled";
    const PaintCall* warning = painter.TextCall("Use 1 to 30,000 pixels a side, and no more than 100 megapixels in all.");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->colour, Ui::Warning);
    // 0x0D is Enter. With the size invalid, Enter neither creates the canvas nor closes the sheet.
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(chrome.HasSheet());

    // A comma works as the decimal sign. The draft keeps 3333.5, which rounds half to even to 3334
    // and so still fails the pixel limit.
    Type("Height", u"3333,5");  // any finite number is taken; the rounded size decides
    EXPECT_EQ(sheet->CanvasHeight, 3333.5);
    EXPECT_FALSE(sheet->CanAccept()) << "3333.5 rounds to 3334";
    Type("Height", u"3333");
    chrome.SheetKey(0x0D, false, false, false);
    // The callback receives the rounded integer size, and accepting closes the sheet.
    EXPECT_EQ(created, (std::vector<std::pair<int32_t, int32_t>>{{30000, 3333}}));
    EXPECT_FALSE(chrome.HasSheet());
}

TEST_F(SizeSheetTest, CanvasSizeInPercentRelativeWithAnchorAndExtension) {
    auto sheet = std::make_shared<CanvasSizeSheet>(view, chrome);
    chrome.Open(sheet);
    Frame();
    EXPECT_NE(painter.TextCall("Current size: 4000 × 3000 px"), nullptr);
    EXPECT_NE(painter.TextCall("New size: 4000 × 3000 px"), nullptr);
    // The anchor starts at 4, the middle of the nine cells, which are counted row by row: cell 3
    // sits one row below cell 0.
    EXPECT_EQ(sheet->Anchor, 4);

    Click("Percent");
    EXPECT_EQ(sheet->Draft.Unit, SizeDraft::Percent);
    EXPECT_NE(painter.TextCall("100"), nullptr) << "an unchanged side shows 100 percent";
    Click("Relative");
    EXPECT_NE(painter.TextCall("0"), nullptr);
    // -12.5 percent relative of 4000 is -500, giving 3500. The field shows the value back with a
    // point.
    Type("Width", u"-12,5");
    EXPECT_EQ(sheet->Draft.Width, 3500);
    EXPECT_NE(painter.TextCall("-12.5"), nullptr);

    // The anchor grid: nine cells 24 DIP apart by 3, the chosen one filled with the accent.
    const PaintCall* anchor = painter.TextCall("Anchor");
    ASSERT_NE(anchor, nullptr);
    const double gridX = anchor->area.X;  // the row's x
    std::vector<const PaintCall*> cells, shown;
    for (const PaintCall* fill : painter.OfKind(PaintCall::Fill)) {
        // Only 24 × 24 fills at or below the Anchor label's top are taken as grid cells.
        if (fill->area.Width != 24 || fill->area.Height != 24 || fill->area.Y < anchor->area.Y) continue;
        (fill->colour == Ui::AccentDim ? shown : cells).push_back(fill);
    }
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[4]->colour, Ui::Accent);
    EXPECT_EQ(cells[0]->colour, Ui::Control);
    ASSERT_EQ(shown.size(), 1u) << "the chosen cell's button shows the dim accent over it";
    EXPECT_EQ(shown[0]->area, cells[4]->area);
    // The grid step is a 24 DIP cell plus a 3 DIP gap, which is 27.
    EXPECT_EQ(cells[1]->area.X - cells[0]->area.X, 27);
    EXPECT_EQ(cells[3]->area.Y - cells[0]->area.Y, 27);
    EXPECT_GT(cells[0]->area.X, gridX + 90) << "cells start after the label column";
    // A pointer press inside cell 8 sets the anchor at once, with no frame drawn in between.
    chrome.PointerDown({cells[8]->area.X + 2, cells[8]->area.Y + 2}, false);
    EXPECT_EQ(sheet->Anchor, 8);

    // The extension's popup lists the five values in order, the current one checked.
    host.popupAnswer = 2;
    Frame();
    Click("Transparent");
    ASSERT_EQ(host.lastPopupItems.size(), 5u);
    EXPECT_EQ(host.lastPopupItems[0], (PopupItem{"Transparent", true}));
    EXPECT_EQ(host.lastPopupItems[4], (PopupItem{"Black", false}));
    EXPECT_EQ(sheet->Fill, CanvasSizeSheet::Extension::Background);
    EXPECT_NE(painter.TextCall("Background"), nullptr);
    host.popupAnswer = -1;
    Click("Background");
    EXPECT_EQ(sheet->Fill, CanvasSizeSheet::Extension::Background) << "dismissing changes nothing";

    chrome.SheetKey(0x0D, false, false, false);
    ASSERT_EQ(view.log.size(), 1u);
    // The view logs the size, then the anchor after "@", then the fill: here the view's background
    // colour.
    EXPECT_EQ(view.log[0], "canvas 3500x3000 @8 " + view.background.ToString());
}

TEST_F(SizeSheetTest, CanvasSizeFillsFollowTheExtension) {
    struct Case {
        CanvasSizeSheet::Extension extension;
        std::string fill;
    };
    // Transparent logs "none". Every other extension logs its colour's string.
    const Case cases[] = {
        {CanvasSizeSheet::Extension::Transparent, "none"},
        {CanvasSizeSheet::Extension::Foreground, view.foreground.ToString()},
        {CanvasSizeSheet::Extension::White, Rgba::White().ToString()},
        {CanvasSizeSheet::Extension::Black, Rgba::Black().ToString()},
    };
    for (const Case& c : cases) {
        view.log.clear();
        CanvasSizeSheet sheet(view, chrome);
        sheet.Fill = c.extension;
        sheet.Accept();
        EXPECT_EQ(view.log, (std::vector<std::string>{"canvas 4000x3000 @4 " + c.fill}));
    }
    // Without a document the starting size falls back to 1 × 1.
    view.document.reset();
    CanvasSizeSheet empty(view, chrome);
    EXPECT_EQ(empty.Draft.StartWidth, 1);
    EXPECT_EQ(empty.Draft.StartHeight, 1);
}

TEST_F(SizeSheetTest, ImageSizeLocksAspectAndWithoutResamplingOnlySetsTheResolution) {
    auto sheet = std::make_shared<ImageSizeSheet>(view);
    chrome.Open(sheet);
    Frame();
    // Image Size starts with the aspect lock on and offers no relative mode.
    EXPECT_TRUE(sheet->Draft.LockAspect);
    EXPECT_EQ(painter.TextCall("Relative"), nullptr) << "image size has no relative mode";
    Type("Width", u"2000");
    EXPECT_EQ(sheet->Draft.Height, 1500);
    Type("Height", u"600");
    EXPECT_EQ(sheet->Draft.Width, 800);

    // Turning the lock on again after changing only the width snaps the height to the starting aspect.
    Click("Lock aspect ratio");
    EXPECT_FALSE(sheet->Draft.LockAspect);
    Type("Width", u"1000");
    // With the lock off only the width changes, so the height stays at 600. Turning the lock back
    // on gives 1000 × 3/4 = 750.
    EXPECT_EQ(sheet->Draft.Height, 600);
    Click("Lock aspect ratio");
    EXPECT_EQ(sheet->Draft.Height, 750);

    // The resolution is clamped to 1 through 9600 and keeps decimals typed with a comma.
    Type("Resolution", u"0");
    EXPECT_EQ(sheet->Resolution, 1);
    Type("Resolution", u"20000");
    EXPECT_EQ(sheet->Resolution, 9600);
    Type("Resolution", u"150,25");
    EXPECT_EQ(sheet->Resolution, 150.25);

    // An invalid size disables OK only while resampling.
    Type("Width", u"40000");
    EXPECT_FALSE(sheet->CanAccept());
    Click("Resample");
    EXPECT_FALSE(sheet->Resample);
    EXPECT_EQ(painter.TextCall("Width"), nullptr) << "the size rows are hidden";
    EXPECT_NE(painter.TextCall("Only the resolution changes; the pixels stay as they are."), nullptr);
    EXPECT_TRUE(sheet->CanAccept());
    chrome.SheetKey(0x0D, false, false, false);
    // Without resampling the view is told only the resolution, and the invalid width is ignored.
    EXPECT_EQ(view.log, (std::vector<std::string>{"resolution 150.25"}));
}

TEST_F(SizeSheetTest, ImageSizeResamplesToTheRoundedSize) {
    auto sheet = std::make_shared<ImageSizeSheet>(view);
    EXPECT_EQ(sheet->Resolution, 300);
    // 1001 × 3/4 = 750.75 rounds to 751, and the resolution stays at the document's 300.
    sheet->Draft.Set(1001, true);  // height 750.75
    sheet->Accept();
    EXPECT_EQ(view.log, (std::vector<std::string>{"image 1001x751 300"}));
    view.document.reset();
    ImageSizeSheet empty(view);
    // Without a document the resolution falls back to 72.
    EXPECT_EQ(empty.Resolution, 72);
}

}  // namespace
}  // namespace ormolite::shell
