/*
 * Paints overlay primitive lists with Direct2D into the graphics device's back buffer. Paint first
 * makes the brushes it needs outside any draw: the checker brush, built once from a two-cell tile
 * uploaded as a bitmap, and one solid brush that is recoloured for each primitive. It then draws
 * every primitive inside a single BeginDraw and EndDraw, and keeps count of pushed clips so that
 * pops stay balanced. Reset drops the cached brushes and bitmap, so the next Paint builds them
 * again on the current context.
 */
#include "shell/platform/windows/OverlayPainter.h"

#include "shell/platform/windows/ImageCodecs.h"

namespace ormolite::shell {

namespace {

// The channels are passed to D2D1::ColorF unchanged, so they must already be in its 0-to-1 range.
D2D1_COLOR_F ToColour(const OverlayColour& c) { return D2D1::ColorF(c.R, c.G, c.B, c.A); }

D2D1_POINT_2F ToPoint(const Point& p) { return D2D1::Point2F(float(p.X), float(p.Y)); }

// Left, top, right and bottom, each sum formed in double precision, then stored as a float.
D2D1_RECT_F ToRect(const Rect& r) {
    // For example, X 10.5 with Width 3 gives left 10.5 and right 13.5.
    return D2D1::RectF(float(r.X), float(r.Y), float(r.X + r.Width), float(r.Y + r.Height));
}

}  // namespace

void Direct2DOverlayPainter::Reset() noexcept {
    checkerBrush_.Reset();
    checkerBitmap_.Reset();
    solid_.Reset();
}

ID2D1BitmapBrush* Direct2DOverlayPainter::Checker(ID2D1DeviceContext* context) {
    // Built only once; later calls return the cached brush until Reset.
    if (checkerBrush_) return checkerBrush_.Get();
    // The tile holds two cells on each side, so it repeats as a 2 x 2 checkerboard.
    constexpr int32_t side = 2 * OverlayColours::CheckerCell;
    PixelBufferRef tile = PixelBuffer::Allocate(side, side);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = tile->Row(y).data();
        for (int32_t x = 0; x < side; ++x) {
            // The parity of the cell column plus the cell row picks the shade: with 8-pixel cells,
            // pixel (9, 3) lies in cell (1, 0), which is odd, so it is dark.
            const Rgba c = ((x / OverlayColours::CheckerCell + y / OverlayColours::CheckerCell) % 2 == 0)
                               ? OverlayColours::CheckerLight
                               : OverlayColours::CheckerDark;
            // Four bytes per pixel in R, G, B, A order.
            row[x * 4] = c.R;
            row[x * 4 + 1] = c.G;
            row[x * 4 + 2] = c.B;
            row[x * 4 + 3] = c.A;
        }
    }
    checkerBitmap_ = ImageLoader::Upload(context, *tile);
    // Wrapping repeats the tile across any area, and nearest-neighbour sampling keeps the cell
    // edges sharp.
    const D2D1_BITMAP_BRUSH_PROPERTIES1 properties = D2D1::BitmapBrushProperties1(
        D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    ComPtr<ID2D1BitmapBrush1> brush;
    CheckHResult(context->CreateBitmapBrush(checkerBitmap_.Get(), &properties, nullptr, &brush),
                 "ID2D1DeviceContext::CreateBitmapBrush");
    checkerBrush_ = brush;
    return checkerBrush_.Get();
}

void Direct2DOverlayPainter::Paint(const OverlayList& list) {
    ID2D1DeviceContext* context = device_->Context();
    // With no context, no back buffer or nothing to draw, no draw is begun at all.
    if (!context || !device_->BackBuffer() || list.Items.empty()) return;
    ID2D1BitmapBrush* checker = nullptr;
    // The checker is made before BeginDraw, and only when some primitive needs it, so `checker` is
    // never null in the Checker case.
    for (const OverlayPrimitive& p : list.Items)
        if (p.Kind == OverlayKind::Checker) checker = Checker(context);
    if (!solid_)
        CheckHResult(context->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &solid_),
                     "ID2D1DeviceContext::CreateSolidColorBrush");
    context->SetTarget(device_->BackBuffer());
    context->BeginDraw();
    int clips = 0;
    for (const OverlayPrimitive& p : list.Items) {
        switch (p.Kind) {
            case OverlayKind::Fill:
                solid_->SetColor(ToColour(p.Colour));
                context->FillRectangle(ToRect(p.Area), solid_.Get());
                break;
            case OverlayKind::Checker:
                // Moves the pattern's origin to the anchor, so the checkerboard follows it rather
                // than the window's origin.
                checker->SetTransform(D2D1::Matrix3x2F::Translation(float(p.Anchor.X), float(p.Anchor.Y)));
                context->FillRectangle(ToRect(p.Area), checker);
                break;
            case OverlayKind::Polyline: {
                solid_->SetColor(ToColour(p.Colour));
                const float width = float(p.Width);
                // N points give N - 1 segments, plus one closing segment when Closed; fewer than
                // two points draw nothing.
                for (size_t i = 0; i + 1 < p.Points.size(); ++i)
                    context->DrawLine(ToPoint(p.Points[i]), ToPoint(p.Points[i + 1]), solid_.Get(), width);
                if (p.Closed && p.Points.size() >= 2)
                    context->DrawLine(ToPoint(p.Points.back()), ToPoint(p.Points.front()), solid_.Get(), width);
                break;
            }
            case OverlayKind::Square: {
                // A square of side 2 * Half centred on Centre: a centre of (10, 10) with Half 3
                // gives the rectangle 7, 7, 6, 6, filled and then outlined.
                const Rect r{p.Centre.X - p.Half, p.Centre.Y - p.Half, 2 * p.Half, 2 * p.Half};
                solid_->SetColor(ToColour(p.Colour));
                context->FillRectangle(ToRect(r), solid_.Get());
                solid_->SetColor(ToColour(p.Outline));
                context->DrawRectangle(ToRect(r), solid_.Get(), float(p.Width));
                break;
            }
            case OverlayKind::Ellipse: {
                solid_->SetColor(ToColour(p.Colour));
                const D2D1_ELLIPSE e = D2D1::Ellipse(ToPoint(p.Centre), float(p.RadiusX), float(p.RadiusY));
                if (p.Filled)
                    context->FillEllipse(e, solid_.Get());
                else
                    context->DrawEllipse(e, solid_.Get(), float(p.Width));
                break;
            }
            case OverlayKind::PushClip:
                // Aliased clips have hard, pixel-exact edges.
                context->PushAxisAlignedClip(ToRect(p.Area), D2D1_ANTIALIAS_MODE_ALIASED);
                ++clips;
                break;
            case OverlayKind::PopClip:
                // A pop with no matching push is ignored, so the clip stack never underflows.
                if (clips > 0) {
                    context->PopAxisAlignedClip();
                    --clips;
                }
                break;
        }
    }
    // A list that left clips pushed must not leave them on the context for the chrome.
    while (clips-- > 0) context->PopAxisAlignedClip();
    CheckHResult(context->EndDraw(), "ID2D1RenderTarget::EndDraw");
}

}  // namespace ormolite::shell
