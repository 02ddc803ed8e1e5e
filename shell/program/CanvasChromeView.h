#pragma once
// CanvasChromeView: the chrome's conversation with the window's canvas view. Every answer is read from
// the view when asked; every change goes straight to it.
#include <optional>
#include <string>

#include "shell/chrome/ChromeView.h"

namespace ormolite::shell {

class CanvasView;

class CanvasChromeView final : public IChromeView {
public:
    // The view is borrowed and must outlive this.
    explicit CanvasChromeView(CanvasView& view) : view_(view) {}

    std::optional<DocumentFacts> Document() const override;
    void SetZoomPercent(double percent) override;
    std::optional<Point> DocumentAt(const Point& windowPoint) const override;
    bool IsFiltering() const override;
    Rgba ForegroundColor() const override;
    Rgba BackgroundColor() const override;
    void ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) override;
    void ResizeImage(int32_t width, int32_t height, double resolution) override;
    void SetResolution(double resolution) override;
    void CancelWork() override;

private:
    // What a request's save of the shown tab to a PSD could not carry, while that is why it reads unsaved.
    std::optional<std::string> NotCarriedNotice() const;

    CanvasView& view_;
};

}  // namespace ormolite::shell
