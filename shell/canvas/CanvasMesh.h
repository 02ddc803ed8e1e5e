#pragma once
// CanvasMesh: the mesh warp of a canvas view: a grid of control points over one layer, dragged by its
// points or anywhere inside, previewed live and applied as one step. It owns the open mesh, its drag and
// its preview; the view forwards to it.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/edit/WarpMesh.h"
#include "core/model/LayerText.h"
#include "core/render/RenderBackend.h"

namespace ormolite::shell {

class CanvasView;

class CanvasMesh {
public:
    explicit CanvasMesh(CanvasView& view) noexcept : view_(view) {}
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

private:
    struct MeshDragState {
        WarpMesh StartMesh;
        bool IsPoint = false;
        int32_t PointIndex = 0;
        bool HasSpot = false;
        double U = 0, V = 0;
        Point Press;
    };
    friend class CanvasView;
    friend class CanvasLiquify;
    CanvasView& view_;
    std::optional<WarpMesh> meshWarp_;  // the open mesh's control points
    std::optional<WarpMesh> meshStart_;
    Guid meshLayerId_{};
    std::optional<MeshDragState> meshDrag_;
    std::unique_ptr<WarpPreview> meshPreview_;
    Guid meshPreviewLayer_{};
};

}  // namespace ormolite::shell
