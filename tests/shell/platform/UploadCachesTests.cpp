#include "shell/platform/UploadCaches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

// A GPU that keeps its bitmaps as plain byte arrays and records every transfer.
struct FakeGpu {
    using Bitmap = int;
    struct Image {
        int32_t Width, Height;
        std::vector<uint8_t> Pixels;  // width x 4 bytes a row
    };
    struct Transfer {
        Bitmap Target;
        PixelRect At;  // in the bitmap's pixels
    };

    Bitmap Create(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
        Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(pixels + int64_t(y) * stride, width * 4, image.Pixels.begin() + int64_t(y) * width * 4);
        images[++last] = std::move(image);
        created.push_back({last, {0, 0, width, height}});
        return last;
    }
    void Write(Bitmap bitmap, int32_t x, int32_t y, const uint8_t* pixels, int32_t stride, int32_t width,
               int32_t height) {
        Image& image = images.at(bitmap);
        for (int32_t row = 0; row < height; ++row)
            std::copy_n(pixels + int64_t(row) * stride, width * 4,
                        image.Pixels.begin() + (int64_t(y + row) * image.Width + x) * 4);
        written.push_back({bitmap, {x, y, width, height}});
    }
    void Release(Bitmap bitmap) noexcept {
        images.erase(bitmap);
        released.push_back(bitmap);
    }
    Rgba At(Bitmap bitmap, int32_t x, int32_t y) const {
        const Image& image = images.at(bitmap);
        const uint8_t* p = image.Pixels.data() + (int64_t(y) * image.Width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // A bitmap that only counts as a handle (the layer-image cache never looks inside).
    Bitmap Handle() { return ++last; }

    int last = 0;
    std::map<Bitmap, Image> images;
    std::vector<Transfer> created, written;
    std::vector<Bitmap> released;
};

// ---- layer images ----

class UploadCacheTest : public ::testing::Test {
protected:
    LiveBufferCheck live_;
    PixelBufferRef held_ = PixelBuffer::Allocate(1, 1);  // stands for the layer image of the keys by number
    FakeGpu gpu_;
    UploadCache<FakeGpu> cache_{gpu_};
    static UploadKey Key(uint64_t buffer) { return {buffer, 0, {0, 0, 10, 10}}; }
    void PutTenMillion(uint64_t buffer) { cache_.Put(Key(buffer), held_, gpu_.Handle(), 5000, 2000); }
};

TEST_F(UploadCacheTest, OverTheBudgetTheLeastRecentlyUsedGoes) {
    for (bool touchFirst : {false, true}) {
        SCOPED_TRACE(touchFirst ? "first looked up in between" : "no lookup");
        cache_.Dispose();
        PutTenMillion(1);
        PutTenMillion(2);
        if (touchFirst) {
            ASSERT_TRUE(cache_.TryGet(Key(1)));
        }
        PutTenMillion(3);
        EXPECT_EQ(cache_.Count(), 2u);
        EXPECT_EQ(cache_.Contains(Key(1)), touchFirst);
        EXPECT_EQ(cache_.Contains(Key(2)), !touchFirst);
        EXPECT_TRUE(cache_.Contains(Key(3)));
        EXPECT_EQ(cache_.Pixels(), 20000000);
    }
}

TEST_F(UploadCacheTest, ARegionLargerThanTheBudgetStaysUntilTheNextStore) {
    cache_.Put(Key(1), held_, gpu_.Handle(), 6000, 5000);  // 30,000,000 pixels
    auto hit = cache_.TryGet(Key(1));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Width, 6000);
    EXPECT_EQ(hit->Height, 5000);
    cache_.Put(Key(2), held_, gpu_.Handle(), 10, 10);
    EXPECT_FALSE(cache_.Contains(Key(1)));
    EXPECT_TRUE(cache_.Contains(Key(2)));
    EXPECT_EQ(gpu_.released, std::vector<int>{1});
}

TEST_F(UploadCacheTest, KeysAreBufferSerialsLevelsAndRegions) {
    PixelBufferRef a = Filled(4, 4, 9, 9, 9, 255);
    PixelBufferRef b = Filled(4, 4, 9, 9, 9, 255);
    const PixelRect whole{0, 0, 4, 4};
    cache_.Put(UploadKey::Of(*a, 0, whole), a, gpu_.Handle(), 4, 4);
    EXPECT_TRUE(cache_.TryGet(UploadKey::Of(*a, 0, whole)));
    EXPECT_FALSE(cache_.TryGet(UploadKey::Of(*b, 0, whole))) << "identical pixels, another buffer";
    EXPECT_FALSE(cache_.TryGet(UploadKey::Of(*a, 1, whole)));
    EXPECT_FALSE(cache_.TryGet(UploadKey::Of(*a, 0, {0, 0, 4, 2})));

    // A buffer freed and a new one made (often at the same address) never finds the old bitmap.
    const uint64_t oldSerial = a->SerialNumber();
    a.Reset();
    b.Reset();
    for (int i = 0; i < 8; ++i) {
        PixelBufferRef fresh = PixelBuffer::Allocate(4, 4);
        EXPECT_NE(fresh->SerialNumber(), oldSerial);
        EXPECT_FALSE(cache_.TryGet(UploadKey::Of(*fresh, 0, whole)));
    }
}

TEST_F(UploadCacheTest, StoringAPresentKeyKeepsTheEntryAndReleasesTheNewBitmap) {
    const int kept = gpu_.Handle();
    cache_.Put(Key(1), held_, kept, 10, 10);
    const int spare = gpu_.Handle();
    cache_.Put(Key(1), held_, spare, 10, 10);
    EXPECT_EQ(cache_.TryGet(Key(1))->Handle, kept);
    EXPECT_EQ(gpu_.released, std::vector<int>{spare});
    cache_.Dispose();
    EXPECT_EQ(gpu_.released, (std::vector<int>{spare, kept}));
    EXPECT_EQ(cache_.Count(), 0u);
}

// A closed document's images are finally released: no draw can ask for their bitmaps again, so they go
// at once when asked (a tab closing) and at the next store otherwise, whatever the budget; bitmaps of
// buffers still held stay.
TEST_F(UploadCacheTest, BitmapsOfReleasedBuffersGoAtReleaseUnheldAndAtTheNextStore) {
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "the next store" : "ReleaseUnheld");
        cache_.Dispose();
        gpu_.released.clear();
        PixelBufferRef closed = PixelBuffer::Allocate(8, 8), shown = PixelBuffer::Allocate(8, 8);
        const PixelRect whole{0, 0, 8, 8};
        int gone[2] = {gpu_.Handle(), gpu_.Handle()};
        cache_.Put(UploadKey::Of(*closed, 0, whole), closed, gone[0], 8, 8);
        cache_.Put(UploadKey::Of(*closed, 1, whole), closed, gone[1], 4, 4);
        cache_.Put(UploadKey::Of(*shown, 0, whole), shown, gpu_.Handle(), 8, 8);
        const uint64_t serial = closed->SerialNumber();
        closed.Reset();
        if (store)
            cache_.Put(UploadKey::Of(*shown, 1, whole), shown, gpu_.Handle(), 4, 4);
        else
            cache_.ReleaseUnheld();
        std::sort(gpu_.released.begin(), gpu_.released.end());  // the table has no order
        EXPECT_EQ(gpu_.released, (std::vector<int>{gone[0], gone[1]}));
        EXPECT_FALSE(cache_.Contains(UploadKey{serial, 0, whole}));
        EXPECT_TRUE(cache_.Contains(UploadKey::Of(*shown, 0, whole)));
        EXPECT_EQ(cache_.Count(), store ? 2u : 1u);
        cache_.Dispose();
    }
}

