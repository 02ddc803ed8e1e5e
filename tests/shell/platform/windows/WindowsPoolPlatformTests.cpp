/*
 * Runs the shared pool-platform wait checks on the Windows platform, then checks that its usable
 * processor count equals the number of bits set in the process affinity mask.
 */
#include "shell/platform/windows/WindowsPoolPlatform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/PoolPlatformChecks.h"

namespace ormolite::shell {
namespace {

TEST(WindowsPoolPlatform, AddressWaitsKeepTheContractAndTheCountIsTheAffinity) {
    testing::ExpectPoolPlatformWaits(WindowsPoolPlatform());
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(WindowsPoolPlatform().UsableProcessors(), unsigned(__builtin_popcountll(uint64_t(process))));
}

}  // namespace
}  // namespace ormolite::shell
