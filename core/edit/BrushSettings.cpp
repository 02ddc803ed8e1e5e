#include "core/edit/BrushSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/CloneSource.h"

namespace ormolite {


double BrushSettings::Radius() const {
    const double half = Diameter / 2;
    // NaN propagates rather than silently becoming 0.5, so the strokes see it and mend it themselves.
    return std::isnan(half) ? half : (half > 0.5 ? half : 0.5);
}

std::string BrushSettings::ToString() const {
    return PrintMembers(*this)
        .Field("Radius", Radius())
        .Finish();
}

}  // namespace ormolite