// ---- sources edited in place ----

class DynamicUploadCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<MutableBufferSource> Source(int w, int h) {
        buffers_.push_back(Filled(w, h, 10, 20, 30, 255));
        return std::make_shared<MutableBufferSource>(buffers_.back().Get());
    }
    LiveBufferCheck live_;
    std::vector<PixelBufferRef> buffers_;
    FakeGpu gpu_;
    DynamicUploadCache<FakeGpu> cache_{gpu_};
};

TEST_F(DynamicUploadCacheTest, UploadsOnlyWhatChangedInsideTheRegion) {
    auto source = Source(64, 48);
    const PixelRect region{8, 4, 40, 30};
    auto first = cache_.Resolve(source, region);
    EXPECT_EQ(first.Width, 40);
    EXPECT_EQ(first.Height, 30);
    ASSERT_EQ(gpu_.created.size(), 1u);
    EXPECT_EQ(gpu_.created[0].At, (PixelRect{0, 0, 40, 30}));

    // Nothing changed: nothing is copied.
    EXPECT_EQ(cache_.Resolve(source, region).Handle, first.Handle);
    EXPECT_TRUE(gpu_.written.empty());

    // A change partly inside: only the overlap is written, at its place in the bitmap.
    SetPixel(*source->Buffer(), 10, 6, 200, 100, 50, 255);
    source->Changed({2, 2, 9, 5});
    EXPECT_EQ(cache_.Resolve(source, region).Handle, first.Handle);
    ASSERT_EQ(gpu_.written.size(), 1u);
    EXPECT_EQ(gpu_.written[0].At, (PixelRect{0, 0, 3, 3}));
    EXPECT_EQ(gpu_.At(first.Handle, 2, 2), (Rgba{200, 100, 50, 255}));

    // A change outside the region: the version advances, nothing is copied now or on the next resolve.
    source->Changed({50, 40, 4, 4});
    cache_.Resolve(source, region);
    cache_.Resolve(source, region);
    EXPECT_EQ(gpu_.written.size(), 1u);
    EXPECT_EQ(gpu_.created.size(), 1u);
    EXPECT_TRUE(gpu_.released.empty());
}

