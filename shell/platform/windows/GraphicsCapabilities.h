#pragma once
// What a graphics device can draw beyond plain bitmaps, found out by trying it: Direct2D's Blend effect
// (every blend mode but Normal) and its Alpha Mask effect (masks and clips). Wine, for one, registers
// neither, and an effect that exists may still draw as plain source-over while EndDraw succeeds, so
// each is checked by its pixels. The self-test names what is missing in its report; the tests skip
// with the same reasons.
#include <string>

namespace ormolite::shell {

class GraphicsDevice;

struct GraphicsCapabilities {
    // Empty when the capability is there; otherwise why not.
    std::string BlendEffect;
    std::string AlphaMaskEffect;

    static GraphicsCapabilities Probe(GraphicsDevice& device);
    // The reasons of what is missing, joined by "; "; empty when nothing is.
    std::string Missing() const;
};

}  // namespace ormolite::shell
