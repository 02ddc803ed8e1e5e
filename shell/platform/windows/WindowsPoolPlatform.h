#pragma once
// The worker pool's Windows waits: idle workers sleep on the word itself with WaitOnAddress (the futex's
// counterpart: a wake takes no lock on either side), and the pool is as wide as the process's affinity
// mask (GetProcessAffinityMask).
#include "core/base/PoolPlatform.h"

namespace ormolite::shell {

const IPoolPlatform& WindowsPoolPlatform() noexcept;

}  // namespace ormolite::shell
