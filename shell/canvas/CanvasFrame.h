#pragma once
// CanvasFrame: the frames of a canvas view: the background and checkerboard, the document with the live
// edit, the overlays, and the clone stamp's preview under the brush. It owns the window surface and the
// preview's caches, and reads every part that shows something (FrameParts), changing none of them.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerTransform.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasCrop.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFilters.h"
#include "shell/canvas/CanvasFloating.h"
#include "shell/canvas/CanvasGradient.h"
#include "shell/canvas/CanvasInput.h"
#include "shell/canvas/CanvasLiquify.h"
#include "shell/canvas/CanvasMesh.h"
#include "shell/canvas/CanvasOverlays.h"
#include "shell/canvas/CanvasStrokes.h"
#include "shell/canvas/CanvasText.h"
#include "shell/canvas/CanvasTransform.h"

namespace ormolite::shell {

// What a frame shows besides the document: the gestures and the interactions that draw.
struct FrameParts {
    const CanvasInput& Input;
    CanvasFilters& Filters;
    const CanvasText& Text;
    const CanvasFloating& Floating;
    CanvasMesh& Mesh;
    CanvasLiquify& Liquify;
    CanvasTransform& Transform;
    const CanvasGradient& Gradient;
    const CanvasStrokes& Strokes;
    const CanvasCrop& Crop;
};

class CanvasFrame {
    // The clone stamp's preview under the brush. The source is sampled in the painted
    // layer's pixels; its 256 x 256 tiles are materialised once and kept until the document object, the
    // layer or the sample-all setting changes, so a hovering brush copies and uploads nothing new while
    // it stays over tiles already made.
    struct CloneSourceView {
        Guid LayerId;
        LayerTransform Transform;      // the layer's placement (the canvas for a layer without pixels)
        int32_t PixelWidth = 0, PixelHeight = 0;
        Point Pointer, Source;         // layer pixels
    };
    struct ClonePreviewCache {
        CanvasDocumentPtr Document;
        Guid LayerId;
        bool SampleAll = false;
        PixelSourcePtr Source;
        std::map<std::pair<int32_t, int32_t>, PixelBufferRef> Tiles;  // (column, row)
    };

public:
    CanvasFrame(CanvasEdits& edits, const FrameParts& parts) noexcept
        : edits_(edits), context_(edits.Context()), parts_(parts) {}
    CanvasFrame(const CanvasFrame&) = delete;
    CanvasFrame& operator=(const CanvasFrame&) = delete;

    // Draws one frame of the canvas area: the background and the checkerboard through `painter`, the
    // document with the live edit onto `target` or, without one, the backend's window surface (made on
    // first use after each Resize), then the overlays through `painter`. Clears NeedsRedraw, also when
    // drawing fails. A target of the surface size stands for the window where there is none (tests, the
    // software backend).
    void Render(IOverlayPainter& painter, IRenderSurface* target = nullptr);
    // The background and checkerboard, and the overlays of the current state, as Render paints them.
    OverlayList FrameBackground() const;
    OverlayList FrameOverlays() const;
    // Forgets the window surface (the window's back buffer went away: a resize or a new device).
    void DropWindowSurface() noexcept;
    // The window's client area changed: the canvas rectangle in window pixels, the surface size and the
    // device pixels per view point. Sizes below 1 count as 1, a scale below 1 as 1; a viewport that
    // follows fitting is refitted.
    void Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale);
    void Resize(int32_t width, int32_t height, double scale);
    // Whichever interaction's live edit comes first, for a surface of width x height pixels.
    std::optional<LiveEdit> Live(int32_t width, int32_t height);

    std::optional<CloneSourceView> CloneSourceUnderPointer() const;
    void DrawClonePreview(IRenderSurface& target, const CloneSourceView& view);
    const IPixelSource* ClonePreviewSource(const CloneSourceView& view);
    void ReleaseClonePreview() noexcept;

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    FrameParts parts_;
    std::optional<ClonePreviewCache> clonePreview_;
    PixelBufferRef cloneDisc_;  // the brush circle's coverage, kept while its side stays the same
    // The surface over the window's back buffer, made on the first frame after a resize.
    std::unique_ptr<IRenderSurface> windowSurface_;
};

}  // namespace ormolite::shell
