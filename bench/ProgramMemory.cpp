// The benchmarks run with the memory policy the Linux program installs at start-up (Main.cpp), so what
// they time is what the program does.
#ifdef ORMOLITE_BENCH_FREETYPE
#include "shell/platform/linux/LinuxMemory.h"

namespace {
const bool installed = [] {
    ormolite::shell::LinuxMemory::InstallLargeMemoryPolicy();
    return true;
}();
}  // namespace
#endif
