#pragma once
// CanvasFloating: the floating pixels of a canvas view, lifted off their layer and held above it until
// they are merged back or put back. It owns the session and every buffer the session makes; the session
// is an interaction that holds the gate, its step open from the lift to the merge.
#include <optional>
#include <span>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "shell/canvas/CanvasEditState.h"
#include "shell/canvas/CanvasEdits.h"

namespace ormolite::shell {

class CanvasFloating final : public CanvasInteraction {
public:
    explicit CanvasFloating(CanvasEdits& edits) noexcept
        : CanvasInteraction(edits, InteractionKind::Floating), edits_(edits), context_(edits.Context()),
          step_(edits) {}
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
    const std::optional<Floating>& FloatingPixels() const noexcept { return floatingPixels_; }
    // Buffers made for the floating layer while the session is open (a distortion, a mesh warp); the
    // session's end releases those the final document does not hold. Nothing without a session.
    void AdoptBuffers(std::span<const PixelBufferPtr> made);

    // The interaction. A tool change merges the pixels.
    bool HoldsDocument() const override { return IsFloating(); }
    void Commit() override { CommitFloating(); }
    void Cancel() override { CancelFloating(); }
    void ToolChanging(CanvasTool) override { CommitFloating(); }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InteractionStep step_;
    void CancelFloating(const Floating& floating);
    void ReleaseFloating();
    // FloatingBuffers holds one reference of every buffer the floating session made (cleared source
    // pixels, lifted pixels, distorted or warped images); the session's end releases those the final
    // document does not hold.
    std::optional<Floating> floatingPixels_;
    std::vector<PixelBufferPtr> floatingBuffers_;
};

}  // namespace ormolite::shell
