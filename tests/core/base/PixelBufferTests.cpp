/*
 * Exercises the reference-counted pixel buffer: allocation with 32-byte-aligned rows and cleared
 * memory, reuse of kept large blocks, and explicit retain and release. It also covers deferred
 * buffers made by Layered, which stand on a base plus replacement tiles until a pixel read
 * materialises them. Copies of regions, including ones reaching past the edges or read from a
 * deferred buffer, are compared pixel by pixel with the source. The live count and live byte
 * totals are process-wide, so tests compare them before and after a step rather than against fixed
 * values.
 */
#include "core/base/PixelBuffer.h"
#include "core/base/PixelMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

TEST(PixelBuffer, StrideAlignmentAndZeroedMemory) {
    LiveBufferCheck check;
    struct Case {
        int width, height, stride;
    };
    // The stride is width times four rounded up to a multiple of 32: width 9 needs 36 bytes and
    // gets 64, and width 100 needs 400 and gets 416.
    for (Case c : {Case{1, 1, 32}, Case{8, 3, 32}, Case{9, 2, 64}, Case{100, 7, 416}}) {
        int32_t count = PixelBuffer::LiveCount();
        int64_t bytes = PixelBuffer::LiveBytes();
        PixelBufferRef b = PixelBuffer::Allocate(c.width, c.height);
        EXPECT_EQ(b->Stride(), c.stride) << c.width;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->Data()) % 32, 0u);
        EXPECT_EQ(PixelBuffer::LiveCount(), count + 1);
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes + int64_t(c.stride) * c.height);
        for (int64_t i = 0; i < int64_t(c.stride) * c.height; ++i) ASSERT_EQ(b->Data()[i], 0);
        EXPECT_EQ(b->ReferenceCount(), 1);
        EXPECT_FALSE(b->IsDeferred());
    }
}

// Large blocks are kept and handed out again: whatever the last holder wrote, a new buffer is
// transparent, also when it is allocated from another thread or after a buffer of another size.
TEST(PixelBuffer, LargeBuffersComeBackZeroedWhenTheirMemoryIsReused) {
    LiveBufferCheck check;
    struct Case {
        int width, height;
    };
    for (Case c : {Case{1024, 1024}, Case{1500, 997}, Case{4096, 300}}) {
        for (int round = 0; round < 3; ++round) {
            // Round 1 allocates on another thread, so cleared reuse is checked across threads too.
            PixelBufferRef b = round == 1 ? std::async(std::launch::async, [&] {
                                                return PixelBuffer::Allocate(c.width, c.height);
                                            }).get()
                                          : PixelBuffer::Allocate(c.width, c.height);
            const uint8_t* data = b->Data();
            const size_t bytes = size_t(b->Stride()) * size_t(c.height);
            for (size_t i = 0; i < bytes; ++i)
                if (data[i] != 0) FAIL() << c.width << "x" << c.height << " round " << round << " byte " << i;
            // Both this block and a slightly smaller one are dirtied before being dropped, so the
            // next round reads zeros only if reused memory is cleared when handed out.
            std::memset(b->Data(), 0xA5, bytes);
            PixelBufferRef other = PixelBuffer::Allocate(c.width, c.height - 1);
            std::memset(other->Data(), 0x5A, size_t(other->Stride()) * size_t(c.height - 1));
        }
    }
}

// A closed document's sizes may never come again: giving the kept blocks back empties the pool, and a
// buffer of a kept size made afterwards is fresh and transparent all the same.
TEST(PixelBuffer, KeptBlocksGoBackToTheSystemWhenAsked) {
    LiveBufferCheck check;
    PixelMemory::GiveBackKept();
    ASSERT_EQ(PixelMemory::KeptBytes(), 0);
    {
        PixelBufferRef large = PixelBuffer::Allocate(1500, 997), small = PixelBuffer::Allocate(64, 64);
        std::memset(large->Data(), 0xA5, size_t(large->Stride()) * 997);
    }
    // A 1500-pixel row needs 6000 bytes, rounded up to 6016 = 1504 * 4, so the kept large block is
    // at least 1504 * 4 * 997 bytes.
    EXPECT_GE(PixelMemory::KeptBytes(), int64_t(1504) * 4 * 997) << "the large block is kept, the small one not";
    PixelMemory::GiveBackKept();
    EXPECT_EQ(PixelMemory::KeptBytes(), 0);
    PixelBufferRef again = PixelBuffer::Allocate(1500, 997);
    // After the pool is emptied, the block comes fresh and still reads as transparent despite the
    // 0xA5 fill above.
    EXPECT_EQ(ormolite::testing::GetPixel(*again, 700, 500), (Rgba{0, 0, 0, 0}));
}

