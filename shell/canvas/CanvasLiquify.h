#pragma once
// CanvasLiquify: the liquify session of a canvas view: a displacement field over one layer, pushed by the
// brush's dabs, previewed live and applied as one step. It owns the field, the pointer's pending dabs and
// the preview. An open session is an interaction that holds the gate and keeps an undo of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/WarpStroke.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFilters.h"
#include "shell/canvas/CanvasMesh.h"

namespace ormolite::shell {

class CanvasLiquify final : public CanvasInteraction {
public:
    CanvasLiquify(CanvasEdits& edits, CanvasFilters& filters, CanvasMesh& mesh) noexcept
        : CanvasInteraction(edits, InteractionKind::Liquify), edits_(edits), context_(edits.Context()),
          filters_(filters), mesh_(mesh), step_(edits) {}
    CanvasLiquify(const CanvasLiquify&) = delete;
    CanvasLiquify& operator=(const CanvasLiquify&) = delete;

    bool Liquifying() const;
    void SetLiquifyBrush(LiquifyTool brush);
    void SetLiquifySize(double size);
    void SetLiquifyPressure(double pressure);
    bool CanLiquify() const;
    void StartLiquify();
    void FinishLiquify(bool apply);
    void ResetLiquify();
    // A view point in the liquified layer's pixels; none without that layer.
    std::optional<Point> LiquifyPoint(Point view) const;
    // Half the brush size held to 1..2000 layer pixels.
    double LiquifyRadius() const;
    bool LiquifyPointerDown(Point view);
    bool LiquifyPointerMoved(Point view);
    bool LiquifyPointerUp();
    // Lays the dabs of the pointer moves since the last call, evenly spaced at a quarter of the radius.
    void FlushLiquifyPointer();
    void Dab(LiquifyField& field, Point pixels, Point motion);
    bool LiquifyKey(int32_t key);
    bool LiquifyHolding() const;
    void LiquifyTick();
    std::optional<LiveEdit> Liquified(int32_t width, int32_t height);
    // The session keeps its own undo: its strokes undo one by one, the document history untouched.
    bool CanUndoStroke() const { return liquifyField_ && liquifyField_->CanUndo(); }
    void UndoStroke();

    void ClearLiquifyPointer();
    // The open session's field; none.
    const std::shared_ptr<LiquifyField>& Field() const noexcept { return liquifyField_; }
    // The layer the session liquifies.
    const Guid& LayerId() const noexcept { return liquifyLayerId_; }
    // Lets the preview go (disposal of the view).
    void DisposePreview() noexcept;

    // The interaction.
    bool HoldsDocument() const override { return Liquifying(); }
    void Commit() override { FinishLiquify(true); }
    void Cancel() override { FinishLiquify(false); }
    bool TakesUndo() const override { return Liquifying(); }
    std::optional<std::string> InnerUndoName() const override;
    void UndoInside() override { UndoStroke(); }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasFilters& filters_;
    CanvasMesh& mesh_;
    InteractionStep step_;
    std::shared_ptr<LiquifyField> liquifyField_;  // the open session's field
    Guid liquifyLayerId_{};
    bool liquifyPressed_ = false;
    Point liquifyLast_{};
    std::optional<Point> liquifyPending_;
    std::optional<Point> liquifyPointer_;  // the last pointer position given to liquify (view points)
    std::unique_ptr<LiquifyPreview> liquifyPreview_;
    Guid liquifyPreviewLayer_{};
};

}  // namespace ormolite::shell
