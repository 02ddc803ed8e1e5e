// The widget catalogue of the toolkit: one call per frame draws a widget at a rectangle the caller laid
// out and, where it reacts to the pointer, appends one hit region. No widget keeps state between frames:
// the caller holds the values and passes them in every frame, and the widget's actions change them.
#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/chrome/Ui.h"

namespace ormolite::shell {

// Only an enabled button gets a hit region and has its tooltip recorded in Tooltips(), so a
// disabled one is drawn but never reacts. Hover is judged against the pointer of the last event
// and is ignored while a drag is active, so a slider dragged across buttons does not light them
// up.
void Ui::Button(const Rect& area, Action click, std::optional<std::string> tooltip, bool selected, bool enabled,
                const std::function<void(const Rect&)>& draw, std::optional<std::string> label, bool primary) {
    bool hovered = false;
    if (enabled) {
        if (tooltip) tooltips_.push_back(*tooltip);
        AddHit({area, std::move(click), nullptr, std::move(tooltip), nullptr, std::nullopt});
        hovered = !DragActive() && Contains(area, pointer_);
    }
    // A primary button is always filled, and its fill wins over `selected`. A plain button that is
    // neither selected nor hovered gets no fill and shows whatever was drawn beneath it. The
    // custom drawing and the centred label then go on top.
    if (primary)
        Fill(area, !enabled ? Control : (hovered ? PrimaryHover : Accent));
    else if (selected)
        Fill(area, AccentDim);
    else if (hovered)
        Fill(area, Hover);
    if (draw) draw(area);
    if (label) Text(*label, area, enabled ? Ink : Muted, TextSize::Normal, true);
}

void Ui::Track(const Rect& area, double fraction, std::function<void(double)> set, Action begin, Action end) {
    // A NaN or infinite fraction is drawn as 0 rather than reaching the layout.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double cy = area.Y + area.Height / 2;
    Fill({area.X, cy - P(1.5), area.Width, P(3)}, Control);
    Fill({area.X, cy - P(1.5), f * area.Width, P(3)}, Accent);
    Painter().FillEllipse({area.X + f * area.Width, cy}, P(5), P(5), Ink);
    // One gesture is begin, set ... set, end; the flag is shared by the copies of this frame's region.
    auto started = std::make_shared<bool>(false);
    // The region has only a drag action, so the track reacts to a press and to the moves that
    // follow it, not to a click.
    AddHit({area, nullptr,
            [area, set = std::move(set), begin = std::move(begin), end = std::move(end), started](Point p, bool finished) {
                if (!*started) {
                    *started = true;
                    if (begin) begin();
                }
                // The pointer's x maps linearly onto the track and is clamped. For example, X 100,
                // width 200 and pointer 150 give 0.25, and a pointer left of the track gives 0. A
                // zero-width track always reports 0.
                const double at = area.Width > 0 ? (p.X - area.X) / area.Width : 0.0;
                if (set) set(std::isfinite(at) ? std::clamp(at, 0.0, 1.0) : 0.0);
                // Clearing the flag lets the next press on this frame's region call `begin` again.
                if (finished) {
                    *started = false;
                    if (end) end();
                }
            },
            std::nullopt, nullptr, std::nullopt});
}

void Ui::Slider(const Rect& area, std::string_view label, double fraction, std::string_view valueText,
                std::function<void(double)> set, Action begin, Action end, float labelWidth) {
    // A labelWidth of zero or less means the measured label plus 8 DIPs.
    if (labelWidth <= 0) labelWidth = Measure(label, TextSize::Normal) + P(8);
    Text(label, {area.X, area.Y, labelWidth, area.Height}, Muted);
    const double x = area.X + labelWidth + P(6);
    // The layout runs label, a 6-DIP gap, the track, a 12-DIP gap, then a 46-DIP value box; the
    // track never gets narrower than 20 DIPs. At scale 1, with width 300 and label 80: track 156
    // at X+86, value at X+254, ending exactly at X+300.
    const double width = std::max<double>(P(20), area.Width - labelWidth - P(52) - P(12));
    Track({x, area.Y, width, area.Height}, fraction, std::move(set), std::move(begin), std::move(end));
    // Numeric value texts are drawn untracked and stay out of Texts(); other value texts are
    // recorded.
    Text(valueText, {x + width + P(12), area.Y, P(46), area.Height}, Ink, TextSize::Normal, false, IsNumeric(valueText));
}

void Ui::Choice(const Rect& area, std::span<const Option> options) {
    const size_t n = options.size();
    if (n == 0) return;
    // Segments share the width equally after 2-DIP gaps. Width 100 with three options at scale 1
    // gives segments of 32 at X, X+34 and X+68.
    const double width = (area.Width - P(2) * static_cast<double>(n - 1)) / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) {
        const Rect segment{area.X + static_cast<double>(i) * (width + P(2)), area.Y, width, area.Height};
        Fill(segment, options[i].Selected ? AccentDim : Control);
        // The segment is already filled, so the selected one is painted AccentDim again by Button,
        // and a hovered unselected one gets Hover over Control.
        Button(segment, options[i].Click, std::nullopt, options[i].Selected, true, nullptr, options[i].Label, false);
    }
}

