#include "shell/platform/windows/Direct2DChromePainter.h"

#include <vector>

#include "core/base/Errors.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

namespace {

D2D1_COLOR_F ColourOf(const Colour& c) { return D2D1::ColorF(c.R, c.G, c.B, c.A); }
D2D1_POINT_2F PointOf(const Point& p) { return D2D1::Point2F(static_cast<float>(p.X), static_cast<float>(p.Y)); }
// Edges in single precision from the double edges, so a rectangle lands where the canvas view's would.
D2D1_RECT_F RectOf(const Rect& r) {
    return D2D1::RectF(static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.X + r.Width),
                       static_cast<float>(r.Y + r.Height));
}

}  // namespace

Direct2DChromeBitmap::Direct2DChromeBitmap(ComPtr<ID2D1Bitmap1> bitmap) : bitmap_(std::move(bitmap)) {
    const D2D1_SIZE_U size = bitmap_->GetPixelSize();
    width_ = static_cast<int32_t>(size.width);
    height_ = static_cast<int32_t>(size.height);
}

Direct2DChromePainter::Direct2DChromePainter(ID2D1DeviceContext* context, DirectWriteTextMeasure& text)
    : context_(context), text_(text) {
    if (!context_) throw ArgumentNullError("context");
}

ID2D1SolidColorBrush* Direct2DChromePainter::Brush(const Colour& colour) {
    if (!brush_)
        CheckHResult(context_->CreateSolidColorBrush(ColourOf(colour), &brush_),
                     "ID2D1DeviceContext::CreateSolidColorBrush");
    else
        brush_->SetColor(ColourOf(colour));
    return brush_.Get();
}

Size Direct2DChromePainter::TargetSize() const {
    ComPtr<ID2D1Image> target;
    context_->GetTarget(&target);
    if (!target) return {0, 0};
    ComPtr<ID2D1Bitmap> bitmap;
    if (FAILED(target.As(&bitmap))) return {0, 0};
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    return {static_cast<double>(size.width), static_cast<double>(size.height)};
}

void Direct2DChromePainter::FillRectangle(const Rect& area, const Colour& colour) {
    context_->FillRectangle(RectOf(area), Brush(colour));
}

void Direct2DChromePainter::DrawRectangle(const Rect& area, const Colour& colour, float width) {
    context_->DrawRectangle(RectOf(area), Brush(colour), width);
}

void Direct2DChromePainter::DrawLine(const Point& from, const Point& to, const Colour& colour, float width) {
    // The default stroke has flat caps.
    context_->DrawLine(PointOf(from), PointOf(to), Brush(colour), width);
}

void Direct2DChromePainter::FillEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour) {
    context_->FillEllipse(D2D1::Ellipse(PointOf(centre), radiusX, radiusY), Brush(colour));
}

void Direct2DChromePainter::DrawEllipse(const Point& centre, float radiusX, float radiusY, const Colour& colour,
                                        float width) {
    context_->DrawEllipse(D2D1::Ellipse(PointOf(centre), radiusX, radiusY), Brush(colour), width);
}

void Direct2DChromePainter::DrawText(std::string_view text, const Rect& box, const Colour& colour,
                                     const TextFormat& format) {
    if (text.empty()) return;
    // What the context's own text call does (a layout the size of the box, drawn at its corner and
    // clipped to it), done through the layout the measurer makes, so drawing and measuring share one
    // path and the macro-named text call of the Windows headers is not needed.
    const D2D1_RECT_F edges = RectOf(box);
    ComPtr<IDWriteTextLayout> layout =
        text_.Layout(text, format, edges.right - edges.left, edges.bottom - edges.top);
    // The clip is an explicit one as well: not every Direct2D honours the option (Wine draws past it).
    context_->PushAxisAlignedClip(edges, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    context_->DrawTextLayout(D2D1::Point2F(edges.left, edges.top), layout.Get(), Brush(colour),
                             D2D1_DRAW_TEXT_OPTIONS_CLIP);
    context_->PopAxisAlignedClip();
}

void Direct2DChromePainter::FillGradient(const Rect& area, const Point& from, const Point& to,
                                         std::span<const Colour> stops) {
    if (stops.empty()) return;
    std::vector<D2D1_GRADIENT_STOP> made(stops.size());
    const double last = stops.size() > 1 ? static_cast<double>(stops.size() - 1) : 1.0;
    for (size_t i = 0; i < stops.size(); ++i)
        made[i] = {static_cast<float>(static_cast<double>(i) / last), ColourOf(stops[i])};
    ComPtr<ID2D1GradientStopCollection> collection;
    CheckHResult(context_->CreateGradientStopCollection(made.data(), static_cast<UINT32>(made.size()), D2D1_GAMMA_2_2,
                                                        D2D1_EXTEND_MODE_CLAMP, &collection),
                 "ID2D1DeviceContext::CreateGradientStopCollection");
    ComPtr<ID2D1LinearGradientBrush> brush;
    CheckHResult(context_->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(PointOf(from), PointOf(to)),
                                                     collection.Get(), &brush),
                 "ID2D1DeviceContext::CreateLinearGradientBrush");
    context_->FillRectangle(RectOf(area), brush.Get());
}

std::shared_ptr<IChromeBitmap> Direct2DChromePainter::Upload(PixelBuffer& pixels) {
    // A deferred buffer (a layer's pixels after a stroke, before anyone read them) is a picture all the
    // same: its bytes are made here. Only a released or empty one is refused.
    if (pixels.Width() >= 1 && pixels.Height() >= 1 && !pixels.IsReleased()) pixels.EnsureMaterialized();
    if (pixels.Width() < 1 || pixels.Height() < 1 || !pixels.Data())
        throw ArgumentError("An empty picture cannot be uploaded.");
    Direct2DUploads uploads(context_);
    ComPtr<ID2D1Bitmap1> bitmap;
    bitmap.Attach(uploads.Create(pixels.Data(), pixels.Stride(), pixels.Width(), pixels.Height()));
    return std::make_shared<Direct2DChromeBitmap>(std::move(bitmap));
}

void Direct2DChromePainter::DrawBitmap(const IChromeBitmap& bitmap, const Rect& destination, float opacity) {
    const auto* own = dynamic_cast<const Direct2DChromeBitmap*>(&bitmap);
    if (!own) throw ArgumentError("The bitmap was not uploaded by a Direct2D painter.");
    context_->DrawBitmap(own->Bitmap(), RectOf(destination), opacity, D2D1_INTERPOLATION_MODE_LINEAR, nullptr);
}

}  // namespace ormolite::shell
