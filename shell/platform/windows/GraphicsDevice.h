#pragma once
// The process's one graphics device: the Direct3D 11 device with its DXGI factory, the Direct2D 1.1
// factory, device and the one device context everything on the GPU is drawn with, and, once a window is
// bound, the window's flip-model swap chain and the Direct2D bitmap over its back buffer.
//
// The hardware device is tried first; when it cannot be made the WARP software rasteriser takes its
// place (IsWarp). A failing Direct3D, DXGI or Direct2D call is raised as an HResultException carrying
// the code; a lost device is made anew in place by Recreate, so those holding the device keep it. UI thread only: the Direct2D factory is
// single-threaded and nothing here is locked.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <windows.h>
#include <wrl/client.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dxgi1_2.h>

#include "core/base/Errors.h"
#include "core/base/PixelBuffer.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

// A failed COM call: "<call> failed: 0x<8 upper-case hex digits>".
class HResultException : public Error {
public:
    HResultException(std::string_view call, HRESULT code);
    HRESULT Code() const noexcept { return code_; }
    const char* KindName() const noexcept override { return "COMException"; }

private:
    HRESULT code_;
};

// Raises an HResultException when `code` is a failure.
void CheckHResult(HRESULT code, std::string_view call);
// "0x" and the code as 8 upper-case hexadecimal digits.
std::string HexCode(HRESULT code);

class GraphicsDevice {
public:
    // Raises when neither the hardware nor the WARP device can be made. `hardware` false goes straight
    // to WARP (the checks use it to compare both).
    static std::unique_ptr<GraphicsDevice> Create(bool hardware = true);
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // Makes (or, for the same window, resizes to two buffers of) the window's swap chain and makes its
    // back buffer the context's target. Sizes below 1 become 1.
    void BindWindow(HWND window, int32_t width, int32_t height, DXGI_FORMAT format);
    // Drops the back-buffer bitmap; window surfaces made over it must not be used afterwards.
    void ReleaseBackBuffer();
    // The back buffer's pixels as R, G, B, A with every alpha 255 (the swap chain ignores alpha), owned by
    // the caller; none when no window is bound.
    PixelBufferRef CaptureBackBuffer();
    // Makes the device anew in place after it was lost (removed or reset): everything made on the old
    // one is gone, the window must be bound again. The same kind (hardware first, or WARP) is asked for.
    void Recreate();
    // Releases everything in reverse order of making; harmless when repeated.
    void Dispose();

    IDXGIFactory2* Factory() const noexcept { return factory_.Get(); }
    ID3D11Device* Device() const noexcept { return device_.Get(); }
    ID3D11DeviceContext* ImmediateContext() const noexcept { return immediate_.Get(); }
    ID2D1Factory1* Direct2DFactory() const noexcept { return d2dFactory_.Get(); }
    ID2D1Device* Direct2DDevice() const noexcept { return d2dDevice_.Get(); }
    ID2D1DeviceContext* Context() const noexcept { return context_.Get(); }
    IDXGISwapChain1* SwapChain() const noexcept { return swapChain_.Get(); }
    ID2D1Bitmap1* BackBuffer() const noexcept { return backBuffer_.Get(); }
    HWND Window() const noexcept { return window_; }
    const std::string& AdapterName() const noexcept { return adapterName_; }
    D3D_FEATURE_LEVEL FeatureLevel() const noexcept { return featureLevel_; }
    bool IsWarp() const noexcept { return warp_; }

private:
    GraphicsDevice() = default;
    static void Make(GraphicsDevice& g, bool hardware);

    ComPtr<IDXGIFactory2> factory_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> immediate_;
    ComPtr<ID2D1Factory1> d2dFactory_;
    ComPtr<ID2D1Device> d2dDevice_;
    ComPtr<ID2D1DeviceContext> context_;
    ComPtr<IDXGISwapChain1> swapChain_;
    ComPtr<ID2D1Bitmap1> backBuffer_;
    HWND window_ = nullptr;
    std::string adapterName_ = "unknown";
    D3D_FEATURE_LEVEL featureLevel_ = D3D_FEATURE_LEVEL_10_0;
    bool warp_ = false;
};

// Which DXGI format the swap chain and the window's bitmaps use.
namespace FormatProbe {

struct Support {
    bool Texture2D = false;     // D3D11_FORMAT_SUPPORT_TEXTURE2D
    bool RenderTarget = false;  // D3D11_FORMAT_SUPPORT_RENDER_TARGET
    bool Display = false;       // D3D11_FORMAT_SUPPORT_DISPLAY
    bool SwapChain = false;     // one of the three formats a flip swap chain takes (fixed, not asked)

    friend bool operator==(const Support&, const Support&) = default;
    std::string ToString() const;
};

// A failing CheckFormatSupport counts as no support at all.
Support Probe(ID3D11Device* device, DXGI_FORMAT format);
// R8G8B8A8_UNORM when it is a 2D texture, a render target and a swap-chain format; else B8G8R8A8_UNORM.
DXGI_FORMAT Choose(ID3D11Device* device);

}  // namespace FormatProbe

}  // namespace ormolite::shell
