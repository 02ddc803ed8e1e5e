#pragma once
// SelectionCoverage: how far an open document's selection covers the pixels of a layer image: one byte
// per image pixel (255 inside), feathered by the session's feather radius. Tools that keep to the
// selection mix their result back with the unchanged pixels by these levels.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

struct SelectionCoverage {
    // The levels over a width x height image placed by `transform`; none when there is no selection.
    // Without feather the selection's own coverage; with a feather above 0 that coverage blurred at
    // radius max(0.3, LayerScale x feather / 2) image pixels, taken over the image grown by the blur's
    // reach so the edges fade as they would inside a larger picture.
    static std::optional<std::vector<uint8_t>> Over(const EditorSession::Open& open, const LayerTransform& transform,
                                                    int32_t width, int32_t height);
    // As Over, with 255 everywhere when there is no selection.
    static std::vector<uint8_t> CoverageOver(const EditorSession::Open& open, const LayerTransform& transform,
                                             int32_t width, int32_t height);
    // Image pixels per document pixel: the geometric mean of the two axes' scales, 1 when that is not a
    // positive finite number.
    static double LayerScale(const LayerTransform& transform, int32_t width, int32_t height);
    // The levels blurred as the alpha of a Gaussian blur at that radius.
    static std::vector<uint8_t> Blurred(const std::vector<uint8_t>& levels, int32_t width, int32_t height, double radius);
};

}  // namespace ormolite
