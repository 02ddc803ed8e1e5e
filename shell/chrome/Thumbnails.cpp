/*
 * Draws layer thumbnails as the whole canvas fitted into a box, with a checkerboard or a grey tone
 * behind the layer's pixels mapped to where they sit on it. ThumbnailBitmap makes device bitmaps
 * keyed by buffer serial number, and each lookup also marks its key in shown_. EndFrame drops the
 * bitmaps no lookup marked and clears the marks, so it must run once after each frame's drawing.
 * Mask edge tones use a separate cache by serial, cleared whole when it grows past its limit.
 */
#include "shell/chrome/Thumbnails.h"

#include <algorithm>
#include <cmath>

#include "core/render/DownsamplePyramid.h"
#include "shell/chrome/Icons.h"

namespace ormolite::shell {
namespace {

constexpr Colour CheckerDark{0.22f, 0.22f, 0.22f, 1};
constexpr Colour CheckerLight{0.32f, 0.32f, 0.32f, 1};

}  // namespace

void Thumbnails::Thumbnail(Ui& ui, const Rect& box, const ImageLayer& layer, ormolite::Size canvas) {
    // A group is tested first, so a layer flagged as both group and adjustment shows the folder.
    if (layer.IsGroup) {
        Icons::Folder(ui, box, Ui::Muted);
        return;
    }
    if (layer.Adjustment) {
        Icons::Adjustment(ui, box, Ui::Muted);
        return;
    }
    CanvasPicture(ui, box, layer.Image, layer.Transform, std::nullopt, canvas);
}

Rect Thumbnails::PictureRect(const Rect& box, ormolite::Size canvas) {
    // Each side is held to at least 1 so a zero-sized canvas cannot divide by zero.
    const double dw = std::max(1.0, canvas.Width), dh = std::max(1.0, canvas.Height);
    // k is the smaller box-to-canvas ratio, so the whole canvas fits. Example: a 1920 x 1080
    // canvas in a 40 x 30 box gives k = 40/1920, a 40 x 22.5 picture that rounds to 40 x 22
    // (halves to even), placed 4 below the box top.
    const double k = std::min(box.Width / dw, box.Height / dh);
    const double pw = std::max(1.0, RoundHalfEven(dw * k)), ph = std::max(1.0, RoundHalfEven(dh * k));
    return {box.X + RoundHalfEven((box.Width - pw) / 2), box.Y + RoundHalfEven((box.Height - ph) / 2), pw, ph};
}

void Thumbnails::CanvasPicture(Ui& ui, const Rect& box, const PixelBufferPtr& pixels,
                               const std::optional<LayerTransform>& placement, std::optional<float> tone,
                               ormolite::Size canvas) {
    const double dw = std::max(1.0, canvas.Width), dh = std::max(1.0, canvas.Height);
    const Rect p = PictureRect(box, {dw, dh});
    IChromePainter& painter = ui.Painter();
    // The clip keeps the checker squares and the mapped pixels inside the picture, since both can
    // run past its edges.
    painter.PushClip(p);
    if (tone) {
        ui.Fill(p, {*tone, *tone, *tone, 1});
    } else {
        ui.Fill(p, CheckerDark);
        // Squares are 4 scaled points; row i starts at column i % 2 and steps by two, so the light
        // squares alternate over the dark fill.
        const double c = ui.P(4);
        for (int32_t i = 0; i * c < p.Height; ++i)
            for (int32_t j = i % 2; j * c < p.Width; j += 2) ui.Fill({p.X + j * c, p.Y + i * c, c, c}, CheckerLight);
    }
    if (pixels && placement) {
        const std::shared_ptr<IChromeBitmap> bitmap = ThumbnailBitmap(painter, pixels);
        const double bw = bitmap->Width(), bh = bitmap->Height();
        // The placement's images of (0,0), (1,0) and (0,1) give the origin and the two axes;
        // dividing the axes by the bitmap's width and height makes the whole bitmap, at whatever
        // reduced size, span exactly that placement, and sx, sy scale canvas units to the picture.
        const Point o = placement->PointAt({0, 0}), a = placement->PointAt({1, 0}), b = placement->PointAt({0, 1});
        const double sx = p.Width / dw, sy = p.Height / dh;
        const Affine map{static_cast<float>((a.X - o.X) * sx / bw), static_cast<float>((a.Y - o.Y) * sy / bw),
                         static_cast<float>((b.X - o.X) * sx / bh), static_cast<float>((b.Y - o.Y) * sy / bh),
                         static_cast<float>(sx * o.X + p.X),        static_cast<float>(sy * o.Y + p.Y)};
        painter.DrawBitmapMapped(*bitmap, map, 1);
    }
    painter.PopClip();
    ui.Frame(p, Ui::Deep, 1);
}

float Thumbnails::EdgeTone(const PixelBufferPtr& coverage) {
    // The 4-byte pixel's first byte is read on the top and bottom rows and at the first and last
    // pixel of each row between. A 3 x 3 buffer reads 3 + 3 + 2 = 8 pixels, and a one-row buffer
    // counts its row once.
    if (!coverage) return 1;
    const uint64_t key = coverage->SerialNumber();
    if (const auto found = edgeTones_.find(key); found != edgeTones_.end()) return found->second;
    const int32_t w = coverage->Width(), h = coverage->Height();
    uint64_t sum = 0, count = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = coverage->Row(y).data();
        if (y == 0 || y == h - 1) {
            for (int32_t x = 0; x < w; ++x) sum += row[int64_t(x) * 4];
            count += uint64_t(w);
        } else if (w > 0) {
            sum += row[0];
            ++count;
            if (w > 1) {
                sum += row[int64_t(w - 1) * 4];
                ++count;
            }
        }
    }
    // count is 0 only when the buffer has no width or no height, which also yields 1.
    const float tone = count == 0 ? 1.0f : static_cast<float>(double(sum) / (double(count) * 255));
    // Clearing happens before the insert and only above MaxEdgeTones, so the map holds at most
    // MaxEdgeTones + 1 entries.
    if (edgeTones_.size() > MaxEdgeTones) edgeTones_.clear();
    edgeTones_[key] = tone;
    return tone;
}

std::shared_ptr<IChromeBitmap> Thumbnails::ThumbnailBitmap(IChromePainter& painter, const PixelBufferPtr& pixels) {
    const uint64_t key = pixels->SerialNumber();
    // Marked before the lookup so a cached bitmap also survives the next EndFrame.
    shown_.insert(key);
    if (const auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second.Bitmap;
    PixelBufferRef reduced = PixelBufferRef::RetainOf(pixels);
    while (std::max(reduced->Width(), reduced->Height()) > MaxSide) reduced = DownsamplePyramid::Halve(reduced.Get());
    std::shared_ptr<IChromeBitmap> bitmap = painter.Upload(*reduced);
    bitmaps_[key] = {pixels, bitmap};
    return bitmap;
}

void Thumbnails::EndFrame() {
    // Keeps only the keys marked since the last EndFrame, then starts the next frame with no
    // marks.
    std::erase_if(bitmaps_, [this](const auto& entry) { return !shown_.contains(entry.first); });
    shown_.clear();
}

void Thumbnails::Clear() {
    bitmaps_.clear();
    shown_.clear();
}

}  // namespace ormolite::shell
