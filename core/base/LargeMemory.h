#pragma once
// Advice on large blocks of memory that are about to be filled: pixel buffers and whole files read into
// memory. Where first touching fresh memory costs a fault for every small page (on some virtual machines
// more than the work done on the page), a platform can install an advisor that asks the system for large
// pages instead. The core calls Advise on each fresh block of at least the advisor's page size before it
// first writes to it, and starts large pixel buffers on a page boundary so that whole large pages fit in
// them. Without an advisor nothing happens. Advice never changes what the memory holds or how it is used,
// so no result depends on it.
//
// The advisor is installed once at start-up, before any thread allocates.
#include <cstddef>

namespace ormolite::LargeMemory {

struct Advisor {
    // The large page size, a power of two of at least 4096.
    size_t PageBytes = 0;
    // Asks for large pages over the whole large pages inside [block, block + bytes); never fails.
    void (*Advise)(void* block, size_t bytes) noexcept = nullptr;
};

// Installs the platform's advisor; an empty one removes it.
void SetAdvisor(const Advisor& advisor) noexcept;

// The installed advisor's page size, or 0 without one.
size_t PageBytes() noexcept;

// Passes a fresh block to the advisor when there is one and the block holds at least one large page.
void Advise(void* block, size_t bytes) noexcept;

}  // namespace ormolite::LargeMemory
