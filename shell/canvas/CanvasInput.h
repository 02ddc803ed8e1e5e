#pragma once
// CanvasInput: the pointer, wheel and keys of a canvas view: each press, move, release and key goes to the
// interaction or the tool it belongs to; navigation (pan, zoom, the eyedropper), typed opacity digits, the
// brush adjustment and auto-scroll are its own. It owns the navigation gestures and dispatches to the parts
// it is given (InputParts).
#include <cstdint>
#include <utility>

#include "core/base/Geometry.h"
#include "core/model/CanvasDocument.h"
#include "core/model/TextKey.h"
#include "shell/canvas/CanvasCrop.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFilters.h"
#include "shell/canvas/CanvasFloating.h"
#include "shell/canvas/CanvasGestures.h"
#include "shell/canvas/CanvasGradient.h"
#include "shell/canvas/CanvasLiquify.h"
#include "shell/canvas/CanvasMesh.h"
#include "shell/canvas/CanvasSelectionDrags.h"
#include "shell/canvas/CanvasSettings.h"
#include "shell/canvas/CanvasStrokes.h"
#include "shell/canvas/CanvasText.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/canvas/CanvasTransform.h"
#include "shell/canvas/CanvasWork.h"

namespace ormolite::shell {

// The parts the input dispatches to.
struct InputParts {
    CanvasSettings& Settings;
    CanvasFilters& Filters;
    CanvasText& Text;
    CanvasFloating& Floating;
    CanvasMesh& Mesh;
    CanvasLiquify& Liquify;
    CanvasTransform& Transform;
    CanvasSelectionDrags& SelectionDrags;
    CanvasGradient& Gradient;
    CanvasStrokes& Strokes;
    CanvasCrop& Crop;
    CanvasWork& Work;
};

class CanvasInput {
public:
    CanvasInput(CanvasEdits& edits, const InputParts& parts) noexcept
        : edits_(edits), context_(edits.Context()), parts_(parts), step_(edits),
          gestures_{navigation_, parts.Strokes.Gesture(), parts.SelectionDrags.Drafts()} {}
    CanvasInput(const CanvasInput&) = delete;
    CanvasInput& operator=(const CanvasInput&) = delete;

    // The frame draws something at the pointer while no button is held (the brush outline, the clone
    // source's preview and crosshair), so a plain move must redraw.
    bool DrawsAtPointer() const;
    // Points are view points (CanvasView::ToView); keys are Windows virtual-key codes.
    void PointerDown(Point view, bool pan, bool doubleClick);
    void PointerMoved(Point view, bool shift, bool alt, bool ctrl);
    void PointerUp();
    void Wheel(Point view, double notches, bool shift, bool ctrl);
    bool DraftKey(int32_t key);
    bool Key(int32_t key, bool ctrl, bool shift, bool alt);
    void BeginZoomClick(Point view, bool zoomOut);
    bool BeginBrushAdjust(Point view);
    void DragBrushAdjust(Point view, bool shift);
    void EndBrushAdjust();
    void CancelBrushAdjust();
    bool WantsAutoScroll() const;
    bool AutoScrollTick(bool shift, bool alt, bool ctrl);
    void SetZoomPercent(double percent);
    // Hand, zoom and eyedropper: the press is taken when the tool (or Alt with a picking tool) navigates.
    bool BeginNavigation(Point view, Point document, bool alt);
    bool DragNavigation(Point view, Point document);
    bool EndNavigation();
    // Picks the flattened colour under the document point into the foreground (or background).
    void Sample(Point document, Point view);
    // The topmost visible pixel layer whose box contains the document point; none.
    ImageLayerPtr Topmost(Point document) const;
    bool UsesOpacityKeys() const noexcept;
    bool PicksWithAlt() const noexcept;
    // A typed digit at `milliseconds`: two digits within 600 ms make one percentage.
    void TypeOpacityDigit(int32_t digit, int64_t milliseconds);
    void SetChosenOpacity(double opacity);
    static double SteppedDiameter(double diameter, bool up);
    static double SteppedHardness(double hardness, bool up);
    void CycleBlendMode(int32_t step);
    // How far a tick of auto-scroll moves the picture for a pointer at the view point.
    Point AutoScrollDelta(Point view) const;
    bool AutoScrolls() const;
    // Moves the chosen layers (or the transformed mask) by the arrow key's offset, as one step.
    void Nudge(int32_t key, double step);
    // Ends every pointer gesture and forgets the points that belong to the document left behind.
    void EndInputGestures();
    // Pointer input: navigation, selection and shape drafts (CanvasInput.cpp, CanvasSelectionDrags.cpp).
    void MoveToolPress(Point view, Point document);

    // Every pointer gesture: the navigation gestures are the input's, the stroke and the drafts the parts'.
    const CanvasGestures& Gestures() const noexcept { return gestures_; }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InputParts parts_;
    InteractionStep step_;
    NavigationGesture navigation_;
    CanvasGestures gestures_;
};

}  // namespace ormolite::shell
