#pragma once
// Smudge and push strokes of the blur tool: drag pixels along the pointer over a full copy of the layer,
// edited in place because every step reads what the previous steps wrote. Smudge picks up the colours under
// the brush where the stroke starts and smears them, taking up new colour as it goes; push (liquify) moves
// the pixels under the brush by the pointer's motion.
//
// Rounding: centres are rounded half to even; new pixel values are computed in single precision, rounded
// half to even and clamped to 0..255. A stroke runs on one thread; its float arrays are reused between
// steps, so a stroke allocates only when the brush or the push distance grows.
//
// Held values: a NaN diameter acts as 2 and one above MaxDiameter as MaxDiameter; a NaN hardness as 0 and a
// NaN opacity as the least strength; points whose X or Y is not finite are ignored, and coordinates are held
// to +-FarAway. A move that would take more than about a million steps is cut to the steps that can reach
// the image.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

ORMOLITE_ENUM(BlurToolMode, int32_t, Blur = 0, Smudge = 1, Liquify = 2)

class WarpStroke {
public:
    static constexpr double MaxDiameter = 4096;
    static constexpr double FarAway = 1e9;

    // Retains source as Before and copies it into Result. Blur is an argument error "Blur is a brush
    // stroke, not a warp" naming "mode".
    WarpStroke(const PixelBufferPtr& source, BlurToolMode mode, const BrushSettings& settings);
    ~WarpStroke();
    WarpStroke(const WarpStroke&) = delete;
    WarpStroke& operator=(const WarpStroke&) = delete;

    // The first point only becomes the last point (and is picked up when smudging); later points smudge or
    // push along the segment from the last point in steps of at most one spacing; moves shorter than one
    // spacing are ignored, so short moves add up.
    void Append(const Point& point);
    // A full copy of Result mixed back with Before by the selection's coverage. The stroke goes on.
    PixelBufferRef Commit(const std::optional<DocumentSelection>& selection) const;
    // Releases Result and Before. Later calls do nothing.
    void Dispose() noexcept;

    const PixelBufferPtr& Before() const noexcept { return before_.Get(); }
    const PixelBufferPtr& Result() const noexcept { return result_.Get(); }
    PixelRect Touched() const noexcept { return touched_; }
    // ceil(Diameter / 2).
    int32_t Radius() const noexcept { return radius_; }
    double Diameter() const noexcept { return diameter_; }
    double Hardness() const noexcept { return hardness_; }
    double Strength() const noexcept { return strength_; }
    // The brush weight at distance d from the centre in units of Diameter / 2: 1 within Hardness, 0 from 1
    // on, the smoothstep x^2 (3 - 2x) of x = (1 - d) / (1 - Hardness) between.
    float Weight(float d) const noexcept;

private:
    void PickUp(const Point& p);
    void Smudge(const Point& p);
    void Push(const Point& from, const Point& to);
    void Touch(int64_t x, int64_t y, int64_t r);

    PixelBufferRef before_, result_;
    BlurToolMode mode_;
    double diameter_ = 2, hardness_ = 0, strength_ = 0.01;
    int32_t radius_ = 1;
    std::vector<float> carried_, scratch_;
    std::optional<Point> last_;
    PixelRect touched_;
};

}  // namespace ormolite
