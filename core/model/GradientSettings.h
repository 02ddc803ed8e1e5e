#pragma once
// The gradient tool's settings, shared by the canvas view, the automation tools and stored tool state.
// Colours are straight (not premultiplied); Opacity is clamped to 0..1 only when painted.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/base/Geometry.h"

#include "core/base/Record.h"

namespace ormolite {

enum class GradientKind : int32_t { Linear = 0, Radial = 1 };
std::string ToString(GradientKind kind);

enum class GradientStyle : int32_t {
    ForegroundToBackground = 0,   // From to To
    ForegroundToTransparent = 1,  // From to the same colour with alpha 0
};
std::string ToString(GradientStyle style);

struct GradientSettings {
    GradientKind Kind = GradientKind::Linear;
    Rgba From = Rgba::Black();
    Rgba To = Rgba::White();
    GradientStyle Style = GradientStyle::ForegroundToTransparent;
    bool Reversed = false;
    double Opacity = 1;

    // (start, end): start is From; end is To, or From with alpha 0 for ForegroundToTransparent (any
    // style value other than ForegroundToBackground); Reversed swaps the two.
    std::pair<Rgba, Rgba> Colours() const;

    GradientSettings WithKind(GradientKind v) const { auto c = *this; c.Kind = v; return c; }
    GradientSettings WithFrom(Rgba v) const { auto c = *this; c.From = v; return c; }
    GradientSettings WithTo(Rgba v) const { auto c = *this; c.To = v; return c; }
    GradientSettings WithStyle(GradientStyle v) const { auto c = *this; c.Style = v; return c; }
    GradientSettings WithReversed(bool v) const { auto c = *this; c.Reversed = v; return c; }
    GradientSettings WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }

    static constexpr std::string_view TypeName = "GradientSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Kind", &GradientSettings::Kind), RecordMember("From", &GradientSettings::From), RecordMember("To", &GradientSettings::To), RecordMember("Style", &GradientSettings::Style), RecordMember("Reversed", &GradientSettings::Reversed), RecordMember("Opacity", &GradientSettings::Opacity)};
    }
    friend bool operator==(const GradientSettings& a, const GradientSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
