#pragma once
// The shape tool's settings, shared by the canvas view, the automation tools and stored tool state.
// Colours are straight. The numbers are used within their ranges when drawn (see ShapeTool), not here.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Geometry.h"
#include "core/model/CanvasDocument.h"  // ShapeKind, shared with shape layers; any other value draws as Rectangle

#include "core/base/Record.h"

namespace ormolite {


struct ShapeSettings {
    ShapeKind Kind = ShapeKind::Rectangle;
    Rgba Color = Rgba::Black();        // fill colour, and the colour of a line
    double Opacity = 1;                // fill, outline and line; clamped to 0..1 when painted
    double CornerRadius = 0;           // rectangles: above 0 the corners are rounded
    int32_t Sides = 5;                 // polygon sides or star points, used within 3..64
    double Inset = 0.5;                // star: inner radius over outer, used within 0.05..0.95
    bool Curved = false;               // star: arms are curves
    bool Filled = true;
    double StrokeWidth = 0;            // outline centred on the edge, over the fill; 0 draws none
    Rgba StrokeColor = Rgba::White();
    double LineWidth = 4;              // width of a Line

    ShapeSettings WithKind(ShapeKind v) const { auto c = *this; c.Kind = v; return c; }
    ShapeSettings WithColor(Rgba v) const { auto c = *this; c.Color = v; return c; }
    ShapeSettings WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    ShapeSettings WithCornerRadius(double v) const { auto c = *this; c.CornerRadius = v; return c; }
    ShapeSettings WithSides(int32_t v) const { auto c = *this; c.Sides = v; return c; }
    ShapeSettings WithInset(double v) const { auto c = *this; c.Inset = v; return c; }
    ShapeSettings WithCurved(bool v) const { auto c = *this; c.Curved = v; return c; }
    ShapeSettings WithFilled(bool v) const { auto c = *this; c.Filled = v; return c; }
    ShapeSettings WithStrokeWidth(double v) const { auto c = *this; c.StrokeWidth = v; return c; }
    ShapeSettings WithStrokeColor(Rgba v) const { auto c = *this; c.StrokeColor = v; return c; }
    ShapeSettings WithLineWidth(double v) const { auto c = *this; c.LineWidth = v; return c; }

    static constexpr std::string_view TypeName = "ShapeSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Kind", &ShapeSettings::Kind), RecordMember("Color", &ShapeSettings::Color), RecordMember("Opacity", &ShapeSettings::Opacity), RecordMember("CornerRadius", &ShapeSettings::CornerRadius), RecordMember("Sides", &ShapeSettings::Sides), RecordMember("Inset", &ShapeSettings::Inset), RecordMember("Curved", &ShapeSettings::Curved), RecordMember("Filled", &ShapeSettings::Filled), RecordMember("StrokeWidth", &ShapeSettings::StrokeWidth), RecordMember("StrokeColor", &ShapeSettings::StrokeColor), RecordMember("LineWidth", &ShapeSettings::LineWidth)};
    }
    friend bool operator==(const ShapeSettings& a, const ShapeSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
