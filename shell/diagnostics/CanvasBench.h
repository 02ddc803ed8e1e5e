#pragma once
// CanvasBench: what a frame of a very large document costs in a window-sized view, once fitted to the
// view and once at 100 %. The budget is on pixels, not on time: a fitted frame may read at most four
// times the view's pixels from the downsample pyramid, however large the document. Frame times are
// reported and never judged, so a slow machine does not fail and a fast one does not hide a frame whose
// work follows the document.
//
// Timing rules shared by the self-test's benchmarks (CanvasBench, StrokeBench, AdjustBench): set-up lies
// outside the stopwatch, warm-up frames fill the backend's caches and the pyramid first, and each timed
// span ends with a read-back of the surface, which waits for the device to finish every queued frame.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/render/RenderBackend.h"

namespace ormolite::shell {

class ISelfTestDevice;

class CanvasBench {
public:
    struct Result {
        int64_t DocumentPixels = 0;       // side x side
        int64_t ViewPixels = 0;           // view width x view height
        int64_t PixelsRead = 0;           // source pixels a fitted frame reads
        double FittedMs = 0;              // mean per fitted frame
        double FullSizeMs = 0;            // mean per frame at 100 %
        int64_t PeakWorkingSetBytes = 0;  // after both measurements; 0 when unknown

        bool WithinBudget() const { return PixelsRead <= 4 * ViewPixels; }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("DocumentPixels", &Result::DocumentPixels),
                              RecordMember("ViewPixels", &Result::ViewPixels),
                              RecordMember("PixelsRead", &Result::PixelsRead), RecordMember("FittedMs", &Result::FittedMs),
                              RecordMember("FullSizeMs", &Result::FullSizeMs),
                              RecordMember("PeakWorkingSetBytes", &Result::PeakWorkingSetBytes)};
        }
        friend bool operator==(const Result& a, const Result& b) { return MembersEqual(a, b); }
        // The six fields, then WithinBudget.
        std::string ToString() const;
    };

    // A square document of `side` drawn into a view of `viewWidth` x `viewHeight` on the device's GPU
    // backend (the software one on a device that has no GPU).
    static Result Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight);
    // Mean milliseconds per frame: three warm-up frames, then twelve frames, each one view pixel further
    // right than the one before so that no frame repeats the last, and one read-back.
    static double Time(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                       IRenderBackend& backend);
    // An opaque horizontal ramp: red x * 255 / max(1, width - 1), green its complement, blue 128, every
    // row alike. Owned by the caller.
    static PixelBufferRef Fill(int32_t width, int32_t height);

    // The self-test's failure text for a result over budget; none within it.
    static std::optional<std::string> Failure(const Result& result);
};

}  // namespace ormolite::shell
