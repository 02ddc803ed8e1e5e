/*
 * Checks the futex-based pool platform against the shared wait contract, and checks that its
 * usable processor count equals the number of CPUs in this process's affinity mask.
 */
#include "shell/platform/linux/LinuxPoolPlatform.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "tests/PoolPlatformChecks.h"

namespace ormolite::shell {
namespace {

TEST(LinuxPoolPlatform, FutexWaitsKeepTheContractAndTheCountIsTheAffinity) {
    testing::ExpectPoolPlatformWaits(LinuxPoolPlatform());
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(LinuxPoolPlatform().UsableProcessors(), unsigned(CPU_COUNT(&set)));
}

}  // namespace
}  // namespace ormolite::shell
