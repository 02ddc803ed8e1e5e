#pragma once
// The chrome's painter on Windows: each IChromePainter call carried out on a Direct2D device context.
//
// The painter draws into whatever target the context has (the window's back buffer, or an offscreen
// bitmap in the checks), between the caller's BeginDraw and EndDraw: it opens no drawing of its own,
// so one frame of canvas and chrome is one BeginDraw/EndDraw. Window pixels are the context's units
// (the device keeps it at 96 DPI); doubles become floats here and nowhere earlier.
//
// One solid brush serves every primitive, its colour set per call; text is drawn as a layout of the
// DirectWriteTextMeasure the chrome measures with (natural measuring), clipped to its box.
// Pictures are uploaded as R8G8B8A8 premultiplied bitmaps through the backend's upload path. The
// painter is bound to one context and lives no longer than it; UI thread only.
//
// Clips are the context's aliased axis-aligned clip layers. Direct2D refuses to end a drawing with clip
// layers still pushed (and the frame is lost), so the painter counts what it pushed and EndFrame, which
// its destructor also runs, pops what a caller left: a panel that throws between its push and its pop
// leaves the context balanced for the caller's EndDraw. A pop without a push does nothing.
#include <memory>

#include <windows.h>
#include <d2d1_1.h>
#include <wrl/client.h>

#include "shell/chrome/ChromePainter.h"
#include "shell/platform/windows/DirectWriteTextMeasure.h"

// <windows.h> may have come after the painter interface in this file (see ChromePainter.h).
#ifdef DrawText
#undef DrawText
#endif

namespace ormolite::shell {

// A picture on the device, drawn by the painter that uploaded it.
class Direct2DChromeBitmap final : public IChromeBitmap {
public:
    explicit Direct2DChromeBitmap(Microsoft::WRL::ComPtr<ID2D1Bitmap1> bitmap);
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    ID2D1Bitmap1* Bitmap() const noexcept { return bitmap_.Get(); }

private:
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> bitmap_;
    int32_t width_, height_;
};

class Direct2DChromePainter final : public IChromePainter {
public:
    // Both must outlive the painter.
    Direct2DChromePainter(ID2D1DeviceContext* context, DirectWriteTextMeasure& text);
    // Pops the clips still pushed (see EndFrame).
    ~Direct2DChromePainter() override;
    Direct2DChromePainter(const Direct2DChromePainter&) = delete;
    Direct2DChromePainter& operator=(const Direct2DChromePainter&) = delete;

    // The pixel size of the context's current target; (0, 0) without one.
    Size TargetSize() const override;
    void FillRectangle(const Rect& area, const Colour& colour) override;
    void DrawRectangle(const Rect& area, const Colour& colour, float width) override;
    void DrawLine(const Point& from, const Point& to, const Colour& colour, float width) override;
    void FillEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour) override;
    void DrawEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour, float width) override;
    void DrawText(std::string_view text, const Rect& box, const Colour& colour, const TextFormat& format) override;
    void FillGradient(const Rect& area, const Point& from, const Point& to, std::span<const Colour> stops) override;
    // Raises an HResultException when the device refuses the picture (too large for it, for one), and
    // an argument error for an empty one.
    std::shared_ptr<IChromeBitmap> Upload(PixelBuffer& pixels) override;
    // Draws only bitmaps this kind of painter uploaded (an argument error for any other).
    void DrawBitmap(const IChromeBitmap& bitmap, const Rect& destination, float opacity) override;
    // The map applies first, then whatever transform the context already has; the context's transform
    // is the same afterwards. Any affine map is drawn, rotations and shears included.
    void DrawBitmapMapped(const IChromeBitmap& bitmap, const Affine& map, float opacity) override;
    // The clip goes through the context's transform, as every primitive does.
    void PushClip(const Rect& area) override;
    void PopClip() override;
    // Pops every clip still pushed; call before the context's EndDraw. Answers how many it popped (0
    // for a balanced frame).
    int32_t EndFrame() noexcept;
    // Clips pushed and not yet popped.
    int32_t ClipDepth() const noexcept { return clips_; }

private:
    ID2D1SolidColorBrush* Brush(const Colour& colour);

    ID2D1DeviceContext* context_;
    DirectWriteTextMeasure& text_;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush_;
    int32_t clips_ = 0;
};

}  // namespace ormolite::shell
