#include "core/base/PoolPlatform.h"

#include <gtest/gtest.h>

#include "core/base/ParallelFor.h"
#include "tests/PoolPlatformChecks.h"

namespace ormolite {
namespace {

TEST(PoolPlatform, PortableDefaultKeepsTheContract) { testing::ExpectPoolPlatformWaits(PortablePoolPlatform()); }

TEST(PoolPlatform, AnInstallationAfterThePoolStartedIsRefused) {
    ParallelFor(0, 2, [](int64_t) {});  // the pool has started by now, with the platform the run installed
    EXPECT_FALSE(InstallPoolPlatform(PortablePoolPlatform()));
}

}  // namespace
}  // namespace ormolite
