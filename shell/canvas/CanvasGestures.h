#pragma once
// The state of the canvas view's pointer gestures: navigation (pan, zoom press, eyedropper), typed
// opacity digits, the right-drag brush adjustment, brush and warp strokes, and the drafts of the
// selection and shape tools. Each gesture clears its fields when it ends; at most one pointer gesture is
// active at a time, because a press starts exactly one of them.
//
// Ownership: the view owns BlankBase, MaskBase, MaskShown and the warp stroke's buffers and releases each
// exactly once when its stroke ends or is cancelled. MaskShown is lent to the document shown while a mask
// stroke runs (that document is never recorded), so its single reference is the view's.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/BrushStroke.h"
#include "core/edit/WarpStroke.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerTransform.h"

namespace ormolite::shell {

// Two points of a drag: where it started and where the pointer is now.
struct DragPoints {
    Point Start;
    Point Current;
};

// Hand, zoom and eyedropper presses, opacity digits and the brush adjustment.
struct NavigationGesture {
    bool Panning = false;
    Point PanAnchor{};
    // The last press or move; auto-scroll and the liquify tick replay it.
    Point LastPointer{};
    bool Sampling = false;
    bool SampleToBackground = false;
    Rgba ColorBeforeSample{};
    std::optional<Point> SampleRingAt;
    std::optional<Point> ZoomDragStart;
    double ZoomDragStartZoom = 1;
    bool ZoomDragMoved = false;
    bool ZoomOut = false;
    // The first of two typed opacity digits: when it was typed (ms) and the digit.
    std::optional<std::pair<int64_t, int32_t>> FirstDigit;
    std::optional<Point> BrushAdjustStart;
    BrushSettings BrushAdjustSettings{};
};

// A brush or warp stroke in progress, and what outlives it (the previous stroke's end, the clone source).
struct StrokeGesture {
    std::unique_ptr<BrushStroke> Active;
    std::unique_ptr<WarpStroke> Warp;
    LayerTransform Transform{};  // the painted layer's (or mask's) placement
    int32_t Width = 0;           // pixel size of what is painted
    int32_t Height = 0;
    Guid LayerId{};
    PixelBufferRef BlankBase;  // shown under a stroke on a layer without pixels
    std::optional<Point> Start;
    std::optional<Point> Last;
    std::optional<Point> PreviousEnd;
    std::optional<Guid> PreviousLayer;
    bool PreviousOnMask = false;
    std::optional<Point> CloneSourcePoint;  // layer pixels
    std::optional<Point> CloneOffset;       // source minus destination of the first aligned stroke
    bool MaskActive = false;
    ImageLayerPtr MaskLayer;      // the layer as it was before the mask stroke
    PixelBufferRef MaskBase;      // the coverage the stroke reads
    PixelBufferPtr MaskShown;     // the coverage shown in the document, updated in place
};

// Drafts of the selection and shape tools.
struct SelectionGesture {
    std::optional<std::vector<Point>> PolygonCorners;
    std::optional<DragPoints> MarqueeDrag;
    std::optional<std::vector<Point>> LassoPoints;
    bool MarqueeAdd = false;
    bool MarqueeSubtract = false;
    bool SquareAllowed = false;
    std::optional<Point> OutlineDrag;
    std::shared_ptr<const DocumentSelection> OutlineDragStart;
    std::optional<DragPoints> PixelMove;
    bool PixelMoveDuplicates = false;
    // A shape drag (first and second corner), and the gradient drag.
    std::optional<DragPoints> TwoPointDrag;
    Point ShapeAnchor{};
};

// Each gesture is the own state of the part that runs it (CanvasInput, CanvasStrokes,
// CanvasSelectionDrags); the gestures name them so that the input and the frame read every gesture in one
// place.
struct CanvasGestures {
    NavigationGesture& Navigation;
    StrokeGesture& Stroke;
    SelectionGesture& Selection;
};

}  // namespace ormolite::shell
