#include "shell/program/WindowSize.h"

#include <gtest/gtest.h>

namespace ormolite::shell {
namespace {

TEST(WindowSizeTest, GrowsWithTheDisplaysScaleWithinTheWorkArea) {
    struct Case {
        uint32_t dpi;
        int32_t workWidth, workHeight;
        int32_t width, height;
    };
    for (const Case& c : {
             Case{96, 1920, 1040, 1280, 800},    // 100 %: the size the window has always had
             Case{0, 1920, 1040, 1280, 800},     // no scale known
             Case{72, 1920, 1040, 1280, 800},    // below 100 % it never shrinks
             Case{120, 2560, 1400, 1600, 1000},  // 125 %
             Case{144, 1920, 1040, 1920, 1040},  // 150 % on a 1080-line display: the work area
             Case{192, 3840, 2100, 2560, 1600},  // 200 %
             Case{144, 0, 0, 1920, 1200},        // no work area known
         }) {
        const WindowSize size = WindowSize::For(c.dpi, c.workWidth, c.workHeight);
        EXPECT_EQ(size.Width, c.width) << c.dpi << " dpi";
        EXPECT_EQ(size.Height, c.height) << c.dpi << " dpi";
    }
}

}  // namespace
}  // namespace ormolite::shell