TEST(PixelBuffer, AllocateRefusesEmptyAndOversizedSizes) {
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([] { PixelBuffer::Allocate(0, 5); }).ParamName(), "width");
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([] { PixelBuffer::Allocate(5, -1); }).ParamName(), "height");
    // Width * 4 + 31 past the int32 range is an overflow, not a bogus small stride.
    ExpectThrow<OverflowError>([] { PixelBuffer::Allocate(INT32_MAX / 4 + 1, 1); });
}

TEST(PixelBuffer, RetainReleaseAndOverRelease) {
    LiveBufferCheck check;
    // Detach takes the reference out of the guard, so this test counts by hand: 1 after
    // allocation, 2 after Retain, and released at 0 after two Releases.
    PixelBufferPtr b = PixelBuffer::Allocate(2, 2).Detach();
    EXPECT_EQ(b->Retain(), b);
    EXPECT_EQ(b->ReferenceCount(), 2);
    b->Release();
    EXPECT_FALSE(b->IsReleased());
    b->Release();
    EXPECT_TRUE(b->IsReleased());
    EXPECT_EQ(b->Data(), nullptr);
    // A further Release throws instead of freeing again.
    auto over = ExpectThrow<InvalidOperationError>([&] { b->Release(); });
    EXPECT_STREQ(over.what(), "PixelBuffer released more often than retained");
    EXPECT_EQ(ExpectThrow<ObjectDisposedError>([&] { b->Retain(); }).ObjectName(), "PixelBuffer");
    EXPECT_EQ(b->ReferenceCount(), -1) << "a failed Retain puts the count back";
    ExpectThrow<ObjectDisposedError>([&] { b->Row(0); });
}

TEST(PixelBuffer, RowBoundsNameY) {
    LiveBufferCheck check;
    PixelBufferRef b = PixelBuffer::Allocate(3, 2);
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([&] { b->Row(-1); }).ParamName(), "y");
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([&] { b->Row(2); }).ParamName(), "y");
    // The span covers only the pixels, width times four = 12 bytes, but rows start a stride apart,
    // 32 bytes for width 3.
    auto row = b->Row(1);
    EXPECT_EQ(row.size(), 12u);
    EXPECT_EQ(row.data(), b->Data() + 32);
}

TEST(PixelBuffer, LayeredWithoutTilesReturnsTheBaseRetained) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(4, 4);
    int32_t count = PixelBuffer::LiveCount();
    // With no tiles nothing new is made: the base itself comes back with one more reference, and
    // the live count stays put.
    PixelBufferRef same = PixelBuffer::Layered(base.Get(), {});
    EXPECT_EQ(same.Get(), base.Get());
    EXPECT_EQ(base->ReferenceCount(), 2);
    EXPECT_EQ(PixelBuffer::LiveCount(), count);
    EXPECT_EQ(ExpectThrow<ArgumentNullError>([] { PixelBuffer::Layered(nullptr, {}); }).ParamName(), "baseImage");
}

TEST(PixelBuffer, LayeredRefusesTilesThatDoNotMatchTheirRegion) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(20, 20);
    PixelBufferRef tenByTen = PixelBuffer::Allocate(10, 10);
    PixelBufferRef good = PixelBuffer::Allocate(2, 2);
    struct Case {
        PixelRect region;
        PixelBufferPtr pixels;
    };
    for (const Case& c : {Case{{0, 0, 0, 4}, good.Get()}, Case{{0, 0, 10, 9}, tenByTen.Get()},
                          Case{{0, 0, 2, 2}, nullptr}}) {
        // The bad tiles are an empty region, a 10 by 9 region for a 10 by 10 buffer, and a null
        // buffer. Each list starts with a valid tile, and the counts below show that refusing the
        // later tile leaves the valid one unretained.
        std::vector<RasterPatch> tiles{{{0, 0, 2, 2}, good.Get()}, {c.region, c.pixels}};
        auto error = ExpectThrow<ArgumentError>([&] { PixelBuffer::Layered(base.Get(), tiles); });
        EXPECT_STREQ(error.what(), "a replacement tile does not match its region");
        EXPECT_EQ(error.ParamName(), "patches");
    }
    EXPECT_EQ(good->ReferenceCount(), 1) << "nothing retained on refusal";
    EXPECT_EQ(base->ReferenceCount(), 1);
}

