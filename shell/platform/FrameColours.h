#pragma once
// The colours of the window's own frame (title bar, menu bar), taken from the panels' dark palette so the
// native parts match the drawn ones. Windows wants them as COLORREF values (0x00BBGGRR): each channel
// times 255 in single precision, rounded half to even, packed red | green << 8 | blue << 16.
#include <cstdint>

namespace ormolite::shell {

struct PaletteColour {
    float R = 0, G = 0, B = 0;
};

uint32_t ColourRef(PaletteColour colour);

namespace FrameColours {
inline constexpr PaletteColour Bar{0.17f, 0.17f, 0.175f};      // caption, menu bar, the covered line
inline constexpr PaletteColour Hot{0.27f, 0.27f, 0.28f};       // a hot or open menu-bar item
inline constexpr PaletteColour Text{0.9f, 0.9f, 0.91f};        // caption and menu-bar text
inline constexpr PaletteColour DimText{0.6f, 0.6f, 0.62f};     // grayed, disabled or inactive items
}  // namespace FrameColours

}  // namespace ormolite::shell
