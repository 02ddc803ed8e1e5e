/*
 * Draws the notice sheet's content as one muted note row, and maps a point to fractions of a
 * rectangle limited to 0..1.
 */
#include "shell/chrome/Sheet.h"

#include <algorithm>

#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

void NoticeSheet::Content(SheetLayout& layout) { layout.Note(text_, false); }

Point RectFractions::Of(const Rect& r, const Point& p) {
    const double x = (p.X - r.X) / std::max(1.0, r.Width);
    const double y = (p.Y - r.Y) / std::max(1.0, r.Height);
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

}  // namespace ormolite::shell