TEST(PixelBuffer, DeferredContentTilesClippedAndLaterTilesWin) {
    LiveBufferCheck check;
    PixelBufferRef base = Filled(4, 4, 10, 10, 10, 10);
    PixelBufferRef red = Filled(2, 2, 200, 0, 0, 200);
    PixelBufferRef blue = Filled(2, 2, 0, 0, 100, 100);
    PixelBufferRef far = Filled(3, 3, 1, 2, 3, 4);
    std::vector<RasterPatch> tiles{{{-1, -1, 2, 2}, red.Get()},  // partly outside: clipped
                                   {{0, 0, 2, 2}, blue.Get()},   // overlaps the first; later wins
                                   {{10, 10, 3, 3}, far.Get()}};  // wholly outside: changes nothing
    int64_t bytes = PixelBuffer::LiveBytes();
    // Layered holds references to its sources, so red and base each show 2, and allocates no pixel
    // memory until a pixel is read.
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), tiles);
    EXPECT_TRUE(layered->IsDeferred());
    EXPECT_EQ(layered->Stride(), base->Stride());
    EXPECT_EQ(PixelBuffer::LiveBytes(), bytes) << "a deferred buffer has no pixel memory";
    EXPECT_EQ(red->ReferenceCount(), 2);
    EXPECT_EQ(base->ReferenceCount(), 2);

    // Reading a pixel materialises the buffer. Tiles overwrite rather than blend: (0,0) is covered
    // by the clipped red tile and by blue, yet it reads exactly blue's values though blue's alpha
    // is 100.
    EXPECT_EQ(GetPixel(*layered, 0, 0), (Rgba{0, 0, 100, 100}));
    EXPECT_FALSE(layered->IsDeferred());
    EXPECT_EQ(PixelBuffer::LiveBytes(), bytes + int64_t(layered->Stride()) * 4);
    EXPECT_EQ(GetPixel(*layered, 1, 1), (Rgba{0, 0, 100, 100}));
    EXPECT_EQ(GetPixel(*layered, 2, 2), (Rgba{10, 10, 10, 10}));
    EXPECT_EQ(GetPixel(*layered, 3, 0), (Rgba{10, 10, 10, 10}));
    EXPECT_EQ(base->ReferenceCount(), 1) << "materialising drops the sources";
    EXPECT_EQ(red->ReferenceCount(), 1);
    EXPECT_EQ(far->ReferenceCount(), 1);
}

TEST(PixelBuffer, StackingOnADeferredBaseFlattens) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(8, 8);
    PixelBufferRef a = Filled(2, 2, 1, 1, 1, 1);
    PixelBufferRef b = Filled(2, 2, 2, 2, 2, 2);
    PixelBufferRef c = Filled(2, 2, 3, 3, 3, 3);
    PixelRect r1{0, 0, 2, 2}, r2{1, 1, 2, 2};
    std::vector<RasterPatch> first{{r1, a.Get()}, {r2, b.Get()}};
    PixelBufferRef once = PixelBuffer::Layered(base.Get(), first);
    std::vector<RasterPatch> second{{r1, c.Get()}};
    PixelBufferRef twice = PixelBuffer::Layered(once.Get(), second);
    // The result stands on the original base with tiles B, C: A was replaced by C (same region), B merely
    // overlaps and stays.
    EXPECT_EQ(base->ReferenceCount(), 3);
    EXPECT_EQ(once->ReferenceCount(), 1) << "the new buffer does not hold the deferred base itself";
    // A is held by its guard and once, B by its guard, once and twice, and C by its guard and
    // twice.
    EXPECT_EQ(a->ReferenceCount(), 2);
    EXPECT_EQ(b->ReferenceCount(), 3);
    EXPECT_EQ(c->ReferenceCount(), 2);
    EXPECT_EQ(GetPixel(*twice, 0, 0), (Rgba{3, 3, 3, 3}));
    EXPECT_EQ(GetPixel(*twice, 1, 1), (Rgba{3, 3, 3, 3})) << "C comes after B";
    EXPECT_EQ(GetPixel(*twice, 2, 2), (Rgba{2, 2, 2, 2}));
    // Reading twice materialised only twice, so once stays deferred.
    EXPECT_TRUE(once->IsDeferred());
}

