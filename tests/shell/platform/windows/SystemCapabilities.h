#pragma once
// What this system's graphics and imaging stack offers, found out once per test process by trying it.
// Wine, for one, has Direct3D 11 and Direct2D 1.1 but registers neither the Blend nor the Alpha Mask
// effect, has no HEIC codec and ignores the JPEG encoder's quality; calls that are missing answer with an
// error code, and some present ones draw as plain source-over while EndDraw still succeeds, so each
// capability is checked by its pixels where it draws. A test that needs a missing capability skips
// with the reason recorded here (REQUIRE_CAPABILITY), never passes silently.
#include <gtest/gtest.h>

#include <string>

namespace ormolite::shell {
class GraphicsDevice;
}

namespace ormolite::shell::testing {

// One device for the tests of a process that bind no window (making a device takes a second or two
// under Wine); none when the system has no device. Tests that bind windows make their own.
GraphicsDevice* SharedDevice();

struct SystemCapabilities {
    // Empty when the capability is there; otherwise why not.
    std::string Device;       // a Direct3D 11 device with a Direct2D 1.1 context
    std::string SwapChain;    // a flip swap chain on a hidden window, drawn and read back
    std::string BlendEffect;  // CLSID_D2D1Blend, multiplying as it should
    std::string AlphaMaskEffect;
    std::string HeicDecoder;  // WIC reads HEIC
    std::string WebpDecoder;  // WIC reads WebP
    std::string JpegQuality;  // the JPEG encoder's quality option changes what it writes

    // Filled in when the device exists.
    std::string Adapter;
    unsigned FeatureLevel = 0;
    bool Warp = false;

    // Probed on first use and kept for the process.
    static const SystemCapabilities& Get();
    // One line per capability: "name: yes" or "name: no (reason)".
    std::string Report() const;
};

}  // namespace ormolite::shell::testing

#define REQUIRE_CAPABILITY(member)                                                                     \
    do {                                                                                               \
        const std::string& missing_ = ::ormolite::shell::testing::SystemCapabilities::Get().member; \
        if (!missing_.empty()) GTEST_SKIP() << "this system lacks " #member ": " << missing_;          \
    } while (false)
