#pragma once
// The stored JSON form of the settings a layer record carries: transform and mask placement, shape
// style, text with its runs and warp, adjustment with every kind's settings, and effects; plus the
// enumerations they use, written by member name.
//
// Every mapping follows core/project/ProjectJson.h. In short: members are written in table order; plain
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

// Every one of them maps through its member table (JsonMapping of stored records and described
// enumerations in core/project/ProjectJson.h); the stored names are the third column of each table.
// This header gathers them so the manifest and its tests see every stored record.

}  // namespace ormolite