TEST(PixelBuffer, ReleasingANeverMaterialisedDeferredBuffer) {
    LiveBufferCheck check;
    PixelBufferRef base = PixelBuffer::Allocate(4, 4);
    PixelBufferRef tile = PixelBuffer::Allocate(2, 2);
    std::vector<RasterPatch> tiles{{{0, 0, 2, 2}, tile.Get()}};
    PixelBufferPtr layered = PixelBuffer::Layered(base.Get(), tiles).Detach();
    int32_t count = PixelBuffer::LiveCount();
    int64_t bytes = PixelBuffer::LiveBytes();
    // Releasing a buffer that never materialised lowers the live count but frees no pixel bytes,
    // and drops its references to base and tile.
    layered->Release();
    EXPECT_EQ(PixelBuffer::LiveCount(), count - 1);
    EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
    EXPECT_EQ(base->ReferenceCount(), 1);
    EXPECT_EQ(tile->ReferenceCount(), 1);
    ExpectThrow<ObjectDisposedError>([&] { layered->EnsureMaterialized(); });
}

TEST(PixelBuffer, CopyRegionReachesOutsideAndKeepsDeferredSourcesDeferred) {
    LiveBufferCheck check;
    PixelBufferRef small = PixelBuffer::Allocate(2, 2);
    SetPixel(*small, 0, 0, 1, 0, 0, 1);
    SetPixel(*small, 1, 1, 4, 0, 0, 4);
    // Region coordinates are in the source's space: source pixel (0,0) lands at (2,2) of the copy,
    // and anything outside the source is transparent.
    PixelBufferRef copy = small->CopyRegion({-2, -2, 4, 4});
    EXPECT_EQ(copy->Width(), 4);
    EXPECT_EQ(GetPixel(*copy, 2, 2), (Rgba{1, 0, 0, 1}));
    EXPECT_EQ(GetPixel(*copy, 3, 3), (Rgba{4, 0, 0, 4}));
    EXPECT_EQ(GetPixel(*copy, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*copy, 3, 1), (Rgba{0, 0, 0, 0}));

    PixelBufferRef tile = Filled(1, 1, 9, 9, 9, 9);
    std::vector<RasterPatch> tiles{{{1, 0, 1, 1}, tile.Get()}};
    PixelBufferRef deferred = PixelBuffer::Layered(small.Get(), tiles);
    // Copying from a deferred buffer reads through its tile without materialising it or taking a
    // reference.
    PixelBufferRef part = deferred->CopyRegion({0, 0, 2, 2});
    EXPECT_TRUE(deferred->IsDeferred());
    EXPECT_EQ(GetPixel(*part, 1, 0), (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(GetPixel(*part, 1, 1), (Rgba{4, 0, 0, 4}));
    EXPECT_EQ(deferred->ReferenceCount(), 1) << "copying does not retain the source";

    auto empty = ExpectThrow<ArgumentError>([&] { small->CopyRegion({0, 0, 0, 3}); });
    EXPECT_STREQ(empty.what(), "an empty region");
    EXPECT_EQ(empty.ParamName(), "region");
    // PixelRegion::Copy takes the buffer and region directly, and here yields a one-pixel-wide
    // copy.
    EXPECT_EQ(PixelRegion::Copy(small.Get(), {0, 0, 1, 1})->Width(), 1);
}

// Large copies run in row bands on the worker pool: every byte lands where a row-by-row copy puts it,
// for regions inside the buffer, reaching past each edge, and from a deferred buffer with a tile.
TEST(PixelBuffer, LargeCopiesGiveEveryRowInItsPlace) {
    LiveBufferCheck check;
    constexpr int w = 1100, h = 700;
    PixelBufferRef image = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->Row(y).data();
        // The byte pattern varies with both x and y, so a row copied to the wrong place or a
        // shifted column shows up.
        for (int x = 0; x < w * 4; ++x) row[x] = uint8_t((x * 7 + y * 13) ^ (y >> 3));
    }
    auto expectedAt = [&](int x, int y) -> Rgba {
        if (x < 0 || y < 0 || x >= w || y >= h) return {0, 0, 0, 0};
        return GetPixel(*image, x, y);
    };
    // The third region reaches past all four edges, and the fourth runs past the right and bottom
    // edges, 1300 > 1100 and 900 > 700.
    const PixelRect regions[] = {{0, 0, w, h}, {3, 5, 1000, 650}, {-40, -30, w + 80, h + 60}, {900, 600, 400, 300}};
    for (const PixelRect& r : regions) {
        PixelBufferRef copy = image->CopyRegion(r);
        // Sampling every seventh row and third pixel keeps the check quick while still touching
        // rows throughout the copy.
        for (int y = 0; y < r.Height; y += 7)
            for (int x = 0; x < r.Width; x += 3)
                ASSERT_EQ(GetPixel(*copy, x, y), expectedAt(r.X + x, r.Y + y)) << r.ToString() << " " << x << "," << y;
    }
    PixelBufferRef tile = Filled(50, 40, 9, 8, 7, 255);
    std::vector<RasterPatch> tiles{{{500, 300, 50, 40}, tile.Get()}};
    PixelBufferRef deferred = PixelBuffer::Layered(image.Get(), tiles);
    PixelBufferRef whole = deferred->CopyRegion({0, 0, w, h});
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 5) {
            // The tile covers x 500 to 549 and y 300 to 339, where the copy must show the tile's
            // color instead of the base.
            const bool inTile = x >= 500 && x < 550 && y >= 300 && y < 340;
            ASSERT_EQ(GetPixel(*whole, x, y), inTile ? (Rgba{9, 8, 7, 255}) : expectedAt(x, y)) << x << "," << y;
        }
}

