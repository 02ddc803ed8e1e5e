/*
 * Validation, clamping and the lookup table of the gradient-map adjustment. A colour's channels
 * are checked or clamped into 0..1, and Table interpolates between the two Ends into interleaved
 * red, green, blue bytes.
 */
#include "core/model/GradientMapSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

bool AdjustmentColor::IsValid() const {
    return WithinRange(Red, 0, 1) && WithinRange(Green, 0, 1) && WithinRange(Blue, 0, 1);
}

AdjustmentColor AdjustmentColor::Clamped() const {
    return {ClampOr(Red, 0, 1, 0), ClampOr(Green, 0, 1, 0), ClampOr(Blue, 0, 1, 0)};
}

std::array<uint8_t, 768> GradientMapSettings::Table() const {
    const auto [start, end] = Ends();
    const double from[3] = {start.Red, start.Green, start.Blue};
    const double to[3] = {end.Red, end.Green, end.Blue};
    std::array<uint8_t, 768> table{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            // Channel c of entry i sits at byte i * 3 + c. Example: start 0.2 and end 0.8 give
            // entry 0 = 0.2 * 255 = 51 and entry 255 = 0.8 * 255 = 204.
            const double x = from[c] + (i / 255.0) * (to[c] - from[c]);
            table[i * 3 + c] = ClampToByte(RoundToInt32(x * 255));
        }
    return table;
}

std::string AdjustmentColor::ToString() const {
    return PrintMembers(*this).Finish();
}

std::string GradientMapSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
