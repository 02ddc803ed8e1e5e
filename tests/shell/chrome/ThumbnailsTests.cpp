/*
 * Tests Thumbnails' geometry and caching: fitting a canvas into a box, uploading a reduced bitmap
 * for each pixel buffer, averaging a mask's border into a tone, and drawing a clipped, mapped
 * picture of a layer. Frame wraps each draw in the Ui's Begin and End and then calls
 * thumbnails.EndFrame. The tests expect a bitmap that went unused during a frame to be gone once
 * that frame has ended, so the caching checks must run through Frame.
 */
#include "shell/chrome/Thumbnails.h"

#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;
using ormolite::testing::Filled;

class ThumbnailsTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    RecordingPainter painter;
    Ui ui{measure, host};
    Thumbnails thumbnails;

    void Frame(const std::function<void()>& draw) {
        painter.Clear();
        ui.Begin(painter, 1);
        draw();
        ui.End();
        thumbnails.EndFrame();
    }
};

TEST_F(ThumbnailsTest, TheCanvasIsFittedAndCentredInTheBox) {
    struct Case {
        ormolite::Size canvas;
        Rect picture;
    };
    // 2000 × 1000 fits as 26 × 13, and (26 - 13) / 2 = 6.5 rounds to 6, so y = 20 + 6 = 26. For 1
    // × 5000 the width is held at 1, and (26 - 1) / 2 = 12.5 rounds to 12, so x = 22.
    const Case cases[] = {
        {{1000, 1000}, {10, 20, 26, 26}},
        {{2000, 1000}, {10, 26, 26, 13}},  // (26 - 13) / 2 = 6.5 rounds to even 6
        {{1, 5000}, {22, 20, 1, 26}},      // a side never shrinks below 1
        {{0, 0}, {10, 20, 26, 26}},        // no document: a 1 x 1 canvas
    };
    for (const Case& c : cases) EXPECT_EQ(Thumbnails::PictureRect({10, 20, 26, 26}, c.canvas), c.picture);
}

TEST_F(ThumbnailsTest, BitmapsAreHalvedToAtMost64Pixels) {
    struct Case {
        int32_t w, h;
        Size uploaded;
    };
    // Each halving keeps a side at least 1 and takes an odd half upward: 65 gives 33, and 1000
    // goes 500, 250, 125, 63 while the height goes from 3 down to 1.
    const Case cases[] = {{200, 100, {50, 25}}, {64, 64, {64, 64}}, {65, 1, {33, 1}}, {1000, 3, {63, 1}}};
    for (const Case& c : cases) {
        PixelBufferRef pixels = Filled(c.w, c.h, 1, 2, 3, 255);
        painter.uploads.clear();
        Frame([&] { thumbnails.ThumbnailBitmap(painter, pixels.Get()); });
        ASSERT_EQ(painter.uploads.size(), 1u);
        EXPECT_EQ(painter.uploads[0], c.uploaded) << c.w << "x" << c.h;
    }
}

TEST_F(ThumbnailsTest, AShownBufferUploadsOnceAndIsDroppedAfterAFrameWithoutIt) {
    // Counts live pixel buffers, so the check at the end shows the reduced copies were freed.
    const int32_t live = PixelBuffer::LiveCount();
    {
        PixelBufferRef a = Filled(100, 50, 1, 2, 3, 255);
        PixelBufferRef b = Filled(10, 10, 1, 2, 3, 255);
        painter.uploads.clear();
        Frame([&] { thumbnails.ThumbnailBitmap(painter, a.Get()); });
        Frame([&] { thumbnails.ThumbnailBitmap(painter, a.Get()); });
        EXPECT_EQ(painter.uploads.size(), 1u);
        // The second frame reuses the first frame's bitmap, so there is still only one upload.
        EXPECT_TRUE(thumbnails.HasBitmap(*a));
        // The layer changed: the new buffer uploads, the old bitmap goes after this frame.
        Frame([&] { thumbnails.ThumbnailBitmap(painter, b.Get()); });
        EXPECT_EQ(painter.uploads.size(), 2u);
        EXPECT_FALSE(thumbnails.HasBitmap(*a));
        EXPECT_EQ(thumbnails.BitmapCount(), 1u);
        Frame([] {});
        EXPECT_EQ(thumbnails.BitmapCount(), 0u);
    }
    // The reductions were released along the way.
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

TEST_F(ThumbnailsTest, EdgeTonesAverageTheBorderAndAreCached) {
    struct Case {
        int32_t w, h;
        uint8_t border, inside;
        float tone;
    };
    // The tone is the mean of the first channel over the border pixels, divided by 255: 51 gives
    // 0.2 and 102 gives 0.4. A 1 × 1 or 1 × 5 buffer is all border.
    const Case cases[] = {
        {10, 10, 255, 0, 1.0f}, {10, 10, 0, 255, 0.0f}, {1, 1, 51, 51, 0.2f}, {1, 5, 102, 102, 0.4f},
    };
    for (const Case& c : cases) {
        PixelBufferRef mask = Filled(c.w, c.h, c.inside, c.inside, c.inside, 255);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                if (y == 0 || y == c.h - 1 || x == 0 || x == c.w - 1) mask->Row(y)[size_t(x) * 4] = c.border;
        EXPECT_FLOAT_EQ(thumbnails.EdgeTone(mask.Get()), c.tone);
        // Cached by buffer: changing the pixels behind its back does not change the answer.
        mask->Row(0)[0] = 77;
        EXPECT_FLOAT_EQ(thumbnails.EdgeTone(mask.Get()), c.tone);
    }
}

TEST_F(ThumbnailsTest, APictureIsClippedCheckeredAndPlacedWhereTheLayerSits) {
    PixelBufferRef pixels = Filled(100, 50, 1, 2, 3, 255);
    const LayerTransform placement{{500, 250}, {100, 50}};
    Frame([&] { thumbnails.CanvasPicture(ui, {0, 0, 26, 26}, pixels.Get(), placement, std::nullopt, {1000, 1000}); });
    ASSERT_FALSE(painter.calls.empty());
    EXPECT_EQ(painter.calls.front().kind, PaintCall::Clip);
    EXPECT_EQ(painter.calls.front().area, (Rect{0, 0, 26, 26}));
    const auto mapped = painter.OfKind(PaintCall::MappedBitmap);
    ASSERT_EQ(mapped.size(), 1u);
    // 100 x 50 of 1000 at 26 pixels: 2.6 x 1.3 at (13, 6.5); the bitmap is 50 x 25 after one halving.
    EXPECT_FLOAT_EQ(mapped[0]->map.M11, static_cast<float>(100 * 0.026 / 50));
    EXPECT_FLOAT_EQ(mapped[0]->map.Dx, 13.0f);
    EXPECT_FLOAT_EQ(mapped[0]->map.Dy, 6.5f);
    // The clip pushed for the picture has been popped again by the end of the call.
    EXPECT_EQ(painter.clipDepth, 0);
    // A tone fills the canvas with its grey instead of the checkerboard.
    Frame([&] { thumbnails.CanvasPicture(ui, {0, 0, 26, 26}, nullptr, std::nullopt, 0.5f, {10, 10}); });
    EXPECT_EQ(painter.OfKind(PaintCall::Fill).size(), 1u);
    EXPECT_EQ(painter.OfKind(PaintCall::Fill)[0]->colour, (Colour{0.5f, 0.5f, 0.5f, 1}));
}

}  // namespace
}  // namespace ormolite::shell