TEST(PixelBuffer, CopyFromAReleasedBufferFailsAndLeaksNothing) {
    LiveBufferCheck check;
    PixelBufferPtr b = PixelBuffer::Allocate(2, 2).Detach();
    b->Release();
    ExpectThrow<ObjectDisposedError>([&] { b->CopyRegion({0, 0, 1, 1}); });
    // Layered also refuses a released buffer, here passed both as base and as tile.
    ExpectThrow<ObjectDisposedError>([&] { PixelBuffer::Layered(b, std::vector<RasterPatch>{{{0, 0, 2, 2}, b}}); });
}

TEST(PixelBuffer, ConcurrentMaterialisationHappensOnce) {
    LiveBufferCheck check;
    PixelBufferRef base = Filled(64, 64, 5, 5, 5, 5);
    PixelBufferRef tile = Filled(8, 8, 7, 7, 7, 7);
    std::vector<RasterPatch> tiles{{{8, 8, 8, 8}, tile.Get()}};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), tiles);
    int64_t bytes = PixelBuffer::LiveBytes();
    std::vector<std::thread> threads;
    std::vector<uint8_t*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = layered->Row(10).data(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    // All threads saw the same row pointer, and live bytes grew by exactly one buffer, stride *
    // 64, so materialising happened once.
    EXPECT_EQ(PixelBuffer::LiveBytes(), bytes + int64_t(layered->Stride()) * 64);
    EXPECT_EQ(GetPixel(*layered, 9, 10), (Rgba{7, 7, 7, 7}));
}

TEST(PixelBuffer, GuardReleasesOnEveryPath) {
    LiveBufferCheck check;
    try {
        PixelBufferRef a = PixelBuffer::Allocate(4, 4);
        // RetainOf adds a reference of its own, so both guards release as the exception unwinds
        // the scope.
        PixelBufferRef b = PixelBufferRef::RetainOf(a.Get());
        EXPECT_EQ(a->ReferenceCount(), 2);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    PixelBufferRef handed = PixelBuffer::Allocate(1, 1);
    PixelBufferPtr raw = handed.Detach();
    // Detach empties the guard, which then tests false, and leaves the caller holding the only
    // reference to release.
    EXPECT_FALSE(handed);
    EXPECT_EQ(raw->ReferenceCount(), 1);
    raw->Release();
}

TEST(RasterPatch, EqualityByRegionAndBufferIdentity) {
    LiveBufferCheck check;
    PixelBufferRef a = PixelBuffer::Allocate(2, 2);
    PixelBufferRef b = PixelBuffer::Allocate(2, 2);
    EXPECT_EQ((RasterPatch{{0, 0, 2, 2}, a.Get()}), (RasterPatch{{0, 0, 2, 2}, a.Get()}));
    // Equality compares buffer identity, not content: a and b are both cleared 2 by 2 buffers, yet
    // the patches differ.
    EXPECT_NE((RasterPatch{{0, 0, 2, 2}, a.Get()}), (RasterPatch{{0, 0, 2, 2}, b.Get()}));
    EXPECT_NE((RasterPatch{{0, 0, 2, 2}, a.Get()}), (RasterPatch{{1, 0, 2, 2}, a.Get()}));
    EXPECT_EQ((RasterPatch{{0, 0, 2, 2}, a.Get()}).ToString(),
              "RasterPatch { Region = PixelRect { X = 0, Y = 0, Width = 2, Height = 2, Right = 2, Bottom = 2, "
              "IsEmpty = False }, Pixels = Ormolite_rodedi_rov.Core.PixelBuffer }");
}

}  // namespace
}  // namespace ormolite
