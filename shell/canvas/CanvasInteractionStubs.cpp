// Placeholders for the canvas interactions that are still being written: each answers "nothing happens"
// (false, none, no change) so the window, the commands and the panels can be built against the final
// operations. Each definition moves to the file of its interaction when that interaction is built; this
// file goes away when it is empty.
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {


// ---- Text editing, mesh warp, liquify, filter and adjustment previews ----
bool CanvasView::IsFiltering() const { return held_.Filtering; }
bool CanvasView::CanFilter() const { return false; }
bool CanvasView::CanAddAdjustmentLayer() const { return false; }
void CanvasView::StartFilter(FilterCommand, bool) {}
void CanvasView::EditAdjustmentLayer(const Guid&) {}
bool CanvasView::FilterKey(int32_t, bool) { return false; }
std::optional<std::array<double, 3>> CanvasView::CompositeColour(Point) { return std::nullopt; }
bool CanvasView::MeshWarping() const { return held_.MeshWarp; }
void CanvasView::BeginMeshWarp() {}
void CanvasView::CommitMeshWarp() {}
void CanvasView::CancelMeshWarp() {}
bool CanvasView::MeshPointerDown(Point, Point) { return false; }
bool CanvasView::MeshPointerMoved(Point) { return false; }
bool CanvasView::MeshPointerUp() { return false; }
bool CanvasView::MeshKey(int32_t) { return false; }
bool CanvasView::Liquifying() const { return held_.Liquify != nullptr; }
bool CanvasView::CanLiquify() const { return false; }
void CanvasView::StartLiquify() {}
void CanvasView::FinishLiquify(bool) {}
bool CanvasView::LiquifyPointerDown(Point) { return false; }
bool CanvasView::LiquifyPointerMoved(Point) { return false; }
bool CanvasView::LiquifyPointerUp() { return false; }
bool CanvasView::LiquifyKey(int32_t) { return false; }
bool CanvasView::LiquifyHolding() const { return false; }
void CanvasView::LiquifyTick() {}
std::optional<Guid> CanvasView::TextLayerAt(Point) const { return std::nullopt; }
bool CanvasView::OpenTextAt(Point) { return false; }
void CanvasView::TextClick(Point) {}
bool CanvasView::CanRasterizeText() const { return false; }
void CanvasView::RasterizeText() {}

}  // namespace ormolite::shell
