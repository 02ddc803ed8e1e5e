#include "core/base/PixelSource.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;

TEST(MutableBufferSource, VersionAndDirtyRegion) {
    LiveBufferCheck check;
    PixelBufferRef buffer = PixelBuffer::Allocate(100, 80);
    MutableBufferSource source(buffer.Get());
    EXPECT_EQ(source.Version(), 1);
    EXPECT_EQ(source.TakeDirty(1), PixelRect(0, 0, 100, 80));
    EXPECT_EQ(source.TakeDirty(1), PixelRect(0, 0, 0, 0));

    source.Changed({-10, -10, 5, 5});  // misses the buffer
    EXPECT_EQ(source.Version(), 1);
    source.Changed({10, 10, 5, 5});
    source.Changed({40, 2, 4, 4});
    EXPECT_EQ(source.Version(), 3);
    source.Changed({95, 75, 20, 20});  // clipped to the buffer before it is merged
    EXPECT_EQ(source.Version(), 4);
    EXPECT_EQ(source.TakeDirty(4), PixelRect(10, 2, 90, 78));
    EXPECT_EQ(source.TakeDirty(4), PixelRect(0, 0, 0, 0));

    // A change between reading the version and taking the region keeps the region dirty.
    const int64_t v = source.Version();
    source.Changed({1, 1, 2, 2});
    EXPECT_EQ(source.TakeDirty(v), PixelRect(1, 1, 2, 2));
    EXPECT_EQ(source.TakeDirty(source.Version()), PixelRect(1, 1, 2, 2));
    EXPECT_EQ(source.TakeDirty(source.Version()), PixelRect(0, 0, 0, 0));
}

TEST(MutableBufferSource, ConcurrentChangesAreAllCounted) {
    PixelBufferRef buffer = PixelBuffer::Allocate(64, 64);
    MutableBufferSource source(buffer.Get());
    source.TakeDirty(1);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) source.Changed({t * 16, i % 64, 1, 1});
        });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(source.Version(), 4001);
    EXPECT_EQ(source.TakeDirty(source.Version()), PixelRect(0, 0, 49, 64));
}

TEST(BufferSource, MaterializeReachesOutsideAsTransparent) {
    LiveBufferCheck check;
    PixelBufferRef buffer = Filled(4, 4, 10, 20, 30, 40);
    auto source = std::make_shared<BufferSource>(buffer.Get(), true);
    EXPECT_EQ(source->Width(), 4);
    EXPECT_TRUE(source->Cacheable());
    PixelBufferRef half = source->Materialize({2, 0, 4, 1});
    EXPECT_EQ(half->ReferenceCount(), 1);
    EXPECT_EQ(GetPixel(*half, 1, 0), Rgba(10, 20, 30, 40));
    EXPECT_EQ(GetPixel(*half, 2, 0), Rgba(0, 0, 0, 0));
    EXPECT_EQ(GetPixel(*half, 3, 0), Rgba(0, 0, 0, 0));
    const auto empty = testing::ExpectThrow<ArgumentError>([&] { source->Materialize({0, 0, 0, 3}); });
    EXPECT_STREQ(empty.what(), "an empty region");
    testing::ExpectThrow<ArgumentNullError>([] { BufferSource(nullptr, false); });
}

TEST(LayerRaster, PatchesOverTheBase) {
    LiveBufferCheck check;
    PixelBufferRef base = Filled(8, 8, 1, 1, 1, 255);
    PixelBufferRef first = Filled(4, 4, 2, 2, 2, 255);
    PixelBufferRef second = Filled(4, 4, 3, 3, 3, 255);
    // A tile whose region claims more than its pixels hold is read only as far as its pixels go.
    PixelBufferRef small = Filled(1, 1, 9, 9, 9, 255);
    LayerRaster raster(base.Get(), {{{4, 4, 4, 4}, first.Get()},
                                    {{4, 4, 4, 4}, second.Get()},
                                    {{0, 6, 4, 4}, small.Get()}});

    // A region that holds no patch equals the base's copy.
    PixelBufferRef plain = raster.Materialize({0, 0, 3, 3});
    EXPECT_EQ(GetPixel(*plain, 2, 2), Rgba(1, 1, 1, 255));

    PixelBufferRef mixed = raster.Materialize({3, 3, 7, 7});
    EXPECT_EQ(mixed->Width(), 7);
    EXPECT_EQ(GetPixel(*mixed, 0, 0), Rgba(1, 1, 1, 255));   // base
    EXPECT_EQ(GetPixel(*mixed, 1, 1), Rgba(3, 3, 3, 255));   // the later of two tiles on the same region
    EXPECT_EQ(GetPixel(*mixed, 4, 4), Rgba(3, 3, 3, 255));
    EXPECT_EQ(GetPixel(*mixed, 5, 5), Rgba(0, 0, 0, 0));     // outside the base
    EXPECT_EQ(GetPixel(*mixed, 0, 3), Rgba(1, 1, 1, 255));   // beyond the small tile's one pixel
    PixelBufferRef corner = raster.Materialize({0, 6, 2, 2});
    EXPECT_EQ(GetPixel(*corner, 0, 0), Rgba(9, 9, 9, 255));
    EXPECT_EQ(GetPixel(*corner, 1, 0), Rgba(1, 1, 1, 255));
    EXPECT_EQ(base->ReferenceCount(), 1);  // nothing retained
}

}  // namespace
}  // namespace ormolite
