#pragma once
// The magic wand's conversion of a one-byte map into a selection outline, which is also how a selection
// is made from a layer's pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/model/DocumentSelection.h"

namespace ormolite::MagicWand {

// Traces the width x height map (a byte that is not 0 is inside) into closed loops along pixel edges;
// every point is an integer pixel corner in map coordinates ((x, y) is the top-left corner of map pixel
// (x, y)). Loops of fewer than 3 points are dropped. Result: a selection without anti-aliasing holding
// one Add shape with every remaining loop in the tracer's order, and status 0; otherwise none and
// 1 (a size that is not positive, a map that does not hold exactly width x height bytes, nothing inside
// or no loop left), 2 (more than 8,000,000 boundary edges) or 3 (working memory not obtained).
std::pair<std::optional<DocumentSelection>, int32_t> Outline(std::span<const uint8_t> map, int32_t width,
                                                             int32_t height);

}  // namespace ormolite::MagicWand
