#include "tests/shell/diagnostics/SelfTestWindowFake.h"

#include <gtest/gtest.h>

#include "core/project/Png.h"
#include "shell/diagnostics/SelfTest.h"

namespace ormolite::shell::testing {
namespace {

// The whole-program checks rely on the fake behaving as the window: commands run through its menu bar,
// dropped PNG bytes open a tab, the frame stands for the back buffer.
TEST(SelfTestWindowFake, RunsCommandsOpensDropsAndDrawsFrames) {
    const int32_t live = PixelBuffer::LiveCount();
    {
        FakeSelfTestWindow window(640, 480, true);
        ASSERT_NE(window.TheChrome(), nullptr);
        PixelBufferRef image = SelfTest::Synthesize(64, 48);
        window.DropImage(Png::Encode(*image.Get()));
        ASSERT_NE(window.View().Document(), nullptr);
        EXPECT_EQ(window.View().Document()->Width, 64);
        EXPECT_TRUE(window.Menus().Run(520));  // New Layer
        EXPECT_EQ(window.View().Document()->Layers.Count(), 2);
        window.Render(true);
        PixelBufferRef frame = window.CaptureBackBuffer();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Width(), 640);
        EXPECT_GT(window.Painter.calls.size(), 0u);
        EXPECT_EQ(window.Dialogs().Asked, 0);
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

}  // namespace
}  // namespace ormolite::shell::testing
