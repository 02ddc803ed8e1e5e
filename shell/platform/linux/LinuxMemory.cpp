#include "shell/platform/linux/LinuxMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include "core/base/LargeMemory.h"

namespace ormolite::shell::LinuxMemory {

namespace {

constexpr uintptr_t HugePage = uintptr_t{2} << 20;
constexpr int HeapBlockLimit = 32 << 20;
constexpr int KeptFreeHeap = 256 << 20;

void AdviseHugePages(void* block, size_t bytes) noexcept {
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t last = (start + bytes) & ~(HugePage - 1);
    // Only whole huge pages inside the block: the advice must not reach memory the block does not own.
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void InstallLargeMemoryPolicy() noexcept {
    // Fixed values also stop the C library from moving them as blocks come and go.
    (void)mallopt(M_MMAP_THRESHOLD, HeapBlockLimit);
    (void)mallopt(M_TRIM_THRESHOLD, KeptFreeHeap);
    LargeMemory::SetAdvisor({HugePage, &AdviseHugePages});
}

}  // namespace ormolite::shell::LinuxMemory
