#pragma once
// Placements and bad numbers shared by the transform, snapping and crop tests.
#include <limits>

#include "core/model/LayerTransform.h"

namespace ormolite::testing {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

// An unflipped placement with High sampling.
inline LayerTransform Box(double x, double y, double w, double h, double rotation = 0) {
    LayerTransform t;
    t.Origin = {x, y};
    t.Size = {w, h};
    t.Rotation = rotation;
    return t;
}

}  // namespace ormolite::testing
