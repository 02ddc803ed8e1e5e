#pragma once
// Draws the canvas frame's primitive lists with Direct2D on the graphics device's context, into the
// window's back buffer. The checkerboard is one 16 x 16 bitmap brush made on first use and kept until the
// painter goes (or the device is made anew); every other colour goes through one solid brush whose colour
// is set per primitive. UI thread only, like the device.
#include "shell/canvas/CanvasOverlays.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

class Direct2DOverlayPainter final : public IOverlayPainter {
public:
    // The device must outlive the painter.
    explicit Direct2DOverlayPainter(GraphicsDevice& device) : device_(&device) {}

    // One BeginDraw/EndDraw on the back buffer; the failure of EndDraw is raised with its code.
    void Paint(const OverlayList& list) override;
    // Forgets the cached brushes (the device context they belong to went away).
    void Reset() noexcept;

private:
    ID2D1BitmapBrush* Checker(ID2D1DeviceContext* context);

    GraphicsDevice* device_;
    ComPtr<ID2D1Bitmap1> checkerBitmap_;
    ComPtr<ID2D1BitmapBrush> checkerBrush_;
    ComPtr<ID2D1SolidColorBrush> solid_;
};

}  // namespace ormolite::shell
