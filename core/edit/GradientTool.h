#pragma once
// The gradient tool: a linear or radial two-colour gradient between two points, drawn into a copy of a
// layer's pixels and limited to the selection. The canvas view redraws it while the tool is dragged and
// commits the last drawing; the automation draws it into a new layer. Coordinates are the target's pixels;
// rounding is half away from zero; colours are interpolated straight and laid on through Painting.
#include <cstdint>
#include <span>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/DocumentSelection.h"
#include "core/model/GradientSettings.h"

namespace ormolite::GradientTool {

// A new buffer of width x height (one reference, the caller's): a copy of the target (pixels outside it
// transparent; a new transparent buffer without one) with the gradient laid over it, within the
// selection's bounds grown by one pixel and through its coverage when a selection is given. Points that
// are not finite paint nothing (the plain copy is returned). Buffer errors pass through (a width or
// height of 0 fails as PixelBuffer::Allocate does).
PixelBufferRef Draw(const PixelBufferPtr& target, int32_t width, int32_t height, const Point& from, const Point& to,
                    const GradientSettings& settings, const DocumentSelection* selection = nullptr);

// Lays the gradient over the region of the target through the coverage: exactly Painting::Fill with
// ColorAt as the colour and settings.Opacity, in parallel row bands. The same checks and clipping apply.
void Paint(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage, const Point& from,
           const Point& to, const GradientSettings& settings);

// The straight colour of the gradient at pixel (x, y). When the points coincide every pixel has the end
// colour; a position that is not a number (coordinates so large that they overflow) does as well.
Rgba ColorAt(int32_t x, int32_t y, const Point& from, const Point& to, const GradientSettings& settings);

// round((b - a) * t + a) clamped to 0..255.
uint8_t Between(uint8_t a, uint8_t b, double t);

}  // namespace ormolite::GradientTool
