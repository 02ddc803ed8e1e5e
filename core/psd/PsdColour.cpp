/*
 * Turns decoded 8-bit planes into RGB and builds the premultiplied composite of a file. ColourRun
 * holds the per-mode rules, Colour and Flattened both go through it, and FromLab serves its Lab
 * case. Planes are indexed by pixel number, so each plane passed must cover every index asked for
 * or be null.
 */
#include "core/psd/PsdColour.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/psd/PsdFormat.h"

namespace ormolite::PsdColour {

namespace {

uint8_t EncodeChannel(double linear) {
    double f = std::clamp(linear, 0.0, 1.0);
    // The sRGB transfer curve: linear below the small threshold, a 1/2.4 power above it.
    f = f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 0.4166666666666667) - 0.055;
    // The input was clamped to [0, 1], so the rounded value already lies in 0 to 255.
    return static_cast<uint8_t>(static_cast<int64_t>(RoundHalfEven(f * 255)) & 0xFF);
}

double InverseF(double t) {
    // Inverse of the CIE Lab f function: a cube above the breakpoint, the linear segment below it.
    return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

uint8_t At(const uint8_t* plane, int64_t i) { return plane ? plane[i] : 0; }

}  // namespace

uint32_t FromLab(double l, double a, double b) {
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    // X and Z are scaled by the D50 white, then the matrix below maps XYZ to linear sRGB;
    // out-of-gamut results are clamped in EncodeChannel.
    const double x = InverseF(fx) * 0.9642;
    const double y = InverseF(fy);
    const double z = InverseF(fz) * 0.8249;
    const double red = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
    const double green = -0.9787684 * x + 1.9161415 * y + 0.033454 * z;
    const double blue = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
    return uint32_t{EncodeChannel(red)} | (uint32_t{EncodeChannel(green)} << 8) | (uint32_t{EncodeChannel(blue)} << 16);
}

uint32_t Colour(const PsdFile& file, std::span<const uint8_t* const> planes, int64_t i) {
    uint8_t rgb[3];
    ColourRun(file, planes, i, 1, rgb);
    return uint32_t{rgb[0]} | (uint32_t{rgb[1]} << 8) | (uint32_t{rgb[2]} << 16);
}

void ColourRun(const PsdFile& file, std::span<const uint8_t* const> planes, int64_t first, int64_t count,
               uint8_t* rgb) {
    auto plane = [&](size_t k) -> const uint8_t* { return k < planes.size() ? planes[k] : nullptr; };
    const uint8_t* p0 = plane(0);
    const uint8_t* p1 = plane(1);
    const uint8_t* p2 = plane(2);
    const uint8_t* p3 = plane(3);
    const int64_t end = first + count;
    switch (file.Mode) {
        case 3:
            for (int64_t i = first; i < end; ++i, rgb += 3) {
                rgb[0] = At(p0, i);
                rgb[1] = At(p1, i);
                rgb[2] = At(p2, i);
            }
            break;
        case 4:
            for (int64_t i = first; i < end; ++i, rgb += 3) {
                // Each of the first three planes is multiplied by the fourth with integer
                // truncation, e.g. 200 * 128 / 255 = 100.
                const int k = At(p3, i);
                rgb[0] = static_cast<uint8_t>(At(p0, i) * k / 255);
                rgb[1] = static_cast<uint8_t>(At(p1, i) * k / 255);
                rgb[2] = static_cast<uint8_t>(At(p2, i) * k / 255);
            }
            break;
        case 9:
            for (int64_t i = first; i < end; ++i, rgb += 3) {
                // L is scaled from 0..255 to 0..100 and a, b are offset by 128, so bytes (255,
                // 128, 128) give L 100, a 0, b 0.
                const uint32_t c = FromLab(At(p0, i) * 100 / 255.0, At(p1, i) - 128.0, At(p2, i) - 128.0);
                rgb[0] = static_cast<uint8_t>(c);
                rgb[1] = static_cast<uint8_t>(c >> 8);
                rgb[2] = static_cast<uint8_t>(c >> 16);
            }
            break;
        case 2:
            // The palette is 256 reds, then 256 greens, then 256 blues; a shorter table falls
            // through to grey.
            if (file.ColourModeData.size() >= 768) {
                const uint8_t* palette = file.ColourModeData.data();
                for (int64_t i = first; i < end; ++i, rgb += 3) {
                    const uint8_t index = At(p0, i);
                    rgb[0] = palette[index];
                    rgb[1] = palette[256 + index];
                    rgb[2] = palette[512 + index];
                }
                break;
            }
            [[fallthrough]];
        default:
            for (int64_t i = first; i < end; ++i, rgb += 3) rgb[0] = rgb[1] = rgb[2] = At(p0, i);
            break;
    }
}

PixelBufferRef Flattened(const PsdFile& file) {
    // Greyscale and indexed files have one colour plane; the alpha plane is read only when
    // MergedAlpha is set and a channel remains after the colour planes.
    const int colourPlanes = file.Mode == 0 || file.Mode == 2 ? 1 : file.ColourChannels();
    const bool alpha = file.MergedAlpha && file.ChannelCount > colourPlanes;
    const auto planes = file.Composite(std::min(file.ChannelCount, colourPlanes + (alpha ? 1 : 0)));
    std::vector<const uint8_t*> colour;
    for (int k = 0; k < colourPlanes && k < static_cast<int>(planes.size()); ++k) colour.push_back(planes[static_cast<size_t>(k)].data());
    const uint8_t* transparency = alpha ? planes[static_cast<size_t>(colourPlanes)].data() : nullptr;

    PixelBufferRef image;
    try {
        image = PixelBuffer::Allocate(file.Width, file.Height);
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    } catch (const OutOfMemoryError&) {
        throw PsdFormat::TooLarge();
    }
    PixelBuffer& target = *image;
    const int64_t width = file.Width;
    // Each call gets a row range [y0, y1) and allocates its own rgb scratch row, so ranges share
    // nothing writable except the target rows they own.
    ParallelForRange(0, file.Height, 16, [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
        for (int64_t y = y0; y < y1; ++y) {
            ColourRun(file, colour, y * width, width, rgb.data());
            uint8_t* row = target.Row(static_cast<int32_t>(y)).data();
            for (int64_t x = 0; x < width; ++x) {
                const int a = transparency ? transparency[y * width + x] : 255;
                int c[3] = {rgb[static_cast<size_t>(3 * x)], rgb[static_cast<size_t>(3 * x + 1)], rgb[static_cast<size_t>(3 * x + 2)]};
                if (transparency && a > 0 && a < 255) {
                    for (int& v : c) {
                        // Undoes the white matte. With a = 128, a stored 255 gives 255 * (255 -
                        // 127) / 128 = 255 and a stored 127 gives 0. Alpha 0 and 255 are left
                        // alone.
                        const double unmatted = RoundHalfEven(255 * (v - (1 - a / 255.0) * 255) / a);
                        v = static_cast<int>(std::clamp(unmatted, 0.0, 255.0));
                    }
                }
                // Premultiplies with rounding: 255 at alpha 128 gives (32640 + 127) / 255 = 128.
                row[4 * x + 0] = static_cast<uint8_t>((c[0] * a + 127) / 255);
                row[4 * x + 1] = static_cast<uint8_t>((c[1] * a + 127) / 255);
                row[4 * x + 2] = static_cast<uint8_t>((c[2] * a + 127) / 255);
                row[4 * x + 3] = static_cast<uint8_t>(a);
            }
        }
    });
    return image;
}

}  // namespace ormolite::PsdColour
