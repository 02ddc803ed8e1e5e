#include "shell/platform/BitmapPool.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "shell/platform/UploadCaches.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

// A device whose bitmaps are numbers with a size: it records what it makes and what it releases.
struct FakeDevice {
    using Bitmap = int;
    Bitmap Make(int32_t width, int32_t height) {
        sizes[++last] = {width, height};
        ++made;
        return last;
    }
    void Release(Bitmap bitmap) noexcept {
        sizes.erase(bitmap);
        released.push_back(bitmap);
    }
    int last = 0;
    int made = 0;
    std::map<Bitmap, std::pair<int32_t, int32_t>> sizes;  // alive
    std::vector<Bitmap> released;
};

constexpr uint32_t Upload = 1, Target = 2;

class BitmapPoolTest : public ::testing::Test {
protected:
    FakeDevice device_;
};

TEST_F(BitmapPoolTest, ABitmapStandsOnlyForOneOfItsKindAndSize) {
    BitmapPool<FakeDevice> pool(device_);
    const int a = device_.Make(100, 50);
    pool.Give({100, 50, Upload}, a);
    for (const PoolKey& other : {PoolKey{100, 50, Target}, PoolKey{50, 100, Upload}, PoolKey{100, 51, Upload}}) {
        EXPECT_FALSE(pool.Take(other).has_value()) << other.Width << " x " << other.Height << " kind " << other.Kind;
    }
    EXPECT_EQ(pool.Take({100, 50, Upload}), a);
    EXPECT_FALSE(pool.Take({100, 50, Upload}).has_value()) << "a bitmap is handed out once";
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(pool.Pixels(), 0);
    EXPECT_EQ(pool.Taken(), 1);
    EXPECT_TRUE(device_.released.empty());
}

TEST_F(BitmapPoolTest, TheLastGivenOfAKeyIsTakenFirst) {
    BitmapPool<FakeDevice> pool(device_);
    const int a = device_.Make(10, 10), b = device_.Make(10, 10), c = device_.Make(20, 10);
    pool.Give({10, 10, Upload}, a);
    pool.Give({20, 10, Upload}, c);
    pool.Give({10, 10, Upload}, b);
    EXPECT_EQ(pool.Take({10, 10, Upload}), b);
    EXPECT_EQ(pool.Take({10, 10, Upload}), a);
    EXPECT_EQ(pool.Take({20, 10, Upload}), c);
}

TEST_F(BitmapPoolTest, PastABoundTheLongestKeptGoes) {
    struct Case {
        const char* Name;
        int64_t Budget;
        int32_t Bitmaps;      // given, each 10 x 10, in order
        int32_t Side;         // of a last one given after them
        std::vector<int> Released;
        size_t Kept;
    };
    const int32_t most = int32_t(BitmapPool<FakeDevice>::MaxBitmaps);
    const std::vector<Case> cases = {
        {"within both bounds", 1000, 5, 10, {}, 6},
        {"the pixels: the oldest go until it fits", 350, 3, 10, {1}, 3},
        {"a large last one drives out several", 400, 4, 17, {1, 2, 3}, 2},
        {"larger than the budget alone: released at once", 1000, 2, 40, {3}, 2},
        {"the count", 1000000, most, 10, {1}, size_t(most)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeDevice device;
        {
            BitmapPool<FakeDevice> pool(device, c.Budget);
            for (int32_t i = 0; i < c.Bitmaps; ++i) pool.Give({10, 10, Upload}, device.Make(10, 10));
            pool.Give({c.Side, c.Side, Upload}, device.Make(c.Side, c.Side));
            EXPECT_EQ(device.released, c.Released);
            EXPECT_EQ(pool.Count(), c.Kept);
            EXPECT_LE(pool.Pixels(), c.Budget);
        }
        EXPECT_TRUE(device.sizes.empty()) << "the pool releases what it keeps when it goes";
    }
}

TEST_F(BitmapPoolTest, DisposeReleasesEverythingAndThePoolStaysUsable) {
    BitmapPool<FakeDevice> pool(device_);
    pool.Give({10, 10, Upload}, device_.Make(10, 10));
    pool.Give({10, 10, Target}, device_.Make(10, 10));
    pool.Dispose();
    EXPECT_EQ(device_.released.size(), 2u);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(pool.Pixels(), 0);
    EXPECT_FALSE(pool.Take({10, 10, Upload}).has_value());
    const int again = device_.Make(10, 10);
    pool.Give({10, 10, Upload}, again);
    EXPECT_EQ(pool.Take({10, 10, Upload}), again);
    device_.Release(again);
}

// The upload cache over bitmaps that come from the pool and go back to it, as the window's backend has
// it: a view panned back and forth over an image too large for the cache to keep every region uploads
// each region again, but once the first round has been made every upload writes into a kept bitmap.
struct PooledGpu {
    using Bitmap = int;
    explicit PooledGpu(FakeDevice& device) : device_(device), pool_(device_) {}
    Bitmap Create(const uint8_t*, int32_t, int32_t width, int32_t height) {
        ++uploads;
        if (const std::optional<int> kept = pool_.Take({width, height, Upload})) return *kept;
        return device_.Make(width, height);
    }
    void Write(Bitmap, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t) { ++uploads; }
    void Release(Bitmap bitmap) noexcept {
        const auto [width, height] = device_.sizes.at(bitmap);
        pool_.Give({width, height, Upload}, bitmap);
    }
    FakeDevice& device_;
    BitmapPool<FakeDevice> pool_;
    int uploads = 0;
};

TEST_F(BitmapPoolTest, PansThroughTheUploadCacheMakeNothingAfterTheFirstRound) {
    testing::LiveBufferCheck live;
    PooledGpu gpu(device_);
    std::vector<PixelBufferRef> layers;  // four layers, each drawn in a region of the view's size
    for (int i = 0; i < 4; ++i) layers.push_back(PixelBuffer::Allocate(16, 16));
    std::vector<uint8_t> pixels(4);
    {
        UploadCache<PooledGpu> cache(gpu);
        // The view: 2000 x 1500 regions (3 Mpx each, so 12 Mpx a position: the cache's 25 Mpx keep two),
        // at positions along a pan and back, with the image's edge clamping one of them.
        const std::vector<PixelRect> pan = {{0, 0, 2000, 1500},   {40, 0, 2000, 1500}, {80, 0, 2000, 1500},
                                            {120, 0, 1990, 1500}, {80, 0, 2000, 1500}, {40, 0, 2000, 1500}};
        int madeAfterFirstRound = 0;
        for (int round = 0; round < 4; ++round) {
            const int before = device_.made;
            for (const PixelRect& region : pan)
                for (const PixelBufferRef& layer : layers) {
                    const UploadKey key = UploadKey::Of(*layer, 0, region);
                    if (cache.TryGet(key)) continue;
                    cache.Put(key, layer, gpu.Create(pixels.data(), 0, region.Width, region.Height),
                              region.Width, region.Height);
                }
            if (round > 0) madeAfterFirstRound += device_.made - before;
        }
        EXPECT_GT(gpu.uploads, int(4 * pan.size())) << "the cache could not keep every region";
        EXPECT_EQ(madeAfterFirstRound, 0);
        EXPECT_LE(gpu.pool_.Pixels(), BitmapPool<FakeDevice>::PixelBudget);
    }
    gpu.pool_.Dispose();
    EXPECT_TRUE(device_.sizes.empty()) << "every bitmap made was released once cache and pool went";
}

}  // namespace
}  // namespace ormolite::shell
