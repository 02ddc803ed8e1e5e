#include "core/model/ShapeSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

uint64_t ShapeSettings::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ShapeSettings");
    return HashOf(kind, Kind, Color, Opacity, CornerRadius, Sides, Inset, Curved, Filled, StrokeWidth,
                  StrokeColor, LineWidth);
}

std::string ShapeSettings::ToString() const {
    return RecordPrinter("ShapeSettings")
        .Field("Kind", Kind)
        .Field("Color", Color)
        .Field("Opacity", Opacity)
        .Field("CornerRadius", CornerRadius)
        .Field("Sides", Sides)
        .Field("Inset", Inset)
        .Field("Curved", Curved)
        .Field("Filled", Filled)
        .Field("StrokeWidth", StrokeWidth)
        .Field("StrokeColor", StrokeColor)
        .Field("LineWidth", LineWidth)
        .Finish();
}

}  // namespace ormolite
