#pragma once
// The sixteen adjustments and filters the menus and the layers panel open on the canvas view. The values
// are stable: remembered settings and the filter sheets key on them.
#include <cstdint>

#include "core/base/EnumNames.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/TextKey.h"

namespace ormolite::shell {

ORMOLITE_ENUM(FilterCommand, int32_t, Levels = 0, Curves = 1, HueSaturation = 2, Exposure = 3, GradientMap = 4,
              Grain = 5, GaussianBlur = 6, MotionBlur = 7, AddNoise = 8, LensCorrection = 9, RemoveBackground = 10,
              Pinch = 11, Spherize = 12, Twirl = 13, Wave = 14, PolarCoordinates = 15)

// The commands below this value are the six adjustments: they may become adjustment layers.
inline constexpr int32_t AdjustmentCommandCount = 6;

// The title of the command's sheet, menu entry and history step; a value outside the table answers the
// Lens Correction title.
TextKey FilterTitle(FilterCommand command) noexcept;
// The pixel filter a preview of the command runs. The adjustments, and Remove Background (which runs no
// pixel filter), answer Adjustment.
FilterKind KindFor(FilterCommand command) noexcept;
// The adjustment a session of the command starts from: the record's defaults for Levels to Gradient Map,
// and Grain (Amount 25, Size 1.5, Roughness 50, `seed`) for every other command.
LayerAdjustment StartingAdjustment(FilterCommand command, uint32_t seed);
// The command that edits an adjustment layer of that kind (Grain for a kind without one).
FilterCommand CommandFor(AdjustmentKind kind) noexcept;

}  // namespace ormolite::shell
