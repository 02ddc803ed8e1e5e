/*
 * Works out by drawing whether Direct2D's Blend and Alpha Mask effects really work on a device,
 * and keeps a reason for each one that does not. Probe draws a 4 x 4 grey layer over a 4 x 4
 * opaque ground through a Direct2D backend made on the device, once with Multiply and once with a
 * clip, and reads one pixel back each time. An effect that cannot be created, draws the wrong
 * pixel or throws leaves its reason in the matching field; an empty field means it passed. Missing
 * joins the two reasons.
 */
#include "shell/platform/windows/GraphicsCapabilities.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/render/RenderBackend.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsDevice.h"

namespace ormolite::shell {

namespace {

// Class id passed to CreateEffect in the mask probe.
const CLSID AlphaMaskClsid = {0xc80ecff0, 0x3fd5, 0x4f05, {0x83, 0x28, 0xc5, 0xd1, 0x72, 0x4b, 0x4f, 0x0a}};

// Runs one probe; an exception becomes the reason text, so a probe that throws counts as missing
// instead of ending Probe.
template <class F>
std::string Attempt(F&& f) {
    try {
        return f();
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Makes a side x side buffer of one colour, writing R, G, B, A as four bytes per pixel, row by
// row.
PixelBufferRef Filled(int32_t side, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    PixelBufferRef buffer = PixelBuffer::Allocate(side, side);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = buffer->Row(y).data();
        for (int32_t x = 0; x < side; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    }
    return buffer;
}

// Draws `top` over a 4 x 4 surface of (200, 100, 50, 255) and answers the pixel at (1, 1).
std::vector<uint8_t> DrawOverColour(Direct2DBackend& backend, const LayerDraw& top) {
    SurfaceGuard surface(backend.CreateSurface(4, 4));
    PixelBufferRef ground = Filled(4, 200, 100, 50, 255);
    surface->Write(ground.Get());
    surface->Draw(top);
    PixelBufferRef read = surface->Read();
    // Pixel (1, 1) sits one row down and 4 bytes into that row.
    const uint8_t* p = read->Row(1).data() + 4;
    return {p[0], p[1], p[2], p[3]};
}

// Formats the four channels for a failure message.
std::string Printed(const std::vector<uint8_t>& p) {
    char text[32];
    std::snprintf(text, sizeof text, "(%u, %u, %u, %u)", p[0], p[1], p[2], p[3]);
    return text;
}

}  // namespace

// The grey layer is used by both checks, and the backend is disposed before the result is
// returned, whatever the checks found.
GraphicsCapabilities GraphicsCapabilities::Probe(GraphicsDevice& device) {
    GraphicsCapabilities c;
    Direct2DBackend backend(device);
    PixelBufferRef half = Filled(4, 128, 128, 128, 255);
    const LayerDraw plain{std::make_shared<BufferSource>(half.Get(), false), LayerTransform{{0, 0}, {4, 4}}};
    c.BlendEffect = Attempt([&] {
        ComPtr<ID2D1Effect> effect;
        const HRESULT made = device.Context()->CreateEffect(CLSID_D2D1Blend, &effect);
        if (FAILED(made)) return "the Direct2D Blend effect is not registered (CreateEffect " + HexCode(made) + ")";
        const std::vector<uint8_t> seen = DrawOverColour(backend, plain.WithBlend(LayerBlendMode::Multiply));
        // Multiply of 200 by 128 gives 200 * 128 / 255 ≈ 100, so red must be 98..102; a plain
        // source-over draw would give 128 and fail.
        if (std::abs(int(seen[0]) - 100) > 2) return "the Blend effect does not multiply (got " + Printed(seen) + ")";
        return std::string();
    });
    c.AlphaMaskEffect = Attempt([&] {
        ComPtr<ID2D1Effect> effect;
        const HRESULT made = device.Context()->CreateEffect(AlphaMaskClsid, &effect);
        if (FAILED(made)) return "the Direct2D Alpha Mask effect is not registered (CreateEffect " + HexCode(made) + ")";
        PixelBufferRef none = Filled(1, 0, 0, 0, 255);
        auto clips = std::make_shared<const std::vector<MaskClip>>(
            std::vector<MaskClip>{MaskClip{none.Get(), LayerTransform{{0, 0}, {4, 4}}, 0}});
        const std::vector<uint8_t> seen = DrawOverColour(backend, plain.WithClips(clips));
        // Passes only when the pixel keeps the ground colour exactly; a draw that ignores the clip
        // would leave the grey 128s there.
        if (seen != std::vector<uint8_t>{200, 100, 50, 255}) return "the Alpha Mask effect does not mask (got " + Printed(seen) + ")";
        return std::string();
    });
    backend.Dispose();
    return c;
}

// Both missing gives "A; B"; only the mask missing gives just its reason, with no leading
// separator.
std::string GraphicsCapabilities::Missing() const {
    std::string text = BlendEffect;
    if (!AlphaMaskEffect.empty()) text += (text.empty() ? "" : "; ") + AlphaMaskEffect;
    return text;
}

}  // namespace ormolite::shell
