/*
 * Draws the tool rail each frame from the view's state and sends presses back to the view. Tool
 * buttons set the tool, the swatches open a colour sheet through PickColour, and the two small
 * buttons swap or reset the colours. Draw stores the rectangle and scale it used. Scroll reads
 * both to turn wheel notches into an offset, which the next Draw clamps to the content height.
 * PickColour converts between the view's byte colours and the sheet's 0..1 channels.
 */
#include "shell/chrome/ToolRail.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Icons.h"

namespace ormolite::shell {

TextKey ToolNameKey(CanvasTool tool) { return CanvasView::Name(tool); }

std::string ToolName(CanvasTool tool) { return std::string(Localizer::Text(ToolNameKey(tool))); }

void PickColour(Chrome& chrome, TextKey title, Rgba colour, std::function<void(Rgba)> change,
                std::function<void(bool)> end, ColourSheet::Sampler sampler) {
    // Bytes become 0..1 channels for the sheet.
    const ColourSheet::Rgb start{colour.R / 255.0, colour.G / 255.0, colour.B / 255.0};
    // With an empty change the sheet's reports do nothing.
    auto apply = [change = std::move(change)](double r, double g, double b) {
        if (!change) return;
        const auto byte = [](double c) {
            // Rounded half to even, then clamped: 0.5 gives 127.5, which becomes 128, and a
            // channel outside 0..1 becomes 0 or 255.
            return static_cast<uint8_t>(std::clamp(RoundHalfEven(255 * c), 0.0, 255.0));
        };
        change(Rgba{byte(r), byte(g), byte(b), 255});
    };
    chrome.Open(std::make_shared<ColourSheet>(title, start, std::move(apply), std::move(sampler), std::move(end)));
}

ColourSheet::Sampler CanvasSampler(CanvasView& view) {
    // The sampler holds a plain pointer and reads the view at each canvas press, so the view must
    // outlive every sheet given it.
    CanvasView* shown = &view;
    return [shown](const Point& p) -> std::optional<ColourSheet::Rgb> { return shown->CompositeColour(p); };
}

ColourSheet::Sampler ToolRail::Sampler() const { return CanvasSampler(view_); }

void ToolRail::Draw(Ui& ui, const Rect& rail) {
    ui.Fill(rail, Ui::Panel);
    // This hit has no actions and covers the whole rail; later hits of the rail's buttons lie
    // above it.
    ui.AddHit({rail, nullptr, nullptr, std::nullopt, nullptr, std::nullopt});
    ui.Line({rail.X + rail.Width - 0.5, rail.Y}, {rail.X + rail.Width - 0.5, rail.Y + rail.Height}, Ui::Deep, 1);
    rail_ = rail;
    scale_ = ui.Scale();

    const double s = ui.P(Button), pitch = ui.P(Button) + ui.P(2);
    // The same height as ContentHeight, at the frame's scale: 18 button pitches plus 68 points for
    // the margins and the swatch block.
    const double content = 18 * pitch + ui.P(68);
    // largest is how far the rail can scroll, 0 when everything fits. Example: at scale 1 the
    // content is 18 x 38 + 68 = 752, so a 600-high rail scrolls up to 152.
    double largest = std::max(0.0, content - rail.Height);
    if (std::isnan(largest)) largest = 0;
    // A NaN or infinite offset left by Scroll is reset to 0; any other offset is clamped to
    // 0..largest.
    offset_ = std::isfinite(offset_) ? std::clamp(offset_, 0.0, largest) : 0.0;

    const double x = rail.X + (rail.Width - s) / 2;
    double y = rail.Y + ui.P(8) - offset_;
    const double bottom = rail.Y + rail.Height;
    // Only a control lying wholly within the rail's height counts as inside.
    const auto inside = [&](double top, double height) { return top >= rail.Y && top + height <= bottom; };
    for (const RailTool& entry : RailTools) {
        const std::string tip = ToolName(entry.Tool) + " (" + entry.Letter + ")";
        if (inside(y, s)) {
            const CanvasTool tool = entry.Tool;
            ui.Button({x, y, s, s}, [this, tool] { view_.SetTool(tool); }, tip, view_.Tool() == tool, true,
                      [&ui, tool](const Rect& box) { Icons::Tool(ui, static_cast<int32_t>(tool), box, Ui::Ink); },
                      std::nullopt, false);
        }
        y += pitch;
    }
    const double t = y + ui.P(12);
    // The swatch block runs from 4 points above t, where the swap button sits, over 40 points; if
    // any part would leave the rail, none of it is drawn.
    if (!inside(t - ui.P(4), ui.P(40))) return;

    // The background swatch is drawn first, so the foreground swatch overlaps it and stays on top.
    Swatch(ui, {x + ui.P(12), t + ui.P(12), ui.P(22), ui.P(22)}, view_.ShownBackground(), TextKey::TooltipBackground,
           [this](Rgba c) { view_.SetBackgroundColor(c); });
    Swatch(ui, {x + ui.P(2), t, ui.P(22), ui.P(22)}, view_.ShownForeground(), TextKey::TooltipForeground,
           [this](Rgba c) { view_.SetForegroundColor(c); });
    const Rect swap{x + ui.P(24), t - ui.P(4), ui.P(14), ui.P(14)};
    ui.Button(swap, [this] { view_.SwapColors(); }, std::string(Localizer::Text(TextKey::TooltipSwapColors)), false, true,
              [&ui](const Rect& box) { Icons::Swap(ui, Chrome::Shrink(box, 0.7), Ui::Muted); }, std::nullopt, false);
    const Rect reset{x - ui.P(2), t + ui.P(24), ui.P(12), ui.P(12)};
    ui.Button(reset, [this] { view_.DefaultColors(); }, std::string(Localizer::Text(TextKey::TooltipDefaultColors)),
              false, true,
              [&ui](const Rect& box) {
                  // The reset icon is a white square partly under a black one at its top left.
                  ui.Fill({box.X + ui.P(4), box.Y + ui.P(4), ui.P(7), ui.P(7)}, {1, 1, 1, 1});
                  ui.Fill({box.X, box.Y, ui.P(7), ui.P(7)}, {0, 0, 0, 1});
              },
              std::nullopt, false);
}

void ToolRail::Swatch(Ui& ui, const Rect& box, Rgba colour, TextKey tooltip, std::function<void(Rgba)> pick) {
    // The swatch is the button's own drawing, so a hover highlight never hides the colour.
    const Colour shown{colour.R / 255.0f, colour.G / 255.0f, colour.B / 255.0f, 1};
    ui.Button(box,
              [this, colour, tooltip, pick = std::move(pick)] {
                  // While a mask is being edited, a swatch press swaps the colours instead of
                  // opening a sheet.
                  if (view_.EditingMask()) {
                      view_.SwapColors();
                      return;
                  }
                  // No end callback is passed; each colour the sheet reports reaches the view
                  // through pick.
                  PickColour(chrome_, tooltip, colour, pick, nullptr, Sampler());
              },
              std::string(Localizer::Text(tooltip)), false, true,
              [&ui, shown](const Rect& r) {
                  ui.Fill(r, shown);
                  ui.Frame(r, Ui::Ink, 1);
              },
              std::nullopt, false);
}

bool ToolRail::Scroll(const Point& p, double notches) {
    if (!rail_ || !rail_->Contains(p)) return false;
    // One notch moves one Pitch at the last drawn scale; positive notches lower the offset. The
    // offset is left unclamped until the next Draw.
    offset_ -= static_cast<double>(static_cast<float>(Pitch * scale_)) * notches;
    return true;
}

}  // namespace ormolite::shell
