#pragma once
// Filters over a layer's buffer.
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"

namespace ormolite::LayerFilters {

// The smallest rectangle holding every pixel whose alpha is not 0, (0, 0, 0, 0) when the buffer is fully
// transparent. Reads only (a deferred buffer is materialised first). A null buffer is a null-argument
// error naming "buffer".
PixelRect Trim(const PixelBufferPtr& buffer);

}  // namespace ormolite::LayerFilters
