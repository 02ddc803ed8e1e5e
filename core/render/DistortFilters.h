#pragma once
// The distortion filters (Pinch, Spherize, Twirl, Wave, Polar Coordinates): pixels move, colours stay.
// Each is an inverse mapping from a destination point to the source point to sample there, or to no
// point (NaN), which leaves the pixel transparent. Points are pixel coordinates with pixel centres at
// half-integers; the buffer's geometry is its centre (W / 2, H / 2) and radii rx = max(0.5, W / 2),
// ry = max(0.5, H / 2). Results are new buffers owned by the caller; sources are only read.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/base/PixelBuffer.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerTransform.h"

namespace ormolite::DistortFilters {

// The buffer geometry every mapping is measured in.
struct Geometry {
    double Width, Height, Cx, Cy, Rx, Ry;
    static Geometry Of(int32_t width, int32_t height) {
        const double w = width, h = height;
        return {w, h, w / 2, h / 2, std::max(0.5, w / 2), std::max(0.5, h / 2)};
    }
};

// Where destination point (x, y) samples the source, by kind, from normalized settings; NaN coordinates
// mean no source. Exposed so that tests can check each mapping against its inverse.
Point PinchSource(const Geometry& g, double strength, double x, double y);
Point SpherizeSource(const Geometry& g, double strength, double x, double y);
Point TwirlSource(const Geometry& g, double radians, double x, double y);
Point WaveSource(double amplitude, double wavenumber, double x, double y);
Point PolarSource(const Geometry& g, bool toPolar, double x, double y);

// The distortion `kind` (Pinch to PolarCoordinates) of the whole buffer from the Normalized settings;
// `scale` (buffer pixels per layer pixel; not finite or not above 0 counts as 1) applies to the wave's
// amplitude and wavelength only. Settings that move nothing give a plain copy. Any other kind is an
// argument error "<kind name> is not a distortion" naming "kind".
PixelBufferRef Run(const PixelBufferPtr& pixels, FilterKind kind, const FilterSettings& settings, double scale);

// A new buffer whose pixel (i, j) is PixelSampling::Bilinear of the source at mapping(i + 0.5, j + 0.5),
// or transparent where either coordinate is NaN. Rows run in parallel; each task writes its own rows
// and reads the shared source, which is made whole once beforehand.
template <class Mapping>
PixelBufferRef Remap(const PixelBufferPtr& pixels, const Mapping& mapping) {
    if (!pixels) throw ArgumentNullError("pixels");
    pixels->EnsureMaterialized();
    const PixelBuffer& source = *pixels;
    PixelBufferRef result = PixelBuffer::Allocate(source.Width(), source.Height());
    const int32_t width = source.Width();
    ParallelForRange(0, source.Height(), 1, [&](int64_t lo, int64_t hi) {
        for (int64_t j = lo; j < hi; ++j) {
            uint8_t* out = result->Data() + j * result->Stride();
            for (int32_t i = 0; i < width; ++i, out += 4) {
                const Point s = mapping(i + 0.5, j + 0.5);
                if (std::isnan(s.X) || std::isnan(s.Y)) continue;
                PixelSampling::Bilinear(source.Data(), source.Stride(), source.Width(), source.Height(), s.X, s.Y, out);
            }
        }
    });
    return result;
}

}  // namespace ormolite::DistortFilters
