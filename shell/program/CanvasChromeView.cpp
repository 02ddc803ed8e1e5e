#include "shell/program/CanvasChromeView.h"

#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

std::optional<DocumentFacts> CanvasChromeView::Document() const {
    const CanvasDocumentPtr& document = view_.Document();
    if (!document) return std::nullopt;
    return DocumentFacts{document->Width, document->Height, document->Resolution,
                         view_.Projection(*document).Scale, view_.Title()};
}

void CanvasChromeView::SetZoomPercent(double percent) { view_.SetZoomPercent(percent); }
std::optional<Point> CanvasChromeView::DocumentAt(const Point& windowPoint) const {
    return view_.DocumentAt(windowPoint);
}
bool CanvasChromeView::IsFiltering() const { return view_.IsFiltering(); }
Rgba CanvasChromeView::ForegroundColor() const { return view_.ForegroundColor(); }
Rgba CanvasChromeView::BackgroundColor() const { return view_.Settings().BackgroundColor; }
void CanvasChromeView::ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) {
    view_.ResizeCanvas(width, height, anchor, fill);
}
void CanvasChromeView::ResizeImage(int32_t width, int32_t height, double resolution) {
    view_.ResizeImage(width, height, resolution);
}
void CanvasChromeView::SetResolution(double resolution) { view_.SetResolution(resolution); }

}  // namespace ormolite::shell
