#pragma once
// RenderCheck: the GPU renderer against the software renderer, the reference. Small synthetic documents
// exercise placement, resampling, blend modes, masks, folders, clipping groups, adjustment layers and
// live previews; each is rendered on both backends and the candidate's distance from the reference is
// measured channel by channel (PictureComparison::CompareChannels). With a folder, every compared pair
// is also written there as "<name>-software.png" and "<name>-direct2d.png".
//
// A device that lacks what blend modes and clips need on the GPU (Wine registers neither Direct2D's
// Blend nor its Alpha Mask effect) cannot draw some scenes at all. Given the capability probe's reason,
// a comparison whose candidate render fails is left unmeasured and named with that reason in
// `Unmeasured`, neither failed nor passed; without such a reason that failure raises out of Run, and
// every other failure (the reference's render, writing a picture) raises either way.
//
// Nothing made here outlives Run: scenes' buffers and renders are released after each comparison, so
// the self-test's leak count is not affected.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/render/PictureComparison.h"
#include "core/render/RenderBackend.h"

namespace ormolite::shell {

class RenderCheck {
public:
    using Difference = PictureComparison::ChannelDifference;

    struct Result {
        std::optional<Difference> Exact;      // Scene(false): blend modes, masks, folders, clipping
        std::optional<Difference> Placement;  // one layer scaled and turned
        std::optional<Difference> Resampled;  // Scene(true); reported, never judged
        std::optional<Difference> Adjusted;   // Scene(false) with adjustment layers
        std::optional<Difference> Previewed;  // the filter or the distort preview, whichever differs more
        std::string BackendName;
        std::string Unmeasured;  // "<names>: <reason>", empty when everything was measured

        friend bool operator==(const Result&, const Result&) = default;
        std::string ToString() const;
    };

    // A document and the buffers made for it; the document only borrows them.
    struct Scene {
        CanvasDocument Document;
        PixelBufferSet Buffers;
    };
    using LiveMaker = std::function<std::optional<LiveEdit>()>;

    // Compares `candidate` with a software backend of its own; disposes the candidate at the end.
    static Result Run(IRenderBackend& candidate, const std::string& missingEffects,
                      const std::optional<std::string>& folder);

    // The self-test's verdict, one failure text per difference beyond its tolerance: 8 levels and a mean
    // of 0.2 at 1:1 and for previews, 2 levels away from edges for placement, 16 and 0.5 with adjustment
    // layers; strict, so the tolerance itself passes (and so does a NaN mean). Resampling is not judged,
    // nor is what was not measured.
    static std::vector<std::string> Judge(const Result& result);

    // "max M, mean m.mm, flat max F, edge mean e.ee over P pixels".
    static std::string Printed(const Difference& difference);

    // Renders the document on both backends (the live maker called once for each), writes the pair when
    // a folder is given, and measures.
    static Difference Compare(const CanvasDocument& document, IRenderBackend& reference, IRenderBackend& candidate,
                              const std::optional<std::string>& folder, const std::string& name,
                              const LiveMaker& live);
    // The document as a new buffer of its size; with a live edit, drawn through a surface of the backend.
    static PixelBufferRef Render(const CanvasDocument& document, IRenderBackend& backend,
                                 const std::optional<LiveEdit>& live);

    static Scene MakeScene(bool resampled);
    static Scene PlacementOnly();
    static Scene Adjusted();
    // The filter preview (Gaussian blur of a masked ramp) and the distort preview (four corners) of one
    // document; the one whose largest difference is larger (the filter's on a tie).
    static Difference Previewed(IRenderBackend& reference, IRenderBackend& candidate,
                                const std::optional<std::string>& folder);

    // Premultiplied pixel makers, owned by the caller.
    static PixelBufferRef Solid(int32_t width, int32_t height, int red, int green, int blue, int alpha);
    static PixelBufferRef Checkerboard(int32_t width, int32_t height);
    static PixelBufferRef Blob(int32_t width, int32_t height, int tint);
    static PixelBufferRef Stripes(int32_t width, int32_t height);
    static PixelBufferRef Ramp(int32_t width, int32_t height);
    // Nearest sampling at (x, y) with the size; resampled: high-quality sampling, 0.7 of the size and
    // turned 11 degrees about the box's centre.
    static LayerTransform Place(double x, double y, double width, double height, bool resampled);
};

}  // namespace ormolite::shell
