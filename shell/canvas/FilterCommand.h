#pragma once
// The sixteen adjustments and filters the menus and the layers panel open on the canvas view. The values
// are stable: remembered settings and the filter sheets key on them.
#include <cstdint>

#include "core/base/EnumNames.h"

namespace ormolite::shell {

ORMOLITE_ENUM(FilterCommand, int32_t, Levels = 0, Curves = 1, HueSaturation = 2, Exposure = 3, GradientMap = 4,
              Grain = 5, GaussianBlur = 6, MotionBlur = 7, AddNoise = 8, LensCorrection = 9, RemoveBackground = 10,
              Pinch = 11, Spherize = 12, Twirl = 13, Wave = 14, PolarCoordinates = 15)

}  // namespace ormolite::shell
