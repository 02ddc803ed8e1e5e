#include "shell/chrome/ColourSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ormolite::shell {
namespace {

struct Log {
    std::vector<ColourSheet::Rgb> applied;
    std::vector<bool> ended;
};

ColourSheet Make(Log& log, ColourSheet::Rgb start, ColourSheet::Sampler sampler = nullptr) {
    return ColourSheet(TextKey::LabelColour, start, [&log](double r, double g, double b) { log.applied.push_back({r, g, b}); },
                       std::move(sampler), [&log](bool kept) { log.ended.push_back(kept); });
}

TEST(ColourSheetTest, HexTextRoundTripsAndRejectsOtherLengths) {
    struct Case {
        const char* text;
        bool accepted;
    };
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
    for (int32_t r = 0; r < 256; r += 51)
        for (int32_t g = 0; g < 256; g += 51)
            for (int32_t b = 0; b < 256; b += 85) {
                sheet.SetRgb(r / 255.0, g / 255.0, b / 255.0);
                const auto back = sheet.CurrentRgb();
                EXPECT_EQ(ColourSheet::Hex(back[0], back[1], back[2]), ColourSheet::Hex(r / 255.0, g / 255.0, b / 255.0));
            }
    sheet.SetRgb(0, 0, 1);
    const double blue = sheet.Current().Hue;
    sheet.SetRgb(0.5, 0.5, 0.5);
    EXPECT_EQ(sheet.Current().Hue, blue);
    sheet.SetRgb(0, 0, 0);
    EXPECT_EQ(sheet.Current().Hue, blue);
    // Out-of-range channels are limited, not passed on.
    sheet.SetRgb(3, -1, 0.5);
    const auto clamped = log.applied.back();
    EXPECT_EQ(clamped[0], 1);
    EXPECT_EQ(clamped[1], 0);
}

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
    ColourSheet sheet = Make(log, {0, 0, 0}, [](const Point& p) -> std::optional<ColourSheet::Rgb> {
        if (p.X < 10) return ColourSheet::Rgb{1, 0, 0};
        return std::nullopt;
    });
    EXPECT_TRUE(sheet.UsesCanvas());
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
