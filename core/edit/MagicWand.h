#pragma once
// The magic wand: the pixels of one buffer whose colour is close to the colour at a point, as a
// selection; and the conversion of any one-byte map into a selection outline, which is also how a
// selection is made from a layer's pixels, a grown selection or a mask's dark areas.
//
// The wand knows nothing of layers or documents: its callers choose the buffer and the coordinate space.
// Nothing here raises for bad input: a point off the buffer or not finite, an empty match, a malformed
// map and memory the kernels could not get all come back as outcomes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

ORMOLITE_ENUM(WandOutcome, int32_t, Selected = 0, NothingMatched = 1, TooDetailed = 2, OutOfMemory = 3)

// What the Magic Wand tool and the automation wand read. Values outside the ranges are held when used.
struct WandSettings {
    int32_t Tolerance = 32;        // largest difference in each channel, 0..255
    bool Contiguous = true;        // only pixels connected to the clicked one
    int32_t SampleRadius = 0;      // the reference is the mean of the (2r + 1)^2 square; below 0 counts as 0
    bool SampleAllLayers = false;  // read by the callers: sample the merged image instead of the layer

    WandSettings WithTolerance(int32_t v) const { auto c = *this; c.Tolerance = v; return c; }
    WandSettings WithContiguous(bool v) const { auto c = *this; c.Contiguous = v; return c; }
    WandSettings WithSampleRadius(int32_t v) const { auto c = *this; c.SampleRadius = v; return c; }
    WandSettings WithSampleAllLayers(bool v) const { auto c = *this; c.SampleAllLayers = v; return c; }

    static constexpr std::string_view TypeName = "WandSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Tolerance", &WandSettings::Tolerance),
                          RecordMember("Contiguous", &WandSettings::Contiguous),
                          RecordMember("SampleRadius", &WandSettings::SampleRadius),
                          RecordMember("SampleAllLayers", &WandSettings::SampleAllLayers)};
    }
    friend bool operator==(const WandSettings& a, const WandSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

namespace MagicWand {

using Result = std::pair<std::optional<DocumentSelection>, WandOutcome>;

// The pixels matching the colour at `point` (buffer pixels; the pixel is floor(point)) as a selection in
// the buffer's pixel coordinates (see Outline). Reads the buffer (making a deferred one whole) and never
// changes it or its reference count.
Result Select(const PixelBufferPtr& pixels, const Point& point, const WandSettings& settings);

// Traces the width x height map (a byte that is not 0 is inside) into closed loops along pixel edges;
// every point is an integer pixel corner in map coordinates ((x, y) is the top-left corner of map pixel
// (x, y)); outer boundaries run clockwise and holes anticlockwise, so holes stay out under the non-zero
// rule. Loops of fewer than 3 points are dropped. Result: a selection without anti-aliasing holding one
// Add shape with every remaining loop in the tracer's order; otherwise none and NothingMatched (a size
// that is not positive, a map that does not hold exactly width x height bytes, nothing inside or no
// loop left), TooDetailed (more than 8,000,000 boundary edges) or OutOfMemory.
Result Outline(std::span<const uint8_t> map, int32_t width, int32_t height);

}  // namespace MagicWand

}  // namespace ormolite
