#pragma once
// Hue/saturation in pixels. The changes of all colour ranges are summed per whole hue into a response
// table, the adjustment is evaluated once for each of 33 x 33 x 33 colours spread over the RGB cube,
// and every pixel is then adjusted by trilinear interpolation in that cube: the per-pixel cost is
// independent of the number of colour ranges and needs no colour conversion.
//
// HSL here: hue in degrees 0 <= h < 360, saturation and lightness 0..1.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/HueSaturationSettings.h"

namespace ormolite {

class HueSaturationFilter {
public:
    // The summed change at one hue.
    struct HueResponse {
        double Shift = 0;       // degrees
        double Saturation = 0;  // percent
        double Lightness = 0;   // percent

        static constexpr std::string_view TypeName = "HueResponse";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Shift", &HueResponse::Shift),
                              RecordMember("Saturation", &HueResponse::Saturation),
                              RecordMember("Lightness", &HueResponse::Lightness)};
        }
        friend bool operator==(const HueResponse& a, const HueResponse& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    // Grid points per axis and the float count of a cube (three per grid point). The entry of grid
    // indices (r, g, b) starts at ((b * 33 + g) * 33 + r) * 3: red varies fastest, blue slowest.
    static constexpr int CubeSide = 33;
    static constexpr int CubeFloats = CubeSide * CubeSide * CubeSide * 3;

    // Not colorize, and every stored change is (0, 0, 0).
    static bool IsIdentity(const HueSaturationSettings& settings);
    // The weight 0..1 of a hue in a colour range: 1 for Master; otherwise the range's band weight
    // (stored, or the default band), inverted when InvertRange is set and range is settings.Range.
    static double Weight(const HueSaturationSettings& settings, ColorRange range, double hue);
    // One summed change per whole hue 0 ... 360 (361 entries).
    static std::vector<HueResponse> Response(const HueSaturationSettings& settings);
    // The adjusted colour (each 0..1) of an unpremultiplied colour; `responses` is Response(settings),
    // computed here when empty.
    static void Adjust(double red, double green, double blue, const HueSaturationSettings& settings,
                       std::span<const HueResponse> responses, double& outRed, double& outGreen, double& outBlue);
    // The colour cube of the settings (CubeFloats single-precision values, unpremultiplied 0..1).
    static std::vector<float> Cube(const HueSaturationSettings& settings);
    // Adjusts the pixels of `region` (cut to the buffer) in place through the cube; alpha never changes
    // and fully transparent pixels are left alone. A cube of the wrong size is an argument error naming
    // "cube".
    static void Apply(PixelBuffer& pixels, const PixelRect& region, std::span<const float> cube);

    static void ToHsl(double r, double g, double b, double& h, double& s, double& l);
    // Clamps each component to 0..1.
    static void ToRgb(double h, double s, double l, double& r, double& g, double& b);
};

}  // namespace ormolite
