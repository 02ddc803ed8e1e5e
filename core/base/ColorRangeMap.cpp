#include "core/base/ColorRangeMap.h"

namespace ormolite {

std::string ToString(ColorRange range) {
    switch (range) {
        case ColorRange::Master: return "Master";
        case ColorRange::Reds: return "Reds";
        case ColorRange::Yellows: return "Yellows";
        case ColorRange::Greens: return "Greens";
        case ColorRange::Cyans: return "Cyans";
        case ColorRange::Blues: return "Blues";
        case ColorRange::Magentas: return "Magentas";
    }
    return std::to_string(static_cast<int>(range));
}

}  // namespace ormolite
