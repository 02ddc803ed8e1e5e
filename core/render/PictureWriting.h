#pragma once
// PictureWriting: a part of a picture written into a layer's image exactly: every pixel of the layer whose
// centre falls on the part's place in the document takes the picture's pixel there (copied at scale 1,
// sampled bilinearly otherwise), mixed with what was there by a coverage level when one is given.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

class PictureWriting {
public:
    // A copy of `image` (placed by `transform`) with `region` of `picture` written where `destination` is
    // in the document, `scale` document pixels a picture pixel. `coverage`, one level per image pixel,
    // keeps the writing to where it is above 0: at 255 the picture's pixel replaces the image's, below it
    // the two mix as (old x (255 - w) + new x w + 127) / 255.
    static PixelBufferRef Written(const PixelBufferPtr& image, const LayerTransform& transform,
                                  const PixelBufferPtr& picture, const PixelRect& region, const Rect& destination,
                                  double scale, const std::optional<std::vector<uint8_t>>& coverage);
};

}  // namespace ormolite
