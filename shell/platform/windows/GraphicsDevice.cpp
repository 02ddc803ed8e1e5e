/*
 * Holds the helpers that turn failed HRESULTs into exceptions, and the graphics device itself.
 * Make builds a hardware Direct3D 11 device, or WARP when that fails, and then the Direct2D
 * factory, device and context on top of it. BindWindow attaches a flip-model swap chain to a
 * window and makes its back buffer the context's target. CaptureBackBuffer copies that buffer back
 * to memory. Dispose releases everything, and Recreate rebuilds it in place. FormatProbe asks the
 * device which swap-chain format to use.
 */
#include "shell/platform/windows/GraphicsDevice.h"

#include <cstdio>
#include <cstring>

#include "core/base/Record.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

// The cast prints failure codes, which are negative as HRESULT, as their 32-bit pattern instead of
// with a sign; 16 chars holds "0x", 8 digits and the terminator.
std::string HexCode(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

HResultException::HResultException(std::string_view call, HRESULT code)
    : Error(std::string(call) + " failed: " + HexCode(code)), code_(code) {}

void CheckHResult(HRESULT code, std::string_view call) {
    if (FAILED(code)) throw HResultException(call, code);
}

namespace {

// Levels are listed from highest to lowest, so the best supported is taken; BGRA support is the
// flag Direct2D needs to draw on a Direct3D 11 device.
HRESULT MakeDevice(D3D_DRIVER_TYPE driver, ComPtr<ID3D11Device>& device, D3D_FEATURE_LEVEL& level,
                   ComPtr<ID3D11DeviceContext>& immediate) {
    static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                               D3D_FEATURE_LEVEL_10_0};
    return D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                             static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &device, &level, &immediate);
}

// An all-whitespace text yields empty; otherwise leading and trailing whitespace is cut.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

}  // namespace

// The constructor is private, so devices only come from here; if Make throws, the unique_ptr
// deletes the half-made device and the destructor releases what was made.
std::unique_ptr<GraphicsDevice> GraphicsDevice::Create(bool hardware) {
    std::unique_ptr<GraphicsDevice> g(new GraphicsDevice());
    Make(*g, hardware);
    return g;
}

void GraphicsDevice::Recreate() {
    // The kind is read before Dispose; a device that had fallen back to WARP asks for WARP again
    // instead of retrying hardware.
    const bool hardware = !warp_;
    Dispose();
    warp_ = false;
    // Clearing the window makes the next BindWindow create a new swap chain rather than resize
    // one.
    window_ = nullptr;
    Make(*this, hardware);
}

// Order matters: the DXGI factory, then the Direct3D device, then the Direct2D objects, which are
// built over that device's DXGI interface so both draw on the same GPU device.
void GraphicsDevice::Make(GraphicsDevice& device, bool hardware) {
    GraphicsDevice* g = &device;
    CheckHResult(CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(g->factory_.GetAddressOf())),
                 "CreateDXGIFactory1");
    // With hardware false, E_FAIL stands for a failed hardware attempt, so the WARP branch runs.
    HRESULT made = hardware ? MakeDevice(D3D_DRIVER_TYPE_HARDWARE, g->device_, g->featureLevel_, g->immediate_) : E_FAIL;
    if (FAILED(made)) {
        g->warp_ = true;
        // Anything a failed hardware attempt left behind is dropped before WARP fills the same
        // outputs.
        g->device_.Reset();
        g->immediate_.Reset();
        CheckHResult(MakeDevice(D3D_DRIVER_TYPE_WARP, g->device_, g->featureLevel_, g->immediate_),
                     "D3D11CreateDevice");
    }
    ComPtr<IDXGIDevice> dxgi;
    CheckHResult(g->device_.As(&dxgi), "QueryInterface(IDXGIDevice)");
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC description{};
    // The adapter name is optional: if the query fails, the name keeps its current value, which on
    // first creation is "unknown".
    if (SUCCEEDED(dxgi->GetAdapter(&adapter)) && SUCCEEDED(adapter->GetDesc(&description)))
        g->adapterName_ = Trimmed(Win32::WideToUtf8(description.Description));
    adapter.Reset();

    D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    CheckHResult(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                   reinterpret_cast<void**>(g->d2dFactory_.GetAddressOf())),
                 "D2D1CreateFactory");
    CheckHResult(g->d2dFactory_->CreateDevice(dxgi.Get(), &g->d2dDevice_), "ID2D1Factory1::CreateDevice");
    CheckHResult(g->d2dDevice_->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &g->context_),
                 "ID2D1Device::CreateDeviceContext");
}

// Releases everything on destruction, including a device whose Make threw partway.
GraphicsDevice::~GraphicsDevice() { Dispose(); }

