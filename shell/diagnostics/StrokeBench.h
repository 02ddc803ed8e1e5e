#pragma once
// StrokeBench: what appending a brush-stroke point costs on a 1024 x 1024 layer and on a large one.
// Dabs land on 256 x 256 tiles, so the large layer may cost at most four times the small one per point
// (and never less than 0.5 ms is asked of it); a stroke whose cost follows the layer's size misses it.
// It also times a live frame that shows the unfinished stroke at 100 % on the device's GPU backend, and
// counts the tiles that stroke touched. Only the append budget is judged.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/edit/BrushSettings.h"

namespace ormolite::shell {

class ISelfTestDevice;

class StrokeBench {
public:
    struct Result {
        double SmallAppendMs = 0;      // mean per appended point on the 1024 x 1024 layer
        double LargeAppendMs = 0;      // mean per appended point on the side x side layer
        double LiveFrameMs = 0;        // mean per live frame
        int32_t TilesTouched = 0;      // the live stroke's patches
        int64_t LargeLayerPixels = 0;  // side x side

        // Strict in the large layer's favour: exactly the allowance passes; a NaN fails.
        bool WithinBudget() const { return LargeAppendMs <= std::max(0.5, 4 * SmallAppendMs); }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("SmallAppendMs", &Result::SmallAppendMs),
                              RecordMember("LargeAppendMs", &Result::LargeAppendMs),
                              RecordMember("LiveFrameMs", &Result::LiveFrameMs),
                              RecordMember("TilesTouched", &Result::TilesTouched),
                              RecordMember("LargeLayerPixels", &Result::LargeLayerPixels)};
        }
        friend bool operator==(const Result& a, const Result& b) { return MembersEqual(a, b); }
        // The five fields, then WithinBudget.
        std::string ToString() const;
    };

    struct LiveResult {
        double Ms = 0;
        int32_t Tiles = 0;
    };

    // The small layer, a transparent square layer of `side`, and a live frame of it in a view of
    // `viewWidth` x `viewHeight`.
    static Result Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight);
    // Mean milliseconds per point of a 90-point horizontal stroke, 3 pixels a step, along the middle row
    // from a quarter of the way in; the first point is laid before the stopwatch starts.
    static double Time(const PixelBufferPtr& target, int32_t side, const BrushSettings& brush);
    // The 91-point stroke drawn live over the layer at 100 % about the view's centre: three warm-up
    // frames, then eight frames and one read-back.
    static LiveResult LiveFrame(ISelfTestDevice& device, const PixelBufferPtr& large, int32_t side, int32_t viewWidth,
                                int32_t viewHeight, const BrushSettings& brush);
    // Diameter 40, hardness 0.8, colour (20, 30, 40, 255), the rest the defaults.
    static BrushSettings Brush();

    // The self-test's failure text for a result over budget; none within it.
    static std::optional<std::string> Failure(const Result& result);
};

}  // namespace ormolite::shell
