#include "core/base/LargeMemory.h"

#include <atomic>

namespace ormolite::LargeMemory {

namespace {
using AdviseFunction = void (*)(void*, size_t) noexcept;
std::atomic<size_t> pageBytes{0};
std::atomic<AdviseFunction> advise{nullptr};
}  // namespace

void SetAdvisor(const Advisor& advisor) noexcept {
    const bool usable = advisor.Advise && advisor.PageBytes >= 4096 && (advisor.PageBytes & (advisor.PageBytes - 1)) == 0;
    // The function goes first and the size last, so a reader that sees a size also sees its function.
    advise.store(usable ? advisor.Advise : nullptr, std::memory_order_release);
    pageBytes.store(usable ? advisor.PageBytes : 0, std::memory_order_release);
}

size_t PageBytes() noexcept { return pageBytes.load(std::memory_order_acquire); }

void Advise(void* block, size_t bytes) noexcept {
    const size_t page = PageBytes();
    if (!block || page == 0 || bytes < page) return;
    if (const AdviseFunction function = advise.load(std::memory_order_acquire)) function(block, bytes);
}

}  // namespace ormolite::LargeMemory
