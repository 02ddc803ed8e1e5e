#include "core/edit/LayerFilters.h"

#include "core/kernels/AlphaKernels.h"
#include "core/base/Errors.h"

namespace ormolite::LayerFilters {

PixelRect Trim(const PixelBufferPtr& buffer) {
    if (!buffer) throw ArgumentNullError("buffer");
    buffer->EnsureMaterialized();
    uint64_t bounds[4];
    PixelKernels::OpaqueBounds(buffer->Data(), static_cast<uint64_t>(buffer->Width()),
                               static_cast<uint64_t>(buffer->Height()), static_cast<uint64_t>(buffer->Stride()), bounds);
    // Bounds lie within the buffer, so they fit int32.
    return {static_cast<int32_t>(bounds[0]), static_cast<int32_t>(bounds[1]), static_cast<int32_t>(bounds[2] - bounds[0]),
            static_cast<int32_t>(bounds[3] - bounds[1])};
}

}  // namespace ormolite::LayerFilters
