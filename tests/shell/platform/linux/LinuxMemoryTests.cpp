// The Linux memory policy: buffers of several huge pages made under it are cleared, hold what is
// written to them and are freed like any other, whether or not the kernel grants huge pages.
#include "shell/platform/linux/LinuxMemory.h"

#include <gtest/gtest.h>

#include "core/base/LargeMemory.h"
#include "core/base/PixelBuffer.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

TEST(LinuxMemory, AdvisedBuffersBehaveAsAnyOther) {
    testing::LiveBufferCheck live;
    struct Installed {
        Installed() { LinuxMemory::InstallLargeMemoryPolicy(); }
        ~Installed() { LargeMemory::SetAdvisor({}); }
    } installed;
    EXPECT_EQ(LargeMemory::PageBytes(), size_t{2} << 20);
    for (int round = 0; round < 2; ++round) {
        PixelBufferRef buffer = PixelBuffer::Allocate(1500, 1000);  // about 5.7 MiB
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->Data()) % (size_t{2} << 20), 0u);
        uint64_t sum = 0;
        for (int64_t i = 0; i < int64_t{buffer->Stride()} * buffer->Height(); i += 97) sum += buffer->Data()[i];
        EXPECT_EQ(sum, 0u);
        for (int32_t y = 0; y < 1000; ++y) buffer->Row(y)[4 * (y % 1500)] = static_cast<uint8_t>(y + round);
        for (int32_t y = 0; y < 1000; ++y) ASSERT_EQ(buffer->Row(y)[4 * (y % 1500)], static_cast<uint8_t>(y + round));
    }
}

}  // namespace
}  // namespace ormolite::shell