void GraphicsDevice::BindWindow(HWND window, int32_t width, int32_t height, DXGI_FORMAT format) {
    // A zero or negative size, as a minimised window may report, becomes 1 x 1.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    // The back-buffer bitmap must be released before ResizeBuffers, which fails while references
    // to the buffers are still held.
    ReleaseBackBuffer();
    // A swap chain belongs to one window, so binding another window drops it and makes a new one.
    if (swapChain_ && window_ != window) swapChain_.Reset();
    window_ = window;
    if (swapChain_) {
        CheckHResult(swapChain_->ResizeBuffers(2, UINT(width), UINT(height), format, 0), "IDXGISwapChain::ResizeBuffers");
    } else {
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Width = UINT(width);
        description.Height = UINT(height);
        description.Format = format;
        description.Stereo = FALSE;
        description.SampleDesc = {1, 0};
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = 2;
        description.Scaling = DXGI_SCALING_NONE;
        description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
        description.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
        description.Flags = 0;
        CheckHResult(factory_->CreateSwapChainForHwnd(device_.Get(), window, &description, nullptr, nullptr, &swapChain_),
                     "IDXGIFactory2::CreateSwapChainForHwnd");
        // The return value is ignored; the call only stops DXGI from switching to full screen on
        // Alt+Enter.
        factory_->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    }
    ComPtr<IDXGISurface> surface;
    CheckHResult(swapChain_->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf())),
                 "IDXGISwapChain::GetBuffer");
    // TARGET with CANNOT_DRAW lets the context render into the back buffer but not use it as a
    // source; alpha is ignored, as in the swap chain.
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(format, D2D1_ALPHA_MODE_IGNORE), 0, 0, nullptr);
    CheckHResult(context_->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &backBuffer_),
                 "ID2D1DeviceContext::CreateBitmapFromDxgiSurface");
    context_->SetTarget(backBuffer_.Get());
}

void GraphicsDevice::ReleaseBackBuffer() {
    if (!backBuffer_) return;
    // Detaches the target first so the context keeps no reference to the bitmap being dropped.
    context_->SetTarget(nullptr);
    backBuffer_.Reset();
}

// The target bitmap cannot be mapped, so its pixels are copied into a CPU-readable bitmap of the
// same size and format, and that one is mapped.
PixelBufferRef GraphicsDevice::CaptureBackBuffer() {
    if (!backBuffer_) return {};
    const D2D1_SIZE_U size = backBuffer_->GetPixelSize();
    const DXGI_FORMAT format = backBuffer_->GetPixelFormat().format;
    const D2D1_BITMAP_PROPERTIES1 properties =
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                D2D1::PixelFormat(format, D2D1_ALPHA_MODE_IGNORE), 0, 0, nullptr);
    ComPtr<ID2D1Bitmap1> readable;
    CheckHResult(context_->CreateBitmap(size, nullptr, 0, &properties, &readable), "ID2D1DeviceContext::CreateBitmap");
    const D2D1_POINT_2U origin{0, 0};
    CheckHResult(readable->CopyFromBitmap(&origin, backBuffer_.Get(), nullptr), "ID2D1Bitmap::CopyFromBitmap");
    D2D1_MAPPED_RECT mapped{};
    CheckHResult(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), "ID2D1Bitmap1::Map");
    // Unmaps on every exit, including when the allocation or a row copy throws.
    struct Unmap {
        ID2D1Bitmap1* bitmap;
        ~Unmap() { bitmap->Unmap(); }
    } unmap{readable.Get()};
    PixelBufferRef pixels = PixelBuffer::Allocate(int32_t(size.width), int32_t(size.height));
    // The buffer is R, G, B, A: a B, G, R, A back buffer has its colour bytes exchanged on the way.
    const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    for (uint32_t y = 0; y < size.height; ++y) {
        // Rows are read by the mapped pitch, which may be wider than width * 4.
        const uint8_t* from = mapped.bits + size_t(y) * mapped.pitch;
        uint8_t* to = pixels->Row(int32_t(y)).data();
        std::memcpy(to, from, size_t(size.width) * 4);
        for (uint32_t x = 0; x < size.width; ++x) {
            uint8_t* p = to + size_t(x) * 4;
            // For example, BGRA bytes (10, 20, 30, 0) become (30, 20, 10, 255).
            if (bgra) std::swap(p[0], p[2]);
            p[3] = 255;
        }
    }
    return pixels;
}

// Releases in the reverse order of making; resetting an empty ComPtr does nothing, so repeating is
// harmless; the window handle is kept.
void GraphicsDevice::Dispose() {
    ReleaseBackBuffer();
    swapChain_.Reset();
    context_.Reset();
    d2dDevice_.Reset();
    d2dFactory_.Reset();
    immediate_.Reset();
    device_.Reset();
    factory_.Reset();
}

namespace FormatProbe {

std::string Support::ToString() const {
    return RecordPrinter("Support")
        .Field("Texture2D", Texture2D)
        .Field("RenderTarget", RenderTarget)
        .Field("Display", Display)
        .Field("SwapChain", SwapChain)
        .Finish();
}

// If CheckFormatSupport fails, the three queried flags stay false, but SwapChain is still set from
// the fixed list.
Support Probe(ID3D11Device* device, DXGI_FORMAT format) {
    Support support;
    UINT flags = 0;
    if (SUCCEEDED(device->CheckFormatSupport(format, &flags))) {
        support.Texture2D = (flags & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
        support.RenderTarget = (flags & D3D11_FORMAT_SUPPORT_RENDER_TARGET) != 0;
        support.Display = (flags & D3D11_FORMAT_SUPPORT_DISPLAY) != 0;
    }
    support.SwapChain = format == DXGI_FORMAT_R16G16B16A16_FLOAT || format == DXGI_FORMAT_R8G8B8A8_UNORM ||
                        format == DXGI_FORMAT_B8G8R8A8_UNORM;
    return support;
}

// Only R8G8B8A8 is probed; B8G8R8A8 is the fallback without being checked.
DXGI_FORMAT Choose(ID3D11Device* device) {
    const Support rgba = Probe(device, DXGI_FORMAT_R8G8B8A8_UNORM);
    return rgba.Texture2D && rgba.RenderTarget && rgba.SwapChain ? DXGI_FORMAT_R8G8B8A8_UNORM
                                                                 : DXGI_FORMAT_B8G8R8A8_UNORM;
}

}  // namespace FormatProbe

}  // namespace ormolite::shell
