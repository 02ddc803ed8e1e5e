/*
 * Tests LayerFilters::Trim, which gives the smallest rectangle holding every pixel with any alpha,
 * or an empty rectangle when none has it. It is checked on plain buffers, on a layered buffer
 * built from a base and a patch, and with a null buffer. After each call the test's reference
 * stays the buffer's only one.
 */
#include "core/edit/LayerFilters.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::LiveBufferCheck;
using testing::SetPixel;

TEST(LayerFiltersTrim, GivesTheRectangleOfVisiblePixels) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> visible;
        PixelRect expected;
    } cases[] = {
        {"fully transparent", {}, {0, 0, 0, 0}},
        {"one pixel", {{5, 7}}, {5, 7, 1, 1}},
        {"spread", {{2, 3}, {10, 1}, {4, 8}}, {2, 1, 9, 8}},
        {"whole", {{0, 0}, {11, 8}}, {0, 0, 12, 9}},
    };
    // In the "spread" case the x values run from 2 to 10 (width 9) and the y values from 1 to 8
    // (height 8), so the rectangle is {2, 1, 9, 8}.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBufferCheck check;
        PixelBufferRef buffer = PixelBuffer::Allocate(12, 9);
        for (auto [x, y] : c.visible) SetPixel(*buffer, x, y, 0, 0, 0, 1);
        EXPECT_EQ(LayerFilters::Trim(buffer.Get()), c.expected);
        EXPECT_EQ(buffer->ReferenceCount(), 1);
    }
}

TEST(LayerFiltersTrim, MaterialisesADeferredBufferAndRefusesNull) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(20, 20);
    PixelBufferRef tile = testing::Filled(3, 2, 0, 0, 0, 9);
    const RasterPatch patch{{15, 18, 3, 2}, tile.Get()};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    // The base is fully transparent, so only the patch's rectangle can hold visible pixels.
    EXPECT_EQ(LayerFilters::Trim(layered.Get()), (PixelRect{15, 18, 3, 2}));
    EXPECT_EQ(testing::ExpectThrow<ArgumentNullError>([] { LayerFilters::Trim(nullptr); }).ParamName(), "buffer");
}

}  // namespace
}  // namespace ormolite
