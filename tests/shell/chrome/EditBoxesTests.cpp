#include "shell/chrome/EditBoxes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/Utf16.h"

namespace ormolite::shell {
namespace {

TEST(EditBoxesTest, LineBreaksTravelBetweenTheTwoForms) {
    struct Case {
        const char* View;
        const char16_t* Box;
    };
    const std::vector<Case> cases = {
        {"", u""},
        {"ab", u"ab"},
        {"ab\ncd", u"ab\r\ncd"},
        {"\n\n", u"\r\n\r\n"},
        {"\xED\x95\x9C\xEA\xB8\x80\n\xF0\x9F\x98\x80", u"\uD55C\uAE00\r\n\U0001F600"},  // 한글, an emoji
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditBoxes::ToBox(c.View), std::u16string(c.Box)) << c.View;
        EXPECT_EQ(EditBoxes::FromBox(c.Box), std::string(c.View)) << c.View;
    }
    // What the control may hold that the view never gave it: a lone CR stays, CR CR LF loses one pair.
    EXPECT_EQ(EditBoxes::FromBox(u"a\rb"), "a\rb");
    EXPECT_EQ(EditBoxes::FromBox(u"a\r\r\nb"), "a\r\nb");
    EXPECT_EQ(EditBoxes::FromBox(u"a\n\rb\r"), "a\n\rb\r");
}

TEST(EditBoxesTest, BoxIndicesBecomeViewPositions) {
    const std::u16string box = u"ab\r\ncd";
    struct Case {
        int64_t Index;
        int32_t Position;
    };
    // The index between CR and LF counts as the line's end: the CR belongs to the break.
    for (const Case c : std::vector<Case>{{0, 0}, {2, 2}, {3, 2}, {4, 3}, {6, 5}, {7, 5}, {-3, 0}, {1LL << 40, 5}})
        EXPECT_EQ(EditBoxes::ViewPosition(box, c.Index), c.Position) << c.Index;
    // Selecting "cd" (box indices 4 to 6), in either direction.
    EXPECT_EQ(EditBoxes::ViewSelection(box, 4, 6), std::make_pair(3, 5));
    EXPECT_EQ(EditBoxes::ViewSelection(box, 6, 4), std::make_pair(3, 5));
    // A lone CR, and one before another CR, count as characters.
    EXPECT_EQ(EditBoxes::ViewPosition(u"a\rb", 3), 3);
    EXPECT_EQ(EditBoxes::ViewPosition(u"a\r\r\nb", 5), 4);
}

TEST(EditBoxesTest, SelectionsPastSixteenBitsKeepTheirPositions) {
    // 70,000 characters with a line break near the start: a packed 16-bit reading would wrap at 65,536.
    std::string view = "x\n" + std::string(70000, 'y');
    const std::u16string box = EditBoxes::ToBox(view);
    ASSERT_EQ(box.size(), 70003u);
    EXPECT_EQ(EditBoxes::ViewSelection(box, 69000, 66000), std::make_pair(65999, 68999));
    EXPECT_EQ(EditBoxes::ViewPosition(box, 70003), 70002);
}

TEST(EditBoxesTest, NamesAreCutToTheirFirst255UnitsWithoutSplittingACharacter) {
    EXPECT_EQ(EditBoxes::NameFromBox(u"Layer 1"), "Layer 1");
    EXPECT_EQ(EditBoxes::NameFromBox(std::u16string(300, u'a')), std::string(255, 'a'));
    EXPECT_EQ(EditBoxes::NameFromBox(std::u16string(255, u'a')), std::string(255, 'a'));
    // An emoji across the cut is left out whole instead of leaving half of it.
    const std::u16string split = std::u16string(254, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(EditBoxes::NameFromBox(split), std::string(254, 'a'));
    const std::u16string fits = std::u16string(253, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(EditBoxes::NameFromBox(fits), std::string(253, 'a') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16Length(EditBoxes::NameFromBox(fits)), 255);
}

TEST(EditBoxesTest, KeysCommitCancelOrPass) {
    using EditBoxes::KeyAction;
    struct Case {
        int32_t Key;
        bool Ctrl;
        KeyAction Rename, Text;
    };
    const std::vector<Case> cases = {
        {13, false, KeyAction::Commit, KeyAction::Pass},  // Enter: a line break in the text box
        {13, true, KeyAction::Commit, KeyAction::Commit},
        {27, false, KeyAction::Cancel, KeyAction::Cancel},
        {27, true, KeyAction::Cancel, KeyAction::Cancel},
        {9, false, KeyAction::Pass, KeyAction::Pass},
        {'A', true, KeyAction::Pass, KeyAction::Pass},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditBoxes::RenameKey(c.Key), c.Rename) << c.Key;
        EXPECT_EQ(EditBoxes::TextBoxKey(c.Key, c.Ctrl), c.Text) << c.Key << " ctrl " << c.Ctrl;
    }
}

TEST(EditBoxesTest, PressesOnTheOptionsBarOrAnOpenSheetKeepTheTextBox) {
    const std::vector<Rect> sheets = {{640, 88, 360, 200}, {616, 112, 360, 100}};
    struct Case {
        Point At;
        double Scale;
        bool SheetsOpen;
        bool Keeps;
    };
    const std::vector<Case> cases = {
        {{500, 0}, 1, false, true},
        {{500, 41.9}, 1, false, true},
        {{500, 42}, 1, false, false},      // the canvas tabs begin here
        {{500, 60}, 1.5, false, true},     // the bar is 63 pixels high at 144 DPI
        {{500, 63}, 1.5, false, false},
        {{500, -1}, 1, false, false},
        {{500, 10}, 1, true, false},       // with a sheet open the bar is covered
        {{640, 88}, 1, true, true},        // left and top edges inside
        {{1000, 150}, 1, true, false},     // right edge outside
        {{620, 200}, 1, true, true},       // the second sheet
        {{700, 288}, 1, true, false},      // bottom edge outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditBoxes::KeepsTextBox(c.At, c.Scale, c.SheetsOpen, sheets), c.Keeps)
            << c.At.ToString() << " at " << c.Scale << (c.SheetsOpen ? " with sheets" : "");
}

TEST(EditBoxesTest, BoxesArePlacedInScaledWholePixels) {
    EXPECT_EQ(EditBoxes::RenameBoxPlace({1016, 120, 264, 40}, 1), (PixelRect{1080, 126, 192, 28}));
    // 1.5: 96 and 9 added, 108 and 18 taken away, truncated toward zero.
    EXPECT_EQ(EditBoxes::RenameBoxPlace({968.7, 180.2, 396, 60}, 1.5), (PixelRect{1064, 189, 288, 42}));
    // A row too small for a box gives an empty one, never a negative size.
    EXPECT_EQ(EditBoxes::RenameBoxPlace({0, 0, 50, 8}, 1), (PixelRect{64, 6, 0, 0}));
    EXPECT_EQ(EditBoxes::TextBoxPlace(300, 200, 1), (PixelRect{314, 218, 380, 104}));
    EXPECT_EQ(EditBoxes::TextBoxPlace(300, 200, 1.25), (PixelRect{317, 222, 475, 130}));
    EXPECT_EQ(EditBoxes::FontPixels(EditBoxes::RenameFontHeight, 1), 13);
    EXPECT_EQ(EditBoxes::FontPixels(EditBoxes::TextFontHeight, 1.5), 22);
    EXPECT_EQ(EditBoxes::FontFace(Language::Korean), "Malgun Gothic");
    EXPECT_EQ(EditBoxes::FontFace(Language::English), "Segoe UI");
}

}  // namespace
}  // namespace ormolite::shell
