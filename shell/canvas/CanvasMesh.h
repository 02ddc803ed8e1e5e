#pragma once
// CanvasMesh: the mesh warp of a canvas view: a grid of control points over one layer, dragged by its
// points or anywhere inside, previewed live and applied as one step. It owns the open mesh, its drag and
// its preview. An open mesh is an interaction that holds the gate, its step open until it is applied or
// cancelled; floating pixels may be warped inside their own session.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/WarpMesh.h"
#include "core/model/LayerText.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFloating.h"

namespace ormolite::shell {

class CanvasMesh final : public CanvasInteraction {
public:
    CanvasMesh(CanvasEdits& edits, CanvasFloating& floating) noexcept
        : CanvasInteraction(edits, InteractionKind::MeshWarp), edits_(edits), context_(edits.Context()),
          floating_(floating), step_(edits) {}
    CanvasMesh(const CanvasMesh&) = delete;
    CanvasMesh& operator=(const CanvasMesh&) = delete;

    bool MeshWarping() const;
    void BeginMeshWarp();
    void SetMeshStyle(const TextWarp& style);
    void CommitMeshWarp();
    void CancelMeshWarp();
    bool MeshPointerDown(Point view, Point document);
    bool MeshPointerMoved(Point document);
    bool MeshPointerUp();
    std::optional<LiveEdit> MeshWarped(int32_t width, int32_t height);
    bool MeshKey(int32_t key);
    // The open mesh's control points (document points, row by row); none when closed.
    const std::optional<WarpMesh>& Mesh() const noexcept { return meshWarp_; }
    // Lets the preview go (disposal of the view).
    void DisposePreview() noexcept;

    // The interaction. A change of tool applies the mesh.
    bool HoldsDocument() const override { return MeshWarping(); }
    void Commit() override { CommitMeshWarp(); }
    void Cancel() override { CancelMeshWarp(); }
    void ToolChanging(CanvasTool next) override {
        if (next != context_.Tool()) CommitMeshWarp();
    }

private:
    struct MeshDragState {
        WarpMesh StartMesh;
        bool IsPoint = false;
        int32_t PointIndex = 0;
        bool HasSpot = false;
        double U = 0, V = 0;
        Point Press;
    };
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasFloating& floating_;
    InteractionStep step_;
    std::optional<WarpMesh> meshWarp_;  // the open mesh's control points
    std::optional<WarpMesh> meshStart_;
    Guid meshLayerId_{};
    std::optional<MeshDragState> meshDrag_;
    std::unique_ptr<WarpPreview> meshPreview_;
    Guid meshPreviewLayer_{};
};

}  // namespace ormolite::shell
