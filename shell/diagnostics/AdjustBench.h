#pragma once
// AdjustBench: what adjustment layers and a live filter preview cost on the device's GPU backend when
// the document is far larger than the view. One layer of each adjustment kind stands over a huge pixel
// layer; view-sized frames of the plain and the adjusted document are timed, then frames whose Levels
// change every frame, then a Gaussian-blur preview opened and redrawn at fitted and at full zoom, then
// each kind alone on a view-sized buffer. The budget is on pixels: per frame the adjustments may process
// one view's worth of pixels per layer and the preview four views' worth, however large the document.
// (See CanvasBench.h for the timing rules the benchmarks share.)
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/EquatableList.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/edit/FilterPreview.h"
#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/render/RenderBackend.h"

namespace ormolite::shell {

class ISelfTestDevice;

class AdjustBench {
public:
    // One stacked adjustment and the milliseconds one application of it to a view-sized buffer takes.
    struct KindTime {
        AdjustmentKind Kind = AdjustmentKind::Hsv;
        double Ms = 0;

        static constexpr std::string_view TypeName = "KindTime";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Kind", &KindTime::Kind), RecordMember("Ms", &KindTime::Ms)};
        }
        friend bool operator==(const KindTime& a, const KindTime& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    struct Result {
        int64_t DocumentPixels = 0;          // side x side
        int64_t ViewPixels = 0;              // view width x view height
        int32_t Adjustments = 0;             // layers in the stack (6)
        int64_t PixelsAdjustedPerFrame = 0;  // by the stack, per frame of the adjusted document
        double PlainFrameMs = 0;
        double AdjustedFrameMs = 0;
        double SettingsChangeFrameMs = 0;    // the Levels settings changing every frame
        double PreviewOpenMs = 0;            // the blur preview made and its first frame shown
        double PreviewFittedMs = 0;
        int64_t PreviewFittedPixels = 0;     // filtered for the last fitted frame
        double PreviewFullSizeMs = 0;
        int64_t PreviewFullSizePixels = 0;   // filtered for the last 100 % frame
        EquatableList<KindTime> PerKindMs;   // in stack order; compared element by element

        // Compared as 64-bit integers, so no product of a large view overflows.
        bool WithinBudget() const {
            return PixelsAdjustedPerFrame <= int64_t(Adjustments) * ViewPixels &&
                   PreviewFittedPixels <= 4 * ViewPixels && PreviewFullSizePixels <= 4 * ViewPixels;
        }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("DocumentPixels", &Result::DocumentPixels),
                              RecordMember("ViewPixels", &Result::ViewPixels),
                              RecordMember("Adjustments", &Result::Adjustments),
                              RecordMember("PixelsAdjustedPerFrame", &Result::PixelsAdjustedPerFrame),
                              RecordMember("PlainFrameMs", &Result::PlainFrameMs),
                              RecordMember("AdjustedFrameMs", &Result::AdjustedFrameMs),
                              RecordMember("SettingsChangeFrameMs", &Result::SettingsChangeFrameMs),
                              RecordMember("PreviewOpenMs", &Result::PreviewOpenMs),
                              RecordMember("PreviewFittedMs", &Result::PreviewFittedMs),
                              RecordMember("PreviewFittedPixels", &Result::PreviewFittedPixels),
                              RecordMember("PreviewFullSizeMs", &Result::PreviewFullSizeMs),
                              RecordMember("PreviewFullSizePixels", &Result::PreviewFullSizePixels),
                              RecordMember("PerKindMs", &Result::PerKindMs)};
        }
        friend bool operator==(const Result& a, const Result& b) { return MembersEqual(a, b); }
        // The thirteen fields, then WithinBudget.
        std::string ToString() const;
    };

    // A document change per frame: the document for frame `index` (negative for warm-up frames).
    using Change = std::function<CanvasDocument(const CanvasDocument& document, int32_t index)>;
    struct PreviewTime {
        double Ms = 0;
        int64_t Pixels = 0;
    };

    static Result Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight);
    // The six adjustment layers bottom to top (Hsv, Levels, Curves, Exposure, GradientMap, Grain), each
    // covering the side x side document and named after its kind.
    static std::vector<ImageLayer> Stack(int32_t side);
    // Levels of the default channel whose first range has the black point and gamma; the rest identity.
    static LevelsSettings Levels(double black, double gamma);
    // Mean milliseconds per frame: two warm-up frames (change indices -1 and -2), then six timed frames
    // (0 to 5) and one read-back.
    static double Time(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                       IRenderBackend& backend, const Change& change);
    // One preview frame: the preview's live edit for the viewport's device projection, drawn over the
    // cleared surface.
    static void DrawPreview(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                            IRenderBackend& backend, FilterPreview& preview);
    // One warm-up frame, then six with the radius 20 to 25 and one read-back: the mean, and the pixels
    // filtered for the last frame.
    static PreviewTime TimePreview(const CanvasDocument& document, const CanvasViewport& viewport,
                                   IRenderSurface& surface, IRenderBackend& backend, FilterPreview& preview);
    // Mean milliseconds of six applications to fresh copies of the buffer, after one warm-up.
    static double TimeKind(const LayerAdjustment& adjustment, const PixelBufferPtr& buffer);

    // The self-test's failure text for a result over budget; none within it.
    static std::optional<std::string> Failure(const Result& result);
};

}  // namespace ormolite::shell
