#include "core/kernels/PixelKernels.h"

#include <cstdlib>

namespace ormolite::PixelKernels {

void Free(void* address) noexcept { std::free(address); }

}  // namespace ormolite::PixelKernels
