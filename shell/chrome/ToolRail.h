#pragma once
// ToolRail: the column of tool buttons at the left of the window, with the foreground and background
// swatches, the swap and default-colours buttons under them, and the opening of the colour sheet that
// every colour of the chrome goes through (PickColour).
//
// The rail keeps only its scroll offset (clamped anew every frame) and the rectangle it was last drawn
// in, so the wheel handler knows whether the pointer is over it. A button that the rail's edges would
// cut is skipped rather than clipped, and the swatch block is skipped as a whole.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Geometry.h"
#include "core/model/TextKey.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class CanvasView;

// One tool of the rail: the tool and the letter its key shows.
struct RailTool {
    CanvasTool Tool;
    char Letter;
};

// The tools in rail order, every tool but Idle.
inline constexpr std::array<RailTool, 18> RailTools{{
    {CanvasTool::Move, 'V'},        {CanvasTool::Crop, 'C'},           {CanvasTool::RectangleMarquee, 'M'},
    {CanvasTool::EllipseMarquee, 'M'}, {CanvasTool::Lasso, 'L'},       {CanvasTool::PolygonLasso, 'L'},
    {CanvasTool::MagicWand, 'W'},   {CanvasTool::Brush, 'B'},          {CanvasTool::Eraser, 'E'},
    {CanvasTool::CloneStamp, 'S'},  {CanvasTool::Heal, 'J'},           {CanvasTool::Blur, 'R'},
    {CanvasTool::Gradient, 'G'},    {CanvasTool::Shape, 'U'},          {CanvasTool::Text, 'T'},
    {CanvasTool::Eyedropper, 'I'},  {CanvasTool::Hand, 'H'},           {CanvasTool::Zoom, 'Z'},
}};

// The text key of a tool's name ("Move Tool"; Idle: "Select a tool").
TextKey ToolNameKey(CanvasTool tool);
std::string ToolName(CanvasTool tool);

// Opens a colour sheet for `colour` on top of the chrome's sheets. Every colour the sheet reports goes to
// `change` as bytes (halves to even, alpha 255); `end`, when given, hears whether the colour was kept.
// The sampler gives canvas colours to the sheet's canvas presses (none: the sheet does not sample).
void PickColour(Chrome& chrome, TextKey title, Rgba colour, std::function<void(Rgba)> change,
                std::function<void(bool)> end, ColourSheet::Sampler sampler);
// The view's composite colour under a document point, as the colour sheets of the tools sample it.
ColourSheet::Sampler CanvasSampler(CanvasView& view);

class ToolRail {
public:
    static constexpr double Button = 36;
    static constexpr double Pitch = 38;  // a button and its gap; one wheel notch
    static constexpr double ContentHeight = 18 * Pitch + 68;

    ToolRail(Chrome& chrome, CanvasView& view) : chrome_(chrome), view_(view) {}

    void Draw(Ui& ui, const Rect& rail);
    // A swatch: the colour made opaque, and a click that opens the colour sheet (or, while a mask is
    // edited, swaps black and white).
    void Swatch(Ui& ui, const Rect& box, Rgba colour, TextKey tooltip, std::function<void(Rgba)> pick);
    // The wheel over the rail; false when the point is not over the last frame's rail.
    bool Scroll(const Point& p, double notches);

    double Offset() const { return offset_; }
    const std::optional<Rect>& LastRail() const { return rail_; }
    // The view's composite colour as the colour sheet's sampler.
    ColourSheet::Sampler Sampler() const;

private:
    Chrome& chrome_;
    CanvasView& view_;
    double offset_ = 0;
    double scale_ = 1;
    std::optional<Rect> rail_;
};

}  // namespace ormolite::shell
