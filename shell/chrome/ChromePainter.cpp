/*
 * Gives the painter's colour and text format records a printed form through RecordPrinter, and
 * supplies the fallback that draws a bitmap under an affine map on painters without affine
 * drawing.
 */
#include "shell/chrome/ChromePainter.h"

#include <cmath>

#include "core/base/Record.h"

namespace ormolite::shell {

std::string Colour::ToString() const {
    return RecordPrinter("Colour").Field("R", R).Field("G", G).Field("B", B).Field("A", A).Finish();
}

std::string TextFormat::ToString() const {
    return RecordPrinter("TextFormat")
        .Field("Family", Family)
        .Field("Locale", Locale)
        .Field("Weight", Weight)
        .Field("Size", Size)
        .Field("Align", Align == TextAlign::Centre ? "Centre" : "Leading")
        .Field("Paragraph", Paragraph == ParagraphAlign::Centre ? "Centre" : "Near")
        .Field("Wrap", Wrap)
        .Finish();
}

void IChromePainter::DrawBitmapMapped(const IChromeBitmap& bitmap, const Affine& map, float opacity) {
    // A rotating or shearing map has no axis-aligned rectangle to fall back on, so nothing is
    // drawn.
    if (map.M12 != 0 || map.M21 != 0) return;
    const double w = double(map.M11) * bitmap.Width(), h = double(map.M22) * bitmap.Height();
    // A mirrored map still covers a rectangle; its corner is where the far edge lands.
    const double x = w < 0 ? map.Dx + w : map.Dx, y = h < 0 ? map.Dy + h : map.Dy;
    // For example, M11 = -2, Dx = 100 and a bitmap 10 wide give w = -20, so the rectangle starts
    // at x = 80 and is 20 wide.
    DrawBitmap(bitmap, {x, y, std::abs(w), std::abs(h)}, opacity);
}

}  // namespace ormolite::shell
