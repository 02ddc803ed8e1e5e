#pragma once
// The stored JSON form of the settings a layer record carries: transform and mask placement, shape
// style, text with its runs and warp, adjustment with every kind's settings, and effects; plus the
// enumerations they use, written by member name.
//
// Every mapping follows core/project/ProjectJson.h. In short: members are written in field order; plain
// numbers, bools, enumerations, Point and Size always, optional values only when present. No member is
// required, and a missing one reads as the empty value of its field, never as the default a record gets
// in code: a text without "size" reads with size 0, a shadow without "enabled" as disabled, a transform
// without "sampling" as Nearest, levels without "ranges" with no ranges. Computed members (IsValid,
// Colour, Center, ...) are neither written nor read. Values of the right kind but out of range read
// without complaint; the validity tests decide where a manifest is validated.
//
// Some fields are plain values here where a file may leave them out; those read as follows:
// - a text's "text" and "font" missing or null read as "" (and are always written);
// - the lists and maps inside levels, curves and hue/saturation settings read as empty when missing or
//   null (and are always written, [] when empty);
// - an adjustment without "levels" or "curves", or a gradient map without "shadows" or "highlights"
//   (missing or null), and a null element in "runs" or "ranges", are refused: the rest of the program
//   relies on those values, so such a file is not a valid project rather than something to guess at.
#include <cstdint>

#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/model/LayerTransform.h"
#include "core/project/ProjectJson.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/LayerBlendMode.h"
#include "core/model/LayerEffects.h"
#include "core/model/LayerText.h"

namespace ormolite {

// Enumerations: the member's name from the enumeration's own table (a value no member has as its
// number); read by name in any letter case, trimmed, or by number (ProjectJson::ReadEnumValue).
template <DescribedEnum E>
struct JsonMapping<E> {
    static E Read(JsonReader& reader) {
        return static_cast<E>(ProjectJson::ReadEnumValue(reader, JsonEnumMembersOf<E>, EnumTypeName<E>()));
    }
    static void Write(JsonWriter& writer, E value) {
        ProjectJson::WriteEnumValue(writer, static_cast<int32_t>(value), JsonEnumMembersOf<E>);
    }
};

// Records: Read with the reader on the value's first token (an object; the JSON null and every other
// kind are refused), leaving it on the object's end.
#define ORMOLITE_STORED_RECORD(T)                     \
    template <>                                       \
    struct JsonMapping<T> {                           \
        static T Read(JsonReader& reader);            \
        static void Write(JsonWriter& writer, const T& value); \
    };

ORMOLITE_STORED_RECORD(Point)
ORMOLITE_STORED_RECORD(Size)
ORMOLITE_STORED_RECORD(LayerTransform)
ORMOLITE_STORED_RECORD(LayerShapeStyle)
ORMOLITE_STORED_RECORD(TextWarp)
ORMOLITE_STORED_RECORD(TextRun)
ORMOLITE_STORED_RECORD(LayerText)
ORMOLITE_STORED_RECORD(RangeAdjustment)
ORMOLITE_STORED_RECORD(HueBand)
ORMOLITE_STORED_RECORD(HueSaturationSettings)
ORMOLITE_STORED_RECORD(LevelRange)
ORMOLITE_STORED_RECORD(LevelsSettings)
ORMOLITE_STORED_RECORD(CurvesSettings)
ORMOLITE_STORED_RECORD(ExposureSettings)
ORMOLITE_STORED_RECORD(AdjustmentColor)
ORMOLITE_STORED_RECORD(GradientMapSettings)
ORMOLITE_STORED_RECORD(GrainSettings)
ORMOLITE_STORED_RECORD(LayerAdjustment)
ORMOLITE_STORED_RECORD(ShadowEffect)
ORMOLITE_STORED_RECORD(GlowEffect)
ORMOLITE_STORED_RECORD(StrokeEffect)
ORMOLITE_STORED_RECORD(LayerEffects)

#undef ORMOLITE_STORED_RECORD

}  // namespace ormolite
