/*
 * Probes once per process what this machine's graphics and imaging stack can do, for tests to
 * consult and for the report that the Record test prints. Each probe yields a string that is empty
 * when the capability works and otherwise gives the reason, with any thrown exception turned into
 * its text by Attempt. The probes run in order: WIC decoders and JPEG quality, then a fresh
 * graphics device, a swap-chain round trip through a window, and finally the program's effect
 * probe on the separate shared device. SharedDevice is created on first use and kept until exit.
 */
#include "tests/shell/platform/windows/SystemCapabilities.h"

#include <iostream>
#include <memory>

#include "core/render/RenderBackend.h"
#include "shell/platform/windows/Direct2DBackend.h"
#include "shell/platform/windows/GraphicsCapabilities.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/ImageCodecs.h"
#include "shell/platform/windows/MainWindow.h"
#include "tests/TestSupport.h"

namespace ormolite::shell::testing {

namespace {

// Turns a throwing probe into its exception text, so one failure becomes a reason instead of
// aborting the whole probe.
template <class F>
std::string Attempt(F&& f) {
    try {
        return f();
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Whether WIC has a decoder for the container format.
std::string Decoder(const GUID& container, const char* name) {
    // A missing decoder is reported with its HRESULT in hex; a failure to create the factory
    // throws, and its text becomes the reason.
    return Attempt([&] {
        ComApartment apartment;
        ComPtr<IWICImagingFactory> factory;
        CheckHResult(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                     "CoCreateInstance(WICImagingFactory)");
        ComPtr<IWICBitmapDecoder> decoder;
        const HRESULT made = factory->CreateDecoder(container, nullptr, &decoder);
        if (FAILED(made)) return std::string("WIC has no ") + name + " decoder (CreateDecoder " + HexCode(made) + ")";
        return std::string();
    });
}

void ProbeImaging(SystemCapabilities& c) {
    // {e1e62521-6787-405b-a339-500715b5763f} and {e094b0e2-67f2-45b3-b0ea-115337ca7cf3}: HEIF and WebP.
    c.HeicDecoder = Decoder({0xe1e62521, 0x6787, 0x405b, {0xa3, 0x39, 0x50, 0x07, 0x15, 0xb5, 0x76, 0x3f}}, "HEIF");
    c.WebpDecoder = Decoder({0xe094b0e2, 0x67f2, 0x45b3, {0xb0, 0xea, 0x11, 0x53, 0x37, 0xca, 0x7c, 0xf3}}, "WebP");
    // The pattern varies per pixel so the image does not compress to one size at every quality.
    // Equal sizes at 0.05 and 1.0 then mean the setting had no effect.
    c.JpegQuality = Attempt([&] {
        PixelBufferRef noise = PixelBuffer::Allocate(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ormolite::testing::SetPixel(*noise, x, y, uint8_t(x * 37 + y * 11), uint8_t(x * y * 7), uint8_t(y * 53), 255);
        const size_t low = ImageWriter::EncodeJpeg(*noise, 0.05, 1, 1, 1).size();
        const size_t high = ImageWriter::EncodeJpeg(*noise, 1.0, 1, 1, 1).size();
        if (low == high) return "the JPEG encoder ignores ImageQuality (" + std::to_string(low) + " bytes at 0.05 and at 1)";
        return std::string();
    });
}

SystemCapabilities ProbeAll() {
    SystemCapabilities c;
    ProbeImaging(c);
    std::unique_ptr<GraphicsDevice> device;
    c.Device = Attempt([&] {
        device = GraphicsDevice::Create();
        return std::string();
    });
    // Requested before the early return, so the shared device is created however the fresh one
    // fares.
    GraphicsDevice* shared = SharedDevice();
    if (!device) {
        // Without a device the later probes cannot run, so each one carries the device's failure
        // as its reason.
        c.SwapChain = c.BlendEffect = c.AlphaMaskEffect = "no graphics device (" + c.Device + ")";
        return c;
    }
    c.Adapter = device->AdapterName();
    c.FeatureLevel = unsigned(device->FeatureLevel());
    c.Warp = device->IsWarp();

    // Binds a 16 by 8 back buffer in a real window, writes one colour through Direct2D, and
    // requires exactly that colour back at (3,3).
    c.SwapChain = Attempt([&] {
        MainWindow window(64, 48, false);
        device->BindWindow(window.Handle(), 16, 8, FormatProbe::Choose(device->Device()));
        Direct2DBackend backend(*device);
        {
            auto surface = backend.CreateWindowSurface(16, 8);
            PixelBufferRef colour = ormolite::testing::Filled(16, 8, 10, 120, 230, 255);
            surface->Write(colour.Get());
        }
        PixelBufferRef captured = device->CaptureBackBuffer();
        device->ReleaseBackBuffer();
        const Rgba seen = ormolite::testing::GetPixel(*captured, 3, 3);
        if (!(seen == Rgba{10, 120, 230, 255})) return "the back buffer reads back " + seen.ToString();
        return std::string();
    });

    // The fresh device is released before the effects probe, which runs on the shared device
    // instead.
    device.reset();
    if (!shared) return c;
    // The program's own probe, which the self-test reports from.
    const GraphicsCapabilities effects = GraphicsCapabilities::Probe(*shared);
    c.BlendEffect = effects.BlendEffect;
    c.AlphaMaskEffect = effects.AlphaMaskEffect;
    return c;
}

}  // namespace

GraphicsDevice* SharedDevice() {
    // Never destroyed: releasing Direct3D from a static destructor, after the runtime began unloading,
    // is asking for trouble at exit.
    static GraphicsDevice* const device = [] {
        // release() gives up ownership so no destructor ever runs; a failed creation leaves null,
        // which callers must check.
        try {
            return GraphicsDevice::Create().release();
        } catch (const std::exception&) {
            return static_cast<GraphicsDevice*>(nullptr);
        }
    }();
    return device;
}

const SystemCapabilities& SystemCapabilities::Get() {
    // Probed on the first call only; every later call returns the same record.
    static const SystemCapabilities probed = ProbeAll();
    return probed;
}

std::string SystemCapabilities::Report() const {
    std::string text;
    // Each capability prints as "name: yes" when its reason is empty, and as "name: no (reason)"
    // otherwise.
    auto line = [&](const char* name, const std::string& missing) {
        text += std::string(name) + ": " + (missing.empty() ? "yes" : "no (" + missing + ")") + "\n";
    };
    line("device", Device);
    if (Device.empty()) {
        char level[16];
        // Four hex digits; for example, 45312 prints as 0xB100.
        std::snprintf(level, sizeof level, "0x%04X", FeatureLevel);
        text += "  adapter \"" + Adapter + "\", feature level " + level + (Warp ? ", WARP" : ", hardware") + "\n";
    }
    line("swap chain", SwapChain);
    line("Direct2D Blend effect", BlendEffect);
    line("Direct2D Alpha Mask effect", AlphaMaskEffect);
    line("WIC HEIC decoder", HeicDecoder);
    line("WIC WebP decoder", WebpDecoder);
    line("WIC JPEG quality", JpegQuality);
    return text;
}

// The record of this system, printed when the probe runs first.
TEST(SystemCapabilitiesTest, Record) {
    const SystemCapabilities& c = SystemCapabilities::Get();
    std::cout << c.Report();
    // The record is printed whatever it holds, and only a missing device fails the test.
    EXPECT_EQ(c.Device, "") << "no graphics device at all";
}

}  // namespace ormolite::shell::testing