TEST_F(DynamicUploadCacheTest, AChangeAfterTheVersionWasReadStaysDirty) {
    auto source = Source(16, 16);
    const PixelRect region{0, 0, 16, 16};
    cache_.Resolve(source, region);
    source->Changed({1, 1, 2, 2});
    const int64_t seen = source->Version();
    source->Changed({8, 8, 2, 2});  // lands between a reader's version and its TakeDirty
    EXPECT_FALSE(source->TakeDirty(seen).IsEmpty());
    cache_.Resolve(source, region);
    ASSERT_EQ(gpu_.written.size(), 1u);
    EXPECT_EQ(gpu_.written[0].At, (PixelRect{1, 1, 9, 9}));
}

TEST_F(DynamicUploadCacheTest, AnotherRegionReplacesTheBitmap) {
    auto source = Source(32, 32);
    auto first = cache_.Resolve(source, {0, 0, 16, 16});
    auto second = cache_.Resolve(source, {4, 4, 20, 10});
    EXPECT_NE(second.Handle, first.Handle);
    EXPECT_EQ(gpu_.released, std::vector<int>{first.Handle});
    EXPECT_EQ(cache_.Count(), 1u);
    EXPECT_EQ(second.Width, 20);
    EXPECT_EQ(second.Height, 10);
}

TEST_F(DynamicUploadCacheTest, ANewSourceOverTheSameBufferGetsItsOwnBitmap) {
    auto source = Source(8, 8);
    auto first = cache_.Resolve(source, {0, 0, 8, 8});
    SetPixel(*source->Buffer(), 3, 3, 1, 2, 3, 255);
    auto again = std::make_shared<MutableBufferSource>(source->Buffer());  // version 1 again
    source.reset();
    auto second = cache_.Resolve(again, {0, 0, 8, 8});
    EXPECT_NE(second.Handle, first.Handle);
    EXPECT_EQ(gpu_.At(second.Handle, 3, 3), (Rgba{1, 2, 3, 255}));
}

TEST_F(DynamicUploadCacheTest, AFifthSourceEvictsTheLeastRecentlyResolved) {
    std::vector<std::shared_ptr<MutableBufferSource>> sources;
    std::vector<int> bitmaps;
    for (int i = 0; i < 5; ++i) sources.push_back(Source(4, 4));
    for (int i = 0; i < 4; ++i) bitmaps.push_back(cache_.Resolve(sources[i], {0, 0, 4, 4}).Handle);
    cache_.Resolve(sources[0], {0, 0, 4, 4});  // the second is now the least recently resolved
    cache_.Resolve(sources[4], {0, 0, 4, 4});
    EXPECT_EQ(cache_.Count(), 4u);
    EXPECT_EQ(gpu_.released, std::vector<int>{bitmaps[1]});
    EXPECT_FALSE(cache_.Holds(*sources[1]));
    for (int i : {0, 2, 3, 4}) EXPECT_TRUE(cache_.Holds(*sources[i])) << i;
    cache_.Dispose();
    EXPECT_EQ(gpu_.images.size(), 0u);
}

// A preview that ends drops its source: its bitmap goes at ReleaseUnheld or at the next resolve of
// another source, not when four newer sources push it out.
TEST_F(DynamicUploadCacheTest, ASourceThatIsGoneLosesItsBitmap) {
    for (bool resolve : {false, true}) {
        SCOPED_TRACE(resolve ? "the next resolve" : "ReleaseUnheld");
        cache_.Dispose();
        gpu_.released.clear();
        auto ended = Source(8, 8), other = Source(8, 8);
        const int bitmap = cache_.Resolve(ended, {0, 0, 8, 8}).Handle;
        ended.reset();
        if (resolve)
            cache_.Resolve(other, {0, 0, 8, 8});
        else
            cache_.ReleaseUnheld();
        EXPECT_EQ(gpu_.released, std::vector<int>{bitmap});
        EXPECT_EQ(cache_.Count(), resolve ? 1u : 0u);
        EXPECT_EQ(cache_.Pixels(), resolve ? 64 : 0);
    }
}

}  // namespace
}  // namespace ormolite::shell
