#pragma once
// The worker pool's Linux waits: idle workers sleep on a futex, and the pool is as wide as the process's
// affinity mask (sched_getaffinity).
#include "core/base/PoolPlatform.h"

namespace ormolite::shell {

const IPoolPlatform& LinuxPoolPlatform() noexcept;

}  // namespace ormolite::shell