void Ui::Check(const Rect& area, std::string_view label, bool on, Action toggle) {
    // The whole area, label included, toggles.
    AddHit({area, std::move(toggle), nullptr, std::nullopt, nullptr, std::nullopt});
    const Rect box{area.X, area.Y + (area.Height - P(14)) / 2, P(14), P(14)};
    Fill(box, on ? Accent : Control);
    Frame(box, Deep, 1);
    // The tick is two strokes in DIP coordinates inside the 14-DIP box.
    if (on) {
        const auto at = [&](double x, double y) { return Point{box.X + P(x), box.Y + P(y)}; };
        Line(at(3, 7), at(6, 10.5), Ink, P(1.8));
        Line(at(6, 10.5), at(11, 3.5), Ink, P(1.8));
    }
    Text(label, {area.X + P(20), area.Y, area.Width - P(20), area.Height}, Ink);
}

void Ui::Sheet(const Rect& area) {
    // Three translucent Shadow layers, 3, 6 and 9 DIPs larger, overlap so the shadow darkens
    // toward the sheet. Each is pulled in 2 DIPs at the sides and shifted 4 DIPs down.
    for (const double k : {3.0, 6.0, 9.0})
        Fill({area.X - P(k) + P(2), area.Y - P(k) + P(4), area.Width + 2 * P(k) - P(4), area.Height + 2 * P(k)}, Shadow);
    Fill(area, Panel);
    Frame(area, Control, 1);
    // This region has no action, but it is drawn after the panels behind it, so it wins every
    // press on the sheet and keeps those presses from reaching them.
    AddHit({area, nullptr, nullptr, std::nullopt, nullptr, std::nullopt});
}

void Ui::Dot(const Point& centre, double radius, const Colour& fill, const Colour& ring) {
    // The radius is used as window pixels without scaling; only the ring width of 1 DIP is scaled.
    const float r = static_cast<float>(radius);
    Painter().FillEllipse(centre, r, r, fill);
    Painter().DrawEllipse(centre, r, r, ring, P(1));
}

void Ui::Gradient(const Rect& area, bool vertical, std::span<const Colour> colours) {
    // A vertical gradient runs from the top edge to the bottom edge; otherwise it runs from the
    // left edge to the right edge.
    const Point to = vertical ? Point{area.X, area.Y + area.Height} : Point{area.X + area.Width, area.Y};
    Painter().FillGradient(area, {area.X, area.Y}, to, colours);
}

void Ui::Triangle(const Point& apex, double width, double height, const Colour& fill, const Colour& outline) {
    // The triangle is filled as one-pixel rows in window pixels, with at least one row. Row i has
    // half-width (i+1)·width/(2·rows): 5 rows at width 10 give 1, 2, 3, 4 and 5, so the last row
    // spans the full width.
    const int32_t rows = std::max<int32_t>(1, ToInt32(RoundHalfEven(height)));
    for (int32_t i = 0; i < rows; ++i) {
        const double h = (i + 1) * width / 2 / rows;
        Fill({apex.X - h, apex.Y + i, 2 * h, 1}, fill);
    }
    // The base sits at apex.Y + rows, one pixel below the last filled row, and the outline is
    // drawn at an unscaled width of 1.
    const Point left{apex.X - width / 2, apex.Y + rows}, right{apex.X + width / 2, apex.Y + rows};
    Line(apex, left, outline, 1);
    Line(apex, right, outline, 1);
    Line(left, right, outline, 1);
}

}  // namespace ormolite::shell
