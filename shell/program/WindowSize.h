#pragma once
// The main window's first outer size. The chrome is laid out in device-independent units and grows with
// the display's scale, so a window of fixed pixels would cut the tool rail and the options bar on a
// scaled display: the size is 1280 x 800 at 96 DPI, scaled, and never larger than the work area.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ormolite::shell {

struct WindowSize {
    int32_t Width = 1280;
    int32_t Height = 800;

    // `dpi` of the display (96 at 100 %; none known reads as 96) and the work area's size in pixels (a
    // non-positive side does not limit).
    static WindowSize For(uint32_t dpi, int32_t workWidth, int32_t workHeight) {
        const double scale = dpi == 0 ? 1.0 : std::max(1.0, dpi / 96.0);
        WindowSize size{static_cast<int32_t>(std::lround(1280 * scale)), static_cast<int32_t>(std::lround(800 * scale))};
        if (workWidth > 0) size.Width = std::min(size.Width, workWidth);
        if (workHeight > 0) size.Height = std::min(size.Height, workHeight);
        return size;
    }
};

}  // namespace ormolite::shell
