// Large pixel buffers under a platform's large-page advice: the advisor sees each large block before it
// is used, the buffer starts on a large page and is as cleared and as usable as any other, and small
// buffers are left alone.
#include "core/base/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

struct Advised {
    uintptr_t Begin;
    size_t Bytes;
};
std::vector<Advised> advised;

void Record(void* block, size_t bytes) noexcept { advised.push_back({reinterpret_cast<uintptr_t>(block), bytes}); }

struct AdvisorGuard {
    explicit AdvisorGuard(const LargeMemory::Advisor& advisor) {
        advised.clear();
        LargeMemory::SetAdvisor(advisor);
    }
    ~AdvisorGuard() { LargeMemory::SetAdvisor({}); }
};

TEST(LargeMemory, LargeBuffersAreAdvisedAndStartOnALargePage) {
    testing::LiveBufferCheck live;
    constexpr size_t page = 64 * 1024;
    AdvisorGuard guard({page, &Record});
    ASSERT_EQ(LargeMemory::PageBytes(), page);

    PixelBufferRef small = PixelBuffer::Allocate(100, 100);  // 41,600 bytes: less than a page
    EXPECT_TRUE(advised.empty());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small->Data()) % 32, 0u);

    PixelBufferRef large = PixelBuffer::Allocate(300, 100);  // 121,600 bytes
    ASSERT_EQ(advised.size(), 1u);
    const auto data = reinterpret_cast<uintptr_t>(large->Data());
    EXPECT_EQ(data % page, 0u);
    EXPECT_LE(advised[0].Begin, data);
    EXPECT_GE(advised[0].Begin + advised[0].Bytes, data + static_cast<size_t>(int64_t{large->Stride()} * large->Height()));
    for (int64_t i = 0; i < int64_t{large->Stride()} * large->Height(); ++i) ASSERT_EQ(large->Data()[i], 0) << i;
    testing::SetPixel(*large, 299, 99, 1, 2, 3, 4);
    PixelBufferRef copy = large->CopyRegion({290, 90, 10, 10});
    EXPECT_EQ(testing::GetPixel(*copy, 9, 9), (Rgba{1, 2, 3, 4}));
}

TEST(LargeMemory, AnAdvisorWithoutAUsablePageSizeIsNone) {
    for (size_t page : {size_t{0}, size_t{1024}, size_t{3 * 4096}}) {
        AdvisorGuard guard({page, &Record});
        EXPECT_EQ(LargeMemory::PageBytes(), 0u) << page;
        PixelBufferRef buffer = PixelBuffer::Allocate(300, 100);
        EXPECT_TRUE(advised.empty()) << page;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->Data()) % 32, 0u);
    }
    AdvisorGuard none({4096, nullptr});
    EXPECT_EQ(LargeMemory::PageBytes(), 0u);
}

}  // namespace
}  // namespace ormolite
