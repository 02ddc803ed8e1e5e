/*
 * Printable names for the gradient enumerations, and the two painted colours worked out from From,
 * To, Style and Reversed.
 */
#include "core/model/GradientSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

std::string ToString(GradientKind kind) {
    switch (kind) {
        case GradientKind::Linear: return "Linear";
        case GradientKind::Radial: return "Radial";
    }
    // A value outside the enumeration prints as its number, so 7 prints as "7".
    return std::to_string(static_cast<int32_t>(kind));
}

std::string ToString(GradientStyle style) {
    switch (style) {
        case GradientStyle::ForegroundToBackground: return "ForegroundToBackground";
        case GradientStyle::ForegroundToTransparent: return "ForegroundToTransparent";
    }
    return std::to_string(static_cast<int32_t>(style));
}

std::pair<Rgba, Rgba> GradientSettings::Colours() const {
    const Rgba start = From;
    // Example: From is opaque red with ForegroundToTransparent, so end is red with alpha 0. With
    // Reversed the pair becomes (transparent red, opaque red).
    const Rgba end = Style == GradientStyle::ForegroundToBackground ? To : Rgba{From.R, From.G, From.B, 0};
    return Reversed ? std::pair{end, start} : std::pair{start, end};
}

}  // namespace ormolite
