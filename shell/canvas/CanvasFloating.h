#pragma once
// CanvasFloating: the floating pixels of a canvas view, lifted off their layer and held above it until
// they are merged back or put back. It owns the session and every buffer the session makes; the view
// forwards to it.
#include <optional>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "shell/canvas/CanvasEditState.h"

namespace ormolite::shell {

class CanvasView;

class CanvasFloating {
public:
    explicit CanvasFloating(CanvasView& view) noexcept : view_(view) {}
    CanvasFloating(const CanvasFloating&) = delete;
    CanvasFloating& operator=(const CanvasFloating&) = delete;

    bool IsFloating() const;
    bool CanTransformSelection() const;
    // The Move tool's Transform command: lifts the selection when it can, else chooses the Move tool.
    void Transform();
    // Lifts the selected pixels of the active layer onto a floating layer just above it; the step stays
    // open until the floating pixels are committed or cancelled.
    void LiftSelection();
    void CommitFloating();
    void CancelFloating();

private:
    friend class CanvasView;
    friend class CanvasTransform;
    friend class CanvasMesh;
    friend class CanvasLiquify;
    CanvasView& view_;
    void CancelFloating(const Floating& floating);
    void ReleaseFloating();
    // FloatingBuffers holds one reference of every buffer the floating session made (cleared source
    // pixels, lifted pixels, distorted or warped images); the session's end releases those the final
    // document does not hold.
    std::optional<Floating> floatingPixels_;
    std::vector<PixelBufferPtr> floatingBuffers_;
};

}  // namespace ormolite::shell
