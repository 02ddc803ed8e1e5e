// The benchmarks run the worker pool as the program does, on the Linux platform's waits (the program and
// the tests take them from the platform's factory file, which this program does not link).
#include "core/base/PoolPlatform.h"
#include "shell/platform/linux/LinuxPoolPlatform.h"

namespace {

[[maybe_unused]] const bool poolPlatformInstalled = ormolite::InstallPoolPlatform(ormolite::shell::LinuxPoolPlatform());

}  // namespace
